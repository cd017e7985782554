// A full-screen list of items: a main line, a secondary line beneath it, an optional shortcut key
// and an action run when the item is chosen.
#ifndef QOV_PLATFORM_TUI_LIST_H_
#define QOV_PLATFORM_TUI_LIST_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/tui/filter.h"

namespace qov::platform::tui {

struct ListItem {
  std::string main_text;
  std::string secondary_text;
  char32_t shortcut = 0;  // 0: none
  std::function<void()> selected;
  bool marked = false;  // drawn with a "*" before it (the current one of its kind)
};

// What the pointer did, in list coordinates (row 0 is the list's first row).
enum class MouseAction { kPress, kRelease, kClick, kWheelUp, kWheelDown };

// The list's state and its reaction to keys and the mouse. Drawing needs an active curses
// screen; everything else works without one. Not copyable (actions may point back at it).
class List {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  List& AddItem(std::string main_text, std::string secondary_text, char32_t shortcut,
                std::function<void()> selected);

  // Marks the item (see ListItem::marked).
  List& MarkItem(int index);
  // Highlights the item (index among all items), without choosing it.
  List& SetCurrentItem(int index);

  int item_count() const { return static_cast<int>(items_.size()); }
  const ListItem& item(int index) const { return items_[index]; }
  // The highlighted item's index among all items.
  int current_item() const { return shown_.empty() ? 0 : shown_[current_]; }
  // The position of the item shown at the top among the items shown.
  int item_offset() const { return offset_; }
  // The items the filter lets through, best match first (all, in order, without a filter).
  const std::vector<int>& shown_items() const { return shown_; }
  // The filter line's text (UTF-8), and whether the line is open.
  std::string filter_text() const;
  bool filtering() const { return filtering_; }

  // The area the list fills, in rows and columns.
  void SetSize(int rows, int columns);

  // A curses function key (KEY_DOWN, KEY_NPAGE, ...) and a typed character ('j', '\r', a
  // shortcut). Each returns whether the key meant something to the list. Enter and a shortcut
  // run the item's action. '/' or a printable character that is not a key of the list opens the
  // filter line; while it is open, the other printable characters narrow the list, Backspace
  // widens it and Esc closes it, showing every item again. The list's keys and the shortcuts
  // keep their meaning while it is open.
  bool HandleKey(int key_code);
  bool HandleChar(char32_t ch);
  // A press highlights the item under the pointer, a release over the same item (or a click)
  // chooses it; the wheel moves the highlight.
  void HandleMouse(MouseAction action, int row, int column);

  // The item (index among all items) drawn at `row`, or -1.
  int ItemAtRow(int row) const;

  // Draws into the current curses screen.
  void Draw() const;

 private:
  enum class Action { kNext, kPrevious, kFirst, kLast, kPageDown, kPageUp, kChoose };
  static std::optional<Action> ActionForKey(int key_code);
  static std::optional<Action> ActionForChar(char32_t ch);
  void Apply(Action action);
  void Move(int delta, bool wrap);
  void SetCurrent(int index);
  void Choose(int index);
  void KeepCurrentVisible();
  int VisibleItems() const;
  int ListRows() const;
  bool HasGutter() const;
  bool HandleFilterChar(char32_t ch);
  void SetFilter(std::u32string filter);
  void CloseFilter();

  std::vector<ListItem> items_;
  std::vector<int> shown_;  // indices into items_; current_ and offset_ count in here
  bool filtering_ = false;
  std::u32string filter_;            // as typed
  std::vector<FilterTexts> folded_;  // filled when the filter first opens
  int current_ = 0;
  int offset_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  int pressed_ = -1;
};

}  // namespace qov::platform::tui

#endif  // QOV_PLATFORM_TUI_LIST_H_
