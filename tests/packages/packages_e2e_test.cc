/*
 * Runs the built qov binary in a sandbox and checks which package manager it starts, with which
 * arguments, and what it prints and returns. Stub programs placed first on PATH append each call
 * to a shared log, and the tests compare that log with the expected calls and the exact bash line.
 * As the stubs append, a test that runs several commands removes the log before each run it
 * checks. The dry-run and `which` fixtures build on the same stubs; the latter also replaces
 * os-release and narrows PATH, so that detection does not depend on the host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

#include "testing/jq.h"
#include "testing/sandbox.h"

namespace {

using qov::testing::kLogPrefix;
using qov::testing::QovBinary;
using qov::testing::ReadFileOrEmpty;
using qov::testing::RunResult;
using qov::testing::Sandbox;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Builds the expected bash line around a package manager's line. The line stands in both branches,
// and bash itself chooses at run time by EUID, so the text is the same for root and for other
// users; only the recorded calls differ.
std::string Wrapped(const std::string& line) {
  return "if [[ $EUID -ne 0 ]]; then sudo " + line + "; else " + line + "; fi";
}

// The newline before ID= keeps a line such as ID_LIKE=debian from matching. An unreadable file
// reads as empty and counts as not apt, and so does a quoted ID value or an ID on the very first
// line, in which case the tests that need apt are skipped.
bool HostUsesApt() {
  std::string os_release = ReadFileOrEmpty("/etc/os-release");
  return os_release.find("\nID=debian\n") != std::string::npos ||
         os_release.find("\nID=ubuntu\n") != std::string::npos;
}

// Package managers (and sudo) would change the machine, so these tests put stubs first on PATH
// that only record how they were called: the program's name and argv, then the bash line that
// started them, read from the parent's command line.
class PackagesTest : public ::testing::Test {
 protected:
  // The log path has to be set before any stub is added, because it is written into the text of
  // each script. The sudo stub records its arguments and then uses exec, which keeps the process
  // and its parent: the package manager stub that follows still sees the bash that started the
  // line as its parent.
  void SetUp() override {
    log_ = sandbox_.Path("calls.log");
    std::string sudo = sandbox_.AddStub("sudo",
                                        "#!/bin/bash\n"
                                        "{ printf 'sudo'; printf ' [%s]' \"$@\"; echo; } >> " +
                                            log_ + "\nexec \"$@\"\n");
    // Every stub added later lands in this directory; never let a real program run instead.
    std::string stubs = std::filesystem::path(sudo).parent_path();
    // PATH is searched from left to right, so the stubs only win if their directory is the first
    // entry. The test body does not run when this fails.
    ASSERT_TRUE(sandbox_.env().at("PATH").starts_with(stubs + ":")) << sandbox_.env().at("PATH");
  }

  // Entries in /proc/PID/cmdline end in NUL bytes; turned into newlines, the parent's command line
  // reads bash, -c and then the line, hence the third row. With curl, the record is "apt [install]
  // [curl]" followed by "line: " and the bash line. `status` is the stub's exit code, for runs in
  // which the package manager has to fail.
  void AddPackageManager(const std::string& name, int status = 0) {
    sandbox_.AddStub(name,
                     "#!/bin/bash\n"
                     "{ printf '%s' \"$(basename \"$0\")\"; printf ' [%s]' \"$@\"; echo\n"
                     "  printf 'line: '; tr '\\0' '\\n' < /proc/$PPID/cmdline | sed -n 3p\n"
                     "} >> " +
                         log_ + "\nexit " + std::to_string(status) + "\n");
  }

  // A missing log reads as an empty string, so after the log is removed an empty result means that
  // no stub was called.
  std::string Calls() const { return ReadFileOrEmpty(log_); }

  Sandbox sandbox_;
  // Written into each stub's script, so changing it after SetUp would separate the stubs from
  // Calls().
  std::string log_;
};

TEST_F(PackagesTest, InstallDetectsAptOnThisHost) {
  // These commands name no backend, so qov detects one from the host's real os-release.
  if (!HostUsesApt()) GTEST_SKIP() << "host's os-release does not name an apt system";
  AddPackageManager("apt");
  struct Case {
    std::vector<std::string> words;
    // The whole log is compared. It holds no sudo record, so it describes runs in which the bash
    // line takes its root branch.
    std::string want;
  };
  const Case cases[] = {
      {{"packages", "install", "-y", "curl"},
       "apt [-y] [install] [curl]\nline: " + Wrapped("apt -y install curl") + "\n"},
      // The emptied confirm option keeps both of its blanks.
      {{"packages", "install", "curl"},
       "apt [install] [curl]\nline: " + Wrapped("apt  install curl") + "\n"},
      // `i` names install and info; install was added first.
      {{"pkg", "i", "curl"}, "apt [install] [curl]\nline: " + Wrapped("apt  install curl") + "\n"},
      {{"p", "upgrade"}, "apt [dist-upgrade]\nline: " + Wrapped("apt  dist-upgrade") + "\n"},
      {{"package", "-y", "upgrade", "vim"},
       "apt [-y] [install] [--only-upgrade] [vim]\nline: " +
           Wrapped("apt -y install --only-upgrade vim") + "\n"},
      {{"packages", "show", "bash"}, "apt [show] [bash]\nline: " + Wrapped("apt show bash") + "\n"},
      // A '%' in the words reaches the package manager as typed.
      {{"packages", "search", "lib%s", "100%"},
       "apt [search] [lib%s] [100%]\nline: " + Wrapped("apt  search lib%s 100%") + "\n"},
  };
  for (const Case& c : cases) {
    // Without this the records of the previous case would still stand before the new ones.
    std::filesystem::remove(log_);
    RunResult r = sandbox_.Run(c.words);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(r.status, 0) << r.err;
    // The stub writes to the log alone, so anything on stdout would come from qov itself.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Calls(), c.want);
  }
}

TEST_F(PackagesTest, BackendNamedOnTheCommandLine) {
  struct Case {
    std::vector<std::string> words;
    // The program that the line starts, which need not be the backend's name: pkg(termux) runs
    // pkg, and xbps runs xbps-remove for a removal.
    std::string stub;
    std::string want_line;
  };
  const Case cases[] = {
      {{"packages", "-b", "upt", "install", "x"}, "upt", "upt  install x"},
      {{"packages", "-b", "brew", "list"}, "brew", "brew list"},
      {{"packages", "--backend=flatpak", "-y", "search", "gimp"},
       "flatpak",
       "flatpak -y search gimp"},
      {{"pkg", "upgrade", "vim", "-yb", "pkg(termux)"}, "pkg", "pkg --yes --yes install vim"},
      {{"pkg", "-b", "pacman", "-y", "upgrade-all"}, "pacman", "pacman --noconfirm -S -y -u"},
      {{"pkg", "-b", "xbps", "rm", "a", "b"}, "xbps-remove", "xbps-remove  a b"},
  };
  for (const Case& c : cases) {
    AddPackageManager(c.stub);
    std::filesystem::remove(log_);
    RunResult r = sandbox_.Run(c.words);
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(r.status, 0) << r.err;
    // The newlines on both sides pin the whole bash line, while the search within the log leaves
    // room for a sudo record before it, so the check holds with or without root.
    EXPECT_THAT(Calls(), HasSubstr("\nline: " + Wrapped(c.want_line) + "\n"));
  }
}

// --dry-run prints the very line that a run hands to bash (the stub reads it back from its
// parent's command line) and runs nothing; --verbose shows that line on stderr as it runs. One
// instance per package manager and operation, with and without -y and words.
using Manager = std::pair<std::string, std::string>;  // backend name, program the line runs
class DryRunTest : public PackagesTest,
                   public ::testing::WithParamInterface<std::tuple<Manager, std::string>> {};

TEST_P(DryRunTest, ShowsTheLineThatRuns) {
  // The outer pair splits into manager and operation, the inner one into the backend name that -b
  // takes and the program that gets a stub.
  const auto& [manager, operation] = GetParam();
  const auto& [backend, program] = manager;
  const std::vector<std::string> word_sets[] = {{}, {"vim", "git"}};
  AddPackageManager(program);
  // Six managers and eight operations make 48 instances, and each tries four commands: with and
  // without -y, with no words and with two. Each command runs once for real against the stub and
  // once as a dry run.
  for (bool yes : {false, true}) {
    for (const std::vector<std::string>& words : word_sets) {
      std::vector<std::string> command = {"packages", "-b", backend, operation};
      if (yes) command.push_back("-y");
      command.insert(command.end(), words.begin(), words.end());
      SCOPED_TRACE(::testing::PrintToString(command));

      std::filesystem::remove(log_);
      std::vector<std::string> verbose = command;
      // The flag goes last here, after the words, while --dry-run below goes directly after the
      // group's name, so both positions are covered.
      verbose.push_back("-v");
      RunResult ran = sandbox_.Run(verbose);
      ASSERT_EQ(ran.status, 0) << ran.err;
      std::string calls = Calls();
      size_t at = calls.find("\nline: ");
      ASSERT_NE(at, std::string::npos) << calls;
      // Seven is the length of the marker searched for: one newline and the six characters of
      // "line: ". The rest of the log is kept with its final newline, which is why the stderr and
      // stdout checks below need not add one.
      std::string line = calls.substr(at + 7);
      EXPECT_THAT(line, HasSubstr(" then sudo " + program));
      EXPECT_EQ(ran.err, "+ " + line);

      // The verbose run has just filled the log, and the final check of this round needs it to
      // hold only what the dry run might add.
      std::filesystem::remove(log_);
      std::vector<std::string> dry = command;
      dry.insert(dry.begin() + 1, "--dry-run");
      RunResult shown = sandbox_.Run(dry);
      EXPECT_EQ(shown.status, 0) << shown.err;
      EXPECT_EQ(shown.out, line);
      EXPECT_EQ(shown.err, "");
      EXPECT_EQ(Calls(), "");
    }
  }
}

// A manager fits this list only if all eight operations start the same program, because one stub
// is installed per instance and the test looks for that name after sudo. Backends such as xbps,
// whose program changes with the operation, do not fit.
INSTANTIATE_TEST_SUITE_P(
    Managers, DryRunTest,
    ::testing::Combine(::testing::Values(Manager{"apt", "apt"}, Manager{"dnf", "dnf"},
                                         Manager{"pacman", "pacman"}, Manager{"brew", "brew"},
                                         Manager{"pkg(termux)", "pkg"}, Manager{"upt", "upt"}),
                       ::testing::Values("list-installed", "update", "upgrade", "upgrade-all",
                                         "install", "remove", "search", "info")),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, and the names must differ.
      // The program's name is used because the backend pkg(termux) holds parentheses, and hyphens
      // become underscores: pkg with upgrade-all gives pkg_upgrade_all.
      std::string name = std::get<0>(info.param).second + "_" + std::get<1>(info.param);
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Backend detection and its errors happen under --dry-run as in a run.
TEST_F(PackagesTest, DryRunStillResolvesTheBackend) {
  // A program of this name is on PATH, so the refusal below shows that being installed does not
  // make a name a backend.
  AddPackageManager("foo");
  RunResult r = sandbox_.Run({"packages", "-n", "-b", "foo", "install", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Backend foo not supported, allowed backends: "));
  EXPECT_EQ(Calls(), "");

  // A plain return, not a skip, since the checks above have already run and do not depend on the
  // host.
  if (!HostUsesApt()) return;
  AddPackageManager("apt");
  r = sandbox_.Run({"pkg", "i", "-n", "curl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Wrapped("apt  install curl") + "\n");
  EXPECT_EQ(Calls(), "");

  // PATH now names a directory other than the one with the stubs, so detection finds the system
  // but no apt. The setting stays for the rest of the test, so a later check that needs a stub
  // would have to restore it.
  sandbox_.SetEnv("PATH", sandbox_.Path("stubs") + "-none");
  r = sandbox_.Run({"packages", "--dry-run", "update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Could not determine package manager for OS"));
}

TEST_F(PackagesTest, UnknownBackendNamesAllAndRunsNothing) {
  AddPackageManager("apt");
  // The stub makes foo runnable, so the empty log below proves that the name was refused before
  // anything was started.
  AddPackageManager("foo");
  RunResult r = sandbox_.Run({"packages", "-b", "foo", "search", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Calls(), "");
  EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) +
                                  "Backend foo not supported, allowed backends: .* or auto\n"));

  // Ten is the length of "backends: ". With the closing " or auto" and its newline cut off as
  // well, only the names with their separators are left.
  std::string list = r.err.substr(r.err.find("backends: ") + 10);
  list.resize(list.size() - std::string(" or auto\n").size());
  std::set<std::string> names;
  // After the last name find returns npos, which min turns into the list's size, and the step of
  // two then moves past the end. For "upt, apk" the ends are 3 and 8 and the positions 0, 5 and
  // 10, so the loop stops after two names.
  for (size_t pos = 0; pos <= list.size();) {
    size_t end = std::min(list.find(", ", pos), list.size());
    names.insert(list.substr(pos, end - pos));
    pos = end + 2;
  }
  // Comparing sets ignores the order in the message but catches a name that is missing or added,
  // so a new backend has to be entered here.
  EXPECT_EQ(names,
            (std::set<std::string>{"upt",   "apk",      "apt",   "brew",        "cards",  "choco",
                                   "dnf",   "emerge",   "eopkg", "flatpak",     "guix",   "nix-env",
                                   "opkg",  "pacman",   "pkg",   "pkg(termux)", "pkgman", "prt-get",
                                   "scoop", "slackpkg", "snap",  "urpm",        "winget", "xbps",
                                   "yum",   "zypper"}));

  // Names are matched exactly.
  r = sandbox_.Run({"packages", "-b", "APT", "install", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Backend APT not supported"));
  EXPECT_EQ(Calls(), "");
}

TEST_F(PackagesTest, NoPackageManagerOnPath) {
  if (!HostUsesApt()) GTEST_SKIP() << "host's os-release does not name an apt system";
  // The directory holds the sudo stub but no apt, so the system is recognised and its single
  // candidate is not found.
  sandbox_.SetEnv("PATH", sandbox_.Path("stubs"));
  RunResult r = sandbox_.Run({"packages", "install", "-y", "curl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) +
                                  "Could not determine package manager for OS (debian|ubuntu) "
                                  "\\(tried apt\\), please specify a package manager manually\n"));
}

TEST_F(PackagesTest, FailingPackageManagerPassesItsStatusOn) {
  AddPackageManager("dnf", 100);
  RunResult r = sandbox_.Run({"packages", "-b", "dnf", "install", "nothere"});
  EXPECT_EQ(r.status, 100);
  // The message is expected on stdout, while the exit status is the package manager's own and not
  // a general failure code.
  EXPECT_EQ(r.out, "Error running bash: exit status 100\n");
  EXPECT_THAT(Calls(), HasSubstr("dnf [install] [nothere]\n"));
}

TEST_F(PackagesTest, NonRootUserRunsTheLineUnderSudo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  AddPackageManager("apt");
  // nobody must reach the binary's sandbox, write the log and own its home.
  std::filesystem::permissions(sandbox_.dir().path(), std::filesystem::perms(0755));
  // The log is created in advance with write permission for everyone, because the stubs run as
  // nobody and could otherwise not append to a file made by root.
  qov::testing::WriteFile(log_, "", 0666);
  ASSERT_EQ(chown(sandbox_.home().c_str(), 65534, 65534), 0);

  RunResult r =
      sandbox_.RunProgram({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           QovBinary(), "packages", "-b", "apt", "install", "-y", "curl"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The sudo record comes first because its stub logs before it hands over to apt. That stub does
  // not change the user, so apt also writes its record as nobody.
  EXPECT_EQ(Calls(), "sudo [apt] [-y] [install] [curl]\napt [-y] [install] [curl]\nline: " +
                         Wrapped("apt -y install curl") + "\n");
}

// Every word the user types reaches the package manager as one word, as typed, through the real
// sudo wrapper line: `unshare --user` runs qov as an unmapped (non-root) user, so the line takes
// its sudo branch; `unshare -r` as root in a new namespace, so it takes the other. Nothing the
// words spell runs, and the package manager's failure is the run's.
TEST_F(PackagesTest, EachWordReachesThePackageManagerAsOneWord) {
  // A harmless command tests whether the kernel lets this user create a namespace, so that a
  // refusal leads to a skip and not to failures further down.
  if (sandbox_.RunProgram({"unshare", "-r", "true"}).status != 0) {
    GTEST_SKIP() << "user namespaces are not available";
  }
  // Several words below would create this file if bash ever ran them, so its absence shows that
  // they stayed plain text.
  const std::string marker = sandbox_.Path("ran");
  struct Case {
    std::string word;
    std::string quoted;  // as the line holds it
  };
  const Case cases[] = {
      {"a b", "'a b'"},
      {"it's", R"('it'\''s')"},
      {"x; touch " + marker, "'x; touch " + marker + "'"},
      {"$(touch " + marker + ")", "'$(touch " + marker + ")'"},
      {"`touch " + marker + "`", "'`touch " + marker + "`'"},
      {"$HOME", "'$HOME'"},
      {"\"q\"", "'\"q\"'"},
      {"-dash", "-dash"},
      {"ünï", "'ünï'"},
      {"lib%s", "lib%s"},
      {"g++", "g++"},
  };
  std::vector<std::string> words;
  // Two expectations grow side by side from the same words: `args` as the package manager receives
  // them, without quoting, and `line` as bash gets it. For "a b" the first gains [a b] and the
  // second 'a b' in quotes. The double blank in `line` is the place of the missing -y.
  std::string args = "[install]";
  std::string line = "apt  install";
  for (const Case& c : cases) {
    words.push_back(c.word);
    args += " [" + c.word + "]";
    line += " " + c.quoted;
  }
  AddPackageManager("apt");

  struct Runner {
    std::string flag;
    std::string sudo;  // what the sudo stub records, if the line takes that branch
  };
  // With --user the process has no mapped ID and EUID is not 0, so sudo is recorded first; with -r
  // it is mapped to root and no sudo record is expected.
  const Runner runners[] = {{"--user", "sudo [apt] " + args + "\n"}, {"-r", ""}};
  for (const Runner& runner : runners) {
    SCOPED_TRACE("unshare " + runner.flag);
    // The closing "--" ends qov's own flags. Without it the word "-dash" would be read as options
    // and would never become a package word. It does not appear in the expected line.
    std::vector<std::string> argv = {"unshare", runner.flag, QovBinary(), "packages",
                                     "-b",      "apt",       "install",   "--"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::filesystem::remove(log_);
    RunResult r = sandbox_.RunProgram(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Calls(), runner.sudo + "apt " + args + "\nline: " + Wrapped(line) + "\n");
    // Checked after the real run, the one in which bash evaluates the line.
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Index 3 is the place of "packages", after unshare, its flag and the binary, so --dry-run
    // becomes an argument of qov and stands before the group.
    argv.insert(argv.begin() + 3, "--dry-run");
    std::filesystem::remove(log_);
    r = sandbox_.RunProgram(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Wrapped(line) + "\n");
    EXPECT_EQ(Calls(), "");
  }

  // A quote or a ';' in a word once ended the package manager's part of the line early, so the
  // run reported success although the package manager failed.
  AddPackageManager("apt", 100);
  for (std::string word : {"it's", "x; true", "a b"}) {
    for (std::string flag : {"--user", "-r"}) {
      SCOPED_TRACE(word + " unshare " + flag);
      std::filesystem::remove(log_);
      RunResult r = sandbox_.RunProgram(
          {"unshare", flag, QovBinary(), "packages", "-b", "apt", "search", word});
      EXPECT_EQ(r.status, 100);
      EXPECT_EQ(r.out, "Error running bash: exit status 100\n");
      EXPECT_THAT(Calls(), HasSubstr("apt [search] [" + word + "]\n"));
    }
  }
}

TEST_F(PackagesTest, BackendCompletion) {
  RunResult r = sandbox_.Run({"__complete", "packages", "install", "-b", "p"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> got;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) got.insert(line);
  // The set holds the backends that start with p and nothing else, so any other line on stdout
  // would fail the test.
  EXPECT_EQ(got, (std::set<std::string>{"pacman", "pkg", "pkg(termux)", "pkgman", "prt-get"}));

  r = sandbox_.Run({"__complete", "pkg", "--backend", ""});
  EXPECT_THAT(r.out, HasSubstr("\nauto\n"));
  // The 26 backend names listed in the unknown-backend test and "auto" make 27 lines, so a new
  // backend changes this number too.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 27) << r.out;
}

TEST_F(PackagesTest, GroupAloneShowsItsHelp) {
  RunResult r = sandbox_.Run({"packages"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("list-installed"));
  EXPECT_THAT(r.out, HasSubstr("--backend"));
  EXPECT_THAT(r.out, HasSubstr("--dry-run"));
  EXPECT_THAT(r.out, HasSubstr("--verbose"));
  // The group's long help is its name alone; the man page says how the package manager's
  // questions are answered.
  EXPECT_THAT(r.out, ::testing::StartsWith("packages\n\nUsage:\n"));
  r = sandbox_.Run({"__manpage"});
  EXPECT_THAT(r.out, HasSubstr("command runs gets no standard input: a question it asks is "
                               "answered by\n.BR \\-y ,\nor ends the run."));
  EXPECT_EQ(Calls(), "");
}

// `packages which` against os-release fixtures: each is bound over /etc/os-release in a private
// mount namespace (unshare, as an unprivileged user), and PATH holds only the recording stubs.
class WhichTest : public PackagesTest {
 protected:
  // The base class must run first, as it sets the log path and the sudo stub. A skip here also
  // keeps the test body from running.
  void SetUp() override {
    PackagesTest::SetUp();
    if (!sandbox_.CanUnshare()) {
      GTEST_SKIP() << "no user and mount namespaces here";
    }
    // What the recording stubs use, and no package manager of the host.
    std::filesystem::create_directories(Tools());
    // Links to single tools replace /usr/bin on PATH, since the whole directory could bring the
    // host's own package managers into detection. The stubs call basename, tr and sed by name, and
    // the package line itself needs bash; a stub that uses another tool needs it added here.
    for (const char* tool : {"bash", "basename", "tr", "sed"}) {
      std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / tool,
                                      Tools() + "/" + tool);
    }
  }

  // PATH is the recording stubs and the tools, unless `path` is given.
  RunResult RunWith(const std::string& os_release, const std::vector<std::string>& words,
                    const std::string& path = "") {
    // An empty `path` selects the default, so a caller cannot ask for an empty PATH this way.
    return sandbox_.RunWithOsRelease(os_release, path.empty() ? Stubs() + ":" + Tools() : path,
                                     words);
  }

  // Has to be the directory that AddStub fills: the expected output quotes it and the loop over
  // the cases deletes old stubs from it.
  std::string Stubs() const { return sandbox_.Path("stubs"); }
  std::string Tools() const { return sandbox_.Path("tools"); }
};

TEST_F(WhichTest, NamesTheManagerAndHowItWasChosen) {
  const std::string detection = "  chosen by detection (--backend auto)\n";
  struct Case {
    std::string name;
    std::string os_release;
    std::vector<std::string> stubs;
    std::vector<std::string> words;  // before "which"; none: `packages which`
    // On success the first line is the manager; on failure that line is missing and the text
    // starts with the steps.
    std::string out;
    // Empty means that the command succeeds, and the checks below branch on that.
    std::string error;  // the fatal message, when it fails
  };
  const std::string s = Stubs();
  const Case cases[] = {
      {"a known ID",
       "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n",
       {"apt"},
       {},
       "apt\n" + detection + "  /etc/os-release ID=ubuntu: candidates apt\n  apt: " + s + "/apt\n",
       ""},
      {"the first candidate missing",
       "VERSION_ID=\"9\"\nID=\"rhel\"\n",
       {"yum"},
       {},
       "yum\n" + detection +
           "  /etc/os-release ID=rhel: candidates dnf, yum\n  dnf: not found on PATH\n"
           "  yum: " +
           s + "/yum\n",
       ""},
      {"a word of ID_LIKE",
       "ID=sles\nID_LIKE=\"suse opensuse\"\n",
       {"zypper"},
       {},
       "zypper\n" + detection + "  /etc/os-release ID=sles: not a system we know\n" +
           "  /etc/os-release ID_LIKE=suse opensuse: suse unknown, opensuse: candidates zypper\n"
           "  zypper: " +
           s + "/zypper\n",
       ""},
      {"the flag, without reading os-release",
       "ID=ubuntu\n",
       {"flatpak"},
       {"-b", "flatpak"},
       "flatpak\n  chosen by --backend flatpak\n",
       ""},
      {"no system known",
       "ID=foo\nID_LIKE=\"bar baz\"\n",
       {"apt"},
       {},
       detection + "  /etc/os-release ID=foo: not a system we know\n" +
           "  /etc/os-release ID_LIKE=bar baz: no word is a system we know\n",
       "Could not determine OS bar baz, please specify a package manager manually"},
      {"no ID lines",
       "NAME=x\n",
       {},
       {},
       detection + "  /etc/os-release: no ID line\n" + "  /etc/os-release: no ID_LIKE line\n",
       "Could not determine OS linux, please specify a package manager manually"},
      {"no candidate on PATH",
       "ID=fedora\n",
       {"apt"},
       {},
       detection + "  /etc/os-release ID=fedora: candidates dnf, yum\n" +
           "  dnf: not found on PATH\n  yum: not found on PATH\n",
       "Could not determine package manager for OS fedora (tried dnf, yum), please specify a "
       "package manager manually"},
      {"a flag naming no manager",
       "ID=ubuntu\n",
       {"apt"},
       {"-b", "nosuch"},
       "  chosen by --backend nosuch\n",
       "Backend nosuch not supported, allowed backends: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stub left by an earlier case would change the result: yum from the second case would
    // satisfy the fedora case, which expects neither dnf nor yum. The list must name each program
    // that a case installs; removing one that is absent is no error.
    for (const char* stale : {"apt", "yum", "zypper", "flatpak"}) {
      std::filesystem::remove(s + "/" + stale);
    }
    for (const std::string& stub : c.stubs) AddPackageManager(stub);
    std::filesystem::remove(log_);

    std::vector<std::string> which = {"packages"};
    which.insert(which.end(), c.words.begin(), c.words.end());
    which.push_back("which");
    RunResult r = RunWith(c.os_release, which);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Calls(), "") << "which ran something";
    // --json: the same manager (null when there is none) and steps, as jq reads them.
    which.push_back("--json");
    RunResult json = RunWith(c.os_release, which);
    EXPECT_EQ(json.status, r.status);
    // The first 20 characters hold the time stamp, which may differ between two runs. On success
    // stderr is empty, and substr throws when its start lies past the end, so the start is limited
    // to the string's size.
    EXPECT_EQ(json.err.substr(std::min<size_t>(20, json.err.size())),
              r.err.substr(std::min<size_t>(20, r.err.size())));
    // The filter rebuilds the plain text from the JSON: the manager, a newline, then each step
    // with two blanks before it and a newline after it. With a null manager the first part is
    // empty and only its newline remains, hence the extra newline in front of the expected text.
    EXPECT_EQ(
        qov::testing::Jq(sandbox_, ".manager // \"\", \"\\n\", (.steps[] | \"  \" + . + \"\\n\")",
                         json.out),
        (c.error.empty() ? "" : "\n") + c.out);
    // keys_unsorted keeps the order of the output, so this checks the order of the two keys as
    // well as their names.
    EXPECT_EQ(qov::testing::Jq(sandbox_, "keys_unsorted | tostring", json.out),
              R"(["manager","steps"])");
    // The filter above turns null into an empty string, so only this check tells a real null from
    // an empty name.
    if (!c.error.empty()) {
      EXPECT_EQ(qov::testing::Jq(sandbox_, ".manager | tostring", json.out), "null");
    }
    EXPECT_EQ(Calls(), "") << "which ran something";
    // A command, with the same fixture and flags, uses the manager named (or fails alike).
    std::vector<std::string> install = {"packages"};
    install.insert(install.end(), c.words.begin(), c.words.end());
    install.insert(install.end(), {"install", "x"});
    RunResult installed = RunWith(c.os_release, install);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The first line of the expected output names the manager, which is also the program that
      // the install must have started.
      std::string manager = c.out.substr(0, c.out.find('\n'));
      EXPECT_EQ(installed.status, 0) << installed.err;
      EXPECT_THAT(Calls(), ::testing::StartsWith(manager + " [install] [x]\n"));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) + ".*\n"));
      EXPECT_THAT(r.err, HasSubstr(c.error));
      EXPECT_EQ(installed.status, 1);
      EXPECT_EQ(installed.err.substr(20), r.err.substr(20));  // after the time stamps
      EXPECT_EQ(Calls(), "");
    }
  }
}

// The steps quote what os-release and PATH hold, whatever it is: quotes, control characters,
// and in a directory's name bytes that are not UTF-8, which read as U+FFFD.
TEST_F(WhichTest, JsonHoldsWhateverTheStepsQuote) {
  RunResult r = RunWith("ID=\"a\\\"b\x01\x1b[0m caf\u00e9\"\nID_LIKE=\"x\ty\"\n",
                        {"packages", "which", "--json"});
  EXPECT_EQ(r.status, 1);
  // The surrounding quotes of the ID value are dropped, but the backslash inside it is kept, so
  // the step shows a backslash and then a quote. The JSON is complete even though the command
  // fails with status 1.
  EXPECT_EQ(qov::testing::Jq(sandbox_, ".manager, \"|\", (.steps | join(\"|\"))", r.out),
            "null|chosen by detection (--backend auto)|/etc/os-release ID=a\\\"b\x01\x1b[0m "
            "caf\u00e9: not a system we know|/etc/os-release ID_LIKE=x\ty: no word is a system we "
            "know");

  AddPackageManager("apt");
  std::string odd = sandbox_.Path("bin\xff\xfe");
  std::filesystem::create_directories(odd);
  std::filesystem::create_symlink(Stubs() + "/apt", odd + "/apt");
  // PATH leaves out the usual stub directory, so apt can only be found through the link in the
  // oddly named one. Its two invalid bytes each become one U+FFFD in the last step.
  r = RunWith("ID=debian\n", {"packages", "which", "--json"}, odd + ":" + Tools());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qov::testing::Jq(sandbox_, ".manager, \"|\", .steps[-1]", r.out),
            "apt|apt: " + sandbox_.Path("bin\uFFFD\uFFFD") + "/apt");
}

TEST_F(WhichTest, SaysTheSettingIsNotRead) {
  AddPackageManager("apt");
  // The setting names dnf while detection for debian gives apt, so the two answers can be told
  // apart in the output.
  ASSERT_EQ(sandbox_.Run({"config", "set", "packages", "defaultPackageManager", "dnf"}).status, 0);
  RunResult r = RunWith("ID=debian\n", {"pkg", "which"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("apt\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith(
                         "\n  not used: the setting packages.defaultPackageManager (dnf)\n"));
  RunResult json = RunWith("ID=debian\n", {"pkg", "which", "--json"});
  EXPECT_EQ(qov::testing::Jq(sandbox_, ".steps[-1]", json.out),
            "not used: the setting packages.defaultPackageManager (dnf)");

  // The surplus argument is refused with a plain "Error: " line, not the log prefix that failed
  // detection prints, so no os-release fixture is needed.
  r = sandbox_.Run({"packages", "which", "extra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts 0 arg(s), received 1\n"));
}

// The only runs through the machine's real package manager: both only read.
TEST_F(PackagesTest, RealAptListsAndShows) {
  // No apt stub is added here, so the search along PATH goes on to the real program.
  if (!HostUsesApt()) GTEST_SKIP() << "host's os-release does not name an apt system";
  if (geteuid() != 0) GTEST_SKIP() << "runs apt directly only as root (no sudo in tests)";
  RunResult r = sandbox_.Run({"packages", "list-installed"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The newline in front ties the match to the start of a line, so a package whose name merely
  // ends in bash does not count.
  EXPECT_THAT(r.out, HasSubstr("\nbash/"));

  r = sandbox_.Run({"pkg", "info", "bash"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Package: bash\n"));
}

}  // namespace
