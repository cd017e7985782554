#!/usr/bin/env bash
# Checks the sources (layer order, formatting, clang-tidy), then builds with warnings as errors
# and runs every test: the optimised build, then the same tests under address and
# undefined-behaviour sanitizers. The tests run inside a private D-Bus session with an unlocked
# GNOME Keyring, so the Secret Service is real. Ends with the time each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
phases=()
note() { phases+=("$(printf '%-34s %4d s%s' "$1" "$2" "$( (($3)) && echo '  FAILED')")"); }
summary() {
  local status=$?
  rm -rf "$work"
  echo
  echo "Phases (wall time):"
  printf '  %s\n' "${phases[@]}" "$(printf '%-34s %4d s' total "$SECONDS")"
  exit "$status"
}
trap summary EXIT

# phase <name> <command>...: runs the command and notes its wall time.
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  note "$name" $((SECONDS - start)) "$status"
  return "$status"
}
declare -A pids
# beside <name> <niceness> <command>...: starts the command (a function too) at that lower
# priority, its output kept for later; `finish <name>` waits for it, prints that output and notes
# the time it took.
beside() {
  local name=$1 niceness=$2
  shift 2
  (
    renice -n "$niceness" -p "$BASHPID" >/dev/null
    start=$SECONDS status=0
    "$@" >"$work/$name.log" 2>&1 || status=1
    echo "$((SECONDS - start)) $status" >"$work/$name.result"
  ) &
  pids[$name]=$!
}
finish() {
  local name=$1 took status
  wait "${pids[$name]}" || true
  cat "$work/$name.log"
  read -r took status <"$work/$name.result"
  note "$name (beside the tests)" "$took" "$status"
  return "$status"
}

phase deps scripts/deps.sh
phase check-layers scripts/check-layers.sh
phase format scripts/format.sh --check

jobs=$(nproc)
# Most tests wait on a terminal, a server or a child process rather than compute, so twice as
# many run as there are cores.
suite() {
  dbus-run-session -- scripts/with-keyring.sh \
    ctest --test-dir "$1" --output-on-failure -j $((2 * jobs))
}
# The sanitizers' reports need line tables only (-g1), which compile a fifth faster than full
# debugging information. The code is compiled at -O1, the level the sanitizers are made for,
# which runs the checked code much faster than unoptimised code. The end-to-end programs that
# only drive qov are not built twice: the optimised tree's run against the sanitized qov.
sanitize_build() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DQOV_SANITIZE=ON -DQOV_WERROR=ON "-DQOV_TEST_PROGRAMS_FROM=$PWD/build" &&
    cmake --build build-sanitize -j "$jobs"
}
sanitize=1
[[ "${QOV_SKIP_SANITIZE:-}" == 1 ]] && sanitize=0

# The optimised build's code, without its debugging information: that changes no generated
# code (the package is stripped of it anyway) and compiles in about a quarter less time.
phase configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DQOV_WERROR=ON
phase build cmake --build build -j "$jobs"
# While the tests wait on terminals, servers and children, the sanitizer build and clang-tidy
# (which needs the optimised tree's compile commands) use the idle cores: the build first, since
# its tests come next; clang-tidy fills what is left until the end.
((sanitize)) && beside sanitize-build 10 sanitize_build
beside tidy 15 scripts/tidy.sh build
status=0
phase tests suite build || status=1
if ((sanitize)); then
  finish sanitize-build || status=1
  ((status == 0)) && { phase sanitize-tests suite build-sanitize || status=1; }
fi
finish tidy || status=1
exit "$status"
