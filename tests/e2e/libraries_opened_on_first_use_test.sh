#!/usr/bin/env bash
# qov opens libcurl, libsecret, ncursesw and libkeyutils on first use, in every build: linked
# with one of them, it would load it with all its dependencies at every start (about thirty
# libraries for libcurl), which the sanitizer build's linking, without --as-needed, does not drop.
set -euo pipefail
qov=$1
linked=$(objdump -p "$qov" | awk '$1 == "NEEDED" && $2 ~ /^lib(curl|secret-1|ncursesw|keyutils)\./ { print $2 }')
if [[ -n $linked ]]; then
  echo "$qov is linked with what it opens on first use:" $linked >&2
  exit 1
fi
