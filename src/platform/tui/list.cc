/*
 * Keeps a list of items, the part of it on show and the state of an optional filter. shown_ holds
 * indices into items_, while current_, offset_ and pressed_ are positions in shown_; the two kinds
 * of number agree only while no filter is open. Keys become an Action that Apply carries out, and
 * characters with no meaning to the list go to the filter. Changes of position go through
 * SetCurrent, which clamps them and scrolls, and Draw only reads the result.
 */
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
// With shortcuts or marks, texts start after "(q) " or "  * ".
constexpr int kGutterColumns = 4;
constexpr int kMarkColumn = 2;

// Ctrl with a letter sends the letter's place in the alphabet: B is 2, F is 6.
constexpr int kCtrlB = 2;
constexpr int kCtrlF = 6;
constexpr char32_t kBackspace = 8;
constexpr char32_t kEscape = 27;
constexpr char32_t kDelete = 127;

bool IsPrintable(char32_t ch) { return ch >= 0x20 && ch != kDelete && !(ch >= 0x80 && ch < 0xA0); }

// The branches give one to four bytes. U+00E9 takes the second: 0xC0 | 3 and 0x80 | 0x29 make C3
// A9.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

// Going through UTF-8 gives typed text the same folding as the items' texts.
std::u32string FoldTyped(const std::u32string& typed) {
  std::string utf8;
  for (char32_t ch : typed) AppendUtf8(utf8, ch);
  return FoldText(utf8);
}

}  // namespace

List& List::AddItem(std::string main_text, std::string secondary_text, char32_t shortcut,
                    std::function<void()> selected) {
  items_.push_back(
      {std::move(main_text), std::move(secondary_text), shortcut, std::move(selected)});
  // With a filter open, the new item waits for the next SetFilter or CloseFilter, which rebuild
  // shown_.
  if (!filtering_) shown_.push_back(item_count() - 1);
  return *this;
}

List& List::MarkItem(int index) {
  // at() throws for an index out of range, whereas SetCurrentItem clamps it.
  items_.at(index).marked = true;
  return *this;
}

List& List::SetCurrentItem(int index) {
  // `index` counts all items, so the filter must be closed before it can serve as a position.
  if (filtering_) CloseFilter();
  SetCurrent(index);
  return *this;
}

void List::SetSize(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  KeepCurrentVisible();
}

// The filter line takes the bottom row while it is open.
int List::ListRows() const { return filtering_ ? std::max(rows_ - 1, 0) : rows_; }

// Seven rows hold three whole items. The minimum of one keeps page moves from standing still on a
// tiny terminal.
int List::VisibleItems() const { return std::max(ListRows() / kRowsPerItem, 1); }

std::string List::filter_text() const {
  std::string out;
  for (char32_t ch : filter_) AppendUtf8(out, ch);
  return out;
}

void List::SetFilter(std::u32string filter) {
  // The folded texts are kept between keystrokes and rebuilt when the number of items has changed.
  if (folded_.size() != items_.size()) {
    folded_.clear();
    folded_.reserve(items_.size());
    for (const ListItem& item : items_) {
      folded_.push_back({FoldText(item.main_text), FoldText(item.secondary_text)});
    }
  }
  filtering_ = true;
  filter_ = std::move(filter);
  shown_ = FilterItems(FoldTyped(filter_), folded_);
  // Position 0 is the best match.
  current_ = 0;
  offset_ = 0;
}

void List::CloseFilter() {
  // Read before shown_ is reset, because the reset changes which item a position stands for.
  // Afterwards positions equal item indices, so the item can be selected by its index.
  int keep = current_item();
  filtering_ = false;
  filter_.clear();
  shown_.resize(items_.size());
  for (int i = 0; i < item_count(); ++i) shown_[i] = i;
  offset_ = 0;
  SetCurrent(keep);
}

bool List::HandleFilterChar(char32_t ch) {
  if (ch == kEscape) {
    CloseFilter();
  } else if (ch == kBackspace || ch == kDelete) {
    if (filter_.empty()) {
      CloseFilter();
    } else {
      // Removes one whole character, since filter_ holds code points, not bytes.
      SetFilter(filter_.substr(0, filter_.size() - 1));
    }
  } else if (IsPrintable(ch)) {
    SetFilter(filter_ + ch);
  } else {
    return false;
  }
  return true;
}

// A single shortcut or mark indents the texts of all items, which keeps them aligned.
bool List::HasGutter() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const ListItem& item) { return item.shortcut != 0 || item.marked; });
}

// Scrolls by the least that shows the current item. With 10 items, 3 visible, offset 0 and current
// 5, the offset becomes 5 + 1 - 3 = 3, showing positions 3 to 5; the clamp below allows at most 7.
void List::KeepCurrentVisible() {
  if (current_ < offset_) {
    offset_ = current_;
  } else if (current_ - offset_ >= VisibleItems()) {
    offset_ = current_ + 1 - VisibleItems();
  }
  // After the window grows, show as many items as fit instead of leaving rows empty.
  offset_ = std::clamp(offset_, 0, std::max(static_cast<int>(shown_.size()) - VisibleItems(), 0));
}

void List::SetCurrent(int index) {
  if (shown_.empty()) return;
  current_ = std::clamp(index, 0, static_cast<int>(shown_.size()) - 1);
  KeepCurrentVisible();
}

void List::Move(int delta, bool wrap) {
  if (shown_.empty()) return;
  const int count = static_cast<int>(shown_.size());
  int next = current_ + delta;
  if (wrap) {
    // % keeps the sign of its left side, so going up from the first of 5 gives -1, then 4, the
    // last. Without wrapping, SetCurrent stops the move at either end.
    next = ((next % count) + count) % count;
  }
  SetCurrent(next);
}

// `index` is a position in shown_, which must not be empty; the callers see to that.
void List::Choose(int index) {
  SetCurrent(index);
  // The action may stop the application or end the process; the item stays alive meanwhile.
  const ListItem& item = items_[shown_[current_]];
  if (item.selected) item.selected();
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
      // An empty list gives -1 here, but SetCurrent returns before using it.
      SetCurrent(static_cast<int>(shown_.size()) - 1);
      break;
    case Action::kPageDown:
      Move(VisibleItems(), false);
      break;
    case Action::kPageUp:
      Move(-VisibleItems(), false);
      break;
    case Action::kChoose:
      if (!shown_.empty()) Choose(current_);
      break;
  }
}

bool List::HandleKey(int key_code) {
  // Terminals send Backspace as this key code or as character 8 or 127; all of them end in
  // HandleFilterChar.
  if (filtering_ && key_code == KEY_BACKSPACE) return HandleFilterChar(kBackspace);
  std::optional<Action> action = ActionForKey(key_code);
  if (action) Apply(*action);
  return action.has_value();
}

bool List::HandleChar(char32_t ch) {
  // The list's own keys and the shortcuts mean what they mean with the filter open too: the
  // filter takes only keys that mean nothing to the list.
  if (std::optional<Action> action = ActionForChar(ch)) {
    Apply(*action);
    return true;
  }
  // Searches all items, not just those shown, so a shortcut also reaches an item the filter hides.
  // If two items share one, the first added wins.
  for (int i = 0; i < item_count(); ++i) {
    if (items_[i].shortcut != 0 && items_[i].shortcut == ch) {
      // Makes `i` a valid position for SetCurrent.
      if (filtering_) CloseFilter();
      SetCurrent(i);
      Choose(current_);
      return true;
    }
  }
  if (filtering_) return HandleFilterChar(ch);
  // Opens an empty filter, which still shows every item. Once a filter is open, '/' has already
  // gone to it as an ordinary character.
  if (ch == U'/') {
    SetFilter({});
    return true;
  }
  if (IsPrintable(ch)) {
    SetFilter(std::u32string(1, ch));
    return true;
  }
  return false;
}

// Returns an index into items_, or -1 for a row without an item. With offset 3, row 5 is position
// 3 + 5 / 2 = 5.
int List::ItemAtRow(int row) const {
  if (row < 0 || row >= ListRows()) return -1;
  int index = offset_ + row / kRowsPerItem;
  return index < static_cast<int>(shown_.size()) ? shown_[index] : -1;
}

void List::HandleMouse(MouseAction action, int row, int column) {
  if (column < 0 || column >= columns_) return;
  // Unlike ItemAtRow this stays a position in shown_, as SetCurrent and Choose expect.
  int index = row >= 0 && row < ListRows() ? offset_ + row / kRowsPerItem : -1;
  if (index >= static_cast<int>(shown_.size())) index = -1;
  switch (action) {
    case MouseAction::kPress:
      pressed_ = index;
      if (index >= 0) SetCurrent(index);
      break;
    case MouseAction::kRelease:
      // Releasing elsewhere cancels the press, leaving the item selected but its action not run.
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
  const bool gutter = HasGutter();
  const int x = gutter ? kGutterColumns : 0;
  const int width = columns_ - x;
  const int rows = ListRows();
  const std::u32string pattern = FoldTyped(filter_);
  if (width > 0) {
    for (int shown = offset_, row = 0; shown < static_cast<int>(shown_.size()) && row < rows;
         ++shown, row += kRowsPerItem) {
      const int index = shown_[shown];
      const ListItem& item = items_[index];
      if (gutter && item.shortcut != 0) {
        const wchar_t label[] = {L'(', static_cast<wchar_t>(item.shortcut), L')'};
        DrawText(row, 0, std::wstring_view(label, 3), Style::kShortcut);
      } else if (gutter && item.marked) {
        DrawText(row, kMarkColumn, std::wstring_view(L"*", 1), Style::kShortcut);
      }
      std::vector<int> main_marks, secondary_marks;
      if (!pattern.empty() && static_cast<int>(folded_.size()) > index) {
        // Each text is matched on its own, so an item found only by its secondary text gets no
        // marks on the main one.
        main_marks = MatchedPositions(pattern, folded_[index].main);
        secondary_marks = MatchedPositions(pattern, folded_[index].secondary);
      }
      DrawText(row, x, width, item.main_text, shown == current_ ? Style::kSelected : Style::kMain,
               main_marks);
      // With an odd number of rows the last item shows its main text only; the test also keeps the
      // secondary text off the filter line.
      if (row + 1 < rows) {
        DrawText(row + 1, x, width, item.secondary_text, Style::kSecondary, secondary_marks);
      }
    }
  }
  // Drawn apart from the items, so it still appears when the gutter leaves no width for their
  // texts.
  if (filtering_ && rows_ > 0 && columns_ > 0) {
    std::string line = "/" + filter_text();
    if (shown_.empty()) line += "  (no match)";
    DrawText(rows_ - 1, 0, columns_, line, Style::kMain);
  }
}

}  // namespace qov::platform::tui
