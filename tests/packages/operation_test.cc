/*
 * Checks the shell line that each package operation expands to for a range of vendors, without
 * running any of those lines. A case gives a vendor, a --yes choice and the user's words; the test
 * looks the vendor up, takes a working copy made for that choice and those words, picks the
 * operation's template and compares the expanded string with the one in the table. Two further
 * tests cover the quoting of single words and the contents and order of the operation table.
 */
#include "cmd/commands/packages/operation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace qov::cmd::packages {
namespace {

// The position in this array links an operation to its expected line: lines[i] of a case belongs
// to kOperations[i]. The last test also compares the array with the program's own table, so a new
// or moved operation has to change here and in the lines of each case together.
const std::array<std::string, 8> kOperations = {
    "list-installed", "update", "upgrade", "upgrade-all", "install", "remove", "search", "info"};

// One vendor under one choice of --yes and words. Lines are compared character by character, so
// blanks count: for apt with neither, install is expected with two blanks before the subcommand,
// where -y would stand, and one after it, where the words would follow.
struct Case {
  std::string name;
  bool yes;
  std::vector<std::string> words;
  std::array<std::string, 8> lines;  // in the order of kOperations
};

// With --yes and two words, and without either: an emptied confirm option leaves both of its
// blanks, and "upgrade" without words upgrades everything.
const Case kCases[] = {
    {"apt",
     true,
     {"curl", "g++"},
     {"apt list --installed", "apt update", "apt -y install --only-upgrade curl g++",
      "apt -y dist-upgrade", "apt -y install curl g++", "apt -y remove curl g++",
      "apt -y search curl g++", "apt show curl g++"}},
    {"apt",
     false,
     {},
     {"apt list --installed", "apt update", "apt  dist-upgrade", "apt  dist-upgrade",
      "apt  install ", "apt  remove ", "apt  search ", "apt show "}},
    {"apt",
     true,
     {},
     {"apt list --installed", "apt update", "apt -y dist-upgrade", "apt -y dist-upgrade",
      "apt -y install ", "apt -y remove ", "apt -y search ", "apt show "}},
    {"apt",
     false,
     {"curl"},
     {"apt list --installed", "apt update", "apt  install --only-upgrade curl", "apt  dist-upgrade",
      "apt  install curl", "apt  remove curl", "apt  search curl", "apt show curl"}},
    {"dnf",
     true,
     {"curl", "g++"},
     {"dnf list --installed", "dnf check-update", "dnf -y upgrade curl g++", "dnf -y upgrade",
      "dnf -y install curl g++", "dnf -y remove curl g++", "dnf -y search curl g++",
      "dnf -y info curl g++"}},
    {"dnf",
     false,
     {},
     {"dnf list --installed", "dnf check-update", "dnf  upgrade", "dnf  upgrade", "dnf  install ",
      "dnf  remove ", "dnf  search ", "dnf  info "}},
    {"pacman",
     true,
     {"curl", "g++"},
     {"pacman --noconfirm -Q", "pacman --noconfirm -S -y", "pacman --noconfirm -S curl g++",
      "pacman --noconfirm -S -y -u", "pacman --noconfirm -S curl g++",
      "pacman --noconfirm -R -s curl g++", "pacman --noconfirm -S -s curl g++",
      "pacman --noconfirm -S -i curl g++"}},
    {"pacman",
     false,
     {},
     {"pacman  -Q", "pacman  -S -y", "pacman  -S -y -u", "pacman  -S -y -u", "pacman  -S ",
      "pacman  -R -s ", "pacman  -S -s ", "pacman  -S -i "}},
    {"pkg(termux)",
     true,
     {"curl", "g++"},
     {"pkg --yes list-installed", "pkg --yes update curl g++", "pkg --yes --yes install curl g++",
      "pkg --yes upgrade", "pkg --yes install curl g++", "pkg --yes uninstall curl g++",
      "pkg --yes search curl g++", "pkg --yes show curl g++"}},
    {"pkg(termux)",
     false,
     {},
     {"pkg  list-installed", "pkg  update ", "pkg  upgrade", "pkg  upgrade", "pkg  install ",
      "pkg  uninstall ", "pkg  search ", "pkg  show "}},
    {"upt",
     true,
     {"curl", "g++"},
     {"upt  list", "upt  update curl g++", "upt  upgrade curl g++", "upt  upgrade",
      "upt  install curl g++", "upt  remove curl g++", "upt  search curl g++",
      "upt  info curl g++"}},
    {"upt",
     false,
     {},
     {"upt  list", "upt  update ", "upt  upgrade", "upt  upgrade", "upt  install ", "upt  remove ",
      "upt  search ", "upt  info "}},
    {"urpm",
     true,
     {"curl", "g++"},
     {"rpm --query --all", "urpmi.update -a", "urpmi -y curl g++", "urpmi --auto-update",
      "urpmi -y curl g++", "urpme -y curl g++", "urpmq -y curl g++", "urpmq -i curl g++"}},
    {"urpm",
     false,
     {},
     {"rpm --query --all", "urpmi.update -a", "urpmi --auto-update", "urpmi --auto-update",
      "urpmi  ", "urpme  ", "urpmq  ", "urpmq -i "}},
    {"xbps",
     true,
     {"curl", "g++"},
     {"xbps-query --list-pkgs", "xbps-install -y --sync", "xbps-install --update -y curl g++",
      "xbps-install -y --update", "xbps-install -y curl g++", "xbps-remove -y curl g++",
      "xbps-query -Rs curl g++", "xbps-query -RS curl g++"}},
    {"xbps",
     false,
     {},
     {"xbps-query --list-pkgs", "xbps-install  --sync", "xbps-install  --update",
      "xbps-install  --update", "xbps-install  ", "xbps-remove  ", "xbps-query -Rs ",
      "xbps-query -RS "}},
    {"choco",
     true,
     {"curl", "g++"},
     {"choco list", "echo 'Not available'", "choco -y upgrade curl g++", "choco -y upgrade all",
      "choco -y install curl g++", "choco -y  uninstall curl g++", "choco -y search curl g++",
      "choco -y info curl g++"}},
    {"choco",
     false,
     {},
     {"choco list", "echo 'Not available'", "choco  upgrade all", "choco  upgrade all",
      "choco  install ", "choco   uninstall ", "choco  search ", "choco  info "}},
    // Only opkg lists with the package words.
    {"opkg",
     false,
     {"lib"},
     {"opkg  list-installed lib", "opkg  update lib", "opkg  upgrade lib", "opkg  upgrade",
      "opkg  install lib", "opkg  remove lib", "opkg  find lib", "opkg  info lib"}},
};

// Compares each entry's whole word through the projection, so "upgrade" cannot pick "upgrade-all".
const Operation& Named(std::string_view word) {
  auto operations = Operations();
  auto it = std::ranges::find(operations, word, &Operation::word);
  EXPECT_NE(it, operations.end()) << word;
  return *it;
}

TEST(OperationTest, EveryOperationOfRepresentativeRecords) {
  for (const Case& c : kCases) {
    // An unknown name gives an empty optional, and the assertion ends the test before the
    // dereference below.
    std::optional<Vendor> vendor = LookupVendor(c.name);
    ASSERT_TRUE(vendor) << c.name;
    // One copy serves all eight operations of a case, and the next case starts from a fresh one,
    // so neither --yes nor the words carry over between cases.
    Vendor copy = WorkingCopy(*vendor, c.yes, c.words);
    for (size_t i = 0; i < kOperations.size(); ++i) {
      // The last argument says whether the user gave words, because one operation can have two
      // templates. For apt without --yes, upgrade with curl gives "apt  install --only-upgrade
      // curl", while without words it gives "apt  dist-upgrade", the same line as upgrade-all.
      std::string tmpl = OperationTemplate(copy, Named(kOperations[i]), !c.words.empty());
      EXPECT_EQ(copy.TemplateString(tmpl), c.lines[i])
          << c.name << " " << kOperations[i] << (c.yes ? " --yes" : "") << " with "
          << c.words.size() << " word(s)";
    }
  }
}

// A word holding any character bash treats specially becomes one quoted word; a plain one, '%'
// and '+' included, stays as typed.
TEST(OperationTest, EachWordIsOneShellWord) {
  // A quote inside a word cannot stand within single quotes, so each one closes the quoting, adds
  // an escaped quote and opens it again. The empty word must come out as a pair of quotes, or bash
  // would drop it and the package manager would get one argument fewer.
  Vendor apt = WorkingCopy(*LookupVendor("apt"), true,
                           {"a<b", "x&y", "'q'", "\"d\"", "100%", "g++", "a b", "", "-x"});
  EXPECT_EQ(apt.TemplateString(OperationTemplate(apt, Named("install"), true)),
            R"(apt -y install 'a<b' 'x&y' ''\''q'\''' '"d"' 100% g++ 'a b' '' -x)");
}

// The subcommands are built from the table: its words, in order, are the eight operations and
// nothing else, matched exactly.
TEST(OperationTest, TheTableHoldsTheEightOperationsInOrder) {
  std::vector<std::string> words;
  for (const Operation& operation : Operations()) words.emplace_back(operation.word);
  // Comparing whole vectors checks number, spelling and order at once.
  EXPECT_EQ(words, std::vector<std::string>(kOperations.begin(), kOperations.end()));
  // "purge" is in no entry, and "Install" differs from an entry only in its capital letter, so a
  // lookup that ignored case would fail here.
  for (std::string_view unknown : {"purge", "Install"}) {
    EXPECT_EQ(std::ranges::find(Operations(), unknown, &Operation::word), Operations().end());
  }
}

}  // namespace
}  // namespace qov::cmd::packages
