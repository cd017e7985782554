// Test support: a D-Bus session bus and an unlocked GNOME Keyring of the test's own, so that the
// tests use a real Secret Service without ever touching the user's keyring.
#ifndef QOV_TESTS_TESTING_PRIVATE_SECRET_SERVICE_H_
#define QOV_TESTS_TESTING_PRIVATE_SECRET_SERVICE_H_

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/sandbox.h"

namespace qov::testing {

class PrivateSecretService {
 public:
  // The process's one private service, started on first use and made the session bus of this
  // process (libsecret keeps its first connection); nullptr with the reason set when this
  // machine cannot run one.
  static const PrivateSecretService* Get(std::string* why_not) {
    static std::string failure;
    static std::unique_ptr<PrivateSecretService> service = [] {
      std::unique_ptr<PrivateSecretService> started = Start(&failure);
      if (started) {
        for (const auto& [name, value] : started->Env()) setenv(name.c_str(), value.c_str(), 1);
      }
      return started;
    }();
    if (!service && why_not != nullptr) *why_not = failure;
    return service.get();
  }

  // A service of its own, for tests that run other programs against it.
  static std::unique_ptr<PrivateSecretService> Start(std::string* failure) {
    for (const char* tool : {"dbus-daemon", "gnome-keyring-daemon", "dbus-send", "secret-tool"}) {
      if (RunWithEnv({"sh", "-c", std::string("command -v ") + tool}, {{"PATH", SearchPath()}})
              .status != 0) {
        *failure = std::string("no ") + tool + " on PATH: cannot start a private Secret Service";
        return nullptr;
      }
    }
    std::unique_ptr<PrivateSecretService> s(new PrivateSecretService);
    mkdir((s->dir_ / "run").c_str(), 0700);
    mkdir((s->dir_ / "data").c_str(), 0700);

    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) {
      *failure = "pipe failed";
      return nullptr;
    }
    std::string address_arg = "--address=unix:path=" + (s->dir_ / "bus");
    s->bus_pid_ = Spawn(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", address_arg, "--print-address=1"},
        {}, -1, address_pipe[1]);
    close(address_pipe[1]);
    char buf[512];
    ssize_t n = read(address_pipe[0], buf, sizeof buf - 1);
    close(address_pipe[0]);
    if (n <= 0) {
      *failure = "dbus-daemon did not start";
      return nullptr;
    }
    s->address_.assign(buf, n);
    while (!s->address_.empty() && s->address_.back() == '\n') s->address_.pop_back();

    int password_pipe[2];
    if (pipe2(password_pipe, O_CLOEXEC) != 0) {
      *failure = "pipe failed";
      return nullptr;
    }
    std::map<std::string, std::string> env = s->Env();
    env["XDG_DATA_HOME"] = s->dir_ / "data";
    env["HOME"] = s->dir_.path();
    int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    s->keyring_pid_ =
        Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
              password_pipe[0], null_out);
    close(null_out);
    close(password_pipe[0]);
    // The password of the login keyring it creates and unlocks.
    if (write(password_pipe[1], "test\n", 5) != 5) {
      *failure = "could not hand gnome-keyring-daemon its password";
      return nullptr;
    }
    close(password_pipe[1]);

    for (int attempt = 0; attempt < 100; ++attempt) {
      RunResult r = s->Run({"dbus-send", "--session", "--dest=org.freedesktop.DBus",
                            "--print-reply", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
      if (r.out.find("boolean true") != std::string::npos) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *failure = "gnome-keyring-daemon did not register the Secret Service on the private bus";
    return nullptr;
  }

  ~PrivateSecretService() {
    for (pid_t pid : {keyring_pid_, bus_pid_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  // What a child process needs to reach this service (and nothing of the user's session).
  std::map<std::string, std::string> Env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"XDG_RUNTIME_DIR", dir_ / "run"}};
  }

  // Runs a program (secret-tool) against this service. secret-tool prints the attributes of
  // what it finds on stderr, the rest on stdout.
  RunResult Run(const std::vector<std::string>& argv, const std::string& input = "") const {
    std::map<std::string, std::string> env = Env();
    env["PATH"] = SearchPath();
    env["LANG"] = "C.UTF-8";  // secret-tool refuses non-ASCII arguments in the C locale
    return RunWithEnv(argv, env, input);
  }

 private:
  PrivateSecretService() = default;

  // Starts argv on PATH with our environment plus `env`; stdin from `in_fd` (or the null
  // device), stdout to `out_fd` (or ours).
  static pid_t Spawn(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, int in_fd, int out_fd) {
    pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      int in = in_fd >= 0 ? in_fd : open("/dev/null", O_RDONLY);
      dup2(in, 0);
      if (out_fd >= 0) dup2(out_fd, 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return pid;
  }

  TempDir dir_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_PRIVATE_SECRET_SERVICE_H_
