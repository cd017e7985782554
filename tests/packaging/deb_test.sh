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
# libsecret and ncursesw are opened on first use, so they are recommended, not depended on.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qov ]] || fail "Package: $(field Package)"
needed=$(objdump -p "$build/qov" | awk '$1 == "NEEDED" { print $2 }')
owners=$(for lib in $needed; do
  dpkg -S "*/$lib" 2>/dev/null | head -n1 | cut -d: -f1
done | sort -u)
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[[ $depends == "$owners" ]] || fail "Depends names $depends, the program links $owners"
expect_contains "Depends" "$(field Depends)" "libc6 (>="
[[ $(field Recommends) == "libcurl4, libsecret-1-0, libncursesw6" ]] || fail "Recommends: $(field Recommends)"
for suggested in kubectl openssl jq gnome-keyring; do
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

# lintian: no error. What it says is shown in the test log.
report=$(lintian --info "$deb" 2>&1) || true
echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"

# Extracted anywhere, the program runs and its man page renders.
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/home"
out=$(env -i HOME="$scratch/home" PATH=/usr/bin:/bin "$scratch/root/usr/bin/qov" --help 2>&1) ||
  fail "the extracted qov exits $?"
expect_contains "extracted qov" "$out" "qqqqqqqqq" "Available Commands:"
warnings=$(man --warnings -l "$scratch/root/usr/share/man/man1/qov.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man --warnings: $warnings"

finish
