#!/usr/bin/env bash
# test tree --size 256 against `head -c 268435456 /dev/urandom > file`, side by side on the same
# file system: wall time and peak memory of each, median of the runs; and --seed, whose content
# comes from a seeded generator instead of the secure source, against `head -c ... /dev/zero`.
# Usage: bench/testtree/run.sh [qov binary] [runs]
# Targets: qov within 1.2x of head's wall time, and under 8 MiB peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qov=${1:-$here/../../build/qov}
runs=${2:-5}
[[ -x $qov ]] || { echo "no qov binary at $qov (build it first, or pass its path)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time is needed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qov-bench-tree.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Prints "<seconds> <peak KiB>" for one run of the command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

head_times=() head_mem=() qov_times=() qov_mem=()
zero_times=() zero_mem=() seeded_times=() seeded_mem=()
for ((i = 0; i < runs; i++)); do
  read -r t m < <(measure bash -c 'head -c 268435456 /dev/urandom > "$1"' head "$work/file")
  head_times+=("$t") head_mem+=("$m")
  rm -f "$work/file"
  read -r t m < <(measure "$qov" test tree --size 256 --destination "$work/tree")
  qov_times+=("$t") qov_mem+=("$m")
  rm -rf "$work/tree"
  read -r t m < <(measure bash -c 'head -c 268435456 /dev/zero > "$1"' head "$work/file")
  zero_times+=("$t") zero_mem+=("$m")
  rm -f "$work/file"
  read -r t m < <(measure "$qov" test tree --size 256 --seed 1 --destination "$work/tree")
  seeded_times+=("$t") seeded_mem+=("$m")
  rm -rf "$work/tree"
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ht=$(median "${head_times[@]}") hm=$(median "${head_mem[@]}")
qt=$(median "${qov_times[@]}") qm=$(median "${qov_mem[@]}")
zt=$(median "${zero_times[@]}") zm=$(median "${zero_mem[@]}")
st=$(median "${seeded_times[@]}") sm=$(median "${seeded_mem[@]}")
ratio=$(awk -v q="$qt" -v h="$ht" 'BEGIN {printf "%.2f", (h > 0 ? q / h : 0)}')

printf '%-44s %10s %14s\n' "command ($runs runs, median)" "wall s" "peak KiB"
printf '%-44s %10s %14s\n' "head -c 268435456 /dev/urandom > file" "$ht" "$hm"
printf '%-44s %10s %14s\n' "qov test tree --size 256" "$qt" "$qm"
printf '%-44s %10s %14s\n' "head -c 268435456 /dev/zero > file" "$zt" "$zm"
printf '%-44s %10s %14s\n' "qov test tree --size 256 --seed 1" "$st" "$sm"
echo "qov / head wall time: ${ratio}x (target <= 1.2x); qov peak: ${qm} KiB (target < 8192 KiB)"

awk -v r="$ratio" -v m="$qm" 'BEGIN {exit !(r <= 1.2 && m < 8192)}' || {
  echo "target missed" >&2
  exit 1
}
