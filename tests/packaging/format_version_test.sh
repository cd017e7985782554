#!/usr/bin/env bash
# scripts/format.sh runs only the pinned clang-format: another version, or none, is refused
# before any file is looked at.
set -uo pipefail
format="$(cd "$(dirname "$0")/../.." && pwd)/scripts/format.sh"
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# name | what --version prints | whether format.sh must refuse it
cases=(
  'other|Ubuntu clang-format version 18.1.3 (1ubuntu1)|refuse'
  'prefix|clang-format version 140.0.1|refuse'
  'pinned|Debian clang-format version 14.0.6|pass'
)
for row in "${cases[@]}"; do
  IFS='|' read -r name says want <<<"$row"
  # The stand-in formats nothing: it answers --version and passes --dry-run.
  printf '#!/bin/sh\n[ "$1" = --version ] && echo "%s"\nexit 0\n' "$says" >"$dir/$name"
  chmod +x "$dir/$name"
  out=$(QOV_CLANG_FORMAT="$dir/$name" "$format" --check 2>&1)
  status=$?
  if [[ $want == refuse && ($status -eq 0 || $out != *"is not clang-format 14"*) ]]; then
    echo "FAIL: $says was not refused (status $status: $out)"
    failed=1
  elif [[ $want == pass && $status -ne 0 ]]; then
    echo "FAIL: $says was refused: $out"
    failed=1
  fi
done
if out=$(QOV_CLANG_FORMAT="$dir/absent" "$format" --check 2>&1) || [[ $out != *"not found"* ]]; then
  echo "FAIL: a missing clang-format was not refused: $out"
  failed=1
fi
exit $failed
