#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source file of the program; any
# finding fails. Needs a configured build tree for its compile commands (default: build). In a
# unity build the batches are checked, each parsing its headers once for the files it includes
# (findings in those files are reported as in any file under src/); scripts/tidy-units.py
# fails, naming it, when a source file of src/ is compiled by none of them.
# Debian's clang cannot compile libstdc++ 12's <expected>, so a small stand-in is included first;
# it does nothing where the library provides the real one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/compile_commands.json ]] || { echo "configure $build first" >&2; exit 1; }
units=$(scripts/tidy-units.py "$build")
xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
  --extra-arg=-std=c++2b --extra-arg=-include --extra-arg="$PWD/fuzz/common/expected_compat.h" \
  <<<"$units"
