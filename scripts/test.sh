#!/usr/bin/env bash
# Builds tgshift and runs every test: once in a release build, once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for
# FUZZ_SECONDS (default 30). Warnings are errors, clang-tidy's findings too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev libfftw3-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libwebrtc-audio-processing-dev pkg-config espeak-ng festival festvox-kallpc16k festvox-us-slt-hts festvox-italp16k festvox-czech-machac festvox-suopuhe-lj flite pocketsphinx-testdata sox ffmpeg libgtest-dev clang-tidy librsvg2-bin python3-aeidon
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build/release
ctest --test-dir build/release -j"$jobs" --output-on-failure
TIDY_JOBS=$jobs bash scripts/tidy.sh src

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTGSHIFT_WERROR=ON -DTGSHIFT_SANITIZE=ON
cmake --build build/sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure
bash fuzz/run.sh "${FUZZ_SECONDS:-30}"
echo "All tests passed."
