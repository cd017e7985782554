#!/usr/bin/env bash
# Builds the hiding replacer's fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/mask/run.sh [seconds]      (default 600; the corpus is kept in build-fuzz/mask-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/mask-corpus"
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -Itests \
  fuzz/mask/mask_fuzzer.cc src/platform/literal_replace.cc src/cmd/commands/txt/stream.cc \
  src/platform/fs.cc src/platform/signals.cc src/platform/byte_source.cc \
  -include fuzz/common/expected_compat.h -o "$out/mask_fuzzer"
exec "$out/mask_fuzzer" -max_len=8192 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/mask-corpus" fuzz/mask/seeds
