// Typed command-line flags: boolean, text and integer, with optional one-letter shorthands.
#ifndef QOV_CLI_FLAGS_H_
#define QOV_CLI_FLAGS_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov::cli {

enum class FlagType { kBool, kString, kInt };

class Flag {
 public:
  Flag(FlagType type, std::string name, std::string shorthand, std::string default_value,
       std::string usage);

  FlagType type() const { return type_; }
  const std::string& name() const { return name_; }
  const std::string& shorthand() const { return shorthand_; }  // "" or one character
  const std::string& usage() const { return usage_; }
  const std::string& default_value() const { return default_value_; }

  // The current value as text ("true"/"false" for booleans).
  const std::string& value() const { return value_; }
  bool GetBool() const { return value_ == "true"; }
  std::int64_t GetInt() const;

  // Whether the flag was given on the command line.
  bool changed() const { return changed_; }

  // Parses and stores a value given on the command line. The error reads like the text after
  // `invalid argument "x" for "-n, --num" flag: `.
  std::expected<void, std::string> Set(std::string_view text);

  // "-n, --num" or "--num": how errors name the flag.
  std::string Display() const;

 private:
  FlagType type_;
  std::string name_;
  std::string shorthand_;
  std::string default_value_;
  std::string usage_;
  std::string value_;
  bool changed_ = false;
};

// An ordered set of flags; lookups by long name or shorthand.
class FlagSet {
 public:
  Flag& Bool(std::string name, std::string shorthand, bool default_value, std::string usage);
  Flag& String(std::string name, std::string shorthand, std::string default_value,
               std::string usage);
  Flag& Int(std::string name, std::string shorthand, std::int64_t default_value, std::string usage);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char c) const;
  const std::vector<std::unique_ptr<Flag>>& flags() const { return flags_; }
  bool empty() const { return flags_.empty(); }

 private:
  Flag& Add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

}  // namespace qov::cli

#endif  // QOV_CLI_FLAGS_H_
