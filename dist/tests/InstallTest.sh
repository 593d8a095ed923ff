#!/bin/sh
# Installs the build into a temporary prefix and starts the installed program, as a
# desktop would open a recording with it: it must find its drivers with their
# communication modules and its languages beside itself, and open the file.
# Usage: InstallTest.sh BUILD_DIR RECORDING.cfg
set -u
build=$1
recording=$2
work=$(mktemp -d /tmp/corvanta-install-XXXXXX)
program=
cleanup() {
  [ -n "$program" ] && kill -9 "$program" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

for f in lib/corvanta/CorvantaV3 lib/corvanta/Ranvel lib/corvanta/VkTranslator lib/corvanta/MathLibHx.so \
         lib/corvanta/MrlnDev.so lib/corvanta/TrvkDev2.so lib/corvanta/TrvkDevOp.so lib/corvanta/Plx1Drv.so \
         lib/corvanta/OrxTcp.cmm lib/corvanta/Kelvane.cmm lib/corvanta/Stellan.so \
         lib/corvanta/LANG/CorvantaV3_EN.lng lib/corvanta/LANG/CorvantaV3_PL.lng \
         bin/CorvantaV3 bin/VkTranslator bin/Ranvel share/applications/corvanta-v3.desktop \
         share/man/man1/CorvantaV3.1.gz share/man/man1/VkTranslator.1.gz share/man/man1/Ranvel.1.gz \
         share/mime/packages/corvanta-comtrade.xml share/icons/hicolor/scalable/apps/corvanta-v3.svg \
         share/doc/corvanta/copyright share/doc/corvanta/changelog.Debian.gz; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# Each command by its name from the PATH, the installed program behind it, with its
# manual page.
for command in CorvantaV3 VkTranslator Ranvel; do
  [ "$(readlink -f "$prefix/bin/$command")" = "$(readlink -f "$prefix/lib/corvanta/$command")" ] ||
    fail "bin/$command does not lead to the installed program"
  version=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$prefix/bin:$PATH" "$command" --version 2>&1)
  echo "$version" | grep -q "^$command [0-9]" || fail "$command by its name: $version"
  page=$prefix/share/man/man1/$command.1.gz
  gzip -t "$page" || fail "$command.1.gz is no gzip file"
  gzip -dc "$page" | grep -q "^$command \\\\- ." || fail "the manual page of $command names another command"
  if command -v man >/dev/null; then
    warnings=$(gzip -dc "$page" | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page of $command: $warnings"
  fi
done

desktop=$prefix/share/applications/corvanta-v3.desktop
for key in 'Name\[pl\]' 'GenericName\[pl\]' 'Comment\[pl\]'; do
  grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
done
grep -q '^MimeType=application/x-comtrade-cfg;$' "$desktop" || fail "the desktop entry names no COMTRADE type"
grep -q 'type="application/x-comtrade-cfg"' "$prefix/share/mime/packages/corvanta-comtrade.xml" ||
  fail "the COMTRADE type is not declared"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

# The desktop entry's command, as a desktop runs it: the program from PATH, the file for %F.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "CorvantaV3 %F" ] || fail "unexpected Exec line: $exec_line"
mkdir -p "$work/home" "$work/run" "$work/data"
chmod 700 "$work/run"
cp "$recording" "$work/data/rec.cfg"
cp "${recording%.cfg}.dat" "$work/data/rec.dat"
# Always run in a subshell of its own (in the background or for its output), which the
# program then replaces.
run() {
  cd "$work" || exit 1
  PATH=$prefix/bin:$PATH HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen CORVANTA_START_REPORT=$work/report \
    exec CorvantaV3 "$@"
}
run "$work/data/rec.cfg" >"$work/program.log" 2>&1 &
program=$!
i=0
while [ ! -s "$work/report" ] && [ $i -lt 600 ]; do
  kill -0 "$program" 2>/dev/null || { cat "$work/program.log"; fail "the installed program ended"; }
  sleep 0.1
  i=$((i + 1))
done
[ -s "$work/report" ] || fail "the installed program wrote no report"
# Opening another recording from the desktop while it runs hands the file to it.
cp "$work/data/rec.cfg" "$work/data/two.cfg"
cp "$work/data/rec.dat" "$work/data/two.dat"
second=$(run "$work/data/two.cfg" 2>&1)
echo "$second" | grep -q 'already running (answer 1); 1 file(s) passed to it' ||
  fail "the running program was not handed the file: $second"
kill -TERM "$program"
wait "$program"
status=$?
program=
[ $status -eq 0 ] || { cat "$work/program.log"; fail "the program ended with $status"; }

cat "$work/report"
for driver in MrlnDev.so TrvkDev2.so TrvkDevOp.so Plx1Drv.so; do
  grep -q "^driver $driver " "$work/report" || fail "driver $driver not found"
done
# Each module by the sign of its connection strings: OTCP (OrxTcp.cmm), MCOM (Kelvane.cmm).
grep -q '^driver MrlnDev.so modules .*OTCP;' "$work/report" || fail "the TCP module not found"
grep -q '^driver TrvkDevOp.so modules .*MCOM;' "$work/report" || fail "the Modbus module not found"
grep -q '^language English$' "$work/report" || fail "the English language file not found"
echo "installed copy OK"
