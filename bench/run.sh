#!/usr/bin/env bash
# Runs every benchmark, each against its peer in the same run: start-up (/bin/true, and the same
# program linked without its start-up order), txt replace
# (cat, sed, perl, ripgrep, sd; its literal search against memmem), test tree (head), the
# kubeconfig reader (kubectl), loading aliases (the same load at a hundredth of the size),
# secenv exec --mask (the same command without it), torq's URL joining (libcurl's URL API).
# Usage: bench/run.sh   (builds build/qov and the benchmark programs first)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DQOV_BENCH=ON >/dev/null
cmake --build build --target qov kubeconfig_bench kubeconfig_filter_bench literal_search_bench url_bench \
  >/dev/null
echo "== startup"
bench/startup/link_order.sh build
echo
for topic in txt testtree aliases secenv; do
  echo "== $topic"
  "bench/$topic/run.sh" build/qov
  echo
done
echo "== kubeconfig"
bench/kubeconfig/run.sh build/bench/kubeconfig/kubeconfig_bench
echo
echo "== url"
bench/url/run.sh build/bench/url/url_bench
