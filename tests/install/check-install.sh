#!/bin/bash
# Installs the build into a temporary prefix and checks what a desktop needs of it: the program
# in bin/, a valid desktop entry whose StartupWMClass matches the window's class, the icon in the
# hicolor theme at 32 x 32, 64 x 64 and 128 x 128, valid AppStream metainfo, and a software
# centre's catalogue composed from the installed files that lists the program with its icon.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# Installed under root/usr, as a package puts it under /usr: the catalogue is composed from root.
prefix=$root/tree/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/pelkarosh" ] || fail "bin/pelkarosh is not installed"
desktop=$prefix/share/applications/pelkarosh.desktop
[ -f "$desktop" ] || fail "the desktop entry is not installed"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'StartupWMClass=pelkarosh' "$desktop" || fail "StartupWMClass does not name the window class"
for n in 32 64 128; do
  icon=$prefix/share/icons/hicolor/${n}x${n}/apps/pelkarosh.png
  [ -f "$icon" ] || fail "the $n x $n hicolor icon is not installed"
  # A PNG's IHDR holds width and height as 32-bit big-endian numbers at bytes 16..23.
  size=$(od -An -tu4 --endian=big -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
  [ "$size" = "$n $n" ] || fail "the icon in ${n}x${n} is not $n x $n ($size)"
done
id=io.github.pelkarosh.Pelkarosh
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "the metainfo is not installed"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -q '<developer_name>..*</developer_name>' "$metainfo" || fail "the metainfo names no developer"

# What a distribution's catalogue makes of the installed files: one component, no errors, and
# its icon in the sizes a software centre shows (AppStream needs one of at least 64 x 64).
out=$root/catalogue
appstreamcli compose --no-net --origin=pelkarosh --prefix=/usr --result-root="$out" "$root/tree" \
  >"$root/compose.log" 2>&1 || fail "appstreamcli compose fails: $(cat "$root/compose.log")"
catalogue=$out/usr/share/swcatalog/xml/pelkarosh.xml.gz
[ -f "$catalogue" ] || fail "appstreamcli compose wrote no catalogue: $(cat "$root/compose.log")"
components=$(zcat "$catalogue" | grep -c '<component ' || true)
[ "$components" = 1 ] || fail "the catalogue holds $components components, not 1: $(cat "$root/compose.log")"
zcat "$catalogue" | grep -q "<id>$id</id>" || fail "the catalogue's component is not $id"
for n in 64 128; do
  zcat "$catalogue" | grep -q "<icon type=\"cached\" width=\"$n\" height=\"$n\">" ||
    fail "the catalogue's component has no $n x $n icon"
  [ -f "$out/usr/share/swcatalog/icons/pelkarosh/${n}x${n}/$id.png" ] ||
    fail "the catalogue's $n x $n icon file is missing"
done
echo "install check: 1 passed, 0 failed"
