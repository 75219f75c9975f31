#!/usr/bin/env bash
# Makes the films of the film reference tests in OUT, once: two unrelated
# soundtracks (make_film), muxed by ffmpeg as
#   a.mkv         a tiny video stream and AC-3
#   a.mp4         a tiny video stream and AAC
#   two.mkv       commentary (b) first, dialogue (a) second and marked default
#   a.opus        audio only
#   a.aac, a.mp3, long-video.mkv, late-subtitle.mkv: whole, though the
#                 audio ends before what the file states
#   one-hertz.mkv, one-hertz-one-packet.mkv: audio at 1 Hz
#   offset.mkv, offset.mp4: a.mkv and a.mp4 with their streams from 1000 s
#   jump.mka: a.mkv's audio, its timestamps 100000 s later from 2:00 on
#   far-jump.mka: the same, 10^7 s later
#   video-only.mkv, truncated.mkv (the first 40 % of a.mkv), not-a-film.mkv
#   cut.ts: the first 3000 bytes of an MPEG-TS of a.mp4, too few to know its audio
#   empty-audio.mkv: ten seconds of video and an audio stream without packets
#   subtitled.mkv, subtitled.mp4: a.mkv and a.mp4 with a.srt as a text
#                 subtitle stream (SubRip, mov_text), stream 2
#   pictures.mkv: a.mkv with a subtitle stream of pictures (PGS), stream 2
#   damaged.mka, broken.mka: a.mp4's audio with a few, or most, packets damaged
#   score.mka, noise.mka, music.mka, bursts.mka: each sound but speech alone
#   loop.mka: the first 40 s of a's soundtrack six times over
#   dub.mka: music alone (music.mka four times over), marked default, and
#                 the dialogue (a) second
#   channels-25.mka: the first two minutes of a's soundtrack in each of 25
#                 channels without names (Opus), more than FFmpeg names
#   subtitles-only.mkv: a.srt as a film's only stream
#   many-audio.mka: six audio streams, each the first 40 s of a's soundtrack
# with a.srt and b.srt, their correctly timed subtitles.
#   make_films.sh MAKE_FILM OUT
set -euo pipefail
source "$(dirname "$0")/film_folder.sh" "$0" "$@"
seconds=240
"$make_film" 1 "$seconds" a.wav a.srt
"$make_film" 2 "$seconds" b.wav b.srt
video=(-f lavfi -i "color=c=black:s=64x36:r=25:d=$seconds")
ff "${video[@]}" -i a.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a ac3 -b:a 96k -ar 48000 -metadata:s:a:0 language=eng a.mkv
ff "${video[@]}" -i a.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 64k -ar 48000 a.mp4
ff "${video[@]}" -i b.wav -i a.wav -map 0:v -map 1:a -map 2:a -c:v mpeg4 -q:v 31 -c:a aac -b:a 64k -ar 48000 \
  -metadata:s:a:0 language=eng -metadata:s:a:0 title=Commentary -metadata:s:a:1 language=fre \
  -disposition:a:0 0 -disposition:a:1 default two.mkv
ff -i a.wav -c:a libopus -b:a 32k -ar 48000 a.opus
# Whole films whose audio ends before what the file states: raw ADTS AAC
# and VBR MP3 without a Xing header, whose durations FFmpeg estimates from
# the bit rate; video, or an embedded subtitle, that runs on past the
# audio.
ff -i a.wav -c:a aac -q:a 2 -ar 48000 -f adts a.aac
ff -i a.wav -c:a libmp3lame -q:a 5 -write_xing 0 a.mp3
ff -f lavfi -i "color=c=black:s=64x36:r=25:d=$((seconds + 15))" -i a.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 \
  -c:a ac3 -b:a 96k -ar 48000 long-video.mkv
printf '1\n00:04:05,000 --> 00:04:12,000\nThe end.\n' > late.srt
ff -i a.wav -i late.srt -map 0:a -map 1:s -c:a ac3 -b:a 96k -ar 48000 -c:s srt late-subtitle.mkv
ff -i a.mkv -i a.srt -map 0 -map 1 -c:v copy -c:a copy -c:s srt -metadata:s:s:0 language=eng subtitled.mkv
ff -i a.mp4 -i a.srt -map 0 -map 1 -c:v copy -c:a copy -c:s mov_text -metadata:s:s:0 language=eng subtitled.mp4
# Two PGS display sets (a composition and its end, at 2 s and 5 s), written
# by hand: no encoder makes pictures from text.
for pts in '\x00\x02\xbf\x20' '\x00\x06\xdd\xd0'; do
  printf "PG${pts}\\x00\\x00\\x00\\x00\\x16\\x00\\x0b\\x00\\x40\\x00\\x24\\x10\\x00\\x00\\x80\\x00\\x00\\x00"
  printf "PG${pts}\\x00\\x00\\x00\\x00\\x80\\x00\\x00"
done > pictures.sup
ff -i a.mkv -i pictures.sup -map 0 -map 1 -c copy pictures.mkv
rm pictures.sup
# Streams that start at 1000 s, where players count time 0.
ff -i a.mkv -map 0 -c copy -output_ts_offset 1000 offset.mkv
ff -i a.mp4 -map 0 -c copy -output_ts_offset 1000 offset.mp4
# The audio's timestamps jump by 100000 s at 2:00.
ff -i a.mkv -map 0:a -c copy -bsf:a "setts=ts=if(gte(PTS\,120/TB)\,PTS+100000/TB\,PTS)" jump.mka
ff -i a.mkv -map 0:a -c copy -bsf:a "setts=ts=if(gte(PTS\,120/TB)\,PTS+10000000/TB\,PTS)" far-jump.mka
# Audio at 1 Hz, whose last 16 seconds the resampler holds.
ff "${video[@]}" -i a.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a pcm_s16le -ar 1 one-hertz.mkv
ff -i a.wav -ar 1 one-hertz.wav # read back as one packet
ff "${video[@]}" -i one-hertz.wav -map 0:v -map 1:a -c:v mpeg4 -q:v 31 -c:a pcm_s16le one-hertz-one-packet.mkv
ff "${video[@]}" -map 0:v -c:v mpeg4 -q:v 31 video-only.mkv
ff -f lavfi -i color=c=black:s=64x36:r=25:d=10 -f lavfi -i anullsrc=r=48000 -map 0:v -map 1:a -c:v mpeg4 -q:v 31 \
  -c:a ac3 -frames:a 0 -t 10 empty-audio.mkv
head -c $(( $(stat -c %s a.mkv) * 4 / 10 )) a.mkv > truncated.mkv
ff -i a.mp4 -map 0 -c copy -t 5 a5.ts
head -c 3000 a5.ts > cut.ts
rm a5.ts
# AAC packets damaged by ffmpeg's noise filter: a few bytes in all, or many.
ff -i a.mp4 -map 0:a -c copy -bsf:a noise=amount=300000 damaged.mka
ff -i a.mp4 -map 0:a -c copy -bsf:a noise=amount=30 broken.mka
printf 'This is a letter, not a film.\n%.0s' {1..200} > not-a-film.mkv
# Each sound of the mix but speech, alone for a minute.
for sound in score noise music bursts; do
  "$make_film" 3 60 "$sound.wav" "$sound.srt" "$sound"
  ff -i "$sound.wav" -c:a flac "$sound.mka"
  rm "$sound.wav" "$sound.srt"
done
ff -i a.wav -t 40 a40.wav
ff -stream_loop 5 -i a40.wav -c:a flac loop.mka
ff -stream_loop 3 -i music.mka -i a.wav -map 0:a -map 1:a -c:a flac -metadata:s:a:0 language=eng \
  -metadata:s:a:0 title="Music and effects" -metadata:s:a:1 language=fre -disposition:a:0 default \
  -disposition:a:1 0 dub.mka
splits=$(printf '[c%d]' $(seq 25))
ff -t 120 -i a.wav -filter_complex "[0:a]asplit=25$splits;${splits}amerge=inputs=25[m]" -map "[m]" -ar 8000 \
  -c:a libopus -mapping_family 255 -compression_level 0 -b:a 400k channels-25.mka
ff -i a.srt -c:s srt -metadata:s:s:0 language=eng subtitles-only.mkv
ff -i a40.wav -c:a libopus -b:a 16k a40.mka
ff -i a40.mka $(printf -- '-map 0:a %.0s' {1..6}) -c copy many-audio.mka
rm a.wav a40.wav a40.mka b.wav late.srt one-hertz.wav
touch "$stamp"
