#!/usr/bin/env bash
# In a tree that runs another tree's end-to-end driver programs, every test of those programs
# runs this tree's qov: a test left without QOV_TEST_BINARY would pass on the other tree's.
set -euo pipefail
tree=$1 other=$2 qov=$3
faults=$(ctest --test-dir "$tree" --show-only=json-v1 | jq -r --arg other "$other/" \
  --arg binary "QOV_TEST_BINARY=set:$qov" '
  [.tests[] | select(.command[0] | startswith($other))] as $driven
  | if ($driven | length) == 0 then "no test of \($other) is registered"
    else $driven[]
      | select([.properties[]? | select(.name == "ENVIRONMENT_MODIFICATION") | .value[]]
               | index($binary) | not)
      | "\(.name) runs without \($binary)"
    end')
if [[ -n $faults ]]; then
  echo "$faults" >&2
  exit 1
fi
