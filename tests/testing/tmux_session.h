// Test support: runs a program in a pane of a private tmux server, so that tests can type real
// keys and mouse sequences into a real terminal and read the screen it shows.
#ifndef QOV_TESTS_TESTING_TMUX_SESSION_H_
#define QOV_TESTS_TESTING_TMUX_SESSION_H_

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "testing/sandbox.h"

namespace qov::testing {

class TmuxSession {
 public:
  // Starts argv with exactly `env` (plus TERM, unless given) in a detached window of the given
  // size. The pane stays after the program ends, so that its last screen can be read. A shell
  // notes the program's status (tmux 3.3 does not always report it; the shell outlives a typed
  // Ctrl-C) and waits a moment after it, because tmux drops what a program writes just before
  // it exits.
  TmuxSession(const std::vector<std::string>& argv, std::map<std::string, std::string> env,
              int columns = 80, int rows = 24) {
    static std::atomic<int> counter{0};
    socket_ = "qov-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    config_ = dir_ / "tmux.conf";
    WriteFile(config_, "set -g remain-on-exit on\nset -g history-limit 1000\n");
    env.try_emplace("TERM", "tmux-256color");
    status_file_ = dir_ / "status";
    std::string command =
        "exec sh -c 'trap : INT; \"$@\"; s=$?; echo $s > \"$0\"; sleep 0.3; exit $s' " +
        platform::ShellQuote(status_file_) + " env -i";
    for (const auto& [name, value] : env) command += " " + platform::ShellQuote(name + "=" + value);
    for (const auto& word : argv) command += " " + platform::ShellQuote(word);
    Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y", std::to_string(rows),
          command});
  }
  ~TmuxSession() { Tmux({"kill-server"}, /*check=*/false); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The scrolled-off lines and the screen, one line per row, trailing blanks removed. (When the
  // program has ended, tmux scrolls everything up a line to say so.)
  std::string Capture() { return Tmux({"capture-pane", "-p", "-S", "-", "-t", "t"}).out; }

  // Polls the screen until it holds `text`; returns the last screen either way.
  bool WaitFor(const std::string& text, std::string* screen = nullptr) {
    std::string last;
    for (auto deadline = Deadline(); std::chrono::steady_clock::now() < deadline;) {
      last = Capture();
      if (last.find(text) != std::string::npos) {
        if (screen) *screen = last;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (screen) *screen = last;
    return false;
  }

  // Key names as tmux knows them: "Down", "Enter", "PageDown", "q", "C-c".
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Bytes typed as they are, escape sequences included.
  void Type(const std::string& bytes) { Tmux({"send-keys", "-t", "t", "-l", bytes}); }

  // A press and release of the left button at a zero-based cell, as the terminal reports them
  // (xterm's normal mouse mode, which ncurses asks for under TERM=tmux-256color).
  void Click(int column, int row) {
    Type(MouseReport(0, column, row));
    Type(MouseReport(3, column, row));
  }
  void Wheel(bool up, int column, int row) { Type(MouseReport(up ? 64 : 65, column, row)); }

  void Resize(int columns, int rows) {
    Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Waits for the program to end; its exit status (128 + signal when killed), or -1 on time-out.
  int WaitExit() {
    for (auto deadline = Deadline(); std::chrono::steady_clock::now() < deadline;) {
      if (Format("#{pane_dead}") == "1") {
        std::string status = ReadFileOrEmpty(status_file_);
        return status.empty() ? -1 : std::stoi(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Whether the pane shows the alternate screen; after the program ended, whether it left it on.
  bool AlternateScreen() { return Format("#{alternate_on}") == "1"; }
  // Whether the program left the terminal's mouse reporting on.
  bool MouseReporting() { return Format("#{mouse_any_flag}#{mouse_button_flag}") != "00"; }

  // The program's process (the child of the waiting shell).
  int Pid() {
    std::string shell = Format("#{pane_pid}");
    std::string children = ReadFileOrEmpty("/proc/" + shell + "/task/" + shell + "/children");
    return std::stoi(children);
  }

 private:
  static std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(15);
  }

  static std::string MouseReport(int button, int column, int row) {
    return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(33 + column) +
           static_cast<char>(33 + row);
  }

  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "t", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  RunResult Tmux(const std::vector<std::string>& args, bool check = true) {
    std::vector<std::string> argv{"tmux", "-L", socket_, "-f", config_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{
        {"PATH", SearchPath()}, {"TMUX_TMPDIR", dir_.path()}, {"LANG", "C.UTF-8"}};
    RunResult result = RunWithEnv(argv, env);
    if (check && result.status != 0) {
      throw std::runtime_error("tmux " + args.front() + " failed: " + result.err);
    }
    return result;
  }

  TempDir dir_;
  std::string socket_;
  std::string config_;
  std::string status_file_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_TMUX_SESSION_H_
