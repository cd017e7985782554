#!/usr/bin/env bash
# scripts/check-or-end.py passes on the project's sources, and on a small tree it tells a helper
# that may end the run without saying so from one that says so, a run action and an ender.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
plant_format='%b\n'  # each row's code starts with its include
source "$root/tests/testing/source_check.sh"
tree_setup() {
  printf '%s\n' '#include <string>' '[[noreturn]] void Fatal(std::string_view m);' \
    '[[noreturn]] void Fail(std::string_view m);' >"$1/cmd/report.h"
}
# file under the tree | planted code | whether the check must refuse it
cases=(
  'cmd/x.cc|#include "cmd/report.h"\nvoid Check(int x) { if (x) { Fatal("no"); } }|refuse'
  'cmd/x.cc|#include "cmd/report.h"\nint Load() { return ParseOrEnd(1); }|refuse'
  'cmd/x.cc|#include "cmd/report.h"\nstruct S { S() { Fatal("no"); } };|refuse'
  'cmd/x.cc|#include "cmd/report.h"\nvoid CheckOrEnd(int x) { if (x) Fatal("no"); }|pass'
  'cmd/x.cc|#include "cmd/report.h"\nvoid Build() { c->run = [](int) { Fatal("no"); }; }|pass'
  'cmd/x.cc|#include "cmd/report.h"\nvoid Quiet() { /* Fatal("no"); */ auto s = "Fatal(1)"; }|pass'
  'cmd/x.cc|#include "cmd/report.h"\n[[noreturn]] void Fail(std::string_view m) { Fatal(m); }|pass'
  # An ender declared in a header counts only where that header is included.
  'cmd/x.cc|void Fail(int);\nvoid Check() { Fail(1); }|pass'
)
check_sources_and_cases python3 "$root/scripts/check-or-end.py"
