#!/usr/bin/env bash
# Shows the whole program working without the real stream servers: builds it with every
# stream host on loopback, then runs it on your display together with the tests' stream
# servers inside a private network namespace. Every channel plays a test picture showing
# its name, with a tone; "Yan" is an empty playlist, so the red warning can be seen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
bash "$root/tools/setup.sh" --tests

hosts=()
for label in $(sed -n '/set(AMBRIO_HOST_LABELS/,/)/p' "$root/cmake/settings.cmake" | tr -d '()' | sed 's/set//;s/AMBRIO_HOST_LABELS//'); do
  var=$(echo "$label" | tr 'a-z-' 'A-Z_')
  hosts+=("-DHOST_$var=127.0.0.1")
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBRIO_BUILD_TESTS=OFF "${hosts[@]}" >/dev/null
cmake --build "$build" --target ambrio catalogue-routes

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
exec bash "$root/tests/servers/netns-run.sh" bash -c '
  /usr/bin/python3 "$1/tools/loopback-servers.py" --routes-tool "$2/tools/catalogue-routes" \
      --cache "$2/media-cache" --empty yan --ready-file "$3/ready" >/dev/null &
  servers=$!
  trap "kill $servers" EXIT
  for _ in $(seq 300); do [ -e "$3/ready" ] && break; sleep 0.1; done
  "$2/app/ambrio"
' demo "$root" "$build" "$scratch"
