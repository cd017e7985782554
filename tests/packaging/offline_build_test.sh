#!/usr/bin/env bash
# Building with the network cut off (unshare -n): given the font as a file, and with the build
# tree's download cache already filled. A missing font file, a font whose checksum differs and a
# fetch that cannot reach the registry each stop the configure with one line; an unbuilt tree
# refuses to install. Each case
# configures a fresh tree and builds the banner, the one part of the build that needs the font.
# Usage: offline_build_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
source "$(dirname "$0")/lib.sh"

if ! unshare -n true 2>/dev/null && ! unshare -rn true 2>/dev/null; then
  echo "cannot make a network namespace here (unshare -n): skipped" >&2
  exit 77
fi
offline() { if ((EUID == 0)); then unshare -n "$@"; else unshare -rn "$@"; fi; }
configure() {
  local dir=$1
  shift
  offline cmake -S "$source_dir" -B "$dir" -G Ninja -DQOV_TESTS=OFF "$@" 2>&1
}
banner_row='"   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           vvvvvvv",'

# The font and the downloaded package, from the tree under test.
font=$(sed -n 's/^QOV_FONT_FILE:FILEPATH=//p' "$build/CMakeCache.txt")
[[ -n $font ]] || font=$build/figlet/package/fonts/Doh.flf
tarball=$(echo "$build"/figlet/figlet-*.tgz)
cp "$font" "$scratch/Doh.flf"

# Given the font file.
tree=$scratch/given
out=$(configure "$tree" -DQOV_FONT_FILE="$scratch/Doh.flf") || fail "configure with the font file: $out"
out=$(offline cmake --build "$tree" --target qov_banner 2>&1) || fail "build with the font file: $out"
grep -qF -- "$banner_row" "$tree/generated/banner_rows.cc" || fail "banner rows from the font file"
[[ -e $tree/figlet ]] && fail "a download cache was made although the font was given"
# That tree has no program built yet: installing from it stops before copying anything.
out=$(cmake --install "$tree" --prefix "$scratch/prefix" 2>&1) && fail "install of an unbuilt tree: $out"
expect_line "unbuilt tree" "$out" "is missing: build everything first (cmake --build $tree)"
[[ -e $scratch/prefix ]] && fail "install of an unbuilt tree made $scratch/prefix"
# The font is checked again when it changes after the configure.
printf 'x' >>"$scratch/Doh.flf"
out=$(offline cmake --build "$tree" --target qov_banner 2>&1) && fail "a changed font was used: $out"
expect_line "changed font" "$out" "QOV_FONT_FILE $scratch/Doh.flf has SHA-256"

# With the build tree's cache filled by an earlier download: configure twice, then build.
if [[ -f $tarball ]]; then
  tree=$scratch/cached
  mkdir -p "$tree/figlet"
  cp "$tarball" "$tree/figlet/"
  for pass in first second; do
    out=$(configure "$tree") || fail "$pass configure from the cache: $out"
  done
  out=$(offline cmake --build "$tree" --target qov_banner 2>&1) || fail "build from the cache: $out"
  grep -qF -- "$banner_row" "$tree/generated/banner_rows.cc" || fail "banner rows from the cache"
else
  fail "the tree under test has no downloaded package in $build/figlet to seed a cache with"
fi

# Bad input: one line each, and no build files.
cp "$font" "$scratch/other.flf"
printf 'x' >>"$scratch/other.flf"
cases=(
  "-DQOV_FONT_FILE=$scratch/missing.flf|QOV_FONT_FILE $scratch/missing.flf: no such file"
  "-DQOV_FONT_FILE=$scratch/other.flf|QOV_FONT_FILE $scratch/other.flf has SHA-256"
  "-DQOV_FONT_FILE=|Could not fetch figlet@1.8.0 with npm pack (offline? pass -DQOV_FONT_FILE=/path/to/Doh.flf)"
)
for i in "${!cases[@]}"; do
  option=${cases[i]%%|*} message=${cases[i]#*|}
  tree=$scratch/bad$i
  out=$(configure "$tree" "$option") && fail "$option: configure succeeded"
  expect_line "$option" "$out" "$message"
  [[ -e $tree/build.ninja ]] && fail "$option: build files written"
  [[ -z $(find "$tree" -name '*.tgz') ]] || fail "$option: a package was left in the cache"
done

finish
