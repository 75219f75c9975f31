#!/usr/bin/env bash
# Makes the films that sound like films in OUT, once (make_voiced_film):
# each with its subtitle NAME.srt and where its speech truly is, NAME.truth.
#   human.mkv   real readers, digits and commands over a score, AC-3 5.1:
#               the dialogue in the centre alone, the score in every channel
#   human.mp4   the same film as stereo AAC
#   hall.mka    the real voices in a hall, traffic outside, AC-3 stereo
#   kal.mp3     festival's kal in a room, rain; MP3 at 32 kb/s
#   slt.opus    festival's slt in a hall, a crowd's babble; Opus at 24 kb/s
#   flite.mp4   flite's voices in a room, songs between the lines; AAC
#   espeak.mkv  espeak-ng's voices varied, a minute of loud action; AC-3
#   singer.mka  a singing voice over music and nothing else; FLAC
#   make_voiced_films.sh MAKE_VOICED_FILM OUT
set -euo pipefail
source "$(dirname "$0")/film_folder.sh" "$0" "$@"
# NAME SEED SECONDS VOICE ROOM TRACK
make() {
  "$make_film" "$2" "$3" "$4" "$5" "$6" "$1"
}
make human 11 240 human dry score
# 5.1: the dialogue in the centre only, the score in all six channels.
ff $(video 240) -i human.dialogue.wav -i human.track.wav -filter_complex \
  "[1:a][2:a]amerge=inputs=2,pan=5.1|FL=c1|FR=c1|FC=c0+c1|LFE=c1|BL=c1|BR=c1[a]" \
  -map 0:v -map '[a]' -c:v mpeg4 -q:v 31 -c:a ac3 -b:a 384k -ar 48000 human.mkv
ff $(video 240) -i human.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 96k -ac 2 -ar 48000 human.mp4
make hall 12 240 human hall traffic
ff -i hall.wav -c:a ac3 -b:a 128k -ac 2 -ar 48000 hall.mka
make kal 13 240 kal room rain
ff -i kal.wav -c:a libmp3lame -b:a 32k kal.mp3
make slt 14 240 slt hall babble
ff -i slt.wav -c:a libopus -b:a 24k slt.opus
make flite 15 240 flite room song
ff $(video 240) -i flite.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 64k -ar 48000 flite.mp4
make espeak 16 240 espeak hall action
ff $(video 240) -i espeak.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a ac3 -b:a 96k -ar 48000 espeak.mkv
make singer 17 90 singer dry song
ff -i singer.wav -c:a flac singer.mka
rm -f ./*.wav
touch "$stamp"
