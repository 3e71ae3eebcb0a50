#!/bin/sh
# Compares spotlift-cut with plain file tools on a generated 1-hour recording, and measures
# the speed-up of the parallel batch on 8 one-hour files. The joined output flushes its file
# to disk before it reports success, so its fair peer is cp followed by sync of the copy.
#   sh bench/compare.sh [BUILD_DIR]      (default: build)
# Prints the median wall time of several runs of each task and its ratio to cat and to cp.
set -eu
BUILD=${1:-build}
RUNS=5
CUT="$BUILD/spotlift-cut"
GEN="$BUILD/spotlift-gen"
. "$(dirname "$0")/common.sh"
need_programs "$CUT" "$GEN"

TMP=$(mktemp -d "${TMPDIR:-/tmp}/spotlift-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FILE="$TMP/hour.wav"

echo "Generating a 1-hour recording (44.1 kHz, stereo, 16-bit) in $TMP ..."
"$GEN" --minutes 60 --rate 44100 --channels 2 --bits 16 "$FILE" >/dev/null
SIZE_MB=$(( $(wc -c <"$FILE") / 1048576 ))


cat_file() { cat "$FILE" >/dev/null; }
cp_file() { cp "$FILE" "$TMP/copy.wav"; }
cp_sync_file() { cp "$FILE" "$TMP/copy.wav" && sync "$TMP/copy.wav"; }
plan_disk() { "$CUT" -q --plan json --read disk "$FILE"; }
plan_memory() { "$CUT" -q --plan json --read memory "$FILE"; }
cut_joined() { "$CUT" -q "$FILE"; }
ffmpeg_silence() {
    ffmpeg -nostdin -hide_banner -nostats -i "$FILE" -af silencedetect=noise=-50dB:d=0.5 -f null -
}

echo "Warming the cache ..."
cat "$FILE" >/dev/null
cat "$FILE" >/dev/null

T_CAT=$(median_ms "$RUNS" cat_file)
T_CP=$(median_ms "$RUNS" cp_file)
rm -f "$TMP/copy.wav"
T_CPSYNC=$(median_ms "$RUNS" cp_sync_file)
rm -f "$TMP/copy.wav"
T_DISK=$(median_ms "$RUNS" plan_disk)
T_MEM=$(median_ms "$RUNS" plan_memory)
T_CUT=$(median_ms "$RUNS" cut_joined)
rm -f "$TMP"/hour_cutted.wav
T_FF=""
if command -v ffmpeg >/dev/null 2>&1; then
    T_FF=$(median_ms "$RUNS" ffmpeg_silence)
fi

row() {
    awk -v name="$1" -v ms="$2" -v cat="$T_CAT" -v cp="$T_CP" 'BEGIN {
        c = cat > 0 ? ms / cat : 0; p = cp > 0 ? ms / cp : 0
        printf "  %-44s %8d %8.2f %8.2f\n", name, ms, c, p }'
}

echo
echo "1-hour recording, $SIZE_MB MB, median of $RUNS runs (page cache warm)"
printf '  %-44s %8s %8s %8s\n' "task" "ms" "x cat" "x cp"
row "cat FILE >/dev/null" "$T_CAT"
row "spotlift-cut --plan json --read disk" "$T_DISK"
row "spotlift-cut --plan json --read memory" "$T_MEM"
row "spotlift-cut (joined output)" "$T_CUT"
row "cp FILE" "$T_CP"
row "cp FILE, then sync of the copy" "$T_CPSYNC"
awk -v cut="$T_CUT" -v cps="$T_CPSYNC" -v cp="$T_CP" 'BEGIN {
    printf "  joined output against cp + sync: %.2f; the flush costs cp %d ms\n",
        (cps > 0 ? cut / cps : 0), cps - cp }'
if [ -n "$T_FF" ]; then
    row "ffmpeg -af silencedetect" "$T_FF"
else
    echo "  (ffmpeg is not installed: no silencedetect row)"
fi

# Eight one-hour files (links to the same data, so the cache holds them all).
i=1
while [ "$i" -le 8 ]; do
    ln "$FILE" "$TMP/part$i.wav" 2>/dev/null || cp "$FILE" "$TMP/part$i.wav"
    i=$((i + 1))
done
JOBS=$(nproc 2>/dev/null || echo 1)
parallel_1() { "$CUT" -q -j 1 --plan json "$TMP"/part*.wav; }
parallel_n() { "$CUT" -q -j "$JOBS" --plan json "$TMP"/part*.wav; }
P_RUNS=3
T_J1=$(median_ms "$P_RUNS" parallel_1)
T_JN=$(median_ms "$P_RUNS" parallel_n)
echo
echo "8 one-hour files, spotlift-cut --plan json, median of $P_RUNS runs"
awk -v t1="$T_J1" -v tn="$T_JN" -v j="$JOBS" 'BEGIN {
    printf "  -j 1   %8d ms\n", t1
    speedup = (tn > 0) ? t1 / tn : 0
    printf "  -j %-3d %8d ms   speed-up %.2f\n", j, tn, speedup }'

# Compressed recordings: the analysis against a single-threaded ffmpeg decode, the stream
# copy against ffmpeg -c copy.
if command -v ffmpeg >/dev/null 2>&1; then
    echo
    sh "$(dirname "$0")/media_compare.sh" "$BUILD"
else
    echo "  (ffmpeg is not installed: no compressed-recording rows)"
fi
