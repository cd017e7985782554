// The built binary: dispatch, help, errors, configuration loading, completion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/interactive_shell.h"
#include "platform/shell.h"
#include "testing/sandbox.h"
#include "testing/tmux_session.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::QovBinary;
using testing::Sandbox;
using ::testing::StartsWith;

TEST(RootTest, NoArgumentsShowsGreenBannerThenUsage) {
  Sandbox sb;
  auto r = sb.Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("\033[32m\033[0m\n"));
  EXPECT_THAT(r.out, HasSubstr("\033[32m   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           "
                               "vvvvvvv\033[0m\n"));
  // The font's blank baseline row is dropped: the last row has ink.
  EXPECT_THAT(r.out, HasSubstr("\033[32m           qqqqqqqqq\033[0m\n\nUsage:\n"
                               "  qov [command]\n\nAliases:\n  qov, zav, zv, zw\n"));
}

// NO_COLOR (https://no-color.org) takes the colour off the banner and changes nothing else.
TEST(RootTest, NoColorGivesThePlainBanner) {
  auto run = [](const char* no_color) {
    Sandbox sb;
    if (no_color != nullptr) sb.SetEnv("NO_COLOR", no_color);
    return sb.Run({});
  };
  auto coloured = run(nullptr);
  ASSERT_EQ(coloured.status, 0);
  std::string stripped = coloured.out;
  for (const std::string code : {"\033[32m", "\033[0m"}) {
    for (size_t at; (at = stripped.find(code)) != std::string::npos;)
      stripped.erase(at, code.size());
  }
  struct Case {
    const char* value;
    std::string out;
  } cases[] = {{"1", stripped}, {"yes please", stripped}, {"", coloured.out}};
  for (const auto& c : cases) {
    auto r = run(c.value);
    EXPECT_EQ(r.status, 0) << c.value;
    EXPECT_EQ(r.out, c.out) << c.value;
    EXPECT_EQ(r.err, "") << c.value;
  }
  auto plain = run("1");
  EXPECT_EQ(plain.out.find('\033'), std::string::npos);
  EXPECT_THAT(plain.out,
              HasSubstr("\n   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           vvvvvvv\n"));
}

TEST(RootTest, GroupsAreListedSortedWithHelpAndCompletion) {
  Sandbox sb;
  auto r = sb.Run({"--help"});
  EXPECT_EQ(r.status, 0);
  auto start = r.out.find("Available Commands:\n");
  ASSERT_NE(start, std::string::npos);
  std::string list = r.out.substr(start, r.out.find("\n\n", start) - start);
  std::vector<std::string> names;
  for (size_t at = list.find("\n  "); at != std::string::npos; at = list.find("\n  ", at + 1)) {
    names.push_back(list.substr(at + 3, list.find(' ', at + 3) - at - 3));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* name : {"alias", "completion", "config", "crypto", "help", "install", "kubectl",
                           "packages", "secenv", "test", "txt", "uploads", "version"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(names.size(), 13u);
}

TEST(RootTest, Dispatch) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out_part;
    std::string err;
  } cases[] = {
      {{"cfg", "get"}, 0, "Settings:\r\n\r\n", ""},
      {{"k"}, 0, "kubectl\n\nUsage:\n  qov kubectl [command]\n", ""},
      {{"config", "nosuch"},
       1,
       "",
       "Error: unknown command \"nosuch\" for \"qov config\"\nRun 'qov config --help' for "
       "usage.\n"},
      {{"packages", "instal", "x"},
       1,
       "",
       "Error: unknown command \"instal\" for \"qov packages\"\n\nDid you mean this?\n"
       "\tinstall\n\nRun 'qov packages --help' for usage.\n"},
      {{"help", "config"}, 0, "Usage:\n  qov config [command]\n", ""},
      {{"config", "-h"}, 0, "Usage:\n  qov config [command]\n", ""},
      // An unknown topic is an error like an unknown command, also below a group.
      {{"help", "nosuch"}, 1, "", "Unknown help topic [`nosuch`]\nUsage:\n  qov [command]"},
      {{"help", "config", "nosuch", "x"},
       1,
       "",
       "Unknown help topic [`nosuch` `x`]\nUsage:\n  qov [command]"},
      {{"nosuch"},
       1,
       "",
       "Error: unknown command \"nosuch\" for \"qov\"\nRun 'qov --help' for usage.\n"},
      {{"confg"},
       1,
       "",
       "Error: unknown command \"confg\" for \"qov\"\n\nDid you mean this?\n\tconfig\n\n"
       "Run 'qov --help' for usage.\n"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    auto r = sb.Run(c.words);
    std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, c.status) << words;
    EXPECT_THAT(r.out, HasSubstr(c.out_part)) << words;
    if (c.err.starts_with("Unknown help topic")) {
      EXPECT_THAT(r.err, StartsWith(c.err)) << words;
    } else {
      EXPECT_EQ(r.err, c.err) << words;
    }
  }
}

TEST(RootTest, ArgumentCountErrorGoesToStderrWithUsage) {
  Sandbox sb;
  auto r = sb.Run({"config", "set", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("Error: accepts 3 arg(s), received 2\nUsage:\n"
                                "  qov config set [group] [key] [value] [flags]\n"));
}

// After "Failed to load config", a command whose output is the configuration ends there with
// status 1 instead of showing empty settings as the user's; one that would save refuses; any
// other goes on. The unreadable file is never overwritten.
TEST(RootTest, UnreadableSettingsAreLoggedFirstAndNeverOverwritten) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;  // exactly, or the start when `out_start`
    bool out_start;
    std::string err_part;  // after the logger's line
  };
  const Case cases[] = {
      {{"config", "get"}, 1, "", false, ""},
      {{"cfg", "get", "uploads"}, 1, "", false, ""},
      {{"config", "get", "uploads", "pastebinUrl"}, 1, "", false, ""},
      {{"alias", "list"}, 1, "", false, ""},
      {{"alias", "ls"}, 1, "", false, ""},
      {{"config", "set", "uploads", "pastebinUrl", "x"},
       1,
       "",
       true,
       "not saving, to keep the configuration files that could not be loaded"},
      {{"alias", "set", "gs", "git", "status"},
       1,
       "",
       true,
       "not saving, to keep the configuration files that could not be loaded"},
      {{"packages", "-n", "-b", "apt", "install", "x"},
       0,
       "if [[ $EUID -ne 0 ]]; then sudo apt  install x; else apt  install x; fi\n",
       false,
       ""},
      {{"txt", "replace", "--help"}, 0, "", true, ""},
  };
  for (std::string file : {"settings.yaml", "aliases.yaml"}) {
    Sandbox sb;
    const std::string broken = "uploads: [\n";
    testing::WriteFile(sb.home() + "/.qov/" + file, broken, 0600);
    for (const Case& c : cases) {
      std::string label = file + " " + ::testing::PrintToString(c.words);
      auto r = sb.Run(c.words);
      EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
      if (c.out_start) {
        EXPECT_THAT(r.out, StartsWith(c.out)) << label;
      } else {
        EXPECT_EQ(r.out, c.out) << label;
      }
      EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(testing::kLogPrefix) +
                                                 "Failed to load config: .*" + file +
                                                 ": line 2, column 1: .*"))
          << label;
      EXPECT_THAT(r.err, HasSubstr(c.err_part)) << label;
      EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/" + file), broken) << label;
    }
  }
}

TEST(RootTest, HomeUnsetIsFatal) {
  Sandbox sb;
  sb.UnsetEnv("HOME");
  auto r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(" Failed to get home directory: $HOME is not defined\n"));
}

TEST(RootTest, BashCompletionCompletesGroupNames) {
  Sandbox sb;
  auto script = sb.Run({"completion", "bash"});
  ASSERT_EQ(script.status, 0);
  testing::WriteFile(sb.Path("qov.bash"), script.out);
  // Complete through bash's own machinery: the function registered with `complete`.
  std::string probe =
      "source ./qov.bash\n"
      "complete_words() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));\n"
      "  COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE};\n"
      "  fn=$(complete -p qov | sed -E 's/.*-F ([^ ]+) .*/\\1/'); COMPREPLY=();\n"
      "  $fn qov \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\";\n"
      "  printf '%s,' \"${COMPREPLY[@]}\"; echo; }\n"
      "complete_words qov pa\n"
      "complete_words qov config g\n"
      "complete_words qov config get up\n"
      // The flags beyond the Parts complete as the others do.
      "complete_words qov test tree --se\n"
      "for c in 'alias list' 'config get' 'secenv list' 'secenv show' 'packages which'; do\n"
      "  complete_words qov $c --j; done\n";
  auto r = sb.RunProgram(
      {"bash", "-c",
       "PATH=" + std::string(QovBinary()).substr(0, std::string(QovBinary()).rfind('/')) +
           ":$PATH\n" + probe});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "packages,\nget,\nuploads,\n--seed,\n--json,\n--json,\n--json,\n--json,\n--json,\n");
}

// The names the root's help lists, as a user would read them.
std::vector<std::string> ListedCommands(const Sandbox& sb) {
  auto r = sb.Run({"--help"});
  auto start = r.out.find("Available Commands:\n");
  std::string list = r.out.substr(start, r.out.find("\n\n", start) - start);
  std::vector<std::string> names;
  for (size_t at = list.find("\n  "); at != std::string::npos; at = list.find("\n  ", at + 1)) {
    names.push_back(list.substr(at + 3, list.find(' ', at + 3) - at - 3));
  }
  return names;
}

// A script that checks `qov <group> <word>` must not take a typo for success.
TEST(RootTest, EveryGroupRefusesAWordNamingNoneOfItsCommands) {
  Sandbox sb;
  auto names = ListedCommands(sb);
  ASSERT_GE(names.size(), 11u);
  for (const std::string& group : names) {
    // help takes topics and version nothing: they are commands, not groups.
    if (group == "help" || group == "version") continue;
    auto r = sb.Run({group, "nosuchword"});
    EXPECT_EQ(r.status, 1) << group;
    EXPECT_EQ(r.out, "") << group;
    EXPECT_THAT(r.err,
                StartsWith("Error: unknown command \"nosuchword\" for \"qov " + group + "\"\n"))
        << group;
    EXPECT_THAT(r.err, HasSubstr("Run 'qov " + group + " --help' for usage.\n")) << group;

    r = sb.Run({group});
    EXPECT_EQ(r.status, 0) << group;
    EXPECT_EQ(r.err, "") << group;
    EXPECT_THAT(r.out, HasSubstr("Usage:\n  qov " + group + " [command]\n")) << group;
  }
}

TEST(RootTest, IntegerFlagsAreDecimal) {
  Sandbox sb;
  std::string tree = sb.Path("tree");
  auto r = sb.Run({"test", "tree", "-s", "010", "-d", tree});
  ASSERT_EQ(r.status, 0) << r.err;
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) {
    if (e.is_regular_file()) bytes += e.file_size();
  }
  EXPECT_GT(bytes, 9u << 20);  // ten megabytes, not the eight of an octal 010
  EXPECT_LE(bytes, 10u << 20);

  struct Case {
    std::string value;
    std::string reason;
  } cases[] = {
      {"0x10", "not a whole number in decimal digits"},
      {"1e3", "not a whole number in decimal digits"},
      {"99999999999999999999",
       "out of range: the value must lie between -9223372036854775808 "
       "and 9223372036854775807"},
  };
  for (const auto& c : cases) {
    std::string dest = sb.Path("refused");
    r = sb.Run({"test", "tree", "-s", c.value, "-d", dest});
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_THAT(r.err, StartsWith("Error: invalid argument \"" + c.value +
                                  "\" for \"-s, --size\" flag: " + c.reason + "\nUsage:"))
        << c.value;
    EXPECT_THAT(r.err, Not(HasSubstr("strconv")));
    EXPECT_FALSE(std::filesystem::exists(dest)) << c.value;
  }
}

// Closed standard descriptors, as a careless script or service manager leaves them.
TEST(RootTest, ClosedOrFailingStandardDescriptors) {
  struct Case {
    std::string redirections;
    std::vector<std::string> words;
    int status;
    std::string err_part;  // "" for an empty standard error
    std::string dst_after;
  } cases[] = {
      // Output that cannot be written is a failure, whatever the command thought of its run.
      {">&-",
       {"config", "get"},
       1,
       "Error: could not write standard output: Bad file descriptor",
       "foo\n"},
      {">/dev/full",
       {"config", "get"},
       1,
       "Error: could not write standard output: No space left on device",
       "foo\n"},
      {">&-", {"--help"}, 1, "Error: could not write standard output", "foo\n"},
      // Nothing written, nothing lost.
      {">&- 2>&-",
       {"txt", "replace", "foo", "bar", "--src", "s.txt", "--dst", "d.txt"},
       0,
       "",
       "bar\n"},
      // A closed standard input is not an empty one, and never the destination itself.
      {"<&-",
       {"txt", "replace", "foo", "bar", "--dst", "d.txt"},
       1,
       "read standard input: bad file descriptor",
       "foo\n"},
      {"<&- >&-",
       {"txt", "replace", "foo", "bar", "--src", "s.txt", "--dst", "d.txt"},
       0,
       "",
       "bar\n"},
      {"2>&-", {"config", "get"}, 0, "", "foo\n"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    testing::WriteFile(sb.Path("s.txt"), "foo\n");
    testing::WriteFile(sb.Path("d.txt"), "foo\n");
    std::string line = platform::ShellQuote(QovBinary());
    for (const auto& w : c.words) line += " " + platform::ShellQuote(w);
    auto r = sb.RunProgram({"bash", "-c", line + " " + c.redirections});
    std::string label = line + " " + c.redirections;
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    if (c.err_part.empty()) {
      EXPECT_EQ(r.err, "") << label;
    } else {
      EXPECT_THAT(r.err, HasSubstr(c.err_part)) << label;
    }
    EXPECT_EQ(testing::ReadFileOrEmpty(sb.Path("d.txt")), c.dst_after) << label;
  }
}

// Context names as a kubeconfig may hold them: one that is a command substitution, one with
// the colons and blank of a cloud provider's name.
constexpr char kHostileKubeconfig[] = R"yaml(apiVersion: v1
kind: Config
clusters:
- name: c
  cluster: {server: "https://127.0.0.1:9"}
users:
- name: u
  user: {}
contexts:
- name: "prod$(touch X)"
  context: {cluster: c, user: u}
- name: "arn:aws:eks:eu-west-1:1:cluster/a b"
  context: {cluster: c, user: u}
current-context: "arn:aws:eks:eu-west-1:1:cluster/a b"
)yaml";

// bash's completion function, called with the words bash itself makes of a line (it cuts at "="
// and ":"); what it answers is then parsed by bash as the rest of a command line.
TEST(RootTest, BashCompletionInsertsCandidatesAsOneShellWord) {
  Sandbox sb;
  testing::WriteFile(sb.home() + "/.kube/config", kHostileKubeconfig);
  testing::WriteFile(sb.Path("somefile.txt"), "");
  auto script = sb.Run({"completion", "bash"});
  ASSERT_EQ(script.status, 0);
  testing::WriteFile(sb.Path("qov.bash"), script.out);

  struct Case {
    std::string line;
    std::vector<std::string> words;  // as bash cuts the line
    std::string replies;             // COMPREPLY, each followed by ","
  } cases[] = {
      {"qov pa", {"qov", "pa"}, "packages,"},
      {"qov config get up", {"qov", "config", "get", "up"}, "uploads,"},
      {"qov config set Uploads pastebin",
       {"qov", "config", "set", "Uploads", "pastebin"},
       "pastebinUrl,"},
      // `get` finds groups only as written, so its completion does the same.
      {"qov config get Uploads ", {"qov", "config", "get", "Uploads", ""}, ""},
      // Commands that take no file names offer none.
      {"qov config get uploads pastebinUrl ",
       {"qov", "config", "get", "uploads", "pastebinUrl", ""},
       ""},
      {"qov txt replace a b --src some",
       {"qov", "txt", "replace", "a", "b", "--src", "some"},
       "somefile.txt,"},
      {"qov packages --backend=fl", {"qov", "packages", "--backend", "=", "fl"}, "flatpak,"},
      {"qov packages -b fl", {"qov", "packages", "-b", "fl"}, "flatpak,"},
      {"qov k usecontext pro", {"qov", "k", "usecontext", "pro"}, "prod\\$\\(touch\\ X\\),"},
      {"qov k usecontext arn:aws:eks:eu",
       {"qov", "k", "usecontext", "arn", ":", "aws", ":", "eks", ":", "eu"},
       "eu-west-1:1:cluster/a\\ b,"},
  };
  std::string probe =
      "source ./qov.bash\n"
      "fn=$(complete -p qov | sed -E 's/.*-F ([^ ]+) .*/\\1/')\n"
      "probe() { COMP_LINE=$1; COMP_POINT=${#1}; shift; COMP_WORDS=(\"$@\");\n"
      "  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMPREPLY=();\n"
      // What bash hands the function: the text readline replaces, after the last cut.
      "  text=${COMP_WORDS[COMP_CWORD]}; [[ $text =~ ^[=:]+$ ]] && text=;\n"
      "  $fn qov \"$text\" \"${COMP_WORDS[COMP_CWORD-1]}\" 2>/dev/null;\n"
      "  for r in \"${COMPREPLY[@]}\"; do printf '%s,' \"$r\"; done; echo; }\n";
  for (const auto& c : cases) {
    probe += "probe " + platform::ShellQuote(c.line);
    for (const auto& w : c.words) probe += " " + platform::ShellQuote(w);
    probe += "\n";
  }
  // The line as completed, read back by bash: the name arrives whole and nothing runs.
  probe +=
      "probe 'qov k usecontext pro' qov k usecontext pro >/dev/null\n"
      "eval \"set -- qov k usecontext ${COMPREPLY[0]}\"; printf '[%s]' \"$@\"; echo\n";
  std::string dir = std::string(QovBinary()).substr(0, std::string(QovBinary()).rfind('/'));
  auto r = sb.RunProgram({"bash", "-c", "PATH=" + dir + ":$PATH\n" + probe});
  EXPECT_EQ(r.status, 0) << r.err;

  std::vector<std::string> got;
  for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    got.push_back(r.out.substr(at, nl - at));
  }
  ASSERT_EQ(got.size(), std::size(cases) + 1) << r.out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i], cases[i].replies) << cases[i].line;
  }
  EXPECT_EQ(got.back(), "[qov][k][usecontext][prod$(touch X)]");
  EXPECT_FALSE(std::filesystem::exists(sb.Path("X")));
}

// The same hostile name completed by each shell's own line editor, then run: the program gets
// the name as it is in the file and no command inside it runs.
TEST(RootTest, InteractiveShellsQuoteCompletedNames) {
  for (const auto& shell : testing::InteractiveShells()) {
    Sandbox sb;
    testing::WriteFile(sb.home() + "/.kube/config", kHostileKubeconfig);
    testing::WriteFile(sb.Path("somefile.txt"), "");
    std::string args_file = sb.Path("args");
    auto started = testing::StartCompletingShell(sb, shell, args_file, 160, 20);
    if (started == nullptr) continue;
    testing::TmuxSession& session = *started;
    std::string screen;
    // File names where the command takes one.
    session.Type("qov txt replace a b --src some");
    session.Keys({"Tab"});
    EXPECT_TRUE(session.WaitFor("--src somefile.txt", &screen)) << shell.name << "\n" << screen;
    session.Keys({"C-u"});

    session.Type("qov k usecontext pro");
    session.Keys({"Tab"});
    EXPECT_TRUE(session.WaitFor("usecontext prod", &screen)) << shell.name << "\n" << screen;
    session.Keys({"Enter"});
    for (int i = 0; i < 300 && !std::filesystem::exists(args_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(testing::ReadFileOrEmpty(args_file), "[k][usecontext][prod$(touch X)]")
        << shell.name << "\n"
        << session.Capture();
    EXPECT_FALSE(std::filesystem::exists(sb.Path("X"))) << shell.name;
  }
}

// --version and the version command print the version the build wrote (the one the package
// carries) and nothing else; a surplus word is refused like any other.
TEST(RootTest, VersionIsPrintedByTheFlagAndTheCommand) {
  std::string version = testing::ReadFileOrEmpty(
      (std::filesystem::path(QovBinary()).parent_path() / "version.txt").string());
  ASSERT_THAT(version, ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+(\\+git[A-Za-z0-9.]+)?\n"));
  Sandbox sb;
  for (const auto& words : {std::vector<std::string>{"--version"}, {"version"}}) {
    auto r = sb.Run(words);
    EXPECT_EQ(r.status, 0) << words[0];
    EXPECT_EQ(r.out, "qov " + version) << words[0];
    EXPECT_EQ(r.err, "") << words[0];
  }
  struct Case {
    std::vector<std::string> words;
    std::string usage;
  } refused[] = {{{"--version", "extra"}, "Usage:\n  qov [command]\n"},
                 {{"version", "extra"}, "Usage:\n  qov version [flags]\n"}};
  for (const auto& c : refused) {
    auto r = sb.Run(c.words);
    EXPECT_EQ(r.status, 1) << c.words[0];
    EXPECT_EQ(r.out, "") << c.words[0];
    EXPECT_THAT(r.err, StartsWith("Error: accepts 0 arg(s), received 1\n" + c.usage)) << c.words[0];
  }
}

// The manual's FILES section names every file qov keeps, the state of `kubectl ... -` too, as
// the manual shows it.
TEST(RootTest, ManualNamesEveryFileQovKeeps) {
  Sandbox sb;
  auto roff = sb.Run({"__manpage"});
  ASSERT_EQ(roff.status, 0) << roff.err;
  testing::WriteFile(sb.Path("qov.1"), roff.out);
  auto shown = sb.RunProgram({"man", "-l", "-P", "cat", sb.Path("qov.1")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string text = shown.out;
  auto files = text.find("FILES\n");
  auto environment = text.find("ENVIRONMENT\n");
  ASSERT_NE(files, std::string::npos) << text;
  ASSERT_NE(environment, std::string::npos) << text;
  const std::string section = text.substr(files, environment - files);
  for (const char* file : {"~/.qov/settings.yaml", "~/.qov/aliases.yaml", "~/.qov/.aliasrc",
                           "~/.qov/kube-previous.json"}) {
    EXPECT_THAT(section, HasSubstr(file)) << section;
  }
  EXPECT_THAT(section, HasSubstr("deleting it only forgets where -"));
}

}  // namespace
}  // namespace qov
