#include "cli/flags.h"

#include <cerrno>
#include <cstdlib>

namespace qov::cli {
namespace {

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return std::nullopt;
}

// Decimal, or with a 0x/0o/0b prefix, or a leading 0 for octal; an optional sign.
std::expected<std::int64_t, std::string> ParseInt(std::string_view text) {
  std::string s(text);
  std::string quoted = "\"" + s + "\"";
  if (s.empty()) return std::unexpected("strconv.ParseInt: parsing " + quoted + ": invalid syntax");
  std::string body = s;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.erase(0, 1);
  }
  int base = 10;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    base = 16;
    body.erase(0, 2);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'b' || body[1] == 'B')) {
    base = 2;
    body.erase(0, 2);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'O')) {
    base = 8;
    body.erase(0, 2);
  } else if (body.size() > 1 && body[0] == '0') {
    base = 8;
    body.erase(0, 1);
  }
  if (body.empty() || body[0] == '+' || body[0] == '-') {
    return std::unexpected("strconv.ParseInt: parsing " + quoted + ": invalid syntax");
  }
  errno = 0;
  char* end = nullptr;
  unsigned long long magnitude = std::strtoull(body.c_str(), &end, base);
  if (*end != '\0') {
    return std::unexpected("strconv.ParseInt: parsing " + quoted + ": invalid syntax");
  }
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  if (errno == ERANGE || magnitude > kMax + (negative ? 1 : 0)) {
    return std::unexpected("strconv.ParseInt: parsing " + quoted + ": value out of range");
  }
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

Flag::Flag(FlagType type, std::string name, std::string shorthand, std::string default_value,
           std::string usage)
    : type_(type),
      name_(std::move(name)),
      shorthand_(std::move(shorthand)),
      default_value_(std::move(default_value)),
      usage_(std::move(usage)),
      value_(default_value_) {}

std::int64_t Flag::GetInt() const {
  auto parsed = ParseInt(value_);
  return parsed ? *parsed : 0;
}

std::expected<void, std::string> Flag::Set(std::string_view text) {
  switch (type_) {
    case FlagType::kBool: {
      auto parsed = ParseBool(text);
      if (!parsed) {
        return std::unexpected("strconv.ParseBool: parsing \"" + std::string(text) +
                               "\": invalid syntax");
      }
      value_ = *parsed ? "true" : "false";
      break;
    }
    case FlagType::kInt: {
      auto parsed = ParseInt(text);
      if (!parsed) return std::unexpected(parsed.error());
      value_ = std::to_string(*parsed);
      break;
    }
    case FlagType::kString:
      value_ = std::string(text);
      break;
  }
  changed_ = true;
  return {};
}

std::string Flag::Display() const {
  if (shorthand_.empty()) return "--" + name_;
  return "-" + shorthand_ + ", --" + name_;
}

Flag& FlagSet::Add(std::unique_ptr<Flag> flag) {
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::Bool(std::string name, std::string shorthand, bool default_value,
                    std::string usage) {
  return Add(std::make_unique<Flag>(FlagType::kBool, std::move(name), std::move(shorthand),
                                    default_value ? "true" : "false", std::move(usage)));
}

Flag& FlagSet::String(std::string name, std::string shorthand, std::string default_value,
                      std::string usage) {
  return Add(std::make_unique<Flag>(FlagType::kString, std::move(name), std::move(shorthand),
                                    std::move(default_value), std::move(usage)));
}

Flag& FlagSet::Int(std::string name, std::string shorthand, std::int64_t default_value,
                   std::string usage) {
  return Add(std::make_unique<Flag>(FlagType::kInt, std::move(name), std::move(shorthand),
                                    std::to_string(default_value), std::move(usage)));
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(char c) const {
  for (const auto& f : flags_) {
    if (f->shorthand().size() == 1 && f->shorthand()[0] == c) return f.get();
  }
  return nullptr;
}

}  // namespace qov::cli
