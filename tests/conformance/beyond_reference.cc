// The rows that are not the reference's: where the program keeps a reference row in another form,
// the extensions (each an opt-in: a command or flag of its own), and what the command framework
// adds. A helper who adds an extension adds its rows here.
#include "conformance/tables.h"

namespace qov::conformance {
namespace {

// Shared by the two install rows below, and the reason both carry the rule "=0". If a line ends in
// "fi" and the word x is appended, the shell reads "fi x", which it rejects as a syntax error;
// taking no words avoids that.
constexpr char kNoWordsAfterWrapper[] =
    "obvious fault: the reference appends the words after the line's last sudo wrapper, whose "
    "closing "
    "\"fi\" then makes the line a shell syntax error";

}  // namespace

// Each row pairs the reason for a difference with the command as this program has it, in the same
// column order as the rows of ExtensionCommands. The long help of the pastebin row is also
// expected word for word by the help test in binary_test.cc, so a change of that text has to be
// made in both places.
const std::vector<CommandDeviation>& CommandDeviations() {
  // Built on the first call and kept until the program ends, so the reference returned stays valid
  // and later calls give the same rows. The other tables here are made in the same way.
  static const std::vector<CommandDeviation> rows = {
      {"obvious fault: the reference's text names \"qov config upload pastebin\", a command that "
       "does "
       "not exist",
       {"qov uploads pastebin",
        "pastebin",
        {"paste", "pb"},
        "Upload a file to pastebin",
        "Upload a file to pastebin. To configure the pastebin server and type of service, see "
        "the \"qov config set uploads pastebinUrl\" command."}},
      {kNoWordsAfterWrapper,
       {"qov install azure-cli",
        "azure-cli",
        {"azurecli"},
        "Install Azure CLI (Debian)",
        std::nullopt,
        "=0"}},
      {kNoWordsAfterWrapper,
       {"qov install kubectl", "kubectl", {}, "Install Kubectl", std::nullopt, "=0"}},
  };
  return rows;
}

// The counterpart of CommandDeviations for flags. A flag that is wholly new belongs in
// ExtensionFlags instead, even when it sits on a command of the reference.
const std::vector<FlagDeviation>& FlagDeviations() {
  // Empty, so a loop over it does nothing: no flag is recorded as differing from its reference
  // row.
  static const std::vector<FlagDeviation> rows = {};
  return rows;
}

// Commands are named by their full path from the root, and the last word of the path is the first
// word of the usage text: "qov secenv file add" goes with "add NAME PATH". A renamed command needs
// both changed. The group "qov secenv file" has a row of its own besides those of its three
// subcommands, and gives no argument rule. Flags are not listed here but in ExtensionFlags, under
// the same path.
const std::vector<CommandRow>& ExtensionCommands() {
  // Columns go by position, so a command without aliases still needs its {}, and std::nullopt must
  // hold the place of the long help before a rule can follow. The rule counts arguments: "=2" for
  // "unset [group] [key]", ">=1" where a command line may follow. The kubectl shell row alone goes
  // one column further, with its example lines.
  static const std::vector<CommandRow> rows = {
      // path, use, aliases, short help, long help (not held), argument rule
      {"qov version", "version", {}, "Print the version of qov", std::nullopt, "=0"},
      {"qov __manpage", "__manpage", {}, "Print the manual page in roff", std::nullopt, "=0"},
      {"qov packages which",
       "which",
       {},
       "Show the package manager the commands would use, and why",
       std::nullopt,
       "=0"},
      {"qov config unset",
       "unset [group] [key]",
       {},
       "Return a setting to its default",
       std::nullopt,
       "=2"},
      {"qov alias remove", "remove NAME", {"rm"}, "Remove an alias", std::nullopt, "=1"},
      {"qov secenv set",
       "set NAME",
       {},
       "Store a variable, its value read from the terminal or standard input",
       std::nullopt,
       "=1"},
      {"qov secenv unset", "unset NAME", {}, "Remove a variable", std::nullopt, "=1"},
      {"qov secenv get",
       "get NAME",
       {},
       "Print a variable's value, and nothing else",
       std::nullopt,
       "=1"},
      {"qov secenv import",
       "import FILE",
       {},
       "Store the variables of a dotenv file, all in one change",
       std::nullopt,
       "=1"},
      {"qov secenv file", "file", {"files"}, "Store, remove and get secret files", std::nullopt},
      {"qov secenv file add",
       "add NAME PATH",
       {},
       "Store the content of a file under a name",
       std::nullopt,
       "=2"},
      {"qov secenv file rm", "rm NAME", {"remove"}, "Remove a stored file", std::nullopt, "=1"},
      {"qov secenv file get",
       "get NAME",
       {},
       "Write a stored file to standard output or to a new file",
       std::nullopt,
       "=1"},
      {"qov secenv show",
       "show",
       {},
       "Show the environment's description, variable names and file names",
       std::nullopt,
       "=0"},
      {"qov secenv exec",
       "exec -- COMMAND [ARGS...]",
       {},
       "Run a command with the environment's variables and files",
       std::nullopt,
       ">=1"},
      {"qov secenv delete",
       "delete",
       {},
       "Delete the whole environment, after a confirmation",
       std::nullopt,
       "=0"},
      {"qov kubectl shell",
       "shell CONTEXT [-- COMMAND...]",
       {},
       "Start a shell whose kubectl sees one context only",
       std::nullopt,
       ">=1",
       "  qov kubectl shell prod -n web\n  qov kubectl shell staging -- kubectl get pods"},
  };
  return rows;
}

// Holds the flags of the extension commands as well as those added to commands the reference has,
// such as "qov txt replace". A flag is told apart by command path and name together, so "json" has
// five rows, one for each command that offers it. The same goes for shorthands: "n" is dry-run on
// "qov packages" but namespace on "qov kubectl shell".
const std::vector<FlagRow>& ExtensionFlags() {
  using enum Type;
  // The using line above brings in the names of Type only, so this one from Scope needs its own
  // short name. Four rows pass it, dry-run and verbose on the groups install and packages; the
  // others leave the scope out.
  constexpr Scope kPersistent = Scope::kPersistent;
  // The columns are path, flag name, shorthand, type, default, help text and, if given, scope. An
  // empty shorthand means the flag has only its long name. Defaults are written as text whatever
  // the type: "false" for a kBool and "" for a kText. Flags that take a number, such as seed and
  // max-days, are kText too, so their default is the empty text and not 0.
  static const std::vector<FlagRow> rows = {
      {"qov", "version", "", kBool, "false", "version for qov"},
      {"qov install", "dry-run", "n", kBool, "false",
       "Print the command lines that would run, and run nothing", kPersistent},
      {"qov install", "verbose", "v", kBool, "false",
       "Print each command line on standard error before it runs", kPersistent},
      {"qov packages", "dry-run", "n", kBool, "false",
       "Print the command lines that would run, and run nothing", kPersistent},
      {"qov packages", "verbose", "v", kBool, "false",
       "Print each command line on standard error before it runs", kPersistent},
      {"qov config get", "value", "", kBool, "false",
       "Print only the value of GROUP KEY, for scripts"},
      {"qov txt replace", "in-place", "i", kBool, "false",
       "Replace in place in each file named after OLD and NEW"},
      {"qov txt replace", "preview", "", kBool, "false",
       "Print a unified diff of the changes; write nothing"},
      {"qov txt replace", "expand", "", kBool, "false",
       "With --regex: expand $1, ${1}, ${name} and $$ in NEW from each match"},
      {"qov uploads pastebin", "quiet", "q", kBool, "false",
       "Print only the address the service answers with, for scripts"},
      {"qov uploads transfersh", "quiet", "q", kBool, "false",
       "Print only the address the service answers with, for scripts"},
      {"qov secenv set", "description", "d", kText, "", "Set a description for the variable"},
      {"qov secenv set", "keep-newline", "", kBool, "false",
       "Keep a trailing newline read from standard input"},
      {"qov secenv import", "dry-run", "n", kBool, "false",
       "List the names that would be stored; store nothing"},
      {"qov secenv file add", "description", "d", kText, "", "Set a description for the file"},
      {"qov secenv file get", "out", "o", kText, "",
       "Write to this new file (mode 0600) instead of standard output"},
      {"qov secenv file get", "force", "f", kBool, "false", "Replace the --out file if it exists"},
      {"qov secenv exec", "mask", "m", kBool, "false",
       "Show the variables' values in the command's output as \"***\" (the output then goes "
       "through pipes)"},
      {"qov secenv delete", "yes", "y", kBool, "false", "Delete without asking"},
      {"qov kubectl context", "current", "", kBool, "false",
       "Open the list on the current context and mark it with *"},
      {"qov kubectl namespace", "current", "", kBool, "false",
       "Open the list on the current namespace and mark it with *"},
      {"qov kubectl shell", "namespace", "n", kText, "",
       "Set this namespace in the private kubeconfig"},
      {"qov uploads transfersh", "max-days", "", kText, "",
       "Ask the server to delete the file after this many days (--max-days 7)"},
      {"qov uploads transfersh", "max-downloads", "", kText, "",
       "Ask the server to delete the file after this many downloads (--max-downloads 1)"},
      {"qov uploads transfersh", "delete-url", "", kBool, "false",
       "Also print the address that deletes the file (the server's X-Url-Delete) on a second "
       "line"},
      {"qov test tree", "seed", "", kText, "",
       "Make the same tree for the same number: content from a fast seeded generator, not the "
       "secure source"},
      {"qov alias list", "json", "", kBool, "false", "Print the result as JSON, for scripts"},
      {"qov config get", "json", "", kBool, "false", "Print the result as JSON, for scripts"},
      {"qov secenv list", "json", "", kBool, "false", "Print the result as JSON, for scripts"},
      {"qov secenv show", "json", "", kBool, "false", "Print the result as JSON, for scripts"},
      {"qov packages which", "json", "", kBool, "false", "Print the result as JSON, for scripts"},
  };
  return rows;
}

// Kept apart from ExtensionCommands because these commands come with the framework and not from an
// extension. Completion is listed for bash, zsh and fish; a further shell would need its own row
// below the "qov completion" group.
const std::vector<CommandRow>& FrameworkCommands() {
  // Only help and completion give a long help, and its line breaks are part of the text; the other
  // rows pass std::nullopt. The three shell rows take no arguments, while help, completion and
  // __complete state no rule.
  static const std::vector<CommandRow> rows = {
      {"qov help",
       "help [command]",
       {},
       "Help about any command",
       "Help provides help for any command in the application.\nSimply type qov help [path to "
       "command] for full details."},
      {"qov completion",
       "completion",
       {},
       "Generate the autocompletion script for the specified shell",
       "Generate the autocompletion script for qov for the specified shell.\nSee each "
       "sub-command's help for details on how to use the generated script."},
      {"qov completion bash",
       "bash",
       {},
       "Generate the autocompletion script for bash",
       std::nullopt,
       "=0"},
      {"qov completion zsh",
       "zsh",
       {},
       "Generate the autocompletion script for zsh",
       std::nullopt,
       "=0"},
      {"qov completion fish",
       "fish",
       {},
       "Generate the autocompletion script for fish",
       std::nullopt,
       "=0"},
      {"qov __complete",
       "__complete",
       {},
       "Print completion candidates for the words typed so far",
       std::nullopt},
  };
  return rows;
}

}  // namespace qov::conformance
