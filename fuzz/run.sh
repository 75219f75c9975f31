#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 30)
# on seeds made from the test fixtures and, when present, ../shared/corpus.
# An input that breaks a target is saved under tests/properties/regressions/
# (commit it: the test suite then checks it for good) and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scripts/install-deps.sh cmake ninja-build clang libclang-rt-14-dev qt6-base-dev libfftw3-dev pkg-config
build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTGSHIFT_FUZZ=ON \
  -DTGSHIFT_TESTS=OFF -DTGSHIFT_WERROR=ON >/dev/null
cmake --build "$build"

corpus=../shared/corpus
seed_dir() { # target extension...
  local target=$1 dir=$build/seeds/$1; shift
  rm -rf "$dir"; mkdir -p "$dir"
  local n=0 ext file
  for ext in "$@"; do
    while IFS= read -r -d '' file; do
      # The first byte picks the speed and delay; vary it over the seeds.
      { printf "\\$(printf '%03o' $((n % 10)))"; cat "$file"; } > "$dir/seed-$n"
      n=$((n + 1))
    done < <(find tests/*/cases -path '*/files/*' -type f \( -iname "*.$ext" -o -name '*.@ROW@' \) -print0; \
             [ -d "$corpus" ] && find "$corpus" -type f -iname "*.$ext" -print0)
  done
  if [ -d "tests/properties/regressions/$target" ]; then
    cp tests/properties/regressions/"$target"/* "$dir"/ 2>/dev/null || true
  fi
}

# One target: its seeds, then SECONDS of fuzzing; the account goes to its
# log, printed when it ends. Fails when an input broke it.
fuzz_target() {
  local target=$1 dir run work artifacts
  if [ "$target" = sync ]; then
    # Two files of the fixtures joined: the first byte picks their formats,
    # the second where they split.
    dir=$build/seeds/sync; rm -rf "$dir"; mkdir -p "$dir"
    mapfile -t fixtures < <(find tests/*/cases -path '*/files/*' -type f \( -iname '*.srt' -o -iname '*.vtt' \
      -o -iname '*.ass' -o -iname '*.idx' -o -iname '*.ttxt' \) -size -64k | sort)
    for ((n = 0; n + 1 < ${#fixtures[@]} && n < 40; n++)); do
      { printf "\\$(printf '%03o' $((n % 25)))\\200"; cat "${fixtures[n]}" "${fixtures[n + 1]}"; } > "$dir/seed-$n"
    done
    if [ -d tests/properties/regressions/sync ]; then cp tests/properties/regressions/sync/* "$dir"/ 2>/dev/null || true; fi
    run=("$build/fuzz/fuzz_sync")
  elif [ "$target" = timestamp ]; then
    dir=$build/seeds/timestamp; rm -rf "$dir"; mkdir -p "$dir"
    for t in 00:00:01,500 0:00:01.50 00:00:01:5 23:59:59.999 1:02:03 -00:00:01,000; do
      printf '%s' "$t" > "$dir/$t"; done
    run=("$build/fuzz/fuzz_timestamp")
  else
    seed_dir "$target" "${target%%-*}"
    run=(env TGSHIFT_FUZZ_FORMAT="$target" "$build/fuzz/fuzz_rewrite")
  fi
  work=$build/work/$target
  artifacts=$build/artifacts/$target
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  if ! "${run[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$build/seeds/$target" \
       > "$build/fuzz-$target.log" 2>&1; then
    echo "fuzzing $target for ${seconds}s"
    mkdir -p "tests/properties/regressions/$target"
    for found in "$artifacts"/*; do
      [ -f "$found" ] || continue
      cp "$found" "tests/properties/regressions/$target/$(basename "$found")"
      echo "fuzzing $target broke on an input, saved as tests/properties/regressions/$target/$(basename "$found")"
    done
    tail -n 30 "$build/fuzz-$target.log"
    return 1
  fi
  echo "fuzzing $target for ${seconds}s"
  grep -E 'stat::number_of_executed_units|cov:' "$build/fuzz-$target.log" | tail -n 2
}

# The targets run side by side, FUZZ_JOBS at a time (default 2, CI's
# cores); each prints its account as one block when it ends.
jobs=${FUZZ_JOBS:-2}
status=0
running=0
formats=$(TGSHIFT_FUZZ_FORMAT=list "$build/fuzz/fuzz_rewrite")
for target in timestamp sync $formats; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_target "$target" > "$build/fuzz-$target.account" 2>&1 && cat "$build/fuzz-$target.account" \
    || { cat "$build/fuzz-$target.account"; exit 1; } &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
