// Test support for the secenv end-to-end tests: qov run in a private user namespace (its own
// kernel keyring) against one back end, and the store's own tools to read and write items.
#ifndef QOV_TESTS_SECENV_SECENV_FIXTURE_H_
#define QOV_TESTS_SECENV_SECENV_FIXTURE_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/private_secret_service.h"
#include "testing/private_user_keyring.h"
#include "testing/sandbox.h"
#include "testing/test_stores.h"

namespace qov::testing {

using platform::secret::Backend;

inline constexpr char kWarning[] = "is kept in the kernel keyring, which is emptied at reboot";

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SecenvTest : public ::testing::TestWithParam<Backend> {
 protected:
  // qov always runs in the private user namespace, so that whatever reaches the kernel keyring
  // never reaches the user's own.
  void SetUp() override {
    std::string why;
    keyring_ = testing::PrivateUserKeyring::Start(&why);
    if (!keyring_) GTEST_SKIP() << why;
    if (GetParam() == Backend::kSecretService) {
      service_ = testing::PrivateSecretService::Start(&why);
      if (!service_) GTEST_SKIP() << why;
      for (const auto& [name, value] : service_->Env()) sb_.SetEnv(name, value);
    } else {
      // No session bus: the Secret Service cannot open, the kernel keyring serves.
      sb_.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
      sb_.UnsetEnv("XDG_RUNTIME_DIR");
    }
  }

  RunResult Qov(std::vector<std::string> words, const std::string& input = "") {
    words.insert(words.begin(), QovBinary());
    return sb_.RunProgram(keyring_->Wrap(words), input);
  }

  // The item's data as the store's own tool reads it; nullopt when there is no such item.
  std::optional<std::string> Read(const std::string& name) {
    RunResult r;
    if (service_) {
      r = service_->Run({"secret-tool", "lookup", "service", "QOVSecureEnv", "key", name});
    } else {
      // keyctl in a session of its own that links the user keyring, so that it possesses the
      // keys (qov does the same through its process keyring).
      r = sb_.RunProgram(
          keyring_->Wrap({"keyctl", "session", "-", "sh", "-c",
                          "keyctl link @u @s && r=$(keyctl search @u keyring QOVSecureEnv) && "
                          "k=$(keyctl search \"$r\" user \"$0\") && keyctl pipe \"$k\"",
                          name}));
    }
    if (r.status != 0) return std::nullopt;
    return r.out;
  }

  // Writes an item directly with the store's own tool.
  void Seed(const std::string& name, const std::string& data) {
    RunResult r;
    if (service_) {
      r = service_->Run(
          {"secret-tool", "store", "--label=" + name, "service", "QOVSecureEnv", "key", name},
          data);
    } else {
      r = sb_.RunProgram(
          keyring_->Wrap({"keyctl", "session", "-", "sh", "-c",
                          "keyctl link @u @s && r=$(keyctl search @u keyring QOVSecureEnv || "
                          "keyctl newring QOVSecureEnv @u) && keyctl padd user \"$0\" \"$r\"",
                          name}),
          data);
    }
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // What a run must have said on stderr: nothing, or the kernel keyring's warning when it
  // created an environment there.
  void ExpectWarning(const RunResult& r, bool created) {
    if (GetParam() == Backend::kKernelKeyring && created) {
      EXPECT_EQ(Count(r.err, kWarning), 1) << r.err;
      EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }

  testing::Sandbox sb_;
  std::unique_ptr<testing::PrivateSecretService> service_;
  std::unique_ptr<testing::PrivateUserKeyring> keyring_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_SECENV_SECENV_FIXTURE_H_
