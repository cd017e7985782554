#!/usr/bin/env bash
# Start-up cost of qov next to /bin/true, in one run: median wall time over many runs (hyperfine)
# and mean CPU time (user + system, less sensitive to a busy machine), and peak resident memory
# (GNU time). Completion runs qov on every Tab, so `__complete` for a
# group name and `config get` should each stay within 1.5x /bin/true and under 8 MiB.
# Usage: bench/startup/run.sh [path/to/qov ...]   (several builds, e.g. before and after a
# change, are measured side by side in the same run)
set -euo pipefail
cd "$(dirname "$0")/../.."
(($#)) || set -- build/qov
for qov in "$@"; do
  [[ -x $qov ]] || { echo "no qov at $qov: build it first (scripts/setup.sh)" >&2; exit 1; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset qov_SETTINGS_LOCATION qov_ALIAS_CONFIG_LOCATION qov_ALIAS_RC_LOCATION
"$1" config get >/dev/null  # create the settings files once

commands=('/bin/true')
for qov in "$@"; do
  commands+=("$qov __complete pa" "$qov config get" "$qov --help")
done
json=$home/hyperfine.json
hyperfine -N --warmup 100 --runs 1000 --export-json "$json" "${commands[@]}" >/dev/null

peaks=()
for c in "${commands[@]}"; do
  # shellcheck disable=SC2086  # each entry is a command line of plain words
  peaks+=("$(/usr/bin/time -f %M $c 2>&1 >/dev/null | tail -n1)")
done

python3 - "$json" "${peaks[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
peaks = sys.argv[2:]
base = results[0]["median"]
cpu = lambda r: r["user"] + r["system"]
width = max(len(r["command"]) for r in results) + 2
print(f"{'command':<{width}}{'median ms':>10}{'x true':>8}{'cpu ms':>8}{'x true':>8}{'peak MiB':>10}")
for r, peak in zip(results, peaks):
    name = r["command"]
    print(f"{name:<{width}}{r['median']*1000:>10.2f}{r['median']/base:>8.2f}"
          f"{cpu(r)*1000:>8.2f}{cpu(r)/cpu(results[0]):>8.2f}{int(peak)/1024:>10.2f}")
PY
