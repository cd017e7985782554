#!/usr/bin/env bash
# Builds the replacer fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/txt/run.sh [seconds]      (default 600; the corpus is kept in build-fuzz/txt-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/txt-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -Itests \
  fuzz/txt/replace_fuzzer.cc src/cmd/commands/txt/replace.cc src/cmd/commands/txt/stream.cc \
  src/platform/literal_replace.cc src/cmd/commands/txt/candidate_scanner.cc \
  src/cmd/commands/txt/superset_pattern.cc src/platform/shared_library.cc \
  src/platform/utf8.cc src/platform/fs.cc src/platform/signals.cc src/platform/byte_source.cc -include fuzz/common/expected_compat.h \
  $(pkg-config --cflags --libs re2) -ldl -o "$out/txt_replace_fuzzer"
exec "$out/txt_replace_fuzzer" -max_len=8192 -max_total_time="$seconds" -print_final_stats=1 \
  -dict=fuzz/txt/regex.dict -artifact_prefix="$out/" "$out/txt-corpus" fuzz/txt/seeds
