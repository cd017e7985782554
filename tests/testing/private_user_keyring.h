// Test support: a user namespace of the test's own. The kernel gives each user namespace its own
// user keyring, so programs entered into it keep their keys apart from the real user's.
#ifndef QOV_TESTS_TESTING_PRIVATE_USER_KEYRING_H_
#define QOV_TESTS_TESTING_PRIVATE_USER_KEYRING_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qov::testing {

class PrivateUserKeyring {
 public:
  // nullptr with the reason set when this machine does not allow a user namespace.
  static std::unique_ptr<PrivateUserKeyring> Start(std::string* why_not) {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("unshare", "unshare", "--user", "--map-root-user", "sleep", "3600", nullptr);
      _exit(127);
    }
    std::unique_ptr<PrivateUserKeyring> ns(new PrivateUserKeyring(pid));
    const std::string ours = std::filesystem::read_symlink("/proc/self/ns/user");
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::error_code ec;
      auto theirs = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/user", ec);
      if (!ec && theirs != ours) return ns;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        ns->pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *why_not =
        "cannot create a user namespace here (unshare --user), which the kernel keyring "
        "tests need to keep away from the user's own keyring";
    return nullptr;
  }

  ~PrivateUserKeyring() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // argv, run inside the namespace.
  std::vector<std::string> Wrap(const std::vector<std::string>& argv) const {
    std::vector<std::string> wrapped = {"nsenter", "--user", "--target", std::to_string(pid_),
                                        "--preserve-credentials"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

 private:
  explicit PrivateUserKeyring(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_PRIVATE_USER_KEYRING_H_
