#!/usr/bin/env bash
# `qov txt replace -i` on one 10 KB file while another program has written PENDING_MIB (256) MiB
# that are not on disk yet, beside `sed -i` followed by an fsync of the file it wrote (`sync FILE`),
# which is what qov promises beyond sed: the edit is on disk when it returns. A flush of the whole
# file system would wait for the other program's data as well; a flush of the edited file and its
# directory does not.
#
#   bench/txt/pending_writes.sh [path/to/qov]   (default: build/qov)
#   PENDING_MIB=1024 RUNS=10 bench/txt/pending_writes.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

qov=$(realpath "${1:-build/qov}")
runs=${RUNS:-5}
mib=${PENDING_MIB:-256}
for tool in hyperfine perl sed dd; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
perl -e 'print "foo bar baz quux\n" x 600' >"$dir/orig"
# Each run starts from the same file on disk and the other program's data freshly written.
prepare="cp $dir/orig $dir/f && sync $dir/f && rm -f $dir/other && sync $dir &&
  dd if=/dev/zero of=$dir/other bs=1M count=$mib status=none"

echo "one edit of a $(stat -c %s "$dir/orig")-byte file with $mib MiB of another program's" \
  "data pending, on $(stat -f -c %T "$dir")"
hyperfine --warmup 1 --runs "$runs" --style basic \
  --prepare "$prepare" --command-name "qov txt replace -i" "$qov txt replace -i foo bar $dir/f" \
  --prepare "$prepare" --command-name "sed -i, then sync of the file" \
  "sed -i s/foo/bar/g $dir/f && sync $dir/f"
