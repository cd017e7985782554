#!/usr/bin/env bash
# Builds the fuzz target that holds the settings line reader to the YAML parser, with clang and
# libFuzzer, and runs it.
#
#   fuzz/settings_reader/run.sh [seconds]   (default 600; the corpus grows in
#                                          build-fuzz/settings_reader-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/settings_reader-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/settings_reader/settings_reader_fuzzer.cc src/config/codec.cc src/platform/yaml/yaml.cc \
  src/platform/yaml/simple.cc src/platform/yaml/diagnostic.cc src/platform/yaml/nesting.cc src/platform/utf8.cc \
  $(pkg-config --cflags --libs libfyaml) -o "$out/settings_reader_fuzzer"
exec "$out/settings_reader_fuzzer" -max_len=4096 -timeout=5 -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$out/settings_reader-" "$out/settings_reader-corpus" \
  fuzz/settings_reader/seeds
