#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format; --check only reports.
# Versions of clang-format lay out the same code differently, so one is pinned: the one
# scripts/deps.sh installs (QOV_CLANG_FORMAT names another binary of that version).
set -euo pipefail
cd "$(dirname "$0")/.."
version=14
format=${QOV_CLANG_FORMAT:-clang-format-$version}
found=$("$format" --version 2>/dev/null) || {
  echo "format.sh: $format not found: scripts/deps.sh installs clang-format-$version" >&2
  exit 1
}
if [[ ! $found =~ clang-format\ version\ $version\. ]]; then
  echo "format.sh: $format is not clang-format $version ($found): the sources are laid out by" \
    "that version; scripts/deps.sh installs clang-format-$version" >&2
  exit 1
fi
if [[ ${1:-} == --check ]]; then
  git ls-files '*.cc' '*.h' | xargs "$format" --dry-run --Werror
else
  git ls-files '*.cc' '*.h' | xargs "$format" -i
fi
