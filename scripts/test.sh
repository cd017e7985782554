#!/usr/bin/env bash
# Checks the sources (layer order, formatting, clang-tidy), then builds with warnings as errors
# and runs every test: the optimised build, then the same tests under address and
# undefined-behaviour sanitizers. The tests run inside a private D-Bus session with an unlocked
# GNOME Keyring, so the Secret Service is real.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/check-layers.sh
scripts/format.sh --check

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  dbus-run-session -- scripts/with-keyring.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_WERROR=ON
scripts/tidy.sh build
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_WERROR=ON
if [[ "${QOV_SKIP_SANITIZE:-}" != 1 ]]; then
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQOV_SANITIZE=ON -DQOV_WERROR=ON
fi
