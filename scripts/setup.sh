#!/usr/bin/env bash
# Installs the missing Debian packages of scripts/packages.txt and configures build/;
# with --werror (./test) the build treats warnings as errors, compiles each target's
# units in batches and keeps line tables as its only debug information; without it
# build/ keeps the settings it has.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  wanted+=("$pkg")
done < "$root/scripts/packages.txt"
# One query for all of them: a start of ./run that finds everything in place stays quick.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}')
missing=()
for pkg in "${wanted[@]}"; do
  grep -qx "$pkg" <<<"$installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Tests show that files and texts do not depend on a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^pl_PL.utf-\?8$'; then
  localedef -i pl_PL -f UTF-8 pl_PL.UTF-8 || echo "warning: could not build the pl_PL.UTF-8 locale"
fi
options=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
if [[ "${1:-}" == --werror ]]; then options+=(-DCORVANTA_WERROR=ON -DCORVANTA_UNITY=ON -DCORVANTA_LINE_TABLES=ON); fi
# What an existing build/ must already have: all of it for ./test, a build type only when asked.
required=()
if [[ "${1:-}" == --werror ]]; then required=("${options[@]}"); elif [[ -n "${BUILD_TYPE:-}" ]]; then required=("${options[0]}"); fi
# Configured only when build/ is new or is to take other options: the build itself runs
# CMake again when a CMakeLists.txt changed, so a start with nothing changed goes straight
# to the (empty) build.
cache="$root/build/CMakeCache.txt"
configured() {
  [[ -f "$cache" && -f "$root/build/build.ninja" ]] || return 1
  local o key value
  for o in "${required[@]}"; do
    key=${o#-D}; key=${key%%=*}; value=${o#*=}
    grep -q "^$key:[A-Z]*=$value\$" "$cache" || return 1
  done
}
if ! configured; then
  cmake -S "$root" -B "$root/build" -G Ninja "${options[@]}" >/dev/null
fi
