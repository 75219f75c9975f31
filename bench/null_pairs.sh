#!/usr/bin/env bash
# Measures what tgsync's search finds for subtitles of other films against
# the tests' films, and for each film's own subtitle (bench/null_pairs.cpp),
# on three processes, and prints the tables of doc/sync.md's "Against a
# film's speech". The corpus's French feature and Spanish episode are
# copied in as further subtitles of other films.
#   null_pairs.sh [SEED [DRAWS]]
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-11}
draws=${2:-100}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_TESTS=OFF -DTGSHIFT_BENCH=ON >/dev/null
cmake --build "$build" --target null_pairs make_film make_voiced_film >/dev/null
data=$PWD/$build/data
bash tests/media/make_films.sh "$PWD/$build/bench/make_film" "$data/films"
bash tests/media/make_voiced_films.sh "$PWD/$build/bench/make_voiced_film" "$data/voiced"
bash tests/media/make_unheard_films.sh "$PWD/$build/bench/make_voiced_film" "$data/unheard"
bash tests/media/make_drift_films.sh "$PWD/$build/bench/make_voiced_film" "$data/drift"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/subtitles" "$work/films"
cp "$data"/unheard/{italian,nordic,world,short,clips,clip-es,clip-flite,clip-readers}.srt "$data"/voiced/{human,hall,kal,slt,flite,espeak}.srt \
  "$data"/films/{a,b}.srt "$data"/drift/{voices,tongues}.srt "$work/subtitles/"
# The ten-minute films under names of their own (a voiced film is kal too).
for film in readers.mp4 kal.mp3; do
  cp "$data/drift/${film%.*}.srt" "$work/subtitles/${film%.*}10.srt"
  ln -s "$data/drift/$film" "$work/films/${film%.*}10.${film#*.}"
done
corpus=../shared/corpus
cp "$corpus/srt/pysrt-latin1-crlf-french-feature.srt" "$work/subtitles/feature.srt"
cp "$corpus/vtt/webvttpy-netflix-spanish-whitespace-lines-120k.vtt" "$work/subtitles/spanish.vtt"
films=("$data"/unheard/{italian.mp4,nordic.opus,world.mkv,short.mp4,score.mka,clips.mka,clip-es.mp4,clip-flite.opus,clip-readers.mka}
       "$data"/voiced/{human.mkv,human.mp4,hall.mka,kal.mp3,slt.opus,flite.mp4,espeak.mkv,singer.mka} "$data/films/a.mkv"
       "$data"/drift/{voices.mp4,tongues.mkv} "$work"/films/*)
for shard in 0 1 2; do
  "$build/bench/null_pairs" "$seed" "$draws" "$shard" 3 "${films[@]}" -- "$work"/subtitles/* \
    >"$work/$shard.tsv" 2>/dev/null &
done
wait
python3 bench/null_tables.py "$work"/*.tsv
