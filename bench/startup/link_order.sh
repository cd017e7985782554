#!/usr/bin/env bash
# What the start-up link order (cmake/startup-order.ld) is worth: relinks the program of a build
# without it and runs bench/startup/run.sh on both, in the same run.
# Usage: bench/startup/link_order.sh [build]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target qov >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The build's own link line, less the linker script and writing elsewhere.
link=$(ninja -C "$build" -t commands qov | tail -n1)
[[ $link == *"-Wl,-T,"* ]] || { echo "$build/qov is not linked with the start-up order" >&2; exit 1; }
link=$(sed -E 's/ -Wl,-T,[^ ]+//; s| -o qov | -o '"$out"'/qov-unordered |' <<<"$link")
(cd "$build" && eval "$link")
bench/startup/run.sh "$build/qov" "$out/qov-unordered"
