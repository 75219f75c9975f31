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
for tool in tgshift tgsync; do
  [ -x "$work/root/usr/bin/$tool" ] || fail "cmake --install put no $tool into bin"
  page="$work/root/usr/share/man/man1/$tool.1.gz"
  [ -f "$page" ] || fail "cmake --install put no $tool.1.gz into share/man/man1"
  # Compressed as Debian's policy has it, and the page itself.
  cmp <(gzip -dc "$page") "$here/../../doc/$tool.1" || fail "$tool.1.gz is not doc/$tool.1"
  [ ! -e "$work/root/usr/share/man/man1/$tool.1" ] || fail "an uncompressed $tool.1 is installed too"
done

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || fail "the package does not depend on Qt"
dpkg-deb -f "$deb" Depends | grep -q libfftw3-double3 || fail "the package does not depend on FFTW"
for library in libavformat59 libavcodec59 libswresample4 libavutil57 libwebrtc-audio-processing1; do
  dpkg-deb -f "$deb" Depends | grep -q "$library" || fail "the package does not depend on $library"
done
dpkg-deb -x "$deb" "$work/x"
for tool in tgshift tgsync; do
  [ -f "$work/x/usr/share/man/man1/$tool.1.gz" ] || fail "no $tool.1.gz in the package"
done

mkdir "$work/run"
cp "$here/cue.srt" "$work/run/cue.srt"
(cd "$work/run" && "$work/x/usr/bin/tgshift" --input cue.srt --speed 25/23.976 --delay -200 2>"$work/stderr") \
  || fail "the packaged tool failed: $(cat "$work/stderr")"
cmp "$here/cue.expected.srt" "$work/run/cue_adjusted.srt" || fail "the packaged tool wrote other bytes"
cmp "$here/cue.srt" "$work/run/cue.srt" || fail "the input changed"
# The packaged tgsync finds the drift of the example back.
examples=$here/../../examples
cp "$examples/sample.srt" "$examples/sample-drift.vtt" "$work/run/"
(cd "$work/run" && "$work/x/usr/bin/tgsync" --reference sample.srt --input sample-drift.vtt >"$work/options" 2>"$work/stderr") \
  || fail "the packaged tgsync failed: $(cat "$work/stderr")"
grep -q '^--speed 0\.959039[0-9]* --delay -2397\.[0-9]*$' "$work/options" || fail "tgsync found $(cat "$work/options")"
# The packaged tgsync finds its film reader: a film is read (a tone has no
# speech, so it is refused for that, not for a module it could not load).
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 "$work/run/tone.wav" || fail "ffmpeg made no film"
if (cd "$work/run" && "$work/x/usr/bin/tgsync" --reference tone.wav --input cue.srt 2>"$work/stderr"); then
  fail "the packaged tgsync synced cue.srt to a tone"
fi
grep -q '^Audio: stream 0 ' "$work/stderr" || fail "the packaged tgsync read no film: $(cat "$work/stderr")"
echo "package ok: $(basename "$deb")"
