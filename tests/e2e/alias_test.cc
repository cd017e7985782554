// alias set and alias list through the built binary, and the rc file in a real bash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/jq.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileOrEmpty;
using testing::Sandbox;

// Drives the alias commands through the built binary and judges them by exit status, output and
// the files under .qov in the sandbox's home. Aliases persist there between runs, so the commands
// within a test build on one another and their order matters. Snapshot reads the three files into
// a Files value, whose defaulted equality lets a test show in one comparison that a refused
// command changed none of them. Where quoting matters, a real bash or jq reads the result back.
struct Files {
  std::string settings, aliases, rc;
  bool operator==(const Files&) const = default;
};
// Holds contents only; a change of permissions goes unseen here and needs its own check with
// FileMode.
Files Snapshot(const Sandbox& sb) {
  return {ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"),
          ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"),
          ReadFileOrEmpty(sb.home() + "/.qov/.aliasrc")};
}

TEST(AliasTest, SetListAndRcFile) {
  Sandbox sb;
  EXPECT_EQ(sb.Run({"alias", "list"}).out, "");
  auto r = sb.Run({"alias", "set", "gs", "git", "status"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(sb.Run({"alias", "ls", "ignored", "words"}).out, "gs: git status\n");
  // One alias is kept in two forms: a single-quoted line for the shell to source, and a plain YAML
  // entry that the list command mirrors.
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/.aliasrc"), "alias gs='git status'\n");
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "gs: git status\n");
  // Saving an alias writes the settings file too, with its defaults filled in: nothing here has
  // set localInit.
  EXPECT_THAT(ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), HasSubstr("localInit: false"));
}

TEST(AliasTest, ExistingAliasNeedsOverwrite) {
  Sandbox sb;
  sb.Run({"alias", "set", "gs", "git", "status"});
  Files before = Snapshot(sb);
  auto r = sb.Run({"alias", "set", "gs", "git", "show"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              ::testing::EndsWith(" Alias gs already exists, and overwrite is not specified\n"));
  EXPECT_TRUE(Snapshot(sb) == before);

  // With -o the entry is replaced, not added to, so the listing below still has a single gs line.
  r = sb.Run({"alias", "set", "-o", "gs", "git", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sb.Run({"alias", "list"}).out, "gs: git show\n");
}

// A name written into the aliases file by hand that is not one shell word stays in that file,
// is left out of the rc file, and every save tells the user so on stderr.
TEST(AliasTest, HandWrittenInvalidNameIsLeftOutOfTheRcFile) {
  Sandbox sb;
  testing::WriteFile(sb.home() + "/.qov/aliases.yaml", "\"a;b\": rm -rf x\n", 0600);
  const std::string note = "Skipping alias a;b in the alias rc file: not a valid alias name\n";
  // The order counts: rm needs the gs that the first command stored. The config command touches no
  // alias, yet it rewrites the rc file and repeats the note.
  const std::vector<std::string> saves[] = {{"alias", "set", "gs", "git", "status"},
                                            {"alias", "rm", "gs"},
                                            {"config", "set", "uploads", "pastebinUrl", "x"}};
  for (const std::vector<std::string>& words : saves) {
    auto r = sb.Run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, note) << words[0] << " " << words[1];
    // Only the first save leaves a valid alias to write. After rm the sole entry is a;b, which is
    // skipped, so the rc file is empty.
    EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/.aliasrc"),
              words == saves[0] ? "alias gs='git status'\n" : "");
  }
  EXPECT_EQ(sb.Run({"alias", "list"}).out, "a;b: rm -rf x\n");
}

TEST(AliasTest, WordsAfterSeparatorAreStored) {
  Sandbox sb;
  // The separator ends flag parsing, so --oneline becomes part of the command line; the separator
  // itself is not stored.
  EXPECT_EQ(sb.Run({"alias", "set", "x", "--", "git", "log", "--oneline"}).status, 0);
  EXPECT_EQ(sb.Run({"alias", "list"}).out, "x: git log --oneline\n");
  auto r = sb.Run({"alias", "set", "y", "git", "log", "--oneline"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: unknown flag: --oneline\n"));
}

TEST(AliasTest, QuotesRoundTripThroughBash) {
  Sandbox sb;
  // Passed as a single argument, so the quotes, expansions, backslash and semicolon must all
  // survive the quoting in the rc file.
  std::string line = "echo 'it'\"'\"'s' \"$HOME\" `x` $(y) \\ ;";
  ASSERT_EQ(sb.Run({"alias", "set", "q", line}).status, 0);
  // Source the rc file in a real bash and ask it what the alias stands for.
  auto r = sb.RunProgram({"bash", "-c", "source \"$HOME/.qov/.aliasrc\" && alias q"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The alias builtin prints a quoted form, so the exact text is taken from BASH_ALIASES, and
  // printf '%s' adds no newline to it.
  auto shown = sb.RunProgram(
      {"bash", "-c", "source \"$HOME/.qov/.aliasrc\" && printf '%s' \"${BASH_ALIASES[q]}\""});
  EXPECT_EQ(shown.out, line);
}

TEST(AliasTest, UnsafeNamesAreRefused) {
  for (std::string name : {"x;touch pwned", "$(id)", "-o", "a b", "a'b"}) {
    Sandbox sb;
    // The separator lets the name -o reach the name check instead of being read as the overwrite
    // flag.
    auto r = sb.Run({"alias", "set", "--", name, "echo", "hi"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_THAT(r.err, HasSubstr("Invalid alias name ")) << name;
    EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "") << name;
  }
}

TEST(AliasTest, OverwriteCompletesExistingNames) {
  Sandbox sb;
  sb.Run({"alias", "set", "gs", "git", "status"});
  sb.Run({"alias", "set", "gl", "git", "log"});
  // Existing names are candidates only with -o, since without it an existing name would be
  // refused. They come in name order: gl precedes gs although gs was set first.
  EXPECT_EQ(sb.Run({"__complete", "alias", "set", "-o", "g"}).out, "gl\ngs\n");
  EXPECT_EQ(sb.Run({"__complete", "alias", "set", "g"}).out, "");
}

TEST(AliasTest, RemoveTakesOneAliasOutOfBothFiles) {
  Sandbox sb;
  sb.Run({"alias", "set", "gs", "git", "status"});
  sb.Run({"alias", "set", "gl", "git", "log"});
  EXPECT_EQ(sb.Run({"__complete", "alias", "remove", "g"}).out, "gl\ngs\n");
  // One name is already given and the command takes just one, so the next position offers nothing.
  EXPECT_EQ(sb.Run({"__complete", "alias", "rm", "gs", ""}).out, "");

  auto r = sb.Run({"alias", "remove", "gs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "gl: git log\n");
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/.aliasrc"), "alias gl='git log'\n");

  Files before = Snapshot(sb);
  r = sb.Run({"alias", "rm", "gs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith(" Alias gs does not exist\n"));
  EXPECT_TRUE(Snapshot(sb) == before);

  EXPECT_EQ(sb.Run({"alias", "rm", "gl"}).status, 0);
  // An empty alias set is written as an empty YAML map, while the rc file becomes truly empty.
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "{}\n");
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/.aliasrc"), "");

  r = sb.Run({"alias", "remove"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts 1 arg(s), received 0\n"));
  EXPECT_THAT(sb.Run({"alias", "--help"}).out, ::testing::ContainsRegex("remove +Remove an alias"));
}

// After a failed load, and with a file the user made read-only, nothing is replaced.
TEST(AliasTest, ChangesAreRefusedRatherThanLosingFiles) {
  // The first text opens a YAML list and never closes it, so loading fails; the second loads well
  // but its mode 0400 forbids writing.
  struct Case {
    const char* name;
    std::string aliases;
    mode_t mode;
    std::string error;
  } cases[] = {
      {"unreadable", "gs: [\n", 0600, "Failed to save config: not saving, to keep the "},
      {"read-only", "gs: git status\n", 0400, "the file is read-only"},
  };
  for (const Case& c : cases) {
    for (std::vector<std::string> words : {std::vector<std::string>{"alias", "rm", "gs"},
                                           {"alias", "set", "-o", "gs", "git", "show"}}) {
      Sandbox sb;
      sb.Run({"alias", "list"});
      testing::WriteFile(sb.home() + "/.qov/aliases.yaml", c.aliases, c.mode);
      Files before = Snapshot(sb);
      auto r = sb.Run(words);
      EXPECT_EQ(r.status, 1) << c.name << " " << words[1];
      EXPECT_THAT(r.err, HasSubstr(c.error)) << c.name << " " << words[1];
      EXPECT_TRUE(Snapshot(sb) == before) << c.name << " " << words[1];
      // Snapshot would miss a read-only file that was rewritten with the same text and a looser
      // mode.
      EXPECT_EQ(testing::FileMode(sb.home() + "/.qov/aliases.yaml"), c.mode);
    }
  }
}

TEST(AliasTest, CommandLinesThatAreNotUtf8AreRefused) {
  Sandbox sb;
  sb.Run({"alias", "set", "gs", "git", "status"});
  Files before = Snapshot(sb);
  // These bytes would encode the surrogate U+D800, which UTF-8 forbids. The stored line starts
  // with "echo ", offsets 0 to 4, so the first bad byte is at 5.
  auto r = sb.Run({"alias", "set", "bad", "echo", "\xed\xa0\x80"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to save config: the command line of alias bad is not valid "
                               "UTF-8 (byte 5); nothing was saved"));
  EXPECT_TRUE(Snapshot(sb) == before);
}

// The aliases as jq reads them back, whatever their command lines hold; a file written by hand
// may hold any text, control characters included.
TEST(AliasTest, ListJsonReadsBackInJq) {
  Sandbox sb;
  auto r = sb.Run({"alias", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");

  testing::WriteFile(
      sb.home() + "/.qov/aliases.yaml",
      "gs: git status\n"
      "odd: \"say \\\"hi\\\" 'x' $HOME % \\\\ tab\\there\\nnext \\x01 \\e[31m caf\\u00e9\"\n"
      "empty: \"\"\n",
      0600);
  r = sb.Run({"alias", "ls", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // keys_unsorted keeps the order of the output, so this also pins name before command.
  EXPECT_EQ(testing::Jq(sb, "map(keys_unsorted) | tostring", r.out),
            R"([["name","command"],["name","command"],["name","command"]])");
  using std::string_literals::operator""s;
  // A NUL closes each record because a command may itself hold a newline. The s suffix on the
  // expected text is needed, as a plain literal would end at its first NUL. Entries come sorted by
  // name: empty precedes gs, which the file lists first.
  EXPECT_EQ(testing::Jq(sb, ".[] | .name, \"=\", .command, \"\\u0000\"", r.out),
            "empty=\0gs=git status\0odd=say \"hi\" 'x' $HOME % \\ tab\there\nnext \x01 \x1b[31m "
            "caf\u00e9\0"s);
}

TEST(AliasTest, ArgumentCount) {
  Sandbox sb;
  // The name alone is not enough; at least one word of command must follow it.
  auto r = sb.Run({"alias", "set", "only"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: requires at least 2 arg(s), only received 1\n"));
}

}  // namespace
}  // namespace qov
