#!/usr/bin/env bash
# Builds the kubeconfig decoder's fuzz target with clang and libFuzzer and runs it on the seeds.
#
#   fuzz/kubeconfig/run.sh [seconds]   (default 600; new inputs go to build-fuzz/kubeconfig-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/kubeconfig-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/kubeconfig/kubeconfig_fuzzer.cc src/internal/types/kubeconfig_decode.cc \
  src/platform/yaml/events.cc src/platform/yaml/yaml.cc src/platform/yaml/diagnostic.cc src/platform/yaml/nesting.cc src/platform/utf8.cc \
  src/platform/byte_source.cc src/platform/fs.cc src/platform/signals.cc \
  $(pkg-config --cflags --libs libfyaml) -o "$out/kubeconfig_fuzzer"
exec "$out/kubeconfig_fuzzer" -max_len=16384 -timeout=30 -rss_limit_mb=1024 \
  -max_total_time="$seconds" -print_final_stats=1 -dict=fuzz/kubeconfig/yaml.dict \
  -artifact_prefix="$out/kubeconfig-" "$out/kubeconfig-corpus" fuzz/kubeconfig/seeds
