#!/bin/sh
# Makes the Debian package of a built tree and checks it as Debian does: lintian finds
# no error, no maintainer script and no binary without the distribution's hardening, the
# programs are stripped (their symbols in the -dbgsym package), and the copyright and
# changelog are where Debian looks for them.
# Usage: PackageTest.sh BUILD_DIR
set -u
build=$1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v lintian >/dev/null || skip "lintian is not installed (apt-get install lintian)"
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
work=$(mktemp -d /tmp/corvanta-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
(cd "$build" && cpack -B "$work/out" -D CPACK_OUTPUT_FILE_PREFIX="$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/corvanta_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package made: $(ls "$work/out")"
ls "$work"/out/corvanta-dbgsym_*.*deb >/dev/null 2>&1 || fail "no -dbgsym package made"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
doc=$work/root/usr/share/doc/corvanta
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "no machine-readable copyright file"
gzip -dc "$doc/changelog.Debian.gz" | head -1 | grep -q "^corvanta ($(dpkg-deb -f "$deb" Version))" ||
  fail "the changelog's last entry is not the package's version"
dpkg-deb -f "$deb" Maintainer | grep -q '<[^@ ]*@[^> ]*>$' || fail "the maintainer has no address"
for f in "$work"/root/usr/lib/corvanta/*; do
  case $(file -b "$f") in
    ELF*"not stripped"*) fail "not stripped: ${f#"$work"/root}" ;;
  esac
done

# The commands on the PATH lead to the programs, each with its manual page; Qt's own
# texts in the user's language are recommended.
for command in CorvantaV3 VkTranslator Ranvel; do
  [ "$(readlink "$work/root/usr/bin/$command")" = "../lib/corvanta/$command" ] || fail "no command $command"
  [ -s "$work/root/usr/share/man/man1/$command.1.gz" ] || fail "no manual page of $command"
done
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-translations-l10n' || fail "Qt's translations are not recommended"

# Stripping keeps what the about box reads from the file: its version block.
if command -v readelf >/dev/null; then
  readelf -S "$work/root/usr/lib/corvanta/CorvantaV3" | grep -q '\.corvanta_version' ||
    fail "the stripped program lost its version block"
fi

# With its notes (-I): the hardening tags are notes.
lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian reports errors"
fi
if grep -q 'manpage\|manual-page' "$work/lintian.log"; then
  fail "lintian finds fault with the manual pages"
fi
if grep -q 'hardening-\|maintscript-\|maintainer-script' "$work/lintian.log"; then
  fail "lintian finds a binary without hardening or a maintainer script"
fi
echo "package OK: $(du -k "$deb" | cut -f1) kB, installed $(dpkg-deb -f "$deb" Installed-Size) kB"
