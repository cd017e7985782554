#!/usr/bin/env bash
# Throughput of `qov txt replace` beside sed, perl and a plain 4 KiB copy through a pipe, on a
# dense and a sparse 200 MiB text, and its peak memory on a 2 GiB input. Then, when it is built
# (-DQOV_BENCH=ON), the literal replacer's search beside glibc's memmem on the same texts.
#
#   bench/txt/run.sh [path/to/qov]     (default: build/qov)
#   RUNS=10 bench/txt/run.sh           (timed runs per command, default 5)
#   SEARCH_BENCH=path bench/txt/run.sh (default: build/bench/txt/literal_search_bench)
#
# Every command reads its input from `dd bs=4096` through a pipe and writes to /dev/null. The
# generated files live in a private temporary directory that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

qov=$(realpath "${1:-build/qov}")
runs=${RUNS:-5}
search_bench=$(realpath -m "${SEARCH_BENCH:-build/bench/txt/literal_search_bench}")
if [[ ! -x $qov ]]; then
  echo "no qov binary at $qov; build it first (scripts/setup.sh)" >&2
  exit 1
fi
for tool in hyperfine perl sed dd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Short lines of words and numbers. Dense: "foo" and a number on every line, a match every few
# dozen bytes. Sparse: both only on every 5000th line.
generate() {  # kind MiB
  perl -e '
    my ($kind, $mib) = @ARGV;
    srand(42);
    my @words = qw(alpha beta gamma delta lorem ipsum dolor sit amet route table queue node pod);
    my ($block, $line) = ("", 0);
    while (length($block) < (1 << 20)) {
      my @l = map { $words[int(rand(@words))] } 1 .. 4;
      if ($kind eq "dense") {
        splice(@l, int(rand(4)), 0, "foo");
        splice(@l, int(rand(5)), 0, int(rand(100000)));
      } elsif (++$line % 5000 == 0) {
        splice(@l, 2, 0, "foo", int(rand(100000)));
      }
      $block .= join(" ", @l) . "\n";
    }
    $block = substr($block, 0, 1 << 20);
    print $block for 1 .. $mib;
  ' "$1" "$2"
}

echo "Generating the inputs in $work ..." >&2
generate dense 200 >"$work/dense.txt"
generate sparse 200 >"$work/sparse.txt"

feed() { echo "dd if=$1 bs=4096 status=none |"; }

# The output must be the peers' before their speed means anything.
for kind in dense sparse; do
  f=$work/$kind.txt
  cmp -s <("$qov" txt replace foo bar <"$f") <(sed 's/foo/bar/g' "$f") ||
    { echo "qov and sed differ on the literal replacement ($kind)" >&2; exit 1; }
  cmp -s <("$qov" txt replace -r '[0-9]+' N <"$f") <(sed -E 's/[0-9]+/N/g' "$f") ||
    { echo "qov and sed differ on the expression replacement ($kind)" >&2; exit 1; }
done

bench() {  # name file commands...
  local name=$1 file=$2
  shift 2
  local cmds=()
  for c in "$@"; do cmds+=("$(feed "$file") $c >/dev/null"); done
  hyperfine --shell=bash --warmup 1 --runs "$runs" --style basic \
    --export-json "$work/$name.json" "${cmds[@]}" >&2
}

for kind in dense sparse; do
  f=$work/$kind.txt
  bench "literal-$kind" "$f" \
    "$qov txt replace foo bar" \
    "sed 's/foo/bar/g'" \
    "perl -pe 's/foo/bar/g'" \
    "dd bs=4096 status=none of=/dev/null"
  bench "regex-$kind" "$f" \
    "$qov txt replace -r '[0-9]+' N" \
    "sed -E 's/[0-9]+/N/g'" \
    "perl -pe 's/[0-9]+/N/g'"
done

echo "Generating a 2 GiB input for the memory check ..." >&2
for _ in $(seq 10); do cat "$work/dense.txt"; done >"$work/big.txt"
head -c $((48 << 20)) "$work/dense.txt" >>"$work/big.txt"
peak() {  # file args... -> peak resident set size of qov in KiB
  local f=$1
  shift
  dd if="$f" bs=4096 status=none |
    /usr/bin/time -f %M -o "$work/rss" "$qov" txt replace "$@" >/dev/null
  cat "$work/rss"
}
{
  echo "memory"
  for args in "foo bar" "-r [0-9]+ N"; do
    # shellcheck disable=SC2086
    echo "$args|$(peak "$work/dense.txt" $args)|$(peak "$work/big.txt" $args)"
  done
} >"$work/memory.txt"
rm -f "$work/big.txt"

python3 - "$work" "$qov" <<'EOF'
import json, os, sys

work, qov = sys.argv[1], sys.argv[2]
mib = 200

def short(cmd):
    cmd = cmd.split("|", 1)[1].rsplit(">", 1)[0].strip()
    return cmd.replace(qov, "qov")

print("Throughput, 200 MiB through a pipe (dd bs=4096 | command > /dev/null), LC_ALL=C.UTF-8\n")
print("| input | task | command | time (s) | MiB/s | qov is faster by |")
print("|---|---|---|---:|---:|---:|")
for kind in ("dense", "sparse"):
    for task in ("literal", "regex"):
        results = json.load(open(os.path.join(work, f"{task}-{kind}.json")))["results"]
        qov_mean = results[0]["mean"]
        for r in results:
            name = short(r["command"])
            ratio = "" if r is results[0] else f"{r['mean'] / qov_mean:.2f}x"
            if name.startswith("dd "):
                ratio = f"(qov takes {qov_mean / r['mean']:.2f}x the copy)"
            print(f"| {kind} | {task} | `{name}` | {r['mean']:.3f} ± {r['stddev']:.3f} "
                  f"| {mib / r['mean']:.0f} | {ratio} |")

print("\nPeak resident memory of qov (KiB)\n")
print("| arguments | 200 MiB input | 2 GiB input |")
print("|---|---:|---:|")
for line in open(os.path.join(work, "memory.txt")).read().split("\n")[1:]:
    if line:
        args, small, big = line.split("|")
        print(f"| `{args}` | {small} | {big} |")
EOF

if [[ -x $search_bench ]]; then
  echo
  echo "The literal search alone, in 4096-byte windows, best of 5 (MiB/s)"
  echo
  (cd "$work" && "$search_bench" foo dense.txt sparse.txt)
else
  echo "(no $search_bench: build with -DQOV_BENCH=ON for the search against memmem)" >&2
fi

echo
bench/txt/in_place.sh "$qov"
