#!/bin/sh
# The Debian package of a build: cpack makes spotlift_VERSION_ARCH.deb with dependencies
# found from the linked libraries and the loaded media libraries, and lintian finds no error in it.
#   sh tests/install/package_lint.sh BUILD_DIR
# Ends with 77 (skipped) without lintian or dpkg-shlibdeps (scripts/setup-test, build-essential).
set -eu
BUILD=$(cd "$1" && pwd)
for tool in lintian dpkg-shlibdeps cpack; do
    command -v "$tool" >/dev/null || { echo "package_lint: $tool missing" >&2; exit 77; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "package_lint: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
deb="$WORK/spotlift_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsdl2 libstdc++6 libc6 libavformat libavcodec libavutil libswresample; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
dpkg-deb -c "$deb" | grep -q ' ./usr/bin/spotlift-cut$' || fail "spotlift-cut not in /usr/bin"
dpkg-deb -c "$deb" | grep -q ' ./usr/share/doc/spotlift/copyright$' || fail "no copyright file"
lintian --no-cfg --fail-on error "$deb" >"$WORK/lintian.txt" 2>&1 || {
    cat "$WORK/lintian.txt" >&2; fail "lintian reports errors"; }
echo "package_lint: $(basename "$deb") passes lintian"
