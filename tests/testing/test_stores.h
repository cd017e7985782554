// Test support shared by the tests that run against the real secret stores.
#ifndef QOV_TESTS_TESTING_TEST_STORES_H_
#define QOV_TESTS_TESTING_TEST_STORES_H_

#include <gtest/gtest.h>
#include <keyutils.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/secret/secret_store.h"
#include "testing/private_secret_service.h"

namespace qov::testing {

// A service name of the running test's own, so that nothing of the user's is touched and runs
// side by side do not meet.
inline std::string TestServiceName() {
  std::string name = "QOVTest-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// Drops the keyring the kernel back end made for the service, if any.
inline void RemoveKernelKeyring(const std::string& service) {
  long ring = keyctl_search(KEY_SPEC_USER_KEYRING, "keyring", service.c_str(), 0);
  if (ring > 0) keyctl_unlink(static_cast<key_serial_t>(ring), KEY_SPEC_USER_KEYRING);
}

inline std::string BackendParamName(
    const ::testing::TestParamInfo<platform::secret::Backend>& info) {
  return info.param == platform::secret::Backend::kSecretService ? "SecretService"
                                                                 : "KernelKeyring";
}

// A test run once per back end, under a service name of its own.
class StoreTest : public ::testing::TestWithParam<platform::secret::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == platform::secret::Backend::kSecretService) {
      std::string why;
      if (PrivateSecretService::Get(&why) == nullptr) GTEST_SKIP() << why;
    }
    service_ = TestServiceName();
  }

  void TearDown() override { RemoveKernelKeyring(service_); }

  // The store of `service` on the test's back end.
  std::unique_ptr<platform::secret::SecretStore> OpenStore(const std::string& service) {
    auto store =
        platform::secret::Open({.service_name = service, .allowed_backends = {GetParam()}});
    EXPECT_TRUE(store.has_value()) << store.error();
    if (!store) return nullptr;
    EXPECT_EQ((*store)->backend(), GetParam());
    return std::move(*store);
  }

  std::string service_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_TEST_STORES_H_
