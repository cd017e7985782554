#!/usr/bin/env bash
# scripts/startup-order.py --check at another optimisation level than the list was made at: a
# listed function the program lacks may be inlined or cloned there and passes, unless it is the
# project's own and the sources no longer name it. At the list's own level every one must be
# there. Runs on a copy of the script, the list and the sources, against a build whose program
# has no symbols at all.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$1
source "$root/tests/packaging/lib.sh"

copy=$scratch/tree
mkdir -p "$copy/scripts" "$copy/cmake" "$scratch/build"
cp "$root/scripts/startup-order.py" "$copy/scripts/"
cp "$root/cmake/startup-order.ld" "$copy/cmake/"
cp -r "$root/src" "$copy/src"
objcopy --strip-all "$build/qov" "$scratch/build/qov"
made_at=$(grep -o 'built at -O[[:alnum:]]*' "$copy/cmake/startup-order.ld" | cut -d' ' -f3)
[[ -n $made_at ]] || fail "the list names no level"

# check LEVEL: the check's status against the symbol-less program built at LEVEL.
check() {
  printf '%s\n' CMAKE_BUILD_TYPE:STRING=RelWithDebInfo CMAKE_CXX_FLAGS:STRING= \
    "CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=$1 -DNDEBUG" >"$scratch/build/CMakeCache.txt"
  out=$(python3 "$copy/scripts/startup-order.py" --check "$scratch/build" 2>&1)
}
other=-O3
[[ $made_at == -O3 ]] && other=-O2

check "$made_at" && fail "at the list's own level, a program without the functions passed: $out"
check "$other" || fail "at $other, functions inlined or cloned there were taken for renamed: $out"
# A project function renamed since the list was made.
sed -i '/\*(\.text\.startup \.text\.startup\.\*)/a\    *(.text._ZN3qov3cmd12NoSuchHelperEv)' \
  "$copy/cmake/startup-order.ld"
grep -q NoSuchHelper "$copy/cmake/startup-order.ld" || fail "the list took no planted name"
check "$other" && fail "at $other, a renamed function of the project passed: $out"
expect_contains "the renamed function" "$out" "_ZN3qov3cmd12NoSuchHelperEv is not in"
finish
