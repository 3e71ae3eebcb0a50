#!/bin/sh
# Sets up the machine, builds Spotlift and runs its tests.
#   ./test.sh             Release build in build/ and every test suite
#   ./test.sh --sanitize  also an ASan + UBSan build in build-sanitize/ and the suites there
#   ./test.sh --all       also the sanitized suites, a ThreadSanitizer build in build-tsan/ of
#                         the source, output and batch suites, and a bounded run of each fuzz target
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
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSPOTLIFT_TSAN=ON -DSPOTLIFT_BENCH=OFF -DSPOTLIFT_GUI=OFF -DSPOTLIFT_WERROR=ON
    cmake --build build-tsan -j "$JOBS" --target test_source test_output test_cli spotlift-cut
    # The three suites side by side; any race ends its suite with a failure. The long
    # single-threaded cases (every format's envelope, the 4 GiB copy, ten hours analysed) stay
    # in the other builds.
    skip='-EveryFormat/*:Rf64ReadBack.*:*EarlyStop*analysing*'
    pids=""
    for suite in test_source test_output test_cli; do
        (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
            "./$suite" --gtest_brief=1 --gtest_filter="$skip") &
        pids="$pids $!"
    done
    failed=0
    for pid in $pids; do wait "$pid" || failed=1; done
    [ "$failed" -eq 0 ]
    ./scripts/fuzz "${FUZZ_SECONDS:-30}"
fi
