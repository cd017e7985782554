// Help that teaches: every command a user can run shows a usage line with its arguments and at
// least one example of itself. The tree is walked, so a command added later is held to the same
// rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/root.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using testing::Sandbox;

// The lines of a help section ("Usage:", "Examples:", ...) up to the blank line that ends it.
std::vector<std::string> Section(const std::string& help, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(help);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.empty()) break;
    if (inside) lines.push_back(line);
    if (line == title) inside = true;
  }
  return lines;
}

// The names in "Available Commands:".
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  for (const std::string& line : Section(help, "Available Commands:")) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

// Walks the built program's help from the root and checks every command that runs (one with
// no subcommands of its own): its usage line is "qov PATH ... [flags]", and its examples, each
// indented by two blanks, include one that runs it by its full path.
TEST(HelpTest, EveryCommandShowsItsUsageAndAnExample) {
  Sandbox sb;
  std::vector<std::vector<std::string>> pending = {{}};
  int leaves = 0;
  while (!pending.empty()) {
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    std::vector<std::string> words = path;
    words.emplace_back("--help");
    auto r = sb.Run(words);
    std::string shown = "qov";
    for (const auto& w : path) shown += " " + w;
    ASSERT_EQ(r.status, 0) << shown << ": " << r.err;
    auto children = Subcommands(r.out);
    for (const auto& child : children) {
      auto next = path;
      next.push_back(child);
      pending.push_back(next);
    }
    if (!children.empty()) continue;
    ++leaves;
    SCOPED_TRACE(shown);
    auto usage = Section(r.out, "Usage:");
    ASSERT_EQ(usage.size(), 1u) << r.out;
    EXPECT_TRUE(usage[0].starts_with("  " + shown + " ") && usage[0].ends_with(" [flags]"))
        << usage[0];
    auto examples = Section(r.out, "Examples:");
    EXPECT_FALSE(examples.empty()) << "no example in:\n" << r.out;
    bool runs_itself = false;
    for (const auto& line : examples) {
      EXPECT_TRUE(line.starts_with("  ")) << "example not indented: " << line;
      auto at = line.find(shown);
      auto end = at + shown.size();
      if (at != std::string::npos && (end == line.size() || line[end] == ' ')) runs_itself = true;
    }
    EXPECT_TRUE(runs_itself) << "no example runs " << shown << ":\n" << r.out;
  }
  // The walk reached the tree, not just the root.
  EXPECT_GT(leaves, 40);
}

// The help names the arguments a command takes: one whose argument rule lets one to three words
// through shows argument words after its name in the usage line or, where the usage line is the
// command's word alone, on the long help's "Arguments: " line; one that takes none shows none.
// Checked on the program's own command tree, whose rules the help cannot show. A command without
// a rule takes any words, except these, which accept words and ignore them, as they always have.
TEST(HelpTest, HelpShowsArgumentsExactlyWhenTheCommandTakesThem) {
  const std::set<std::string> ignore_words = {
      "qov alias list",        "qov install acmesh", "qov install go",  "qov kubectl context",
      "qov kubectl namespace", "qov secenv init",    "qov secenv list", "qov test tree"};
  // Its long help is a text of its own, with no room for the line: its examples show the file.
  const std::set<std::string> arguments_in_examples = {"qov uploads pastebin"};
  cli::Command root;
  root.use = "qov";
  for (auto& group : cmd::Groups()) group.Register(root);
  std::vector<const cli::Command*> pending = {&root};
  int checked = 0;
  while (!pending.empty()) {
    const cli::Command* c = pending.back();
    pending.pop_back();
    for (const auto& child : c->commands()) pending.push_back(child.get());
    if (!c->run || c->hidden) continue;
    ++checked;
    SCOPED_TRACE(c->CommandPath() + ": \"" + c->use + "\"");
    std::string rest = c->use.substr(c->Name().size());
    if (auto flags = rest.find(" [flags]"); flags != std::string::npos) rest.erase(flags);
    bool shows_arguments = rest.find_first_not_of(' ') != std::string::npos ||
                           c->long_help.find("\n\nArguments: ") != std::string::npos ||
                           arguments_in_examples.contains(c->CommandPath());
    bool takes_words = !c->args && !ignore_words.contains(c->CommandPath());
    for (const cli::Args& words : {cli::Args{"a"}, cli::Args{"a", "b"}, cli::Args{"a", "b", "c"}}) {
      if (c->args && !c->args(*c, words)) takes_words = true;
    }
    EXPECT_EQ(shows_arguments, takes_words);
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace qov
