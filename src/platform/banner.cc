/*
 * Renders rows of text with optional ANSI colour. Banner chooses the colour from the environment,
 * and PaintRows looks up its escape sequence and wraps each row separately.
 */
#include "platform/banner.h"

#include <cstdlib>
#include <utility>

namespace qov::platform {
namespace {

std::string_view AnsiColor(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kColors[] = {
      {"red", "\033[31m"},    {"green", "\033[32m"}, {"yellow", "\033[33m"}, {"blue", "\033[34m"},
      {"purple", "\033[35m"}, {"cyan", "\033[36m"},  {"gray", "\033[37m"},   {"white", "\033[97m"},
  };
  for (const auto& [key, code] : kColors) {
    if (key == name) return code;
  }
  return {};
}

}  // namespace

std::string PaintRows(std::span<const std::string_view> rows, std::string_view color) {
  std::string_view start = AnsiColor(color);
  // An unknown or empty colour name gives an empty start, so the reset is dropped too and rows
  // carry no escape sequences.
  std::string_view reset = start.empty() ? "" : "\033[0m";
  std::string out;
  for (std::string_view row : rows) {
    out += start;
    out += row;
    out += reset;
    out += '\n';
  }
  return out;
}

std::string Banner() {
  // https://no-color.org: any non-empty value asks for no colour.
  const char* no_color = std::getenv("NO_COLOR");
  // NO_COLOR set but empty still leaves the banner green.
  bool plain = no_color != nullptr && *no_color != '\0';
  return PaintRows(kBannerRows, plain ? "" : "green");
}

}  // namespace qov::platform
