#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format; --check only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --check ]]; then
  git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror
else
  git ls-files '*.cc' '*.h' | xargs clang-format -i
fi
