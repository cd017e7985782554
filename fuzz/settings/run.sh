#!/usr/bin/env bash
# Builds the settings-file fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/settings/run.sh [seconds]      (default 600; the corpus grows in build-fuzz/settings-corpus,
#                                     starting from the seeds in fuzz/settings/seeds)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/settings-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/settings/settings_fuzzer.cc src/config/codec.cc src/platform/yaml/yaml.cc src/platform/yaml/diagnostic.cc src/platform/yaml/nesting.cc src/platform/utf8.cc \
  $(pkg-config --cflags --libs libfyaml) -o "$out/settings_fuzzer"
# A run that takes more than 5 s on one input is a hang, and a finding.
exec "$out/settings_fuzzer" -max_len=4096 -timeout=5 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/settings-" "$out/settings-corpus" fuzz/settings/seeds
