#!/usr/bin/env bash
# Checks the sources (layer order, formatting, clang-tidy), then builds with warnings as errors
# and runs every test: the optimised build, then the same tests under address and
# undefined-behaviour sanitizers. The tests run inside a private D-Bus session with an unlocked
# GNOME Keyring, so the Secret Service is real. Ends with the time each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
tidy_log=
# phase <name> <command>...: runs the command and notes its wall time.
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  phases+=("$(printf '%-24s %4d s%s' "$name" $((SECONDS - start)) "$( ((status)) && echo '  FAILED')")")
  return "$status"
}
summary() {
  local status=$?
  rm -f "$tidy_log"
  echo
  echo "Phases (wall time):"
  printf '  %s\n' "${phases[@]}" "$(printf '%-24s %4d s' total "$SECONDS")"
  exit "$status"
}
trap summary EXIT

phase deps scripts/deps.sh
phase check-layers scripts/check-layers.sh
phase format scripts/format.sh --check

jobs=$(nproc)
# Most tests wait on a terminal, a server or a child process rather than compute, so twice as
# many run as there are cores.
ctest_jobs=$((2 * jobs))
suite() {
  local dir=$1
  dbus-run-session -- scripts/with-keyring.sh ctest --test-dir "$dir" --output-on-failure -j "$ctest_jobs"
}

# clang-tidy needs the optimised tree's compile commands and generated headers; it runs at low
# priority while the optimised tests run, on the cores they leave idle while they wait.
tidy_log=$(mktemp)
phase configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_WERROR=ON
phase build cmake --build build -j "$jobs"
tidy_start=$SECONDS
nice -n 10 scripts/tidy.sh build >"$tidy_log" 2>&1 &
tidy_pid=$!
tests_status=0
phase tests suite build || tests_status=$?
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
cat "$tidy_log"
rm -f "$tidy_log"
phases+=("$(printf '%-24s %4d s%s' "tidy (beside the tests)" $((SECONDS - tidy_start)) \
  "$( ((tidy_status)) && echo '  FAILED')")")
((tests_status == 0 && tidy_status == 0)) || exit 1

if [[ "${QOV_SKIP_SANITIZE:-}" != 1 ]]; then
  phase sanitize-configure cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQOV_SANITIZE=ON -DQOV_WERROR=ON
  phase sanitize-build cmake --build build-sanitize -j "$jobs"
  phase sanitize-tests suite build-sanitize
fi
