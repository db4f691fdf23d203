#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the program, the launcher entry,
# the icon in every size, the metainfo and the manual page land where the
# desktop looks for them, and the validators accept what was installed.
#   install_tree_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
share=$prefix/share
[[ -x $prefix/bin/orvane ]] || fail "bin/orvane missing or not executable"
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
for f in "$desktop" "$metainfo" "$share/icons/hicolor/scalable/apps/$id.svg" \
         "$share/man/man1/orvane.1.gz" "$share/doc/orvane/copyright" \
         "$share/doc/orvane/changelog.gz"; do
  [[ -s $f ]] || fail "${f#"$prefix"/} missing"
done

# Each PNG is the size its folder says, with an alpha channel (colour type 6).
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ -s $png ]] || fail "${size}x${size} icon missing"
  read -r w h ct < <(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read(33)
assert d[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h, depth, ct = struct.unpack(">IIBB", d[16:26])
print(w, h, ct)' "$png")
  [[ $w == "$size" && $h == "$size" && $ct == 6 ]] || fail "$png is ${w}x${h}, colour type $ct"
done

# The entry starts the installed binary, names the installed icon, and is the
# one the metainfo launches.
grep -qx 'Exec=orvane' "$desktop" || fail "Exec is not orvane"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
if grep -q '@[A-Z_]*@' "$desktop" "$metainfo"; then fail "unreplaced @VARIABLE@"; fi

desktop-file-validate "$desktop"
# Pedantic too: not even a hint may be left.
appstreamcli validate --pedantic --no-net "$metainfo" >"$tmp/as.out" 2>&1 ||
  { cat "$tmp/as.out"; fail "appstreamcli validate --pedantic"; }
if grep -qE '^[EWIP]: ' "$tmp/as.out"; then cat "$tmp/as.out"; fail "appstreamcli: hints left"; fi
# The other validator desktops use (gnome-software's); it counts the
# caption's length, among others. No network here: the screenshot's address
# is not fetched.
if command -v appstream-util >/dev/null; then
  appstream-util validate --nonet "$metainfo" >"$tmp/au.out" 2>&1 ||
    { cat "$tmp/au.out"; fail "appstream-util validate"; }
else
  fail "appstream-util missing (scripts/setup installs it)"
fi
echo "install tree ok: $(find "$prefix" -type f | wc -l) files"
