#!/usr/bin/env bash
# scripts/check-read-loops.sh passes on the project's sources, and on a small tree it tells a
# raw read outside the allowed files from a read through a ByteSource or a comment.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-read-loops.sh"
failed=0

if ! out=$("$check" 2>&1); then
  echo "FAIL: the sources hold a raw read:"
  echo "$out"
  failed=1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# file under the tree | planted line | whether the check must refuse it
cases=(
  'cmd/x.cc|  while ((n = read(fd, buf, sizeof buf)) > 0) total += n;|refuse'
  'cmd/x.cc|  ssize_t n = ::recv(fd, buf, sizeof buf, 0);|refuse'
  'cmd/x.h|  std::getline(std::cin, line);|refuse'
  'config/x.cc|  std::ifstream in(path);|refuse'
  'platform/x.cc|  size_t n = fread(buf, 1, sizeof buf, file);|refuse'
  'cmd/x.cc|  auto n = source.Read(buf);|pass'
  'cmd/x.cc|  // read(2) returns 0 at the end of the input|pass'
  'cmd/x.cc|  if (readlink(path, target, size) < 0) return;|pass'
  'platform/terminal.cc|  ssize_t n = read(fd, &c, 1);|pass'
)
for row in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$row"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf 'void F() {\n%s\n}\n' "$line" >"$tree/$file"
  out=$("$check" "$tree" 2>&1)
  status=$?
  if [[ $want == refuse && ($status -eq 0 || $out != "src/$file:2: "*) ]]; then
    echo "FAIL: not refused in $file: $line (status $status: $out)"
    failed=1
  elif [[ $want == pass && $status -ne 0 ]]; then
    echo "FAIL: refused in $file: $line ($out)"
    failed=1
  fi
done
exit $failed
