#!/bin/bash
# Installs the build into a temporary prefix and checks what a desktop needs of it: the program
# in bin/, a valid desktop entry whose StartupWMClass matches the window's class, the 32 x 32
# icon in the hicolor theme, and valid AppStream metainfo.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/pelkarosh" ] || fail "bin/pelkarosh is not installed"
desktop=$prefix/share/applications/pelkarosh.desktop
[ -f "$desktop" ] || fail "the desktop entry is not installed"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'StartupWMClass=pelkarosh' "$desktop" || fail "StartupWMClass does not name the window class"
icon=$prefix/share/icons/hicolor/32x32/apps/pelkarosh.png
[ -f "$icon" ] || fail "the hicolor icon is not installed"
# A PNG's IHDR holds width and height as 32-bit big-endian numbers at bytes 16..23.
size=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 32 0 0 0 32" ] || fail "the icon is not 32 x 32 ($size)"
metainfo=$prefix/share/metainfo/io.github.pelkarosh.Pelkarosh.metainfo.xml
[ -f "$metainfo" ] || fail "the metainfo is not installed"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
echo "install check: 1 passed, 0 failed"
