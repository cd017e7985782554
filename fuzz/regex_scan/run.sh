#!/usr/bin/env bash
# Builds the expression scanner's fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/regex_scan/run.sh [seconds]   (default 600; the corpus is kept in build-fuzz/regex-scan-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/regex-scan-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -Itests \
  fuzz/regex_scan/scan_fuzzer.cc src/cmd/commands/txt/candidate_scanner.cc \
  src/cmd/commands/txt/superset_pattern.cc src/cmd/commands/txt/replace.cc \
  src/cmd/commands/txt/stream.cc src/platform/literal_replace.cc src/platform/utf8.cc src/platform/fs.cc \
  src/platform/signals.cc \
  src/platform/byte_source.cc src/platform/shared_library.cc -include fuzz/common/expected_compat.h \
  $(pkg-config --cflags --libs re2) -ldl -o "$out/regex_scan_fuzzer"
exec "$out/regex_scan_fuzzer" -max_len=512 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/regex-scan-" "$out/regex-scan-corpus" fuzz/regex_scan/seeds
