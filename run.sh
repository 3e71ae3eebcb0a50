#!/bin/sh
# Sets up the machine, builds Spotlift (Release, build/) and runs the main job.
set -eu
SPOTLIFT_START_DIR=$(pwd)   # the main job takes relative file names from here
export SPOTLIFT_START_DIR
cd "$(dirname "$0")"
./scripts/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
exec sh ./scripts/main-job "$@"
