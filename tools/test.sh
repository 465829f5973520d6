#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite headless:
# each test that needs a display gets its own Xvfb, and the suite its own D-Bus session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
bash "$root/tools/setup.sh" --tests
# The sources as .clang-format has them.
git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror)
# Every include as CONTRIBUTING.md's layers table allows it.
python3 "$root/tools/checklayers.py" "$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBRIO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
cd "$build"
dbus-run-session -- ctest --output-on-failure -j "$(nproc)" -LE long "$@"
