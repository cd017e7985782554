// The command tree as written by hand from the documented behaviour: one row per command and one
// per flag. Nothing here is read from the program; tree_test.cc holds the program to these rows.
#ifndef QOV_TESTS_CONFORMANCE_TABLES_H_
#define QOV_TESTS_CONFORMANCE_TABLES_H_

#include <optional>
#include <string>
#include <vector>

namespace qov::conformance {

// The long help of the root: the banner.
inline constexpr char kBanner[] = "<the banner>";

// How many positional words a command accepts: "any" (no rule), "=N", "<=N" or ">=N".
using ArgsRule = std::string;

struct CommandRow {
  std::string path;  // "qov txt replace"
  std::string use;
  std::vector<std::string> aliases;  // in order
  std::string short_help;
  // The long help. In the reference rows, none means the reference gives no long text: the help
  // then opens with the short text, and may go on below it (the arguments, more detail). In the
  // other tables none means the long help is not held.
  std::optional<std::string> long_help;
  ArgsRule args = "any";
  std::optional<std::string> example = std::nullopt;  // none: not held
};

enum class Scope { kLocal, kPersistent };
enum class Type { kBool, kText, kInt };

struct FlagRow {
  std::string path;  // the command that declares it
  std::string name;
  std::string shorthand;  // "" for none
  Type type;
  std::string default_value;
  std::string help;
  Scope scope = Scope::kLocal;
};

// A row of the reference that the program keeps in another form, and why: a numbered safe or sound
// form, or the fault in the reference's own text. The row replaces the reference's row of the same
// path (and flag name).
struct CommandDeviation {
  std::string why;
  CommandRow row;
};
struct FlagDeviation {
  std::string why;
  FlagRow row;
};

const std::vector<CommandRow>& ReferenceCommands();
const std::vector<FlagRow>& ReferenceFlags();
const std::vector<CommandDeviation>& CommandDeviations();
const std::vector<FlagDeviation>& FlagDeviations();
// Commands and flags beyond the reference, each an opt-in.
const std::vector<CommandRow>& ExtensionCommands();
const std::vector<FlagRow>& ExtensionFlags();
// What the command framework adds by itself: help, completion and their kin.
const std::vector<CommandRow>& FrameworkCommands();

}  // namespace qov::conformance

#endif  // QOV_TESTS_CONFORMANCE_TABLES_H_
