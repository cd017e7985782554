#!/usr/bin/env bash
# Start-up cost of qov next to /bin/true, in one run: median wall time over many runs (hyperfine)
# and peak resident memory (GNU time). Usage: bench/startup/run.sh [path/to/qov]
set -euo pipefail
cd "$(dirname "$0")/../.."
qov=${1:-build/qov}
[[ -x $qov ]] || { echo "build qov first (scripts/setup.sh)" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
"$qov" config get >/dev/null  # create the settings files once

json=$home/hyperfine.json
hyperfine -N --warmup 50 --runs 500 --export-json "$json" \
  '/bin/true' "$qov --help" "$qov config get" >/dev/null

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }

python3 - "$json" "$(peak_kib /bin/true)" "$(peak_kib "$qov" --help)" \
  "$(peak_kib "$qov" config get)" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
peaks = sys.argv[2:]
base = results[0]["median"]
print(f"{'command':<24}{'median ms':>10}{'x true':>8}{'peak MiB':>10}")
for r, peak in zip(results, peaks):
    name = r["command"].split("/")[-1]
    print(f"{name:<24}{r['median']*1000:>10.2f}{r['median']/base:>8.2f}{int(peak)/1024:>10.2f}")
PY
