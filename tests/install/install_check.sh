#!/bin/sh
# What cmake --install puts in a prefix, checked by the tools a distribution uses: the manual
# pages (mandoc), the AppStream data (appstreamcli), the desktop entry (desktop-file-validate),
# the icons of every size; every option of spotlift-cut documented and completed; and the
# installed command taking its files from share/spotlift and config.cfg from XDG_CONFIG_HOME.
#   sh tests/install/install_check.sh BUILD_DIR
# Ends with 77 (skipped) when a checker is missing (scripts/setup-test installs them).
set -eu
BUILD=$1
for tool in mandoc appstreamcli desktop-file-validate python3; do
    command -v "$tool" >/dev/null || { echo "install_check: $tool missing" >&2; exit 77; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "install_check: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >/dev/null
P="$WORK/root/usr"

for page in spotlift spotlift-cut; do
    f="$P/share/man/man1/$page.1.gz"
    [ -f "$f" ] || fail "$f missing"
    # Warnings and errors; the cross-reference style check consults the system's own
    # database, which knows the pages only once they are installed there.
    out=$(mandoc -Tlint -W warning "$f" 2>&1) || fail "mandoc: $out"
    [ -z "$out" ] || fail "mandoc: $out"
done

meta="$P/share/metainfo/org.spotlift.Spotlift.metainfo.xml"
appstreamcli validate --no-net --explain "$meta" >"$WORK/as.txt" 2>&1 || { cat "$WORK/as.txt" >&2; fail "appstreamcli validate"; }
grep -q '<screenshot' "$meta" || fail "no screenshot in the AppStream data"
grep -q '<release ' "$meta" || fail "no release in the AppStream data"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$meta" || fail "license not named"

entry="$P/share/applications/org.spotlift.Spotlift.desktop"
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^Exec=spotlift %f$' "$entry" || fail "desktop entry does not start spotlift from PATH"
for mime in audio/x-wav audio/mpeg audio/mp4 audio/flac audio/ogg audio/opus video/mp2t video/mp4 video/x-matroska; do
    grep -q "^MimeType=.*$mime;" "$entry" || fail "desktop entry lacks $mime"
done

# Every hicolor size, a PNG of exactly that size, and the scalable one.
python3 - "$P/share/icons/hicolor" <<'PY' || fail "icons"
import struct, sys
base = sys.argv[1]
for size in (16, 32, 48, 64, 128, 256):
    path = f"{base}/{size}x{size}/apps/spotlift.png"
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height = struct.unpack(">II", head[16:24])
    assert (width, height) == (size, size), (path, width, height)
import xml.etree.ElementTree as ET
root = ET.parse(f"{base}/scalable/apps/spotlift.svg").getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
PY
[ -f "$P/share/doc/spotlift/copyright" ] || fail "no copyright file"
for file in img/01.bmp manual.htm manual-en.htm spotlift.png; do
    [ -f "$P/share/spotlift/$file" ] || fail "share/spotlift/$file missing"
done

# Every long option the command knows is in its manual page and in its completion.
"$P/bin/spotlift-cut" --help >"$WORK/help.txt"
zcat "$P/share/man/man1/spotlift-cut.1.gz" >"$WORK/page.txt"
completion="$P/share/bash-completion/completions/spotlift-cut"
# complete WORD...: what Tab offers after the words, the last one being completed, one a line.
complete_words() {
    (cd "$WORK/tab" && bash -c '. "$0"; COMP_WORDS=(spotlift-cut "$@"); COMP_CWORD=$#;
        _spotlift_cut; printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sort)
}
mkdir -p "$WORK/tab/rec" && touch "$WORK/tab/a.wav" "$WORK/tab/B.WAV" "$WORK/tab/notes.txt" \
    "$WORK/tab/my show.wav" "$WORK/tab/page.html"
complete_words -- >"$WORK/offered.txt"
options=$(grep -o -- '--[a-z][a-z-]*' "$WORK/help.txt" | sort -u)
[ -n "$options" ] || fail "no options in --help"
for option in $options; do
    name=${option#--}
    grep -q -- "Fl -$name\\b" "$WORK/page.txt" || fail "the manual page lacks $option"
    grep -qx -- "$option" "$WORK/offered.txt" || fail "Tab does not offer $option"
done
# id | words | what Tab offers, space-separated
while IFS='|' read -r id words expected; do
    got=$(eval "complete_words $words" | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "completion $id: got '$got', want '$expected'"
done <<'CASES'
mode_values|--mode ''|manual streaming tv
plan_prefix|--plan l|labels
progress_values|--progress ''|bar json none
detector_values|--detector ''|classic precise
option_prefix|--sp|--split
files_and_folders|-q ''|B.WAV a.wav my show.wav rec
after_value|--mode tv a|a.wav
name_with_a_space|my|my show.wav
report_pages|--report ''|page.html rec
apply_marks|--apply ''|notes.txt rec sidecar
apply_prefix|--apply s|sidecar
CASES

# The installed command reads config.cfg from XDG_CONFIG_HOME, not beside itself: manual mode
# there keeps the whole recording, TV mode beside the program would cut it.
"$BUILD/spotlift-gen" --minutes 3 --rate 8000 --channels 1 --bits 8 "$WORK/show.wav" >/dev/null
mkdir -p "$WORK/xdg/spotlift"
printf '\000\000\000\000\002\000\000\000\000\000\000\000_\000\000\000_cutted\000\000\000\000\000\000\000\000\000\002\000\000\000\001\000\000\000' \
    >"$WORK/xdg/spotlift/config.cfg"
printf '\001\000\000\000\002\000\000\000\000\000\000\000_\000\000\000_cutted\000\000\000\000\000\000\000\000\000\002\000\000\000\001\000\000\000' \
    >"$P/bin/config.cfg"
segments=$(XDG_CONFIG_HOME="$WORK/xdg" "$P/bin/spotlift-cut" --plan json "$WORK/show.wav" |
    python3 -c 'import json,sys; print(len(json.load(sys.stdin)["segments"]))')
[ "$segments" = 1 ] || fail "the installed command did not take config.cfg from XDG_CONFIG_HOME ($segments segments)"
echo "install_check: all installed files pass"
