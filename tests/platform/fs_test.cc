/*
 * Checks the file functions on real files in temporary directories: atomic replacement, files
 * created for the length of a run, whole-file reads and the making of directories. WriteFileAtomic
 * replaces a file in one call, while AtomicFile splits the work: Create, then writing to its
 * descriptor, then CommitAll to put the new content in place. Several tests count or list the
 * directory's entries as well, since a leftover temporary file would not show in the contents. The
 * signal tests fork, so that the signal ends a child and the parent can look at what is left.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "testing/sandbox.h"

namespace qov::platform {
namespace {

using testing::FileMode;
using testing::ReadFileOrEmpty;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteFileAtomicTest, NewFilesGetTheModeAndOldOnesKeepTheirs) {
  TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "new", "one", 0600).has_value());
  EXPECT_EQ(FileMode(dir / "new"), 0600u);
  EXPECT_EQ(ReadFileOrEmpty(dir / "new"), "one");

  WriteFile(dir / "old", "before", 0644);
  // No mode is passed: the 0644 of the old file has to carry over to the content that replaces it.
  ASSERT_TRUE(WriteFileAtomic(dir / "old", "after").has_value());
  EXPECT_EQ(FileMode(dir / "old"), 0644u);
  EXPECT_EQ(ReadFileOrEmpty(dir / "old"), "after");
}

TEST(WriteFileAtomicTest, LinksAreWrittenThrough) {
  TempDir dir;
  WriteFile(dir / "target", "before", 0640);
  // A relative target counts from the link's own directory, not from the working directory; the
  // next link covers an absolute target that does not exist.
  std::filesystem::create_symlink("target", dir / "link");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  ASSERT_TRUE(WriteFileAtomic(dir / "link", "after").has_value());
  ASSERT_TRUE(WriteFileAtomic(dir / "dangling", "created").has_value());
  // A rename onto the link's own name would have turned it into a regular file and left the target
  // with its old content.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFileOrEmpty(dir / "target"), "after");
  EXPECT_EQ(FileMode(dir / "target"), 0640u);
  EXPECT_EQ(ReadFileOrEmpty(dir / "missing"), "created");
}

TEST(WriteFileAtomicTest, FailuresLeaveNothingBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  auto on_dir = WriteFileAtomic(dir / "sub", "x");
  ASSERT_FALSE(on_dir.has_value());
  EXPECT_EQ(on_dir.error(), "open " + (dir / "sub") + ": is a directory");
  auto no_dir = WriteFileAtomic(dir / "nope/file", "x");
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_EQ(no_dir.error(), "open " + (dir / "nope/file") + ": no such file or directory");
  // A link to itself cannot be resolved, so the write has to give up with an error.
  std::filesystem::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(WriteFileAtomic(dir / "loop", "x").has_value());
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // sub and loop
}

TEST(WriteFileAtomicTest, RefusesTargetsThatAreNotWritableRegularFiles) {
  TempDir dir;
  // Nothing reads this fifo, so a plain blocking open for writing would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
  std::filesystem::create_symlink("/dev/null", dir / "to-null");
  // A rename needs write permission on the directory, not on the file, so a read-only file would
  // be replaced unless the mode is checked first.
  WriteFile(dir / "readonly", "kept", 0400);
  std::filesystem::create_symlink("readonly", dir / "to-readonly");
  struct Case {
    // The message names the path the caller gave, even where a link's target is the reason for
    // refusing.
    std::string path, error;
  } cases[] = {
      {dir / "fifo", "refusing to replace " + (dir / "fifo") + ": not a regular file"},
      {dir / "to-fifo", "refusing to replace " + (dir / "to-fifo") + ": not a regular file"},
      {dir / "to-null", "refusing to replace " + (dir / "to-null") + ": not a regular file"},
      {dir / "readonly", "refusing to replace " + (dir / "readonly") + ": the file is read-only"},
      {dir / "to-readonly",
       "refusing to replace " + (dir / "to-readonly") + ": the file is read-only"},
  };
  for (const Case& c : cases) {
    auto written = WriteFileAtomic(c.path, "new");
    ASSERT_FALSE(written.has_value()) << c.path;
    EXPECT_EQ(written.error(), c.error);
  }
  struct stat st;
  // The refused targets must still be what they were: a replacement would have left a regular file
  // in their place.
  ASSERT_EQ(stat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(ReadFileOrEmpty(dir / "readonly"), "kept");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 5u);  // no temporary file beside them
}

// Committed together, every replacement lands whole; a file whose rename fails keeps its old
// content without stopping the others, and no temporary file is left.
TEST(AtomicFileTest, CommitAllReplacesEachFileAndReportsEachFailure) {
  TempDir dir;
  std::vector<AtomicFile> files;
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(dir / name, std::string("old ") + name, 0644);
    auto file = AtomicFile::Create(dir / name);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(WriteAll(file->fd(), std::string("new ") + name, name));
    // The move hands the uncommitted file to the vector; all three are written before the first is
    // committed.
    files.push_back(std::move(*file));
  }
  // A directory where "b" was: its rename fails.
  std::filesystem::remove(dir / "b");
  // rename does not put a regular file over a directory, so this commit has to fail while "a" and
  // "c" go through.
  std::filesystem::create_directory(dir / "b");
  std::filesystem::create_directory(dir / "b/inside");
  auto results = AtomicFile::CommitAll(files);
  // Results come in the order of the files, so index 1 is "b"; the size is asserted before the
  // indexing.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0]) << results[0].error();
  ASSERT_FALSE(results[1]);
  EXPECT_NE(results[1].error().find("rename"), std::string::npos) << results[1].error();
  EXPECT_TRUE(results[2]) << results[2].error();
  // Destroys the AtomicFile objects before the directory is listed, so a temporary file that
  // outlived them would show up as a fourth name.
  files.clear();
  EXPECT_EQ(ReadFileOrEmpty(dir / "a"), "new a");
  EXPECT_EQ(ReadFileOrEmpty(dir / "c"), "new c");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename());
  }
  // directory_iterator gives entries in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// A signal that ends the process while a replacement is being written takes the temporary file
// with it, and the process still ends by that signal.
TEST(AtomicFileTest, TerminatingSignalsRemoveTheTemporaryFile) {
  // By default each of these signals ends the process; the last is a real-time signal.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                  SIGXFSZ, SIGPROF, SIGRTMIN + 1}) {
    TempDir dir;
    WriteFile(dir / "file", "original", 0644);
    pid_t pid = fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT and SIGXCPU would dump one
      setrlimit(RLIMIT_CORE, &no_core);
      auto file = AtomicFile::Create(dir / "file");
      // _exit skips destructors and the test framework's own shutdown in the child. A status of 2
      // means the setup failed, 3 that the signal did not end the process; both fail the
      // WIFSIGNALED check in the parent.
      if (!file || !WriteAll(file->fd(), "half of the new", "file")) _exit(2);
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    // The new content was never committed, so the name still holds the old one.
    EXPECT_EQ(ReadFileOrEmpty(dir / "file"), "original");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << strsignal(sig);
  }
}

// A file a run made goes with a terminating signal while it is held, unless another file has
// taken its name since; one that was at the name already is never made, and a dropped one stays.
TEST(CreatedFileTest, ASignalRemovesOnlyTheFileItMade) {
  struct Case {
    const char* name;
    bool replaced;  // another file renamed over ours before the signal
  } cases[] = {{"ours still at its name", false}, {"another file at the name", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "other", "someone else's", 0644);
    pid_t pid = fork();
    if (pid == 0) {
      auto made = CreatedFile::Create(dir / "made", O_WRONLY, 0600);
      if (!made || !WriteAll(made->fd(), "half", "made")) _exit(2);
      // After this rename the name belongs to a different file, so a removal that went by name
      // alone would delete someone else's content.
      if (c.replaced && rename((dir / "other").c_str(), (dir / "made").c_str()) != 0) _exit(3);
      raise(SIGTERM);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFileOrEmpty(dir / "made"), c.replaced ? "someone else's" : "");
    // ReadFileOrEmpty gives "" for an empty file as well as for a missing one, so existence needs
    // its own check.
    EXPECT_EQ(std::filesystem::exists(dir / "made"), c.replaced);
  }

  TempDir dir;
  WriteFile(dir / "there", "before", 0644);
  auto refused = CreatedFile::Create(dir / "there", O_WRONLY, 0600);
  ASSERT_FALSE(refused);
  // The error here is an errno value, not a message as with the other functions.
  EXPECT_EQ(refused.error(), EEXIST);
  { ASSERT_TRUE(CreatedFile::Create(dir / "kept", O_WRONLY, 0600)); }
  EXPECT_EQ(FileMode(dir / "kept"), 0600u);
  auto removed = CreatedFile::Create(dir / "removed", O_WRONLY, 0600);
  ASSERT_TRUE(removed);
  removed->Remove();
  EXPECT_FALSE(std::filesystem::exists(dir / "removed"));
}

TEST(ReadFileTest, ContentAndErrors) {
  TempDir dir;
  // The explicit length keeps the zero byte in the middle; without it the content would be just
  // "a".
  WriteFile(dir / "f", std::string("a\0b", 3));
  EXPECT_EQ(*ReadFile(dir / "f"), std::string("a\0b", 3));
  // Opening a directory for reading works, so this error comes from "read", while the missing file
  // below already fails at "open".
  EXPECT_EQ(ReadFile(dir.path()).error(), "read " + dir.path() + ": is a directory");
  EXPECT_EQ(ReadFile(dir / "none").error(),
            "open " + (dir / "none") + ": no such file or directory");
}

TEST(MakeDirectoriesTest, CreatesMissingParents) {
  TempDir dir;
  ASSERT_TRUE(MakeDirectories(dir / "a/b/c", 0700).has_value());
  EXPECT_EQ(FileMode(dir / "a/b"), 0700u);
  // Directories that already exist count as success, so a second call is harmless.
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c", 0700).has_value());
  WriteFile(dir / "file", "x");
  // A regular file stands where a parent directory is needed, so this must fail.
  EXPECT_FALSE(MakeDirectories(dir / "file/sub", 0700).has_value());
}

}  // namespace
}  // namespace qov::platform
