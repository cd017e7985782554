#!/usr/bin/env bash
# Builds and runs every test: the optimised build, then the same tests under address and
# undefined-behaviour sanitizers. The tests run inside a private D-Bus session with an unlocked
# GNOME Keyring, so the Secret Service is real.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/check-layers.sh

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  dbus-run-session -- scripts/with-keyring.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [[ "${QOV_SKIP_SANITIZE:-}" != 1 ]]; then
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQOV_SANITIZE=ON
fi
