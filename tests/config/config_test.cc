/*
 * Checks the loading, saving and updating of the two YAML files and the shell rc file, working on
 * real files below a temporary home directory. Most tests write file contents by hand or save a
 * Config, run the store's functions, and then compare the resulting files, modes and error texts.
 * The store finds its files through environment variables, so the fixture sets these before each
 * test and the variables are state shared by the whole process. Errors come back as values, and
 * the tests look at them for a telling part of the message. The last tests need no files and check
 * the text of the rc file and the rule for alias names.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/yaml/yaml.h"
#include "testing/sandbox.h"

namespace qov::config {
namespace {

using testing::FileMode;
using testing::ReadFileOrEmpty;
using testing::TempDir;
using testing::WriteFile;

// Points HOME at a fresh directory and clears the location variables for one test.
class ConfigStoreTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so dir_ already exists here and nothing
  // written by an earlier test is in it. The three variables have to be removed because one set in
  // the developer's own shell would lead the tests to files outside the temporary home.
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    for (const char* v :
         {"qov_SETTINGS_LOCATION", "qov_ALIAS_CONFIG_LOCATION", "qov_ALIAS_RC_LOCATION"}) {
      unsetenv(v);
    }
  }
  std::string Home(std::string_view rel) const { return dir_ / rel; }
  TempDir dir_;
};

// Loading is what creates the directory and the two YAML files, all closed to other users. The rc
// file is derived from the aliases and does not appear until something is saved.
TEST_F(ConfigStoreTest, FirstRunCreatesEmptyPrivateFiles) {
  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(FileMode(Home(".qov")), 0700u);
  EXPECT_EQ(FileMode(Home(".qov/settings.yaml")), 0600u);
  EXPECT_EQ(FileMode(Home(".qov/aliases.yaml")), 0600u);
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/settings.yaml")), "");
  EXPECT_FALSE(std::filesystem::exists(Home(".qov/.aliasrc")));
  EXPECT_EQ(config->Settings.Uploads.PastebinUrl, "");
  EXPECT_FALSE(config->Settings.Secenv.LocalInit);
  EXPECT_TRUE(config->Aliases.empty());
}

// Unlike the first load, which leaves empty files, a save spells out each setting even when it
// holds its default, so a user can see which keys exist.
TEST_F(ConfigStoreTest, FirstSaveWritesEveryKey) {
  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value());
  ASSERT_TRUE(SaveConfig(*config).has_value());
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/settings.yaml")),
            "packages:\n"
            "    defaultPackageManager: \"\"\n"
            "uploads:\n"
            "    pastebinUrl: \"\"\n"
            "    transfershUrl: \"\"\n"
            "    transfershUsername: \"\"\n"
            "    transfershPassword: \"\"\n"
            "secenv:\n"
            "    localInit: false\n"
            "    serviceName: \"\"\n"
            "    keychainName: \"\"\n"
            "    securePath: \"\"\n");
  // An alias map without entries is written as an empty YAML mapping, whereas the rc file simply
  // has no lines.
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/aliases.yaml")), "{}\n");
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/.aliasrc")), "");
  EXPECT_EQ(FileMode(Home(".qov/.aliasrc")), 0600u);
}

TEST_F(ConfigStoreTest, ValuesSurviveASaveAndLoad) {
  // Texts that YAML would read as something else, or that need quoting.
  const std::vector<std::string> tricky = {
      "true",    "no",   "~",           "null", "123",  "0x1F",   "-x",          " lead",
      "trail ",  "a: b", "x #y",        "#c",   "'q'",  "\"dq\"", "multi\nline", "tab\there",
      "ünïcödé", "[1]",  "{a}",         "*ref", "!tag", "%p",     "@at",         "`bt`",
      "a:",      "?",    "back\\slash", "-",    ".5",   "+1"};
  for (const std::string& value : tricky) {
    // A new Config each round holds just one alias, so the comparison after loading also fails if
    // an alias of the previous round is still in the file.
    Config config;
    config.Settings.Uploads.PastebinUrl = value;
    config.Settings.Secenv.LocalInit = true;
    // Using the text as name and as command line tests the quoting on both sides of the colon. The
    // save must succeed even for names such as -x that the rc file cannot take.
    config.Aliases[value] = value;
    ASSERT_TRUE(SaveConfig(config).has_value());
    auto loaded = LoadConfig();
    ASSERT_TRUE(loaded.has_value()) << value << ": " << loaded.error();
    EXPECT_EQ(loaded->Settings.Uploads.PastebinUrl, value);
    EXPECT_TRUE(loaded->Settings.Secenv.LocalInit);
    EXPECT_EQ(loaded->Aliases, config.Aliases) << value;
  }
}

TEST_F(ConfigStoreTest, UnknownKeysAreDroppedAtTheNextSave) {
  WriteFile(Home(".qov/settings.yaml"),
            "uploads:\n  pastebinUrl: http://p\n  extra: 1\nother:\n  x: y\n", 0600);
  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Settings.Uploads.PastebinUrl, "http://p");
  // The file is written anew from the Config, which has no place for unknown keys, so loading
  // accepts them but saving loses them.
  ASSERT_TRUE(SaveConfig(*config).has_value());
  std::string saved = ReadFileOrEmpty(Home(".qov/settings.yaml"));
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_EQ(saved.find("other"), std::string::npos);
  EXPECT_NE(saved.find("pastebinUrl: http://p"), std::string::npos);
}

TEST_F(ConfigStoreTest, LocationVariables) {
  setenv("qov_SETTINGS_LOCATION", "", 1);  // empty counts as unset
  EXPECT_EQ(GetSettingsLocation(), Home(".qov/settings.yaml"));
  setenv("qov_SETTINGS_LOCATION", "~/s.yaml", 1);  // taken literally
  EXPECT_EQ(GetSettingsLocation(), "~/s.yaml");
  setenv("qov_ALIAS_CONFIG_LOCATION", "/x/a.yaml", 1);
  EXPECT_EQ(GetAliasConfigLocation(), "/x/a.yaml");
  EXPECT_EQ(GetAliasRcLocation(), Home(".qov/.aliasrc"));
  // Only the tilde itself is replaced, without looking up a user or adding a slash: with /tmp/t as
  // home, ~other/x becomes /tmp/tother/x. The next check shows that a tilde further on is left
  // alone.
  EXPECT_EQ(ExpandPath("~other/x"), dir_.path() + "other/x");
  EXPECT_EQ(ExpandPath("a/~"), "a/~");

  // Without $HOME only the paths that need it fail, and only as a value.
  unsetenv("HOME");
  EXPECT_EQ(ExpandPath("/abs"), "/abs");
  // This location still comes from its variable, so the missing home directory does not matter to
  // it.
  EXPECT_EQ(GetAliasConfigLocation(), "/x/a.yaml");
  for (auto location : {ExpandPath("~/x"), GetAliasRcLocation()}) {
    ASSERT_FALSE(location.has_value()) << *location;
    EXPECT_EQ(location.error(), "Failed to get home directory: $HOME is not defined");
  }
  // The environment outlives the fixture, so without this line HOME would stay unset for whatever
  // runs next in the process without setting it.
  setenv("HOME", dir_.path().c_str(), 1);
}

TEST_F(ConfigStoreTest, MalformedFilesFailToLoad) {
  struct Case {
    std::string settings;
    std::string aliases;
    std::string error_part;
  } cases[] = {
      {"uploads: [\n", "", "settings.yaml: line 2"},
      {"- a\n- b\n", "", "the settings must be a mapping"},
      {"secenv:\n  localInit: maybe\n", "", "cannot read \"maybe\" as a boolean"},
      {"", "gs:\n  nested: map\n", "cannot read mapping as text"},
      {"", "just text\n", "the aliases must be a mapping"},
      {"", "gs: \"\xff\"\n", "aliases.yaml: invalid UTF-8 at byte offset 5"},
      {"%\xfa\n", "", "settings.yaml: invalid UTF-8 at byte offset 1"},
  };
  for (const auto& c : cases) {
    // Both files are written every round, so the broken file of one case cannot cause the error
    // expected of the next.
    WriteFile(Home(".qov/settings.yaml"), c.settings, 0600);
    WriteFile(Home(".qov/aliases.yaml"), c.aliases, 0600);
    auto config = LoadConfig();
    ASSERT_FALSE(config.has_value()) << c.settings << c.aliases;
    EXPECT_NE(config.error().find(c.error_part), std::string::npos) << config.error();
  }
}

TEST_F(ConfigStoreTest, SavingKeepsModesAndWritesThroughLinks) {
  ASSERT_TRUE(LoadConfig().has_value());
  std::string real = Home("dotfiles/settings.yaml");
  WriteFile(real, "packages:\n  defaultPackageManager: apt\n", 0640);
  // The first load left a regular file here, and create_symlink fails on a path that already
  // exists.
  std::filesystem::remove(Home(".qov/settings.yaml"));
  // A relative link target is resolved from the directory of the link, here .qov, and not from the
  // working directory of the test.
  std::filesystem::create_symlink("../dotfiles/settings.yaml", Home(".qov/settings.yaml"));

  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Settings.Packages.DefaultPackageManager, "apt");
  config->Settings.Packages.DefaultPackageManager = "dnf";
  ASSERT_TRUE(SaveConfig(*config).has_value());

  // Renaming a new file onto the link's own path would turn the link into a regular file, so the
  // save has to replace the target instead. The target also keeps its 0640 rather than getting the
  // 0600 of newly created files.
  EXPECT_TRUE(std::filesystem::is_symlink(Home(".qov/settings.yaml")));
  EXPECT_EQ(FileMode(real), 0640u);
  EXPECT_NE(ReadFileOrEmpty(real).find("defaultPackageManager: dnf"), std::string::npos);
  // No temporary files left beside the targets.
  for (const auto& entry : std::filesystem::directory_iterator(Home("dotfiles"))) {
    EXPECT_EQ(entry.path().filename(), "settings.yaml");
  }
}

TEST_F(ConfigStoreTest, AConfigurationThatFailedToLoadIsNeverSaved) {
  std::string broken = "uploads: [\n";
  WriteFile(Home(".qov/settings.yaml"), broken, 0600);
  Config config;
  // A non-empty load_error marks the Config as not reflecting the file; saving it would overwrite
  // text that the user may still want to repair.
  config.load_error = "broken";
  config.Aliases["x"] = "y";
  auto saved = SaveConfig(config);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("broken"), std::string::npos);
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/settings.yaml")), broken);
  EXPECT_FALSE(std::filesystem::exists(Home(".qov/.aliasrc")));
}

TEST_F(ConfigStoreTest, OfDuplicateKeysTheLastWins) {
  WriteFile(Home(".qov/aliases.yaml"), "a: one\nb: two\na: three\n", 0600);
  WriteFile(Home(".qov/settings.yaml"),
            "packages:\n  defaultPackageManager: apt\npackages:\n  defaultPackageManager: dnf\n",
            0600);
  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // template argument list.
  EXPECT_EQ(config->Aliases, (std::map<std::string, std::string>{{"a", "three"}, {"b", "two"}}));
  EXPECT_EQ(config->Settings.Packages.DefaultPackageManager, "dnf");
}

// Everything is checked, and every file prepared, before the first file is replaced.
TEST_F(ConfigStoreTest, RefusedSavesChangeNoFile) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so these cannot use the
    // fixture; that is why the read-only case builds its path from HOME.
    void (*spoil)(Config&);
    std::string error_part;
  } cases[] = {
      {"alias line not UTF-8", [](Config& c) { c.Aliases["x"] = "echo \xff"; },
       "the command line of alias x is not valid UTF-8 (byte 5)"},
      {"setting with a lone surrogate",
       [](Config& c) { c.Settings.Uploads.PastebinUrl = "http://\xed\xa0\x80"; },
       "the value of uploads.pastebinUrl is not valid UTF-8 (byte 7)"},
      {"read-only aliases file",
       [](Config& c) {
         c.Aliases["x"] = "y";
         ::chmod((std::string(getenv("HOME")) + "/.qov/aliases.yaml").c_str(), 0400);
       },
       "aliases.yaml: the file is read-only"},
  };
  for (const Case& c : cases) {
    WriteFile(Home(".qov/settings.yaml"), "packages:\n  defaultPackageManager: apt\n", 0600);
    WriteFile(Home(".qov/aliases.yaml"), "old: alias\n", 0600);
    WriteFile(Home(".qov/.aliasrc"), "alias old='alias'\n", 0600);
    auto config = LoadConfig();
    ASSERT_TRUE(config.has_value()) << config.error();
    // The settings change is valid in every case, so an unchanged settings file shows that the
    // fault elsewhere stopped the whole save.
    config->Settings.Packages.DefaultPackageManager = "dnf";
    c.spoil(*config);
    auto saved = SaveConfig(*config);
    ASSERT_FALSE(saved.has_value()) << c.name;
    EXPECT_NE(saved.error().find(c.error_part), std::string::npos)
        << c.name << ": " << saved.error();
    EXPECT_EQ(ReadFileOrEmpty(Home(".qov/settings.yaml")),
              "packages:\n  defaultPackageManager: apt\n")
        << c.name;
    EXPECT_EQ(ReadFileOrEmpty(Home(".qov/aliases.yaml")), "old: alias\n") << c.name;
    EXPECT_EQ(ReadFileOrEmpty(Home(".qov/.aliasrc")), "alias old='alias'\n") << c.name;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Home(".qov"))) {
      ++entries;
    }
    // The three are the two YAML files and the rc file; a temporary file left by the refused save
    // would make it four.
    EXPECT_EQ(entries, 3u) << c.name;
    ::chmod(Home(".qov/aliases.yaml").c_str(), 0600);
  }
}

TEST_F(ConfigStoreTest, LinksToFilesNotYetThereAreCreatedAtTheTarget) {
  std::filesystem::create_directories(Home(".qov"));
  std::filesystem::create_directories(Home("dotfiles"));
  // One link is relative and the other absolute, and both point to files that do not exist yet in
  // a directory that does. Loading must create the targets and leave the links in place.
  std::filesystem::create_symlink("../dotfiles/settings.yaml", Home(".qov/settings.yaml"));
  std::filesystem::create_symlink(Home("dotfiles/aliases.yaml"), Home(".qov/aliases.yaml"));
  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(Home("dotfiles/settings.yaml")));
  EXPECT_EQ(FileMode(Home("dotfiles/aliases.yaml")), 0600u);
  config->Aliases["gs"] = "git status";
  ASSERT_TRUE(SaveConfig(*config).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(Home(".qov/aliases.yaml")));
  EXPECT_EQ(ReadFileOrEmpty(Home("dotfiles/aliases.yaml")), "gs: git status\n");
}

TEST_F(ConfigStoreTest, UpdatesApplyToTheFilesAsTheyAreNow) {
  auto mine = LoadConfig();
  ASSERT_TRUE(mine.has_value());
  // Another run saves after this one loaded.
  auto theirs = LoadConfig();
  theirs->Aliases["theirs"] = "1";
  ASSERT_TRUE(SaveConfig(*theirs).has_value());

  // UpdateConfig runs the change on the files' present content, not on the older copy in mine, and
  // then stores the result in mine. That is how it ends up with both aliases, where a plain
  // SaveConfig of mine would have dropped theirs.
  auto updated = UpdateConfig(*mine, [](Config& current) -> std::expected<void, std::string> {
    current.Aliases["mine"] = "2";
    return {};
  });
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(mine->Aliases.size(), 2u);
  // The digits are quoted because a plain 2 would be a number in YAML, not text.
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/aliases.yaml")), "mine: \"2\"\ntheirs: \"1\"\n");
  EXPECT_TRUE(std::filesystem::exists(Home(".qov/.settings.yaml.lock")));

  // A change that fails saves nothing; a configuration that failed to load is never updated.
  auto refused = UpdateConfig(*mine, [](Config& current) -> std::expected<void, std::string> {
    // The change alters its argument before it fails, so the final check of the file proves that
    // such a half-made change is not written.
    current.Aliases.clear();
    return std::unexpected(std::string("no"));
  });
  EXPECT_EQ(refused.error(), "no");
  mine->load_error = "broken";
  auto blocked = UpdateConfig(*mine, [](Config&) -> std::expected<void, std::string> {
    ADD_FAILURE() << "changed a configuration that failed to load";
    return {};
  });
  EXPECT_NE(blocked.error().find("could not be loaded: broken"), std::string::npos);
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/aliases.yaml")), "mine: \"2\"\ntheirs: \"1\"\n");
}

TEST(AliasRcTest, EveryLineIsOneShellWord) {
  // A single quote cannot stand inside a single-quoted shell word, so each one becomes '\'' which
  // closes the word, adds an escaped quote and opens it again.
  EXPECT_EQ(AliasRcText({{"gs", "git status"}, {"q", "echo 'hi'"}}),
            "alias gs='git status'\nalias q='echo '\\''hi'\\'''\n");
}

// A name written into the aliases file by hand that the shell would not read as one word is
// left out of the rc file, and the command is given the line to tell the user.
TEST(AliasRcTest, InvalidNamesAreLeftOutAndNamed) {
  const std::map<std::string, std::string> aliases = {
      {"gs", "git status"}, {"a;b", "rm -rf x"}, {"$(x)", "y"}};
  EXPECT_EQ(AliasRcText(aliases), "alias gs='git status'\n");
  // The notes follow the map's key order, in which $ sorts before a, and not the order of the list
  // above.
  EXPECT_EQ(SkippedAliasNotes(aliases),
            (std::vector<std::string>{
                "Skipping alias $(x) in the alias rc file: not a valid alias name",
                "Skipping alias a;b in the alias rc file: not a valid alias name"}));
  EXPECT_TRUE(SkippedAliasNotes({{"gs", "git status"}}).empty());
}

TEST(AliasRcTest, ValidNames) {
  for (std::string_view name : {"gs", "k8s", "_x", "a-b", "git.st", "a:b", "x+", "a@b"}) {
    EXPECT_TRUE(IsValidAliasName(name)) << name;
  }
  // Position matters as well as the character: -x and .x are refused although a-b and git.st are
  // valid.
  for (std::string_view name :
       {"", "-x", "a b", "a;b", "$(x)", "a'b", "a\"b", "a=b", "a/b", "`x`", "a|b", "a\nb", ".x"}) {
    EXPECT_FALSE(IsValidAliasName(name)) << name;
  }
}

}  // namespace
}  // namespace qov::config
