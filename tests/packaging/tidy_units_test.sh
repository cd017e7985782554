#!/usr/bin/env bash
# scripts/tidy-units.py gives clang-tidy every source of src/: through the batches of the built
# tree, through per-file compile commands, and it fails naming the files no unit compiles.
# Usage: tidy_units_test.sh BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$1
units="$root/scripts/tidy-units.py"
source "$(dirname "$0")/lib.sh"

out=$("$units" "$build") || fail "the built tree: $out"
while read -r unit; do
  [[ -f $unit ]] || fail "listed unit $unit does not exist"
done <<<"$out"

# One batch of the platform library left out: its files are named and nothing is printed.
batch=$(grep -m1 '/qov_platform.dir/Unity/' <<<"$out")
jq --arg batch "$batch" 'map(select((.directory + "/" + .file) != $batch and .file != $batch))' \
  "$build/compile_commands.json" >"$scratch/partial.json"
if out=$("$units" "$build" "$scratch/partial.json" 2>"$scratch/err"); then
  fail "a database without $batch passed: $out"
fi
[[ -z $out ]] || fail "a failing run printed units: $out"
err=$(<"$scratch/err")
while read -r file; do
  expect_line "refusal" "$err" "tidy: ${file#"$root"/} is compiled by no unit"
done < <(sed -n "s|^#include \"\($root/src/.*\)\"\$|\1|p" "$batch")

# Per-file compile commands (a build without batches): each source is its own unit.
(cd "$root" && git ls-files 'src/*.cc') | jq -R --arg root "$root" '{directory: $root, file: .}' |
  jq -s . >"$scratch/files.json"
out=$("$units" "$build" "$scratch/files.json") || fail "per-file commands: $out"
[[ $(wc -l <<<"$out") -eq $(jq length "$scratch/files.json") ]] || fail "per-file units: $out"

finish
