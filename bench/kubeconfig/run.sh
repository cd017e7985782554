#!/usr/bin/env bash
# Reading a large kubeconfig: qov's reader plus the picker's items next to
# `kubectl config get-contexts`, on the same generated file (10,000 contexts, clusters and users,
# 1.5 KB of certificate data per cluster and a token per user, about 19 MB), in one run: median
# wall time (hyperfine) and peak resident memory (GNU time). Targets: at most a tenth of kubectl's
# time, peak memory at most twice the file's size. Then the picker's filter alone on one
# keystroke over the same contexts: under 10 ms, next to a plain substring search of them.
# Usage: bench/kubeconfig/run.sh [path/to/kubeconfig_bench] [contexts]
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=${1:-build/bench/kubeconfig/kubeconfig_bench}
count=${2:-10000}
if [[ ! -x $bench ]]; then
  echo "build it first: cmake -S . -B build -DQOV_BENCH=ON && cmake --build build --target kubeconfig_bench" >&2
  exit 1
fi
command -v kubectl >/dev/null || { echo "kubectl is needed as the peer" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KUBECONFIG=$work/config HOME=$work
python3 bench/kubeconfig/generate_kubeconfig.py "$KUBECONFIG" "$count"
echo "kubeconfig: $(du -h "$KUBECONFIG" | cut -f1), $count contexts; $("$bench")"

json=$work/hyperfine.json
hyperfine -N --warmup 1 --runs 5 --export-json "$json" \
  "$bench" "kubectl config get-contexts" >/dev/null

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }

python3 - "$json" "$(peak_kib "$bench")" "$(peak_kib kubectl config get-contexts)" \
  "$(stat -c %s "$KUBECONFIG")" <<'PY'
import json, sys
ours, peer = json.load(open(sys.argv[1]))["results"]
our_peak, peer_peak, file_kib = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) / 1024
print(f"{'command':<32}{'median s':>10}{'peak MiB':>10}")
for r, peak in ((ours, our_peak), (peer, peer_peak)):
    name = r["command"].split("/")[-1]
    print(f"{name:<32}{r['median']:>10.3f}{peak/1024:>10.1f}")
ratio = ours["median"] / peer["median"]
print(f"time: {ratio:.3f} of kubectl's (target <= 0.100): {'met' if ratio <= 0.1 else 'MISSED'}")
print(f"memory: {our_peak/file_kib:.2f} times the file's size (target <= 2), "
      f"{our_peak/peer_peak:.3f} of kubectl's: {'met' if our_peak <= 2 * file_kib else 'MISSED'}")
PY

"$(dirname "$bench")/kubeconfig_filter_bench" || echo "filter: target of 10 ms MISSED"
