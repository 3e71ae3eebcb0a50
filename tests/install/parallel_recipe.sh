#!/bin/sh
# The README's recipe for spreading a folder over machines with GNU parallel, run on this
# machine alone (-S :): the same files, the same lines and the same failures as one run of
# spotlift-cut over the folder.
#   sh tests/install/parallel_recipe.sh BUILD_DIR
# Ends with 77 (skipped) without GNU parallel (scripts/setup-test installs it).
set -eu
BUILD=$(cd "$1" && pwd)
command -v parallel >/dev/null || { echo "parallel_recipe: GNU parallel missing" >&2; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "parallel_recipe: $*" >&2; exit 1; }
PATH="$BUILD:$PATH"
export PATH

mkdir "$WORK/single" "$WORK/spread"
for seed in 1 2 3; do
    spotlift-gen --minutes 3 --rate 8000 --channels 1 --bits 8 --seed "$seed" \
        "$WORK/single/show$seed.wav" >/dev/null
done
echo "not a recording" >"$WORK/single/broken.wav"
cp "$WORK/single/"*.wav "$WORK/spread/"

set +e
(cd "$WORK/single" && spotlift-cut -q -j 1 ./*.wav >"$WORK/single.txt" 2>"$WORK/single.err")
single_status=$?
# The recipe, as the README gives it, with this machine alone as the list of machines.
# shellcheck disable=SC1083  # {} and {.} are parallel's, not the shell's
(cd "$WORK/spread" &&
    parallel --sshlogin : --transferfile {} --return {.}_cutted.wav --cleanup \
        --joblog "$WORK/jobs.log" spotlift-cut -q -j 1 {} ::: ./*.wav >"$WORK/spread.txt" 2>"$WORK/spread.err")
spread_status=$?
set -e

[ "$single_status" = 1 ] || fail "one run ended with $single_status, not 1"
[ "$spread_status" = 1 ] || fail "parallel ended with $spread_status, not 1 (one failed job)"
failed=$(awk 'NR > 1 && $7 != 0 { print $NF }' "$WORK/jobs.log")
[ "$failed" = "./broken.wav" ] || fail "the job log names '$failed' as failed"
[ "$(awk 'NR > 1' "$WORK/jobs.log" | wc -l)" = 4 ] || fail "not one job per file"

sort "$WORK/single.txt" >"$WORK/single.sorted"
sort "$WORK/spread.txt" >"$WORK/spread.sorted"
cmp -s "$WORK/single.sorted" "$WORK/spread.sorted" || {
    diff "$WORK/single.sorted" "$WORK/spread.sorted" >&2; fail "the lines differ"; }
[ "$(wc -l <"$WORK/spread.txt")" = 3 ] || fail "not one line per written file"
grep -q "broken.wav" "$WORK/spread.err" || fail "the failed file's message is missing"
for seed in 1 2 3; do
    cmp -s "$WORK/single/show${seed}_cutted.wav" "$WORK/spread/show${seed}_cutted.wav" ||
        fail "show${seed}_cutted.wav differs"
done
[ ! -e "$WORK/spread/broken_cutted.wav" ] || fail "a failed file left an output"
echo "parallel_recipe: the spread run equals the single run"
