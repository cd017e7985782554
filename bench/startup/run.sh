#!/usr/bin/env bash
# Start-up cost of qov next to /bin/true, in one run: median wall time over many runs (hyperfine)
# and mean CPU time (user + system, less sensitive to a busy machine), and peak resident memory
# (GNU time). Completion runs qov on every Tab, so `__complete` for a
# group name and `config get` should each stay within 1.5x /bin/true and under 8 MiB; so should
# `config get --json`, which scripts run.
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
# A home as a user has it after a first day: a setting saved, an alias or two.
"$1" config set packages defaultPackageManager apt >/dev/null
"$1" alias set ll 'ls -l' >/dev/null
"$1" alias set k kubectl >/dev/null

commands=('/bin/true')
for qov in "$@"; do
  commands+=("$qov __complete pa" "$qov config get" "$qov config get --json" "$qov --help")
done
# Ten rounds of a hundred runs of each command, one command after the other: a machine whose
# speed drifts during the minute this takes then slows every command alike, not the last ones.
rounds=10
for ((round = 0; round < rounds; round++)); do
  hyperfine -N --warmup 20 --runs 100 --export-json "$home/round$round.json" "${commands[@]}" \
    >/dev/null 2>&1
done

peaks=()
for c in "${commands[@]}"; do
  # shellcheck disable=SC2086  # each entry is a command line of plain words
  peaks+=("$(/usr/bin/time -f %M $c 2>&1 >/dev/null | tail -n1)")
done

python3 - "$home" "$rounds" "${peaks[@]}" <<'PY'
import json, statistics, sys
home, rounds, peaks = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
names, wall, cpu = [], {}, {}
for round in range(rounds):
    for r in json.load(open(f"{home}/round{round}.json"))["results"]:
        if r["command"] not in wall:
            names.append(r["command"])
        wall.setdefault(r["command"], []).extend(r["times"])
        cpu.setdefault(r["command"], []).append(r["user"] + r["system"])
median = {n: statistics.median(wall[n]) for n in names}
mean_cpu = {n: statistics.mean(cpu[n]) for n in names}
base = names[0]
width = max(map(len, names)) + 2
print(f"{'command':<{width}}{'median ms':>10}{'x true':>8}{'cpu ms':>8}{'x true':>8}{'peak MiB':>10}")
for n, peak in zip(names, peaks):
    print(f"{n:<{width}}{median[n]*1000:>10.2f}{median[n]/median[base]:>8.2f}"
          f"{mean_cpu[n]*1000:>8.2f}{mean_cpu[n]/mean_cpu[base]:>8.2f}{int(peak)/1024:>10.2f}")
PY
