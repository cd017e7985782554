#!/usr/bin/env bash
# Builds the kube-previous.json reader's fuzz target with clang and libFuzzer and runs it on the
# seeds.
#
#   fuzz/kube_previous/run.sh [seconds]   (default 600; new inputs go to
#                                          build-fuzz/kube_previous-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/kube_previous-corpus"
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/kube_previous/kube_previous_fuzzer.cc src/cmd/commands/kubectl/previous_state.cc \
  -o "$out/kube_previous_fuzzer"
exec "$out/kube_previous_fuzzer" -max_len=65536 -timeout=30 -rss_limit_mb=1024 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/kube_previous-" \
  "$out/kube_previous-corpus" fuzz/kube_previous/seeds
