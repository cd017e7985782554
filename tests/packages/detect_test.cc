/*
 * Checks how an os-release file leads to an OS identifier, and from there to a package manager
 * found on PATH. Each case writes its own os-release file into a temporary directory; the package
 * manager cases also fill a second directory with fake executables and make it the PATH. The
 * result is either a value or an error text, and the tests compare whichever one comes back. The
 * last test checks the recorded steps instead of the result.
 */
#include "cmd/commands/packages/detect.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "testing/sandbox.h"

namespace qov::cmd::packages {
namespace {

using qov::testing::TempDir;
using qov::testing::WriteFile;

// Compared by content, so a table can put it in the same field as real file text. An empty string
// stays a separate case: the file exists but holds nothing.
constexpr char kNoFile[] = "\x01no file";

// The guess is the raw text the message quotes: the whole ID_LIKE value if there is one, else the
// ID, else "linux". For ID=foo with ID_LIKE="bar baz" it is "bar baz".
std::string OsError(const std::string& guess) {
  return "Could not determine OS " + guess + ", please specify a package manager manually";
}

// An os-release file in a fresh directory, or a path where there is none.
class OsRelease {
 public:
  // With the marker nothing is written, so path() names a file that does not exist inside a
  // directory that does.
  explicit OsRelease(const std::string& content) {
    if (content != kNoFile) WriteFile(path(), content);
  }
  std::string path() const { return dir_ / "os-release"; }

 private:
  TempDir dir_;
};

// ID wins when it is known, wherever its line stands; otherwise the ID_LIKE words are tried from
// left to right. With ID=sles and "suse opensuse", both sles and suse are unknown, so opensuse is
// the answer. Quotes are removed only as a matching pair, and a line must begin with the key
// itself to count.
TEST(BestGuessOsTest, ReadsIdThenIdLike) {
  struct Case {
    std::string name;
    std::string os_release;
    std::string want;  // the identifier, or the failure message
  };
  const Case cases[] = {
      {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", "ubuntu"},
      {"double-quoted", "ID=\"rhel\"\n", "rhel"},
      {"single-quoted", "ID='arch'\n", "arch"},
      {"ID before ID_LIKE", "ID_LIKE=\"ubuntu debian\"\nID=linuxmint\n", "linuxmint"},
      {"second ID_LIKE word", "ID=\"sles\"\nID_LIKE=\"suse opensuse\"\n", "opensuse"},
      {"ID_LIKE split on blanks only", "ID=x\nID_LIKE=\"suse  debian\"\n", "debian"},
      {"VERSION_ID is not ID", "VERSION_ID=22.04\nID=ubuntu\n", "ubuntu"},
      {"first ID line counts", "ID=debian\nID=fedora\n", "debian"},
      {"no ID_LIKE word known", "ID=foo\nID_LIKE=\"bar baz\"\n", OsError("bar baz")},
      {"unknown ID alone", "ID=foo\n", OsError("foo")},
      {"upper case", "ID=Ubuntu\n", OsError("Ubuntu")},
      {"unbalanced quote kept", "ID=\"debian\n", OsError("\"debian")},
      {"lone quote", "ID=\"\n", OsError("\"")},
      {"indented ID", " ID=debian\n", OsError("linux")},
      {"no ID lines", "NAME=Something\nVERSION_ID=1\n", OsError("linux")},
      {"empty file", "", OsError("linux")},
      {"no file", kNoFile, OsError("linux")},
  };
  for (const Case& c : cases) {
    OsRelease file(c.os_release);
    auto got = BestGuessOs(file.path());
    // Folds success and failure into one string, so a case needs a single expected column. An
    // identifier cannot be mistaken for a failure, whose text is a full sentence.
    EXPECT_EQ(got ? *got : got.error(), c.want) << c.name;
  }
}

// The path given is a directory: it exists but cannot be read as a file, and the guess falls back
// to "linux" just as for a missing file.
TEST(BestGuessOsTest, UnreadableFileCountsAsMissing) {
  TempDir dir;
  EXPECT_EQ(BestGuessOs(dir.path()).error(), OsError("linux"));
}

// PATH is process-wide: each case sets it to its own directory and the fixture puts it back.
class BestGuessPackageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    if (const char* path = getenv("PATH")) saved_path_ = path;
  }
  void TearDown() override {
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  // Empty when PATH was not set at all, which TearDown must restore by unsetting it; an empty PATH
  // is a different state.
  std::optional<std::string> saved_path_;
};

// The order of preference comes from the OS, not from the directory: rhel picks dnf although yum
// is written first. When no candidate is found, the error lists the ones tried, in that order.
TEST_F(BestGuessPackageManagerTest, FirstCandidateOnPath) {
  struct Case {
    std::string name;
    std::string os_release;
    std::vector<std::string> executables;
    std::vector<std::string> plain_files;  // on PATH but not executable
    std::string want;
  };
  const Case cases[] = {
      {"ubuntu with apt", "ID=ubuntu\n", {"apt"}, {}, "apt"},
      {"rhel with dnf and yum", "ID=\"rhel\"\n", {"yum", "dnf"}, {}, "dnf"},
      {"rhel with only yum", "ID=\"rhel\"\n", {"yum"}, {}, "yum"},
      {"dnf not executable", "ID=\"rhel\"\n", {"yum"}, {"dnf"}, "yum"},
      {"fedora with neither",
       "ID=fedora\n",
       {"apt"},
       {},
       "Could not determine package manager for OS fedora (tried dnf, yum), please specify a "
       "package manager manually"},
      {"android by the record's name", "ID=android\n", {"pkg(termux)"}, {}, "pkg(termux)"},
      {"android not by the prefix",
       "ID=android\n",
       {"pkg"},
       {},
       "Could not determine package manager for OS android (tried pkg(termux)), please specify a "
       "package manager manually"},
      {"sles via ID_LIKE", "ID=sles\nID_LIKE=\"suse opensuse\"\n", {"zypper"}, {}, "zypper"},
      {"OS unknown", "ID=foo\n", {"apt"}, {}, OsError("foo")},
  };
  for (const Case& c : cases) {
    OsRelease file(c.os_release);
    TempDir bin;
    for (const std::string& name : c.executables) WriteFile(bin / name, "#!/bin/sh\n", 0755);
    // Mode 0644 leaves the name present but not executable, so the search has to pass over dnf and
    // go on to yum.
    for (const std::string& name : c.plain_files) WriteFile(bin / name, "", 0644);
    // Replacing PATH outright hides the package managers of the machine running the test. The
    // second entry does not exist, and the search must get past it without failing.
    setenv("PATH", (bin.path() + ":" + bin.path() + "/missing").c_str(), 1);
    auto got = BestGuessPackageManager(file.path());
    EXPECT_EQ(got ? *got : got.error(), c.want) << c.name;
  }
}

// The steps name the fields read and what came of them; a failure keeps the steps taken.
TEST_F(BestGuessPackageManagerTest, StepsTellWhatWasRead) {
  struct Case {
    std::string name;
    std::string os_release;
    std::vector<std::string> steps;  // "<os-release>" and "<bin>" stand for the paths
  };
  const Case cases[] = {
      {"ID", "ID=debian\n", {"<os-release> ID=debian: candidates apt", "apt: <bin>/apt"}},
      {"ID_LIKE after an unknown ID",
       "ID=pop2\nID_LIKE=\"x ubuntu\"\n",
       {"<os-release> ID=pop2: not a system we know",
        "<os-release> ID_LIKE=x ubuntu: x unknown, ubuntu: candidates apt", "apt: <bin>/apt"}},
      {"a candidate missing",
       "ID=rocky\n",
       {"<os-release> ID=rocky: candidates dnf, yum", "dnf: not found on PATH",
        "yum: not found on PATH"}},
      {"no file", kNoFile, {"open <os-release>: no such file or directory"}},
  };
  for (const Case& c : cases) {
    OsRelease file(c.os_release);
    TempDir bin;
    // Only apt exists in every case, so the rocky case runs through both of its candidates and
    // ends without a match.
    WriteFile(bin / "apt", "#!/bin/sh\n", 0755);
    setenv("PATH", bin.path().c_str(), 1);
    DetectionSteps steps;
    (void)BestGuessPackageManager(file.path(), &steps);
    std::vector<std::string> want;
    // Taken by value, since the placeholders are replaced in the copy while the table stays const.
    for (std::string step : c.steps) {
      for (auto [from, to] : {std::pair<std::string, std::string>{"<os-release>", file.path()},
                              {"<bin>", bin.path()}}) {
        // Replaces the first occurrence only, which is enough while a step holds each placeholder
        // at most once. "apt: <bin>/apt" becomes "apt: " followed by the temporary directory and
        // "/apt".
        if (auto at = step.find(from); at != std::string::npos) step.replace(at, from.size(), to);
      }
      want.push_back(step);
    }
    EXPECT_EQ(steps, want) << c.name;
  }
}

}  // namespace
}  // namespace qov::cmd::packages
