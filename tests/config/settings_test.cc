/*
 * Checks the path from typed words to a settings change, and from a config to the text a user
 * sees. A group name and then a key name are matched to field names; the resolved change carries
 * the value as typed, and the announcement and the warning are made from that change. The text
 * conversions are tested apart, since they decide what a stored text means as a boolean or number.
 * Each test builds its own inputs, so no order among them matters.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include "fenk/typetools/typetools.h"
#include "testing/child.h"

namespace qov::config {
namespace {

// Errors quote the text as typed, not folded. In the row "packages" with "pastebinUrl" the key
// does exist, but under another group, so the search must stay within the group given.
TEST(FindFieldTest, MatchesNamesIgnoringCase) {
  struct Case {
    std::string group;
    std::string key;
    std::string want;  // field name, or the error
  } cases[] = {
      {"UPLOADS", "pastebinurl", "PastebinUrl"},
      {"uploads", "PastebinUrl", "PastebinUrl"},
      {"Secenv", "LOCALINIT", "LocalInit"},
      // The Kelvin sign folds to k and the long s to s, as Unicode simple folding says.
      {"pac\u212Aages", "defaultPac\u212AageManager", "DefaultPackageManager"},
      {"\u017Fecenv", "\u017FervicEname", "ServiceName"},
      {"packages", "pastebinUrl", "field pastebinUrl not found"},
      {"nosuch", "pastebinUrl", "field nosuch not found"},
      {"uploads", "pastebinUrl2", "field pastebinUrl2 not found"},
      {"uploads", "", "field  not found"},
  };
  for (const auto& c : cases) {
    std::string got;
    auto group = FindField(SettingsGroups(), c.group);
    if (!group) {
      // A failed group ends the lookup, so the error names the group: "nosuch" with "pastebinUrl"
      // gives "field nosuch not found", though the key would match in uploads.
      got = group.error();
    } else {
      // The matched group name goes in here, not the typed one, so "UPLOADS" needs no second
      // folding.
      auto key = FindField(GroupKeys(*group), c.key);
      got = key ? *key : key.error();
    }
    EXPECT_EQ(got, c.want) << c.group << " " << c.key;
  }
}

// The conversions report no failure: a text that does not parse gives false, 0 or 0.0.
TEST(TypetoolsTest, Conversions) {
  using fenk::typetools::Value;
  for (std::string t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(fenk::typetools::EnsureBool(Value{t})) << t;
  }
  // Folding is not applied here: "tRUE" is false although "TRUE" and "True" are true.
  for (std::string f : {"0", "f", "FALSE", "yes", "on", "", "tRUE"}) {
    EXPECT_FALSE(fenk::typetools::EnsureBool(Value{f})) << f;
  }
  EXPECT_EQ(fenk::typetools::EnsureInt64(Value{std::string("-42")}), -42);
  // This is 2^63, one more than an int64 can hold; the result is 0, not the nearest limit.
  EXPECT_EQ(fenk::typetools::EnsureInt64(Value{std::string("9223372036854775808")}), 0);
  // The whole text must be a number; the leading 12 is not kept.
  EXPECT_EQ(fenk::typetools::EnsureInt64(Value{std::string("12a")}), 0);
  EXPECT_EQ(fenk::typetools::EnsureUint64(Value{std::string("18446744073709551615")}),
            18446744073709551615ULL);
  // A negative text gives 0 and does not wrap round to 18446744073709551615.
  EXPECT_EQ(fenk::typetools::EnsureUint64(Value{std::string("-1")}), 0u);
  EXPECT_DOUBLE_EQ(fenk::typetools::EnsureFloat64(Value{std::string("2.5e3")}), 2500.0);
  EXPECT_DOUBLE_EQ(fenk::typetools::EnsureFloat64(Value{std::string("x")}), 0.0);
  EXPECT_EQ(fenk::typetools::EnsureString(Value{std::string("as is")}), "as is");
  EXPECT_TRUE(fenk::typetools::IsStringlikeType(Value{std::string()}));
  EXPECT_TRUE(fenk::typetools::IsNumericType(Value{std::int64_t{1}}));
  // The type held decides, not whether the text looks like a number.
  EXPECT_FALSE(fenk::typetools::IsNumericType(Value{std::string("1")}));
}

TEST(SettingsMapTest, ShowsEveryKeyAsText) {
  Config config;
  config.Settings.Secenv.LocalInit = true;
  config.Settings.Uploads.TransfershPassword = "secret";
  auto map = GetCurrentSettingsMap(config);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map["packages"].size(), 1u);
  EXPECT_EQ(map["uploads"].size(), 4u);
  EXPECT_EQ(map["secenv"].size(), 4u);
  EXPECT_EQ(map["secenv"]["localInit"], "true");
  // The map holds the password in clear; hiding it is left to DisplayValue, so code that prints
  // the map must go through that.
  EXPECT_EQ(map["uploads"]["transfershPassword"], "secret");
  EXPECT_EQ(DisplayValue(config, "transfershPassword", "secret"), "********");
  EXPECT_EQ(DisplayValue(Config{}, "transfershPassword", ""), "");
}

// The words a user types name the field (in any case); the announcement hides a password but
// shows that an empty one clears it.
TEST(ResolveSettingTest, NamesTheFieldAndAnnouncesTheValue) {
  struct Case {
    std::string group, key, value;
    std::string announcement;
  };
  const Case cases[] = {
      {"UPLOADS", "pastebinurl", "tcp://p:1", "Setting PastebinUrl to tcp://p:1"},
      {"secenv", "LocalInit", "T", "Setting LocalInit to T"},
      {"uploads", "transfershPassword", "s3cret", "Setting TransfershPassword to ********"},
      {"uploads", "transfershpassword", "", "Setting TransfershPassword to "},
  };
  for (const Case& c : cases) {
    auto change = ResolveSetting(c.group, c.key, c.value);
    ASSERT_TRUE(change.has_value()) << c.key << ": " << change.error();
    // The change keeps the real value even where its announcement shows asterisks.
    EXPECT_EQ(change->value, c.value);
    EXPECT_EQ(change->Announcement(), c.announcement);
  }
  EXPECT_EQ(ResolveSetting("packages", "pastebinUrl", "x").error(), "field pastebinUrl not found");
  EXPECT_EQ(ResolveSetting("Nope", "pastebinUrl", "x").error(), "field Nope not found");
}

// Any value resolves; one outside a setting's known set earns a warning naming the set: the
// boolean's texts, and the texts a layer above names (here two package managers). An empty text
// returns a text setting to its default and earns none.
TEST(ResolveSettingTest, WarnsOfValuesOutsideTheKnownSet) {
  // Stands in for the layer above. It is asked by field name, "DefaultPackageManager", while the
  // warning spells the key "defaultPackageManager"; nullopt means that no set is known.
  KnownValuesFunc known = [](std::string_view field) -> std::optional<std::vector<std::string>> {
    if (field == "DefaultPackageManager") return std::vector<std::string>{"apt", "dnf"};
    return std::nullopt;
  };
  struct Case {
    std::string group, key, value;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"packages", "defaultPackageManager", "dnf", ""},
      {"packages", "defaultPackageManager", "", ""},
      {"packages", "defaultPackageManager", "yum",
       "Warning: value yum is not one of defaultPackageManager's known values (stored as typed): "
       "apt, dnf"},
      {"secenv", "localInit", "TRUE", ""},
      {"secenv", "localInit", "on",
       "Warning: value on is not one of localInit's known values (stored as false): true, false, "
       "True, False, TRUE, FALSE, t, f, T, F, 1, 0"},
      {"secenv", "localInit", "",
       "Warning: value  is not one of localInit's known values (stored as false): true, false, "
       "True, False, TRUE, FALSE, t, f, T, F, 1, 0"},
      {"uploads", "pastebinUrl", "anything", ""},
  };
  for (const Case& c : cases) {
    auto change = ResolveSetting(c.group, c.key, c.value);
    ASSERT_TRUE(change.has_value()) << c.key << " " << c.value;
    // A warning never alters the change: "on" stays "on" here, and only the warning tells that it
    // counts as false.
    EXPECT_EQ(change->value, c.value);
    EXPECT_EQ(UnknownValueWarning(*change, known).value_or(""), c.warning)
        << c.key << " " << c.value;
  }
  // Without the layer above, any text of a text setting goes unremarked.
  EXPECT_FALSE(
      UnknownValueWarning(*ResolveSetting("packages", "defaultPackageManager", "yum"), nullptr));

  EXPECT_EQ(DefaultSetting("LocalInit").value, "false");
  EXPECT_EQ(DefaultSetting("PastebinUrl").value, "");
}

}  // namespace
}  // namespace qov::config
