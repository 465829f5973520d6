#!/usr/bin/env bash
# cmake --install into a scratch folder: exactly the expected files, each icon at the size
# its folder names, and the desktop entry and the AppStream record as the desktop's own
# validators see them.
# usage: tst_install.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$scratch/root" cmake --install "$1" --prefix /usr >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install"; exit 1; }
prefix="$scratch/root/usr"

(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$scratch/files"
diff -u "$here/installed-files.txt" "$scratch/files" && echo "PASS: the installed files" || fail "the installed files"

for icon in "$prefix"/share/icons/hicolor/*/apps/ambrio.png; do
  want=$(basename "$(dirname "$(dirname "$icon")")")
  got=$(identify -format '%wx%h' "$icon")
  [ "$got" = "$want" ] || fail "$icon is $got"
done
echo "PASS: the icons' sizes"

entry="$prefix/share/applications/ambrio.desktop"
# Its hints too: a category that wants another one beside it is an entry menus misfile.
if report=$(desktop-file-validate "$entry" 2>&1) && ! grep -qE 'error:|warning:|hint:' <<<"$report"; then
  echo "PASS: desktop-file-validate"
else
  fail "desktop-file-validate: $report"
fi
grep -qx 'Categories=AudioVideo;Video;Player;TV;' "$entry" && grep -qx 'Exec=ambrio' "$entry" && grep -qx 'Icon=ambrio' "$entry" ||
  fail "the entry's category, command or icon"

if report=$(appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml 2>&1); then
  echo "PASS: appstreamcli validate --no-net"
else
  fail "appstreamcli validate: $report"
fi
grep -q '<launchable type="desktop-id">ambrio.desktop</launchable>' "$prefix"/share/metainfo/*.metainfo.xml ||
  fail "the record names another desktop entry"

exit $((failures > 0))
