// test tree: the budget, the shape of the tree, links inside it, and the command's messages.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "cmd/commands/test/test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/pty_session.h"
#include "testing/sandbox.h"

namespace qov::cmd::test {
namespace {

namespace fs = std::filesystem;
using ::qov::testing::QovBinary;
using ::qov::testing::ReadFileOrEmpty;
using ::qov::testing::Sandbox;
using ::qov::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::uint64_t kMegabyte = 1048576;

TreeOptions Seeded(std::uint64_t seed) {
  TreeOptions options;
  options.seed = seed;
  return options;
}

struct TreeStats {
  std::uint64_t total = 0;
  int files = 0;
  int directories = 0;
  std::vector<std::string> problems;
};

// Walks the tree without following links, checking every name and size on the way.
TreeStats Inspect(const std::string& root) {
  TreeStats stats;
  static const std::regex kFile("file_[0-9]{1,6}\\.dat");
  static const std::regex kDir("dir_[0-9]{1,6}");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = it->path().filename().string();
    if (it->is_symlink()) {
      stats.problems.push_back("link " + it->path().string());
    } else if (it->is_directory()) {
      ++stats.directories;
      if (!std::regex_match(name, kDir)) stats.problems.push_back("dir name " + name);
    } else {
      ++stats.files;
      std::uint64_t size = it->file_size();
      stats.total += size;
      if (!std::regex_match(name, kFile)) stats.problems.push_back("file name " + name);
      if (size < 1024 || size > kMegabyte) {
        stats.problems.push_back(name + " has " + std::to_string(size) + " bytes");
      }
    }
  }
  return stats;
}

TEST(CreateTestTreeTest, FillsTheBudgetWithoutExceedingIt) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    TempDir dir;
    std::string root = dir / "fresh/tree";
    ASSERT_TRUE(CreateTestTree(root, 3, Seeded(seed))) << seed;
    TreeStats stats = Inspect(root);
    EXPECT_THAT(stats.problems, ::testing::IsEmpty()) << seed;
    EXPECT_GE(stats.total, 3 * kMegabyte - 1023) << seed;
    EXPECT_LE(stats.total, 3 * kMegabyte) << seed;
    // Every visit of a new directory makes one entry in it, and it gets at most four.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (!it->is_directory()) continue;
      auto entries = std::distance(fs::directory_iterator(it->path()), fs::directory_iterator());
      EXPECT_LE(entries, 4) << it->path();
    }
  }
}

TEST(CreateTestTreeTest, ContentComesFromTheRandomSource) {
  TempDir dir;
  ASSERT_TRUE(CreateTestTree(dir.path(), 1));
  std::string first, second;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    std::string content = ReadFileOrEmpty(entry.path());
    (first.empty() ? first : second) = content.substr(0, 1024);
  }
  // 1024 random bytes: neither a run of zeros nor the same in two files.
  EXPECT_NE(first, std::string(1024, '\0'));
  EXPECT_NE(first, second);
}

TEST(CreateTestTreeTest, AddsToAnExistingTree) {
  TempDir dir;
  ASSERT_TRUE(CreateTestTree(dir.path(), 1, Seeded(11)));
  std::map<std::string, std::uint64_t> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) before[entry.path()] = entry.file_size();
  }
  ASSERT_TRUE(CreateTestTree(dir.path(), 1, Seeded(12)));
  TreeStats after = Inspect(dir.path());
  for (const auto& [path, size] : before) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_GT(after.files, static_cast<int>(before.size()));
  EXPECT_GE(after.total, 2 * kMegabyte - 2 * 1023);
}

// The names a seeded run makes, found by making its tree once elsewhere.
std::vector<std::string> NamesOfSeededRun(std::int64_t size_mb, std::uint64_t seed,
                                          bool directories) {
  TempDir scratch;
  EXPECT_TRUE(CreateTestTree(scratch.path(), size_mb, Seeded(seed)));
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    if (entry.is_directory() == directories) {
      names.push_back(fs::relative(entry.path(), scratch.path()).string());
    }
  }
  return names;
}

TEST(CreateTestTreeTest, DoesNotFollowPlantedLinks) {
  TempDir outside;
  std::string target = outside / "precious";
  ::qov::testing::WriteFile(target, "keep me");

  // Every file name the run will draw first is already a link to the precious file.
  {
    TempDir dir;
    auto names = NamesOfSeededRun(1, 21, false);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
      fs::create_directories(fs::path(dir / name).parent_path());
      fs::create_symlink(target, dir / name);
    }
    auto created = CreateTestTree(dir.path(), 1, Seeded(21));
    ASSERT_FALSE(created);
    EXPECT_THAT(created.error(), HasSubstr("too many levels of symbolic links"));
    EXPECT_EQ(ReadFileOrEmpty(target), "keep me");
  }

  // A directory name the run will draw is a link to a directory outside the tree.
  std::uint64_t seed = 1;
  std::vector<std::string> dirs;
  for (; dirs.empty() && seed < 50; ++seed) dirs = NamesOfSeededRun(4, seed, true);
  ASSERT_FALSE(dirs.empty());
  TempDir dir;
  std::string top = dirs.front().substr(0, dirs.front().find('/'));
  fs::create_symlink(outside.path(), dir / top);
  auto created = CreateTestTree(dir.path(), 4, Seeded(seed - 1));
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error(), StartsWith("open " + (dir / top) + ": "));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
}

// A file name the run draws that exists already is emptied and written in place, as `>` would
// write it: a hard link to it elsewhere sees the new content.
TEST(CreateTestTreeTest, AFileThatExistsIsRewrittenInPlace) {
  TempDir outside, dir;
  auto names = NamesOfSeededRun(1, 31, false);
  ASSERT_FALSE(names.empty());
  const std::string& name = names.front();
  testing::WriteFile(outside / "linked", "old");
  fs::create_directories(fs::path(dir / name).parent_path());
  fs::create_hard_link(outside / "linked", dir / name);
  ASSERT_TRUE(CreateTestTree(dir.path(), 1, Seeded(31)));
  EXPECT_EQ(fs::hard_link_count(dir / name), 2u);
  EXPECT_NE(ReadFileOrEmpty(outside / "linked"), "old");
  EXPECT_EQ(ReadFileOrEmpty(outside / "linked"), ReadFileOrEmpty(dir / name));
}

TEST(CreateTestTreeTest, RefusesABudgetBeyondWhatCanBeCounted) {
  TempDir dir;
  auto created = CreateTestTree(dir / "t", INT64_MAX);
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error(), HasSubstr("too large"));
  EXPECT_FALSE(fs::exists(dir / "t"));
}

// Every entry below `root`, with file contents, so that "left alone" can be checked exactly.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  if (!fs::exists(root)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    entries[rel] = entry.is_directory() ? "<dir>" : ReadFileOrEmpty(entry.path());
  }
  return entries;
}

TEST(CreateTestTreeTest, RefusesABudgetTheFileSystemCannotTake) {
  constexpr std::uint64_t kGiB = 1024 * kMegabyte;
  struct Case {
    const char* name;
    std::int64_t size_mb;
    FreeSpace space;
    bool refused;
  } cases[] = {
      {"plenty", 10, {100 * kGiB, 1000 * kGiB}, false},
      {"more than is free", 200, {100 * kMegabyte, 1000 * kGiB}, true},
      {"fits, but not with the room kept free", 95, {100 * kMegabyte, 1000 * kGiB}, true},
      {"a small file system with room", 1, {3 * kMegabyte, 4 * kMegabyte}, false},
      {"a small file system, full to its last megabyte", 3, {4 * kMegabyte, 4 * kMegabyte}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string asked;
    TreeOptions options;
    options.seed = 1;
    options.free_space = [&](const std::string& path) -> std::expected<FreeSpace, std::string> {
      asked = path;
      return c.space;
    };
    auto created = CreateTestTree(dir / "new/tree", c.size_mb, options);
    // The nearest directory that exists is the one asked about.
    EXPECT_EQ(asked, dir.path());
    if (!c.refused) {
      EXPECT_TRUE(created) << created.error();
      continue;
    }
    ASSERT_FALSE(created);
    EXPECT_THAT(created.error(),
                StartsWith("not enough free space for a " + std::to_string(c.size_mb) +
                           " MB tree at " + (dir / "new/tree") + ": "));
    EXPECT_THAT(created.error(), HasSubstr("nothing was created"));
    EXPECT_FALSE(fs::exists(dir / "new"));
  }
}

TEST(CreateTestTreeTest, AFileSystemThatCannotTellIsNotRefused) {
  TempDir dir;
  TreeOptions options;
  options.free_space = [](const std::string& path) -> std::expected<FreeSpace, std::string> {
    return std::unexpected("statvfs " + path + ": function not implemented");
  };
  EXPECT_TRUE(CreateTestTree(dir / "t", 1, options));
}

class TestTreeCommandTest : public ::testing::Test {
 protected:
  Sandbox sandbox_;
};

TEST_F(TestTreeCommandTest, CreatesANestedNewDestination) {
  std::string dest = sandbox_.Path("new/nested/tree");
  auto r = sandbox_.Run({"tst", "tt", "--size", "1", "-d", dest});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Successfully created test tree of size 1 MB at " + dest + "\n");
  EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal
  TreeStats stats = Inspect(dest);
  EXPECT_THAT(stats.problems, ::testing::IsEmpty());
  EXPECT_GE(stats.total, kMegabyte - 1023);
  EXPECT_LE(stats.total, kMegabyte);
  EXPECT_EQ(::qov::testing::FileMode(dest), 0755u);
}

TEST_F(TestTreeCommandTest, RefusesSizesBelowOne) {
  std::string dest = sandbox_.Path("untouched");
  for (const char* size : {"0", "-5"}) {
    auto r = sandbox_.Run({"test", "tree", "--size", size, "--destination", dest});
    EXPECT_EQ(r.status, 1) << size;
    EXPECT_EQ(r.out, "Size must be a positive integer\n") << size;
    EXPECT_FALSE(fs::exists(dest)) << size;
  }
  auto r = sandbox_.Run({"test", "tree", "--size", "many"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Error:"));
}

// Every entry below `root` in byte order of the paths: a directory as "path/", a file as
// "path size sha256", listed by find and sha256sum.
std::string Listing(const Sandbox& sandbox, const std::string& root) {
  auto r = sandbox.RunProgram(
      {"bash", "-c",
       "set -o pipefail; cd \"$0\" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do "
       "p=${p#./}; if [[ -d $p ]]; then echo \"$p/\"; "
       "else echo \"$p $(stat -c %s \"$p\") $(sha256sum < \"$p\" | cut -d' ' -f1)\"; fi; done",
       root});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST_F(TestTreeCommandTest, ASeedMakesTheSameTreeEveryTime) {
  std::string a = sandbox_.Path("a"), b = sandbox_.Path("b"), other = sandbox_.Path("other");
  for (const auto& [dest, seed] : {std::pair{a, "42"}, {b, "42"}, {other, "43"}}) {
    auto r = sandbox_.Run({"test", "tree", "-s", "3", "-d", dest, "--seed", seed});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Successfully created test tree of size 3 MB at " + dest + "\n");
    EXPECT_THAT(Inspect(dest).problems, ::testing::IsEmpty());
  }
  auto same = sandbox_.RunProgram({"diff", "-r", a, b});
  EXPECT_EQ(same.status, 0) << same.out;
  // Byte for byte, file by file, and the same names and sizes.
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    std::string twin = b + "/" + fs::relative(entry.path(), a).string();
    EXPECT_EQ(sandbox_.RunProgram({"cmp", entry.path(), twin}).status, 0) << twin;
    ++compared;
  }
  EXPECT_GT(compared, 1);
  EXPECT_EQ(Listing(sandbox_, a), Listing(sandbox_, b));
  EXPECT_NE(sandbox_.RunProgram({"diff", "-rq", a, other}).status, 0);

  // The same tree on any machine and with any compiler or library: seed 42 and 1 MB make these
  // names, sizes and bytes, as worked out by a model of the generator outside the program.
  std::string pinned = sandbox_.Path("pinned");
  ASSERT_EQ(sandbox_.Run({"test", "tt", "-s", "1", "-d", pinned, "--seed", "42"}).status, 0);
  EXPECT_EQ(
      Listing(sandbox_, pinned),
      "dir_750584/\n"
      "dir_750584/dir_344958/\n"
      "dir_750584/dir_344958/file_893110.dat 544565 "
      "f49636b980c27152c8403b3bd68dbceaa5df32a77bea5c35d7aa02509b99abc4\n"
      "file_124193.dat 504011 644557097d99b24b0ceaaf7907aebf5496173927eacf84a6cca43172a7c1ad8b\n");

  // Without a seed, two runs differ.
  std::string x = sandbox_.Path("x"), y = sandbox_.Path("y");
  ASSERT_EQ(sandbox_.Run({"test", "tt", "-s", "1", "-d", x}).status, 0);
  ASSERT_EQ(sandbox_.Run({"test", "tt", "-s", "1", "-d", y}).status, 0);
  EXPECT_NE(Listing(sandbox_, x), Listing(sandbox_, y));
}

TEST_F(TestTreeCommandTest, RefusesASeedThatIsNoNumber) {
  std::string dest = sandbox_.Path("untouched");
  for (const char* seed : {"x", "", "-1", "+1", " 1", "1 ", "0x10", "1e3", "4.5",
                           "18446744073709551616", "99999999999999999999999"}) {
    SCOPED_TRACE(std::string("seed \"") + seed + "\"");
    auto r = sandbox_.Run({"test", "tree", "-s", "1", "-d", dest, "--seed", seed});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Invalid seed \"" + std::string(seed) + "\"" +
                         ": it must be a whole number from 0 to 18446744073709551615\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dest));
  }
  // The largest seed there is, and the smallest.
  for (const char* seed : {"18446744073709551615", "0"}) {
    auto r = sandbox_.Run({"test", "tree", "-s", "1", "-d", sandbox_.Path(seed), "--seed", seed});
    EXPECT_EQ(r.status, 0) << seed << ": " << r.out;
  }
}

TEST_F(TestTreeCommandTest, ReportsADestinationThatCannotBeMade) {
  std::string file = sandbox_.Path("plain-file");
  ::qov::testing::WriteFile(file, "x");
  auto r = sandbox_.Run({"test", "tree", "-s", "1", "-d", file + "/tree"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Failed to create test tree: mkdir " + file + ": not a directory");
}

TEST_F(TestTreeCommandTest, ShowsProgressOnlyOnATerminal) {
  std::string dest = sandbox_.Path("tree");
  ::qov::testing::PtySession session({QovBinary(), "test", "tree", "-s", "5", "-d", dest},
                                     sandbox_.env(), sandbox_.dir().path());
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_THAT(session.output(), HasSubstr("\r\033[KCreating test tree: "));
  EXPECT_THAT(session.output(), HasSubstr(" of 5.0 MiB ("));
  // The line is cleared before the result is printed.
  EXPECT_THAT(session.output(),
              HasSubstr("\r\033[KSuccessfully created test tree of size 5 MB at " + dest));
}

// A run whose writes start failing midway: a limit on file size (a real EFBIG from the kernel),
// or a file system out of inodes.
TEST_F(TestTreeCommandTest, AWriteThatFailsMidwayRemovesWhatTheRunCreated) {
  struct Case {
    const char* name;
    std::string dest;    // below the sandbox
    std::string before;  // a bash line run in the sandbox first
    std::string error;   // the reason in the message
  } cases[] = {
      {"beside earlier content", "tree",
       "mkdir -p tree/dir_old && echo keep > tree/keep.txt && echo inner > tree/dir_old/in.txt",
       "file too large"},
      {"in a new nested destination", "new/nested/tree", "true", "file too large"},
  };
  // SIGXFSZ, which the kernel sends with EFBIG, is the same write error whether the caller
  // ignores it or leaves it at its default action, which would end the run on the spot.
  const char* xfsz_actions[] = {"trap '' XFSZ", "trap - XFSZ"};
  for (const Case& c : cases) {
    for (const char* xfsz : xfsz_actions) {
      SCOPED_TRACE(std::string(c.name) + ", " + xfsz);
      Sandbox sandbox;
      ASSERT_EQ(sandbox.RunProgram({"bash", "-c", "cd " + sandbox.dir().path() + " && " + c.before})
                    .status,
                0);
      std::string dest = sandbox.Path(c.dest);
      std::string top = sandbox.Path(c.dest.substr(0, c.dest.find('/')));
      auto before = Snapshot(top);
      // 200 KiB per file at most: some file of a 20 MB tree is bigger, so its write fails.
      auto r = sandbox.RunProgram(
          {"bash", "-c",
           std::string(xfsz) + "; ulimit -f 200; exec \"$0\" test tree -s 20 -d \"$1\"",
           QovBinary(), dest});
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.out,
                  MatchesRegex("Failed to create test tree: write " + dest + "/.*: " + c.error +
                               "; removed the [0-9]+ files and [0-9]+ "
                               "directories this run had created"));
      EXPECT_THAT(r.out, Not(HasSubstr("Successfully")));
      EXPECT_EQ(Snapshot(top), before);
      EXPECT_EQ(fs::exists(top), !before.empty());
    }
  }
}

// qov started directly (fork and exec), every signal at its default action and unblocked, as a
// terminal's shell starts it; standard output and error go to files beside the sandbox.
pid_t StartQov(const Sandbox& sandbox, const std::vector<std::string>& words) {
  std::vector<std::string> argv{QovBinary()};
  argv.insert(argv.end(), words.begin(), words.end());
  ::qov::testing::ExecVectors exec(argv, sandbox.env());
  std::string out = sandbox.Path("qov.out"), err = sandbox.Path("qov.err");
  pid_t pid = fork();
  if (pid == 0) {
    ::qov::testing::DefaultSignals();
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    exec.Run(sandbox.dir().path());
  }
  return pid;
}

// Told to end while it writes, a run removes what it created, as on a failure midway, keeps
// what was there before, and then ends by the signal, as it would have without cleaning up.
TEST_F(TestTreeCommandTest, EveryTerminatingSignalRemovesWhatTheRunCreated) {
  struct Case {
    const char* name;
    int signal;
    const char* abbrev;
  } cases[] = {
      {"Ctrl-C", SIGINT, "INT"},
      {"kill's default", SIGTERM, "TERM"},
      {"the terminal closed", SIGHUP, "HUP"},
      {"Ctrl-backslash", SIGQUIT, "QUIT"},
      {"a user signal", SIGUSR1, "USR1"},
      {"the other user signal", SIGUSR2, "USR2"},
      {"an alarm", SIGALRM, "ALRM"},
      {"a reader gone", SIGPIPE, "PIPE"},
      {"the CPU time limit", SIGXCPU, "XCPU"},
      {"a profiling timer", SIGPROF, "PROF"},
      {"a real-time signal", SIGRTMIN + 3, nullptr},
  };
  // Seeded content is made several times faster than the secure source gives it: that run
  // gets a larger budget, so that it is still writing when the signal comes.
  const std::vector<std::string> runs[] = {{"-s", "300"}, {"-s", "3000", "--seed", "7"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& run : runs) {
      SCOPED_TRACE(std::string(c.name) + (run.size() > 2 ? ", seeded" : ""));
      Sandbox sandbox;
      std::string top = sandbox.Path("tree");
      ::qov::testing::WriteFile(top + "/keep.txt", "earlier");
      auto before = Snapshot(top);
      std::vector<std::string> words{"test", "tree", "-d", top};
      words.insert(words.end(), run.begin(), run.end());
      pid_t pid = StartQov(sandbox, words);
      ASSERT_GT(pid, 0);
      // Sent once the run has made something of its own. Only the names are counted: reading
      // what is there could take longer than the whole run has left.
      auto entries = [&] {
        auto listed = fs::directory_iterator(top);
        return std::distance(fs::begin(listed), fs::end(listed));
      };
      for (int i = 0; i < 2000 && entries() <= 1; ++i) usleep(5000);
      ASSERT_GT(entries(), 1);
      kill(pid, c.signal);
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.signal) << wstatus;
      std::string name =
          c.abbrev ? std::string("SIG") + c.abbrev : "signal " + std::to_string(c.signal);
      EXPECT_THAT(ReadFileOrEmpty(sandbox.Path("qov.out")),
                  MatchesRegex("Failed to create test tree: interrupted by " + name +
                               "; removed the [0-9]+ files and [0-9]+ directories this run had "
                               "created"));
      EXPECT_EQ(Snapshot(top), before);
    }
  }
}

// The destination's last component is never followed through a link (another user may have
// put one at /tmp/qovtree); the directories above it are the user's choice and may be links.
TEST_F(TestTreeCommandTest, NoLinkIsFollowedAtTheDestination) {
  struct Case {
    const char* name;
    std::string dest;    // below the sandbox
    std::string before;  // a bash line run in the sandbox first
    bool refused;
  } cases[] = {
      {"a link to a directory", "link", "mkdir elsewhere && ln -s elsewhere link", true},
      {"a link to nothing yet", "link", "ln -s elsewhere link", true},
      {"a link to a link to a directory", "link",
       "mkdir elsewhere && ln -s elsewhere middle && ln -s middle link", true},
      {"a link above the destination", "link/tree", "mkdir elsewhere && ln -s elsewhere link",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    ASSERT_EQ(
        sandbox.RunProgram({"bash", "-c", "cd " + sandbox.dir().path() + " && " + c.before}).status,
        0);
    std::string dest = sandbox.Path(c.dest);
    auto r = sandbox.Run({"test", "tree", "-s", "1", "-d", dest});
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_GT(Inspect(sandbox.Path("elsewhere/tree")).files, 0);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to create test tree: refusing to create the tree at " + dest +
                         ": it is a symbolic link");
    EXPECT_TRUE(fs::is_symlink(dest));
    EXPECT_TRUE(!fs::exists(sandbox.Path("elsewhere")) || fs::is_empty(sandbox.Path("elsewhere")));
  }

  // The default destination, in a /tmp of its own. The program is run through a descriptor
  // opened before the mount, since the build tree itself may lie under /tmp.
  auto r = sandbox_.RunProgram(
      {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
       "exec 3<\"$0\"\n"
       "mount -t tmpfs tmpfs /tmp || exit 99\n"
       "mkdir /tmp/home /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/qovtree\n"
       "HOME=/tmp/home /proc/self/fd/3 test tree -s 1; echo \" status=$?\"; ls -A /tmp/elsewhere",
       QovBinary()});
  if (r.status == 99 || r.out.empty()) GTEST_SKIP() << "no private /tmp here: " << r.err;
  EXPECT_EQ(r.out,
            "Failed to create test tree: refusing to create the tree at /tmp/qovtree: it is a "
            "symbolic link status=1\n");
}

TEST_F(TestTreeCommandTest, ASmallFileSystemIsNeverFilled) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir mount_point;
  auto mount = [&](const std::string& options) {
    return sandbox_.RunProgram({"mount", "-t", "tmpfs", "-o", options, "tmpfs", mount_point.path()})
               .status == 0;
  };
  if (!mount("size=8m")) GTEST_SKIP() << "tmpfs cannot be mounted here";
  struct Unmount {
    Sandbox& sandbox;
    std::string path;
    ~Unmount() { sandbox.RunProgram({"umount", "-l", path}); }
  } unmount{sandbox_, mount_point.path()};

  // Larger than the free space: refused before anything is made.
  std::string dest = mount_point / "tree";
  auto r = sandbox_.Run({"test", "tree", "-s", "9", "-d", dest});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, StartsWith("Failed to create test tree: not enough free space for a 9 MB "
                                "tree at " +
                                dest + ": 8 MB free, "));
  EXPECT_FALSE(fs::exists(dest));

  // Space enough, inodes not: the run fails midway and takes back what it made.
  ASSERT_EQ(sandbox_.RunProgram({"mount", "-o", "remount,nr_inodes=6", mount_point.path()}).status,
            0);
  r = sandbox_.Run({"test", "tree", "-s", "5", "-d", dest});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr(": no space left on device; removed the "));
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(fs::is_empty(mount_point.path()));
}

}  // namespace
}  // namespace qov::cmd::test
