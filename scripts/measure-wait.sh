#!/usr/bin/env bash
# Times the waits a user meets, from outside, as whole processes under an X server of
# its own (Xvfb), each against its reference in alternating runs, and prints medians:
#
#   heap   a load of the large recording on the plain heap against one on the heap the
#          programs prepare for recordings (viewers_bench's load children)
#   open   CorvantaV3 given the 96-channel, 600,000-sample BINARY recording, from its
#          start to the settled chart, against a plain C read and conversion of the same
#          set (plain_read_convert): keeping the samples as the model keeps them, and
#          streamed (one block of records at a time)
#   ranvel Ranvel /W /D on a 10 s and a 30 s fault against the locator's own load of
#          the recording (locator_bench's load child)
#   start  CorvantaV3 over an empty data folder from its start to its painted main
#          window, against a bare Qt window of the same kind and size (bare_window)
#   step   the chart's zoom and scroll steps: from the key to the settled picture, the
#          redraw thread's wait included
#   fill   the recordings window of a Mrln recorder (devsim) holding 20,000 recordings:
#          from the key that opens it to its settled picture with the device's answer,
#          and the longest time the main window does not answer meanwhile (to the end
#          of the list's fill)
#   fleet  1,000 recorders on line at a port where nothing listens: the share of a core
#          the program takes and the longest time it does not answer, over 10 s after
#          its first minute (and after its first 8 s, as the benchmark measures)
#
# A picture is settled when nothing has been drawn for 300 ms; its time is the last
# drawing's (settle_watch, from the X server's damage reports). Every program runs with
# a private HOME, settings and runtime folder; the measured programs run on the
# processors --cpus names (default 2,3), the X server on --x-cpu (default 1).
#
#   scripts/measure-wait.sh [--runs N] [--display :N] [--cpus LIST] [--x-cpu N]
#                           [--build DIR] [heap|open|ranvel|start|step|fill|fleet]...
#
# Without names it runs all of them (fleet alone takes about four minutes). The build
# must hold the programs and the benchmarks (a RelWithDebInfo build, as ./test makes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build runs=5 display=:97 cpus=2,3 xcpu=1
what=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --x-cpu) xcpu=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    heap | open | ranvel | start | step | fill | fleet) what+=("$1"); shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
((${#what[@]})) || what=(heap open ranvel start step fill fleet)
bin=$build/bin bench=$build/bench
for p in "$bin/CorvantaV3" "$bin/Ranvel" "$bin/devsim" "$bench/settle_watch" "$bench/plain_read_convert" \
  "$bench/bare_window" "$bench/viewers_bench" "$bench/locator_bench" "$bench/app_bench"; do
  [[ -x $p ]] || { echo "measure-wait: $p is missing: build everything first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/measure-wait.XXXXXX)
xpid='' simpid=''
finish() {
  [[ -n $simpid ]] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  [[ -n $xpid ]] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/home" "$work/config/Vorntek" "$work/run" "$work/data" "$work/rec"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run DISPLAY=$display
unset QT_QPA_PLATFORM

# The program's settings as a first start leaves them, over the data folder Data,
# written before every run so that no run inherits another's.
settings() {
  rm -f "$work/config/Vorntek/"*
  printf '[PROG_CFG]\nWORK_DIR=%s/\nLANGUAGE=English\n' "$1" >"$work/config/Vorntek/CorvantaV3.ini"
}

taskset -c "$xcpu" Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for ((i = 0; i < 100; ++i)); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if ! kill -0 "$xpid" 2>/dev/null || ! xdpyinfo >/dev/null 2>&1; then
  echo "measure-wait: Xvfb did not start on $display (another server there? see --display)" >&2
  exit 1
fi

# A picture that never settled gives the watch's time-out, not the program's time: said,
# and the watch's failure stops the measurement.
watch() {
  local out status=0
  out=$(taskset -c "$xcpu" "$bench/settle_watch" --cpus "$cpus" "$@") || status=$?
  printf '%s\n' "$out"
  grep -q ' unsettled$' <<<"$out" && echo "measure-wait: not settled: $* ($(head -1 <<<"$out"))" >&2
  return $status
}
# The value of key=NUMBER in the first line of text that starts with Phase.
field() { awk -v p="$2" -v k="$3" '$1 == p { for (i = 2; i <= NF; ++i) if (split($i, a, "=") == 2 && a[1] == k) { print a[2]; exit } }' <<<"$1"; }
# Median, least and most of the numbers on standard input: "median min max".
stats() { sort -g | awk '{ v[NR] = $1 } END { if (!NR) { print "- - -"; exit } m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "-"), a / b }'; }
# One line of a measurement: its name, its runs' median and spread (in ms unless a unit
# is given), and the worst run against the median.
report() {
  local name=$1 values=$2 unit=${3:-ms} s
  s=$(tr ' ' '\n' <<<"$values" | grep -v '^$' | stats)
  set -- $s
  printf '  %-44s median %8s %s  runs %s-%s  worst/median %s\n' "$name" "$1" "$unit" "$2" "$3" "$(ratio "$3" "$1")"
  echo "$1" >"$work/last-median"
}
median() { cat "$work/last-median"; }

echo "measure-wait: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)," \
  "defrag: $(cat /sys/kernel/mm/transparent_hugepage/defrag 2>/dev/null || echo unknown); runs $runs, programs on $cpus"

rec=$work/rec/bench_bin.cfg
need_recording() { [[ -f $rec ]] || "$bench/viewers_bench" --write-recording "$rec"; }

measure_heap() {
  need_recording
  local plain='' prepared=''
  for ((i = 0; i < runs; ++i)); do
    plain+=" $(field "$(watch --no-x -- "$bench/viewers_bench" --open-child load "$rec")" run wall_ms)"
    prepared+=" $(field "$(watch --no-x -- "$bench/viewers_bench" --open-child load-heap "$rec")" run wall_ms)"
  done
  echo "heap: the large recording loaded, whole process"
  report "on the plain heap" "$plain"; local a; a=$(median)
  report "on the heap prepared for recordings" "$prepared"; local b; b=$(median)
  echo "  prepared against plain: $(ratio "$b" "$a")"
}

measure_open() {
  need_recording
  local open='' kept='' streamed='' out
  for ((i = 0; i < runs; ++i)); do
    settings "$work/data"
    out=$(watch --until "CorvantaV3 - [" -- "$bin/CorvantaV3" "$rec")
    open+=" $(field "$out" start wall_ms)"
    kept+=" $(field "$(watch --no-x -- "$bench/plain_read_convert" "$rec")" run wall_ms)"
    streamed+=" $(field "$(watch --no-x -- "$bench/plain_read_convert" --stream "$rec")" run wall_ms)"
  done
  echo "open: 96 x 600,000 BINARY recording (84 MB), start to the settled chart"
  report "CorvantaV3 with the recording" "$open"; local o; o=$(median)
  report "plain read and conversion, samples kept" "$kept"; local k; k=$(median)
  report "plain read and conversion, streamed" "$streamed"; local s; s=$(median)
  echo "  open against the kept conversion: $(ratio "$o" "$k"), against the streamed one: $(ratio "$o" "$s")" \
    "(peak memory of the last open: $(field "$out" memory hwm_kb) kB, $(field "$out" memory huge_kb) kB in huge pages)"
}

measure_ranvel() {
  local seconds dir run load runCpu loadCpu out
  for seconds in 10 30; do
    dir=$("$bench/locator_bench" --write-recording "$seconds")
    run='' load='' runCpu='' loadCpu=''
    for ((i = 0; i < runs; ++i)); do
      # Ranvel's status holds its result's bits: not a failure here.
      out=$(cd "$dir" && watch --no-x -- "$bin/Ranvel" /w /d rec.cfg) || true
      run+=" $(field "$out" run wall_ms)" runCpu+=" $(field "$out" run cpu_ms)"
      out=$(watch --no-x -- "$bench/locator_bench" --load-child "$dir/rec.cfg") || true
      load+=" $(field "$out" run wall_ms)" loadCpu+=" $(field "$out" run cpu_ms)"
    done
    echo "ranvel: /W /D on a $seconds s fault at 10 kHz"
    report "Ranvel" "$run"; local r; r=$(median)
    report "the locator's load of the recording" "$load"; local l; l=$(median)
    report "Ranvel, CPU" "$runCpu"; local rc; rc=$(median)
    report "the locator's load of the recording, CPU" "$loadCpu"; local lc; lc=$(median)
    echo "  Ranvel against its load: $(ratio "$r" "$l") (CPU: $(ratio "$rc" "$lc"))"
  done
}

measure_start() {
  local start='' bare='' out
  for ((i = 0; i < runs + 2; ++i)); do
    settings "$work/data"
    out=$(watch --until CorvantaV3 -- "$bin/CorvantaV3")
    start+=" $(field "$out" start wall_ms)"
    bare+=" $(field "$(watch --until BareWindow -- "$bench/bare_window")" start wall_ms)"
  done
  echo "start: over an empty data folder, start to the painted main window"
  report "CorvantaV3" "$start"; local s; s=$(median)
  report "bare Qt window of the same kind and size" "$bare"; local b; b=$(median)
  echo "  start against the bare window: $(ratio "$s" "$b") (peak memory of the last start:" \
    "$(field "$out" memory hwm_kb) kB)"
}

measure_step() {
  need_recording
  local keys=(shift+Right shift+Right shift+Right shift+Right shift+Right Right Right Left shift+Left shift+Left
    shift+Left shift+Left shift+Left) steps='' out args=()
  for k in "${keys[@]}"; do args+=(--key "$k"); done
  for ((i = 0; i < (runs + 1) / 2; ++i)); do
    settings "$work/data"
    out=$(watch --until "CorvantaV3 - [" --focus "CorvantaV3 - [" --click 1000,800 "${args[@]}" -- "$bin/CorvantaV3" "$rec")
    steps+=" $(awk '$1 ~ /^key:/ { split($2, a, "="); print a[2] }' <<<"$out" | tr '\n' ' ')"
  done
  echo "step: a zoom or scroll step of the chart, key to the settled picture (${#keys[@]} steps a run)"
  report "every step" "$steps"
}

measure_fill() {
  local sets=$work/sets fill='' ping='' out port keys=()
  # 20,000 short sets (one channel, four samples) as the recorder's recordings.
  if [[ ! -d $sets ]]; then
    mkdir -p "$sets"
    python3 - "$sets" <<'EOF'
import os, sys
for i in range(20000):
    h, m, s = i // 3600 % 24, i // 60 % 60, i % 60
    name = os.path.join(sys.argv[1], "R%05d" % i)
    with open(name + ".cfg", "w", newline="") as f:
        f.write("Sim,REC,1999\r\n1,1A,0D\r\n1,Ua,A,,kV,0.01,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000,4\r\n"
                "01/01/2026,%02d:%02d:%02d.000000\r\n01/01/2026,%02d:%02d:%02d.001000\r\nASCII\r\n1\r\n"
                % (h, m, s, h, m, s))
    with open(name + ".dat", "w", newline="") as f:
        f.write("".join("%d,%d,%d\r\n" % (k + 1, k * 1000, k * 10) for k in range(4)))
EOF
  fi
  "$bin/devsim" --mrln "$sets" >"$work/devsim.log" 2>&1 &
  simpid=$!
  for ((i = 0; i < 600; ++i)); do grep -q '^tcp port' "$work/devsim.log" && break; sleep 0.1; done
  port=$(awk '/^tcp port/ { print $3 }' "$work/devsim.log")
  [[ -n $port ]] || { echo "measure-wait: devsim did not start" >&2; exit 1; }
  mkdir -p "$work/filldata/Rec1"
  printf '[Folder]\nType=DEVICE\nPrevNode=\nHidden=0\nExpanded=0\n[Device]\nDEV_TYPE=Mrln\nDEV_STR=OTCP;127.0.0.1;%s\nON_LINE=1\n' \
    "$port" >"$work/filldata/Rec1/CorvantaV3.ini"
  # The recorder's node clicked in the tree, opened, its fifth row ("Disturbance
  # recorder") chosen and opened with Return: that key is timed, to the picture with the
  # device's answer (the window shows at once and is quiet until the answer comes, some
  # seconds later: the phase is not settled before 8 s).
  keys=(--key Right --key Down --key Down --key Down --key Down --least 8000 --key Return)
  for ((i = 0; i < runs; ++i)); do
    settings "$work/filldata"
    out=$(watch --until CorvantaV3 --focus CorvantaV3 --click 75,70 --ping CorvantaV3 --hold 3000 "${keys[@]}" \
      -- "$bin/CorvantaV3")
    fill+=" $(field "$out" key:Return wall_ms)"
    ping+=" $(field "$out" key:Return ping_max_ms)"
  done
  kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  simpid=''
  echo "fill: the recordings window of a recorder holding 20,000 recordings, from the key to its settled picture"
  report "the window filled with the device's answer" "$fill"
  report "the longest time the main window did not answer" "$ping"
}

measure_fleet() {
  local fleet=$work/fleet port out cpu8='' ping8='' cpu60='' ping60=''
  # 1,000 recorders on line at a port where nothing listens, written as the benchmark
  # writes them (app_bench's fleet-make child).
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -rf "$fleet" && mkdir -p "$fleet/config"
  env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$fleet/config" CORVANTA_BENCH_DEVICES=1000 \
    CORVANTA_BENCH_CLOSED_PORT="$port" "$bench/app_bench" --start-child fleet-make
  for ((i = 0; i < (runs + 1) / 2; ++i)); do
    settings "$fleet/data"
    # After the settled start: 8 s, 10 s measured, then up to a minute, 10 s measured.
    out=$(watch --until CorvantaV3 --ping CorvantaV3 --hold 8000 --idle 10000 --hold 42000 --idle 10000 \
      -- "$bin/CorvantaV3")
    cpu8+=" $(awk '$1 == "idle" { n++; for (i = 2; i <= NF; ++i) if (n == 1 && sub(/^cpu_share=/, "", $i)) print $i * 100 }' <<<"$out")"
    ping8+=" $(awk '$1 == "idle" { n++; for (i = 2; i <= NF; ++i) if (n == 1 && sub(/^ping_max_ms=/, "", $i)) print $i }' <<<"$out")"
    cpu60+=" $(awk '$1 == "idle" { n++; for (i = 2; i <= NF; ++i) if (n == 2 && sub(/^cpu_share=/, "", $i)) print $i * 100 }' <<<"$out")"
    ping60+=" $(awk '$1 == "idle" { n++; for (i = 2; i <= NF; ++i) if (n == 2 && sub(/^ping_max_ms=/, "", $i)) print $i }' <<<"$out")"
  done
  echo "fleet: 1,000 recorders on line, nothing answers; 10 s measured from 8 s after the settled start and from a minute"
  report "share of a core after 8 s" "$cpu8" %
  report "longest unanswered wait after 8 s" "$ping8"
  report "share of a core after a minute" "$cpu60" %
  report "longest unanswered wait after a minute" "$ping60"
}

for w in "${what[@]}"; do "measure_$w"; done
