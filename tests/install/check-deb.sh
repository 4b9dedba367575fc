#!/bin/bash
# Builds the Debian package from a build folder with CPack and checks it as an installing user
# and Debian's archive would: the file name, exactly the files a desktop needs with the modes and
# owners dpkg will give them, a Depends field that names the package of every library the
# program loads and fonts-wine, one version in the package, its changelog and its metainfo, a
# manual page that renders without warnings, and lintian with no error and no warning.
# Usage: check-deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every pipeline here reads its input to the end: a reader that stops early would fail its writer
# with SIGPIPE under pipefail, which would end the script at a random point.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" exited with $?" >&2' ERR

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }
deb=$work/out/pelkarosh_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

# Every file with its mode and owner; folders are dpkg's to create and are left out.
expected="-rwxr-xr-x root/root ./usr/bin/pelkarosh
-rw-r--r-- root/root ./usr/share/applications/pelkarosh.desktop
-rw-r--r-- root/root ./usr/share/doc/pelkarosh/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pelkarosh/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/pelkarosh.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/pelkarosh.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/pelkarosh.png
-rw-r--r-- root/root ./usr/share/man/man1/pelkarosh.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.github.pelkarosh.Pelkarosh.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)
[ "$actual" = "$expected" ] ||
  fail "the package's files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$actual") || true)"

control() { dpkg-deb -f "$deb" "$1"; }
[ "$(control Package)" = pelkarosh ] || fail "Package is '$(control Package)'"
[ "$(control Version)" = "$version" ] || fail "Version is '$(control Version)', not $version"
[ "$(control Section)" = x11 ] || fail "Section is '$(control Section)'"
[ "$(control Priority)" = optional ] || fail "Priority is '$(control Priority)'"
[ -n "$(control Maintainer)" ] || fail "no Maintainer"

# The names in Depends, without version constraints or alternatives.
depends=$(control Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep . | sort -u)
depends_on() { grep -qx "$1" <<<"$depends"; }
# libfreetype6 (for characters the bitmap fonts lack), libx11-6 (on an X server), libxext6 (frames in shared memory after
# the first), libsm6 and libice6 (a session manager's logout), libwayland-client0,
# libwayland-cursor0 and libxkbcommon0 (on a Wayland compositor) are opened at run time, where
# dpkg-shlibdeps cannot see them.
for package in fonts-wine libc6 libfreetype6 libx11-6 libxext6 libsm6 libice6 libwayland-client0 \
  libwayland-cursor0 libxkbcommon0; do
  depends_on "$package" || fail "Depends lacks $package: $(control Depends)"
done

dpkg-deb -x "$deb" "$work/root"
# Whatever the program links today: each library it loads must come with its package.
needed=$(readelf -d "$work/root/usr/bin/pelkarosh" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf finds no libraries the program loads"
for soname in $needed; do
  path=$(ldconfig -p | awk -v lib="$soname" '$1 == lib && !p {p = $NF} END {print p}')
  # dpkg records a library under /lib or under /usr/lib, which are one folder since usrmerge:
  # compare the paths without the /usr.
  owner=$(dpkg -S "*/$soname" 2>/dev/null | awk -F': ' -v want="${path#/usr}" \
    '{p = $2; sub(/^\/usr/, "", p); if (p == want && !o) {split($1, a, ":"); o = a[1]}}
     END {print o}') || true
  [ -n "$owner" ] || { fail "no package holds $soname"; continue; }
  depends_on "$owner" || fail "the program loads $soname from $owner, which Depends lacks"
done

latest=$(zcat "$work/root/usr/share/doc/pelkarosh/changelog.gz" | sed -n 1p)
[[ $latest == "pelkarosh ($version) "* ]] ||
  fail "the changelog's latest entry is not version $version: $latest"
grep -q "<release version=\"$version\" " \
  "$work/root/usr/share/metainfo/io.github.pelkarosh.Pelkarosh.metainfo.xml" ||
  fail "the metainfo's release entry is not version $version"

# Compressed with -9n: no file name in the header and a zero time stamp, so builds are reproducible.
for gz in usr/share/man/man1/pelkarosh.1.gz usr/share/doc/pelkarosh/changelog.gz; do
  header=$(od -An -tx1 -N8 "$work/root/$gz" | tr -d ' \n')
  [ "$header" = 1f8b080000000000 ] || fail "$gz is not compressed with gzip -9n (header $header)"
done
warnings=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/pelkarosh.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian reports errors or warnings:
$(cat "$work/lintian.log")"

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failed" >&2
  exit 1
fi
echo "package check: $(basename "$deb") passed"
