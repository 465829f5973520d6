#!/usr/bin/env bash
# The Debian package that CPack makes of the build: its dependencies, lintian's verdict,
# its installation with dpkg into a scratch root, its file list there, and the installed
# program starting from those files and offering their channel logos to the desktop.
# usage: tst_package.sh BUILD_DIR   (in a D-Bus session of its own, on a display)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$1/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(echo "$scratch"/out/ambrio_*.deb)

# dpkg-shlibdeps' libraries, and what libVLC and the links need at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in vlc-plugin-base libvlc-bin xdg-utils libvlc5 libqt6widgets6 libqt6dbus6 libxcb1 libxcb-shm0; do
  grep -qE "(^|, )$wanted( |,|$)" <<<"$depends" || fail "no dependency on $wanted: $depends"
done
echo "PASS: the dependencies"

if report=$(lintian --fail-on error "$deb" 2>&1); then
  echo "PASS: lintian reports no error"
  grep -E '^[WE]:' <<<"$report"
else
  fail "lintian: $report"
fi

root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the dependencies: they are this machine's.
dpkg --root="$root" --log="$scratch/dpkg.log" --force-depends --force-not-root -i "$deb" \
  >"$scratch/dpkg.out" 2>&1 || { cat "$scratch/dpkg.out"; fail "dpkg -i"; exit 1; }
dpkg --root="$root" -L ambrio | while read -r path; do [ -f "$root$path" ] && echo "${path#/usr/}"; done |
  sort >"$scratch/files"
diff -u "$here/installed-files.txt" "$scratch/files" && echo "PASS: the package's files" || fail "the package's files"

# Started from the installed files, it takes its name on the session bus.
"$root/usr/bin/ambrio" &
pid=$!
for _ in $(seq 300); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.mpris.MediaPlayer2.ambrio 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
if [ "$(readlink /proc/$pid/exe)" = "$root/usr/bin/ambrio" ] &&
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.ambrio /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:Identity | grep -q '"Ambrio"'; then
  echo "PASS: the installed program runs"
else
  fail "the installed program did not start"
fi

# Its first channel's logo, as the desktop's player panels read it: the installed file.
mpris() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.ambrio /org/mpris/MediaPlayer2 "$@"
}
mpris org.mpris.MediaPlayer2.Player.Next >/dev/null
logo="$root/usr/share/ambrio/logos/vtv1.gif"
if mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata |
  grep -qF "string \"file://$logo\"" && cmp -s "$logo" "$here/../../assets/channels/vtv1.gif"; then
  echo "PASS: the installed logo is the art of the channel chosen"
else
  fail "the art is not the installed logo: $(mpris org.freedesktop.DBus.Properties.Get \
    string:org.mpris.MediaPlayer2.Player string:Metadata)"
fi

exit $((failures > 0))
