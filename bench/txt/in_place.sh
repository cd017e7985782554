#!/usr/bin/env bash
# `qov txt replace -i` over 1,000 files of 100 KiB beside the same bytes through one stream
# (one 100,000 KiB file in, one file out), in the same run and on the same file system. In-place
# edits are flushed to disk before they are renamed over the old files (an fsync of each file and
# one of each directory for a batch of up to 64), which a stream never does, so the figure is taken twice: in a memory file system, where a flush costs nothing and the
# ratio shows qov's own work per file, and in TMPDIR's file system, where it adds the disk's time.
#
#   bench/txt/in_place.sh [path/to/qov]   (default: build/qov)
#   RUNS=10 bench/txt/in_place.sh         (timed runs per command, default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."

qov=$(realpath "${1:-build/qov}")
runs=${RUNS:-5}
for tool in hyperfine perl sed python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
export LC_ALL=C.UTF-8

places=()
[[ -d /dev/shm && -w /dev/shm ]] && places+=("$(mktemp -d /dev/shm/qov-bench.XXXXXX)")
places+=("$(mktemp -d)")
trap 'rm -rf "${places[@]}"' EXIT

# One 100 KiB block of short lines with "foo" every few dozen bytes, the same in every file.
perl -e '
  srand(42);
  my @words = qw(alpha beta gamma delta lorem ipsum dolor sit amet route table queue node pod);
  my $block = "";
  while (length($block) < 102400) {
    my @l = map { $words[int(rand(@words))] } 1 .. 4;
    splice(@l, int(rand(4)), 0, "foo");
    $block .= join(" ", @l) . "\n";
  }
  print substr($block, 0, 102400);
' >"${places[-1]}/block"

results=()
for dir in "${places[@]}"; do
  [[ -f $dir/block ]] || cp "${places[-1]}/block" "$dir/block"
  mkdir "$dir/orig" "$dir/files"
  for i in $(seq -w 1 1000); do cp "$dir/block" "$dir/orig/f$i.txt"; done
  cat "$dir"/orig/*.txt >"$dir/all.txt"
  # The output must be sed's before its speed means anything.
  cp "$dir"/orig/*.txt "$dir/files/"
  (cd "$dir/files" && "$qov" txt replace -i foo bar ./*.txt)
  cmp -s <(cat "$dir"/files/*.txt) <(sed 's/foo/bar/g' "$dir/all.txt") ||
    { echo "qov -i and sed differ" >&2; exit 1; }
  name=$(basename "$dir")
  hyperfine --shell=bash --warmup 1 --runs "$runs" --style basic \
    --export-json "$dir/result.json" \
    --command-name "in place" \
    --prepare "cp $dir/orig/*.txt $dir/files/" \
    "cd $dir/files && $qov txt replace -i foo bar ./*.txt" \
    --command-name "one stream" \
    --prepare "rm -f $dir/out.txt" \
    "$qov txt replace foo bar < $dir/all.txt > $dir/out.txt" >&2
  results+=("$dir/result.json")
done

python3 - "${results[@]}" <<'PY'
import json, subprocess, sys
print("txt replace -i over 1,000 files of 100 KiB beside one stream of the same 100,000 KiB\n")
print("| file system | in place (s) | one stream (s) | in place takes |")
print("|---|---:|---:|---:|")
for path in sys.argv[1:]:
    r = json.load(open(path))["results"]
    where = path.rsplit("/", 2)[0]
    fs = subprocess.run(["stat", "-f", "-c", "%T", where], capture_output=True, text=True).stdout.strip()
    print(f"| {fs} | {r[0]['mean']:.3f} ± {r[0]['stddev']:.3f} | {r[1]['mean']:.3f} ± "
          f"{r[1]['stddev']:.3f} | {r[0]['mean'] / r[1]['mean']:.2f}x |")
PY
