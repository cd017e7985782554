// config get, set and unset through the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "testing/jq.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using testing::QovBinary;
using testing::Sandbox;

// Runs config get, set, unset and their completion through the built binary, and checks the
// output, the exit status and what settings.yaml then holds. Settings persist in a sandbox's home,
// so later commands in a test see what earlier ones stored. The transfersh password is the
// exception, as it can go to a secret store that outlives the sandbox. This constant is the
// listing with nothing set: the heading ends in CRLF pairs, the other lines in a plain newline,
// and localInit alone has a non-empty default.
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
  // The short spellings cfg and g reach the same command, and a key after an unknown group has no
  // effect.
  EXPECT_EQ(sb.Run({"cfg", "g", "nosuch", "key"}).out, kFreshListing);
}

TEST(ConfigCommandTest, SetThenGet) {
  Sandbox sb;
  // For set, the group and key match in any case. The message uses the field's own spelling,
  // PastebinUrl, while the file and the listing use pastebinUrl.
  auto r = sb.Run({"config", "set", "UPLOADS", "pastebinurl", "tcp://paste:9999"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Setting PastebinUrl to tcp://paste:9999\n");
  EXPECT_EQ(r.err, "");

  EXPECT_EQ(sb.Run({"config", "get", "uploads", "pastebinUrl"}).out,
            "Settings:\r\n\r\nuploads.pastebinUrl = tcp://paste:9999\n");
  // Within a known group, an unknown key is no error here: it is echoed with an empty value. With
  // --value the same key is refused.
  EXPECT_EQ(sb.Run({"config", "get", "uploads", "nokey"}).out,
            "Settings:\r\n\r\nuploads.nokey = \n");
  EXPECT_EQ(sb.Run({"config", "get", "uploads"}).out,
            "Settings:\r\n\r\nuploads:\n  pastebinUrl = tcp://paste:9999\n  transfershUrl = \n"
            "  transfershUsername = \n  transfershPassword = \n");
  std::string settings = testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml");
  EXPECT_THAT(settings, HasSubstr("pastebinUrl: tcp://paste:9999\n"));
}

TEST(ConfigCommandTest, BooleanTakesItsWords) {
  Sandbox sb;
  // Only the first element names its type; the list's element type is deduced from it and the
  // other pairs convert to it.
  for (auto [typed, stored] : {std::pair{"true", "true"},
                               {"T", "true"},
                               {"1", "true"},
                               {"False", "false"},
                               {"0", "false"}}) {
    auto r = sb.Run({"config", "s", "secenv", "localinit", typed});
    // The message repeats the word as typed while the file holds the normal form: T prints "to T"
    // and is stored as true.
    EXPECT_EQ(r.out, std::string("Setting LocalInit to ") + typed + "\n");
    EXPECT_THAT(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"),
                HasSubstr(std::string("localInit: ") + stored + "\n"))
        << typed;
  }
}

// A value outside a setting's known set is stored as the setting's conversion takes it (any
// text as typed, a word the boolean does not know as false), with the "Setting" line and status
// 0; one warning line on standard error names the known values.
TEST(ConfigCommandTest, ValuesOutsideTheKnownSetAreStoredWithAWarning) {
  struct Case {
    const char* fault;  // what a refusal would lose
    std::vector<std::string> words;
    std::string stored;  // the line the settings file then holds
    std::string listed;  // part of the list of known values
  } cases[] = {
      {"unknown_package_manager_refused",
       {"config", "set", "packages", "defaultPackageManager", "nosuchpm"},
       "defaultPackageManager: nosuchpm\n",
       "known values (stored as typed): apk, apt, brew, "},
      {"package_manager_in_capitals_refused",
       {"config", "set", "packages", "defaultPackageManager", "APT"},
       "defaultPackageManager: APT\n",
       ", zypper, auto\n"},
      {"boolean_yes_refused_instead_of_false",
       {"config", "set", "secenv", "localInit", "yes"},
       "localInit: false\n",
       "known values (stored as false): true, false, "},
      {"boolean_empty_refused_instead_of_false",
       {"config", "set", "secenv", "localInit", ""},
       "localInit: false\n",
       ", 1, 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Sandbox sb;
    // Starting from true makes the two boolean cases prove something: false is also the default,
    // so without this a value that was never written would pass.
    sb.Run({"config", "set", "secenv", "localInit", "true"});
    auto r = sb.Run(c.words);
    EXPECT_EQ(r.status, 0);
    // In words, index 3 is the key and the last element is the value. An empty value leaves the
    // line ending in "to " and a newline.
    EXPECT_EQ(r.out,
              "Setting " +
                  std::string(c.words[3] == "localInit" ? "LocalInit" : "DefaultPackageManager") +
                  " to " + c.words.back() + "\n");
    // The regex must match the whole of stderr and its tail admits no inner newline, so a second
    // warning would fail the test.
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(testing::kLogPrefix) +
                                               "Warning: value [^\n]*\n"));
    // For the empty value this expects two spaces after "value", with nothing between them.
    EXPECT_THAT(r.err, HasSubstr("value " + c.words.back() + " is not one of " + c.words[3] +
                                 "'s known values"));
    EXPECT_THAT(r.err, HasSubstr(c.listed));
    EXPECT_THAT(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), HasSubstr(c.stored));
  }
  // Known values, and the empty text of a text setting, earn no warning.
  Sandbox sb;
  for (std::vector<std::string> words :
       {std::vector<std::string>{"config", "set", "packages", "defaultPackageManager",
                                 "pkg(termux)"},
        {"config", "set", "packages", "defaultPackageManager", "auto"},
        {"config", "set", "packages", "defaultPackageManager", ""},
        {"config", "set", "secenv", "localInit", "F"}}) {
    auto r = sb.Run(words);
    EXPECT_EQ(r.status, 0) << words.back();
    EXPECT_EQ(r.err, "") << words.back();
  }
}

// What `config get --value` prints is the value and one newline, so that a script's command
// substitution gets the value exactly.
TEST(ConfigCommandTest, GetValueFeedsAScript) {
  Sandbox sb;
  // The space, both kinds of quote, the dollar sign and the %s would each change if the value
  // passed through a shell or a printf format unprotected.
  const std::string odd = "https://paste.example/a b'c\"$HOME%s";
  ASSERT_EQ(sb.Run({"config", "set", "uploads", "pastebinUrl", odd}).status, 0);
  ASSERT_EQ(sb.Run({"config", "set", "secenv", "localInit", "true"}).status, 0);
  // No secret store in this sandbox may be reachable: the password is masked either way.
  ASSERT_EQ(sb.Run({"config", "set", "uploads", "transfershPassword", "s3cret"}).status, 0);

  struct Case {
    std::string group, key, want;
  } cases[] = {
      {"uploads", "pastebinUrl", odd},
      {"UPLOADS", "PASTEBINURL", odd},
      {"secenv", "localInit", "true"},
      {"uploads", "transfershUrl", ""},
      {"uploads", "transfershPassword", "********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = sb.Run({"config", "get", "--value", c.group, c.key});
    EXPECT_EQ(r.status, 0) << r.err;
    // A setting with no value still prints its newline, so transfershUrl gives one empty line and
    // status 0.
    EXPECT_EQ(r.out, c.want + "\n");
    // bash: one line, which the substitution gives back exactly.
    auto script = sb.RunProgram({"bash", "-c",
                                 "set -e; v=$(\"$0\" config get --value \"$1\" \"$2\"); n=$(\"$0\" "
                                 "config get --value \"$1\" "
                                 "\"$2\" | wc -l); [ \"$n\" = 1 ]; printf '%s' \"$v\"",
                                 QovBinary(), c.group, c.key});
    // In the script $0 is the binary, $1 the group and $2 the key. Under set -e, a failed first
    // read or a line count other than 1 ends it with a non-zero status, which shows up here.
    EXPECT_EQ(script.status, 0) << script.err;
    // Command substitution drops trailing newlines and printf '%s' adds none, so the value must
    // match exactly.
    EXPECT_EQ(script.out, c.want);
  }
  // The password's item is shared by every test session: the tests after this one find none.
  EXPECT_EQ(sb.Run({"config", "unset", "uploads", "transfershPassword"}).status, 0);
}

// The listing as jq reads it: the same groups, keys and display values, the password masked.
TEST(ConfigCommandTest, GetJsonReadsBackInJq) {
  Sandbox sb;
  // No Secret Service: the password other tests leave in the shared one is not met.
  sb.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
  // Every value comes as a JSON string, the boolean included: localInit is "false" in quotes.
  auto fresh = sb.Run({"config", "get", "--json"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(
      testing::Jq(sb, "tostring", fresh.out),
      R"({"packages":{"defaultPackageManager":""},)"
      R"("uploads":{"pastebinUrl":"","transfershUrl":"","transfershUsername":"",)"
      R"("transfershPassword":""},)"
      R"("secenv":{"localInit":"false","serviceName":"","keychainName":"","securePath":""}})");

  // Adds what JSON must escape or carry through: a backslash, a non-ASCII letter, and the control
  // characters 0x01 and escape.
  const std::string odd = "https://paste.example/a b'c\"$HOME%s \\ caf\u00e9\x01\x1b[0m";
  ASSERT_EQ(sb.Run({"config", "set", "uploads", "pastebinUrl", odd}).status, 0);
  // Written into the file by hand: a value with a line break, and a password, which is kept
  // there when no secret store is reachable.
  std::string settings = testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml");
  for (const auto& [key, value] :
       {std::pair{"transfershUsername", "\"two\\nlines\""}, {"transfershPassword", "s3cret"}}) {
    // An unset text setting is stored as its key followed by an empty pair of quotes, which is the
    // text to be replaced.
    const std::string empty = std::string(key) + ": \"\"";
    // Has to stop the test on a miss, because replace would throw if given npos as its position.
    ASSERT_NE(settings.find(empty), std::string::npos) << settings;
    settings.replace(settings.find(empty), empty.size(), std::string(key) + ": " + value);
  }
  testing::WriteFile(sb.home() + "/.qov/settings.yaml", settings, 0600);

  // The words are appended to "config get --json" and the filter is applied to the result. The
  // filter with length counts the keys of each group, giving 1, 4 and 4. An unknown key in a known
  // group becomes null, which keeps it apart from a setting whose value is the empty string.
  struct Case {
    std::vector<std::string> words;
    std::string filter;
    std::string want;
  } cases[] = {
      {{}, ".uploads.pastebinUrl", odd},
      {{}, ".uploads.transfershPassword", "********"},
      {{}, ".uploads.transfershUsername", "two\nlines"},
      {{},
       "[keys_unsorted, (.[] | length)] | tostring",
       R"([["packages","uploads","secenv"],1,4,4])"},
      {{"uploads"}, "keys_unsorted | tostring", R"(["uploads"])"},
      {{"uploads"}, ".uploads.transfershPassword", "********"},
      {{"uploads", "pastebinUrl"}, ".uploads | keys_unsorted | tostring", R"(["pastebinUrl"])"},
      {{"uploads", "pastebinUrl"}, ".uploads.pastebinUrl", odd},
      {{"uploads", "nokey"}, "tostring", R"({"uploads":{"nokey":null}})"},
      // As in the listing: a group in another case, or unknown, gives every group.
      {{"Uploads"}, "keys_unsorted | tostring", R"(["packages","uploads","secenv"])"},
      {{"nosuch", "key"}, "keys_unsorted | tostring", R"(["packages","uploads","secenv"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words) + " " + c.filter);
    std::vector<std::string> words = {"config", "get", "--json"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = sb.Run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Checked for each selection, so the stored password may not appear in any of these outputs,
    // even where the filter looks at another key.
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("s3cret")));
    EXPECT_EQ(testing::Jq(sb, c.filter, r.out), c.want);
  }

  // The two flags ask for different output forms, so the command fails and prints nothing on
  // stdout rather than pick one.
  auto both = sb.Run({"config", "get", "--json", "--value", "uploads", "pastebinUrl"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "");
  EXPECT_THAT(both.err, HasSubstr("--value and --json exclude each other"));
}

TEST(ConfigCommandTest, GetValueRefusesWhatNamesNoSetting) {
  Sandbox sb;
  // Where the plain listing falls back to all groups or an empty value, --value has to fail, so
  // that a script can tell a wrong name from an empty setting.
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"config", "get", "--value", "uploads", "nokey"}, "field nokey not found"},
      {{"config", "get", "--value", "nosuch", "pastebinUrl"}, "field nosuch not found"},
      {{"config", "get", "--value", "uploads"}, "--value needs a group and a key"},
  };
  for (const auto& c : cases) {
    auto r = sb.Run(c.words);
    EXPECT_EQ(r.status, 1);
    // An empty stdout matters to a script that captures it: the error goes to stderr alone.
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err,
                ::testing::MatchesRegex(std::string(testing::kLogPrefix) +
                                        "Failed to get configuration value: " + c.error + "\n"));
  }
}

TEST(ConfigCommandTest, UnsetReturnsASettingToItsDefault) {
  Sandbox sb;
  const std::string settings = sb.home() + "/.qov/settings.yaml";
  sb.Run({"config", "set", "uploads", "pastebinUrl", "tcp://p:1"});
  // Set but never unset below, to show that resetting pastebinUrl leaves its neighbour in the same
  // group alone.
  sb.Run({"config", "set", "uploads", "transfershUrl", "https://t.example"});
  sb.Run({"config", "set", "secenv", "localInit", "true"});
  sb.Run({"config", "set", "uploads", "transfershPassword", "s3cret"});

  // The first pair differs in case from the stored keys, which unset accepts as set does.
  for (auto [group, key] : {std::pair{"Uploads", "PastebinUrl"},
                            {"secenv", "localInit"},
                            {"uploads", "transfershPassword"}}) {
    auto r = sb.Run({"config", "unset", group, key});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(sb.Run({"config", "get", "--value", "uploads", "pastebinUrl"}).out, "\n");
  EXPECT_EQ(sb.Run({"config", "get", "--value", "secenv", "localInit"}).out, "false\n");
  // Once unset, the password reads as empty; the asterisks appear only while one is stored.
  EXPECT_EQ(sb.Run({"config", "get", "--value", "uploads", "transfershPassword"}).out, "\n");
  std::string text = testing::ReadFileOrEmpty(settings);
  // Unset writes the default back under the key instead of dropping the line from the file.
  EXPECT_THAT(text, HasSubstr("pastebinUrl: \"\"\n"));
  EXPECT_THAT(text, HasSubstr("transfershUrl: https://t.example\n"));
  EXPECT_THAT(text, HasSubstr("localInit: false\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("s3cret")));

  // Unknown names: one logger line, status 1, the file as it was.
  for (auto [group, key, word] : {std::tuple{"uploads", "nokey", "nokey"},
                                  {"packages", "pastebinUrl", "pastebinUrl"},
                                  {"nosuch", "x", "nosuch"}}) {
    std::string before = testing::ReadFileOrEmpty(settings);
    auto r = sb.Run({"config", "unset", group, key});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message names the part that failed to match. For packages with pastebinUrl that is the
    // key, since it exists only in another group; for nosuch it is the group, and the key x is not
    // mentioned.
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(testing::kLogPrefix) +
                                               "Failed to unset configuration value: field " +
                                               word + " not found\n"));
    EXPECT_EQ(testing::ReadFileOrEmpty(settings), before);
  }
  auto r = sb.Run({"config", "unset", "uploads"});
  EXPECT_EQ(r.status, 1);
  // A wrong argument count is reported with a leading "Error:" instead of the logger's prefix.
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts 2 arg(s), received 1\n"));
}

TEST(ConfigCommandTest, CompletionOffersKeysAndAllowedValues) {
  Sandbox sb;
  // The last word is the one being completed, and what is typed so far filters the candidates: "a"
  // leaves apk, apt and auto. The boolean offers just true and false, though it takes other words
  // too, and a free-text setting offers nothing. Group and key match in any case, even for get,
  // whose listing is strict about the group.
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{"__complete", "config", "set", "packages", "defaultPackageManager", "a"},
       "apk\napt\nauto\n"},
      {{"__complete", "config", "set", "secenv", "LOCALINIT", ""}, "true\nfalse\n"},
      {{"__complete", "config", "set", "uploads", "pastebinUrl", ""}, ""},
      {{"__complete", "config", "unset", "Uploads", "transfershU"},
       "transfershUrl\ntransfershUsername\n"},
      {{"__complete", "config", "get", "--value", "Uploads", "p"}, "pastebinUrl\n"},
  };
  for (const auto& c : cases) {
    auto r = sb.Run(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want) << ::testing::PrintToString(c.words);
  }
}

TEST(ConfigCommandTest, EmptyValueIsStored) {
  Sandbox sb;
  // Stores a real value first, so the empty one must overwrite it and cannot pass merely by being
  // the default.
  sb.Run({"config", "set", "packages", "defaultPackageManager", "apt"});
  // An empty argument still counts as the third one that set requires, so this is a valid command.
  auto r = sb.Run({"config", "set", "packages", "defaultPackageManager", ""});
  EXPECT_EQ(r.out, "Setting DefaultPackageManager to \n");
  EXPECT_EQ(sb.Run({"config", "get", "packages", "defaultPackageManager"}).out,
            "Settings:\r\n\r\npackages.defaultPackageManager = \n");
}

TEST(ConfigCommandTest, UnknownNamesAreFatal) {
  // The first case has a known key under the wrong group, the second a known key under an unknown
  // group; the error repeats the offending word as typed.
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
    // A refused set leaves no settings behind, not even a file of defaults.
    EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), "");
  }
}

TEST(ConfigCommandTest, ArgumentCounts) {
  Sandbox sb;
  auto r = sb.Run({"config", "get", "a", "b", "c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts at most 2 arg(s), received 3\n"));
  // None of these names exists, yet the error is about the count, so the number of arguments is
  // checked before the names are looked up.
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
                          QovBinary()});
  EXPECT_EQ(r.status, 1);
  // Going over the limit raises SIGXFSZ, which ends a process by default. The script ignores it,
  // and exec passes that on, so the write returns an error that the binary can report.
  EXPECT_THAT(r.err, HasSubstr("Failed to set configuration value: write "));
  EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), before);
  // The failed save must also clean up after itself: no file with .tmp- in its name may remain
  // beside the settings.
  for (const auto& e : std::filesystem::directory_iterator(sb.home() + "/.qov")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace qov
