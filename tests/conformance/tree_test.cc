// Holds the program's command tree to the rows of tables.h: every command and flag in the tree
// has a row, every row has its command or flag, and each field is the row's. The tree is the
// program's own, built as a run builds it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/root.h"
#include "conformance/tables.h"
#include "platform/banner.h"

namespace qov::conformance {
namespace {

// Every command of the tree, hidden ones included, by path.
std::map<std::string, const cli::Command*> TreeCommands(const cli::Command& root) {
  std::map<std::string, const cli::Command*> commands;
  // A stack of commands still to visit stands in for recursion. The order of visits does not
  // matter, because the map sorts by path. The pointers are borrowed from the tree, so the root
  // must outlive the map.
  std::vector<const cli::Command*> pending = {&root};
  while (!pending.empty()) {
    const cli::Command* c = pending.back();
    pending.pop_back();
    commands[c->CommandPath()] = c;
    for (const auto& child : c->commands()) pending.push_back(child.get());
  }
  return commands;
}

// The rule the command's argument check keeps, found by asking it about zero to five words.
ArgsRule ObservedArgs(const cli::Command& c) {
  constexpr int kMost = 5;
  std::vector<bool> accepts;
  for (int n = 0; n <= kMost; ++n) {
    // The check returns something that tests false when it accepts the words, hence the negation.
    // A command without a check accepts any count.
    accepts.push_back(!c.args || !c.args(c, cli::Args(static_cast<size_t>(n), "word")));
  }
  std::vector<int> accepted;
  for (int n = 0; n <= kMost; ++n) {
    if (accepts[static_cast<size_t>(n)]) accepted.push_back(n);
  }
  // Six accepted counts, zero to five, read as no rule. A limit of five or more would look the
  // same from here, so "<=N" can be told apart only for N up to 4.
  if (static_cast<int>(accepted.size()) == kMost + 1) return "any";
  // A single count has to be settled before the ranges: a command taking no words gives "=0",
  // which the test below would otherwise call "<=0".
  if (accepted.size() == 1) return "=" + std::to_string(accepted[0]);
  // The counts have no gap if their span equals their number: 2, 3, 4, 5 spans 4 and has 4
  // entries, while 1, 2, 4 spans 4 and has 3. The empty test comes first because front and back
  // need an element.
  bool contiguous = !accepted.empty() &&
                    accepted.back() - accepted.front() + 1 == static_cast<int>(accepted.size());
  if (contiguous && accepted.front() == 0) return "<=" + std::to_string(accepted.back());
  if (contiguous && accepted.back() == kMost) return ">=" + std::to_string(accepted.front());
  // Matches none of the rule spellings, so a row fails against a check that accepts nothing, has
  // gaps, or takes a middle range such as 1 to 3.
  return "other";
}

// Turns the type into a word so that a failed comparison prints "bool" and "text" and not bare
// enum values.
std::string TypeName(Type type) {
  switch (type) {
    case Type::kBool:
      return "bool";
    case Type::kText:
      return "text";
    case Type::kInt:
      return "int";
  }
  return "?";
}

Type TypeOf(const cli::Flag& flag) {
  switch (flag.type()) {
    case cli::FlagType::kBool:
      return Type::kBool;
    case cli::FlagType::kString:
      return Type::kText;
    case cli::FlagType::kInt:
      return Type::kInt;
  }
  return Type::kText;
}

// Remembers which table a row came from. This words the failure messages, tells Merged which rows
// a deviation may replace, and decides whether a missing long help is checked at all.
enum class Table { kReference, kDeviation, kExtension, kFramework };

const char* TableName(Table table) {
  switch (table) {
    case Table::kReference:
      return "the reference's row";
    case Table::kDeviation:
      return "the deviation row";
    case Table::kExtension:
      return "the extension row";
    case Table::kFramework:
      return "the framework row";
  }
  return "?";
}

template <typename Row>
struct Expected {
  Row row;
  Table table;
};

// Where a row lives: its command's path, and a flag's name.
std::string KeyOf(const CommandRow& row) { return row.path; }
// The flag name is added to the path, so "qov secenv --env" and "qov test --env" are separate
// entries.
std::string KeyOf(const FlagRow& row) { return row.path + " --" + row.name; }

// The row each command or flag is held to: the reference rows with their deviations put in, then
// the others.
template <typename Row, typename Deviation>
std::map<std::string, Expected<Row>> Merged(
    const std::vector<Row>& parts, const std::vector<Deviation>& deviations,
    const std::vector<std::pair<const std::vector<Row>*, Table>>& others) {
  std::map<std::string, Expected<Row>> expected;
  auto add = [&](const Row& row, Table table) {
    // emplace keeps the row already there, so a duplicate is reported and the first one stays in
    // force. The failure is non-fatal, and the merge goes on.
    bool added = expected.emplace(KeyOf(row), Expected<Row>{row, table}).second;
    EXPECT_TRUE(added) << KeyOf(row) << " has two rows";
  };
  for (const Row& row : parts) add(row, Table::kReference);
  for (const Deviation& deviation : deviations) {
    auto reference = expected.find(KeyOf(deviation.row));
    // A second deviation for the same key is refused here too, since the first has already changed
    // the entry's table to kDeviation.
    if (reference == expected.end() || reference->second.table != Table::kReference) {
      ADD_FAILURE() << "the deviation of " << KeyOf(deviation.row) << " replaces no reference row";
      continue;
    }
    reference->second = Expected<Row>{deviation.row, Table::kDeviation};
  }
  // These go in after the deviations, so a deviation cannot replace an extension or framework row,
  // and an extension that repeats a reference path is reported as a duplicate.
  for (const auto& [rows, table] : others) {
    for (const Row& row : *rows) add(row, table);
  }
  return expected;
}

std::map<std::string, Expected<CommandRow>> ExpectedCommands() {
  return Merged(
      ReferenceCommands(), CommandDeviations(),
      {{&ExtensionCommands(), Table::kExtension}, {&FrameworkCommands(), Table::kFramework}});
}

// Compares every field but the path, which the caller has already matched.
bool SameRow(const CommandRow& a, const CommandRow& b) {
  return a.use == b.use && a.aliases == b.aliases && a.short_help == b.short_help &&
         a.long_help == b.long_help && a.args == b.args && a.example == b.example;
}

class ConformanceTreeTest : public ::testing::Test {
 protected:
  // The walk comes last so that the map also holds the commands the framework adds. GoogleTest
  // makes a new fixture for each test, so each one gets its own tree.
  ConformanceTreeTest() {
    cmd::DescribeRoot(root_);
    cmd::RegisterGroups(root_);
    root_.AddFrameworkCommands();
    commands_ = TreeCommands(root_);
  }

  cli::Command root_;
  // Points into root_, which is declared first and so is destroyed after this map.
  std::map<std::string, const cli::Command*> commands_;
};

TEST_F(ConformanceTreeTest, EveryCommandHasItsRowAndEveryRowItsCommand) {
  auto expected = ExpectedCommands();
  for (const auto& [path, command] : commands_) {
    EXPECT_TRUE(expected.contains(path)) << path << " is in the tree but has no row";
  }
  for (const auto& [path, row] : expected) {
    EXPECT_TRUE(commands_.contains(path))
        << TableName(row.table) << " " << path << " names no command of the tree";
  }
}

TEST_F(ConformanceTreeTest, EveryDeviationDiffersFromTheReferenceRow) {
  for (const CommandDeviation& deviation : CommandDeviations()) {
    EXPECT_FALSE(deviation.why.empty()) << deviation.row.path;
    for (const CommandRow& row : ReferenceCommands()) {
      if (row.path == deviation.row.path) {
        EXPECT_FALSE(SameRow(row, deviation.row))
            << "the deviation of " << row.path << " is the reference's row: remove it";
      }
    }
  }
  for (const FlagDeviation& deviation : FlagDeviations()) {
    EXPECT_FALSE(deviation.why.empty()) << deviation.row.path << " --" << deviation.row.name;
  }
}

TEST_F(ConformanceTreeTest, EveryCommandIsAsItsRowGivesIt) {
  for (const auto& [path, expected] : ExpectedCommands()) {
    auto found = commands_.find(path);
    if (found == commands_.end()) continue;  // reported above
    const cli::Command& c = *found->second;
    const CommandRow& row = expected.row;
    SCOPED_TRACE(path + " against " + TableName(expected.table));
    EXPECT_EQ(c.use, row.use);
    EXPECT_EQ(c.aliases, row.aliases);
    EXPECT_EQ(c.short_help, row.short_help);
    EXPECT_EQ(ObservedArgs(c), row.args);
    if (row.example) {
      EXPECT_EQ(c.example, *row.example);
    }
    // An empty optional compares unequal to the banner text, so this is well defined for rows
    // without a long help. The constant is only a marker: the real text comes from the platform.
    if (row.long_help == kBanner) {
      EXPECT_EQ(c.Description(), platform::Banner());
    } else if (row.long_help) {
      EXPECT_EQ(c.long_help, *row.long_help);
    } else if (expected.table == Table::kReference || expected.table == Table::kDeviation) {
      // No long text in the reference: the help opens with the short text as its own paragraph.
      EXPECT_TRUE(c.long_help.empty() || c.long_help == c.short_help ||
                  c.long_help.starts_with(c.short_help + "\n\n"))
          << "the long help does not open with the short help:\n"
          << c.long_help;
    }
  }
}

TEST_F(ConformanceTreeTest, EveryFlagIsAsItsRowGivesIt) {
  std::map<std::string, Expected<FlagRow>> expected =
      Merged(ReferenceFlags(), FlagDeviations(), {{&ExtensionFlags(), Table::kExtension}});

  std::set<std::string> seen;
  for (const auto& [path, command] : commands_) {
    for (Scope scope : {Scope::kLocal, Scope::kPersistent}) {
      const cli::FlagSet& set =
          scope == Scope::kLocal ? command->Flags() : command->PersistentFlags();
      for (const auto& flag : set.flags()) {
        // -h/--help: the framework gives every command its own.
        if (flag->name() == "help") continue;
        std::string key = path + " --" + flag->name();
        // Marked as seen before the lookup, so a flag whose row differs in some field is not also
        // reported as absent from the tree.
        seen.insert(key);
        auto found = expected.find(key);
        if (found == expected.end()) {
          ADD_FAILURE() << key << " is in the tree but has no row";
          continue;
        }
        const FlagRow& row = found->second.row;
        SCOPED_TRACE(path + " --" + flag->name() + " against " + TableName(found->second.table));
        EXPECT_EQ(flag->shorthand(), row.shorthand);
        EXPECT_EQ(TypeName(TypeOf(*flag)), TypeName(row.type));
        EXPECT_EQ(flag->default_value(), row.default_value);
        EXPECT_EQ(flag->usage(), row.help);
        // Compares where the flag was found with where the row puts it.
        EXPECT_EQ(scope == Scope::kPersistent, row.scope == Scope::kPersistent)
            << "local or persistent";
      }
    }
  }
  // The reverse direction. A row for a "help" flag would fail here, because the loop above skips
  // that flag before marking it.
  for (const auto& [key, row] : expected) {
    EXPECT_TRUE(seen.contains(key))
        << TableName(row.table) << " " << key << " names no flag of the tree";
  }
}

}  // namespace
}  // namespace qov::conformance
