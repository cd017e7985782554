#include "platform/tui/list.h"

#include <curses.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/tui/text.h"

namespace qov::platform::tui {
namespace {

// Each item takes two rows: the main text and the secondary text beneath it.
constexpr int kRowsPerItem = 2;
// With shortcuts, texts start after "(q) ".
constexpr int kShortcutColumns = 4;

constexpr int kCtrlB = 2;
constexpr int kCtrlF = 6;

}  // namespace

List& List::AddItem(std::string main_text, std::string secondary_text, char32_t shortcut,
                    std::function<void()> selected) {
  items_.push_back(
      {std::move(main_text), std::move(secondary_text), shortcut, std::move(selected)});
  return *this;
}

void List::SetSize(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  KeepCurrentVisible();
}

int List::VisibleItems() const { return std::max(rows_ / kRowsPerItem, 1); }

bool List::HasShortcuts() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const ListItem& item) { return item.shortcut != 0; });
}

void List::KeepCurrentVisible() {
  if (current_ < offset_) {
    offset_ = current_;
  } else if (current_ - offset_ >= VisibleItems()) {
    offset_ = current_ + 1 - VisibleItems();
  }
  // After the window grows, show as many items as fit instead of leaving rows empty.
  offset_ = std::clamp(offset_, 0, std::max(item_count() - VisibleItems(), 0));
}

void List::SetCurrent(int index) {
  if (items_.empty()) return;
  current_ = std::clamp(index, 0, item_count() - 1);
  KeepCurrentVisible();
}

void List::Move(int delta, bool wrap) {
  if (items_.empty()) return;
  int next = current_ + delta;
  if (wrap) {
    next = ((next % item_count()) + item_count()) % item_count();
  }
  SetCurrent(next);
}

void List::Choose(int index) {
  SetCurrent(index);
  // The action may stop the application or end the process; the item stays alive meanwhile.
  if (items_[current_].selected) items_[current_].selected();
}

std::optional<List::Action> List::ActionForKey(int key_code) {
  switch (key_code) {
    case KEY_DOWN:
      return Action::kNext;
    case KEY_UP:
    case KEY_BTAB:
      return Action::kPrevious;
    case KEY_HOME:
      return Action::kFirst;
    case KEY_END:
      return Action::kLast;
    case KEY_NPAGE:
      return Action::kPageDown;
    case KEY_PPAGE:
      return Action::kPageUp;
    case KEY_ENTER:
      return Action::kChoose;
    default:
      return std::nullopt;
  }
}

std::optional<List::Action> List::ActionForChar(char32_t ch) {
  switch (ch) {
    case U'\r':
    case U'\n':
      return Action::kChoose;
    case U'\t':
    case U'j':
      return Action::kNext;
    case U'k':
      return Action::kPrevious;
    case U'g':
      return Action::kFirst;
    case U'G':
      return Action::kLast;
    case kCtrlF:
      return Action::kPageDown;
    case kCtrlB:
      return Action::kPageUp;
    default:
      return std::nullopt;
  }
}

void List::Apply(Action action) {
  switch (action) {
    case Action::kNext:
      Move(1, true);
      break;
    case Action::kPrevious:
      Move(-1, true);
      break;
    case Action::kFirst:
      SetCurrent(0);
      break;
    case Action::kLast:
      SetCurrent(item_count() - 1);
      break;
    case Action::kPageDown:
      Move(VisibleItems(), false);
      break;
    case Action::kPageUp:
      Move(-VisibleItems(), false);
      break;
    case Action::kChoose:
      if (!items_.empty()) Choose(current_);
      break;
  }
}

bool List::HandleKey(int key_code) {
  std::optional<Action> action = ActionForKey(key_code);
  if (action) Apply(*action);
  return action.has_value();
}

bool List::HandleChar(char32_t ch) {
  if (std::optional<Action> action = ActionForChar(ch)) {
    Apply(*action);
    return true;
  }
  for (int i = 0; i < item_count(); ++i) {
    if (items_[i].shortcut != 0 && items_[i].shortcut == ch) {
      Choose(i);
      return true;
    }
  }
  return false;
}

int List::ItemAtRow(int row) const {
  if (row < 0 || row >= rows_) return -1;
  int index = offset_ + row / kRowsPerItem;
  return index < item_count() ? index : -1;
}

void List::HandleMouse(MouseAction action, int row, int column) {
  if (column < 0 || column >= columns_) return;
  int index = ItemAtRow(row);
  switch (action) {
    case MouseAction::kPress:
      pressed_ = index;
      if (index >= 0) SetCurrent(index);
      break;
    case MouseAction::kRelease:
      if (index >= 0 && index == pressed_) Choose(index);
      pressed_ = -1;
      break;
    case MouseAction::kClick:
      pressed_ = -1;
      if (index >= 0) Choose(index);
      break;
    case MouseAction::kWheelUp:
      Move(-1, false);
      break;
    case MouseAction::kWheelDown:
      Move(1, false);
      break;
  }
}

void List::Draw() const {
  const bool shortcuts = HasShortcuts();
  const int x = shortcuts ? kShortcutColumns : 0;
  const int width = columns_ - x;
  if (width <= 0) return;
  for (int index = offset_, row = 0; index < item_count() && row < rows_;
       ++index, row += kRowsPerItem) {
    const ListItem& item = items_[index];
    if (shortcuts && item.shortcut != 0) {
      const wchar_t label[] = {L'(', static_cast<wchar_t>(item.shortcut), L')'};
      DrawText(row, 0, std::wstring_view(label, 3), Style::kShortcut);
    }
    DrawText(row, x, width, item.main_text, index == current_ ? Style::kSelected : Style::kMain);
    if (row + 1 < rows_) DrawText(row + 1, x, width, item.secondary_text, Style::kSecondary);
  }
}

}  // namespace qov::platform::tui
