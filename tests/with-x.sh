#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) inside its own D-Bus session,
# optionally with a window manager (--wm: openbox, or --wm=xfwm4) and an XEmbed tray host
# (--tray). AMBRIO_XVFB_SCREEN gives the screen (1280x1024x24 unless set).
# usage: with-x.sh [--wm[=openbox|xfwm4]] [--tray] -- command [args...]
set -euo pipefail
wm= tray=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=openbox ;;
    --wm=openbox|--wm=xfwm4) wm=${1#--wm=} ;;
    --tray) tray=1 ;;
    --) shift; break ;;
    *) echo "with-x.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# -noreset: by default Xvfb resets when its last client goes, which a short-lived client
# (xprop) would trigger while another one is connecting.
# The display number is chosen here, one server at a time, from the files that every
# server leaves in /tmp: Xvfb's own choice misses a server that runs in another network
# namespace (its abstract socket is not seen there), and both would share one socket file.
exec {lock}>/tmp/.ambrio-with-x.lock
flock "$lock"
display=0
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${AMBRIO_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -auth /dev/null \
  >"$scratch/xvfb.log" 2>&1 {lock}>&- &
pids+=($!)
for _ in $(seq 300); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X$display" ] || { echo "with-x.sh: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
exec {lock}>&-
export DISPLAY=":$display"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" HOME="${HOME:-$scratch}"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

inner="$scratch/inner.sh"
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -u
if [ -n "$wm" ]; then
  case "$wm" in
    openbox) openbox --sm-disable >"$scratch/wm.log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$scratch/wm.log" 2>&1 & ;;
  esac
  for _ in \$(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "with-x.sh: $wm did not start" >&2; cat "$scratch/wm.log" >&2; exit 1; }
fi
if [ $tray = 1 ]; then
  trayer --edge top --align right --widthtype request --height 54 >"$scratch/trayer.log" 2>&1 &
  for _ in \$(seq 300); do xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break; sleep 0.1; done
  xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' || { echo "with-x.sh: trayer did not start" >&2; cat "$scratch/trayer.log" >&2; exit 1; }
fi
"\$@"
rc=\$?
kill \$(jobs -p) 2>/dev/null
wait
# xfconfd, started on the session bus for xfwm4, outlives it and writes its files under
# XDG_CONFIG_HOME as it ends: it is ended here and waited for, before the folder goes.
xfconfd=\$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.xfce.Xfconf 2>/dev/null | awk '{print \$2}')
if [ -n "\$xfconfd" ]; then
  kill "\$xfconfd"
  for _ in \$(seq 300); do kill -0 "\$xfconfd" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "\$xfconfd" 2>/dev/null || { echo "with-x.sh: xfconfd did not end" >&2; exit 1; }
fi
exit \$rc
INNER
chmod +x "$inner"
dbus-run-session -- "$inner" "$@"
