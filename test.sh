#!/bin/sh
# Sets up the machine, builds Spotlift and runs every test suite.
# ./test.sh             normal Release build in build/ and its tests
# ./test.sh --sanitize  also an ASan/UBSan build in build-sanitize/ and its tests
set -eu
cd "$(dirname "$0")"
./scripts/setup
JOBS=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

if [ "${1:-}" = "--sanitize" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPOTLIFT_SANITIZE=ON -DSPOTLIFT_BENCH=OFF
    cmake --build build-sanitize -j "$JOBS"
    (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$JOBS")
fi
