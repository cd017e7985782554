#!/usr/bin/env bash
# Builds the streamed kubeconfig reader's fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/kubeconfig_stream/run.sh [seconds]   (default 600; new inputs go to
#                                            build-fuzz/kubeconfig_stream-corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/kubeconfig_stream-corpus"
# shellcheck disable=SC2046
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/kubeconfig_stream/kubeconfig_stream_fuzzer.cc src/internal/types/kubeconfig_decode.cc \
  src/platform/yaml/events.cc src/platform/yaml/yaml.cc src/platform/yaml/diagnostic.cc src/platform/yaml/nesting.cc src/platform/utf8.cc \
  src/platform/byte_source.cc src/platform/fs.cc src/platform/signals.cc \
  $(pkg-config --cflags --libs libfyaml) -o "$out/kubeconfig_stream_fuzzer"
# Each input is decoded three times behind 64 KiB of padding: 10 s on one input is a hang.
exec "$out/kubeconfig_stream_fuzzer" -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
  -max_total_time="$seconds" -print_final_stats=1 -dict=fuzz/kubeconfig/yaml.dict \
  -artifact_prefix="$out/kubeconfig_stream-" "$out/kubeconfig_stream-corpus" \
  fuzz/kubeconfig_stream/seeds
