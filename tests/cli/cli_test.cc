#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command.h"
#include "cli/internal.h"

namespace qov::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// A small tree shaped like the program's: a root, a group with persistent flags, and leaves.
struct Tree {
  Command root;
  Command* group;
  Command* leaf;
  Command* other;
  Args got_args;
  std::string ran;

  Tree() {
    root.use = "tool";
    group = root.AddCommand();
    group->use = "packages [command] [flags]";
    group->aliases = {"pkg", "p"};
    group->short_help = "packages";
    group->PersistentFlags().Bool("yes", "y", false, "Assume yes");
    group->PersistentFlags().String("backend", "b", "auto", "Backend");
    leaf = group->AddCommand();
    leaf->use = "install";
    leaf->aliases = {"i", "add"};
    leaf->short_help = "Install";
    leaf->Flags().Int("count", "c", 0, "How many");
    leaf->Flags().Bool("no", "n", false, "No");
    leaf->run = [this](Command& cmd, const Args& args) {
      ran = cmd.Name();
      got_args = args;
    };
    other = group->AddCommand();
    other->use = "info";
    other->aliases = {"i", "show"};
    other->short_help = "Info";
    other->args = ExactArgs(1);
    other->run = [this](Command& cmd, const Args& args) {
      ran = cmd.Name();
      got_args = args;
    };
    Command* config = root.AddCommand();
    config->use = "config";
    config->short_help = "Configuration";
  }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome Run(const Args& words) {
    CaptureStdout();
    CaptureStderr();
    int status = root.Execute(words);
    return {status, GetCapturedStdout(), GetCapturedStderr()};
  }
};

TEST(ArgsRuleTest, Messages) {
  Command cmd;
  struct Case {
    ArgsRule rule;
    size_t n;
    std::optional<std::string> want;
  } cases[] = {
      {ExactArgs(3), 2, "accepts 3 arg(s), received 2"},
      {ExactArgs(3), 3, std::nullopt},
      {MaximumNArgs(2), 3, "accepts at most 2 arg(s), received 3"},
      {MaximumNArgs(2), 0, std::nullopt},
      {MinimumNArgs(2), 1, "requires at least 2 arg(s), only received 1"},
      {MinimumNArgs(2), 5, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rule(cmd, Args(c.n, "x")), c.want) << c.n;
  }
}

TEST(ParseTest, FlagsAnywhereAmongTheWords) {
  struct Case {
    Args words;
    std::string ran;
    Args args;
    std::string backend;
    bool yes;
    std::string count;
  } cases[] = {
      // Persistent flags of the group before the subcommand word.
      {{"packages", "-b", "flatpak", "install", "gimp"},
       "install",
       {"gimp"},
       "flatpak",
       false,
       "0"},
      {{"pkg", "--backend=apt", "-y", "i", "a", "b"}, "install", {"a", "b"}, "apt", true, "0"},
      // Grouped boolean shorthands, and a value glued to its shorthand.
      {{"p", "install", "-yn", "-c5", "x"}, "install", {"x"}, "auto", true, "5"},
      {{"p", "install", "x", "--count", "0x10", "--yes=false"},
       "install",
       {"x"},
       "auto",
       false,
       "16"},
      // After "--" every word is an argument.
      {{"p", "install", "--", "-y", "--count"}, "install", {"-y", "--count"}, "auto", false, "0"},
      // A shared alias goes to the command registered first.
      {{"p", "i", "-b", "x"}, "install", {}, "x", false, "0"},
      {{"p", "show", "bash"}, "info", {"bash"}, "auto", false, "0"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto r = t.Run(c.words);
    std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 0) << words << r.err;
    EXPECT_EQ(t.ran, c.ran) << words;
    EXPECT_EQ(t.got_args, c.args) << words;
    EXPECT_EQ(t.group->LookupFlag("backend")->value(), c.backend) << words;
    EXPECT_EQ(t.group->LookupFlag("yes")->GetBool(), c.yes) << words;
    EXPECT_EQ(t.leaf->LookupFlag("count")->value(), c.count) << words;
  }
}

TEST(ParseTest, FlagChangedOnlyWhenGiven) {
  Tree t;
  t.Run({"p", "install", "--yes=false"});
  EXPECT_TRUE(t.leaf->FlagChanged("yes"));
  EXPECT_FALSE(t.leaf->FlagChanged("backend"));
}

TEST(ParseTest, Errors) {
  struct Case {
    Args words;
    std::string first_line;
    std::string usage_of;
  } cases[] = {
      {{"p", "install", "--nope"}, "Error: unknown flag: --nope", "tool packages install"},
      {{"p", "install", "-yz"},
       "Error: unknown shorthand flag: 'z' in -yz",
       "tool packages install"},
      {{"p", "install", "-c", "abc"},
       "Error: invalid argument \"abc\" for \"-c, --count\" flag: strconv.ParseInt: parsing "
       "\"abc\": invalid syntax",
       "tool packages install"},
      {{"p", "install", "--backend"},
       "Error: flag needs an argument: --backend",
       "tool packages install"},
      {{"p", "info"}, "Error: accepts 1 arg(s), received 0", "tool packages info"},
      {{"p", "info", "--yes=maybe", "x"},
       "Error: invalid argument \"maybe\" for \"-y, --yes\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax",
       "tool packages info"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto r = t.Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    EXPECT_THAT(r.err, HasSubstr("Usage:\n  " + c.usage_of));
    EXPECT_EQ(t.ran, "");
  }
}

TEST(DispatchTest, UnknownRootCommandSuggests) {
  Tree t;
  auto r = t.Run({"pakages"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: unknown command \"pakages\" for \"tool\"\n\nDid you mean this?\n\tpackages\n\n"
            "Run 'tool --help' for usage.\n");

  r = t.Run({"zzz"});
  EXPECT_EQ(r.err, "Error: unknown command \"zzz\" for \"tool\"\nRun 'tool --help' for usage.\n");
}

TEST(DispatchTest, GroupsShowHelpForUnknownOrMissingWords) {
  for (Args words :
       {Args{"packages"}, Args{"packages", "nosuch"}, Args{"p", "-h"}, Args{"help", "packages"}}) {
    Tree t;
    auto r = t.Run(words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("Usage:\n  tool packages [command]\n"));
    EXPECT_THAT(r.out,
                HasSubstr("Available Commands:\n  info        Info\n  install     Install\n"));
  }
}

TEST(HelpTest, LayoutOfALeaf) {
  Tree t;
  auto r = t.Run({"p", "install", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Install\n\n"
            "Usage:\n  tool packages install [flags]\n\n"
            "Aliases:\n  install, i, add\n\n"
            "Flags:\n"
            "  -c, --count int   How many\n"
            "  -h, --help        help for install\n"
            "  -n, --no          No\n\n"
            "Global Flags:\n"
            "  -b, --backend string   Backend (default \"auto\")\n"
            "  -y, --yes              Assume yes\n");
}

TEST(HelpTest, RootListsCommandsSortedWithBuiltIns) {
  Tree t;
  auto r = t.Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Available Commands:\n"
                               "  completion  Generate the autocompletion script for the specified "
                               "shell\n"
                               "  config      Configuration\n"
                               "  help        Help about any command\n"
                               "  packages    packages\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("__complete")));
}

TEST(CompletionTest, Candidates) {
  struct Case {
    Args words;
    std::vector<std::string> want;
  } cases[] = {
      {{"pa"}, {"packages\tpackages"}},
      {{"packages", "in"}, {"info\tInfo", "install\tInstall"}},
      {{"p", "install", "--co"}, {"--count\tHow many"}},
      {{"p", "-b", "install", "--b"}, {"--backend\tBackend"}},
  };
  for (const auto& c : cases) {
    Tree t;
    Args words = {"__complete"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = t.Run(words);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(r.out.substr(at, nl - at));
    }
    EXPECT_EQ(lines, c.want) << ::testing::PrintToString(c.words);
  }
}

TEST(CompletionTest, FlagValues) {
  Tree t;
  t.group->RegisterFlagCompletion("backend", [](Command&, const Args&, std::string_view) {
    return std::vector<std::string>{"apt", "apk", "dnf"};
  });
  auto r = t.Run({"__complete", "p", "install", "--backend", "ap"});
  EXPECT_EQ(r.out, "apt\napk\n");
  r = t.Run({"__complete", "p", "install", "--backend=d"});
  EXPECT_EQ(r.out, "--backend=dnf\n");
}

TEST(SuggestTest, EditDistanceIgnoresCase) {
  EXPECT_EQ(internal::EditDistance("kitten", "sitting"), 3);
  EXPECT_EQ(internal::EditDistance("CONFIG", "config"), 0);
  EXPECT_EQ(internal::EditDistance("", "abc"), 3);
}

}  // namespace
}  // namespace qov::cli
