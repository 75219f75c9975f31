#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy and every warning an
# error, over the C++ sources below the given paths (src/ when none is
# given) and the headers there, with the release build's
# compile_commands.json (scripts/test.sh configures the build to write it).
# TIDY_JOBS (default 2) runs that many at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ ! -f "$build/compile_commands.json" ]; then
  echo "No $build/compile_commands.json: configure the release build as scripts/test.sh does." >&2
  exit 1
fi
paths=("$@")
[ ${#paths[@]} -eq 0 ] && paths=(src)
paths=("${paths[@]%/}")
mapfile -t sources < <(find "${paths[@]}" -name '*.cpp' | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "No C++ source below ${paths[*]}" >&2
  exit 1
fi
# Headers are checked where they are included, but only those below the paths.
header_filter="^$PWD/($(IFS='|'; echo "${paths[*]}"))"
# Each file's findings are printed together, so that two runs at once do not
# mix their lines; the release build's LTO flag is one clang does not know.
printf '%s\0' "${sources[@]}" | xargs -0 -P "${TIDY_JOBS:-2}" -n 1 bash -c '
  out=$(clang-tidy -p "$0" --quiet --warnings-as-errors="*" --header-filter="$1" \
        --extra-arg=-Wno-ignored-optimization-argument "$2" 2>&1) && status=0 || status=$?
  out=$(grep -v "^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$" <<<"$out" || true)
  [ -n "$out" ] && printf "%s\n" "$out"
  exit $((status != 0))' "$build" "$header_filter"
echo "clang-tidy: no findings in ${paths[*]}"
