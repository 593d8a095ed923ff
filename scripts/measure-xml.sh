#!/usr/bin/env bash
# The XML reader's load of the generated file index against pugixml's, measured two
# ways: the instructions each executes under callgrind (independent of the machine's
# load and of the cost of its page faults), and foundation_bench's BM_XmlLoadFile and
# BM_XmlNodeLoadFile (each load a process of its own, CPU time, the fastest of five),
# pinned to the cores given. Prints the figures, their ratios and the machine's load.
#
# usage: scripts/measure-xml.sh [-b foundation_bench] [-m MiB] [-c cpus]
#   -b  the benchmark program (default build/bench/foundation_bench of this tree)
#   -m  the index's size for callgrind (default 5)
#   -c  cores to pin the benchmark to, as taskset takes them (default 6,7)
# Needs valgrind and taskset.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench=$here/build/bench/foundation_bench
mib=5
cpus=6,7
while getopts b:m:c: o; do
  case $o in
    b) bench=$OPTARG ;;
    m) mib=$OPTARG ;;
    c) cpus=$OPTARG ;;
    *) sed -n 2,12p "$0"; exit 2 ;;
  esac
done
work=$(mktemp -d /tmp/measure-xml.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --write-index "$mib" "$work/index.xml"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A ir
for kind in doc node pugixml; do
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.$kind" "$bench" --load-once "$kind" "$work/index.xml" \
    >/dev/null 2>"$work/log.$kind"
  ir[$kind]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log.$kind")
  echo "instructions $kind ${mib} MiB: ${ir[$kind]}"
done
for kind in doc node; do
  echo "instructions $kind vs pugixml: $(echo "scale=2; ${ir[$kind]} / ${ir[pugixml]}" | bc)"
done
taskset -c "$cpus" "$bench" --benchmark_filter='BM_Xml(Node)?LoadFile' 2>&1 | grep -E '^BM_' |
  sed -E 's/ +/ /g' | cut -d' ' -f1,10-
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
