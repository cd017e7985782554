// secenv import: the variables of a dotenv file, stored in one change.
#include <map>
#include <string>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/dotenv.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/utils/report.h"
#include "platform/output.h"

namespace qov::cmd::secenv {
namespace {

// Larger than any dotenv file a project keeps; the store could not hold more anyway.
constexpr std::size_t kMaxImportSize = std::size_t{1} << 20;

// Only 1 takes the singular, so an empty dotenv file is reported as "0 variables".
std::string Variables(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " variable" : " variables");
}

}  // namespace

// The import is all or nothing because the file is read, parsed and checked to its end before
// UpdateOrEnd is called once with the complete set.
void ImportEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "import FILE";
  c->short_help = "Store the variables of a dotenv file, all in one change";
  c->long_help =
      "Store every variable of a dotenv file in the secure environment named by --env, "
      "creating the environment if needed, in one change: a line that cannot be read stops "
      "the import and nothing is stored. Variables of the same name are replaced, others "
      "kept.\n\n"
      "Lines read NAME=VALUE or export NAME=VALUE. A value in 'single quotes' is taken as it "
      "stands; in \"double quotes\" \\n, \\r, \\t, \\\", \\\\ and \\$ stand for their "
      "character; either may span lines. A line ends at LF, CRLF or a lone CR, each a line "
      "feed inside quotes. An unquoted value ends at the line's end or at a blank followed by "
      "#. Blank lines and lines starting with # are skipped. Nothing is "
      "expanded: $HOME stays as written. A value holds at most 16384 bytes.";
  c->example =
      "  qov secenv import -e dev --dry-run .env\n"
      "  qov secenv import -e dev .env";
  c->args = cli::ExactArgs(1);
  c->file_args = true;
  // A dry run still goes through parsing and the value checks, so it fails on the same lines as a
  // real import would.
  c->Flags().Bool("dry-run", "n", false, "List the names that would be stored; store nothing");
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    const std::string& path = args[0];
    const std::string failed = "Cannot import " + Quoted(path) + ": line ";
    std::string text = ReadFileUpToOrEnd(path, kMaxImportSize, "a dotenv file may hold");
    auto entries = ParseDotenv(text);
    // Parsing stops at the first bad line, so one problem is reported at a time. For a third line
    // without "=", the message goes on after "line " with: 3: no "=": a line reads NAME=VALUE:
    // nothing was stored.
    if (!entries) {
      Fatal(failed + std::to_string(entries.error().line) + ": " + entries.error().reason +
            ": nothing was stored");
    }
    // A name given twice takes its last value, as when the file is sourced.
    std::map<std::string, std::string> values;
    // Not const, so that the value can be moved into the map below once it has been checked. A
    // value that a later line replaces is checked too and can stop the import.
    for (DotenvEntry& entry : *entries) {
      if (auto problem = ValueProblem(entry.value)) {
        Fatal(failed + std::to_string(entry.line) + ": the value of " + entry.name + " " +
              *problem + ": nothing was stored");
      }
      // With A=1 on one line and A=2 on a later one, the map ends up with A=2 and counts one
      // variable. The map also puts the names in sorted order for the listing.
      values[entry.name] = std::move(entry.value);
    }

    if (cmd.LookupFlag("dry-run")->GetBool()) {
      platform::Out() << "Would store " << Variables(values.size()) << " in secure environment "
                      << Quoted(env.Name) << ":\n";
    } else {
      // The change is made to `stored`, the environment handed in by UpdateOrEnd, and not to
      // `env`, which this command has not loaded.
      UpdateOrEnd(env, [&](SecureEnvironment& stored) -> std::expected<void, std::string> {
        // The whole item is replaced, so a variable that had a description loses it. The values
        // are copied, which leaves the map intact for the listing below.
        for (const auto& [name, value] : values) {
          (*stored.Vars)[name] =
              SecureItem{.Name = name, .Kind = {kVariableKind}, .Desc = "", .Data = value};
        }
        // There is nothing left to fail here, as the values were checked before the update began.
        return {};
      });
      platform::Out() << "Stored " << Variables(values.size()) << " in secure environment "
                      << Quoted(env.Name) << ":\n";
    }
    // Shared by the dry run and the real one. Names alone are printed, since the values are
    // secrets.
    for (const auto& [name, value] : values) platform::Out() << "  " << name << "\n";
  };
}

}  // namespace qov::cmd::secenv
