#!/usr/bin/env bash
# Installs the build into a scratch root, builds the Debian package, unpacks
# it and retimes a fixture with the unpacked tool, comparing the bytes.
set -euo pipefail
build=$1
here=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/root/usr/bin/tgshift" ] || fail "cmake --install put no tgshift into bin"
[ -f "$work/root/usr/share/man/man1/tgshift.1" ] || fail "cmake --install put no man page into share/man/man1"

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || fail "the package does not depend on Qt"
dpkg-deb -x "$deb" "$work/x"
[ -f "$work/x/usr/share/man/man1/tgshift.1" ] || fail "no man page in the package"

mkdir "$work/run"
cp "$here/cue.srt" "$work/run/cue.srt"
(cd "$work/run" && "$work/x/usr/bin/tgshift" --input cue.srt --speed 25/23.976 --delay -200 2>"$work/stderr") \
  || fail "the packaged tool failed: $(cat "$work/stderr")"
cmp "$here/cue.expected.srt" "$work/run/cue_adjusted.srt" || fail "the packaged tool wrote other bytes"
cmp "$here/cue.srt" "$work/run/cue.srt" || fail "the input changed"
echo "package ok: $(basename "$deb")"
