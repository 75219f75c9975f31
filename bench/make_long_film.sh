#!/usr/bin/env bash
# Makes a two-hour film for the benchmark in OUT, once: four minutes of
# generated soundtrack played 30 times, as 5.1 AC-3 at 448 kb/s beside a tiny
# video stream (film.mkv), and its subtitle, 30 times over (film.srt).
#   make_long_film.sh MAKE_FILM OUT
set -euo pipefail
make_film=$1
out=$2
[ -f "$out/film.mkv" ] && exit 0
mkdir -p "$out"
cd "$out"
"$make_film" 5 240 part.wav part.srt
ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=64x36:r=25:d=7200" -stream_loop 29 -i part.wav \
  -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a ac3 -ac 6 -b:a 448k -ar 48000 -shortest film.tmp.mkv
awk -v RS= -v ORS='\n\n' 'BEGIN { n = 0 } { part[NR] = $0 } END {
  for (loop = 0; loop < 30; ++loop) for (i = 1; i <= NR; ++i) {
    split(part[i], lines, "\n"); split(lines[2], t, " --> ")
    printf "%d\n%s --> %s\n%s\n\n", ++n, shift(t[1], loop * 240), shift(t[2], loop * 240), lines[3] } }
  function shift(clock, s,   h, m, sec, ms) {
    h = substr(clock, 1, 2); m = substr(clock, 4, 2); sec = substr(clock, 7, 2); ms = substr(clock, 10, 3)
    total = ((h * 60 + m) * 60 + sec) * 1000 + ms + s * 1000
    return sprintf("%02d:%02d:%02d,%03d", int(total / 3600000), int(total / 60000) % 60, int(total / 1000) % 60, total % 1000) }' \
  part.srt > film.srt
rm part.wav part.srt
mv film.tmp.mkv film.mkv
