#!/usr/bin/env bash
# Measures how well the film reader hears speech on the films that sound
# like films (tests/media/make_voiced_films.sh): for each, the recall and
# precision of its speech frames against the truth, the stretches found
# without speech, and the onsets' lag.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_TESTS=OFF -DTGSHIFT_BENCH=ON >/dev/null
cmake --build "$build" --target speech_recall make_voiced_film >/dev/null
films=$build/data/voiced
bash tests/media/make_voiced_films.sh "$PWD/$build/bench/make_voiced_film" "$films"
for film in human.mkv human.mp4 hall.mka kal.mp3 slt.opus flite.mp4 espeak.mkv singer.mka; do
  printf '%-11s ' "$film"
  "$build/bench/speech_recall" "$films/$film" "$films/${film%.*}.truth"
done
