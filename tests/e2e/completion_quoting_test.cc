// Completion in bash, zsh and fish, each driven through its own line editor under tmux: a word
// typed with quotes or backslashes completes as the shell reads it, file names complete where a
// command takes one, and the completed line, when run, hands the program the name as it is and
// runs nothing inside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/interactive_shell.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using testing::InteractiveShell;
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
- name: "tab\tinside"
  context: {cluster: c, user: u}
- name: "tabby"
  context: {cluster: c, user: u}
current-context: "my context"
)yaml";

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
class CompletionQuotingTest : public ::testing::TestWithParam<InteractiveShell> {};

TEST_P(CompletionQuotingTest, TypedQuotesAndEscapesCompleteAndNothingRuns) {
  const InteractiveShell& shell = GetParam();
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
      // tab_cuts_the_name: a name holding a tab is no candidate, or the shells would offer
      // what precedes the tab ("tab", which "tabby" shares) and insert that.
      {"qov k usecontext ta", "[k][usecontext][tabby]"},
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
  Sandbox sb;
  testing::WriteFile(sb.home() + "/.kube/config", kKubeconfig);
  testing::WriteFile(sb.home() + "/.backup.env", "");
  testing::WriteFile(sb.Path("somefile.txt"), "");
  const std::string args_file = sb.Path("args");
  auto started = testing::StartCompletingShell(sb, shell, args_file, 200, 30);
  ASSERT_NE(started, nullptr);
  testing::TmuxSession& session = *started;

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

INSTANTIATE_TEST_SUITE_P(Shells, CompletionQuotingTest,
                         ::testing::ValuesIn(testing::InteractiveShells()),
                         [](const ::testing::TestParamInfo<InteractiveShell>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace qov
