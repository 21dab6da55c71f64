#!/usr/bin/env bash
# Installs the build into a temporary prefix, then runs the installed command line and app with
# the build and source folders hidden (a private mount namespace lays empty folders over them),
# as on a machine that has only the install.
#   install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(readlink -f "$1")
source=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

for f in bin/quandel bin/quandel-cli lib/quandel/libvelm_faces.so share/quandel/faces.velmmodel \
         share/quandel/VelmFilters.plist share/quandel/Localizable.strings \
         share/applications/quandel.desktop share/icons/hicolor/256x256/apps/quandel.png; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/quandel" ] && [ -x "$prefix/bin/quandel-cli" ] || fail "programs not executable"
grep -qx "Exec=$prefix/bin/quandel" "$prefix/share/applications/quandel.desktop" || fail "desktop entry's Exec"
grep -qx "Icon=quandel" "$prefix/share/applications/quandel.desktop" || fail "desktop entry's Icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quandel.desktop" || fail "desktop entry invalid"
fi
cp "$source/tests/data/astronaut.png" "$work/photo.png"
mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache"

# Everything below runs with the build and source folders empty.
runner=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || runner=(unshare --map-root-user --mount --propagation private)
"${runner[@]}" bash -s "$build" "$source" "$prefix" "$work" <<'INNER' || fail "installed programs (see above)"
set -euo pipefail
build=$1 source=$2 prefix=$3 work=$4
mount -t tmpfs none "$build"
mount -t tmpfs none "$source"
[ -z "$(ls -A "$build")" ] && [ -z "$(ls -A "$source")" ] || { echo "build folder still visible" >&2; exit 1; }
unset VELM_BUNDLE_DIR
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export QT_QPA_PLATFORM=offscreen
cd "$work"

"$prefix/bin/quandel-cli" detect photo.png >detect.json
grep -q '"bounds"' detect.json || { echo "detect found no face:" >&2; cat detect.json >&2; exit 1; }
[ "$(grep -c '"bounds"' detect.json)" -eq 1 ] || { echo "detect: not one face" >&2; exit 1; }

"$prefix/bin/quandel-cli" caricature photo.png -o result.png
[ -s result.png ] || { echo "caricature wrote nothing" >&2; exit 1; }

"$prefix/bin/quandel" --screenshot home.png
"$prefix/bin/quandel" --photo photo.png --screenshot markers.png
for f in home.png markers.png; do
  [ -s "$f" ] || { echo "no screenshot $f" >&2; exit 1; }
done
INNER

# The screenshots are the device's pixels (a phone: 640 x 960) and the markers screen came up.
python3 - "$work" <<'PY' || fail "screenshots"
import struct, sys
for name in ("home.png", "markers.png", "result.png"):
    with open(f"{sys.argv[1]}/{name}", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", name
    w, h = struct.unpack(">II", head[16:24])
    print(name, w, h)
    if name != "result.png":
        assert (w, h) == (640, 960), (name, w, h)
PY
echo "install test: passed"
