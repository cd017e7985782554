// The list's navigation and pointer handling, without a terminal.
#include "platform/tui/list.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::platform::tui {
namespace {

// Five items in a window of six rows: three items (two rows each) are visible at a time.
struct Fixture {
  Fixture() {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      list.AddItem(name, "", 0, [this, name] { chosen.push_back(name); });
    }
    list.SetSize(6, 40);
  }
  List list;
  std::vector<std::string> chosen;
};

struct Step {
  int key_code = 0;  // a curses key, or 0 for the character
  char32_t ch = 0;
};
Step Key(int code) { return {code, 0}; }
Step Char(char32_t ch) { return {0, ch}; }

TEST(ListTest, KeysMoveTheHighlightAndScroll) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    int current;
    int offset;
  };
  const std::vector<Case> cases = {
      {"starts on the first item", {}, 0, 0},
      {"down and j", {Key(KEY_DOWN), Char(U'j')}, 2, 0},
      {"down past the window scrolls", {Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_DOWN)}, 3, 1},
      {"up from the first wraps to the last", {Key(KEY_UP)}, 4, 2},
      {"k from the first wraps to the last", {Char(U'k')}, 4, 2},
      {"down from the last wraps to the first", {Key(KEY_END), Key(KEY_DOWN)}, 0, 0},
      {"end and home", {Key(KEY_END), Key(KEY_HOME)}, 0, 0},
      {"G and g", {Char(U'G'), Char(U'g')}, 0, 0},
      {"page down moves a window's worth", {Key(KEY_NPAGE)}, 3, 1},
      {"page down stops at the last", {Key(KEY_NPAGE), Key(KEY_NPAGE)}, 4, 2},
      {"page up stops at the first", {Key(KEY_END), Key(KEY_PPAGE), Key(KEY_PPAGE)}, 0, 0},
      {"tab moves down", {Char(U'\t')}, 1, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    for (const Step& step : c.steps) {
      if (step.key_code != 0) {
        EXPECT_TRUE(f.list.HandleKey(step.key_code)) << c.name;
      } else {
        EXPECT_TRUE(f.list.HandleChar(step.ch)) << c.name;
      }
    }
    EXPECT_EQ(f.list.current_item(), c.current) << c.name;
    EXPECT_EQ(f.list.item_offset(), c.offset) << c.name;
    EXPECT_TRUE(f.chosen.empty()) << c.name;
  }
}

TEST(ListTest, EnterAndShortcutsChoose) {
  Fixture f;
  f.list.AddItem("Exit", "Press to exit", U'q', [&] { f.chosen.push_back("Exit"); });
  f.list.HandleKey(KEY_DOWN);
  EXPECT_TRUE(f.list.HandleChar(U'\r'));
  EXPECT_TRUE(f.list.HandleKey(KEY_ENTER));
  EXPECT_TRUE(f.list.HandleChar(U'q'));
  EXPECT_FALSE(f.list.HandleChar(0x01));
  EXPECT_EQ(f.chosen, (std::vector<std::string>{"b", "b", "Exit"}));
  // The shortcut's item becomes the highlighted one.
  EXPECT_EQ(f.list.current_item(), 5);
}

TEST(ListTest, ThePointerHighlightsAndChooses) {
  Fixture f;
  f.list.HandleMouse(MouseAction::kPress, 3, 5);  // the second row of item b
  EXPECT_EQ(f.list.current_item(), 1);
  EXPECT_TRUE(f.chosen.empty());
  f.list.HandleMouse(MouseAction::kRelease, 2, 0);
  EXPECT_EQ(f.chosen, std::vector<std::string>{"b"});

  // Released over another item: nothing is chosen.
  f.list.HandleMouse(MouseAction::kPress, 0, 0);
  f.list.HandleMouse(MouseAction::kRelease, 4, 0);
  EXPECT_EQ(f.chosen, std::vector<std::string>{"b"});

  f.list.HandleMouse(MouseAction::kClick, 4, 0);
  EXPECT_EQ(f.chosen, (std::vector<std::string>{"b", "c"}));

  // Below the items, or outside the list: nothing.
  f.list.SetSize(40, 40);
  f.list.HandleMouse(MouseAction::kClick, 10, 0);
  f.list.HandleMouse(MouseAction::kClick, 0, 40);
  EXPECT_EQ(f.chosen.size(), 2u);

  f.list.HandleMouse(MouseAction::kWheelDown, 0, 0);
  EXPECT_EQ(f.list.current_item(), 3);
  f.list.HandleMouse(MouseAction::kWheelUp, 0, 0);
  f.list.HandleMouse(MouseAction::kWheelUp, 0, 0);
  EXPECT_EQ(f.list.current_item(), 1);
}

TEST(ListTest, ScrolledListMapsRowsToItems) {
  Fixture f;
  f.list.HandleKey(KEY_END);
  EXPECT_EQ(f.list.ItemAtRow(0), 2);
  EXPECT_EQ(f.list.ItemAtRow(5), 4);
  EXPECT_EQ(f.list.ItemAtRow(6), -1);
  // Growing the window shows the items above instead of empty rows.
  f.list.SetSize(20, 40);
  EXPECT_EQ(f.list.item_offset(), 0);
  EXPECT_EQ(f.list.ItemAtRow(9), 4);
}

// A picker highlights the current entry before the list knows its size, and while a filter is
// open.
TEST(ListTest, SetCurrentItemKeepsItInView) {
  List list;
  for (const char* name : {"a", "b", "c", "d", "e"}) list.AddItem(name, "", 0, nullptr);
  list.MarkItem(3).SetCurrentItem(3);
  list.SetSize(6, 40);
  EXPECT_EQ(list.current_item(), 3);
  EXPECT_EQ(list.item_offset(), 2);
  EXPECT_TRUE(list.item(3).marked);
  EXPECT_FALSE(list.item(2).marked);

  list.HandleChar(U'/');
  list.HandleChar(U'a');
  ASSERT_TRUE(list.filtering());
  list.SetCurrentItem(1);
  EXPECT_FALSE(list.filtering());
  EXPECT_EQ(list.current_item(), 1);
}

TEST(ListTest, EmptyListIgnoresEverything) {
  List list;
  list.SetSize(10, 10);
  EXPECT_TRUE(list.HandleKey(KEY_DOWN));
  EXPECT_TRUE(list.HandleChar(U'\r'));
  list.HandleMouse(MouseAction::kClick, 0, 0);
  EXPECT_EQ(list.current_item(), 0);
  EXPECT_EQ(list.ItemAtRow(0), -1);
}

}  // namespace
}  // namespace qov::platform::tui
