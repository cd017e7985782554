// ncursesw, opened with dlopen when a list first takes the terminal, so that the many runs which
// never show one do not pay for loading it (and libtinfo) at start-up.
#ifndef QOV_PLATFORM_TUI_CURSES_LIBRARY_H_
#define QOV_PLATFORM_TUI_CURSES_LIBRARY_H_

#include <curses.h>

#include <expected>
#include <string>

namespace qov::platform::tui {

// The ncursesw functions and variables the list calls. Member names differ from curses' own,
// many of which curses.h also defines as macros.
struct CursesApi {
  decltype(&newterm) new_term;
  decltype(&delscreen) delete_screen;
  decltype(&isendwin) is_ended;
  decltype(&endwin) end;
  decltype(&tigetstr) terminfo_string;
  decltype(&cbreak) no_line_buffering;
  decltype(&noecho) no_echo;
  decltype(&nonl) no_newline_translation;
  decltype(&keypad) key_pad;
  decltype(&curs_set) cursor_visibility;
  decltype(&set_escdelay) set_escape_delay;
  decltype(&mousemask) mouse_mask;
  decltype(&mouseinterval) mouse_interval;
  decltype(&getmouse) get_mouse;
  decltype(&getmaxy) max_y;
  decltype(&getmaxx) max_x;
  decltype(&werase) erase_window;
  decltype(&wrefresh) refresh_window;
  decltype(&wget_wch) get_wide_char;
  decltype(&def_prog_mode) save_program_mode;
  decltype(&reset_prog_mode) restore_program_mode;
  decltype(&clearok) clear_ok;
  decltype(&has_colors) has_colours;
  decltype(&start_color) start_colours;
  decltype(&use_default_colors) use_default_colours;
  decltype(&init_pair) init_colour_pair;
  decltype(&wattr_on) attributes_on;
  decltype(&wattr_off) attributes_off;
  decltype(&mvwaddnwstr) add_wide_text_at;
  WINDOW** standard_screen;
  WINDOW** current_screen;
};

inline constexpr char kCursesSoname[] = "libncursesw.so.6";

// The process's table, opened on the first call. Errors read
// "the full-screen list needs libncursesw6: <reason>".
std::expected<const CursesApi*, std::string> OpenCurses();

// The table OpenCurses returned; only code that runs after a successful OpenCurses calls it.
const CursesApi& Curses();

}  // namespace qov::platform::tui

#endif  // QOV_PLATFORM_TUI_CURSES_LIBRARY_H_
