#!/bin/sh
# Starts the real spotlift under Xvfb on a generated broadcast and checks the window: its title,
# its 1000x580 client area, and the view drawn once the recording has been analysed.
# usage: window_smoke.sh BUILD_DIR [XWDPIXEL]
# Exits 77 (skipped) only when no X server can be started; every other problem fails.
set -u

BUILD=${1:?usage: window_smoke.sh BUILD_DIR [XWDPIXEL]}
XWDPIXEL=${2:-$BUILD/spotlift-xwdpixel}
WAIT_WINDOW_S=30     # the window must appear within this
WAIT_ANALYSIS_S=90   # the analysis of a 3-minute recording must end within this

say() { echo "window_smoke: $*" >&2; }
fail() { say "FAIL: $*"; [ -s "${WORK:-/nonexistent}/spotlift.log" ] && sed 's/^/  spotlift: /' "$WORK/spotlift.log" >&2; exit 1; }
skip() { say "SKIP: $*"; exit 77; }

[ -x "$BUILD/spotlift" ] || fail "$BUILD/spotlift is not built"
[ -x "$XWDPIXEL" ] || fail "$XWDPIXEL is not built"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (package xvfb)"
for tool in xwininfo xwd; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (packages x11-utils, x11-apps)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/spotlift-smoke.XXXXXX") || fail "no temporary directory"
XVFB_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- the X server: Xvfb picks a free display and writes its number to fd 3 ----------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
i=0
while [ ! -s "$WORK/display" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || skip "Xvfb could not start: $(tail -n 3 "$WORK/xvfb.log")"
    i=$((i + 1))
    [ "$i" -gt 100 ] && skip "Xvfb gave no display within 10 s"
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY
say "Xvfb on $DISPLAY"

# ---- a private copy of the program, so config.cfg is read and written there ----------------
PROG="$WORK/prog"
mkdir -p "$PROG" "$WORK/runtime" "$WORK/config"
chmod 700 "$WORK/runtime"
cp "$BUILD/spotlift" "$PROG/" || fail "cannot copy the program"
for f in img manual.htm spotlift.png; do
    [ -e "$BUILD/$f" ] || fail "$BUILD/$f is missing beside the program"
    cp -r "$BUILD/$f" "$PROG/"
done
# The default settings (TV or radio, medium, save memory, "_", "_cutted", 2 digits, from 1).
printf '\001\000\000\000\000\000\000\000\000\000\000\000_\000\000\000' >"$PROG/config.cfg"
printf '_cutted\000\000\000\000\000\000\000\000\000\002\000\000\000\001\000\000\000' >>"$PROG/config.cfg"

# ---- the recording ------------------------------------------------------------------------
REC="$WORK/rec.wav"
GENERATED=0
if [ -x "$BUILD/spotlift-gen" ] &&
    "$BUILD/spotlift-gen" --minutes 3 --rate 22050 --channels 1 --bits 16 "$REC" >"$WORK/gen.log" 2>&1 &&
    [ -s "$REC" ]; then
    GENERATED=1
else
    # 20 s of an 8-bit mono 8000 Hz square wave: enough for bars in the graph and the strip.
    say "spotlift-gen gave nothing; using a plain tone"
    printf 'RIFF\044\161\002\000WAVEfmt \020\000\000\000\001\000\001\000' >"$REC"
    printf '\100\037\000\000\100\037\000\000\001\000\010\000data\000\161\002\000' >>"$REC"
    yes "$(printf '\300\100')" | LC_ALL=C tr -d '\n' | head -c 160000 >>"$REC"
fi

# ---- start it ----------------------------------------------------------------------------
(
    cd "$PROG" &&
        exec env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK/runtime" \
            XDG_CONFIG_HOME="$WORK/config" HOME="$WORK" ./spotlift "$REC"
) >"$WORK/spotlift.log" 2>&1 &
PROGRAM_PID=$!

# The top-level window titled "Spotlift" (or already "rec.wav - Spotlift"), then its
# 1000x580 client window.
TOP=""
i=0
while [ -z "$TOP" ]; do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "spotlift ended before its window appeared"
    TOP=$(xwininfo -root -tree 2>/dev/null | awk '/"(rec\.wav - )?Spotlift":/ { print $1; exit }')
    [ -n "$TOP" ] && break
    i=$((i + 1))
    [ "$i" -gt $((WAIT_WINDOW_S * 10)) ] && fail "no window titled Spotlift within $WAIT_WINDOW_S s"
    sleep 0.1
done
say "window $TOP"
xwininfo -id "$TOP" | grep -Eq 'Window id: .* "(rec\.wav - )?Spotlift"$' || fail "the window's title is not Spotlift"

CLIENT=$(xwininfo -tree -id "$TOP" | awk '$0 ~ / 1000x580\+0\+[0-9]+ / { print $1; exit }')
[ -n "$CLIENT" ] || fail "no 1000x580 client window inside: $(xwininfo -tree -id "$TOP")"
width=$(xwininfo -id "$CLIENT" | awk '/Width:/ { print $2 }')
height=$(xwininfo -id "$CLIENT" | awk '/Height:/ { print $2 }')
[ "$width" = 1000 ] && [ "$height" = 580 ] || fail "client area is ${width}x$height, not 1000x580"
topWidth=$(xwininfo -id "$TOP" | awk '/Width:/ { print $2 }')
[ "$topWidth" = 1000 ] || fail "window is $topWidth pixels wide, not 1000"

# ---- wait for the analysis: green volume bars in the overview strip ----------------------
SHOT="$WORK/client.xwd"
i=0
while :; do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "spotlift ended during the analysis"
    if xwd -silent -id "$CLIENT" >"$SHOT" 2>/dev/null; then
        green=$("$XWDPIXEL" "$SHOT" --count 00C000 0 420 1000 580) || fail "cannot read the screenshot"
        [ "$green" -gt 1000 ] && break
    fi
    i=$((i + 1))
    [ "$i" -gt $((WAIT_ANALYSIS_S * 2)) ] && fail "no volume bars in the overview strip within $WAIT_ANALYSIS_S s"
    sleep 0.5
done
say "analysed: $green green pixels in the overview strip"
# A moment for the last drawing of the repaint to reach the display, then the final picture.
sleep 0.5
xwd -silent -id "$CLIENT" >"$SHOT" || fail "xwd of the client failed"
[ "$("$XWDPIXEL" "$SHOT" --size)" = "1000 580" ] || fail "screenshot is not 1000x580"

# ---- what the view shows ---------------------------------------------------------------------
check_pixel() {  # x y RRGGBB what
    got=$("$XWDPIXEL" "$SHOT" "$1,$2")
    [ "$got" = "$3" ] || fail "$4: pixel ($1,$2) is $got, expected $3"
}
check_pixel 200 10 FF0000 "red current-position line"
check_pixel 0 500 FF0000 "red overview cursor at the start"
check_pixel 500 330 C0C0C0 "scroll track right of the thumb"
check_pixel 4 330 303030 "left scroll button face"
check_pixel 500 418 C0C0C0 "border line above the overview strip"
check_pixel 500 360 303030 "background between the scroll bar and the text line"
white=$("$XWDPIXEL" "$SHOT" --count FFFFFF 80 370 240 386)
[ "$white" -gt 30 ] || fail "no position text at (80,370): $white white pixels"
bars=$("$XWDPIXEL" "$SHOT" --count 00C000 201 0 1000 320)
[ "$bars" -gt 0 ] || fail "no volume bars in the graph right of the red line"
if [ "$GENERATED" = 1 ]; then
    # The generated broadcast has breaks: marks are drawn in yellow and cut stretches shaded.
    yellow=$("$XWDPIXEL" "$SHOT" --count FFFF00 0 420 1000 580)
    [ "$yellow" -gt 0 ] || fail "no cut marks in the overview strip"
    grey=$("$XWDPIXEL" "$SHOT" --count C0C0C0 0 420 1000 580)
    [ "$grey" -gt 0 ] || fail "no shaded cut stretch in the overview strip"
    say "$yellow mark pixels, $grey shaded pixels"
fi
xwininfo -id "$TOP" | grep -q 'Window id: .* "rec\.wav - Spotlift"$' ||
    fail "the title does not name the open file: $(xwininfo -id "$TOP" | grep 'Window id')"

# ---- driven by keys: to the end and back, the joined output, quit ------------------------
if command -v xdotool >/dev/null 2>&1; then
    xdotool windowfocus --sync "$CLIENT" 2>/dev/null || xdotool windowfocus "$CLIENT" || fail "cannot focus the window"
    xdotool key End
    sleep 0.3
    xwd -silent -id "$CLIENT" >"$SHOT" || fail "xwd of the client failed"
    check_pixel 965 330 303030 "the thumb at the end after End"
    xdotool key Home ctrl+s
    i=0
    until [ -s "$WORK/rec_cutted.wav" ]; do
        i=$((i + 1))
        [ "$i" -gt 60 ] && fail "Ctrl+S wrote no rec_cutted.wav within 30 s"
        sleep 0.5
    done
    say "Ctrl+S wrote rec_cutted.wav"
    sleep 0.5
    xdotool key ctrl+q
    i=0
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -gt 50 ] && fail "Ctrl+Q did not end the program within 5 s"
        sleep 0.1
    done
    PROGRAM_PID=""
    say "Ctrl+Q ended the program"
else
    say "xdotool is not installed: the keys are not tried"
fi
say "PASS"
exit 0
