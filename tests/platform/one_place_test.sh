#!/usr/bin/env bash
# scripts/check-one-place.sh passes on the project's sources, and on a small tree it tells work
# done outside its one place from the same work done there, or a comment about it.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/testing/source_check.sh"
# file under the tree | planted line | whether the check must refuse it
cases=(
  "cmd/x.cc|  auto slash = path.rfind('/');|refuse"
  "cmd/x.cc|  size_t at = path.find_last_of(\"/\");|refuse"
  "cmd/x.cc|  std::string dir = std::filesystem::path(p).parent_path();|refuse"
  "config/x.cc|  std::string name = fs::path(p).filename();|refuse"
  "cmd/x.cc|#include <libfyaml.h>|refuse"
  "cmd/x.h|#include <curl/curl.h>|refuse"
  "config/x.cc|#include <libsecret/secret.h>|refuse"
  "cmd/x.cc|#include <keyutils.h>|refuse"
  "cmd/x.cc|#include <curses.h>|refuse"
  "cmd/x.cc|  void* h = dlopen(\"libz.so.1\", RTLD_NOW);|refuse"
  "platform/fs.cc|  auto slash = path.find_last_of('/');|pass"
  "platform/yaml/x.cc|#include <libfyaml.h>|pass"
  "torq/x.h|#include <curl/curl.h>|pass"
  "platform/tui/x.cc|#include <curses.h>|pass"
  "platform/shared_library.cc|  handle_ = dlopen(name, RTLD_NOW);|pass"
  "cmd/x.cc|  std::string name = platform::BaseName(path);|pass"
  "cmd/x.cc|  // not std::filesystem::path(p).parent_path(), which keeps no trailing dot|pass"
  "cmd/x.cc|  auto dot = name.rfind('.');|pass"
)
check_sources_and_cases "$root/scripts/check-one-place.sh"
