#!/usr/bin/env bash
# Fails when a source file reads a file, a pipe or a socket with a raw call (read, recv, fread,
# getline, a stream, ...) instead of through platform::ByteSource, which holds the one read loop
# over a file descriptor. The files listed below read raw on purpose; ARCHITECTURE.md says why.
# Usage: check-read-loops.sh [SRC_DIR]  (default: the project's src/)
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

allowed='
platform/byte_source.cc
platform/terminal.cc
platform/guarded_dir.cc
platform/process.cc
cmd/commands/uploads/netcat.cc
platform/figlet/render_banner.cc
'

# A call of a reading function (not a member call such as source.Read or in.read), or a stream.
calls='(^|[^[:alnum:]_.>])(::)?(read|pread|pread64|preadv|readv|recv|recvfrom|recvmsg|fread|fgets|fgetc|getc|getchar|getline|getdelim|fscanf|scanf)[[:space:]]*\('
streams='std::(w?ifstream|w?fstream|w?istream|w?cin)([^[:alnum:]_]|$)'

{ grep -rnE --include='*.h' --include='*.cc' "$calls|$streams" . || true; } |
  sed -E 's|^\./||' |
  awk -v allowed="$allowed" -v calls="$calls" -v streams="$streams" '
    BEGIN {
      n = split(allowed, lines, "\n")
      for (i = 1; i <= n; i++) if (lines[i] != "") ok[lines[i]] = 1
    }
    {
      file = $0; sub(/:.*/, "", file)
      code = $0; sub(/^[^:]*:[0-9]+:/, "", code)
      sub(/\/\/.*/, "", code)  # a comment may name read(2)
      if (file in ok || (code !~ calls && code !~ streams)) next
      line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
      printf "src/%s:%s: raw read outside platform::ByteSource: %s\n", file, line, code
      bad = 1
    }
    END { exit bad }
  '
