/*
 * Fills a table of curses entry points at run time and keeps it for the process. Load opens the
 * library and looks each name up; OpenCurses stores the outcome in Loaded and hands out a pointer
 * to it. Curses reads the same table without any check, so a successful OpenCurses has to come
 * first.
 */
#include "platform/tui/curses_library.h"

#include <optional>

#include "platform/shared_library.h"

namespace qov::platform::tui {
namespace {

constexpr char kMissing[] = "the full-screen list needs libncursesw6: ";

std::expected<CursesApi, std::string> Load() {
  auto library = SharedLibrary::Open(kCursesSoname);
  if (!library) return std::unexpected(kMissing + library.error());
  CursesApi api{};
  // The string is the name the library exports and the member supplies the pointer's type; a new
  // entry needs both here and in CursesApi.
  library->Resolve("newterm", api.new_term);
  library->Resolve("delscreen", api.delete_screen);
  library->Resolve("isendwin", api.is_ended);
  library->Resolve("endwin", api.end);
  library->Resolve("tigetstr", api.terminfo_string);
  library->Resolve("cbreak", api.no_line_buffering);
  library->Resolve("noecho", api.no_echo);
  library->Resolve("nonl", api.no_newline_translation);
  library->Resolve("keypad", api.key_pad);
  library->Resolve("curs_set", api.cursor_visibility);
  library->Resolve("set_escdelay", api.set_escape_delay);
  library->Resolve("mousemask", api.mouse_mask);
  library->Resolve("mouseinterval", api.mouse_interval);
  library->Resolve("getmouse", api.get_mouse);
  library->Resolve("getmaxy", api.max_y);
  library->Resolve("getmaxx", api.max_x);
  library->Resolve("werase", api.erase_window);
  library->Resolve("wrefresh", api.refresh_window);
  library->Resolve("wget_wch", api.get_wide_char);
  library->Resolve("def_prog_mode", api.save_program_mode);
  library->Resolve("reset_prog_mode", api.restore_program_mode);
  library->Resolve("clearok", api.clear_ok);
  library->Resolve("has_colors", api.has_colours);
  library->Resolve("start_color", api.start_colours);
  library->Resolve("use_default_colors", api.use_default_colours);
  library->Resolve("init_pair", api.init_colour_pair);
  library->Resolve("wattr_on", api.attributes_on);
  library->Resolve("wattr_off", api.attributes_off);
  library->Resolve("mvwaddnwstr", api.add_wide_text_at);
  // These two are variables, not functions: the table holds their addresses, and callers
  // dereference them at each use because newterm sets them later.
  library->Resolve("stdscr", api.standard_screen);
  library->Resolve("curscr", api.current_screen);
  // Tested once, after all the lookups.
  if (!library->missing().empty()) {
    return std::unexpected(kMissing + std::string(kCursesSoname) + " lacks " + library->missing());
  }
  return api;
}

// An empty optional means loading was not tried yet; the expected inside holds the table or the
// error.
std::optional<std::expected<CursesApi, std::string>>& Loaded() {
  static std::optional<std::expected<CursesApi, std::string>> loaded;
  return loaded;
}

}  // namespace

std::expected<const CursesApi*, std::string> OpenCurses() {
  auto& loaded = Loaded();
  // A failure is stored too, so later calls return the same error without trying again.
  if (!loaded) loaded = Load();
  if (!*loaded) return std::unexpected(loaded->error());
  return &**loaded;
}

const CursesApi& Curses() { return **Loaded(); }

}  // namespace qov::platform::tui
