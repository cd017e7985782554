// Filtering the list by typed characters: the match, its order and the keys of the filter line.
#include "platform/tui/filter.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tui/list.h"

namespace qov::platform::tui {
namespace {

std::vector<std::string> Filter(const std::string& pattern,
                                const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<FilterTexts> folded;
  for (const auto& [main, secondary] : items)
    folded.push_back({FoldText(main), FoldText(secondary)});
  std::vector<std::string> names;
  for (int index : FilterItems(FoldText(pattern), folded)) names.push_back(items[index].first);
  return names;
}

TEST(FilterTest, MatchesInOrderBestFirst) {
  struct Case {
    std::string name;
    std::string pattern;
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"empty pattern keeps everything in order", "", {{"b", ""}, {"a", ""}}, {"b", "a"}},
      {"subsequence, case-insensitive, others dropped",
       "PRD",
       {{"staging", ""}, {"prod-eu", ""}, {"pXrXd", ""}, {"dpr", ""}},
       {"prod-eu", "pXrXd"}},
      {"prefix before word start before inside before scattered",
       "web",
       {{"w-e-b", ""}, {"myweb", ""}, {"app-web", ""}, {"web-1", ""}},
       {"web-1", "app-web", "myweb", "w-e-b"}},
      {"fewer skipped characters first among scattered",
       "ab",
       {{"a---b", ""}, {"a-b", ""}},
       {"a-b", "a---b"}},
      {"the secondary text matches too, below an equal main match",
       "eu",
       {{"x", "https://eu.example (ns: a)"}, {"eu", ""}, {"y", "https://us"}},
       {"eu", "x"}},
      {"names with control characters match by their printable ones",
       "evil",
       {{"ev\x1b[2Jil", ""}, {"good", ""}},
       {"ev\x1b[2Jil"}},
      {"non-ASCII letters fold", "ü", {{"Über", ""}, {"uber", ""}}, {"Über"}},
      {"invalid bytes never match a typed character", "a", {{"\xff\xfe", ""}}, {}},
  };
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Filter(c.pattern, c.items), c.expected);
  }
}

TEST(FilterTest, MarksTheMatchedCharacters) {
  EXPECT_EQ(MatchedPositions(FoldText("Web"), FoldText("app-web")), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(MatchedPositions(FoldText("pd"), FoldText("prod")), (std::vector<int>{0, 3}));
  // Counted in characters as drawn: "é" is one.
  EXPECT_EQ(MatchedPositions(FoldText("x"), FoldText("éx")), (std::vector<int>{1}));
  EXPECT_EQ(MatchedPositions(FoldText("zz"), FoldText("z")), (std::vector<int>{}));
}

// Five contexts and the Exit item with its shortcut, as the context picker builds them.
struct Picker {
  Picker() {
    for (const char* name : {"dev", "prod-eu", "prod-us", "staging", "qa"}) {
      list.AddItem(name, std::string("https://") + name, 0,
                   [this, name] { chosen.push_back(name); });
    }
    list.AddItem("Exit", "Press to exit", U'q', [this] { chosen.push_back("Exit"); });
    list.SetSize(7, 40);  // three items and the filter line
  }
  void Type(const std::u32string& keys) {
    for (char32_t ch : keys) EXPECT_TRUE(list.HandleChar(ch));
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (int index : list.shown_items()) names.push_back(list.item(index).main_text);
    return names;
  }
  List list;
  std::vector<std::string> chosen;
};

TEST(FilterTest, FilterLineKeys) {
  Picker p;
  p.list.HandleKey(KEY_DOWN);
  // A printable key that is not a key of the list opens the filter with itself.
  p.Type(U"u");
  EXPECT_TRUE(p.list.filtering());
  EXPECT_EQ(p.Shown(), (std::vector<std::string>{"prod-us", "prod-eu"}));
  p.Type(U"s");
  EXPECT_EQ(p.list.filter_text(), "us");
  EXPECT_EQ(p.Shown(), (std::vector<std::string>{"prod-us"}));
  EXPECT_TRUE(p.list.HandleKey(KEY_BACKSPACE));
  EXPECT_EQ(p.Shown(), (std::vector<std::string>{"prod-us", "prod-eu"}));
  p.Type(U"x");
  EXPECT_EQ(p.Shown(), (std::vector<std::string>{}));
  EXPECT_TRUE(p.list.HandleChar(127));  // Backspace as DEL
  // The list's own keys keep their meaning while the line is open, and act on the filtered
  // list: they are never filter text.
  EXPECT_TRUE(p.list.HandleKey(KEY_DOWN));
  EXPECT_EQ(p.list.current_item(), 1);
  p.Type(U"g");
  EXPECT_EQ(p.list.current_item(), 2);
  p.Type(U"j");
  EXPECT_EQ(p.list.current_item(), 1);
  p.Type(U"k");
  EXPECT_EQ(p.list.current_item(), 2);
  p.Type(U"G");
  EXPECT_EQ(p.list.current_item(), 1);
  EXPECT_EQ(p.list.filter_text(), "u");
  EXPECT_TRUE(p.list.filtering());
  // Esc shows every item again and keeps the highlighted one.
  EXPECT_TRUE(p.list.HandleChar(27));
  EXPECT_FALSE(p.list.filtering());
  EXPECT_EQ(p.Shown().size(), 6u);
  EXPECT_EQ(p.list.current_item(), 1);
  EXPECT_TRUE(p.chosen.empty());

  // '/' opens an empty filter; Enter chooses the best match.
  p.Type(U"/");
  EXPECT_EQ(p.Shown().size(), 6u);
  p.Type(U"stg\r");
  EXPECT_EQ(p.chosen, (std::vector<std::string>{"staging"}));
  // Backspace on an empty filter closes it.
  p.Type(U"\x1b/");
  EXPECT_TRUE(p.list.HandleChar(8));
  EXPECT_FALSE(p.list.filtering());
  // 'q' chooses Exit, with the filter line open too.
  p.Type(U"p");
  ASSERT_TRUE(p.list.filtering());
  p.Type(U"q");
  EXPECT_EQ(p.chosen.back(), "Exit");
}

TEST(FilterTest, ThePointerChoosesAmongTheFilteredItems) {
  Picker p;
  p.Type(U"prod");
  // Row 2 is the second item shown; the last row is the filter line, not an item.
  p.list.HandleMouse(MouseAction::kClick, 2, 1);
  EXPECT_EQ(p.chosen, (std::vector<std::string>{"prod-us"}));
  EXPECT_EQ(p.list.ItemAtRow(6), -1);
  p.Type(U"\x1b");
  EXPECT_EQ(p.list.ItemAtRow(6), 3);
}

}  // namespace
}  // namespace qov::platform::tui
