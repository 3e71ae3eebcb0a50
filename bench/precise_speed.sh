#!/bin/sh
# Speed and memory of the two detectors on a generated 1-hour 44.1 kHz stereo recording,
# against cat of the same file (warm cache).
#   sh bench/precise_speed.sh [BUILD_DIR]      (default: build)
# Prints the median wall time of 5 runs of each, its ratio to cat, and the processor time
# (user + system) and peak resident memory (GNU time) of one more run of spotlift-cut
# --plan json, in disk and memory read modes, and the ratio once the program's own start
# (the median of spotlift-cut --version) is taken out.
set -eu
BUILD=${1:-build}
RUNS=5
CUT="$BUILD/spotlift-cut"
GEN="$BUILD/spotlift-gen"
for tool in "$CUT" "$GEN" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "precise_speed.sh: $tool is missing" >&2
        exit 1
    fi
done
TMP=$(mktemp -d "${TMPDIR:-/tmp}/spotlift-speed.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FILE="$TMP/hour.wav"
"$GEN" --minutes 60 --rate 44100 --channels 2 --bits 16 "$FILE" >/dev/null
cat "$FILE" >/dev/null

. "$(dirname "$0")/common.sh"
CAT=$(median_ms $RUNS cat "$FILE")
echo "cat                         ${CAT} ms"
# The program's own start (its shared libraries; the media libraries are loaded only for a
# recording that needs them) is part of every run below; the last column takes it out to show
# the analysis itself.
START=$(median_ms $RUNS "$CUT" --version)
echo "program start (--version)   ${START} ms"
for detector in classic precise; do
    for read in disk memory; do
        ms=$(median_ms $RUNS "$CUT" -q --detector "$detector" --read "$read" --plan json "$FILE")
        used=$(/usr/bin/time -f "%M %U %S" "$CUT" -q --detector "$detector" --read "$read" --plan json "$FILE" 2>&1 >/dev/null | tail -1)
        rss=${used%% *}
        cpu=$(echo "$used" | awk '{ printf "%.0f", ($2 + $3) * 1000 }')
        ratio=$(awk "BEGIN { printf \"%.2f\", $ms / ($CAT > 0 ? $CAT : 1) }")
        net=$(awk "BEGIN { printf \"%.2f\", ($ms - $START) / ($CAT > 0 ? $CAT : 1) }")
        printf "%-8s %-7s %6s ms  %5s x cat  processor %5s ms  peak %6s KiB  less start %5s x cat\n" "$detector" "$read" "$ms" "$ratio" "$cpu" "$rss" "$net"
    done
done
