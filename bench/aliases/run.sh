#!/usr/bin/env bash
# Loading an aliases file grows linearly: `qov config get packages` (which loads the settings and
# the aliases) with 1,000 and with 100,000 aliases, side by side in one run: median wall time
# (hyperfine) and peak resident memory (GNU time). Targets: the larger at most 150 times the
# smaller, and under 1 s.
# Usage: bench/aliases/run.sh [path/to/qov]
set -euo pipefail
cd "$(dirname "$0")/../.."
qov=$(realpath "${1:-build/qov}")
[[ -x $qov ]] || { echo "build it first: cmake --build build --target qov" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
for n in 1000 100000; do
  python3 - "$work/aliases-$n.yaml" "$n" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    for i in range(n):
        f.write(f"a{i}: git log --oneline -n {i} --author=\"user {i}\" -- 'src/dir {i}'\n")
PY
done
echo "aliases files: $(du -h "$work/aliases-1000.yaml" | cut -f1) and $(du -h "$work/aliases-100000.yaml" | cut -f1)"

json=$work/hyperfine.json
hyperfine -N --warmup 2 --runs 15 --export-json "$json" \
  -n 1000 "env qov_ALIAS_CONFIG_LOCATION=$work/aliases-1000.yaml $qov config get packages" \
  -n 100000 "env qov_ALIAS_CONFIG_LOCATION=$work/aliases-100000.yaml $qov config get packages" \
  >/dev/null

peak_kib() {
  qov_ALIAS_CONFIG_LOCATION=$1 /usr/bin/time -f %M "$qov" config get packages 2>&1 >/dev/null |
    tail -n1
}

python3 - "$json" "$(peak_kib "$work/aliases-1000.yaml")" "$(peak_kib "$work/aliases-100000.yaml")" <<'PY'
import json, sys
small, large = json.load(open(sys.argv[1]))["results"]
peaks = int(sys.argv[2]), int(sys.argv[3])
print(f"{'aliases':<10}{'median s':>10}{'peak MiB':>10}")
for r, peak in zip((small, large), peaks):
    print(f"{r['command']:<10}{r['median']:>10.4f}{peak/1024:>10.1f}")
ratio = large["median"] / small["median"]
print(f"100,000 / 1,000: {ratio:.1f}x (target <= 150): {'met' if ratio <= 150 else 'MISSED'}")
print(f"100,000 in {large['median']:.3f} s (target < 1 s): "
      f"{'met' if large['median'] < 1 else 'MISSED'}")
PY
