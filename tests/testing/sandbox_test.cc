/*
 * Runs this same test binary again as a child whose one test fails on purpose, then follows the
 * path on its stderr to the kept directory.
 */
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace qov::testing {
namespace {

constexpr char kKept[] = "Kept the failed test's temporary directory: ";

// Run only by the test below, in a child: fails after writing into a temporary directory.
TEST(TempDirTest, DISABLED_FailsWithAFile) {
  TempDir dir;
  WriteFile(dir / "evidence", "what the test saw");
  ADD_FAILURE() << "failing on purpose";
}

TEST(TempDirTest, AFailedTestKeepsItsDirectoryAndSaysWhere) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}};
  if (const char* tmp = getenv("TMPDIR")) env["TMPDIR"] = tmp;
  // The failure has to happen in another process, since here it would fail this test too; the
  // filter also stops the child from starting itself again.
  RunResult failed = RunWithEnv({self, "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=TempDirTest.DISABLED_FailsWithAFile"},
                                env);
  ASSERT_NE(failed.status, 0) << failed.out;
  auto at = failed.err.find(kKept);
  ASSERT_NE(at, std::string::npos) << failed.err;
  // sizeof counts the closing NUL, hence the 1 taken off.
  std::string kept = failed.err.substr(at + sizeof kKept - 1);
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(ReadFileOrEmpty(kept + "/evidence"), "what the test saw");
  std::filesystem::remove_all(kept);

  // A test that passes leaves nothing.
  std::string path;
  {
    // Had the EXPECT_EQ above failed, this directory would be kept as well.
    TempDir dir;
    path = dir.path();
    WriteFile(dir / "scratch", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace qov::testing
