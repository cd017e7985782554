// kubectl shell end to end: the built qov, the real kubectl inside the shell it starts, talking
// to a fake API server on 127.0.0.1, and the private kubeconfig's life however qov ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_api_server.h"
#include "testing/sandbox.h"
#include "testing/tmux_session.h"

namespace qov::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class KubectlShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Serve("GET", "/api/v1/namespaces",
                  R"({"kind":"NamespaceList","apiVersion":"v1","metadata":{},"items":[)"
                  R"({"metadata":{"name":"default"}},{"metadata":{"name":"team-x"}}]})");
    server_.Serve("GET", "/api/v1/namespaces/team-x/configmaps",
                  R"({"kind":"ConfigMapList","apiVersion":"v1","metadata":{},"items":[)"
                  R"({"metadata":{"name":"in-team-x","namespace":"team-x"}}]})");
    WriteFile(kubeconfig_,
              "apiVersion: v1\nkind: Config\n"
              "clusters:\n"
              "- name: fake\n  cluster: {server: " +
                  server_.url() +
                  "}\n"
                  "- name: unused\n  cluster: {server: 'http://127.0.0.1:1'}\n"
                  "contexts:\n"
                  "- name: A\n  context: {cluster: fake, user: u, namespace: ns1}\n"
                  "- name: B\n  context: {cluster: fake, user: u}\n"
                  "current-context: A\n"
                  "users:\n- name: u\n  user: {token: t0k3n}\n- name: other\n  user: {token: x}\n",
              0600);
  }

  // A shell script run in the sandbox; "$0" is qov, then come `args`.
  RunResult Script(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"sh", "-c", script, QovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return sandbox_.RunProgram(argv);
  }

  FakeApiServer server_;
  Sandbox sandbox_;
  std::string kubeconfig_ = sandbox_.home() + "/.kube/config";
};

// Inside, the real kubectl finds only the chosen context, with the namespace given, and talks
// to the cluster in that namespace; qov's own switches change the private copy alone. The
// user's kubeconfig is the same byte for byte afterwards, and the copy is gone.
TEST_F(KubectlShellTest, KubectlInsideSeesOnlyTheChosenContext) {
  const std::string before = ReadFileOrEmpty(kubeconfig_);
  const std::string where = sandbox_.Path("where");
  RunResult r = Script(
      "\"$0\" kubectl shell B -n team-x -- sh -c '\n"
      "  echo \"$KUBECONFIG\" > \"$1\"\n"
      "  echo \"shell: $qov_KUBE_SHELL\"\n"
      "  stat -c %a \"$KUBECONFIG\" \"${KUBECONFIG%/*}\"\n"
      "  kubectl config current-context\n"
      "  kubectl config view -o \"jsonpath={.contexts[*].name} {.clusters[*].name} "
      "{.users[*].name} {..namespace}\"; echo\n"
      "  kubectl get configmaps -o name\n"
      "  \"$2\" k setns kube-system >/dev/null && kubectl config view -o "
      "\"jsonpath={..namespace}\"; "
      "echo\n"
      "  \"$2\" k usecontext A >/dev/null 2>&1 || echo \"no A here\"\n"
      "  exit 4' sh \"$1\" \"$0\"",
      {where});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.out,
            "shell: B\n"
            "600\n700\n"
            "B\n"
            "B fake u team-x\n"
            "configmap/in-team-x\n"
            "kube-system\n"
            "no A here\n");
  EXPECT_EQ(r.err, "");
  std::string file = ReadFileOrEmpty(where);
  if (!file.empty()) file.pop_back();
  ASSERT_THAT(file, HasSubstr("/qov-kube-"));
  EXPECT_FALSE(fs::exists(file.substr(0, file.rfind('/'))));
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), before);
}

// The copy stays in memory where the system offers it: the user's runtime directory when it is
// a tmpfs, else /dev/shm, and only then $TMPDIR (each a private mount, in a namespace of its own).
TEST_F(KubectlShellTest, ThePrivateCopyIsKeptInMemoryWhereOffered) {
  if (!sandbox_.CanUnshare()) GTEST_SKIP() << "no private mount namespace here";
  const std::string runtime = sandbox_.Path("runtime");
  const std::string on_disk = sandbox_.Path("disk");
  const std::string tmp = sandbox_.Path("tmp");
  for (const std::string& dir : {runtime, on_disk, tmp}) fs::create_directories(dir);
  sandbox_.SetEnv("TMPDIR", tmp);
  const std::string where =
      "\"$0\" k shell A -- sh -c 'echo \"${KUBECONFIG%/*}\" $(stat -f -c %T \"$KUBECONFIG\")'\n";
  RunResult r = sandbox_.RunProgram(
      {"unshare", "-rm", "sh", "-c",
       "mount -t tmpfs -o size=1m none \"$1\" && mount -t tmpfs -o size=1m none /dev/shm || "
       "exit 9\n"
       "XDG_RUNTIME_DIR=$1 " +
           where + "XDG_RUNTIME_DIR=$2 " + where +
           "mount --bind \"$2\" /dev/shm && XDG_RUNTIME_DIR=$2 " + where,
       QovBinary(), runtime, on_disk});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, MatchesRegex(runtime +
                                  "/qov-kube-[^/ ]+ tmpfs\n"
                                  "/dev/shm/qov-kube-[^/ ]+ tmpfs\n" +
                                  tmp + "/qov-kube-[^/ ]+ [^t].*\n"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

// KUBECONFIG naming several files: the context of the second file comes with its cluster and
// user, the credentials of files it names inlined; neither file changes.
TEST_F(KubectlShellTest, AKubeconfigListOfTwoFilesWorks) {
  const std::string second = sandbox_.Path("second/config");
  WriteFile(sandbox_.Path("second/ca.crt"), "not checked by kubectl here\n");
  WriteFile(second,
            "apiVersion: v1\nkind: Config\n"
            "clusters:\n- name: far\n  cluster: {server: " +
                server_.url() +
                ", certificate-authority: ca.crt}\n"
                "contexts:\n- name: C\n  context: {cluster: far, user: v}\n"
                "users:\n- name: v\n  user: {token: s3cond}\n",
            0600);
  sandbox_.SetEnv("KUBECONFIG", kubeconfig_ + ":" + second);
  const std::string first_before = ReadFileOrEmpty(kubeconfig_);
  const std::string second_before = ReadFileOrEmpty(second);
  RunResult r = sandbox_.Run({"k", "shell", "C", "--", "sh", "-c",
                              "kubectl config current-context; kubectl config view --raw -o "
                              "'jsonpath={.contexts[*].name} {.users[0].user.token} "
                              "{.clusters[0].cluster.certificate-authority-data}'"});
  EXPECT_EQ(r.status, 0) << r.err;
  // "not checked by kubectl here\n" in Base64.
  EXPECT_EQ(r.out, "C\nC s3cond bm90IGNoZWNrZWQgYnkga3ViZWN0bCBoZXJlCg==");
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), first_before);
  EXPECT_EQ(ReadFileOrEmpty(second), second_before);

  // Completion offers the contexts of both files.
  RunResult completion = sandbox_.Run({"__complete", "k", "shell", ""});
  EXPECT_EQ(completion.out, "A\nB\nC\n") << completion.err;
}

// Without a command the user's $SHELL runs, or /bin/sh when there is none; it reads the
// terminal (here standard input) and qov ends with its status.
TEST_F(KubectlShellTest, WithoutACommandTheUsersShellRuns) {
  const std::string my_shell = sandbox_.Path("bin/my-shell");
  WriteFile(my_shell, "#!/bin/sh\necho \"my shell with $# words\"\nexec /bin/sh\n", 0755);
  struct Case {
    const char* shell;  // nullptr: SHELL unset
    std::string out;
  } cases[] = {
      {nullptr, "A ns1\n"},
      {"", "A ns1\n"},
      {my_shell.c_str(), "my shell with 0 words\nA ns1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell == nullptr ? "unset" : c.shell);
    if (c.shell == nullptr) {
      sandbox_.UnsetEnv("SHELL");
    } else {
      sandbox_.SetEnv("SHELL", c.shell);
    }
    RunResult r = sandbox_.Run({"kubectl", "shell", "A"},
                               "echo \"$qov_KUBE_SHELL\" $(kubectl config view --minify -o "
                               "'jsonpath={..namespace}')\nexit 3\n");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// An interactive bash on a real terminal: its prompt can show the context, Ctrl-C stops what
// runs in it and never qov, and qov ends with the shell's status once it exits.
TEST_F(KubectlShellTest, AnInteractiveShellOwnsTheTerminal) {
  WriteFile(sandbox_.home() + "/.bashrc", "PS1='[$qov_KUBE_SHELL] $ '\n");
  sandbox_.SetEnv("SHELL", "/bin/bash");
  const std::string where = sandbox_.Path("where");
  TmuxSession tmux({QovBinary(), "k", "shell", "B", "-n", "team-x"}, sandbox_.env());
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor("[B] $", &screen)) << screen;
  tmux.Type("echo \"$KUBECONFIG\" > " + where +
            "; kubectl config view -o 'jsonpath=<{..namespace}>'; echo\n");
  ASSERT_TRUE(tmux.WaitFor("<team-x>", &screen)) << screen;
  tmux.Type("sleep 30; echo not-stopped\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys({"C-c"});
  tmux.Type("echo still-$qov_KUBE_SHELL\n");
  ASSERT_TRUE(tmux.WaitFor("still-B\n", &screen)) << screen;
  EXPECT_THAT(screen, ::testing::Not(HasSubstr("\nnot-stopped")));
  tmux.Type("exit 5\n");
  EXPECT_EQ(tmux.WaitExit(), 5);
  std::string file = ReadFileOrEmpty(where);
  ASSERT_THAT(file, HasSubstr("/qov-kube-"));
  EXPECT_FALSE(fs::exists(file.substr(0, file.rfind('/'))));
}

// What cannot be started or would be wrong is refused in one line, with status 1, before the
// command runs; kubectl's own reason is passed on when it cannot read the context.
TEST_F(KubectlShellTest, BadInputIsRefusedBeforeAnythingStarts) {
  WriteFile(sandbox_.Path("broken"),
            "apiVersion: v1\nkind: Config\n"
            "clusters:\n- name: fake\n  cluster: {server: 'http://127.0.0.1:1'}\n"
            "contexts:\n- name: \"D\\tE\"\n  context: {cluster: fake, user: w}\n"
            "users:\n- name: w\n  user: {client-certificate: " +
                sandbox_.Path("missing.crt") + "}\n");
  sandbox_.SetEnv("KUBECONFIG", kubeconfig_ + ":" + sandbox_.Path("broken"));
  const std::string list = kubeconfig_ + ":" + sandbox_.Path("broken");
  const std::string ran = sandbox_.Path("ran");
  struct Case {
    const char* fault;
    std::vector<std::string> words;
    std::string error;  // after the logger's prefix
  } cases[] = {
      {"a context that does not exist", {"nope"}, "Context \"nope\" does not exist in " + list},
      {"an empty context name", {""}, "Context \"\" does not exist in " + list},
      {"a namespace holding a slash",
       {"A", "-n", "team/../x"},
       R"(Invalid namespace "team/\.\./x": a namespace name holds no "/")"},
      // The tab in its name is kept in the check that it exists.
      {"a context kubectl cannot read",
       {"D\tE"},
       "Cannot read the context \"D\\\\tE\": error: open " + sandbox_.Path("missing.crt") +
           ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> words = {"k", "shell"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"--", "touch", ran});
    RunResult r = sandbox_.Run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) + c.error + "\n"));
    EXPECT_FALSE(fs::exists(ran));
  }

  // Without kubectl on PATH.
  const std::string bin = sandbox_.Path("no-kubectl");
  fs::create_directories(bin);
  fs::create_symlink("/bin/touch", bin + "/touch");
  sandbox_.SetEnv("PATH", bin);
  RunResult r = sandbox_.Run({"k", "shell", "A", "--", "touch", ran});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) +
                                  "Cannot read the context \"A\": .*kubectl.*\n"));
  EXPECT_FALSE(fs::exists(ran));
}

// Context names reach kubectl and the shell as typed: shell syntax, a leading dash (after "--"
// ends qov's flags) and printf's percent included.
TEST_F(KubectlShellTest, ContextNamesArriveAsTyped) {
  const std::string odd = "we ird'\"$HOME%s";
  WriteFile(kubeconfig_,
            "apiVersion: v1\nkind: Config\n"
            "clusters:\n- name: fake\n  cluster: {server: 'http://127.0.0.1:1'}\n"
            "contexts:\n"
            "- name: -dash\n  context: {cluster: fake, user: u}\n"
            "- name: \"we ird'\\\"$HOME%s\"\n  context: {cluster: fake, user: u}\n"
            "users:\n- name: u\n  user: {token: t}\n");
  const std::string show = "printf '[%s] ' \"$qov_KUBE_SHELL\"; kubectl config current-context";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{odd, "--", "sh", "-c", show}, "[" + odd + "] " + odd + "\n"},
      {{"--", "-dash", "--", "sh", "-c", show}, "[-dash] -dash\n"},
      {{"--", "-dash", "sh", "-c", show}, "[-dash] -dash\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> words = {"k", "shell"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = sandbox_.Run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// The command's outcome is qov's: its exit code, the signal that ended it (without a core
// file), and a shell's 127 when it cannot be found.
TEST_F(KubectlShellTest, EndsAsTheCommandEnded) {
  struct Case {
    std::vector<std::string> command;
    int status;
    int signal;
  } cases[] = {
      {{"sh", "-c", "exit 7"}, 7, 0},
      {{"sh", "-c", "ulimit -c 0; kill -TERM $$"}, 128 + SIGTERM, SIGTERM},
      {{"sh", "-c", "ulimit -c 0; kill -SEGV $$"}, 128 + SIGSEGV, SIGSEGV},
      {{"no-such-command"}, 127, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.command));
    std::vector<std::string> words = {"k", "shell", "A", "--"};
    words.insert(words.end(), c.command.begin(), c.command.end());
    RunResult r = sandbox_.Run(words);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_FALSE(r.core_dumped);
  }
}

// The guardian killed first, then qov: qov removes the kubeconfig as soon as its guardian has
// gone, so that SIGKILL afterwards leaves nothing either.
TEST_F(KubectlShellTest, AKilledGuardianLeavesNoKubeconfig) {
  const std::string seen = sandbox_.Path("seen");
  RunResult r = Script(
      "env --default-signal \"$0\" k shell B -- sh -c "
      "'echo \"$$\" > \"$1.pid\"; echo \"$KUBECONFIG\" > \"$1\"; exec sleep 30' sh \"$1\" "
      "2> \"$1.err\" & q=$!\n"
      "while [ ! -s \"$1\" ]; do sleep 0.02; done\n"
      "f=$(cat \"$1\")\n"
      "for p in $(cat /proc/$q/task/$q/children); do\n"
      "  [ \"$p\" != \"$(cat \"$1.pid\")\" ] && kill -KILL $p\n"
      "done\n"
      "i=0; while [ -e \"$f\" ] && [ $i -lt 20 ]; do sleep 0.05; i=$((i+1)); done\n"
      "[ -e \"${f%/*}\" ] && echo left || echo gone\n"
      "kill -KILL $q; wait $q; echo status=$?\n"
      "kill -KILL $(cat \"$1.pid\"); [ -e \"${f%/*}\" ] && rm -r \"${f%/*}\"; true",
      {seen});
  EXPECT_EQ(r.out, "gone\nstatus=137\n") << r.err;
  EXPECT_THAT(ReadFileOrEmpty(seen + ".err"),
              MatchesRegex(std::string(kLogPrefix) + "Warning: the process guarding .*/qov-kube-.* "
                                                     "ended; the kubeconfig is removed now\n"));
}

// Every signal that ends a process by default, sent to qov alone while the shell runs, and
// SIGKILL, which no handler sees: the private kubeconfig is gone within a second, and the
// user's is unchanged. A signal qov can catch is passed on, so the shell ends by it and qov ends
// as its shell did.
TEST_F(KubectlShellTest, NoSignalLeavesThePrivateKubeconfigBehind) {
  const std::string before = ReadFileOrEmpty(kubeconfig_);
  const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGABRT,
                         SIGSEGV, SIGINT,  SIGTERM, SIGHUP,  SIGKILL};
  for (int sig : signals) {
    const std::string name = sigabbrev_np(sig);
    SCOPED_TRACE(name);
    const std::string seen = sandbox_.Path("seen-" + name);
    // qov starts with every signal at its default action (a background job of a script would
    // have SIGINT ignored); the shell writes where the copy is and its own pid, then waits.
    RunResult r = Script(
        "ulimit -c 0\n"
        "env --default-signal \"$0\" k shell B -n team-x -- sh -c "
        "'echo \"$$\" > \"$1.pid\"; echo \"$KUBECONFIG\" > \"$1\"; exec sleep 30' sh \"$1\" & "
        "q=$!\n"
        "while [ ! -s \"$1\" ]; do sleep 0.02; done\n"
        "f=$(cat \"$1\"); grep -q 'namespace: team-x' \"$f\" && echo had-file\n"
        "kill -\"$2\" $q; wait $q; echo status=$?\n"
        "kill -0 $(cat \"$1.pid\") 2>/dev/null && echo shell-runs || echo shell-ended\n"
        "i=0; while [ -e \"${f%/*}\" ] && [ $i -lt 20 ]; do sleep 0.05; i=$((i+1)); done\n"
        "[ -e \"${f%/*}\" ] && echo left || echo gone\n"
        "kill -KILL $(cat \"$1.pid\") 2>/dev/null; true",
        {seen, name});
    // SIGKILL leaves qov no time to pass it on: the shell runs on without its kubeconfig.
    const char* shell = sig == SIGKILL ? "shell-runs" : "shell-ended";
    EXPECT_EQ(r.out, "had-file\nstatus=" + std::to_string(128 + sig) + "\n" + shell + "\ngone\n")
        << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("t0k3n")));
  }
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), before);
}

// A name holding a tab is left out: the shell would insert only what precedes the tab.
TEST_F(KubectlShellTest, CompletionListsContextsAndTheirNamespaces) {
  WriteFile(sandbox_.Path("tabbed"),
            "apiVersion: v1\nkind: Config\n"
            "contexts:\n- name: \"tab\\there\"\n  context: {cluster: fake, user: u}\n");
  sandbox_.SetEnv("KUBECONFIG", kubeconfig_ + ":" + sandbox_.Path("tabbed"));
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"k", "shell", ""}, "A\nB\n"},
      {{"k", "shell", "B", "-n", "te"}, "team-x\n"},
      {{"k", "shell", "B", "--namespace="}, "--namespace=default\n--namespace=team-x\n"},
      {{"k", "shell", "B", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> words = {"__complete"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = sandbox_.Run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
}  // namespace qov::testing
