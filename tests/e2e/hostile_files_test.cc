// Hostile configuration files, parallel runs and signals, through the built binary.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "testing/alias_bomb.h"
#include "testing/sandbox.h"

namespace qov {
namespace {

using testing::AliasBomb;
using ::testing::HasSubstr;
using testing::QovBinary;
using testing::ReadFileOrEmpty;
using testing::Sandbox;
using testing::WriteFile;

struct Measured {
  testing::RunResult run;
  long peak_kib = -1;
};

// Runs qov under GNU time (peak resident memory of the largest child) and a kill after 20 s,
// a bound far above the expected milliseconds that only stops a hang from stalling the suite.
Measured RunMeasured(const Sandbox& sb, const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "peak %M",  "timeout", "-s",
                                   "KILL",          "20", QovBinary()};
  argv.insert(argv.end(), words.begin(), words.end());
  Measured m{sb.RunProgram(argv), -1};
  auto at = m.run.err.rfind("peak ");
  if (at != std::string::npos) m.peak_kib = std::stol(m.run.err.substr(at + 5));
  return m;
}

TEST(HostileFilesTest, UnreadableFilesAreAnsweredAtOnceInLittleMemory) {
  struct Case {
    const char* file;
    std::string text;
    std::string error;
  } cases[] = {
      {"settings.yaml", "%\xfa\n", "invalid UTF-8 at byte offset 1"},
      {"aliases.yaml", "%\xfa\n", "invalid UTF-8 at byte offset 1"},
      {"settings.yaml", AliasBomb(), "its aliases expand to more than 1000000 nodes"},
      {"aliases.yaml", AliasBomb(), "its aliases expand to more than 1000000 nodes"},
      // The parser frees a buffer twice on this one (found by fuzzing): the run aborted.
      {"settings.yaml", std::string("- :: : ?  : M: \t\0", 17), "a NUL byte at byte offset 16"},
      {"aliases.yaml", std::string("- :: : ?  : M: \t\0", 17), "a NUL byte at byte offset 16"},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    std::string path = sb.home() + "/.qov/" + c.file;
    WriteFile(path, c.text, 0600);
    for (const std::vector<std::string>& words : {std::vector<std::string>{"alias", "list"},
                                                  {"__complete", "alias", ""},
                                                  {"alias", "set", "x", "y"}}) {
      Measured m = RunMeasured(sb, words);
      std::string shown = c.file + (" " + words[0] + " " + words[1]);
      EXPECT_THAT(m.run.err, HasSubstr("Failed to load config: " + path + ": " + c.error)) << shown;
      // Only completion goes on: `list` would show the configuration, `set` would save it.
      EXPECT_EQ(m.run.status, words[1] == "alias" ? 0 : 1) << shown << "\n" << m.run.err;
      // The expansion would take gigabytes, the spinning parser all the time there is.
      EXPECT_GT(m.peak_kib, 0) << shown;
      EXPECT_LT(m.peak_kib, 200 * 1024) << shown;
    }
    EXPECT_EQ(ReadFileOrEmpty(path), c.text) << c.file;
  }
}

TEST(HostileFilesTest, AFifoBehindTheSettingsLinkStaysAFifo) {
  Sandbox sb;
  std::string fifo = sb.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(sb.home() + "/.qov");
  std::filesystem::create_symlink(fifo, sb.home() + "/.qov/settings.yaml");

  Measured get = RunMeasured(sb, {"config", "get", "packages"});
  EXPECT_EQ(get.run.status, 0) << get.run.err;
  Measured set = RunMeasured(sb, {"config", "set", "packages", "defaultPackageManager", "apt"});
  EXPECT_EQ(set.run.status, 1);
  EXPECT_THAT(set.run.err, HasSubstr("refusing to replace " + sb.home() +
                                     "/.qov/settings.yaml: not a regular file"));
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(sb.home() + "/.qov/settings.yaml"));
}

TEST(HostileFilesTest, ParallelChangesAreAllKept) {
  Sandbox sb;
  sb.SetEnv("QOV", QovBinary());
  // Sixty alias sets and a few settings changes at once; each run reports a failure.
  auto r = sb.RunProgram(
      {"bash", "-c",
       "for i in $(seq 1 60); do \"$QOV\" alias set a$i echo $i || echo failed a$i & done;"
       "for pm in apt dnf yum pacman zypper; do"
       "  \"$QOV\" config set packages defaultPackageManager $pm >/dev/null || echo failed $pm &"
       "done; wait"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::istringstream listed(sb.Run({"alias", "list"}).out);
  int lines = 0;
  for (std::string line; std::getline(listed, line);) ++lines;
  EXPECT_EQ(lines, 60);
  // The rc file holds the same sixty, as bash reads it.
  auto sourced =
      sb.RunProgram({"bash", "-c", "source \"$HOME/.qov/.aliasrc\" && alias | wc -l && alias a42"});
  EXPECT_EQ(sourced.out, "60\nalias a42='echo 42'\n") << sourced.err;
  EXPECT_THAT(sb.Run({"config", "get", "packages", "defaultPackageManager"}).out,
              ::testing::MatchesRegex(
                  "(.|\r|\n)*packages.defaultPackageManager = (apt|dnf|yum|pacman|zypper)\n"));
}

// While another run holds the configuration lock, a change waits for it and a read does not.
TEST(HostileFilesTest, ChangesWaitForTheLockAndReadsDoNot) {
  Sandbox sb;
  sb.Run({"alias", "set", "old", "echo"});
  std::string lock_path = sb.home() + "/.qov/.settings.yaml.lock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  EXPECT_EQ(sb.Run({"alias", "list"}).out, "old: echo\n");
  testing::ExecVectors exec({QovBinary(), "alias", "set", "new", "echo"}, sb.env());
  pid_t pid = fork();
  if (pid == 0) exec.Run(sb.dir().path());
  usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the change did not wait for the lock";
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "old: echo\n");
  close(lock);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFileOrEmpty(sb.home() + "/.qov/aliases.yaml"), "new: echo\nold: echo\n");
}

TEST(HostileFilesTest, SignalsDuringAnInPlaceEditLeaveNoTemporaryFile) {
  Sandbox sb;
  std::string dir = sb.Path("edit");
  std::string file = dir + "/big.txt";
  std::string original;
  for (int i = 0; i < 1000000; ++i) original += "line " + std::to_string(i) + " of the old text\n";
  WriteFile(file, original);
  // The child inherits it: SIGQUIT and SIGXCPU would dump a core.
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  const rlimit no_core{0, core.rlim_max};
  setrlimit(RLIMIT_CORE, &no_core);
  // The last as on a file system that cannot make unnamed files: the temporary file is named.
  const std::vector<std::string> edits[] = {
      {QovBinary(), "txt", "replace", "-r", "[aeiou]", "_", "--src", file, "--dst", file},
      {QovBinary(), "txt", "replace", "-r", "-i", "[aeiou]", "_", file},
      {NO_UNNAMED_FILES, QovBinary(), "txt", "replace", "-r", "-i", "[aeiou]", "_", file},
  };
  for (const auto& argv : edits)
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                    SIGPROF, SIGRTMIN + 1}) {
      SCOPED_TRACE(::testing::PrintToString(argv));
      testing::ExecVectors exec(argv, sb.env());
      // On a busy machine the edit may end between seeing its temporary file and the signal: it
      // then exits 0 with the file replaced, which says nothing of the signal; run it again.
      int status = 0;
      for (int attempt = 0; attempt < 5; ++attempt) {
        WriteFile(file, original);
        pid_t pid = fork();
        if (pid == 0) {
          // As a user's shell starts it: an earlier test of this process may have ignored it.
          signal(sig, SIG_DFL);
          exec.Run(dir);
        }
        // Wait until the temporary file is there, then interrupt the edit. It has no name
        // while it is written (its descriptor's link reads "<dir>/#<inode> (deleted)"), or a
        // hidden one where the file system cannot make unnamed files.
        bool seen = false;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (int tries = 0; tries < 20000 && !seen; ++tries) {
          for (const auto& e : std::filesystem::directory_iterator(dir)) {
            seen = seen || e.path().filename().string().starts_with(".big.txt.tmp-");
          }
          std::error_code ec;
          // The descriptors go when qov ends: no iterator step may throw.
          for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end;
               it.increment(ec)) {
            std::string target = std::filesystem::read_symlink(it->path(), ec).string();
            seen = seen || (target.starts_with(dir + "/#") && target.ends_with(" (deleted)"));
          }
          if (!seen) usleep(500);
        }
        if (seen) kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << strsignal(sig) << " " << status;
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename());
      }
      EXPECT_EQ(names, std::vector<std::string>{"big.txt"}) << strsignal(sig);
      EXPECT_TRUE(ReadFileOrEmpty(file) == original) << strsignal(sig);
    }
  setrlimit(RLIMIT_CORE, &core);
}

}  // namespace
}  // namespace qov
