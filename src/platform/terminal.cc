/*
 * Reads one line from a terminal while its echo is off. ReadHiddenLine keeps the earlier settings
 * twice: in a local for its own way out, and in saved_settings for the signal handler, which is
 * passed nothing but the signal number. A non-negative saved_fd tells the handler there is
 * something to put back, so it is set after the settings are filled.
 */
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace qov::platform {
namespace {

// The settings to put back if a signal ends the process while echo is off.
struct termios saved_settings;
volatile sig_atomic_t saved_fd = -1;

// The signal is blocked while its handler runs, so the raised one takes its default action once
// this returns.
void RestoreAndReraise(int sig) {
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSAFLUSH, &saved_settings);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::expected<std::string, std::string> ReadHiddenLine(int fd) {
  struct termios old_settings;
  if (tcgetattr(fd, &old_settings) != 0) {
    return std::unexpected(std::string("inappropriate ioctl for device"));
  }
  struct termios quiet = old_settings;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ICRNL turns the Return key's CR into the '\n' that ends the loop below.
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;

  saved_settings = old_settings;
  saved_fd = fd;
  struct sigaction action {
  }, old_int{}, old_term{}, old_hup{};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &old_int);
  sigaction(SIGTERM, &action, &old_term);
  sigaction(SIGHUP, &action, &old_hup);

  std::expected<std::string, std::string> result;
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
    result = std::unexpected(std::string(std::strerror(errno)));
  } else {
    std::string line;
    for (;;) {
      char c;
      ssize_t n = read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = std::unexpected(std::string(std::strerror(errno)));
        break;
      }
      if (n == 0) {
        // End of input after "abc" still yields "abc"; only an empty line counts as a failure.
        if (line.empty())
          result = std::unexpected(std::string("EOF"));
        else
          result = line;
        break;
      }
      if (c == '\n') {
        result = line;
        break;
      }
      line.push_back(c);
    }
    if (result.has_value() && !result->empty() && result->back() == '\r') result->pop_back();
  }
  // The handlers stay installed until the settings are back.
  tcsetattr(fd, TCSAFLUSH, &old_settings);
  saved_fd = -1;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return result;
}

}  // namespace qov::platform
