#!/usr/bin/env bash
# Installs what is missing, builds qov (with its man page and completion files, ready for
# cmake --install), and shows its banner and help.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target qov qov_docs
./build/qov
