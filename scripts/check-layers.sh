#!/usr/bin/env bash
# Fails when a source file includes a header of a layer that is not below its own. The layers
# and their order are those of the top-level CMakeLists.txt: a layer may include its own headers
# and those of lower ranks; layers of the same rank know nothing of each other.
set -euo pipefail
cd "$(dirname "$0")/../src"

# prefix under src/, rank (longest prefix wins; cmd/commands/<group> is one layer per group)
layers='
platform 0
platform/yaml 1
platform/secret 1
platform/tui 1
fenk 2
config 3
internal/types 3
torq 3
cli 3
cmd/utils 4
cmd/commands 5
cmd 6
main.cc 7
'

# Both forms of include: a project header named in angle brackets (a path that exists under src/)
# is refused, so that every project include is a quoted one and is checked below.
grep -rnE --include='*.h' --include='*.cc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' . |
  sed -E 's|^\./||; s|^([^:]*):([0-9]+):.*#[[:space:]]*include[[:space:]]*([<"])([^">]*)[">].*|\1 \2 \3 \4|' |
  awk -v layers="$layers" '
    BEGIN {
      n = split(layers, lines, "\n")
      for (i = 1; i <= n; i++) if (split(lines[i], f, " ") == 2) rank[f[1]] = f[2]
    }
    # The layer of a path under src/: its longest listed prefix, one layer per command group.
    function layer(path,    best, p) {
      best = ""
      for (p in rank) {
        if ((path == p || index(path, p "/") == 1) && length(p) > length(best)) best = p
      }
      if (best == "cmd/commands") {
        split(path, parts, "/")
        return "cmd/commands/" parts[3]
      }
      return best
    }
    function rank_of(l) { return rank[l ~ /^cmd\/commands\// ? "cmd/commands" : l] }
    $3 == "<" {
      # getline fails on a path that is not a file under src/: a system or library header.
      if ((getline ignored < $4) < 0) next
      close($4)
      printf "src/%s:%s: include <%s> names a project header: write it as \"%s\"\n",
             $1, $2, $4, $4
      bad = 1
      next
    }
    {
      from = layer($1); to = layer($4)
      if (from == "" || to == "") {
        printf "src/%s:%s: include \"%s\" is outside every known layer\n", $1, $2, $4
        bad = 1
      } else if (from != to && rank_of(to) >= rank_of(from)) {
        printf "src/%s:%s: layer %s includes \"%s\" of layer %s, which is not below it\n",
               $1, $2, from, $4, to
        bad = 1
      }
    }
    END { exit bad }
  '
