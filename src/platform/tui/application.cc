/*
 * Drives a list on a curses screen. Run checks the terminal, loads curses, creates the screen and
 * enters Loop, which redraws the list, waits for one input and passes it on. Actions run inside
 * that call, so Stop takes effect when Loop next tests stopped_, and Suspend can lend the terminal
 * out in between. Run, the exit handler and the signal handler share active_screen, which is set
 * once the screen is usable and cleared before it is deleted.
 */
#include "platform/tui/application.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/tui/curses_library.h"
#include "platform/tui/text.h"

namespace qov::platform::tui {
namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How long curses waits after an ESC byte for the rest of a key sequence before reporting the
// Escape key itself.
constexpr int kEscapeDelayMs = 25;

// The screen while a list holds the terminal; read by the exit and signal paths.
SCREEN* volatile active_screen = nullptr;

// Does nothing when curses has already ended, as it has inside Suspend or after an action that
// stopped the run there.
void RestoreTerminal() {
  if (active_screen != nullptr && !Curses().is_ended()) Curses().end();
}

void OnFatalSignal(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Installs the restoring handlers for the duration of a run and puts the old ones back.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kCaughtSignals); ++i) {
      sigaction(kCaughtSignals[i], &action, &previous_[i]);
    }
  }
  ~SignalGuard() {
    for (size_t i = 0; i < std::size(kCaughtSignals); ++i) {
      sigaction(kCaughtSignals[i], &previous_[i], nullptr);
    }
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  // Indexed like kCaughtSignals.
  struct sigaction previous_[std::size(kCaughtSignals)]{};
};

// The character type the user's locale asks for, so that UTF-8 names are drawn as such; the
// program's own locale is put back afterwards.
class LocaleGuard {
 public:
  LocaleGuard() {
    // The string setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    saved_ = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
  }
  ~LocaleGuard() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace

Application& Application::SetRoot(List* root) {
  root_ = root;
  return *this;
}

Application& Application::EnableMouse(bool enable) {
  mouse_ = enable;
  return *this;
}

std::expected<void, std::string> Application::Run() {
  if (root_ == nullptr) return std::unexpected("the application has no list to show");
  if (!isatty(STDIN_FILENO)) return std::unexpected("standard input is not a terminal");
  if (!isatty(STDOUT_FILENO)) return std::unexpected("standard output is not a terminal");

  // The static makes later runs skip this, so the handler is registered once per process.
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;

  auto opened = OpenCurses();
  if (!opened) return std::unexpected(opened.error());
  const CursesApi& curses = **opened;

  // Curses writes to the same stdout; text still buffered would otherwise come out in the middle
  // of the screen.
  std::fflush(stdout);
  // Must precede new_term, since curses takes the character encoding from the locale.
  LocaleGuard locale;
  const char* term_env = std::getenv("TERM");
  const std::string term = term_env != nullptr ? term_env : "";
  SCREEN* screen = curses.new_term(nullptr, stdout, stdin);
  if (screen == nullptr) return std::unexpected("cannot use the terminal type \"" + term + "\"");
  char* cursor_address = curses.terminfo_string("cup");
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (cursor_address == nullptr || reinterpret_cast<std::intptr_t>(cursor_address) == -1) {
    // Without it every row would land on one line.
    curses.end();
    curses.delete_screen(screen);
    return std::unexpected("the terminal type \"" + term + "\" cannot move the cursor");
  }
  active_screen = screen;
  SignalGuard signals;

  curses.no_line_buffering();
  curses.no_echo();
  // Return then arrives as '\r' instead of '\n'; the list accepts both.
  curses.no_newline_translation();
  curses.key_pad(*curses.standard_screen, TRUE);
  curses.cursor_visibility(0);
  curses.set_escape_delay(kEscapeDelayMs);
  if (mouse_) {
    curses.mouse_mask(
        BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED,
        nullptr);
    // Presses and releases arrive as they happen; a click is a release over the pressed item.
    curses.mouse_interval(0);
  }
  InitStyles();

  // Resetting this lets the same object run again after a Stop.
  stopped_ = false;
  running_ = true;
  std::expected<void, std::string> result = Loop();
  running_ = false;

  RestoreTerminal();
  active_screen = nullptr;
  curses.delete_screen(screen);
  return result;
}

// Curses has already resized its standard window when it reports KEY_RESIZE, so the window's own
// dimensions are current.
void Application::Resize() {
  WINDOW* screen = *Curses().standard_screen;
  root_->SetSize(Curses().max_y(screen), Curses().max_x(screen));
}

std::expected<void, std::string> Application::Loop() {
  const CursesApi& curses = Curses();
  Resize();
  while (!stopped_) {
    curses.erase_window(*curses.standard_screen);
    root_->Draw();
    curses.refresh_window(*curses.standard_screen);

    wint_t ch = 0;
    // ERR does not always come with a new errno; a stale EINTR would make the loop retry after the
    // terminal is gone.
    errno = 0;
    int kind = curses.get_wide_char(*curses.standard_screen, &ch);
    if (kind == ERR) {
      if (errno == EINTR) continue;
      return std::unexpected("lost the terminal");
    }
    // Key codes and characters overlap in value: KEY_DOWN is 258, which is also U+0102. Only the
    // return value tells them apart, hence the separate HandleKey and HandleChar.
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        Resize();
      } else if (ch == KEY_MOUSE) {
        MEVENT event{};
        if (!mouse_ || curses.get_mouse(&event) != OK) continue;
        // One event leads to at most one action; if several bits are set, the first test that
        // matches wins.
        if (event.bstate & BUTTON1_PRESSED) {
          root_->HandleMouse(MouseAction::kPress, event.y, event.x);
        } else if (event.bstate & BUTTON1_RELEASED) {
          root_->HandleMouse(MouseAction::kRelease, event.y, event.x);
        } else if (event.bstate & BUTTON1_CLICKED) {
          root_->HandleMouse(MouseAction::kClick, event.y, event.x);
        } else if (event.bstate & BUTTON4_PRESSED) {
          root_->HandleMouse(MouseAction::kWheelUp, event.y, event.x);
        } else if (event.bstate & BUTTON5_PRESSED) {
          root_->HandleMouse(MouseAction::kWheelDown, event.y, event.x);
        }
      } else {
        root_->HandleKey(static_cast<int>(ch));
      }
    } else {
      root_->HandleChar(static_cast<char32_t>(ch));
    }
  }
  return {};
}

void Application::Suspend(const std::function<void()>& fn) {
  // Outside a run, or nested in another Suspend, curses does not hold the terminal and there is
  // nothing to give back.
  if (!running_ || Curses().is_ended()) {
    fn();
    return;
  }
  const CursesApi& curses = Curses();
  // Saved before end() so that the unbuffered, echo-free mode can be restored after `fn`.
  curses.save_program_mode();
  curses.end();
  fn();
  if (stopped_) return;
  curses.restore_program_mode();
  // What `fn` printed has overwritten the screen without curses knowing, so the next refresh must
  // repaint everything. That refresh also makes is_ended() false again.
  curses.clear_ok(*curses.current_screen, TRUE);
  curses.refresh_window(*curses.standard_screen);
}

}  // namespace qov::platform::tui
