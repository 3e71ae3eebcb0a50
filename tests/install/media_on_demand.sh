#!/bin/sh
# The media libraries are loaded only when a recording needs them: neither program lists
# them among its needed libraries, and spotlift-cut planning a PCM WAV never maps them.
#   sh tests/install/media_on_demand.sh BUILD_DIR
# Ends with 77 (skipped) without readelf (binutils).
set -eu
BUILD=$(cd "$1" && pwd)
command -v readelf >/dev/null || { echo "media_on_demand: readelf missing" >&2; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "media_on_demand: $*" >&2; exit 1; }
MEDIA='lib\(avformat\|avcodec\|avutil\|swresample\)\.so'

for program in spotlift-cut spotlift; do
    [ -x "$BUILD/$program" ] || continue
    readelf -d "$BUILD/$program" >"$WORK/dynamic.txt" || fail "readelf $program"
    grep -q NEEDED "$WORK/dynamic.txt" || fail "$program lists no needed library"
    if grep NEEDED "$WORK/dynamic.txt" | grep -q "$MEDIA"; then
        fail "$program links the media libraries: $(grep NEEDED "$WORK/dynamic.txt" | grep "$MEDIA")"
    fi
done

"$BUILD/spotlift-gen" --minutes 3 --rate 8000 --channels 1 --bits 16 "$WORK/short.wav" >/dev/null
LD_DEBUG=files LD_DEBUG_OUTPUT="$WORK/loads" "$BUILD/spotlift-cut" -q --plan json "$WORK/short.wav" >"$WORK/plan.json" ||
    fail "spotlift-cut failed on a PCM WAV"
grep -q '"segments"' "$WORK/plan.json" || fail "no plan: $(cat "$WORK/plan.json")"
ls "$WORK"/loads.* >/dev/null 2>&1 || fail "the dynamic loader wrote no log"
if grep -h "file=" "$WORK"/loads.* | grep -q "$MEDIA"; then
    fail "a PCM WAV mapped the media libraries: $(grep -h "file=" "$WORK"/loads.* | grep "$MEDIA" | head -3)"
fi
echo "media_on_demand: the programs do not link the media libraries and a WAV does not load them"
