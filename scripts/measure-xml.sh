#!/usr/bin/env bash
# The XML reader's load of the generated file index against pugixml's, measured two
# ways: the instructions each executes under callgrind (independent of the machine's
# load and of the cost of its page faults), and foundation_bench's BM_XmlLoadFile and
# BM_XmlNodeLoadFile (each load a process of its own, CPU time, the fastest of five),
# pinned to the cores given; with perf, also the user and system CPU of whole load
# processes of the 20 MiB index (five of each kind, alternating, on the first core
# given; medians): the system part is mostly first touches of fresh pages, whose cost
# differs most between machines; and the warm load (foundation_bench --load-warm: a load
# in a process whose heap kept the memory of the loads before it, so no page is fresh),
# the CPU of the reader's own work, as on a machine where faults are cheap: five of each
# kind alternating on the first core given, medians, at 5 and 20 MiB. Prints the
# figures, their ratios and the machine's load.
#
# usage: scripts/measure-xml.sh [-b foundation_bench] [-r foundation_bench] [-m MiB] [-c cpus] [-i index]
#   -b  the benchmark program (default build/bench/foundation_bench of this tree)
#   -r  a second program (another version of the reader) whose warm loads alternate with
#       the first's, for a comparison made in the same moment
#   -m  the index's size for callgrind (default 5)
#   -c  cores to pin the benchmark to, as taskset takes them (default 6,7)
#   -i  an index file to load under callgrind instead of one the program writes (for
#       a program older than its --write-index)
# Needs valgrind and taskset.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench=$here/build/bench/foundation_bench
mib=5
cpus=6,7
index=
ref=
while getopts b:r:m:c:i: o; do
  case $o in
    b) bench=$OPTARG ;;
    r) ref=$OPTARG ;;
    m) mib=$OPTARG ;;
    c) cpus=$OPTARG ;;
    i) index=$OPTARG ;;
    *) sed -n 2,20p "$0"; exit 2 ;;
  esac
done
work=$(mktemp -d /tmp/measure-xml.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -z "$index" ]; then
  index=$work/index.xml
  "$bench" --write-index "$mib" "$index"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A ir
for kind in doc node pugixml; do
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.$kind" "$bench" --load-once "$kind" "$index" \
    >/dev/null 2>"$work/log.$kind"
  ir[$kind]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log.$kind")
  echo "instructions $kind $(stat -c %s "$index") B: ${ir[$kind]}"
done
for kind in doc node; do
  echo "instructions $kind vs pugixml: $(echo "scale=2; ${ir[$kind]} / ${ir[pugixml]}" | bc)"
done
big=$work/index20.xml
"$bench" --write-index 20 "$big"
declare -A warm
for size in 5 20; do
  file=$big
  if [ "$size" = 5 ]; then
    file=$work/index5.xml
    "$bench" --write-index 5 "$file"
  fi
  kinds="doc node pugixml"
  [ -n "$ref" ] && kinds="$kinds ref-doc ref-node"
  for run in 1 2 3 4 5; do
    for kind in $kinds; do
      prog=$bench
      case $kind in ref-*) prog=$ref ;; esac
      echo "$kind $(taskset -c "${cpus%%,*}" "$prog" --load-warm "${kind#ref-}" "$file")"
    done
  done >"$work/warm$size"
  for kind in $kinds; do
    warm[$kind]=$(awk -v k="$kind" '$1==k{print $2}' "$work/warm$size" | sort -n | sed -n 3p)
    faults=$(awk -v k="$kind" '$1==k{print $3}' "$work/warm$size" | sort -n | tail -1)
    echo "warm $size MiB $kind: $(echo "${warm[$kind]} * 1000" | bc) ms (median of five; at most $faults page faults)"
  done
  for kind in doc node ${ref:+ref-doc ref-node}; do
    echo "warm $size MiB $kind vs pugixml: $(echo "scale=2; ${warm[$kind]} / ${warm[pugixml]}" | bc)"
  done
done
if command -v perf >/dev/null; then
  for run in 1 2 3 4 5; do
    for kind in doc node pugixml; do
      perf stat -x, -e user_time,system_time taskset -c "${cpus%%,*}" "$bench" --load-once "$kind" "$big" \
        2>&1 >/dev/null | awk -F, -v k="$kind" '$3=="user_time"{u=$1} $3=="system_time"{s=$1} END{print k, u/1e6, s/1e6}'
    done
  done >"$work/cpu"
  for kind in doc node pugixml; do
    awk -v k="$kind" '$1==k{print $2, $3}' "$work/cpu" | sort -n | sed -n 3p |
      awk -v k="$kind" '{printf "20 MiB %s: user %.0f ms (median), system %.0f ms (of that run)\n", k, $1, $2}'
  done
fi
taskset -c "$cpus" "$bench" --benchmark_filter='BM_Xml(Node)?LoadFile' 2>&1 | grep -E '^BM_' |
  sed -E 's/ +/ /g' | cut -d' ' -f1,10-
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
