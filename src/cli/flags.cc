/*
 * Turns command-line text into typed flag values while keeping each value as text. A flag starts
 * out holding its default; Set checks new text against the flag's type, stores it (in one normal
 * form for booleans and integers) and marks the flag as changed, and the getters interpret the
 * stored text. FlagSet builds its flags through Add, which owns them in registration order, and
 * both lookups scan that list from the front, giving nullptr when nothing matches.
 */
#include "cli/flags.h"

#include <charconv>
#include <limits>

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

// Decimal digits with an optional sign: a leading zero is not an octal prefix, so "010" is ten.
std::expected<std::int64_t, std::string> ParseInt(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::unexpected("not a whole number in decimal digits");
  }
  std::int64_t value = 0;
  // std::from_chars accepts a minus sign but not a plus, so a leading plus is skipped: "+010" is
  // read as "010" and gives 10. The digit check above has ruled out empty text, which makes
  // text[0] valid, and stray characters, which leaves overflow as the one way to fail.
  auto [end, error] =
      std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range || end != text.data() + text.size()) {
    return std::unexpected("out of range: the value must lie between " +
                           std::to_string(std::numeric_limits<std::int64_t>::min()) + " and " +
                           std::to_string(std::numeric_limits<std::int64_t>::max()));
  }
  return value;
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
  // The text is parsed again on each call; a value that is no integer, such as "abc" in a string
  // flag, gives 0 rather than an error.
  auto parsed = ParseInt(value_);
  return parsed ? *parsed : 0;
}

std::expected<void, std::string> Flag::Set(std::string_view text) {
  switch (type_) {
    case FlagType::kBool: {
      auto parsed = ParseBool(text);
      if (!parsed) {
        return std::unexpected("not a boolean: use true or false");
      }
      // Every accepted spelling is reduced to "true" or "false", because GetBool compares against
      // "true" exactly: "T" is stored as "true".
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
  // Reached only after a successful parse, so a rejected text leaves both the old value and the
  // changed mark as they were.
  changed_ = true;
  return {};
}

std::string Flag::Display() const {
  if (shorthand_.empty()) return "--" + name_;
  return "-" + shorthand_ + ", --" + name_;
}

Flag& FlagSet::Add(std::unique_ptr<Flag> flag) {
  // Flags live behind unique_ptr so that the returned reference stays valid when the vector grows.
  // Names are not checked for duplicates: the lookups find the earlier flag.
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
