/*
 * Gathers libfyaml's error output in a string and rewrites its first line as a message with line
 * and column. CreateDiagnostics makes the library append there, and TidyDiagnostic works on the
 * collected text.
 */
#include "platform/yaml/diagnostic.h"

#include <libfyaml.h>

namespace qov::platform::yaml {
namespace {

void CollectDiagnostic(fy_diag*, void* user, const char* buf, size_t len) {
  static_cast<std::string*>(user)->append(buf, len);
}

}  // namespace

fy_diag* CreateDiagnostics(std::string* message) {
  fy_diag_cfg cfg;
  fy_diag_cfg_default(&cfg);
  cfg.fp = nullptr;
  cfg.output_fn = CollectDiagnostic;
  cfg.user = message;
  cfg.colorize = false;
  cfg.show_source = false;
  cfg.show_position = false;
  cfg.show_type = false;
  cfg.show_module = false;
  cfg.level = FYET_ERROR;
  return fy_diag_create(&cfg);
}

std::string TidyDiagnostic(std::string_view diag) {
  std::string_view first = diag.substr(0, diag.find('\n'));
  auto marker = first.find(": error: ");
  if (marker == std::string_view::npos) return "invalid YAML";
  std::string_view text = first.substr(marker + 9);
  std::string_view where = first.substr(0, marker);
  auto col_colon = where.rfind(':');
  auto line_colon =
      col_colon == std::string_view::npos ? col_colon : where.rfind(':', col_colon - 1);
  if (line_colon == std::string_view::npos) return std::string(text);
  return "line " + std::string(where.substr(line_colon + 1, col_colon - line_colon - 1)) +
         ", column " + std::string(where.substr(col_colon + 1)) + ": " + std::string(text);
}

}  // namespace qov::platform::yaml
