#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source file of the program; any
# finding fails. Needs a configured build tree for its compile commands (default: build). In a
# unity build the batches are checked, each parsing its headers once for the files it includes
# (findings in those files are reported as in any file under src/); scripts/tidy-units.py
# fails, naming it, when a source file of src/ is compiled by none of them.
# clang-tidy 22 matches its checks against the system headers' declarations only when asked
# (--system-headers), which clang-tidy 14 always did: most of its time. Its clang reports
# libstdc++ 12's own use of a deprecated function inside std::stable_sort at our call; g++
# still reports any deprecated call of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/compile_commands.json ]] || { echo "configure $build first" >&2; exit 1; }
units=$(scripts/tidy-units.py "$build")
xargs -P "$(nproc)" -n 1 clang-tidy-22 -p "$build" --quiet \
  --extra-arg=-Wno-deprecated-declarations <<<"$units"
