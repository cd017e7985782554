// The secret store against the real back ends: a private GNOME Keyring over a private D-Bus
// session, and the kernel keyring (under service names of the test's own, removed afterwards).
#include "platform/secret/secret_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <keyutils.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/secret/kernel_keyring.h"
#include "platform/secret/secret_service.h"
#include "testing/private_secret_service.h"
#include "testing/sandbox.h"
#include "testing/test_stores.h"

namespace qov::platform::secret {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Reads an item back through the back end's own command-line tool.
std::string ReadWithTool(Backend backend, const std::string& service, const std::string& key) {
  // Both tools print the bare data, so the result can be compared with what was stored. The keyctl
  // branch hands service and key to the shell as arguments $0 and $1 instead of splicing them into
  // the script, so quotes, slashes and semicolons in a key arrive unchanged. If nothing is found,
  // the result is empty.
  if (backend == Backend::kSecretService) {
    std::string why;
    return testing::PrivateSecretService::Get(&why)
        ->Run({"secret-tool", "lookup", "service", service, "key", key})
        .out;
  }
  // A session of its own that links the user keyring, so that keyctl possesses our keys
  // whatever session keyring the test runs in.
  return testing::RunWithEnv({"keyctl", "session", "-", "sh", "-c",
                              "keyctl link @u @s && r=$(keyctl search @u keyring \"$0\") && "
                              "k=$(keyctl search \"$r\" user \"$1\") && keyctl pipe \"$k\"",
                              service, key},
                             {{"PATH", testing::SearchPath()}})
      .out;
}

using SecretStoreTest = testing::StoreTest;

using platform::secret::Prompt;

TEST_P(SecretStoreTest, KeepsItemsUnderTheirKeys) {
  auto store = OpenStore(service_);
  // Opened before anything of the service exists, it must still see what the other one writes.
  auto early = OpenStore(service_);
  ASSERT_EQ(store->Keys().value(), std::vector<std::string>{});
  // Keys and data that a back end could mangle if it used them in a path, a quoted string or a
  // separated list: slash, quotes, newline, non-ASCII letters and semicolons. Label and
  // description are each left empty once.
  const std::vector<SecretItem> items = {
      {"plain", R"({"name":"plain"})", "plain", "one word"},
      {"with/slash and \"quotes\" and 'single'", "data with\nnewline", "label", ""},
      {"ünïcödé;semi;colons", "x", "", "desc"},
  };
  for (const SecretItem& item : items) ASSERT_TRUE(store->Set(item).has_value()) << item.key;

  EXPECT_THAT(store->Keys().value(),
              UnorderedElementsAre(items[0].key, items[1].key, items[2].key));
  for (const SecretItem& item : items) {
    auto got = store->Get(item.key, Prompt::kAllowed);
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_TRUE(got->has_value()) << item.key;
    EXPECT_EQ((*got)->key, item.key);
    // Label and description are not compared here, since this test runs on both back ends;
    // KeepsLabelAndDescription covers them for the Secret Service.
    EXPECT_EQ((*got)->data, item.data);
    EXPECT_EQ(ReadWithTool(GetParam(), service_, item.key), item.data) << item.key;
  }
  // A key that does not exist is a successful result without an item, not an error; value() would
  // throw on an error.
  EXPECT_EQ(store->Get("absent", Prompt::kAllowed).value(), std::nullopt);

  EXPECT_EQ(early->Keys().value().size(), items.size());
  EXPECT_EQ(early->Get(items[0].key, Prompt::kAllowed).value()->data, items[0].data);
}

TEST_P(SecretStoreTest, SetReplacesTheItemOfTheSameKey) {
  auto store = OpenStore(service_);
  ASSERT_TRUE(store->Set({"k", "first", "k", "old description"}).has_value());
  // The description changes along with the data, and that must not turn the write into a second
  // item beside the first.
  ASSERT_TRUE(store->Set({"k", "second", "k", "new description"}).has_value());
  EXPECT_EQ(store->Keys().value(), std::vector<std::string>{"k"});
  EXPECT_EQ(store->Get("k", Prompt::kAllowed).value()->data, "second");
  EXPECT_EQ(ReadWithTool(GetParam(), service_, "k"), "second");
}

TEST_P(SecretStoreTest, DeleteRemovesOnlyTheItemOfTheKey) {
  auto store = OpenStore(service_);
  // Deleting a missing key succeeds and returns false; true means that an item was really removed.
  EXPECT_EQ(store->Delete("k").value(), false);
  ASSERT_TRUE(store->Set({"k", "gone", "", ""}).has_value());
  ASSERT_TRUE(store->Set({"other", "kept", "", ""}).has_value());
  EXPECT_EQ(store->Delete("k").value(), true);
  EXPECT_EQ(store->Get("k", Prompt::kAllowed).value(), std::nullopt);
  EXPECT_EQ(store->Keys().value(), std::vector<std::string>{"other"});
  // The tool prints nothing for a missing key, which confirms the removal without relying on the
  // store's own answer.
  EXPECT_EQ(ReadWithTool(GetParam(), service_, "k"), "");
  EXPECT_EQ(store->Delete("k").value(), false);
}

TEST_P(SecretStoreTest, ServicesDoNotSeeEachOthersItems) {
  auto store = OpenStore(service_);
  // The second name begins with the first one, so a match by prefix would let the items of one
  // service show up in the other.
  auto other = OpenStore(service_ + "-other");
  ASSERT_TRUE(store->Set({"mine", "1", "", ""}).has_value());
  ASSERT_TRUE(other->Set({"theirs", "2", "", ""}).has_value());
  EXPECT_EQ(store->Keys().value(), std::vector<std::string>{"mine"});
  EXPECT_EQ(store->Get("theirs", Prompt::kAllowed).value(), std::nullopt);
  // This service name was made up in the test itself, so its keyring is removed here.
  testing::RemoveKernelKeyring(service_ + "-other");
}

INSTANTIATE_TEST_SUITE_P(Backends, SecretStoreTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

using SecretServiceTest = SecretStoreTest;

TEST_P(SecretServiceTest, KeepsLabelAndDescription) {
  auto store = OpenStore(service_);
  ASSERT_TRUE(store->Set({"env", "data", "the label", "first"}).has_value());
  // Only the description differs. The Secret Service keeps it as an attribute, as the listing
  // below shows, and items with different attributes can exist side by side, so the store has to
  // see to it that the older copy goes.
  ASSERT_TRUE(store->Set({"env", "data", "the label", "second"}).has_value());
  auto got = store->Get("env", Prompt::kAllowed).value();
  EXPECT_EQ(got->label, "the label");
  EXPECT_EQ(got->description, "second");

  // Exactly one item is left, the older description gone with its copy.
  std::string why;
  testing::RunResult search = testing::PrivateSecretService::Get(&why)->Run(
      {"secret-tool", "search", "--all", "service", service_});
  // Both streams are joined, so it does not matter on which of them the tool prints a given line.
  std::string listing = search.out + search.err;
  EXPECT_THAT(listing, HasSubstr("label = the label"));
  EXPECT_THAT(listing, HasSubstr("attribute.description = second"));
  EXPECT_EQ(listing.find("first"), std::string::npos) << listing;
  // secret-tool starts each item with its path in square brackets, so counting the opening
  // brackets counts the items. This works because no value in the test contains one.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '['), 1) << listing;
}

TEST_P(SecretServiceTest, RefusesTextTheBusCannotCarry) {
  auto store = OpenStore(service_);
  // One bad field per case: a key with a byte that UTF-8 does not allow, data with a NUL in the
  // middle, and a label that stops after the first byte of a two-byte character. The length of 10
  // (3 + 1 + 6) keeps the text after the NUL in the string.
  for (const SecretItem& bad :
       {SecretItem{"bad\xff", "d", "", ""}, SecretItem{"k", std::string("nul\0inside", 10), "", ""},
        SecretItem{"k", "d", "\xc3", ""}}) {
    auto set = store->Set(bad);
    ASSERT_FALSE(set.has_value());
    EXPECT_THAT(set.error(), HasSubstr("not UTF-8 text without NUL bytes"));
  }
  // A refused item must leave no trace, not even its key.
  EXPECT_EQ(store->Keys().value(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Only, SecretServiceTest, ::testing::Values(Backend::kSecretService),
                         testing::BackendParamName);

TEST(SecretServiceLibraryTest, MissingLibraryIsAClearError) {
  // The library name is a parameter, so a missing library can be tested on a machine that has the
  // real one. The error must name both the package to install and the file that was looked for.
  auto store = OpenSecretService("QOVTest", "libsecret-1-missing.so.0");
  ASSERT_FALSE(store.has_value());
  EXPECT_THAT(store.error(), HasSubstr("Secret Service support needs libsecret-1-0"));
  EXPECT_THAT(store.error(), HasSubstr("libsecret-1-missing.so.0"));
}

// libkeyutils is opened on first use: a missing library, or one without the functions the store
// calls, is a clear error instead of a program that does not start.
TEST(KernelKeyringLibraryTest, UnusableLibraryIsAClearError) {
  // The two cases fail at different steps. The first library cannot be loaded at all; libc.so.6
  // loads, but does not have the key functions, so the lookup of those has to fail with a message
  // of its own.
  struct Case {
    const char* library;
    const char* expected;
  } cases[] = {
      {"libkeyutils-missing.so.1", "kernel keyring support needs libkeyutils1: "},
      {"libc.so.6", "kernel keyring support needs libkeyutils1 1.5.9 or newer: libc.so.6 lacks "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    auto store = OpenKernelKeyring("QOVTest", c.library);
    ASSERT_FALSE(store.has_value());
    EXPECT_THAT(store.error(), HasSubstr(c.expected));
  }
}

using KernelKeyringTest = SecretStoreTest;

TEST_P(KernelKeyringTest, RefusesWhatTheKernelCannotHoldAndKeepsTheRest) {
  auto store = OpenStore(service_);
  // Stored first, to show at the end that the refused writes did not harm an item already there.
  ASSERT_TRUE(store->Set({"kept", "safe", "", ""}).has_value());
  struct Case {
    SecretItem item;
    const char* error;
  };
  // Each case lies just outside a limit: data one byte over the maximum, data of 0 bytes where at
  // least 1 is needed, and a key of 4096 bytes where 4095 are allowed.
  const Case cases[] = {
      {{"big", std::string(kKernelKeyMaxData + 1, 'x'), "", ""}, "holds 1 to 32767 bytes"},
      {{"empty", "", "", ""}, "holds 1 to 32767 bytes"},
      {{std::string(4096, 'n'), "d", "", ""}, "a key must be 1 to 4095 bytes"},
  };
  for (const Case& c : cases) {
    auto set = store->Set(c.item);
    ASSERT_FALSE(set.has_value()) << c.error;
    EXPECT_THAT(set.error(), HasSubstr(c.error));
  }
  // Exactly the maximum must still be accepted. Together with the "big" case, one byte longer,
  // this fixes the limit from both sides.
  ASSERT_TRUE(store->Set({"largest", std::string(kKernelKeyMaxData, 'y'), "", ""}).has_value());
  EXPECT_THAT(store->Keys().value(), UnorderedElementsAre("kept", "largest"));
  EXPECT_EQ(store->Get("kept", Prompt::kAllowed).value()->data, "safe");
}

// Containers, services and fresh sessions often run in a session keyring that does not link
// the user keyring; keys are then denied even to the process that made them, unless it
// possesses them some other way.
TEST_P(KernelKeyringTest, WorksFromASessionThatDoesNotLinkTheUserKeyring) {
  // Joining another session keyring changes the whole process, so it happens in a child and the
  // other tests keep theirs.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A null name creates a new anonymous session keyring, which has no link to the user keyring.
    // It must be joined before the store is opened, or the store would start out under the old
    // session.
    if (keyctl_join_session_keyring(nullptr) < 0) _exit(10);
    auto store = OpenKernelKeyring(service_);
    if (!store) _exit(11);
    if (!(*store)->Set({"k", "v", "", ""})) _exit(12);
    // A second store has to find the keyring and the key again by itself, as a later run of the
    // program would.
    auto again = OpenKernelKeyring(service_);
    if (!again) _exit(13);
    auto got = (*again)->Get("k", Prompt::kAllowed);
    // The child reports through its exit status, as a failed assertion there would not reach the
    // parent's test result. Codes 10 to 13 name the step that failed, and 14 means a missing or
    // wrong value. _exit() skips the exit handlers and buffers inherited from the parent.
    _exit(got && *got && (*got)->data == "v" ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// KernelKeyringTest is an alias of the common fixture, but TEST_P takes the suite name as it is
// written. The alias therefore forms a suite of its own, which can run on this back end alone.
INSTANTIATE_TEST_SUITE_P(Only, KernelKeyringTest, ::testing::Values(Backend::kKernelKeyring),
                         testing::BackendParamName);

}  // namespace
}  // namespace qov::platform::secret
