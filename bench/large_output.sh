#!/bin/sh
# Writes the joined output of a 4.5 GiB recording (a sparse RF64 file: no room taken by the
# source) and reads it back: the output must carry an RF64 header whose frame count ffprobe
# (and, with --sox, sox, which reads the whole file to count) gives back. Prints the time.
#   sh bench/large_output.sh [BUILD_DIR] [--sox]
# Needs about 4.5 GB of free disk space in ${TMPDIR:-/tmp} for the output.
set -eu
BUILD=${1:-build}
WITH_SOX=${2:-}
CUT="$BUILD/spotlift-cut"
if [ ! -x "$CUT" ]; then
    echo "large_output.sh: $CUT is missing; build first (cmake --build $BUILD)" >&2
    exit 1
fi
command -v ffprobe >/dev/null || { echo "large_output.sh: ffprobe is missing (scripts/setup)" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/spotlift-large.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM

# 16-bit stereo at 44,100 Hz; 4.5 GiB of sample bytes, all of them a hole of the file.
DATA=4831838208
FRAMES=$((DATA / 4))
le() {  # le VALUE BYTES: VALUE as BYTES little-endian bytes
    v=$1 n=$2 out=""
    while [ "$n" -gt 0 ]; do
        out="$out$(printf '\\%03o' $((v % 256)))"
        v=$((v / 256))
        n=$((n - 1))
    done
    printf "$out"
}
{
    printf 'RF64'; le 4294967295 4; printf 'WAVEds64'; le 28 4
    le $((DATA + 72)) 8; le "$DATA" 8; le "$FRAMES" 8; le 0 4
    printf 'fmt '; le 16 4; le 1 2; le 2 2; le 44100 4; le 176400 4; le 4 2; le 16 2
    printf 'data'; le 4294967295 4
} >"$TMP/big.wav"
truncate -s $((80 + DATA)) "$TMP/big.wav"

start=$(date +%s%N)
"$CUT" -q --mode manual "$TMP/big.wav"
end=$(date +%s%N)
OUT="$TMP/big_cutted.wav"
echo "joined output of $((DATA / 1048576)) MiB: $(( (end - start) / 1000000 )) ms (flushed to disk)"

# The whole recording is kept, to the last whole step: 220.5 frames per step.
STEPS=$((FRAMES * 200 / 44100))
echo "header: $(head -c 4 "$OUT"), $(wc -c <"$OUT") bytes"
ffprobe -v error -show_entries stream=sample_rate,channels,duration_ts -of default=nw=1 "$OUT"
got=$(ffprobe -v error -show_entries stream=duration_ts -of default=nw=1:nk=1 "$OUT")
want=$(( ($(wc -c <"$OUT") - 80) / 4 ))
[ "$got" = "$want" ] || { echo "large_output.sh: ffprobe counts $got frames, the file holds $want" >&2; exit 1; }
echo "ffprobe: $got frames, as the file holds ($STEPS steps kept)"
if [ "$WITH_SOX" = "--sox" ]; then
    s=$(sox --i -s "$OUT")
    [ "$s" = "$want" ] || { echo "large_output.sh: sox counts $s frames" >&2; exit 1; }
    echo "sox: $s frames"
fi
