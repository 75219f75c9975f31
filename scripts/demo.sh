#!/usr/bin/env bash
# Builds tgshift and retimes examples/sample.srt by 1.5 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ qt6-base-dev
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_TESTS=OFF >/dev/null
cmake --build build/demo
build/demo/src/tgshift --input examples/sample.srt --delay 1500
echo "--- examples/sample_adjusted.srt:"
cat examples/sample_adjusted.srt
