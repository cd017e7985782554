#!/usr/bin/env bash
# scripts/check-or-end.py passes on the project's sources, and on a small tree it tells a helper
# that may end the run without saying so from one that says so, a run action and an ender.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-or-end.py"
failed=0

if ! out=$(python3 "$check" 2>&1); then
  echo "FAIL: the sources hold a helper that may end the run without OrEnd:"
  echo "$out"
  failed=1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cmd"
printf '%s\n' '#include <string>' '[[noreturn]] void Fatal(std::string_view m);' \
  '[[noreturn]] void Fail(std::string_view m);' >"$tree/cmd/report.h"
# planted code | the function the check must name, or "pass"
cases=(
  'void Check(int x) { if (x) { Fatal("no"); } }|Check'
  'int Load() { return ParseOrEnd(1); }|Load'
  'struct S { S() { Fatal("no"); } };|S'
  'void CheckOrEnd(int x) { if (x) Fatal("no"); }|pass'
  'void Build() { c->run = [](int) { Fatal("no"); }; }|pass'
  'void Quiet() { // Fatal("no");
  auto s = "Fatal(1)"; }|pass'
  '[[noreturn]] void Fail(std::string_view m) { Fatal(m); }|pass'
)
for row in "${cases[@]}"; do
  code=${row%|*} want=${row##*|}
  printf '#include "cmd/report.h"\n%s\n' "$code" >"$tree/cmd/x.cc"
  out=$(python3 "$check" "$tree" 2>&1)
  status=$?
  if [[ $want != pass && ($status -eq 0 || $out != *": $want may end the run"*) ]]; then
    echo "FAIL: not refused: $code (status $status: $out)"
    failed=1
  elif [[ $want == pass && $status -ne 0 ]]; then
    echo "FAIL: refused: $code ($out)"
    failed=1
  fi
done
# An ender declared in a header counts only where that header is included.
printf 'void Fail(int);\nvoid Check() { Fail(1); }\n' >"$tree/cmd/x.cc"
if ! out=$(python3 "$check" "$tree" 2>&1); then
  echo "FAIL: an ender of a header not included was counted: $out"
  failed=1
fi
exit $failed
