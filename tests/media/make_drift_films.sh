#!/usr/bin/env bash
# Makes the longer films in OUT, once (make_voiced_film), for the cases that
# need more cues than four minutes hold: ad breaks and a missing scene
# against the film, a delay with no drift in it; each with its subtitle
# NAME.srt and where its speech truly is, NAME.truth.
#   readers.mp4  real readers, digits and commands in a room over a score,
#                ten minutes, the score in both channels of stereo AAC
#   kal.mp3      festival's kal in a hall, traffic outside, ten minutes;
#                MP3 at 48 kb/s
#   make_drift_films.sh MAKE_VOICED_FILM OUT
set -euo pipefail
source "$(dirname "$0")/film_folder.sh" "$0" "$@"
"$make_film" 31 600 human room score readers
ff -f lavfi -i "color=c=black:s=64x36:r=25:d=600" -i readers.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 \
  -c:a aac -b:a 96k -ac 2 -ar 48000 readers.mp4
"$make_film" 32 600 kal hall traffic kal
ff -i kal.wav -c:a libmp3lame -b:a 48k kal.mp3
rm -f ./*.wav
touch "$stamp"
