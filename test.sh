#!/bin/sh
# Sets up the machine, builds Spotlift and runs its tests.
#   ./test.sh             Release build in build/ and every test suite
#   ./test.sh --sanitize  also an ASan + UBSan build in build-sanitize/ and the suites there
#   ./test.sh --all       also the sanitized suites and a bounded run of each fuzz target
set -eu
cd "$(dirname "$0")"
./scripts/setup
./scripts/setup-test
JOBS=$(nproc 2>/dev/null || echo 2)
MODE=${1:-}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPOTLIFT_WERROR=ON
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

if [ "$MODE" = "--sanitize" ] || [ "$MODE" = "--all" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSPOTLIFT_SANITIZE=ON -DSPOTLIFT_BENCH=OFF -DSPOTLIFT_WERROR=ON
    cmake --build build-sanitize -j "$JOBS"
    (cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$JOBS")
fi

if [ "$MODE" = "--all" ]; then
    ./scripts/fuzz "${FUZZ_SECONDS:-30}"
fi
