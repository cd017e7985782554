// config get and config set through the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using testing::Sandbox;

constexpr char kFreshListing[] =
    "Settings:\r\n\r\n"
    "packages:\n  defaultPackageManager = \n"
    "uploads:\n  pastebinUrl = \n  transfershUrl = \n  transfershUsername = \n"
    "  transfershPassword = \n"
    "secenv:\n  localInit = false\n  serviceName = \n  keychainName = \n  securePath = \n";

TEST(ConfigCommandTest, FreshListing) {
  Sandbox sb;
  auto r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFreshListing);
  // A group spelled in another case, or unknown, gives the full listing too.
  EXPECT_EQ(sb.Run({"config", "get", "Uploads"}).out, kFreshListing);
  EXPECT_EQ(sb.Run({"cfg", "g", "nosuch", "key"}).out, kFreshListing);
}

TEST(ConfigCommandTest, SetThenGet) {
  Sandbox sb;
  auto r = sb.Run({"config", "set", "UPLOADS", "pastebinurl", "tcp://paste:9999"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Setting PastebinUrl to tcp://paste:9999\n");
  EXPECT_EQ(r.err, "");

  EXPECT_EQ(sb.Run({"config", "get", "uploads", "pastebinUrl"}).out,
            "Settings:\r\n\r\nuploads.pastebinUrl = tcp://paste:9999\n");
  EXPECT_EQ(sb.Run({"config", "get", "uploads", "nokey"}).out,
            "Settings:\r\n\r\nuploads.nokey = \n");
  EXPECT_EQ(sb.Run({"config", "get", "uploads"}).out,
            "Settings:\r\n\r\nuploads:\n  pastebinUrl = tcp://paste:9999\n  transfershUrl = \n"
            "  transfershUsername = \n  transfershPassword = \n");
  std::string settings = testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml");
  EXPECT_THAT(settings, HasSubstr("pastebinUrl: tcp://paste:9999\n"));
}

TEST(ConfigCommandTest, BooleanTakesOnlyTrueWords) {
  Sandbox sb;
  for (auto [typed, stored] : {std::pair{"true", "true"},
                               {"yes", "false"},
                               {"T", "true"},
                               {"1", "true"},
                               {"on", "false"}}) {
    auto r = sb.Run({"config", "s", "secenv", "localinit", typed});
    EXPECT_EQ(r.out, std::string("Setting LocalInit to ") + typed + "\n");
    EXPECT_THAT(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"),
                HasSubstr(std::string("localInit: ") + stored + "\n"))
        << typed;
  }
}

TEST(ConfigCommandTest, EmptyValueIsStored) {
  Sandbox sb;
  sb.Run({"config", "set", "packages", "defaultPackageManager", "apt"});
  auto r = sb.Run({"config", "set", "packages", "defaultPackageManager", ""});
  EXPECT_EQ(r.out, "Setting DefaultPackageManager to \n");
  EXPECT_EQ(sb.Run({"config", "get", "packages", "defaultPackageManager"}).out,
            "Settings:\r\n\r\npackages.defaultPackageManager = \n");
}

TEST(ConfigCommandTest, UnknownNamesAreFatal) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"config", "set", "packages", "pastebinUrl", "x"}, "field pastebinUrl not found"},
      {{"config", "s", "Nope", "pastebinUrl", "x"}, "field Nope not found"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    auto r = sb.Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err,
                ::testing::EndsWith(" Failed to set configuration value: " + c.error + "\n"));
    EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), "");
  }
}

TEST(ConfigCommandTest, ArgumentCounts) {
  Sandbox sb;
  auto r = sb.Run({"config", "get", "a", "b", "c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts at most 2 arg(s), received 3\n"));
  r = sb.Run({"config", "set", "a", "b", "c", "d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts 3 arg(s), received 4\n"));
}

TEST(ConfigCommandTest, AFailingSaveLeavesTheOldFileWhole) {
  Sandbox sb;
  sb.Run({"config", "set", "uploads", "pastebinUrl", "old"});
  std::string before = testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml");
  // A file-size limit of zero makes every write fail, as a full disk would.
  auto r = sb.RunProgram({"bash", "-c",
                          "ulimit -f 0; trap '' XFSZ; exec \"$0\" config set uploads pastebinUrl "
                          "new",
                          QOV_BINARY});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to set configuration value: write "));
  EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), before);
  for (const auto& e : std::filesystem::directory_iterator(sb.home() + "/.qov")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace qov
