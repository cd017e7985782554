// The secenv commands and the transfer.sh password, run through the built binary against the
// real stores: a private GNOME Keyring on a private D-Bus session, and the kernel keyring of a
// private user namespace (reached when no D-Bus session is there). Every item is read back with
// the store's own tool, secret-tool or keyctl.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "secenv/secenv_fixture.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::QovBinary;
using testing::RunResult;

using platform::secret::Backend;
using testing::Count;
using testing::kWarning;
using testing::SecenvTest;

// The names a `list` printed, after checking its first line.
std::multiset<std::string> ListedNames(const std::string& out) {
  std::multiset<std::string> names;
  EXPECT_EQ(out.substr(0, 15), "Environments: \n") << out;
  for (size_t at = 15; at < out.size();) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    EXPECT_TRUE(line.size() >= 2 && line.front() == '[' && line.back() == ']') << line;
    names.insert(line.substr(1, line.size() - 2));
    at = end + 1;
  }
  return names;
}

TEST_P(SecenvTest, InitOfANewNameWritesOneItemOfTheDocumentedJson) {
  RunResult r = Qov({"secenv", "init", "-d", "word", "--env", "dev"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Secure environment initialized successfully.\nName: dev\nDescription: word\n");
  ExpectWarning(r, true);
  EXPECT_EQ(Read("dev"), R"({"name":"dev","desc":"word","vars":{},"files":{}})");

  if (service_) {
    RunResult search = service_->Run({"secret-tool", "search", "--all", "service", "QOVSecureEnv"});
    std::string found = search.out + search.err;
    EXPECT_EQ(Count(found, "[/"), 1) << found;
    EXPECT_THAT(found, HasSubstr("label = dev\n"));
    EXPECT_THAT(found, HasSubstr("attribute.description = word\n"));
  }
}

TEST_P(SecenvTest, InitOfAStoredNameChangesNothingAndShowsTheStoredDescription) {
  ASSERT_EQ(Qov({"secenv", "init", "-e", "dev", "-d", "first"}).status, 0);
  RunResult r = Qov({"env", "init", "-e", "dev", "-d", "second"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Secure environment initialized successfully.\nName: dev\nDescription: first\n");
  ExpectWarning(r, false);
  EXPECT_EQ(Read("dev"), R"({"name":"dev","desc":"first","vars":{},"files":{}})");
}

TEST_P(SecenvTest, ListBeforeAnyInitCreatesTheEnvironmentAndListsIt) {
  RunResult r = Qov({"secenv", "list", "-e", "fresh"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Environments: \n[fresh]\n");
  ExpectWarning(r, true);
  EXPECT_EQ(Read("fresh"), R"({"name":"fresh","desc":"","vars":null,"files":null})");
}

TEST_P(SecenvTest, EnvironmentsListAsBracketedNames) {
  // Names a shell or a path would trip over are names like any other.
  const std::vector<std::string> names = {"a", "team/prod", "say \"hi\"", "it's", "semi;colon"};
  for (const std::string& name : names) {
    RunResult r = Qov({"se", "init", "-e", name, "-d", "x"});
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_THAT(r.out, HasSubstr("Name: " + name + "\n"));
  }
  RunResult r = Qov({"secenv", "ls", "-e", "a"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ListedNames(r.out), std::multiset<std::string>(names.begin(), names.end()));
  EXPECT_EQ(Read("say \"hi\""), R"({"name":"say \"hi\"","desc":"x","vars":{},"files":{}})");
}

TEST_P(SecenvTest, AnEmptyEnvNameMeansQov) {
  RunResult r = Qov({"secenv", "init", "--env", "", "-d", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Name: qov\n"));
  EXPECT_EQ(Qov({"secenv", "list", "-e", ""}).out, "Environments: \n[qov]\n");
  EXPECT_EQ(Read("qov"), R"({"name":"qov","desc":"x","vars":{},"files":{}})");
}

TEST_P(SecenvTest, TheDescriptionAskedForKeepsItsLineFeed) {
  RunResult r = Qov({"secenv", "init"}, "typed words\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Enter a description for the secure environment\n"
            "Secure environment initialized successfully.\nName: qov\n"
            "Description: typed words\n\n");
  EXPECT_EQ(Read("qov"), R"({"name":"qov","desc":"typed words\n","vars":{},"files":{}})");

  // No line at all: nothing is stored.
  RunResult eof = Qov({"secenv", "init", "-e", "other"}, "no line feed");
  EXPECT_EQ(eof.status, 1);
  EXPECT_THAT(eof.out, HasSubstr("Error reading input:"));
  EXPECT_EQ(Read("other"), std::nullopt);
}

TEST_P(SecenvTest, StoredDataThatIsNotJsonStopsWithoutTouchingTheStore) {
  ASSERT_EQ(Qov({"secenv", "init", "-e", "other", "-d", "kept"}).status, 0);
  Seed("dev", "not json: s3cr3t");
  for (std::vector<std::string> command : {std::vector<std::string>{"init", "-d", "x"}, {"list"}}) {
    command.insert(command.begin(), {"secenv", "-e", "dev"});
    RunResult r = Qov(command);
    EXPECT_EQ(r.status, 1) << command[3];
    EXPECT_EQ(r.out, "") << command[3];
    EXPECT_THAT(r.err, HasSubstr("Failed to decode secure environment \"dev\": not valid JSON"));
    EXPECT_THAT(r.err, Not(HasSubstr("s3cr3t")));
  }
  EXPECT_EQ(Read("dev"), "not json: s3cr3t");
  EXPECT_EQ(Read("other"), R"({"name":"other","desc":"kept","vars":{},"files":{}})");
}

TEST_P(SecenvTest, AHugeDescriptionIsStoredWhereItFitsAndRefusedClearlyWhereNot) {
  ASSERT_EQ(Qov({"secenv", "init", "-e", "other", "-d", "kept"}).status, 0);
  const std::string huge(1 << 20, 'd');
  RunResult r = Qov({"secenv", "init", "-e", "big"}, huge + "\n");
  if (GetParam() == Backend::kSecretService) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Read("big") == R"({"name":"big","desc":")" + huge + R"(\n","vars":{},"files":{}})");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, Not(HasSubstr("initialized")));
    EXPECT_THAT(r.err, HasSubstr("Failed to save secure environment \"big\": on the kernel "
                                 "keyring an environment holds at most 32,767 bytes in all"));
    EXPECT_EQ(Read("big"), std::nullopt);
  }
  EXPECT_EQ(Read("other"), R"({"name":"other","desc":"kept","vars":{},"files":{}})");
}

// Each value and file is within its own 16384-byte bound, but the kernel keyring holds the
// whole environment in one key of at most 32,767 bytes: the change that would pass it is refused
// naming that limit, and what was stored stays. The help and the refusal state the same bound.
TEST_P(SecenvTest, TheKernelKeyringsLimitForAWholeEnvironmentIsStated) {
  const std::string value(16000, 'v');
  const std::string file = sb_.Path("f");
  testing::WriteFile(file, std::string(16000, 'f'));
  struct Step {
    std::vector<std::string> words;
    std::string input;
    bool refused_by_keyring;
  };
  const Step steps[] = {
      {{"secenv", "set", "-e", "dev", "A"}, value, false},
      {{"secenv", "set", "-e", "dev", "B"}, value, true},
      {{"secenv", "file", "add", "-e", "dev", "f", file}, "", true},
  };
  for (const Step& step : steps) {
    RunResult r = Qov(step.words, step.input);
    std::string label = ::testing::PrintToString(step.words);
    if (step.refused_by_keyring && GetParam() == Backend::kKernelKeyring) {
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_THAT(r.err, ::testing::MatchesRegex(
                             std::string(testing::kLogPrefix) +
                             "Failed to save secure environment \"dev\": on the kernel keyring an "
                             "environment holds at most 32,767 bytes in all \\(names, "
                             "descriptions, values and files, the values and files as Base64\\), "
                             "and this one would take [0-9]+; nothing was changed\n"))
          << label;
    } else {
      EXPECT_EQ(r.status, 0) << label << r.err;
    }
  }
  std::optional<std::string> stored = Read("dev");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->find("\"B\"") == std::string::npos, GetParam() == Backend::kKernelKeyring);
  EXPECT_EQ(Qov({"secenv", "get", "-e", "dev", "A"}).out, value);

  for (std::vector<std::string> help :
       {std::vector<std::string>{"secenv", "set", "-h"}, {"secenv", "file", "add", "-h"}}) {
    RunResult r = Qov(help);
    EXPECT_THAT(r.out, HasSubstr("On the kernel keyring a whole environment holds at most 32,767 "
                                 "bytes"))
        << help[1];
  }
}

TEST_P(SecenvTest, ANameThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
  RunResult r = Qov({"secenv", "init", "-e", "bad\xff", "-d", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Failed to encode secure environment"));
  EXPECT_THAT(r.err, HasSubstr("not valid UTF-8"));
  EXPECT_EQ(Read("bad\xff"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, SecenvTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

TEST(SecenvGroupTest, AloneShowsItsHelp) {
  testing::Sandbox sb;
  RunResult r = sb.Run({"secenv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Secure environment variables, files and related commands"));
  EXPECT_THAT(r.out, HasSubstr("init"));
  EXPECT_THAT(r.out, HasSubstr("list"));
  EXPECT_THAT(r.out, HasSubstr("Environment to use. Default is qov"));
}

// Without a session bus and with the key calls refused (as container runtimes' default seccomp
// profiles do), there is no store: the command says what it tried and stops.
TEST(SecenvNoStoreTest, StopsWithWhatWasTriedAndPrintsNoSuccessLine) {
  testing::Sandbox sb;
  sb.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
  sb.UnsetEnv("XDG_RUNTIME_DIR");
  const std::vector<std::vector<std::string>> commands = {{"init", "-d", "x"},
                                                          {"list"},
                                                          {"set", "A"},
                                                          {"get", "A"},
                                                          {"show"},
                                                          {"unset", "A"},
                                                          {"file", "add", "f", "/etc/hostname"},
                                                          {"file", "get", "f"},
                                                          {"exec", "--", "true"},
                                                          {"delete", "-y"}};
  for (std::vector<std::string> command : commands) {
    command.insert(command.begin(), {DENY_KEYRING, QovBinary(), "secenv"});
    RunResult r = sb.RunProgram(command, "s3cr3t");
    EXPECT_EQ(r.status, 1) << command[3];
    EXPECT_EQ(r.out, "") << command[3];
    EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(r.err, HasSubstr("Failed to open the secret store: no secret store could be "
                                 "opened (tried Secret Service: "));
    EXPECT_THAT(r.err, HasSubstr("; kernel keyring: user keyring: Operation not permitted)"));
  }
}

// The listing after the environment is opened fails (reading key descriptions is refused once
// the keyring exists): the message stays on stdout and the status says it failed.
TEST(SecenvListTest, AListingErrorEndsWithStatusOne) {
  std::string why;
  auto keyring = testing::PrivateUserKeyring::Start(&why);
  if (!keyring) GTEST_SKIP() << why;
  testing::Sandbox sb;
  sb.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
  sb.UnsetEnv("XDG_RUNTIME_DIR");
  RunResult r = sb.RunProgram(
      keyring->Wrap({DENY_KEYRING, "--describe", QovBinary(), "secenv", "list", "-e", "fresh"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Error listing secure environments: kernel keyring: describe key: Operation not "
            "permitted\n");
}

// The path libsecret is loaded from.
std::string LibSecretPath() {
  void* handle = dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) handle = dlopen("libsecret-1.so.0", RTLD_LAZY);
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return "";
  return map->l_name;
}

// libsecret hidden (a mount namespace binds the empty file over it) while a Secret Service is
// on the bus: qov still starts, says why, and keeps the environment in the kernel keyring.
TEST(SecenvMissingLibraryTest, FallsBackToTheKernelKeyringAndSaysWhy) {
  std::string why;
  auto service = testing::PrivateSecretService::Start(&why);
  if (!service) GTEST_SKIP() << why;
  std::string lib = LibSecretPath();
  ASSERT_NE(lib, "");
  testing::Sandbox sb;
  for (const auto& [name, value] : service->Env()) sb.SetEnv(name, value);
  // Its own user namespace gives it a mount namespace to hide the library in and a user
  // keyring of its own.
  const std::vector<std::string> unshare = {"unshare", "--user", "--map-root-user", "--mount"};
  std::vector<std::string> probe = unshare;
  probe.push_back("true");
  if (sb.RunProgram(probe).status != 0) {
    GTEST_SKIP() << "cannot create a user and mount namespace here (unshare)";
  }
  std::vector<std::string> argv = unshare;
  argv.insert(argv.end(), {"sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\"", lib,
                           QovBinary(), "secenv", "init", "-d", "word"});
  RunResult r = sb.RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Secure environment initialized successfully.\nName: qov\nDescription: word\n");
  EXPECT_THAT(r.err, HasSubstr(kWarning));
  EXPECT_THAT(r.err, HasSubstr("Secret Service support needs libsecret-1-0: " + lib));
  // The real Secret Service got nothing.
  EXPECT_EQ(service->Run({"secret-tool", "lookup", "service", "QOVSecureEnv", "key", "qov"}).out,
            "");
}

TEST(TransfershPasswordTest, GoesToTheSecretServiceAndNeverToTheFile) {
  std::string why;
  auto service = testing::PrivateSecretService::Start(&why);
  if (!service) GTEST_SKIP() << why;
  testing::Sandbox sb;
  for (const auto& [name, value] : service->Env()) sb.SetEnv(name, value);

  RunResult set = sb.Run({"config", "set", "uploads", "transfershPassword", "s3cr3t"});
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.out, "Setting TransfershPassword to ********\n");
  EXPECT_EQ(set.err, "");
  std::string settings = testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml");
  EXPECT_THAT(settings, HasSubstr("transfershPassword: \"\"\n"));
  EXPECT_THAT(settings, Not(HasSubstr("s3cr3t")));
  EXPECT_EQ(service
                ->Run({"secret-tool", "lookup", "service", "QOVSettings", "key",
                       "uploads.transfershPassword"})
                .out,
            "s3cr3t");

  RunResult get = sb.Run({"config", "get", "uploads", "transfershPassword"});
  EXPECT_EQ(get.out, "Settings:\r\n\r\nuploads.transfershPassword = ********\n");
  // The password is no environment.
  EXPECT_EQ(sb.Run({"secenv", "list"}).out, "Environments: \n[qov]\n");
}

// A locked collection: `config get` shows the mask without unlocking it (the item is found by
// its attributes, and the old way, reading the password, failed there with a warning and no
// mask); reading a secure environment is one clear error.
TEST(LockedStoreTest, ConfigGetShowsTheMaskAndSecenvSaysWhyItCannotRead) {
  std::string why;
  auto service = testing::PrivateSecretService::Start(&why);
  if (!service) GTEST_SKIP() << why;
  testing::Sandbox sb;
  for (const auto& [name, value] : service->Env()) sb.SetEnv(name, value);
  ASSERT_EQ(sb.Run({"config", "set", "uploads", "transfershPassword", "s3cr3t"}).status, 0);
  ASSERT_EQ(sb.Run({"secenv", "set", "-e", "dev", "A"}, "s3cr3t").status, 0);
  const std::string collection = "/org/freedesktop/secrets/collection/login";
  auto locked = [&] {
    return service
               ->Run({"dbus-send", "--session", "--dest=org.freedesktop.secrets", "--print-reply",
                      collection, "org.freedesktop.DBus.Properties.Get",
                      "string:org.freedesktop.Secret.Collection", "string:Locked"})
               .out.find("boolean true") != std::string::npos;
  };
  ASSERT_EQ(service
                ->Run({"dbus-send", "--session", "--dest=org.freedesktop.secrets", "--print-reply",
                       "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                       "array:objpath:" + collection})
                .status,
            0);
  ASSERT_TRUE(locked());

  RunResult get = sb.Run({"config", "get", "uploads", "transfershPassword"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "Settings:\r\n\r\nuploads.transfershPassword = ********\n");
  EXPECT_EQ(get.err, "");
  EXPECT_TRUE(locked());

  RunResult read = sb.Run({"secenv", "get", "-e", "dev", "A"});
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, "");
  EXPECT_THAT(read.err, HasSubstr("Failed to read secure environment \"dev\": Secret Service: "));
  EXPECT_EQ(Count(read.err, "\n"), 1) << read.err;
  // Completion neither prompts nor fails: it offers nothing.
  RunResult complete = sb.Run({"__complete", "secenv", "get", "-e", "dev", ""});
  EXPECT_EQ(complete.status, 0);
  EXPECT_EQ(complete.out, "");
}

// An item of the same service and key that another tool wrote without a description attribute
// is replaced by the next save, not kept beside it.
TEST(SecretServiceItemTest, AnItemWithoutDescriptionIsReplacedNotDuplicated) {
  std::string why;
  auto service = testing::PrivateSecretService::Start(&why);
  if (!service) GTEST_SKIP() << why;
  testing::Sandbox sb;
  for (const auto& [name, value] : service->Env()) sb.SetEnv(name, value);
  ASSERT_EQ(
      service
          ->Run({"secret-tool", "store", "--label=dev", "service", "QOVSecureEnv", "key", "dev"},
                R"({"name":"dev","desc":"by hand","vars":{},"files":{}})")
          .status,
      0);
  for (const char* var : {"A", "B"}) {
    RunResult r = sb.Run({"secenv", "set", "-e", "dev", var}, "v");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult search = service->Run({"secret-tool", "search", "--all", "service", "QOVSecureEnv"});
  std::string found = search.out + search.err;
  EXPECT_EQ(Count(found, "[/"), 1) << found;
  EXPECT_THAT(found, HasSubstr(R"("A":{"name":"A")"));
  EXPECT_THAT(found, HasSubstr(R"("B":{"name":"B")"));
  EXPECT_THAT(found, HasSubstr("by hand"));
}

// With core dumps on (unlimited size, the kernel's pattern writing "core" into the working
// directory), a command holding a secure environment that is made to crash leaves no dump. A
// dumpable process crashed the same way first shows that dumps are written here at all.
TEST(CoreDumpTest, ACrashWhileHoldingASecretLeavesNoDump) {
  if (testing::ReadFileOrEmpty("/proc/sys/kernel/core_pattern").rfind("core", 0) != 0) {
    GTEST_SKIP() << "the kernel's core pattern does not write into the working directory";
  }
  std::string why;
  auto service = testing::PrivateSecretService::Start(&why);
  if (!service) GTEST_SKIP() << why;
  testing::Sandbox sb;
  for (const auto& [name, value] : service->Env()) sb.SetEnv(name, value);
  ASSERT_EQ(sb.Run({"secenv", "set", "-e", "dev", "A"}, "s3cr3t-in-memory").status, 0);
  const std::string dir = sb.Path("dumps");
  std::filesystem::create_directories(dir + "/held");
  RunResult r = sb.RunProgram({"sh", "-c",
                               "cd \"$1\" && ulimit -c unlimited || exit 2\n"
                               "sh -c 'kill -ABRT $$'\n"
                               "ls | grep -q '^core' || { echo no-control-dump; exit 0; }\n"
                               // secenv exec passes a signal on to its command; set, holding a
                               // value it is still reading, dies of it.
                               "mkfifo in && cd held || exit 2\n"
                               "{ \"$0\" secenv set -e dev B < ../in & q=$!; }\n"
                               "exec 3> ../in; printf 's3cr3t-in-memory' >&3\n"
                               // Blocked reading standard input with the value written: it
                               // holds the value, however slowly it started.
                               "i=0; until read -r call fd rest < /proc/$q/syscall &&\n"
                               "  [ \"$call $fd\" = '0 0x0' ]; do\n"
                               "  i=$((i + 1)); [ $i -lt 600 ] || exit 3; sleep 0.05\n"
                               "done\n"
                               "kill -ABRT $q; wait $q; echo \"qov=$?\"\n",
                               QovBinary(), dir});
  if (r.out == "no-control-dump\n") GTEST_SKIP() << "no core dump is written on this machine";
  EXPECT_EQ(r.out, "qov=" + std::to_string(128 + SIGABRT) + "\n") << r.err;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/held")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "qov left a core dump";
}

TEST(TransfershPasswordTest, WithoutAPersistentStoreStaysInTheFileWithAWarning) {
  testing::Sandbox sb;
  sb.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
  sb.UnsetEnv("XDG_RUNTIME_DIR");
  RunResult set = sb.Run({"config", "set", "uploads", "transfershPassword", "s3cr3t"});
  EXPECT_EQ(set.status, 0);
  EXPECT_THAT(set.err, HasSubstr("Warning: the transfer.sh password is kept in the settings file "
                                 "in the clear: no secret store could be opened (tried Secret "
                                 "Service: "));
  EXPECT_THAT(set.err, Not(HasSubstr("s3cr3t")));
  EXPECT_THAT(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"),
              HasSubstr("transfershPassword: s3cr3t\n"));
  EXPECT_EQ(sb.Run({"config", "get", "uploads", "transfershPassword"}).out,
            "Settings:\r\n\r\nuploads.transfershPassword = ********\n");
}

}  // namespace
}  // namespace qov
