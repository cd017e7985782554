// The secure-environment record: its JSON form, and Init/List/Save against the real stores.
#include "cmd/commands/secenv/secure_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/private_secret_service.h"
#include "testing/test_stores.h"

namespace qov::cmd::secenv {
namespace {

using platform::secret::Backend;
using platform::secret::SecretItem;
using platform::secret::SecretStore;
using platform::secret::StoreSettings;
using ::testing::HasSubstr;
using ::testing::Not;

// Kind and description are fixed, so the expected JSON varies only by name and data. Data is
// optional because std::nullopt and "" are different values: the first is written as null, the
// second as an empty string.
SecureItem Item(std::string name, std::optional<std::string> data) {
  return {.Name = std::move(name), .Kind = {"text"}, .Desc = "d", .Data = std::move(data)};
}

// Each case is checked in both directions. Encode() must give exactly this text, and decoding the
// text into a fresh record must give back equal maps, so the difference between a missing map and
// an empty one has to survive the round trip.
TEST(EncodeTest, IsCompactOrderedJson) {
  struct Case {
    const char* what;
    // std::nullopt is written as null and an empty map as {}.
    std::optional<SecureItems> vars, files;
    std::string desc;
    std::string json;
  };
  // In byte order "Z" (0x5A) comes before "a" (0x61), so the expected text starts with Z although
  // the map is given as b, a, Z. The two bytes of "hi" become "aGk=", with one padding character.
  // The file data starts with a NUL byte, so its length of 2 is passed explicitly; without it the
  // string would end up empty. Non-ASCII letters and angle brackets stay unescaped.
  const Case cases[] = {
      {"made by init", SecureItems{}, SecureItems{}, "word",
       R"({"name":"dev","desc":"word","vars":{},"files":{}})"},
      {"no maps at all", std::nullopt, std::nullopt, "",
       R"({"name":"dev","desc":"","vars":null,"files":null})"},
      {"items sorted by byte order, data padded, null and empty data",
       SecureItems{{"b", Item("b", "hi")}, {"a", Item("a", "")}, {"Z", Item("Z", std::nullopt)}},
       SecureItems{{"f", Item("f", std::string("\x00\xff", 2))}}, "line\n\"quoted\" <ü>",
       R"({"name":"dev","desc":"line\n\"quoted\" <ü>","vars":{)"
       R"("Z":{"name":"Z","kind":"text","desc":"d","data":null},)"
       R"("a":{"name":"a","kind":"text","desc":"d","data":""},)"
       R"("b":{"name":"b","kind":"text","desc":"d","data":"aGk="}},)"
       R"("files":{"f":{"name":"f","kind":"text","desc":"d","data":"AP8="}}})"},
  };
  for (const Case& c : cases) {
    SecureEnvironment env;
    env.Name = "dev";
    env.Desc = c.desc;
    env.Vars = c.vars;
    env.Files = c.files;
    EXPECT_EQ(env.Encode().value(), c.json) << c.what;

    // A new record is needed here: Decode() merges into the maps already present, so reusing env
    // would hide an item that the JSON had lost.
    SecureEnvironment decoded;
    ASSERT_TRUE(decoded.Decode(c.json).has_value()) << c.what;
    EXPECT_EQ(decoded.Name, "dev");
    EXPECT_EQ(decoded.Desc, c.desc);
    EXPECT_EQ(decoded.Vars, c.vars) << c.what;
    EXPECT_EQ(decoded.Files, c.files) << c.what;
  }
}

TEST(EncodeTest, TextThatIsNotUtf8IsAnError) {
  SecureEnvironment env;
  // The byte 0xFF cannot occur in UTF-8, so the name has no valid JSON form and Encode() must
  // return an error instead of altering the text.
  env.Name = "bad\xff";
  auto encoded = env.Encode();
  ASSERT_FALSE(encoded.has_value());
  EXPECT_THAT(encoded.error(), HasSubstr("not valid UTF-8"));
}

TEST(DecodeTest, ReplacesNameAndDescriptionAndMergesMaps) {
  SecureEnvironment env;
  env.Name = "asked";
  env.Desc = "typed by the caller";
  // "keep" is missing from the JSON and must survive, while "over" is in both and must be
  // replaced. The item in Files is there to show that an explicit null drops the whole map.
  env.Vars = SecureItems{{"keep", Item("keep", "1")}, {"over", Item("over", "old")}};
  env.Files = SecureItems{{"gone", Item("gone", "x")}};
  ASSERT_TRUE(env.Decode(R"({"name":"stored","desc":"stored desc","unknown":[1,2],)"
                         R"("vars":{"over":{"name":"over","data":"bmV3"},"new":{"kind":"k"}},)"
                         R"("files":null})")
                  .has_value());
  EXPECT_EQ(env.Name, "stored");
  EXPECT_EQ(env.Desc, "stored desc");
  ASSERT_TRUE(env.Vars.has_value());
  // keep, over and new: two items from before and one added by the JSON.
  EXPECT_EQ(env.Vars->size(), 3u);
  EXPECT_EQ(env.Vars->at("keep"), Item("keep", "1"));
  EXPECT_EQ(env.Vars->at("over").Data, "new");
  // Merging works by whole items, not by their fields. The old "over" had the kind "text"; the
  // stored one names no kind, so the result is empty rather than inherited.
  EXPECT_EQ(env.Vars->at("over").Kind.value, "");
  EXPECT_EQ(env.Vars->at("new").Kind.value, "k");
  // An item without a "data" member has no data at all, which is not the same as empty data.
  EXPECT_EQ(env.Vars->at("new").Data, std::nullopt);
  EXPECT_EQ(env.Files, std::nullopt);

  // Members that are absent leave the record's values.
  ASSERT_TRUE(env.Decode(R"({"vars":{}})").has_value());
  EXPECT_EQ(env.Name, "stored");
  // An empty object merges nothing, so the three items stay. Only null resets a map.
  EXPECT_EQ(env.Vars->size(), 3u);
}

TEST(DecodeTest, BadDataIsAnErrorThatLeavesTheRecordAndNeverQuotesTheData) {
  // Where the input holds c2VjcmV0, it serves as a marker that must not turn up in the error text.
  // The second case breaks off after a complete name and item, so it also shows that nothing
  // parsed before the error reaches the record.
  const std::pair<const char*, const char*> cases[] = {
      {R"(not json c2VjcmV0)", "not valid JSON"},
      {R"({"name":"x","vars":{"a":{"data":"c2VjcmV0"}}, c2VjcmV0)", "not valid JSON"},
      {R"(["c2VjcmV0"])", "not a JSON object"},
      {R"(null)", "not a JSON object"},
      {R"({"name":5})", "\"name\" is not a string"},
      {R"({"vars":["c2VjcmV0"]})", "\"vars\" is not an object"},
      {R"({"vars":{"a":"c2VjcmV0"}})", "not an object"},
      {R"({"files":{"a":{"data":"c2VjcmV0!"}}})", "not padded standard Base64"},
      {R"({"files":{"a":{"data":12}}})", "\"data\" is not a string"},
  };
  for (const auto& [json, error] : cases) {
    SecureEnvironment env;
    env.Name = "dev";
    env.Desc = "kept";
    // An empty map, not std::nullopt, so that the check below notices both a reset and a partly
    // merged map.
    env.Vars = SecureItems{};
    auto decoded = env.Decode(json);
    ASSERT_FALSE(decoded.has_value()) << json;
    EXPECT_THAT(decoded.error(), HasSubstr(error)) << json;
    EXPECT_THAT(decoded.error(), Not(HasSubstr("c2VjcmV0"))) << json;
    EXPECT_EQ(env.Name, "dev");
    EXPECT_EQ(env.Desc, "kept");
    EXPECT_EQ(env.Vars, SecureItems{});
  }
}

// A record as `secenv init` makes it.
void MakeAsInit(SecureEnvironment& env, std::string name, std::string desc) {
  env.Name = std::move(name);
  env.Desc = std::move(desc);
  // emplace() makes the maps present but empty, so they are stored as {}. A record that is only
  // given a name stores null instead.
  env.Vars.emplace();
  env.Files.emplace();
}

// Passes everything to a real store and counts the writes.
class CountingStore : public SecretStore {
 public:
  // Takes ownership of the store but only borrows the counter, which must outlive this object.
  CountingStore(std::unique_ptr<SecretStore> store, int* sets)
      : store_(std::move(store)), sets_(sets) {}
  Backend backend() const override { return store_->backend(); }
  std::expected<std::vector<std::string>, std::string> Keys() override { return store_->Keys(); }
  std::expected<std::optional<SecretItem>, std::string> Get(
      const std::string& key, platform::secret::Prompt prompt) override {
    return store_->Get(key, prompt);
  }
  std::expected<void, std::string> Set(const SecretItem& item) override {
    // Counted before the call is passed on, so a write that fails counts as well.
    ++*sets_;
    return store_->Set(item);
  }
  std::expected<bool, std::string> Delete(const std::string& key) override {
    // A deletion changes the store too, so it counts as a write.
    ++*sets_;
    return store_->Delete(key);
  }

 private:
  std::unique_ptr<SecretStore> store_;
  int* sets_;
};

// Init, List and Save against a real back end. The environments go under a service name of the
// test's own instead of the fixed one, so that the user's environments are never touched.
class EnvironmentStoreTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base class returns only from its own SetUp(), so this function goes on running
    // and must check for it before it opens a store.
    if (!IsSkipped()) store_ = OpenStore(service_);
  }

  // Checks the settings that the record asks for, then opens the test's own service on the back
  // end under test instead. The function captures the fixture, so a record made with it must not
  // outlive the test.
  SecureEnvironment::StoreOpener Opener() {
    return [this](const StoreSettings& settings)
               -> std::expected<std::unique_ptr<SecretStore>, std::string> {
      // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
      // function has to return one.
      EXPECT_EQ(settings.service_name, "QOVSecureEnv");
      EXPECT_TRUE(settings.allowed_backends.empty());
      ++opens_;
      auto store =
          platform::secret::Open({.service_name = service_, .allowed_backends = {GetParam()}});
      if (!store) return std::unexpected(store.error());
      // Only the record's writes pass through the counter. What a test writes through store_
      // directly leaves sets_ alone.
      return std::make_unique<CountingStore>(std::move(*store), &sets_);
    };
  }

  std::unique_ptr<SecretStore> store_;  // the same store, seen directly
  int opens_ = 0;
  int sets_ = 0;
};

TEST_P(EnvironmentStoreTest, InitOfANewNameWritesOneItemAndKeepsTheRecord) {
  SecureEnvironment env(Opener());
  MakeAsInit(env, "dev", "word");
  std::string warnings;
  env.on_warning = [&](std::string_view warning) { warnings.append(warning).append("\n"); };
  // The warning goes to the command, which shows it; the environment prints nothing itself.
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(env.Init().has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(store_->Keys().value(), std::vector<std::string>{"dev"});
  SecretItem item = store_->Get("dev", platform::secret::Prompt::kAllowed).value().value();
  EXPECT_EQ(item.data, R"({"name":"dev","desc":"word","vars":{},"files":{}})");
  // Label and description are checked for the Secret Service only, which must also give no
  // warning. The kernel keyring must warn that its content does not last.
  if (GetParam() == Backend::kSecretService) {
    EXPECT_EQ(item.label, "dev");
    EXPECT_EQ(item.description, "word");
    EXPECT_EQ(warnings, "");
  } else {
    EXPECT_THAT(warnings, HasSubstr("Warning: secure environment \"dev\" is kept in the kernel "
                                    "keyring, which is emptied at reboot"));
  }
  EXPECT_EQ(env.Name, "dev");
  EXPECT_EQ(env.Desc, "word");
  EXPECT_EQ(env.Vars, SecureItems{});

  // A second Init on the same record neither opens nor writes.
  ASSERT_TRUE(env.Init().has_value());
  // Both counts cover the two Init() calls together, so a second open or write would make them 2.
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(sets_, 1);
}

TEST_P(EnvironmentStoreTest, InitOfAStoredNameLoadsItAndWritesNothing) {
  // The stored record differs from the typed one in description, in Vars and in Files, so each
  // check below can tell which of the two won.
  const std::string stored =
      R"({"name":"dev","desc":"stored","vars":{"a":{"name":"a","kind":"","desc":"","data":"eA=="}},"files":null})";
  ASSERT_TRUE(store_->Set({"dev", stored, "dev", "stored"}).has_value());
  // A second item, so that Init() has to pick by name and not take whatever the store holds.
  ASSERT_TRUE(store_->Set({"other", "{}", "other", ""}).has_value());

  SecureEnvironment env(Opener());
  MakeAsInit(env, "dev", "typed now");
  bool warned = false;
  env.on_warning = [&](std::string_view) { warned = true; };
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(env.Init().has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(warned);

  // The two Set() calls above went straight to store_, so any count here would come from Init().
  EXPECT_EQ(sets_, 0);
  EXPECT_EQ(env.Desc, "stored");
  ASSERT_TRUE(env.Vars.has_value());
  EXPECT_EQ(env.Vars->at("a").Data, "x");
  // MakeAsInit() had set an empty map; the stored null has replaced it.
  EXPECT_EQ(env.Files, std::nullopt);
  EXPECT_EQ(store_->Get("dev", platform::secret::Prompt::kAllowed).value()->data, stored);
}

TEST_P(EnvironmentStoreTest, ListCreatesTheEnvironmentAndListsEveryName) {
  // Written past the counter, so the single write expected at the end is the one that creates
  // "qov".
  ASSERT_TRUE(store_->Set({"a", R"({"name":"a"})", "a", ""}).has_value());
  SecureEnvironment env(Opener());
  env.Name = "qov";
  // No Init() comes before this: List() has to open the store and create the missing environment
  // itself, before it reads the names, or "qov" would not be among them.
  auto names = env.List();
  ASSERT_TRUE(names.has_value()) << names.error();
  EXPECT_THAT(*names, ::testing::UnorderedElementsAre("a", "qov"));
  // Only the name was set, hence the empty description and the null maps.
  EXPECT_EQ(store_->Get("qov", platform::secret::Prompt::kAllowed).value()->data,
            R"({"name":"qov","desc":"","vars":null,"files":null})");
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(sets_, 1);
}

TEST_P(EnvironmentStoreTest, SaveReplacesTheItem) {
  SecureEnvironment env(Opener());
  env.Name = "dev";
  env.Vars = SecureItems{{"TOKEN", Item("TOKEN", "value")}};
  // Save() also works without an earlier Init() and opens the store on first use. The second call
  // reuses that store, so opens_ stays at 1.
  ASSERT_TRUE(env.Save().has_value());
  env.Desc = "changed";
  ASSERT_TRUE(env.Save().has_value());
  EXPECT_EQ(opens_, 1);
  // Both saves went under the same key, so one item remains, holding the later description.
  EXPECT_EQ(store_->Keys().value(), std::vector<std::string>{"dev"});
  EXPECT_EQ(store_->Get("dev", platform::secret::Prompt::kAllowed).value()->data,
            R"({"name":"dev","desc":"changed","vars":{"TOKEN":{"name":"TOKEN","kind":"text",)"
            R"("desc":"d","data":"dmFsdWU="}},"files":null})");
}

INSTANTIATE_TEST_SUITE_P(Backends, EnvironmentStoreTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

// An item with the name but without data is written anew; only the Secret Service can hold one.
TEST(EnvironmentWithoutDataTest, IsRewrittenFromTheRecord) {
  std::string why;
  if (testing::PrivateSecretService::Get(&why) == nullptr) GTEST_SKIP() << why;
  std::string service = testing::TestServiceName();
  // Ignores the requested settings in favour of the test's own service. It refers to service by
  // reference, so that string must live as long as the record.
  auto open = [&](const StoreSettings&) {
    return platform::secret::Open(
        {.service_name = service, .allowed_backends = {Backend::kSecretService}});
  };
  // Puts an item with empty data in place, through a store of its own that is closed again at the
  // end of the statement.
  ASSERT_TRUE(open({}).value()->Set({"dev", "", "dev", ""}).has_value());
  SecureEnvironment env(open);
  env.Name = "dev";
  env.Desc = "new";
  ASSERT_TRUE(env.Init().has_value());
  // Read through a newly opened store. The empty data was neither decoded nor reported as an
  // error; the record's own JSON has taken its place.
  EXPECT_EQ(open({}).value()->Get("dev", platform::secret::Prompt::kAllowed).value()->data,
            R"({"name":"dev","desc":"new","vars":null,"files":null})");
}

}  // namespace
}  // namespace qov::cmd::secenv
