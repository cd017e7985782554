#!/usr/bin/env bash
# Builds the command-line fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/cli/run.sh [seconds]      (default 600; the corpus is kept in build-fuzz/cli-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/cli-corpus"
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/cli/command_line_fuzzer.cc src/cli/*.cc src/platform/escape.cc src/platform/utf8.cc \
  src/platform/output.cc src/platform/log.cc \
  -o "$out/cli_command_line_fuzzer"
exec "$out/cli_command_line_fuzzer" -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/cli-corpus" fuzz/cli/seeds
