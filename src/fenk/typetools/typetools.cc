/*
 * Converts a value of any held kind to the one asked for, without ever reporting failure: what
 * cannot be converted becomes zero, false or empty text. Text is parsed by each function itself,
 * while numbers and booleans go through FromNumber.
 */
#include "fenk/typetools/typetools.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace fenk::typetools {
namespace {

template <typename T>
T FromNumber(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<T>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<T>(*u);
  if (auto* d = std::get_if<double>(&value)) return static_cast<T>(*d);
  if (auto* b = std::get_if<bool>(&value)) return static_cast<T>(*b ? 1 : 0);
  // Reached when the value holds none of the kinds above, such as text.
  return T{};
}

// The text is a whole number in base 10 with an optional sign (none for unsigned).
bool DecimalSyntax(std::string_view text, bool allow_minus) {
  if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) text.remove_prefix(1);
  // A sign alone is not a number.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsStringlikeType(const Value& value) { return std::holds_alternative<std::string>(value); }

bool IsNumericType(const Value& value) {
  return std::holds_alternative<std::int64_t>(value) ||
         std::holds_alternative<std::uint64_t>(value) || std::holds_alternative<double>(value);
}

std::string EnsureString(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* u = std::get_if<std::uint64_t>(&value)) return std::to_string(*u);
  if (auto* d = std::get_if<double>(&value)) {
    char buf[64];
    // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", *d);
    return buf;
  }
  return "";
}

bool EnsureBool(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) {
    // Only these exact spellings are true; "tRUE", "yes" and " true" are false.
    for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
      if (*s == t) return true;
    }
    return false;
  }
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (IsNumericType(value)) return FromNumber<double>(value) != 0;
  return false;
}

std::int64_t EnsureInt64(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) {
    // Checked beforehand because strtoll would skip leading spaces and stop at trailing text: "
    // 12" and "12x" both give 0.
    if (!DecimalSyntax(*s, true)) return 0;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil a good result.
    errno = 0;
    long long n = std::strtoll(s->c_str(), nullptr, 10);
    // Out of range gives 0, not the limit that strtoll returns.
    return errno == ERANGE ? 0 : static_cast<std::int64_t>(n);
  }
  return FromNumber<std::int64_t>(value);
}

std::uint64_t EnsureUint64(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) {
    // A minus is refused because strtoull accepts it and wraps, turning "-1" into the largest
    // value.
    if (!DecimalSyntax(*s, false)) return 0;
    errno = 0;
    unsigned long long n = std::strtoull(s->c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : static_cast<std::uint64_t>(n);
  }
  return FromNumber<std::uint64_t>(value);
}

double EnsureFloat64(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) {
    // strtod would skip leading white space, so it is refused here.
    if (s->empty() || std::isspace(static_cast<unsigned char>((*s)[0]))) return 0;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(s->c_str(), &end);
    // The whole text must be used up, so "1.5x" gives 0, as does "1e999", which overflows.
    if (*end != '\0' || errno == ERANGE) return 0;
    return d;
  }
  return FromNumber<double>(value);
}

}  // namespace fenk::typetools
