#!/usr/bin/env bash
# Builds the dotenv fuzz target with clang and libFuzzer and runs it.
#
#   fuzz/dotenv/run.sh [seconds]      (default 600; the corpus grows in build-fuzz/dotenv-corpus,
#                                    starting from the seeds in fuzz/dotenv/seeds)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-600}
out=build-fuzz
mkdir -p "$out/dotenv-corpus"
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
  -include fuzz/common/expected_compat.h \
  fuzz/dotenv/dotenv_fuzzer.cc src/cmd/commands/secenv/dotenv.cc -o "$out/dotenv_fuzzer"
# A run that takes more than 5 s on one input is a hang, and a finding.
exec "$out/dotenv_fuzzer" -max_len=4096 -timeout=5 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/dotenv-" "$out/dotenv-corpus" fuzz/dotenv/seeds
