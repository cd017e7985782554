#!/usr/bin/env bash
# secenv exec --mask against the same command without it, side by side in one run, on 1 GiB of
# output that holds no value: a program that only writes a 64 KiB block over and over (the worst
# case: all the work is qov's) and `seq`, each read by `wc -c` through a pipe (as a pager or grep
# reads it), and the block writer's output thrown away. Wall time of each, median of the runs.
# The environment holds four variables, in the kernel keyring of a private user namespace.
# Usage: bench/secenv/run.sh [qov binary] [runs]
# Target: --mask within 1.5x of the wall time without it, through a pipe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qov=${1:-$here/../../build/qov}
runs=${2:-5}
[[ -x $qov ]] || { echo "no qov binary at $qov (build it first, or pass its path)" >&2; exit 2; }
qov=$(cd "$(dirname "$qov")" && pwd)/$(basename "$qov")

work=$(mktemp -d "${TMPDIR:-/tmp}/qov-bench-secenv.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/home"

# 1 GiB in writes of 64 KiB, as a busy program's buffered output comes.
cat > "$work/blocks.py" <<'PY'
import sys
line = b"2026-12-18T09:00:00Z INFO request served path=/api/v1/items status=200 took=12ms\n"
block = (line * (65536 // len(line) + 1))[:65536]
out = sys.stdout.buffer
for _ in range(16384):
    out.write(block)
PY

# Runs in a user namespace of its own, so that its kernel keyring is not the user's.
HOME=$work/home QOV=$qov RUNS=$runs WORK=$work \
  unshare --user --map-root-user env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
  bash -c '
set -euo pipefail
for v in "API_TOKEN=tok-4f2a9c0e8b7d6a51" "DB_PASSWORD=correct-horse-battery" \
         "AWS_SECRET=wJalrXUtnFEMI/K7MDENG" "PIN=x9Q#"; do
  printf %s "${v#*=}" | "$QOV" secenv set -e bench "${v%%=*}" >/dev/null 2>&1
done
declare -A producers=([blocks]="python3 $WORK/blocks.py" [seq]="seq 1 118000000")
run() {  # <flag> <producer> <sink>: prints the wall time in seconds
  local start end
  start=$(date +%s.%N)
  if [[ $3 == pipe ]]; then
    "$QOV" secenv exec -e bench "$1" -- ${producers[$2]} | wc -c > "$WORK/count.$1"
  else
    "$QOV" secenv exec -e bench "$1" -- ${producers[$2]} > /dev/null
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" "BEGIN {printf \"%.3f\n\", e - s}"
}
median() { printf "%s\n" "$@" | sort -g | awk "{v[NR] = \$1} END {print v[int((NR + 1) / 2)]}"; }
for row in "blocks pipe" "seq pipe" "blocks null"; do
  read -r producer sink <<< "$row"
  plain=() masked=()
  for ((i = 0; i < RUNS; i++)); do
    plain+=("$(run --mask=false "$producer" "$sink")")
    masked+=("$(run --mask "$producer" "$sink")")
    if [[ $sink == pipe ]] && ! cmp -s "$WORK/count.--mask=false" "$WORK/count.--mask"; then
      echo "the output lengths differ" >&2
      exit 1
    fi
  done
  echo "$producer $sink $(median "${plain[@]}") $(median "${masked[@]}")"
done
' > "$work/results"

printf '%-56s %9s %9s %7s\n' "about 1 GiB of output ($runs runs, median)" "plain s" "--mask s" "ratio"
fail=0
while read -r producer sink plain masked; do
  ratio=$(awk -v m="$masked" -v p="$plain" 'BEGIN {printf "%.2f", (p > 0 ? m / p : 0)}')
  command="python3 blocks.py"
  [[ $producer == seq ]] && command="seq 1 118000000"
  target=$([[ $sink == pipe ]] && echo "| wc -c" || echo "> /dev/null")
  printf '%-56s %9s %9s %6sx\n' "qov secenv exec [--mask] -- $command $target" "$plain" "$masked" \
    "$ratio"
  if [[ $sink == pipe ]]; then
    awk -v r="$ratio" 'BEGIN {exit !(r <= 1.5)}' || fail=1
  fi
done < "$work/results"
echo "target: --mask within 1.5x through a pipe"
((fail == 0)) || { echo "target missed" >&2; exit 1; }
