#!/usr/bin/env bash
# Makes the longer films in OUT, once (make_voiced_film), for the cases that
# need more cues than four minutes hold: ad breaks and a missing scene
# against the film, a delay with no drift in it; each with its subtitle
# NAME.srt and where its speech truly is, NAME.truth.
#   readers.mp4  real readers, digits and commands in a room over a score,
#                ten minutes, the score in both channels of stereo AAC
#   kal.mp3      festival's kal in a hall, traffic outside, ten minutes;
#                MP3 at 48 kb/s
#   voices.mp4   festival's Italian, Czech and Finnish voices in a room over
#                a score, four minutes: stereo AAC, the score in both
#                channels 9 dB under the dialogue
#   tongues.mkv  espeak-ng in Spanish, Catalan, Dutch and Swedish over a
#                score, four minutes: AC-3 5.1, the dialogue in the centre
#   make_drift_films.sh MAKE_VOICED_FILM OUT
set -euo pipefail
source "$(dirname "$0")/film_folder.sh" "$0" "$@"
"$make_film" 31 600 human room score readers
ff -f lavfi -i "color=c=black:s=64x36:r=25:d=600" -i readers.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 \
  -c:a aac -b:a 96k -ac 2 -ar 48000 readers.mp4
"$make_film" 32 600 kal hall traffic kal
ff -i kal.wav -c:a libmp3lame -b:a 48k kal.mp3
"$make_film" 33 240 festival:lp_diphone,czech_machac,suo_fi_lj_diphone room score voices
ff -i voices.dialogue.wav -i voices.track.wav -filter_complex \
  "[1:a]volume=6dB[t];[0:a][t]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0[a]" -map '[a]' voices.stereo.wav
ff $(video 240) -i voices.stereo.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 96k -ar 48000 voices.mp4
"$make_film" 34 240 espeak:es,ca,nl,sv room score tongues
ff $(video 240) -i tongues.dialogue.wav -i tongues.track.wav -filter_complex \
  "[1:a][2:a]amerge=inputs=2,pan=5.1|FL=c1|FR=c1|FC=c0+c1|LFE=c1|BL=c1|BR=c1[a]" \
  -map 0:v -map '[a]' -c:v mpeg4 -q:v 31 -c:a ac3 -b:a 384k -ar 48000 tongues.mkv
rm -f ./*.wav
touch "$stamp"
