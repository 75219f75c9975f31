#!/usr/bin/env bash
# Builds tgshift and tgsync, retimes examples/sample.srt by 1.5 seconds, then
# lets tgsync find how examples/sample-drift.vtt drifts from sample.srt and
# correct it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ qt6-base-dev libfftw3-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libwebrtc-audio-processing-dev pkg-config
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DTGSHIFT_TESTS=OFF >/dev/null
cmake --build build/demo
build/demo/src/tgshift --input examples/sample.srt --delay 1500
echo "--- examples/sample_adjusted.srt, the first cues:"
head -n 8 examples/sample_adjusted.srt
echo "--- tgsync: how examples/sample-drift.vtt drifts from examples/sample.srt"
build/demo/src/tgsync --reference examples/sample.srt --input examples/sample-drift.vtt --plot build/demo/sync.svg
echo "--- the picture of that sync: build/demo/sync.svg (open it in a browser)"
echo "--- examples/sample-drift_adjusted.vtt, the first cues:"
head -n 9 examples/sample-drift_adjusted.vtt
echo "--- the commands are build/demo/src/tgshift and build/demo/src/tgsync;"
echo "    install them with: cmake --install build/demo   (a Debian package: cd build/demo && cpack)"
