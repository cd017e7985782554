// Runs a list full-screen on the terminal until an action stops it.
#ifndef QOV_PLATFORM_TUI_APPLICATION_H_
#define QOV_PLATFORM_TUI_APPLICATION_H_

#include <expected>
#include <functional>
#include <string>

#include "platform/tui/list.h"

namespace qov::platform::tui {

// One run of the list on the terminal (stdin and stdout). The terminal is given back on every
// way out: Run returning, the process exiting from inside an action, and SIGINT, SIGTERM,
// SIGHUP or SIGQUIT (which then end the process as they would have). Not copyable.
class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The list fills the whole terminal. It must outlive Run.
  Application& SetRoot(List* root);
  Application& EnableMouse(bool enable);

  // Takes the terminal over and handles keys, the mouse and resizes until Stop. Fails without
  // touching the terminal when stdin or stdout is not a terminal or its type is unknown.
  std::expected<void, std::string> Run();

  // Called from an action: Run returns once the action is done.
  void Stop() { stopped_ = true; }

  // Gives the terminal back while `fn` runs, so that what it prints stays on the normal screen
  // (also when it ends the process), and takes it again afterwards unless `fn` called Stop.
  void Suspend(const std::function<void()>& fn);

 private:
  std::expected<void, std::string> Loop();
  void Resize();

  List* root_ = nullptr;
  bool mouse_ = false;
  bool stopped_ = false;
  bool running_ = false;
};

}  // namespace qov::platform::tui

#endif  // QOV_PLATFORM_TUI_APPLICATION_H_
