#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBRIO_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target ambrio
exec "$root/build/app/ambrio"
