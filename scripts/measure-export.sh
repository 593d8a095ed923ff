#!/usr/bin/env bash
# The CSV export (or the ASCII save) as the user waits for it, against a plain write of
# the same bytes.
#
# The real CorvantaV3 runs under an X server of its own (Xvfb), in English, with a
# private home, and opens a recording as a recorder in the field takes it: 64 analog
# channels (the line at 49.95 Hz, 30,000 raw counts, factor 0.01 V, 100 raw counts of
# noise either way) and 32 status channels, 600,000 samples at 10 kHz, a BINARY set of
# 84 MB. Each run saves it as "Text file for Excel (*.csv)" through the viewer's save
# dialog, as a user does with the keyboard (Ctrl+S, the file name, the type, Return),
# and is timed from the Return to the file closed under its name (the export writes a
# temporary file and renames it when everything is on disk). Alternating with the
# exports, the same bytes are written with `dd bs=1M conv=fsync`. Prints each run,
# the medians, their ratio and the machine's load. Meanwhile the main window is asked
# the window manager's ping every 5 ms after its last answer (settle_watch --ping-only,
# from the Return until the files are there): the longest time it did not answer. With -a each run saves the
# recording as an ASCII COMTRADE set instead (the dialog's first type and data format)
# and is timed to the last of its files under its name; dd writes the set's bytes.
#
# usage: scripts/measure-export.sh [-n runs] [-b bin-folder] [-d display] [-c cpus]
#                                  [-w work-folder] [-t] [-a]
#   -n  runs of each (default 5)
#   -b  the folder of CorvantaV3 (default build/bin of this tree)
#   -d  the X display to start Xvfb on (default :21)
#   -c  cores to pin the program and dd to, as taskset takes them (default: none)
#   -w  work folder for the recording and the exports (default: a new one under /tmp;
#       it needs about 1 GB)
#   -t  sines without noise instead (the line at 50 Hz; the level steps from 20,000 to
#       30,000 raw counts half-way, as at a fault, so that the viewer shows every
#       channel: it hides the ones whose level never changes), for comparison
#   -a  the ASCII COMTRADE save instead of the CSV export
# Needs Xvfb, xdotool, a C compiler, dd, bc and the build's bench/settle_watch.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
bin=$PWD/build/bin
display=:21
cpus=
work=
noise=100
ascii=
while getopts "n:b:d:c:w:ta" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) bin=$(cd "$OPTARG" && pwd) ;;
    d) display=$OPTARG ;;
    c) cpus=$OPTARG ;;
    w) work=$OPTARG ;;
    t) noise=0 ;;
    a) ascii=1 ;;
    *) sed -n '2,32p' "$0"; exit 2 ;;
  esac
done
pinger=$bin/../bench/settle_watch
[ -x "$pinger" ] || { echo "measure-export: no $pinger (build the benchmarks)" >&2; exit 2; }
for tool in Xvfb xdotool cc dd bc; do
  command -v "$tool" >/dev/null || { echo "measure-export: $tool is missing" >&2; exit 2; }
done
[ -x "$bin/CorvantaV3" ] || { echo "measure-export: no $bin/CorvantaV3" >&2; exit 2; }
made_work=
[ -n "$work" ] || { work=$(mktemp -d /tmp/measure-export-XXXXXX); made_work=1; }
mkdir -p "$work/rec" "$work/out" "$work/home/.config" "$work/run"
chmod 700 "$work/run"
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

xvfb_pid=
program_pid=
finish() {
  local status=$?
  [ -z "$program_pid" ] || { kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null; } || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$work"/out/*
  # The recording alone is 84 MB; a failed run keeps what shows why.
  [ -z "$made_work" ] || [ "$status" -ne 0 ] || rm -rf "$work"
}
trap finish EXIT

# The recording, written by a small C program.
cat >"$work/gen.c" <<'EOF'
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* stem = argv[1];
  const int noise = atoi(argv[2]);
  const long n = atol(argv[3]);
  const int A = 64, D = 32, rate = 10000, words = (D + 15) / 16;
  const double line = noise > 0 ? 49.95 : 50;
  char name[4096];
  snprintf(name, sizeof name, "%s.cfg", stem);
  FILE* cfg = fopen(name, "wb");
  if (!cfg) return 1;
  fprintf(cfg, "Bench,Generator,1999\r\n%d,%dA,%dD\r\n", A + D, A, D);
  for (int i = 0; i < A; ++i) fprintf(cfg, "%d,A%d,,,V,0.01,0,0,-32767,32767,1,1,P\r\n", i + 1, i + 1);
  for (int i = 0; i < D; ++i) fprintf(cfg, "%d,D%d,,,0\r\n", i + 1, i + 1);
  fprintf(cfg, "50\r\n1\r\n%d,%ld\r\n01/01/2023,00:00:00.000000\r\n01/01/2023,00:00:00.000000\r\nBINARY\r\n1\r\n",
          rate, n);
  if (fclose(cfg) != 0) return 1;
  snprintf(name, sizeof name, "%s.dat", stem);
  FILE* dat = fopen(name, "wb");
  if (!dat) return 1;
  const size_t len = 8 + 2 * A + 2 * words;
  unsigned char rec[8 + 2 * 64 + 2 * 2];
  uint64_t state[64];
  for (int c = 0; c < A; ++c) state[c] = (uint64_t)(c + 1) * 0x9E3779B97F4A7C15ull + 1;
  for (long k = 0; k < n; ++k) {
    const uint32_t nr = (uint32_t)(k + 1), t = (uint32_t)(k * 100);
    memcpy(rec, &nr, 4);
    memcpy(rec + 4, &t, 4);
    for (int c = 0; c < A; ++c) {
      const double level = noise > 0 || k >= n / 2 ? 30000 : 20000;
      int v = (int)(level * sin(2 * M_PI * line * k / rate + c));
      if (noise > 0) {
        uint64_t s = state[c];
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        state[c] = s;
        v += (int)(s % (uint64_t)(2 * noise + 1)) - noise;
      }
      v = v > 32767 ? 32767 : v < -32767 ? -32767 : v;
      const int16_t x = (int16_t)v;
      memcpy(rec + 8 + 2 * c, &x, 2);
    }
    for (int w = 0; w < words; ++w) {
      uint16_t bits = 0;
      for (int b = 0; b < 16 && 16 * w + b < D; ++b) bits |= (uint16_t)(((k / (1000 + 37 * (16 * w + b))) & 1) << b);
      memcpy(rec + 8 + 2 * A + 2 * w, &bits, 2);
    }
    if (fwrite(rec, 1, len, dat) != len) return 1;
  }
  return fclose(dat) != 0;
}
EOF
cc -O2 -o "$work/gen" "$work/gen.c" -lm
recording=$work/rec/field
[ "$noise" -gt 0 ] || recording=$work/rec/sines
"$work/gen" "$recording" "$noise" 600000

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

env -i PATH=/usr/bin:/bin DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work/run" LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
  "${pin[@]}" "$bin/CorvantaV3" "$recording.cfg" >"$work/program.log" 2>&1 &
program_pid=$!
viewer=$(timeout 60 xdotool search --sync --name "CorvantaV3 - \[" | head -1)
sleep 2  # the splash goes, the chart is drawn

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The files a save of $1 makes.
files_of() {
  if [ -n "$ascii" ]; then
    echo "${1%.*}.cfg ${1%.*}.dat ${1%.*}.inf"
  else
    echo "$1"
  fi
}

export_once() {  # $1: the file; prints the milliseconds from Return to the files, and the longest unanswered ping
  local file=$1 f start ping
  xdotool windowactivate --sync "$viewer" 2>/dev/null || true
  xdotool mousemove --window "$viewer" 1100 300 click 1
  xdotool key ctrl+s
  timeout 30 xdotool search --sync --name "^(Saving file|Zapis pliku)" >/dev/null
  sleep 0.3
  # The type first, while the name is empty: once a name is typed, the name's completer
  # may show its list (the folders of /tmp, the earlier exports), and that list takes
  # the Tab and the Down meant for the type box, which then stays at COMTRADE.
  [ -n "$ascii" ] || { xdotool key Tab Down shift+Tab; sleep 0.3; }  # "Text file for Excel (*.csv)"
  xdotool type --delay 2 "$file"
  sleep 0.3
  "$pinger" --ping "CorvantaV3 - [" --ping-only 600000 >"$work/ping.txt" 2>/dev/null &
  ping=$!
  sleep 0.1  # the pinger has found the window
  start=$(now_ms)
  xdotool key Return
  # A save that never comes (a key lost on its way, a message box) ends the measurement
  # with what the screen showed, not a wait without end.
  for f in $(files_of "$file"); do
    while [ ! -e "$f" ]; do
      if (($(now_ms) - start > 120000)); then
        import -window root "$work/stuck.png" 2>/dev/null || true  # when ImageMagick is there
        ls -la "$work/out" >"$work/stuck-out.txt"  # the folder is emptied on the way out
        echo "measure-export: no $f 120 s after Return (the screen then: $work/stuck.png)" >&2
        kill "$ping" 2>/dev/null
        return 1
      fi
      sleep 0.005
    done
  done
  local took=$(($(now_ms) - start))
  sleep 0.3  # what follows the export (the box goes, the window is drawn)
  kill "$ping" 2>/dev/null
  wait "$ping" 2>/dev/null
  echo "$took $(awk '{ for (i = 2; i <= NF; ++i) if (sub(/^ping_max_ms=/, "", $i)) print $i }' "$work/ping.txt")"
}

dd_once() {  # $@: the files, their bytes read into memory first; prints the milliseconds of the write
  local start source=$1
  if [ $# -gt 1 ]; then
    source=$work/out/source
    cat "$@" >"$source"
  fi
  cat "$source" >/dev/null
  start=$(now_ms)
  "${pin[@]}" dd if="$source" of="$work/out/copy" bs=1M conv=fsync status=none
  echo $(($(now_ms) - start))
  rm -f "$work/out/copy" "$work/out/source"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

exports=()
pings=()
writes=()
previous=
ext=csv
[ -z "$ascii" ] || ext=cfg
for run in $(seq "$runs"); do
  file=$work/out/$run-export.$ext  # no earlier export's name begins as this one
  read -r ms pingms < <(export_once "$file")
  sleep 1  # the program settles
  size=0
  for f in $(files_of "$file"); do size=$((size + $(stat -c %s "$f"))); done
  exports+=("$ms")
  pings+=("$pingms")
  # shellcheck disable=SC2086
  [ -z "$previous" ] || rm -f $previous
  # shellcheck disable=SC2046
  w=$(dd_once $(files_of "$file"))
  writes+=("$w")
  previous=$(files_of "$file")
  echo "run $run: export $ms ms, dd $w ms, $size bytes, the window unanswered at most $pingms ms"
done

me=$(printf '%s\n' "${exports[@]}" | median)
mw=$(printf '%s\n' "${writes[@]}" | median)
echo "median: export $me ms, dd $mw ms, export/dd $(echo "scale=2; $me / $mw" | bc)"
echo "exports: ${exports[*]}; dd: ${writes[*]}"
echo "the longest time the window did not answer: median $(printf '%s\n' "${pings[@]}" | median) ms, runs: ${pings[*]}"
echo "load: $(uptime)"
