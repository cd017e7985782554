#!/usr/bin/env bash
# torq's URL joining beside libcurl's URL API: which results agree, and the time of one join.
# Usage: bench/url/run.sh [path/to/url_bench]
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=${1:-build/bench/url/url_bench}
if [[ ! -x $bench ]]; then
  echo "build it first: cmake -S . -B build -DQOV_BENCH=ON && cmake --build build --target url_bench" >&2
  exit 1
fi
"$bench"
