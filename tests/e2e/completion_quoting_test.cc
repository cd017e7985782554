// Completion in bash, zsh and fish, each driven through its own line editor under tmux: a word
// typed with quotes or backslashes completes as the shell reads it, file names complete where a
// command takes one, and the completed line, when run, hands the program the name as it is and
// runs nothing inside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/shell.h"
#include "testing/sandbox.h"
#include "tui/tmux_session.h"

namespace qov {
namespace {

using testing::Sandbox;

constexpr char kKubeconfig[] = R"yaml(apiVersion: v1
kind: Config
clusters:
- name: c
  cluster: {server: "https://127.0.0.1:9"}
users:
- name: u
  user: {}
contexts:
- name: "my context"
  context: {cluster: c, user: u}
- name: "prod$(touch X)"
  context: {cluster: c, user: u}
- name: 'c:\dir'
  context: {cluster: c, user: u}
- name: "it's"
  context: {cluster: c, user: u}
- name: "bang!x`touch Y`"
  context: {cluster: c, user: u}
current-context: "my context"
)yaml";

struct Shell {
  std::string name;
  std::vector<std::string> argv;
  std::string setup;  // typed first
};

const Shell kShells[] = {
    {"bash", {"bash", "--noprofile", "--norc", "-i"}, "PS1='$ '; source ./qov.bash"},
    {"zsh",
     {"zsh", "-f", "-i"},
     "autoload -U compinit && compinit -u -D && source ./qov.zsh; PS1='$ '"},
    // Autosuggestions would show a completion before Tab is pressed.
    {"fish",
     {"fish", "--no-config", "-i"},
     "source ./qov.fish; set -g fish_autosuggestion_enabled 0; "
     "function fish_prompt; echo -n '$ '; end"},
};

// A parameter's name in test output.
void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

// The last prompt line on the screen.
std::string PromptLine(const std::string& screen) {
  std::string last;
  for (size_t at = 0, nl; at < screen.size(); at = nl + 1) {
    nl = screen.find('\n', at);
    if (nl == std::string::npos) nl = screen.size();
    std::string line = screen.substr(at, nl - at);
    if (line.starts_with("$ ")) last = line;
  }
  return last;
}

// One test per shell, so that the three run side by side.
class CompletionQuotingTest : public ::testing::TestWithParam<Shell> {};

TEST_P(CompletionQuotingTest, TypedQuotesAndEscapesCompleteAndNothingRuns) {
  const Shell& shell = GetParam();
  struct Case {
    std::string typed;  // then Tab, then Enter
    std::string args;   // what the program then gets, "~" for the home directory
  } cases[] = {
      {"qov k usecontext my\\ c", "[k][usecontext][my context]"},
      {"qov k usecontext 'my", "[k][usecontext][my context]"},
      {"qov k usecontext \"my", "[k][usecontext][my context]"},
      {"qov k usecontext prod\\$", "[k][usecontext][prod$(touch X)]"},
      {"qov k usecontext \"pro", "[k][usecontext][prod$(touch X)]"},
      {"qov k usecontext 'it", "[k][usecontext][it's]"},
      {"qov k usecontext c:", "[k][usecontext][c:\\dir]"},
      {"qov k usecontext \"c:", "[k][usecontext][c:\\dir]"},
      {"qov k usecontext ban", "[k][usecontext][bang!x`touch Y`]"},
      {"qov k usecontext \"ban", "[k][usecontext][bang!x`touch Y`]"},
      {"qov k usecontext 'ban", "[k][usecontext][bang!x`touch Y`]"},
      {"qov packages --backend='fl", "[packages][--backend=flatpak]"},
      {"qov txt replace a b --src ~/.ba", "[txt][replace][a][b][--src][~/.backup.env]"},
      {"qov txt replace a b --src=some", "[txt][replace][a][b][--src=somefile.txt]"},
      {"qov txt replace a b --src='some", "[txt][replace][a][b][--src=somefile.txt]"},
      {"qov secenv file add -e dev cert some", "[secenv][file][add][-e][dev][cert][somefile.txt]"},
      {"qov secenv file get -e dev cert --out some",
       "[secenv][file][get][-e][dev][cert][--out][somefile.txt]"},
      {"qov secenv import -e dev some", "[secenv][import][-e][dev][somefile.txt]"},
      {"qov uploads pastebin -q some", "[uploads][pastebin][-q][somefile.txt]"},
  };
  if (!std::filesystem::exists("/usr/bin/" + shell.name) &&
      !std::filesystem::exists("/bin/" + shell.name)) {
    FAIL() << shell.name << " is not installed (scripts/deps.sh installs it)";
  }
  Sandbox sb;
  testing::WriteFile(sb.home() + "/.kube/config", kKubeconfig);
  testing::WriteFile(sb.home() + "/.backup.env", "");
  testing::WriteFile(sb.Path("somefile.txt"), "");
  auto script = sb.Run({"completion", shell.name});
  ASSERT_EQ(script.status, 0);
  testing::WriteFile(sb.Path("qov." + shell.name), script.out);
  // `qov` answers completion requests itself and otherwise writes down the words it got.
  const std::string args_file = sb.Path("args");
  sb.AddStub("qov", "#!/bin/sh\n[ \"$1\" = __complete ] && exec " +
                        platform::ShellQuote(QOV_BINARY) + " \"$@\"\nprintf '[%s]' \"$@\" > " +
                        platform::ShellQuote(args_file) + ".part && mv " +
                        platform::ShellQuote(args_file) + ".part " +
                        platform::ShellQuote(args_file) + "\n");
  auto env = sb.env();
  env["PWD"] = sb.dir().path();
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", sb.dir().path()};
  argv.insert(argv.end(), shell.argv.begin(), shell.argv.end());
  testing::TmuxSession session(argv, env, 200, 30);
  session.Type(shell.setup + "; echo RE''ADY");
  session.Keys({"Enter"});
  std::string screen;
  ASSERT_TRUE(session.WaitFor("READY", &screen)) << shell.name << "\n" << screen;

  for (const Case& c : cases) {
    std::filesystem::remove(args_file);
    session.Keys({"C-l"});
    session.Type(c.typed);
    ASSERT_TRUE(session.WaitFor("$ " + c.typed)) << shell.name << ": " << c.typed;
    session.Keys({"Tab"});
    // Run the line once the completion has changed it and it has stayed so for two more looks
    // (a shell may draw a completion in more than one step).
    bool completed = false;
    std::string line = "$ " + c.typed;
    int unchanged = 0;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         unchanged < 2 && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string shown = PromptLine(session.Capture());
      unchanged = completed && shown == line ? unchanged + 1 : 0;
      completed = completed || shown != "$ " + c.typed;
      line = shown;
    }
    if (!completed) {
      ADD_FAILURE() << shell.name << ": " << c.typed << " did not complete\n" << session.Capture();
      session.Keys({"C-c"});
      continue;
    }
    session.Keys({"Enter"});
    for (int i = 0; i < 300 && !std::filesystem::exists(args_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string want = c.args;
    if (auto at = want.find("[~/"); at != std::string::npos) want.replace(at + 1, 1, sb.home());
    EXPECT_EQ(testing::ReadFileOrEmpty(args_file), want)
        << shell.name << ": " << c.typed << "\ncompleted to: " << line << "\n"
        << session.Capture();
  }
  EXPECT_FALSE(std::filesystem::exists(sb.Path("X"))) << shell.name;
  EXPECT_FALSE(std::filesystem::exists(sb.Path("Y"))) << shell.name;
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionQuotingTest, ::testing::ValuesIn(kShells),
                         [](const ::testing::TestParamInfo<Shell>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace qov
