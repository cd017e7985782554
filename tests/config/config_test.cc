#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
    Config config;
    config.Settings.Uploads.PastebinUrl = value;
    config.Settings.Secenv.LocalInit = true;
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
  EXPECT_EQ(ExpandPath("~other/x"), dir_.path() + "other/x");
  EXPECT_EQ(ExpandPath("a/~"), "a/~");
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
      {"", "a: 1\na: 2\n", "duplicate key"},
  };
  for (const auto& c : cases) {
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
  std::filesystem::remove(Home(".qov/settings.yaml"));
  std::filesystem::create_symlink("../dotfiles/settings.yaml", Home(".qov/settings.yaml"));

  auto config = LoadConfig();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Settings.Packages.DefaultPackageManager, "apt");
  config->Settings.Packages.DefaultPackageManager = "dnf";
  ASSERT_TRUE(SaveConfig(*config).has_value());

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
  config.load_error = "broken";
  config.Aliases["x"] = "y";
  auto saved = SaveConfig(config);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("broken"), std::string::npos);
  EXPECT_EQ(ReadFileOrEmpty(Home(".qov/settings.yaml")), broken);
  EXPECT_FALSE(std::filesystem::exists(Home(".qov/.aliasrc")));
}

TEST(AliasRcTest, EveryLineIsOneShellWord) {
  EXPECT_EQ(AliasRcText({{"gs", "git status"}, {"q", "echo 'hi'"}}),
            "alias gs='git status'\nalias q='echo '\\''hi'\\'''\n");
}

TEST(AliasRcTest, ValidNames) {
  for (std::string_view name : {"gs", "k8s", "_x", "a-b", "git.st", "a:b", "x+", "a@b"}) {
    EXPECT_TRUE(IsValidAliasName(name)) << name;
  }
  for (std::string_view name :
       {"", "-x", "a b", "a;b", "$(x)", "a'b", "a\"b", "a=b", "a/b", "`x`", "a|b", "a\nb", ".x"}) {
    EXPECT_FALSE(IsValidAliasName(name)) << name;
  }
}

}  // namespace
}  // namespace qov::config
