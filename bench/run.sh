#!/usr/bin/env bash
# Measures tgshift on large generated files beside cp (reading and writing the
# same bytes) and, when installed, ffmpeg doing the same shift of the SubRip
# file. Prints the median wall time of RUNS runs (default 5) and the peak
# resident memory of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ qt6-base-dev libfftw3-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libwebrtc-audio-processing-dev pkg-config ffmpeg
runs=${RUNS:-5}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_TESTS=OFF -DTGSHIFT_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
tool=$PWD/$build/src/tgshift
sync=$PWD/$build/src/tgsync
measure=$PWD/$build/bench/measure
data=$build/data
for set in film:1500 20k:20000 200k:200000 2m:2000000; do
  mkdir -p "$data/${set%%:*}"
  [ -f "$data/${set%%:*}/sync-translated-input.srt" ] || "$build/bench/generate_inputs" "$data/${set%%:*}" "${set##*:}"
done
mkdir -p "$data/1m"
[ -f "$data/1m/sync-jittered-input.srt" ] || "$build/bench/generate_inputs" "$data/1m" 1000000 sync

bash bench/make_long_film.sh "$PWD/$build/bench/make_film" "$data/film2h"
# The same film with mono sound, where the decoding is cheap and the
# detection's own work is what a run waits for.
[ -f "$data/film2h/mono.mkv" ] || ffmpeg -nostdin -v error -y -i "$data/film2h/film.mkv" -map 0:v -map 0:a -c:v copy \
  -c:a ac3 -ac 1 -b:a 96k "$data/film2h/mono.tmp.mkv"
[ -f "$data/film2h/mono.mkv" ] || mv "$data/film2h/mono.tmp.mkv" "$data/film2h/mono.mkv"

declare -A wall rss
row() { # name size-file command...
  local name=$1 file=$2; shift 2
  read -r w r < <("$measure" "$runs" "$@")
  wall[$name]=$w; rss[$name]=$r
  printf '%-26s %9.1f MB %10.1f ms %9.1f MiB\n' "$name" "$(stat -c %s "$file" | awk '{print $1/1e6}')" "$w" \
    "$(awk -v k="$r" 'BEGIN{print k/1024}')"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a/b}'; }

echo "runs per row: $runs (median wall time, peak resident memory)"
printf '%-26s %12s %13s %13s\n' "" "input" "wall" "peak RSS"
row "cp film (1,500 cues)" "$data/film/big.srt" cp "$data/film/big.srt" "$data/film/copy.srt"
row "tgshift film srt" "$data/film/big.srt" "$tool" --input "$data/film/big.srt" --delay 1500
row "cp 200k srt" "$data/200k/big.srt" cp "$data/200k/big.srt" "$data/200k/copy.srt"
for f in srt ass idx ttxt vtt; do
  row "tgshift 200k $f" "$data/200k/big.$f" "$tool" --input "$data/200k/big.$f" --delay 1500
done
row "tgshift 200k srt 25/23.976" "$data/200k/big.srt" "$tool" --input "$data/200k/big.srt" --speed 25/23.976
row "cp 2M srt" "$data/2m/big.srt" cp "$data/2m/big.srt" "$data/2m/copy.srt"
row "tgshift 2M srt" "$data/2m/big.srt" "$tool" --input "$data/2m/big.srt" --delay 1500
for f in line lf empty random; do
  row "tgshift 20k $f.srt" "$data/20k/$f.srt" "$tool" --input "$data/20k/$f.srt" --delay 1500
  row "tgshift 200k $f.srt" "$data/200k/$f.srt" "$tool" --input "$data/200k/$f.srt" --delay 1500
done
if command -v ffmpeg >/dev/null; then
  row "ffmpeg 200k srt" "$data/200k/big.srt" ffmpeg -y -loglevel error -itsoffset 1.5 -i "$data/200k/big.srt" -c:s copy "$data/200k/ffmpeg.srt"
fi

row "tgsync film (1,500 cues)" "$data/film/sync-input.vtt" "$sync" --reference "$data/film/sync-reference.srt" \
  --input "$data/film/sync-input.vtt"
row "tgshift translated (1,500)" "$data/film/sync-translated-input.srt" "$tool" \
  --input "$data/film/sync-translated-input.srt" --delay 1500
row "tgsync translated (1,500)" "$data/film/sync-translated-input.srt" "$sync" \
  --reference "$data/film/sync-reference.srt" --input "$data/film/sync-translated-input.srt"
row "tgsync 20k cues" "$data/20k/sync-input.vtt" "$sync" --reference "$data/20k/sync-reference.srt" \
  --input "$data/20k/sync-input.vtt"
for set in 20k 200k 1m; do
  row "tgsync $set cues, 1.001 and 3 s" "$data/$set/sync-drift-input.srt" "$sync" \
    --reference "$data/$set/sync-drift-reference.srt" --input "$data/$set/sync-drift-input.srt"
done
row "tgsync 200k cues, jittered" "$data/200k/sync-jittered-input.srt" "$sync" \
  --reference "$data/200k/sync-drift-reference.srt" --input "$data/200k/sync-jittered-input.srt"
row "tgsync 20k cues at one instant" "$data/20k/sync-piled-input.srt" "$sync" \
  --reference "$data/20k/sync-piled-reference.srt" --input "$data/20k/sync-piled-input.srt"
# A two-hour film as tgsync's reference, beside the floor: ffmpeg decoding
# the same audio to 16 kHz mono.
row "ffmpeg decode 2 h film" "$data/film2h/film.mkv" ffmpeg -v error -i "$data/film2h/film.mkv" -vn -ac 1 -ar 16000 \
  -f s16le -y /dev/null
cp "$data/film2h/film.srt" "$data/film2h/input.srt"
row "tgsync 2 h film" "$data/film2h/film.mkv" "$sync" --reference "$data/film2h/film.mkv" --input "$data/film2h/input.srt"
row "ffmpeg decode 2 h mono" "$data/film2h/mono.mkv" ffmpeg -v error -i "$data/film2h/mono.mkv" -vn -ac 1 -ar 16000 \
  -f s16le -y /dev/null
row "tgsync 2 h mono film" "$data/film2h/mono.mkv" "$sync" --reference "$data/film2h/mono.mkv" --input "$data/film2h/input.srt"
search() { "$build/bench/sync_search" "$runs" "$data/$1/sync-reference.srt" "$data/$1/sync-input.vtt" 2>/dev/null; }
read -r search_film _ _ found_speed found_delay _ < <(search film)
read -r search_20k _ < <(search 20k)

size=$(stat -c %s "$data/200k/big.srt")
echo
echo "200k SubRip: tgshift/cp = $(ratio "${wall[tgshift 200k srt]}" "${wall[cp 200k srt]}") (target <= 5)"
if [ -n "${wall[ffmpeg 200k srt]:-}" ]; then
  echo "200k SubRip: tgshift/ffmpeg = $(ratio "${wall[tgshift 200k srt]}" "${wall[ffmpeg 200k srt]}") (target <= 0.10)"
else
  echo "200k SubRip: ffmpeg not installed, no comparison"
fi
echo "200k SubRip: peak RSS = $(ratio "${rss[tgshift 200k srt]}" $((size / 1024))) x input (target <= 4 x input + 16 MiB:" \
  "$(awk -v s="$size" -v r="${rss[tgshift 200k srt]}" 'BEGIN{printf "%.1f of %.1f MiB", r/1024, 4*s/1048576+16}'))"
echo "2M / 200k SubRip time = $(ratio "${wall[tgshift 2M srt]}" "${wall[tgshift 200k srt]}") (target <= 11)"
for f in line lf empty random; do
  echo "200k / 20k $f.srt time = $(ratio "${wall[tgshift 200k $f.srt]}" "${wall[tgshift 20k $f.srt]}") (linear: <= 11)"
done
echo "translated pair: tgsync/tgshift = $(ratio "${wall[tgsync translated (1,500)]}" "${wall[tgshift translated (1,500)]}") (target <= 2)"
echo "tgsync 2 h film / ffmpeg decoding its audio = $(ratio "${wall[tgsync 2 h film]}" "${wall[ffmpeg decode 2 h film]}") (target <= 1.2)"
echo "tgsync 2 h mono film / ffmpeg decoding its audio = $(ratio "${wall[tgsync 2 h mono film]}" "${wall[ffmpeg decode 2 h mono]}") (target <= 1.2)"
echo "tgsync search alone, 1,500 against 1,500 cues: $search_film ms (target: well under 50;" \
  "found --speed $found_speed --delay $found_delay, made with 25/23.976 and 83000)"
echo "tgsync search alone, 20,000 against 20,000 cues: $search_20k ms"
