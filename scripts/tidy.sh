#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source file of the program; any
# finding fails. Needs a configured build tree for its compile commands (default: build). In a
# unity build the batches are checked, each parsing its headers once for the files it includes
# (findings in those files are reported as in any file under src/); every source file of src/
# must be compiled by one of them, or the check fails naming it.
# Debian's clang cannot compile libstdc++ 12's <expected>, so a small stand-in is included first;
# it does nothing where the library provides the real one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/compile_commands.json ]] || { echo "configure $build first" >&2; exit 1; }
units=$(git ls-files 'src/*.cc' | python3 -c '
import json, os, re, sys
root, db = os.getcwd(), sys.argv[1]
sources = set(sys.stdin.read().split())
def project_file(path):
    rel = os.path.relpath(os.path.realpath(path), root)
    return rel if rel in sources else None
units, checked = [], set()
for entry in json.load(open(db)):
    path = os.path.join(entry["directory"], entry["file"])
    if re.fullmatch(r"unity_\d+_cxx\.cxx", os.path.basename(path)):
        included = [project_file(m) for m in re.findall(r"^#include \"(.*)\"$", open(path).read(), re.M)]
    else:
        included = [project_file(path)]
    included = [f for f in included if f]
    if included and path not in units:
        units.append(path)
        checked.update(included)
missing = sorted(sources - checked)
for f in missing:
    print(f"tidy: {f} is compiled by no unit of {db}", file=sys.stderr)
if missing:
    sys.exit(1)
print("\n".join(units))
' "$build/compile_commands.json")
xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
  --extra-arg=-std=c++2b --extra-arg=-include --extra-arg="$PWD/fuzz/common/expected_compat.h" \
  <<<"$units"
