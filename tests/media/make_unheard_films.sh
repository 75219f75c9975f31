#!/usr/bin/env bash
# Makes films of voices and mixes the detector was not tuned on in OUT, once
# (make_voiced_film): each with its subtitle NAME.srt and NAME.truth.
#   italian.mp4  festival's Italian and Czech voices in a room over a score
#                6 dB louder than usual (9 dB under the dialogue): stereo AAC,
#                the score in both channels and no centre to lean on
#   nordic.opus  festival's Finnish voice in a hall, traffic;
#                stereo Opus, the dialogue panned a little apart
#   world.mkv    espeak-ng in German, French, Spanish, Polish and Portuguese
#                over a score 12 dB under, AC-3 5.1 (the dialogue in the centre)
#   short.mp4    the recorded readers for two minutes over a score 8 dB under,
#                stereo AAC: a short clip of some thirty cues
#   score.mka    italian.mp4's score and effects alone, no voice; FLAC
#   clips.mka    festival's kal saying clips of one to three words in near
#                silence, each cue at its clip's start: alike short clips
#   clip-es.mp4  espeak-ng in Spanish, Russian and Hindi in a room for two and
#                a half minutes over a score 8 dB under, stereo AAC
#   clip-flite.opus  flite's voices in a room over rain for three minutes,
#                stereo Opus
#   clip-readers.mka  the recorded readers in a hall over traffic for two
#                minutes and a half, mono AC-3
#   dubbed.mkv   the recorded readers in a room over a score for four minutes,
#                and espeak-ng's Spanish dub of the same lines (each up to
#                120 ms from the original's speech) as a second stream over
#                the same score: AC-3 stereo, the original (eng) first;
#                dubbed-es.srt and dubbed-es.truth are the dub's
#   make_unheard_films.sh MAKE_VOICED_FILM OUT
set -euo pipefail
source "$(dirname "$0")/film_folder.sh" "$0" "$@"
# NAME dialogue and track mixed into stereo, the track raised by DB.
stereo() {
  ff -i "$1.dialogue.wav" -i "$1.track.wav" -filter_complex \
    "[1:a]volume=$2dB[t];[0:a][t]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0[a]" -map '[a]' "$1.stereo.wav"
}
"$make_film" 21 180 festival:lp_diphone,czech_machac room score italian
stereo italian 6
ff $(video 180) -i italian.stereo.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 96k -ar 48000 italian.mp4
ff -i italian.track.wav -c:a flac score.mka
"$make_film" 22 180 festival:suo_fi_lj_diphone hall traffic nordic
ff -i nordic.dialogue.wav -i nordic.track.wav -filter_complex \
  "[0:a][1:a]amerge=inputs=2,pan=stereo|c0=0.9*c0+c1|c1=0.6*c0+c1[a]" -map '[a]' -c:a libopus -b:a 48k nordic.opus
"$make_film" 23 180 espeak:de,fr,es,pl,pt room score world
ff -i world.track.wav -af volume=3dB world.louder.wav
ff $(video 180) -i world.dialogue.wav -i world.louder.wav -filter_complex \
  "[1:a][2:a]amerge=inputs=2,pan=5.1|FL=c1|FR=c1|FC=c0+c1|LFE=c1|BL=c1|BR=c1[a]" \
  -map 0:v -map '[a]' -c:v mpeg4 -q:v 31 -c:a ac3 -b:a 384k -ar 48000 world.mkv
"$make_film" 24 120 human dry score short
stereo short 7
ff $(video 120) -i short.stereo.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 96k -ar 48000 short.mp4
"$make_film" 25 240 kal dry quiet clips clipped
ff -i clips.wav -c:a flac clips.mka
# Short clips of 18 to 30 cues, whose right subtitles match few cues.
"$make_film" 31 150 espeak:es,ru,hi room score clip-es
stereo clip-es 7
ff $(video 150) -i clip-es.stereo.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 96k -ar 48000 clip-es.mp4
"$make_film" 33 180 flite room rain clip-flite
ff -i clip-flite.dialogue.wav -i clip-flite.track.wav -filter_complex \
  "[0:a][1:a]amerge=inputs=2,pan=stereo|c0=0.8*c0+c1|c1=0.7*c0+c1[a]" -map '[a]' -c:a libopus -b:a 48k clip-flite.opus
"$make_film" 34 150 human hall traffic clip-readers
ff -i clip-readers.wav -c:a ac3 -b:a 96k -ar 48000 clip-readers.mka
"$make_film" 35 240 human room score dubbed dubbed:espeak:es
ff $(video 240) -i dubbed.wav -i dubbed.dub.wav -map 0:v -map 1:a -map 2:a -c:v mpeg4 -q:v 31 \
  -c:a ac3 -b:a 192k -ac 2 -ar 48000 -metadata:s:a:0 language=eng -metadata:s:a:1 language=spa dubbed.mkv
cp dubbed.srt dubbed-es.srt
mv dubbed.dub.truth dubbed-es.truth
rm -f ./*.wav
touch "$stamp"
