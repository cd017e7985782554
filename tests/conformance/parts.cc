// The Parts' rows: every command and flag of the tree as the specification gives it, copied by
// hand. A change here is a change of the program's defaults.
#include "conformance/tables.h"

namespace qov::conformance {

// Builds the table on the first call and hands out the same vector afterwards. Rows are aggregates
// filled by position, so two texts swapped by mistake still compile. Fields left off the end take
// the defaults of CommandRow: "qov txt" stops after its long help, so its argument rule is "any"
// and it holds no example. "qov packages" has to spell out "any", because an example can only be
// given after the rule.
const std::vector<CommandRow>& PartCommands() {
  // The path is the full chain of command names and is what tree_test.cc keys a row by, so each
  // path stands once. The use text begins with the last name alone, as in "qov kubectl setns" with
  // "setns [namespace]". Aliases are compared as a vector, so their order counts. std::nullopt for
  // the long help is not the same as an empty string, which would demand an empty long help. An
  // argument rule needs the exact spelling that ObservedArgs returns, such as "=1", "<=2" or
  // ">=2", since the two are compared as text.
  static const std::vector<CommandRow> rows = {
      // path, use, aliases, short help, long help, argument rule, example
      {"qov",
       "qov",
       {"zav", "zv", "zw"},
       "A command-line utility with various functionality",
       kBanner},

      {"qov kubectl", "kubectl [command] [flags]", {"k"}, "kubectl", "kubectl"},
      {"qov kubectl getcontexts",
       "getcontexts",
       {"getctx", "getc"},
       "List kubeconfig contexts",
       std::nullopt},
      {"qov kubectl usecontext",
       "usecontext [context]",
       {"setc", "con", "usectx", "usec"},
       "Set the current-context in the kubeconfig",
       std::nullopt,
       "=1"},
      {"qov kubectl setns",
       "setns [namespace]",
       {"setn", "ns"},
       "Set the current namespace in the kubeconfig",
       std::nullopt,
       "=1"},
      {"qov kubectl patchfinalizezrs",
       "patchfinalizezrs [namespace] [resource]",
       {"patchfin", "delfin"},
       "Remove finalizers from a resource",
       std::nullopt,
       "=2"},
      {"qov kubectl getsecret",
       "getsecret [namespace] [secret]",
       {"getsec", "gsec"},
       "Get a secret and decode it",
       std::nullopt,
       "<=2"},
      {"qov kubectl context", "context", {"ctx", "c"}, "Choose a kubeconfig context", std::nullopt},
      {"qov kubectl namespace",
       "namespace",
       {"ns", "n"},
       "Choose a kubeconfig namespace",
       std::nullopt},

      {"qov install", "install", {"i"}, "Install software and other things", std::nullopt},
      {"qov install azure-cli",
       "azure-cli",
       {"azurecli"},
       "Install Azure CLI (Debian)",
       std::nullopt},
      {"qov install go", "go", {"golang"}, "Install Go", std::nullopt},
      {"qov install helm", "helm", {}, "Install Helm", std::nullopt},
      {"qov install kubectl", "kubectl", {}, "Install Kubectl", std::nullopt},
      {"qov install jupyter-bash-kernel",
       "jupyter-bash-kernel",
       {},
       "Install Jupyter Bash Kernel",
       std::nullopt},
      {"qov install nodejs", "nodejs", {}, "Install NodeJS", std::nullopt},
      {"qov install acmesh", "acmesh", {"acme.sh"}, "Install Acme Shell (acme.sh)", std::nullopt},

      {"qov uploads",
       "uploads",
       {"upload", "u"},
       "Upload files and/or data to various services",
       std::nullopt},
      {"qov uploads pastebin",
       "pastebin",
       {"paste", "pb"},
       "Upload a file to pastebin",
       "Upload a file to pastebin. To configure the pastebin server and type of service, see the "
       "\"qov config upload pastebin\" command."},
      {"qov uploads transfersh",
       "transfersh",
       {"tsh", "file"},
       "Upload file to transfersh instance",
       std::nullopt,
       "=1"},

      {"qov packages",
       "packages [command] [flags]",
       {"package", "pkg", "p"},
       "packages",
       "packages",
       "any",
       "qov packages install -y <package>"},
      {"qov packages list-installed",
       "list-installed",
       {"list", "lsi", "ls"},
       "List installed packages",
       std::nullopt},
      {"qov packages update", "update", {}, "Update packages", std::nullopt},
      {"qov packages upgrade", "upgrade", {}, "Upgrade packages", std::nullopt},
      {"qov packages upgrade-all", "upgrade-all", {}, "Upgrade all packages", std::nullopt},
      {"qov packages install", "install", {"i", "add"}, "Install packages", std::nullopt},
      {"qov packages remove",
       "remove",
       {"uninstall", "delete", "rm"},
       "Remove packages",
       std::nullopt},
      {"qov packages search", "search", {"find"}, "Search for packages", std::nullopt},
      {"qov packages info", "info", {"show", "i"}, "Get info about packages", std::nullopt},

      {"qov config",
       "config",
       {"cfg"},
       "Manage configuration, aliases and settings for qov",
       std::nullopt},
      {"qov config set",
       "set [group] [key] [value]",
       {"s"},
       "Set configuration key/value",
       std::nullopt,
       "=3"},
      {"qov config get",
       "get [group] [key]",
       {"g"},
       "Get configuration value",
       std::nullopt,
       "<=2"},

      {"qov alias",
       "alias",
       {},
       "Manage shell aliases",
       "Manage shell aliases through in the .qov/.aliasrc file"},
      {"qov alias list", "list", {"ls"}, "List aliases", std::nullopt},
      {"qov alias set", "set", {}, "Set an alias", std::nullopt, ">=2"},

      {"qov crypto", "crypto", {"ssl", "crypt", "tls"}, "Crypto related commands", std::nullopt},
      {"qov crypto pfx-to-pem",
       "pfx-to-pem [path-to-pfx-file]",
       {"pfx2pem", "p2p"},
       "Convert a pfx file to a set of PEM files (.key, .nopass.key, .crt, .ca.crt, "
       ".fullchain.pem)",
       std::nullopt,
       "=1"},

      {"qov txt", "txt", {}, "Text related commands", std::nullopt},
      {"qov txt replace",
       "replace",
       {"repl"},
       "Replace text in stdin and print to stdout",
       std::nullopt,
       "=2"},

      {"qov secenv",
       "secenv",
       {"env", "se"},
       "Secure environment variables, files and related commands",
       std::nullopt},
      {"qov secenv init", "init", {"golang"}, "Initialize the secure environment", std::nullopt},
      {"qov secenv list", "list", {"ls"}, "List all secure environments", std::nullopt},

      {"qov test", "test", {"tst"}, "Test functions for development and debugging", std::nullopt},
      {"qov test tree",
       "tree",
       {"tree", "tt"},
       "Create a test tree of directories and files up to a specified size (default 100MB)",
       std::nullopt},
  };
  // The vector is a function-local static, so the reference and pointers to its rows stay good
  // until the program's static objects are destroyed. Being const, it can be shared by tests
  // without one changing it for another.
  return rows;
}

// Gives one row per flag, under the command that declares it. A persistent flag therefore stands
// once, on the parent: "yes" is listed for "qov packages" and not again for "qov packages
// install". The same flag name may stand under two commands, as "env" does for "qov secenv" and
// "qov test", because the path is part of the key. The using declaration lets the rows name kText,
// kBool and kInt without their enum.
const std::vector<FlagRow>& PartFlags() {
  using enum Type;
  // A short name for the one scope the rows have to write out. Rows that end at the help text get
  // Scope::kLocal from the default in FlagRow, so leaving this off a persistent flag turns it into
  // a claim that the flag is local.
  constexpr Scope kPersistent = Scope::kPersistent;
  // Defaults are written as text whatever the type, since the test compares them with the flag's
  // default as a string: "false" for a kBool, "100" for the kInt size. An empty default is "" and
  // is compared like the others. Names and shorthands carry no dashes. The name becomes part of
  // the key with "--" put before it, so "regex" of "qov txt replace" is looked up as "qov txt
  // replace --regex".
  static const std::vector<FlagRow> rows = {
      // command, long name, shorthand, type, default, help[, scope]
      {"qov install acmesh", "email", "e", kText, "", "Email address to use for ACME account"},
      {"qov install acmesh", "acme-server", "s", kText, "https://acme.zerossl.com/v2/DV90",
       "ACME server to use, default is zerossl"},
      {"qov install acmesh", "installDirectory", "i", kText, "/var/lib/acme.sh",
       "The install directory for acme.sh"},
      // The Part leaves this help text to the implementer.
      {"qov install acmesh", "configDirectory", "c", kText, "/etc/ssl/acme.sh",
       "The configuration home directory for acme.sh"},
      {"qov install acmesh", "user", "u", kText, "root", "The user to run acme.sh as"},
      {"qov install acmesh", "skip-alias", "a", kBool, "false", "Skip adding acme.sh to path"},

      // The upload flags' defaults are the settings, all empty in a fresh configuration.
      {"qov uploads pastebin", "server", "s", kText, "", "The server to upload to (default: )"},
      {"qov uploads transfersh", "url", "t", kText, "", "The URL to the transfer.sh instance"},
      {"qov uploads transfersh", "username", "u", kText, "", "The username to use for transfer.sh"},
      {"qov uploads transfersh", "password", "p", kText, "", "The password to use for transfer.sh"},
      {"qov uploads transfersh", "filename", "f", kText, "",
       "The filename to give the uploaded file"},

      {"qov packages", "yes", "y", kBool, "false", "Assume yes to all prompts", kPersistent},
      {"qov packages", "backend", "b", kText, "auto", "Backend to use for the command, or auto",
       kPersistent},

      {"qov alias set", "overwrite", "o", kBool, "false", "Overwrite an existing alias"},

      {"qov crypto pfx-to-pem", "nodes", "n", kBool, "false",
       "Include this flag if you want the resulting private keys to be saved without a "
       "password"},
      {"qov crypto pfx-to-pem", "confirm", "c", kBool, "false",
       "Include this flag to not prompt about saving the private keys without a password"},

      {"qov txt replace", "regex", "r", kBool, "false", "Use regex replacement"},
      {"qov txt replace", "src", "s", kText, "", "Source file"},
      {"qov txt replace", "dst", "d", kText, "", "Destination file"},

      {"qov secenv", "env", "e", kText, "qov", "Environment to use. Default is qov", kPersistent},
      {"qov secenv init", "description", "d", kText, "",
       "Set a description for the secure environment"},

      {"qov test", "env", "e", kText, "qov", "Environment to use. Default is qov", kPersistent},
      {"qov test tree", "destination", "d", kText, "/tmp/qovtree", "Where to create the test tree"},
      {"qov test tree", "size", "s", kInt, "100",
       "Maximum size of the test tree in MB (default 100MB)"},
  };
  // As with the commands, callers get a reference to the one static table and must copy a row if
  // they want to alter it.
  return rows;
}

}  // namespace qov::conformance
