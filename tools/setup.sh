#!/usr/bin/env bash
# Installs what building and running (and, with --tests, testing) need on Debian 12, where
# missing.
# Runs apt as root, or through sudo.
set -euo pipefail

# xdg-utils: the desktop's opener (xdg-open), which the links start; qt6-wayland: the
# platform plugin for a Wayland session without an X server.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libxcb-shm0-dev libxcb-render0-dev libvlc-dev vlc-plugin-base
  libvlc-bin xdg-utils qt6-wayland zlib1g-dev libssl-dev)
test_packages=(xvfb xauth dbus dbus-x11 ffmpeg openbox trayer xdotool x11-utils imagemagick
  fonts-dejavu-core at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0 python3-xlib
  iproute2 util-linux clang libclang-rt-14-dev clang-format git playerctl dbus-bin
  desktop-file-utils appstream lintian dpkg-dev pulseaudio pulseaudio-utils libasound2-plugins
  vlc-bin icecast2 nginx-light lighttpd tinyproxy-bin wmctrl xfwm4 weston openssl iptables
  gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)

wanted=("${build_packages[@]}")
[ "${1:-}" = "--tests" ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
