// secenv exec against each real store: what is left behind when qov is told to end, stored
// names that are not what they should be, and commands that cannot be started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "secenv/secenv_fixture.h"

namespace qov {
namespace {

namespace fs = std::filesystem;
using platform::secret::Backend;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::QovBinary;
using testing::RunResult;

class SecenvExecTest : public testing::SecenvTest {
 protected:
  // A shell script run inside the private namespace; "$0" is qov, then come `args`.
  RunResult Script(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sh", "-c", script, QovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return sb_.RunProgram(keyring_->Wrap(argv));
  }

  // Script lines that start qov's exec in the background as $q. Its command writes its pid to
  // "$1.pid" and the directory to "$1", then runs `then` (shell text inside single quotes). The
  // lines wait for the directory, $d, and print "had-file" when the secret file is in it.
  static std::string StartExec(const std::string& then, const std::string& redirect = "") {
    return "env --default-signal \"$0\" secenv exec -e dev -- sh -c "
           "'echo $$ > \"$1.pid\"; echo \"$qov_SECENV_DIR\" > \"$1\"; " +
           then + "' sh \"$1\"" + redirect +
           " &\n"
           "q=$!\n"
           "i=0; while [ ! -s \"$1\" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done\n"
           "[ -s \"$1\" ] || { echo not-started; kill -KILL $q; exit; }\n"
           "d=$(cat \"$1\"); [ -s \"$d/kubeconfig\" ] && echo had-file\n";
  }

  // Script lines that print "gone" once $d is gone, within a second, or else "left".
  static constexpr char kSayGone[] =
      "i=0; while [ -e \"$d\" ] && [ $i -lt 20 ]; do sleep 0.05; i=$((i+1)); done\n"
      "[ -e \"$d\" ] && echo left || echo gone\n";

  // The environment "dev" with the file "kubeconfig" holding "s3cr3t".
  void StoreSecretFile() {
    testing::WriteFile(sb_.Path("secret.txt"), "s3cr3t");
    ASSERT_EQ(
        Qov({"secenv", "file", "add", "-e", "dev", "kubeconfig", sb_.Path("secret.txt")}).status,
        0);
  }
};

// Every signal that ends a process by default, sent to qov alone while its command runs, and
// SIGKILL, which no handler sees: the directory with the secret file is gone within a second.
// A signal qov can catch is passed on, so qov ends as its command did.
TEST_P(SecenvExecTest, NoSignalLeavesTheSecretFilesBehind) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "FOO"}, "stored").status, 0);
  ASSERT_NO_FATAL_FAILURE(StoreSecretFile());
  struct Case {
    const char* signal;
    int status;  // qov's, as its parent sees it
  } cases[] = {
      {"USR1", 128 + SIGUSR1}, {"USR2", 128 + SIGUSR2}, {"ALRM", 128 + SIGALRM},
      {"PIPE", 128 + SIGPIPE}, {"XCPU", 128 + SIGXCPU}, {"ABRT", 128 + SIGABRT},
      {"SEGV", 128 + SIGSEGV}, {"INT", 128 + SIGINT},   {"TERM", 128 + SIGTERM},
      {"HUP", 128 + SIGHUP},   {"KILL", 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string seen = sb_.Path(std::string("seen-") + c.signal);
    // qov starts with every signal at its default action (a background job of a script would
    // have SIGINT ignored); its command waits.
    RunResult r = Script("ulimit -c 0\n" + StartExec("exec sleep 30") +
                             "kill -\"$2\" $q; wait $q; echo status=$?\n" + kSayGone +
                             "kill -KILL $(cat \"$1.pid\") 2>/dev/null; true",
                         {seen, c.signal});
    EXPECT_EQ(r.out, "had-file\nstatus=" + std::to_string(c.status) + "\ngone\n") << r.err;
    // After SIGKILL nothing of qov's own prints; after the others, it says nothing either.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("s3cr3t")));
  }
}

// Items written by another tool or changed in the store: a file name that leads out of the
// directory is refused before the command runs; a name inside an item that differs from the key
// it is stored under is put right, never followed to another environment.
TEST_P(SecenvExecTest, StoredNamesAreCheckedAgainAndRepaired) {
  const std::string data = "c2VjcmV0";  // "secret"
  struct Case {
    const char* name;
    std::string stored;
  } refused[] = {
      {"a name climbing out of the directory",
       R"({"name":"dev","vars":{},"files":{"../../escaped":{"name":"../../escaped","data":")" +
           data + R"("}}})"},
      {"a name with a slash inside",
       R"({"name":"dev","files":{"sub/x":{"data":")" + data + R"("}}})"},
      {"the parent directory", R"({"name":"dev","files":{"..":{"data":")" + data + R"("}}})"},
      {"an empty name", R"({"name":"dev","files":{"":{"data":")" + data + R"("}}})"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Seed("dev", c.stored);
    RunResult r = Qov({"secenv", "exec", "-e", "dev", "--", "sh", "-c",
                       "echo ran; echo \"$qov_SECENV_DIR\" > \"$0\"", sb_.Path("ran")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, MatchesRegex(std::string(testing::kLogPrefix) +
                                    "Invalid file name \".*\": a name is 1 to 255 bytes .* in "
                                    "secure environment \"dev\"\n"));
    EXPECT_FALSE(fs::exists(sb_.Path("ran")));
    EXPECT_FALSE(fs::exists(sb_.Path("escaped")));
    EXPECT_FALSE(fs::exists(sb_.dir().path() + "/../escaped"));
  }

  // The environment "dev" says it is "prod", its file says it is "other": changed through
  // "dev", it stays "dev", and "prod" is never written.
  Seed("dev", R"({"name":"prod","desc":"","vars":{},"files":{"kc":{"name":"other","data":")" +
                  data + R"("}}})");
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "K"}, "v").status, 0);
  EXPECT_EQ(Read("prod"), std::nullopt);
  auto stored = Read("dev");
  ASSERT_TRUE(stored);
  EXPECT_THAT(*stored, HasSubstr(R"("name":"dev")"));
  EXPECT_THAT(*stored, HasSubstr(R"("kc":{"name":"kc")"));
  EXPECT_THAT(Qov({"secenv", "show", "-e", "dev"}).out, HasSubstr("Name: dev\n"));
  RunResult r = Qov({"secenv", "exec", "-e", "dev", "--", "sh", "-c",
                     "cat \"$qov_SECENV_DIR/kc\"; ls \"$qov_SECENV_DIR\""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "secretkc\n");
}

// A command that cannot be started ends qov as it ends a shell: 127 only when nothing of that
// name exists, 126 with the system's reason otherwise, and a script without "#!" runs with
// /bin/sh. Each row is run through bash too, whose status and words qov's must match.
TEST_P(SecenvExecTest, ACommandStartsAsAShellStartsIt) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "FOO"}, "stored").status, 0);
  const std::string dir = sb_.Path("cmds");
  testing::WriteFile(dir + "/no-shebang", "echo \"script $0 $1 $FOO\"\n", 0755);
  testing::WriteFile(dir + "/not-executable", "echo never\n", 0644);
  testing::WriteFile(dir + "/bad-interpreter", "#!/nonexistent/interpreter\necho never\n", 0755);
  fs::create_directories(dir + "/a-directory");
  fs::create_directories(dir + "/path1/in-path-directory");
  testing::WriteFile(dir + "/path1/in-path-not-executable", "echo never\n", 0644);
  testing::WriteFile(dir + "/path2/in-path-not-executable", "echo later\n", 0755);
  testing::WriteFile(dir + "/path1/in-path-only-not-executable", "echo never\n", 0644);
  sb_.PrependPath(dir + "/path1:" + dir + "/path2");
  struct Case {
    const char* fault;
    std::string command;
    int status;
    std::string out;
    std::string err;          // after the logger's prefix; empty: nothing on standard error
    bool bash_agrees = true;  // bash gives the same status and words
  } cases[] = {
      {"a script without #!", "./no-shebang", 0, "script ./no-shebang arg stored\n", ""},
      {"a file without execute permission", "./not-executable", 126, "",
       "./not-executable: Permission denied"},
      {"a directory", "./a-directory", 126, "", "./a-directory: Is a directory"},
      {"nothing of that name, with a slash", "./nothing-here", 127, "",
       "./nothing-here: No such file or directory"},
      {"nothing of that name on PATH", "nothing-here", 127, "", "nothing-here: command not found"},
      {"only a directory of that name on PATH", "in-path-directory", 127, "",
       "in-path-directory: command not found"},
      {"a file on PATH not executable, an executable one later", "in-path-not-executable", 0,
       "later\n", ""},
      {"only a file on PATH not executable", "in-path-only-not-executable", 126, "",
       dir + "/path1/in-path-only-not-executable: Permission denied"},
      // bash says the same but gives 127: the file exists, so it is 126 here.
      {"a script whose interpreter is missing", "./bad-interpreter", 126, "",
       "./bad-interpreter: cannot execute: required file not found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RunResult r = sb_.RunProgram(
        keyring_->Wrap({QovBinary(), "secenv", "exec", "-e", "dev", "--", c.command, "arg"}), "",
        dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_THAT(r.err, MatchesRegex(std::string(testing::kLogPrefix) + "(.*)\n"));
      EXPECT_EQ(r.err.substr(r.err.find(' ', 11) + 1), c.err + "\n");
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr("$PATH")));
    }
    if (!c.bash_agrees) continue;
    RunResult bash =
        sb_.RunProgram({"bash", "-c", "FOO=stored; export FOO; \"$0\" arg", c.command}, "", dir);
    EXPECT_EQ(bash.status, c.status) << bash.err;
    if (!c.err.empty()) {
      EXPECT_THAT(bash.err, HasSubstr(c.err));
    }
  }
}

// qov's flags stand before the command word, as env's and sudo's do: from it on every word is
// the command's, so a flag meant for the command never picks the environment.
TEST_P(SecenvExecTest, QovsFlagsEndAtTheCommandWord) {
  for (const auto& [env, value] :
       {std::pair{"dev", "dev-value"}, {"prod", "prod-value"}, {"qov", "default-value"}}) {
    ASSERT_EQ(Qov({"secenv", "set", "-e", env, "TOK"}, value).status, 0);
  }
  // The command prints the variable, then each word it was given.
  const std::vector<std::string> show = {"sh", "-c", "printf '%s|' \"$TOK\" \"$@\"", "sh"};
  struct Case {
    const char* fault;
    std::vector<std::string> before;  // after "secenv": qov's words up to the command
    std::vector<std::string> after;   // the command's own words after `show`
    int status;
    std::string out;
    std::string err = "";  // how it begins; empty: nothing on standard error
  } cases[] = {
      {"-e after the command word chose the environment",
       {"exec", "-e", "dev"},
       {"-e", "prod"},
       0,
       "dev-value|-e|prod|"},
      {"--env= after the command word chose the environment",
       {"exec", "--env", "dev"},
       {"--env=prod"},
       0,
       "dev-value|--env=prod|"},
      {"a glued shorthand after the command word chose the environment",
       {"exec", "-edev"},
       {"-eprod"},
       0,
       "dev-value|-eprod|"},
      {"the group's flag before exec, -e after the command word",
       {"-e", "dev", "exec"},
       {"-e", "prod"},
       0,
       "dev-value|-e|prod|"},
      {"-e after the command word chose it over the default environment",
       {"exec"},
       {"-e", "prod"},
       0,
       "default-value|-e|prod|"},
      {"--help after the command word showed qov's help",
       {"exec", "-e", "dev"},
       {"--help"},
       0,
       "dev-value|--help|"},
      {"-- after the command word was taken by qov",
       {"exec", "-e", "dev"},
       {"--", "-e", "prod"},
       0,
       "dev-value|--|-e|prod|"},
      {"-- before the command word no longer ended qov's flags",
       {"exec", "-e", "dev", "--"},
       {"-e", "prod"},
       0,
       "dev-value|-e|prod|"},
      {"an unknown flag before the command word was run as the command",
       {"exec", "-x"},
       {},
       1,
       "",
       "Error: unknown shorthand flag: 'x' in -x\nUsage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> words = {"secenv"};
    words.insert(words.end(), c.before.begin(), c.before.end());
    words.insert(words.end(), show.begin(), show.end());
    words.insert(words.end(), c.after.begin(), c.after.end());
    RunResult r = Qov(words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_THAT(r.err, ::testing::StartsWith(c.err));
    }
  }
  // Other commands still take their flags after their words.
  EXPECT_EQ(Qov({"secenv", "get", "TOK", "-e", "prod"}).out, "prod-value");
}

// qov ends as its command ended: killed by the same signal, without a core file, so that
// Ctrl-C stops a shell loop around it too; the secret files are gone first.
TEST_P(SecenvExecTest, EndsByTheSignalThatEndedItsCommand) {
  ASSERT_NO_FATAL_FAILURE(StoreSecretFile());
  std::vector<int> signals = {SIGHUP,    SIGINT,   SIGQUIT,  SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,    SIGUSR1,  SIGSEGV,  SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                              SIGSTKFLT, SIGXCPU,  SIGXFSZ,  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                              SIGSYS,    SIGRTMIN, SIGRTMAX, SIGKILL};
  const std::string seen = sb_.Path("seen");
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    RunResult r = Qov({"secenv", "exec", "-e", "dev", "sh", "-c",
                       "ulimit -c 0; [ -s \"$qov_SECENV_DIR/kubeconfig\" ] && "
                       "echo \"$qov_SECENV_DIR\" > \"$1\"; kill -" +
                           std::to_string(sig) + " $$",
                       "sh", seen});
    EXPECT_EQ(r.signal, sig) << "status " << r.status;
    EXPECT_FALSE(r.core_dumped);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string dir = testing::ReadFileOrEmpty(seen);
    ASSERT_FALSE(dir.empty());
    EXPECT_FALSE(fs::exists(dir.substr(0, dir.size() - 1)));
    fs::remove(seen);
  }
}

// The guardian is killed first, then qov: qov notices the guardian's end and removes the
// directory at once, so that nothing is left whatever ends qov afterwards.
TEST_P(SecenvExecTest, AKilledGuardianLeavesNoSecretFiles) {
  ASSERT_NO_FATAL_FAILURE(StoreSecretFile());
  struct Case {
    const char* fault;
    const char* then;  // what ends qov after its guardian: a signal, or "" for the command
    int status;
  } cases[] = {
      {"qov killed outright after its guardian", "KILL", 128 + SIGKILL},
      {"qov told to end after its guardian", "TERM", 128 + SIGTERM},
      {"the command ending after the guardian", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string seen = sb_.Path(std::string("seen-") + c.then);
    // The command waits for a stop file; the guardian is qov's other child.
    RunResult r = Script(
        StartExec("while [ ! -e \"$1.stop\" ]; do sleep 0.02; done; exit 3", " 2> \"$1.err\"") +
            "for p in $(cat /proc/$q/task/$q/children); do\n"
            "  [ \"$p\" != \"$(cat \"$1.pid\")\" ] && kill -KILL $p\n"
            "done\n" +
            kSayGone +
            "if [ -n \"$2\" ]; then kill -\"$2\" $q; else touch \"$1.stop\"; fi\n"
            "wait $q; echo status=$?\n"
            "touch \"$1.stop\"; [ -e \"$d\" ] && echo left-at-end && rm -r \"$d\"; true",
        {seen, c.then});
    EXPECT_EQ(r.out, "had-file\ngone\nstatus=" + std::to_string(c.status) + "\n") << r.err;
    const std::string err = testing::ReadFileOrEmpty(seen + ".err");
    EXPECT_EQ(testing::Count(err, "the files are removed now\n"), 1) << err;
    EXPECT_EQ(testing::Count(err, "\n"), 1) << err;
    EXPECT_THAT(err + r.err, ::testing::Not(HasSubstr("s3cr3t")));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SecenvExecTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

}  // namespace
}  // namespace qov
