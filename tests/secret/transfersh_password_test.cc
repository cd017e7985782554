// Where the transfer.sh password is kept, against a private Secret Service.
#include "config/transfersh_password.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/private_secret_service.h"

namespace qov::config {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Keeps the warnings it is given, for the test to read.
struct Warnings {
  std::vector<std::string> lines;
  WarningFunc Func() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

class TransfershPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    service_ = testing::PrivateSecretService::Get(&why);
    if (service_ == nullptr) GTEST_SKIP() << why;
  }

  std::string InStore() const {
    return service_
        ->Run({"secret-tool", "lookup", "service", "QOVSettings", "key",
               "uploads.transfershPassword"})
        .out;
  }

  const testing::PrivateSecretService* service_ = nullptr;
};

TEST_F(TransfershPasswordTest, StoredInTheSecretServiceAndClearedFromTheSettings) {
  Warnings warnings;
  Config config;
  config.Settings.Uploads.TransfershPassword = "old clear text";
  ASSERT_TRUE(StoreTransfershPassword(config, "s3cr3t", warnings.Func()).has_value());
  EXPECT_EQ(config.Settings.Uploads.TransfershPassword, "");
  EXPECT_EQ(InStore(), "s3cr3t");
  EXPECT_EQ(LoadTransfershPassword(config, warnings.Func()), "s3cr3t");
  EXPECT_TRUE(HasTransfershPassword(config));

  // A value in the settings file still wins.
  Config from_file;
  from_file.Settings.Uploads.TransfershPassword = "in the file";
  EXPECT_EQ(LoadTransfershPassword(from_file, warnings.Func()), "in the file");

  // Setting it empty leaves no password anywhere.
  ASSERT_TRUE(StoreTransfershPassword(config, "", warnings.Func()).has_value());
  EXPECT_EQ(LoadTransfershPassword(config, warnings.Func()), "");
  EXPECT_FALSE(HasTransfershPassword(config));
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
}

// Without a session bus no persistent store is reachable: the password stays in the settings,
// and the warning goes to the caller rather than to the terminal.
TEST(TransfershPasswordWithoutStoreTest, KeptInTheSettingsWithTheWarningGivenToTheCaller) {
  testing::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  testing::ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
  Warnings warnings;
  Config config;
  ASSERT_TRUE(StoreTransfershPassword(config, "s3cr3t", warnings.Func()).has_value());
  EXPECT_EQ(config.Settings.Uploads.TransfershPassword, "s3cr3t");
  ASSERT_EQ(warnings.lines.size(), 1U);
  EXPECT_THAT(warnings.lines[0],
              StartsWith("Warning: the transfer.sh password is kept in the settings file in the "
                         "clear: "));
  EXPECT_THAT(warnings.lines[0], Not(HasSubstr("s3cr3t")));
  EXPECT_EQ(LoadTransfershPassword(config, warnings.Func()), "s3cr3t");

  // Clearing it keeps nothing in the clear, so there is nothing to warn about.
  ASSERT_TRUE(StoreTransfershPassword(config, "", warnings.Func()).has_value());
  EXPECT_EQ(config.Settings.Uploads.TransfershPassword, "");
  EXPECT_EQ(warnings.lines.size(), 1U);
}

}  // namespace
}  // namespace qov::config
