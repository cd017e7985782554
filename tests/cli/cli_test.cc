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
    Command* get = config->AddCommand();
    get->use = "get";
    get->run = [this](Command& cmd, const Args&) { ran = cmd.Name(); };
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
      {{"p", "install", "x", "--count", "010", "--yes=false"},
       "install",
       {"x"},
       "auto",
       false,
       "10"},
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
       "Error: invalid argument \"abc\" for \"-c, --count\" flag: not a whole number in decimal "
       "digits",
       "tool packages install"},
      {{"p", "install", "--backend"},
       "Error: flag needs an argument: --backend",
       "tool packages install"},
      {{"p", "info"}, "Error: accepts 1 arg(s), received 0", "tool packages info"},
      {{"p", "info", "--yes=maybe", "x"},
       "Error: invalid argument \"maybe\" for \"-y, --yes\" flag: not a boolean: use true or "
       "false",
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

TEST(ParseTest, IntegerFlagsTakeSignedDecimalDigitsOnly) {
  constexpr char kOutOfRange[] =
      "out of range: the value must lie between -9223372036854775808 and 9223372036854775807";
  constexpr char kNotDecimal[] = "not a whole number in decimal digits";
  struct Case {
    std::string text;
    std::string value_or_error;
  } cases[] = {
      {"010", "10"},
      {"+7", "7"},
      {"-0", "0"},
      {"-12", "-12"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", kOutOfRange},
      {"-9223372036854775809", kOutOfRange},
      {"00000000000000000000000000000001", "1"},
      {"0x10", kNotDecimal},
      {"0b1", kNotDecimal},
      {"1e3", kNotDecimal},
      {"1_000", kNotDecimal},
      {" 5", kNotDecimal},
      {"5 ", kNotDecimal},
      {"", kNotDecimal},
      {"-", kNotDecimal},
      {"+-5", kNotDecimal},
      {"--5", kNotDecimal},
      {"\u0665", kNotDecimal},  // an Arabic-Indic digit five
  };
  for (const auto& c : cases) {
    FlagSet flags;
    Flag& f = flags.Int("n", "", 3, "");
    auto set = f.Set(c.text);
    EXPECT_EQ(set ? f.value() : set.error(), c.value_or_error) << c.text;
    if (!set) {
      EXPECT_EQ(f.value(), "3") << c.text;
      EXPECT_FALSE(f.changed()) << c.text;
    }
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

  // The framework's own commands are never suggested: "hepl" names no group.
  r = t.Run({"hepl"});
  EXPECT_EQ(r.err, "Error: unknown command \"hepl\" for \"tool\"\nRun 'tool --help' for usage.\n");
}

TEST(DispatchTest, UnknownWordUnderAnyGroupIsAnError) {
  struct Case {
    Args words;
    std::string err;
  } cases[] = {
      {{"packages", "instal", "x"},
       "Error: unknown command \"instal\" for \"tool packages\"\n\nDid you mean this?\n"
       "\tinstall\n\nRun 'tool packages --help' for usage.\n"},
      // Flags of the group may come first; a mistyped word still fails.
      {{"p", "-y", "inf"},
       "Error: unknown command \"inf\" for \"tool packages\"\n\nDid you mean this?\n"
       "\tinfo\n\nRun 'tool packages --help' for usage.\n"},
      {{"config", "nosuch"},
       "Error: unknown command \"nosuch\" for \"tool config\"\nRun 'tool config --help' for "
       "usage.\n"},
      // A group inside a group behaves the same.
      {{"p", "repo", "ad"},
       "Error: unknown command \"ad\" for \"tool packages repo\"\n\nDid you mean this?\n"
       "\tadd\n\nRun 'tool packages repo --help' for usage.\n"},
      {{"completion", "tcsh"},
       "Error: unknown command \"tcsh\" for \"tool completion\"\n\nDid you mean this?\n\tbash\n"
       "\tzsh\n\tfish\n\nRun 'tool completion --help' for usage.\n"},
  };
  for (const auto& c : cases) {
    Tree t;
    Command* repo = t.group->AddCommand();
    repo->use = "repo";
    Command* add = repo->AddCommand();
    add->use = "add";
    add->run = [&t](Command& cmd, const Args&) { t.ran = cmd.Name(); };

    auto r = t.Run(c.words);
    std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 1) << words;
    EXPECT_EQ(r.out, "") << words;
    EXPECT_EQ(r.err, c.err) << words;
    EXPECT_EQ(t.ran, "") << words;
  }
}

TEST(DispatchTest, GroupsShowHelpWhenGivenNoWord) {
  for (Args words :
       {Args{"packages"}, Args{"p", "-y"}, Args{"p", "-h"}, Args{"help", "packages"}}) {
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

// The lines "__complete" prints: candidates, then ":files" where file names fit.
std::vector<std::string> CompletionLines(Tree& t, const Args& typed) {
  Args words = {"__complete"};
  words.insert(words.end(), typed.begin(), typed.end());
  auto r = t.Run(words);
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(r.out.substr(at, nl - at));
  }
  return lines;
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
    EXPECT_EQ(CompletionLines(t, c.words), c.want) << ::testing::PrintToString(c.words);
  }
}

// A command whose words are a command line of its own (secenv exec): our flags stand before its
// first word; from it on every word is an argument, for a run and for completion alike.
TEST(CompletionTest, FlagsEndAtTheFirstWordWhereTheCommandSaysSo) {
  Tree t;
  Command* exec = t.group->AddCommand();
  exec->use = "exec COMMAND";
  exec->flags_end_at_first_arg = true;
  exec->run = [&t](Command&, const Args& args) { t.got_args = args; };
  auto r = t.Run({"p", "exec", "-b", "apt", "sh", "-b", "dnf", "--", "-y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.got_args, (Args{"sh", "-b", "dnf", "--", "-y"}));
  EXPECT_EQ(t.group->LookupFlag("backend")->value(), "apt");
  EXPECT_FALSE(t.group->LookupFlag("yes")->GetBool());

  t.group->RegisterFlagCompletion("backend", [](Command&, const Args&, std::string_view) {
    return std::vector<std::string>{"apt"};
  });
  EXPECT_EQ(CompletionLines(t, {"p", "exec", "--b"}),
            (std::vector<std::string>{"--backend\tBackend"}));
  EXPECT_EQ(CompletionLines(t, {"p", "exec", "-b", ""}), (std::vector<std::string>{"apt"}));
  EXPECT_EQ(CompletionLines(t, {"p", "exec", "sh", "--b"}), std::vector<std::string>{});
  EXPECT_EQ(CompletionLines(t, {"p", "exec", "sh", "-b", ""}), std::vector<std::string>{});
  // Elsewhere flags still come after the words.
  EXPECT_EQ(CompletionLines(t, {"p", "info", "x", "--b"}),
            (std::vector<std::string>{"--backend\tBackend"}));
}

TEST(CompletionTest, FlagValues) {
  Tree t;
  t.group->RegisterFlagCompletion("backend", [](Command&, const Args&, std::string_view) {
    return std::vector<std::string>{"apt", "apk", "dnf"};
  });
  EXPECT_EQ(CompletionLines(t, {"p", "install", "--backend", "ap"}),
            (std::vector<std::string>{"apt", "apk"}));
  EXPECT_EQ(CompletionLines(t, {"p", "install", "--backend=d"}),
            (std::vector<std::string>{"--backend=dnf"}));
}

// Files are offered only where a command takes file names: never as a fallback elsewhere.
TEST(CompletionTest, FilesOnlyWhereFileNamesFit) {
  struct Case {
    Args words;
    bool files;
  } cases[] = {
      {{"p", "install", ""}, false},      {{"p", "install", "--backend", ""}, false},
      {{"p", "info", ""}, true},          {{"p", "info", "--out", "f"}, true},
      {{"p", "info", "-o", ""}, true},    {{"p", "info", "--out="}, true},
      {{"p", "info", "--yes", ""}, true},
  };
  for (const auto& c : cases) {
    Tree t;
    t.other->file_args = true;
    t.other->Flags().String("out", "o", "", "Output file");
    t.other->MarkFlagFilename("out");
    auto lines = CompletionLines(t, c.words);
    EXPECT_EQ(!lines.empty() && lines.back() == ":files", c.files)
        << ::testing::PrintToString(c.words);
  }
}

TEST(CompletionTest, NamesThatWouldBreakTheProtocolAreLeftOut) {
  Tree t;
  t.leaf->complete_args = [](Command&, const Args&, std::string_view) {
    return std::vector<std::string>{"a\nb", "a\rb", "a$(x) 'y'", ":files"};
  };
  EXPECT_EQ(CompletionLines(t, {"p", "install", ""}), (std::vector<std::string>{"a$(x) 'y'"}));
}

TEST(SuggestTest, EditDistanceIgnoresCase) {
  EXPECT_EQ(internal::EditDistance("kitten", "sitting"), 3);
  EXPECT_EQ(internal::EditDistance("CONFIG", "config"), 0);
  EXPECT_EQ(internal::EditDistance("", "abc"), 3);
}

}  // namespace
}  // namespace qov::cli
