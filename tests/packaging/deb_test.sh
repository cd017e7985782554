#!/usr/bin/env bash
# The Debian package of the built tree (cpack): its fields and contents as dpkg-deb shows them,
# lintian without errors, and the program run from the extracted package.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >/dev/null
debs=("$scratch"/out/qov_*.deb)
((${#debs[@]} == 1)) || { fail "packages made: ${debs[*]}"; finish; }
deb=${debs[0]}

# Depends: exactly the packages that own the shared objects the program links. libcurl,
# libsecret, ncursesw and libkeyutils are opened on first use, so they are recommended, not
# depended on.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qov ]] || fail "Package: $(field Package)"
needed=$(objdump -p "$build/qov" | awk '$1 == "NEEDED" { print $2 }')
owners=$(for lib in $needed; do
  dpkg -S "*/$lib" 2>/dev/null | head -n1 | cut -d: -f1
done | sort -u)
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[[ $depends == "$owners" ]] || fail "Depends names $depends, the program links $owners"
expect_contains "Depends" "$(field Depends)" "libc6 (>="
[[ $(field Recommends) == "libcurl4, libsecret-1-0, libncursesw6, libkeyutils1, libvectorscan5" ]] ||
  fail "Recommends: $(field Recommends)"
for suggested in curl sudo kubectl openssl jq gnome-keyring; do
  [[ $(field Suggests) == *"$suggested"* ]] || fail "Suggests has no $suggested: $(field Suggests)"
done

# Contents: the program, its man page, three completion files, copyright and changelog.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected="./usr/bin/qov
./usr/share/bash-completion/completions/qov
./usr/share/doc/qov/changelog.gz
./usr/share/doc/qov/copyright
./usr/share/fish/vendor_completions.d/qov.fish
./usr/share/man/man1/qov.1.gz
./usr/share/zsh/vendor-completions/_qov"
[[ $files == "$expected" ]] || fail "package contents: $files"
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { print $6 }')
for dir in $dirs; do
  grep -q "^${dir}." <<<"$files" || fail "empty folder in the package: $dir"
done

# Static-Built-Using and copyright: every library archive on the program's link line (and the
# C++ runtime that -static-libstdc++ and -static-libgcc bring) is declared with the exact version
# of its Debian source package, and copyright names that source and gives its licence. A shared
# library on the line is part of the program only when it is NEEDED (checked above as Depends).
link=$(awk '/^build qov: CXX_EXECUTABLE_LINKER/ { f = 1 } f && /^  LINK_(LIBRARIES|FLAGS) = / { print } f && /^$/ { exit }' \
  "$build/build.ninja" | sed 's/^ *LINK_[A-Z]* = //' | tr ' ' '\n')
[[ -n $link ]] || fail "no link line for qov in $build/build.ninja"
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
archives=$(grep '\.a$' <<<"$link" | grep -v "^src/" || true)
grep -qx -- -static-libstdc++ <<<"$link" && archives+=$'\n'$("$cxx" -print-file-name=libstdc++.a)
grep -qx -- -static-libgcc <<<"$link" && archives+=$'\n'$("$cxx" -print-file-name=libgcc.a)
declare -A licence=([re2]="BSD-3-Clause" [libfyaml]="Expat")
static=$(field Static-Built-Using)
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/qov/copyright)
count=0
for archive in $archives; do
  owner=$(dpkg-query -S "$(realpath "$archive")" 2>/dev/null || dpkg-query -S "$archive") ||
    { fail "$archive on the link line belongs to no Debian package"; continue; }
  source=$(dpkg-query -W --showformat='${source:Package} (= ${source:Version})' "${owner%%:*}")
  name=${source%% *}
  count=$((count + 1))
  [[ ", $static," == *", $source,"* ]] || fail "Static-Built-Using \"$static\" lacks $source ($archive)"
  [[ $copyright == *"source package $name"* ]] || fail "copyright does not name $name ($archive)"
  want=${licence[$name]:-}
  [[ $name == gcc-* ]] && want="GPL-3+ with GCC-exception-3.1"
  [[ -n $want ]] || fail "no licence known for $name: add it to copyright and to this test"
  grep -qxF "License: $want" <<<"$copyright" || fail "copyright has no licence text for $name ($want)"
done
((count >= 3)) || fail "only $count static libraries found on the link line: $link"
# What the program opens on first use, or links shared, is not declared as embedded.
for shared in keyutils curl secret ncurses; do
  [[ $static == *"$shared"* ]] && fail "Static-Built-Using names $shared: $static"
done

# The package's version is the program's.
version=$(field Version)
[[ $version == "$(cat "$build/version.txt")" ]] || fail "Version $version, build $(cat "$build/version.txt")"
[[ $(basename "$deb") == "qov_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package file name $(basename "$deb")"

# lintian, pedantic and with information tags: no error, and every tag it reports is explained
# in the developer guide's packaging section.
report=$(lintian --pedantic -I "$deb" 2>&1) || true
echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
guide=$(sed -n '/^## Packaging/,/^## [^P]/p' "$(dirname "$0")/../../CONTRIBUTING.md")
for tag in $(sed -n 's/^[EWIPX]: qov[^:]*: \([a-z0-9+.-]*\).*/\1/p' <<<"$report" | sort -u); do
  [[ $guide == *"\`$tag\`"* ]] || fail "lintian tag $tag is not explained in CONTRIBUTING.md's Packaging section"
done

# Extracted anywhere, the program runs and its man page renders.
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/home"
out=$(env -i HOME="$scratch/home" PATH=/usr/bin:/bin "$scratch/root/usr/bin/qov" --help 2>&1) ||
  fail "the extracted qov exits $?"
expect_contains "extracted qov" "$out" "qqqqqqqqq" "Available Commands:"
out=$(env -i HOME="$scratch/home" PATH=/usr/bin:/bin "$scratch/root/usr/bin/qov" --version 2>&1) ||
  fail "the extracted qov --version exits $?"
[[ $out == "qov $version" ]] || fail "qov --version printed \"$out\", the package is $version"
man=$scratch/root/usr/share/man/man1/qov.1.gz
warnings=$(man --warnings -l "$man" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man --warnings: $warnings"
# The footer carries the version and the date; EXAMPLES holds the commands' examples.
[[ $(zcat "$man" | head -n1) == ".TH QOV 1 \""[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"\" \"qov $version\" "* ]] ||
  fail "man page heading: $(zcat "$man" | head -n1)"
page=$(MANWIDTH=100 man -l "$man" 2>/dev/null)
examples=$(sed -n '/^EXAMPLES/,/^[A-Z]/p' <<<"$page")
expect_contains "EXAMPLES" "$examples" "Replace text in stdin and print to stdout:" \
  "qov txt replace a X" "qov alias set ll -- ls -l" "qov packages install -y curl jq"

finish
