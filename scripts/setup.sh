#!/usr/bin/env bash
# Installs the missing Debian packages of scripts/packages.txt and configures build/;
# with --werror (./test) the build treats warnings as errors, compiles each target's
# units in batches and keeps line tables as its only debug information; without it
# build/ keeps the settings it has.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/packages.txt"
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
options=()
if [[ "${1:-}" == --werror ]]; then options+=(-DCORVANTA_WERROR=ON -DCORVANTA_UNITY=ON -DCORVANTA_LINE_TABLES=ON); fi
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${options[@]}" >/dev/null
