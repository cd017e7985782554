// Drives a program through a pseudo-terminal, as a user at a terminal would: wait for a text,
// type a line, send end of input. Its standard output and error both reach the terminal.
#ifndef QOV_TESTS_TESTING_PTY_SESSION_H_
#define QOV_TESTS_TESTING_PTY_SESSION_H_

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/sandbox.h"

namespace qov::testing {

class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& cwd) {
    ExecVectors exec(argv, env);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 200;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) exec.Run(cwd);
  }

  ~PtySession() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until the screen output holds `text` (after what earlier waits consumed). False on a
  // time-out or when the program closed the terminal first.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text, consumed_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    consumed_ = output_.find(text, consumed_) + text.size();
    return true;
  }

  // Types text as is; "\n" ends a line.
  void Type(const std::string& text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("write to terminal failed");
    }
  }

  // Waits until the terminal's echo is off, the sign that a hidden read has begun.
  bool WaitForEchoOff(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      struct termios t {};
      if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ECHO)) return true;
      ReadSome(10);
    }
    return false;
  }

  // End of input at the start of a line (Ctrl-D).
  void SendEof() { Type("\x04"); }

  // Reads everything until the program ends; returns its exit status (128 + signal if killed).
  int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadSome(100) || std::chrono::steady_clock::now() < deadline) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        while (ReadSome(50)) {
        }
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    throw std::runtime_error("program did not end; output so far: " + output_);
  }

  pid_t pid() const { return pid_; }

  // Everything the program wrote to the terminal, with the terminal's "\r\n" line ends.
  const std::string& output() const { return output_; }

 private:
  // False when nothing came within the time or the terminal closed.
  bool ReadSome(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;  // EIO once the program's side is closed
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool finished_ = false;
  std::string output_;
  size_t consumed_ = 0;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_PTY_SESSION_H_
