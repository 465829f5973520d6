#!/usr/bin/env bash
# Builds the program in release mode with every stream host on 127.0.0.1, then runs every
# benchmark figure (bench.py) with cvlc and mpv, inside a private network namespace on a
# private X display, against the tests' stream server and then against real servers
# (VLC's stream output, icecast2; sound on a private PulseAudio sink). Run as root: cvlc refuses root and runs as nobody, which needs the
# namespace entered as real root. Arguments go to bench.py (--runs N, --only program...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${AMBRIO_BENCH_BUILD:-$root/build-bench/release}"
if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh: run as root (the peers run as nobody inside a network namespace)" >&2
  exit 1
fi

bash "$root/tools/setup.sh" --tests
peers=(vlc-bin vlc-plugin-video-output mpv)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# With the tests: the benchmarks share their support libraries.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Every stream host setting the build knows of, on loopback.
mapfile -t hosts < <(cmake -N -LA "$build" | sed -n 's/^\(HOST_[A-Z0-9_]*\):STRING=.*/-D\1=127.0.0.1/p')
cmake "$build" "${hosts[@]}" >/dev/null
cmake --build "$build" --target ambrio ambrio_bench catalogue-routes

# The figures by picture size go full screen: a window manager gives each player the whole
# of a 1920 x 1080 screen.
x_options=()
case " $* " in
  *" sizes "*) x_options=(--wm); export AMBRIO_XVFB_SCREEN="${AMBRIO_XVFB_SCREEN:-1920x1080x24}" ;;
esac
exec "$root/tests/servers/netns-run.sh" "$root/tests/with-x.sh" "${x_options[@]}" -- /usr/bin/python3 "$root/bench/bench.py" \
  --program "$build/app/ambrio" --bench "$build/bench/ambrio_bench" \
  --routes-tool "$build/tools/catalogue-routes" --cache "$build/media-cache" "$@"
