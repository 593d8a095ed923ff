#!/bin/sh
# The COMTRADE type as the desktop sees it: a MIME database built from the system's
# types and the program's into a temporary folder, then asked about files by content.
# Usage: MimeTest.sh SOURCE_DIR
set -u
src=$1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v update-mime-database >/dev/null || skip "update-mime-database (shared-mime-info) is not installed"
if command -v xdg-mime >/dev/null; then
  query() { xdg-mime query filetype "$1"; }
elif command -v gio >/dev/null; then
  query() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
else
  skip "neither xdg-mime nor gio is installed"
fi
[ -f /usr/share/mime/packages/freedesktop.org.xml ] || skip "the system's MIME types are not installed"
work=$(mktemp -d /tmp/corvanta-mime-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
mkdir -p "$work/mime/packages" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$src/dist/corvanta-comtrade.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database"
export XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work"

expect() {
  got=$(query "$1")
  [ "$got" = "$2" ] || fail "$(basename "$1"): $got, expected $2"
}
for f in "$src"/testdata/comtrade/*.cfg; do
  cp "$f" "$work/files/"
  expect "$work/files/$(basename "$f")" application/x-comtrade-cfg
done
# Line ends of either kind, and any name: the content decides.
printf 'Station 1,Recorder 7,1999\r\n3,2A,1D\r\n' >"$work/files/crlf.cfg"
printf 'Station 1,Recorder 7,2013\n3,2A,1D\n' >"$work/files/RECORD01"
expect "$work/files/crlf.cfg" application/x-comtrade-cfg
expect "$work/files/RECORD01" application/x-comtrade-cfg
# The first revision may leave the year out: the channel counts on the second line tell.
printf 'st,dev\n3,2A,1D\n' >"$work/files/noyear.cfg"
printf 'Station 1,Recorder 7\r\n12,10A,2D\r\n' >"$work/files/noyear-crlf.cfg"
expect "$work/files/noyear.cfg" application/x-comtrade-cfg
expect "$work/files/noyear-crlf.cfg" application/x-comtrade-cfg
# Other programs' ".cfg" files stay theirs.
printf '[General]\nwidth=10\nheight=20\n' >"$work/files/settings.cfg"
printf 'set timeout 30\nbind a run\n' >"$work/files/game.cfg"
printf 'name=x\n2 keys: A,B\nmode=4D\n' >"$work/files/keys.cfg"
expect "$work/files/settings.cfg" text/plain
expect "$work/files/game.cfg" text/plain
expect "$work/files/keys.cfg" text/plain
echo "COMTRADE type OK"
