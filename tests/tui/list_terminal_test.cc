// The list on a real terminal (a tmux pane): what it draws, real keys and mouse sequences, and
// the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "testing/sandbox.h"
#include "testing/tmux_session.h"

namespace qov::testing {
namespace {

std::map<std::string, std::string> Env() {
  return {{"PATH", testing::SearchPath()}, {"LANG", "C.UTF-8"}};
}

std::vector<std::string> Demo(std::vector<std::string> args) {
  args.insert(args.begin(), TUI_LIST_DEMO);
  return args;
}

// Runs the demo with items A and B until it has drawn, then types `keys`; returns what it
// printed after closing the list, and checks the terminal was given back.
std::string ChooseWith(const std::vector<std::string>& keys) {
  TmuxSession tmux(Demo({"A", "on cluster", "B", ""}), Env());
  EXPECT_TRUE(tmux.WaitFor("Press to exit"));
  tmux.Keys(keys);
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_FALSE(tmux.AlternateScreen());
  std::string screen = tmux.Capture();
  size_t at = screen.find("chosen:");
  return at == std::string::npos ? screen : screen.substr(at, screen.find('\n', at) - at);
}

TEST(ListTerminalTest, DrawsMainAndSecondaryLinesAndTheShortcut) {
  TmuxSession tmux(Demo({"A", "https://s:6443 (ns: N)", "B", "", "日本\x1b[31mred", "tab\there"}),
                   Env(), 40, 10);
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
  EXPECT_TRUE(tmux.AlternateScreen());
  EXPECT_EQ(screen,
            "    A\n"
            "    https://s:6443 (ns: N)\n"
            "    B\n"
            "\n"
            "    日本?[31mred\n"
            "    tab?here\n"
            "(q) Exit\n"
            "    Press to exit\n"
            "\n"
            "\n");
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST(ListTerminalTest, KeysChooseItems) {
  struct Case {
    std::vector<std::string> keys;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {{"Enter"}, "chosen: [A]"},
      {{"Down", "Enter"}, "chosen: [B]"},
      {{"j", "j", "k", "Enter"}, "chosen: [B]"},
      {{"Up", "Enter"}, "chosen:"},  // wraps to Exit
      {{"End", "Home", "Enter"}, "chosen: [A]"},
      {{"PageDown", "Enter"}, "chosen:"},
      {{"q"}, "chosen:"},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const auto& k : c.keys) keys += k + " ";
    EXPECT_EQ(ChooseWith(c.keys), c.printed) << keys;
  }
}

TEST(ListTerminalTest, MouseClickAndWheel) {
  {
    TmuxSession tmux(Demo({"--mouse", "A", "a", "B", "b"}), Env());
    ASSERT_TRUE(tmux.WaitFor("Press to exit"));
    tmux.Click(6, 3);  // the secondary line of B
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_TRUE(tmux.WaitFor("chosen: [B]"));
    EXPECT_FALSE(tmux.AlternateScreen());
    EXPECT_FALSE(tmux.MouseReporting());
  }
  {
    TmuxSession tmux(Demo({"--mouse", "A", "a", "B", "b"}), Env());
    ASSERT_TRUE(tmux.WaitFor("Press to exit"));
    tmux.Wheel(false, 0, 0);
    tmux.Wheel(false, 0, 0);
    tmux.Wheel(true, 0, 0);
    tmux.Keys({"Enter"});
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_TRUE(tmux.WaitFor("chosen: [B]"));
  }
}

TEST(ListTerminalTest, FollowsResizes) {
  std::vector<std::string> args{"--keep-open"};
  for (int i = 0; i < 12; ++i) {
    args.push_back("item" + std::to_string(i));
    args.push_back("");
  }
  TmuxSession tmux(Demo(args), Env(), 40, 6);
  ASSERT_TRUE(tmux.WaitFor("item2"));
  tmux.Keys({"End"});
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
  EXPECT_EQ(screen.find("item0"), std::string::npos) << screen;

  tmux.Resize(40, 30);
  ASSERT_TRUE(tmux.WaitFor("item0", &screen));
  EXPECT_NE(screen.find("Press to exit"), std::string::npos) << screen;
  tmux.Keys({"Enter"});  // End left Exit highlighted
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_FALSE(tmux.AlternateScreen());
}

TEST(ListTerminalTest, ExitFromAnActionLeavesItsOutputOnTheNormalScreen) {
  TmuxSession tmux(Demo({"--exit-in-action", "3", "A", "a"}), Env());
  ASSERT_TRUE(tmux.WaitFor("Press to exit"));
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitExit(), 3);
  EXPECT_FALSE(tmux.AlternateScreen());
  EXPECT_TRUE(tmux.WaitFor("action for A failed"));
}

TEST(ListTerminalTest, SignalsGiveTheTerminalBack) {
  struct Case {
    std::string name;
    int signal;  // sent with kill, or 0 for Ctrl-C typed
  };
  for (const Case& c : std::vector<Case>{{"ctrl-c", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}}) {
    TmuxSession tmux(Demo({"--mouse", "A", "a"}), Env());
    ASSERT_TRUE(tmux.WaitFor("Press to exit")) << c.name;
    if (c.signal == 0) {
      tmux.Keys({"C-c"});
    } else {
      ASSERT_EQ(kill(tmux.Pid(), c.signal), 0) << c.name;
    }
    EXPECT_EQ(tmux.WaitExit(), 128 + (c.signal == 0 ? SIGINT : c.signal)) << c.name;
    EXPECT_FALSE(tmux.AlternateScreen()) << c.name;
    EXPECT_FALSE(tmux.MouseReporting()) << c.name;
  }
}

TEST(ListTerminalTest, RefusesWithoutATerminal) {
  RunResult piped = RunWithEnv(Demo({"A", "a"}), Env());
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.err, "cannot show the list: standard input is not a terminal\n");
  EXPECT_EQ(piped.out, "");

  TmuxSession tmux({"sh", "-c", std::string(TUI_LIST_DEMO) + " A a > /dev/null"}, Env());
  EXPECT_EQ(tmux.WaitExit(), 2);
  EXPECT_TRUE(tmux.WaitFor("standard output is not a terminal"));
  EXPECT_FALSE(tmux.AlternateScreen());

  struct Case {
    std::string term;
    std::string message;
  };
  for (const Case& c :
       std::vector<Case>{{"no-such-terminal", "cannot use the terminal type \"no-such-terminal\""},
                         {"dumb", "the terminal type \"dumb\" cannot move the cursor"}}) {
    auto env = Env();
    env["TERM"] = c.term;
    // ncurses 6.4 does not free its pre-screen when newterm fails; not ours to report.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    TmuxSession unknown(Demo({"A", "a"}), env);
    EXPECT_EQ(unknown.WaitExit(), 2) << c.term;
    EXPECT_TRUE(unknown.WaitFor(c.message)) << c.term;
  }
}

}  // namespace
}  // namespace qov::testing
