// Where the transfer.sh password is kept, against a private Secret Service.
#include "config/transfersh_password.h"

#include <gtest/gtest.h>

#include "secret/private_secret_service.h"

namespace qov::config {
namespace {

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
  Config config;
  config.Settings.Uploads.TransfershPassword = "old clear text";
  ASSERT_TRUE(StoreTransfershPassword(config, "s3cr3t").has_value());
  EXPECT_EQ(config.Settings.Uploads.TransfershPassword, "");
  EXPECT_EQ(InStore(), "s3cr3t");
  EXPECT_EQ(LoadTransfershPassword(config), "s3cr3t");
  EXPECT_TRUE(HasTransfershPassword(config));

  // A value in the settings file still wins.
  Config from_file;
  from_file.Settings.Uploads.TransfershPassword = "in the file";
  EXPECT_EQ(LoadTransfershPassword(from_file), "in the file");

  // Setting it empty leaves no password anywhere.
  ASSERT_TRUE(StoreTransfershPassword(config, "").has_value());
  EXPECT_EQ(LoadTransfershPassword(config), "");
  EXPECT_FALSE(HasTransfershPassword(config));
}

}  // namespace
}  // namespace qov::config
