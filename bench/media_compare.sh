#!/bin/sh
# Compares spotlift-cut on compressed recordings with ffmpeg on the same files: a generated
# 1-hour broadcast encoded to 128 kbit/s MP3 and AAC (M4A).
#   sh bench/media_compare.sh [BUILD_DIR]      (default: build; needs the ffmpeg command)
# Analysis: spotlift-cut --plan json against ffmpeg -threads 1 -i FILE -f null - (a plain
# single-threaded decode). Output: the joined stream copy (the time of spotlift-cut FILE less
# its analysis) against ffmpeg -c copy of the same kept ranges joined by the concat demuxer.
set -eu
BUILD=${1:-build}
RUNS=5
CUT="$BUILD/spotlift-cut"
GEN="$BUILD/spotlift-gen"
. "$(dirname "$0")/common.sh"
need_programs "$CUT" "$GEN"
command -v ffmpeg >/dev/null 2>&1 || { echo "media_compare.sh: needs ffmpeg" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/spotlift-media-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM

echo "Generating a 1-hour broadcast and encoding it to MP3 and AAC in $TMP ..."
"$GEN" --minutes 60 --rate 44100 --channels 2 --bits 16 "$TMP/hour.wav" >/dev/null
ffmpeg -nostdin -loglevel error -i "$TMP/hour.wav" -c:a libmp3lame -b:a 128k "$TMP/hour.mp3"
ffmpeg -nostdin -loglevel error -i "$TMP/hour.wav" -c:a aac -b:a 128k "$TMP/hour.m4a"
rm -f "$TMP/hour.wav"


FILE=""
EXT=""
ffmpeg_decode() { ffmpeg -nostdin -loglevel error -threads 1 -i "$FILE" -f null -; }
plan() { "$CUT" -q --plan json "$FILE"; }
cut_joined() { rm -f "$TMP/hour_cutted.$EXT"; "$CUT" -q "$FILE"; }
# The kept ranges of the plan, cut by ffmpeg with -c copy and joined with the concat demuxer.
ffmpeg_copy() {
    rm -f "$TMP"/part*."$EXT" "$TMP/joined.$EXT"
    part=0
    : >"$TMP/list.txt"
    while read -r from to; do
        part=$((part + 1))
        ffmpeg -nostdin -loglevel error -ss "$from" -to "$to" -i "$FILE" -c copy "$TMP/part$part.$EXT"
        echo "file 'part$part.$EXT'" >>"$TMP/list.txt"
    done <"$TMP/ranges.txt"
    ffmpeg -nostdin -loglevel error -f concat -safe 0 -i "$TMP/list.txt" -c copy "$TMP/joined.$EXT"
}

echo
echo "1-hour 128 kbit/s recordings, median of $RUNS runs (page cache warm)"
printf '  %-8s %-44s %8s %8s\n' "file" "task" "ms" "ratio"
for EXT in mp3 m4a; do
    FILE="$TMP/hour.$EXT"
    cat "$FILE" >/dev/null
    "$CUT" -q --plan json "$FILE" | python3 -c '
import json, sys
for s in json.load(sys.stdin)["segments"]:
    if not s["cut"]:
        print("%.6f %.6f" % (s["actualStart"], s["actualEnd"]))' >"$TMP/ranges.txt"
    T_FF=$(median_ms "$RUNS" ffmpeg_decode)
    T_PLAN=$(median_ms "$RUNS" plan)
    T_CUT=$(median_ms "$RUNS" cut_joined)
    T_COPY=$(median_ms "$RUNS" ffmpeg_copy)
    T_OUT=$((T_CUT - T_PLAN))
    awk -v e="$EXT" -v ff="$T_FF" -v plan="$T_PLAN" -v out="$T_OUT" -v copy="$T_COPY" -v cut="$T_CUT" 'BEGIN {
        printf "  %-8s %-44s %8d\n", e, "ffmpeg -threads 1 -i FILE -f null -", ff
        printf "  %-8s %-44s %8d %8.2f  (x ffmpeg decode; goal <= 0.3)\n", e, "spotlift-cut --plan json (analysis)", plan, (ff > 0 ? plan / ff : 0)
        printf "  %-8s %-44s %8d\n", e, "ffmpeg -c copy of the kept ranges + concat", copy
        printf "  %-8s %-44s %8d %8.2f  (x ffmpeg copy; goal <= 1.5)\n", e, "spotlift-cut joined output (less analysis)", out, (copy > 0 ? out / copy : 0)
        printf "  %-8s %-44s %8d\n", e, "spotlift-cut FILE (analysis and output)", cut }'
done
