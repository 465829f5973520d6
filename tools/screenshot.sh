#!/usr/bin/env bash
# Takes a picture of the main window's client area, on a private X display, optionally
# after clicking at points of the window.
#
# usage: tools/screenshot.sh [-b BUILD_DIR] [-c X,Y]... [-d SECONDS] OUT.png
#   -b  the build folder holding app/ambrio (default: build)
#   -c  a left click at client coordinates X,Y, in order; e.g. -c 56,161 is vtv3,
#       -c 534,303 the picture on/off key
#   -d  seconds to wait after the last click before the picture (default: 2)
#
# Runs in a network namespace with loopback only when the system allows it, so that a
# clicked channel's host lookup leaves the machine unasked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build" delay=2 clicks=()
while getopts b:c:d: opt; do
  case "$opt" in
    b) build=$(cd "$OPTARG" && pwd) ;;
    c) clicks+=("$OPTARG") ;;
    d) delay=$OPTARG ;;
    *) sed -n '5,10p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '5,10p' "$0" >&2; exit 2; }
out=$(realpath -m "$1")
program="$build/app/ambrio"
[ -x "$program" ] || { echo "screenshot.sh: no program at $program" >&2; exit 1; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1 out=$2 delay=$3; shift 3
QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ambrio$' | head -1)
sleep 0.5 # the first paint after the map
for click in "$@"; do
  xdotool mousemove --window "$window" "${click%,*}" "${click#*,}" click 1
done
[ $# -eq 0 ] || sleep "$delay"
import -window "$window" "$out"
echo "$out"
INNER
chmod +x "$inner"

run=("$root/tests/with-x.sh" -- "$inner" "$program" "$out" "$delay" "${clicks[@]}")
if "$root/tests/servers/netns-run.sh" true 2>/dev/null; then
  run=("$root/tests/servers/netns-run.sh" "${run[@]}")
fi
"${run[@]}"
