#!/usr/bin/env bash
# Makes a two-hour film for the benchmark in OUT, once: 30 different
# four-minute soundtracks one after another (a soundtrack played over and
# over would fit a delay of each period alike, and be refused), as 5.1 AC-3
# at 448 kb/s beside a tiny video stream (film.mkv), with its subtitle
# (film.srt).
#   make_long_film.sh MAKE_FILM OUT
set -euo pipefail
make_film=$1
out=$2
parts=30
seconds=240
[ -f "$out/film.mkv" ] && exit 0
mkdir -p "$out"
cd "$out"
: > parts.txt
: > film.tmp.srt
for ((i = 0; i < parts; ++i)); do
  "$make_film" $((5 + i)) "$seconds" "part$i.wav" "part$i.srt"
  echo "file 'part$i.wav'" >> parts.txt
  # Each part's cues moved to where the part plays.
  awk -v RS= -v ORS='\n\n' -v shift_s=$((i * seconds)) '{
    split($0, lines, "\n"); split(lines[2], t, " --> ")
    printf "%s --> %s\n%s\n\n", shift(t[1]), shift(t[2]), lines[3] }
    function shift(clock,   h, m, sec, ms, total) {
      h = substr(clock, 1, 2); m = substr(clock, 4, 2); sec = substr(clock, 7, 2); ms = substr(clock, 10, 3)
      total = ((h * 60 + m) * 60 + sec) * 1000 + ms + shift_s * 1000
      return sprintf("%02d:%02d:%02d,%03d", int(total / 3600000), int(total / 60000) % 60, int(total / 1000) % 60, total % 1000) }' \
    "part$i.srt" >> film.tmp.srt
done
awk -v RS= -v ORS='\n\n' '{ printf "%d\n%s\n\n", NR, $0 }' film.tmp.srt > film.srt
ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=64x36:r=25:d=$((parts * seconds))" \
  -f concat -safe 0 -i parts.txt -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a ac3 -ac 6 -b:a 448k -ar 48000 \
  -shortest film.tmp.mkv
rm part*.wav part*.srt parts.txt film.tmp.srt
mv film.tmp.mkv film.mkv
