#!/usr/bin/env bash
# scripts/check-read-loops.sh passes on the project's sources, and on a small tree it tells a
# raw read outside the allowed files from a read through a ByteSource or a comment.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/testing/source_check.sh"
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
check_sources_and_cases "$root/scripts/check-read-loops.sh"
