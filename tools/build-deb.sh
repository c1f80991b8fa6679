#!/usr/bin/env bash
# Builds the Debian package from this tree with dpkg-buildpackage (debian/, debhelper, the
# project's CMake install rules, the distribution's build flags) and checks it: lintian must
# report no error, and the shipped menu entry and AppStream metadata must pass their validators.
#
# The tree's files (committed or new, not ignored) are copied to OUT/src and built there, so the
# tree itself stays as it was. The packages, .buildinfo and .changes land in OUT.
# Usage: tools/build-deb.sh [OUT]   (default: build-deb)
# DEB_BUILD_OPTIONS=nocheck skips building and running the tests; TQV_SCREENSHOT_URL, the web
# address of the published docs/screenshots/ folder, adds the screenshots to the metadata.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-build-deb}")
case "$out" in
  "$PWD" | / | "$HOME") echo "build-deb: refusing to build in $out" >&2; exit 2 ;;
esac
mkdir -p "$out"
rm -rf "$out/src" "$out/contents" "$out/tmp"
rm -f "$out"/tarquelonvist[_-]*.deb "$out"/tarquelonvist_*.buildinfo "$out"/tarquelonvist_*.changes

echo "build-deb: copying the tree to $out/src"
mkdir "$out/src"
# Deleted files stay listed until the deletion is committed; links that lead nowhere are kept.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do { [ -e "$f" ] || [ -L "$f" ]; } && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$out/src"

profiles=()
case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profiles=(-Pnocheck) ;; esac
echo "build-deb: dpkg-buildpackage ${profiles[*]}"
(cd "$out/src" && dpkg-buildpackage -us -uc -b -J"$(nproc)" "${profiles[@]}")

changes=$(ls "$out"/tarquelonvist_*.changes)
deb=$(ls "$out"/tarquelonvist_*.deb)

echo "build-deb: lintian"
# lintian leaves temporary files behind: keep them in OUT.
mkdir -p "$out/tmp"
TMPDIR="$out/tmp" lintian --fail-on error --display-info "$changes"

echo "build-deb: validating the menu entry and the AppStream metadata"
dpkg-deb -x "$deb" "$out/contents"
desktop-file-validate "$out"/contents/usr/share/applications/*.desktop
appstreamcli validate --no-net "$out"/contents/usr/share/metainfo/*.metainfo.xml

echo "build-deb: $deb"
