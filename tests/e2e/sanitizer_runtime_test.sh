#!/usr/bin/env bash
# The sanitized qov carries the sanitizers' runtimes instead of loading them at every start, and
# exports their allocation interceptors: the dynamic linker binds the malloc and free of every
# library qov opens at run time (GLib, libcurl) to the first definition it finds, qov's own.
set -euo pipefail
qov=$1
loaded=$(objdump -p "$qov" | awk '$1 == "NEEDED" && $2 ~ /^lib(asan|ubsan)\./ { print $2 }')
if [[ -n $loaded ]]; then
  echo "$qov loads the sanitizers' runtimes at every start:" $loaded >&2
  exit 1
fi
exported=$(nm -D --defined-only "$qov" | awk '{ print $NF }')
for name in malloc calloc realloc free; do
  if ! grep -qx "$name" <<<"$exported"; then
    echo "$qov does not export $name: the libraries it opens would bypass the sanitizer" >&2
    exit 1
  fi
done
