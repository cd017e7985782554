/*
 * Checks two tables against expected values: the vendor records with their command templates, and
 * the map from operating system ids to candidate vendor names. The vendor tests compare whole sets
 * of names, so a record that is added, dropped or left without a template shows up by name in the
 * failure. The operating system tests go from an id to its candidate names and from those names
 * back to vendor records, which ties the two tables together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "cmd/commands/packages/vendor.h"

namespace qov::cmd::packages {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Matched one to one but in no set order, so adding or removing a record means changing this list
// too.
const std::vector<std::string> kAllNames = {
    "upt",     "apk",      "apt",     "brew", "cards",  "choco", "dnf",         "emerge", "eopkg",
    "flatpak", "guix",     "nix-env", "opkg", "pacman", "pkg",   "pkg(termux)", "pkgman", "prt-get",
    "scoop",   "slackpkg", "snap",    "urpm", "winget", "xbps",  "yum",         "zypper"};

TEST(VendorsTest, HoldsTheTwentySixPackageManagersKeyedByName) {
  EXPECT_THAT(VendorNames(), UnorderedElementsAreArray(kAllNames));
  for (const auto& [name, vendor] : Vendors()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vendor.Name, name);
    // "pkg" is already the key of another record, so the Termux one needs a longer name while
    // running the same program.
    EXPECT_EQ(vendor.Prefix, name == "pkg(termux)" ? "pkg" : name);
    // The table itself holds no packages; they are set on a copy of a record, as the lookup test
    // below does.
    EXPECT_EQ(vendor.Packages, "");
  }
}

// Which records leave each operation to its default; a template in the wrong field or a
// missing one shows up here.
TEST(VendorsTest, RecordsWithoutTheirOwnTemplate) {
  struct Case {
    std::string operation;
    // A pointer to member lets one loop check a different field of the record for each case.
    std::string Vendor::*field;
    // A set sorts itself, so the order in which the names are written below has no effect.
    std::set<std::string> empty;
  };
  const Case cases[] = {
      {"ListInstalled", &Vendor::ListInstalled, {"upt"}},
      {"Update",
       &Vendor::Update,
       {"upt", "apk", "brew", "flatpak", "opkg", "pkg", "pkg(termux)", "scoop", "slackpkg"}},
      {"Upgrade",
       &Vendor::Upgrade,
       {"upt", "apk", "brew", "choco", "dnf", "eopkg", "guix", "opkg", "prt-get", "slackpkg",
        "winget"}},
      {"UpgradeAll",
       &Vendor::UpgradeAll,
       {"upt", "apk", "brew", "cards", "dnf", "guix", "opkg", "pkg", "pkg(termux)"}},
      {"Install",
       &Vendor::Install,
       {"upt", "apt", "brew", "cards", "choco", "dnf", "eopkg", "flatpak", "guix", "opkg", "pkg",
        "pkg(termux)", "pkgman", "prt-get", "scoop", "slackpkg", "winget", "yum", "zypper"}},
      {"Remove",
       &Vendor::Remove,
       {"upt", "apt", "cards", "dnf", "eopkg", "guix", "opkg", "pkg", "prt-get", "slackpkg", "snap",
        "yum", "zypper"}},
      {"Search",
       &Vendor::Search,
       {"upt", "apk", "apt", "brew", "cards", "choco", "dnf", "eopkg", "flatpak", "guix", "pkg",
        "pkg(termux)", "pkgman", "prt-get", "scoop", "slackpkg", "winget", "yum", "zypper"}},
      {"Info",
       &Vendor::Info,
       {"upt", "apk", "brew", "cards", "choco", "dnf", "eopkg", "flatpak", "opkg", "pkg", "prt-get",
        "scoop", "slackpkg", "yum", "zypper"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> empty;
    for (const auto& [name, vendor] : Vendors()) {
      // "." binds tighter than ".*", so this reads the field of vendor that c.field points to.
      if ((vendor.*c.field).empty()) empty.insert(name);
    }
    EXPECT_EQ(empty, c.empty) << c.operation;
  }
}

TEST(VendorsTest, LookupIsExactAndHandsOutCopies) {
  // Keys are case-sensitive: "apt" and "pkg(termux)" are found below, these spellings are not.
  EXPECT_FALSE(LookupVendor("APT"));
  EXPECT_FALSE(LookupVendor("pkg(Termux)"));

  std::optional<Vendor> apt = LookupVendor("apt");
  ASSERT_TRUE(apt);
  EXPECT_EQ(apt->ConfirmOption, "-y");
  // Changes to the returned record must not reach the table: the two lookups that follow still see
  // "-y" and no packages.
  apt->ConfirmOption.clear();
  apt->Packages = "curl";
  EXPECT_EQ(LookupVendor("apt")->ConfirmOption, "-y");
  EXPECT_EQ(LookupVendor("apt")->Packages, "");

  std::optional<Vendor> termux = LookupVendor("pkg(termux)");
  ASSERT_TRUE(termux);
  EXPECT_EQ(termux->Prefix, "pkg");
  EXPECT_EQ(termux->ConfirmOption, "--yes");
}

TEST(OsPackageManagersTest, IdentifiersAndCandidates) {
  EXPECT_EQ(OsPackageManagers().size(), 53u);
  // An id that is not in the map gives a null pointer, not an empty list.
  EXPECT_EQ(LookupOs("linux"), nullptr);
  EXPECT_EQ(LookupOs("Ubuntu"), nullptr);

  struct Case {
    std::string id;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"rhel", {"dnf", "yum"}},      {"windows", {"scoop", "choco", "winget"}},
      {"macos", {"brew", "port"}},   {"sparky", {"apt"}},
      {"eurolinux", {"dnf", "yum"}}, {"kaos", {"pacman"}},
      {"postmarket", {"apk"}},       {"opensuse-tumbleweed", {"zypper"}},
      {"funtoo", {"emerge"}},        {"ghostbsd", {"pkg"}},
      {"android", {"pkg(termux)"}},  {"haiku", {"pkgman"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string>* candidates = LookupOs(c.id);
    ASSERT_NE(candidates, nullptr) << c.id;
    // Vectors compare in order, so the order of candidates counts: for "windows", scoop has to
    // come before choco and winget.
    EXPECT_EQ(*candidates, c.candidates) << c.id;
  }
}

TEST(OsPackageManagersTest, CandidatesNameRecordsAndSomeRecordsAreReachedOnlyByName) {
  std::set<std::string> candidates;
  for (const auto& [id, names] : OsPackageManagers()) {
    for (const std::string& name : names) {
      candidates.insert(name);
      // "port" is a candidate for macos but has no vendor record, so a caller has to cope with a
      // candidate whose lookup finds nothing.
      if (name != "port") {
        EXPECT_TRUE(LookupVendor(name)) << id << ": " << name;
      }
    }
  }
  std::set<std::string> never_detected;
  for (const std::string& name : VendorNames()) {
    if (!candidates.contains(name)) never_detected.insert(name);
  }
  // ElementsAre checks order, which works here because a std::set iterates in sorted order.
  EXPECT_THAT(never_detected, ElementsAre("flatpak", "guix", "snap", "upt"));
}

}  // namespace
}  // namespace qov::cmd::packages
