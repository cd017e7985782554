// The kubectl group end to end: the built qov, the real kubectl on a kubeconfig in a sandbox,
// a fake API server on 127.0.0.1, and the pickers on a real terminal (a tmux pane).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testing/fake_api_server.h"
#include "testing/sandbox.h"
#include "testing/tmux_session.h"

namespace qov::testing {
namespace {

// A context name that bash, printf-style formatting and YAML would all like to change.
constexpr char kOddName[] = "we ird'\"$HOME%s";

// Each test runs qov against a kubeconfig in a sandbox home whose cluster "fake" is the in-process
// API server, then checks the effect from outside: through kubectl's and jq's reading of the
// kubeconfig, the server's request log, or the raw files. Plain commands go through the sandbox
// and yield a status and two output streams, while the pickers need a terminal and so run in a
// tmux pane driven by keys and clicks. SetUp can be called again inside a test to restore the
// starting kubeconfig.
class KubectlTest : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again, so it only overwrites routes and the kubeconfig.
  // It leaves the server's request log and the remembered contexts in ~/.qov as they are.
  void SetUp() override {
    server_.Serve("GET", "/api/v1/namespaces",
                  R"({"kind":"NamespaceList","apiVersion":"v1","metadata":{},"items":[)"
                  R"({"metadata":{"name":"default"}},{"metadata":{"name":"team a"}}]})");
    server_.Serve(
        "GET", "/api/v1/namespaces/ns1/secrets/s1",
        R"({"kind":"Secret","apiVersion":"v1","metadata":{"name":"s1","namespace":"ns1"},)"
        R"("data":{"password":"czNjciV0IHBhc3M=","empty":""}})");
    server_.Serve("GET", "/api/v1/namespaces/ns1/configmaps/cm1",
                  R"({"kind":"ConfigMap","apiVersion":"v1","metadata":{"name":"cm1"},)"
                  R"("finalizers":["example.com/a","example.com/b"]})");
    // The three contexts differ on purpose: A has a namespace, B names a cluster that is not
    // defined, and the odd one has a cluster but no namespace. In the YAML the odd name is
    // double-quoted with its inner quote escaped, and must read back as kOddName.
    WriteFile(kubeconfig_,
              std::string("apiVersion: v1\nkind: Config\n") +
                  "clusters:\n- name: fake\n  cluster: {server: " + server_.url() +
                  "}\n"
                  "contexts:\n"
                  "- name: A\n  context: {cluster: fake, user: u, namespace: ns1}\n"
                  "- name: B\n  context: {cluster: elsewhere, user: u}\n"
                  "- name: \"we ird'\\\"$HOME%s\"\n  context: {cluster: fake, user: u}\n"
                  "current-context: A\n"
                  "users:\n- name: u\n  user: {token: t}\n",
              0600);
  }

  // kubectl's own view of the kubeconfig.
  std::string Run(const std::vector<std::string>& argv) {
    RunResult r = sandbox_.RunProgram(argv);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(r.status, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  std::string CurrentContext() { return Run({"kubectl", "config", "current-context"}); }
  std::string CurrentNamespace() {
    // The `// ""` makes an unset namespace an empty string, so tests can tell "no namespace" from
    // one written out as "default".
    return Run({"bash", "-c",
                "kubectl config view -o json | jq -r '.\"current-context\" as $c | "
                ".contexts[] | select(.name == $c) | .context.namespace // \"\"'"});
  }

  // A PATH with bash and nothing else.
  void HideKubectl() {
    // bash stays reachable because the command lines run through it; what fails is then bash
    // looking for kubectl, with status 127. Call it once per test: create_symlink throws if the
    // link exists.
    std::string bin = sandbox_.Path("bash-only");
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink("/bin/bash", bin + "/bash");
    sandbox_.SetEnv("PATH", bin);
  }

  // TmuxSession takes a whole command line, whereas sandbox_.Run takes only the words after the
  // program, so the binary is put in front here.
  std::vector<std::string> Qov(std::vector<std::string> words) {
    words.insert(words.begin(), QovBinary());
    return words;
  }

  FakeApiServer server_;
  Sandbox sandbox_;
  // Must stay declared after `sandbox_`, since members are initialized in declaration order and
  // this one reads the sandbox's home.
  std::string kubeconfig_ = sandbox_.home() + "/.kube/config";
};

// B starts without a namespace, so the names read back later can only have come from setns acting
// on the context that usecontext chose.
TEST_F(KubectlTest, UseContextAndSetNamespaceChangeTheKubeconfig) {
  RunResult r = sandbox_.Run({"kubectl", "usecontext", "B"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Switched to context \"B\".\n");
  EXPECT_EQ(CurrentContext(), "B");

  r = sandbox_.Run({"k", "setns", "team-x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CurrentNamespace(), "team-x");

  // "ns" belongs to setns, which comes before the namespace picker.
  r = sandbox_.Run({"k", "ns", "team-y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CurrentNamespace(), "team-y");
  // Setting a namespace must leave the current context alone.
  EXPECT_EQ(CurrentContext(), "B");
}

// "-" goes back to the context or namespace switched away from, and "-" again returns; what was
// left is kept per kubeconfig file beside the settings.
TEST_F(KubectlTest, DashGoesBackAndForth) {
  const std::string previous = sandbox_.home() + "/.qov/kube-previous.json";
  struct Step {
    std::vector<std::string> words;
    std::string context, ns;
  };
  // The steps share one kubeconfig and one state file, so each row starts where the one before
  // ended and their order matters. For example "setns team-x" leaves ns1, the next "-" returns to
  // ns1 and remembers team-x, and the "-" after that returns to team-x. B had no namespace before
  // team-y, so going back there writes "default" rather than unsetting it. The last row shows that
  // A's remembered team-x survived the visit to B.
  const std::vector<Step> steps = {
      {{"k", "usecontext", "B"}, "B", ""},
      {{"k", "usecontext", "-"}, "A", "ns1"},
      {{"k", "usec", "-"}, "B", ""},
      {{"k", "usecontext", "-"}, "A", "ns1"},
      {{"k", "setns", "team-x"}, "A", "team-x"},
      {{"k", "setns", "-"}, "A", "ns1"},
      {{"k", "ns", "-"}, "A", "team-x"},
      {{"k", "setn", "-"}, "A", "ns1"},
      // Each context keeps its own: B has left no namespace yet.
      {{"k", "usecontext", "B"}, "B", ""},
      {{"k", "setns", "team-y"}, "B", "team-y"},
      {{"k", "setns", "-"}, "B", "default"},
      {{"k", "usecontext", "-"}, "A", "ns1"},
      {{"k", "setns", "-"}, "A", "team-x"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.words));
    RunResult r = sandbox_.Run(step.words);
    EXPECT_EQ(r.status, 0) << r.err;
    // A failure to remember shows up as a warning with status 0, so the empty error output is what
    // proves each step was recorded.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CurrentContext(), step.context);
    EXPECT_EQ(CurrentNamespace(), step.ns);
  }
  EXPECT_EQ(FileMode(previous), 0600u);
  // The steps end on A having come from B, so completion offers "-" first, with B after the tab as
  // the context it would go to.
  RunResult completion = sandbox_.Run({"__complete", "k", "usecontext", ""});
  EXPECT_EQ(completion.out, std::string("-\tB\nA\nB\n") + kOddName + "\n");

  // Another kubeconfig file remembers nothing yet.
  std::string other = sandbox_.Path("other-config");
  // The copy has the same contents as the original, so only its path can explain why nothing is
  // remembered for it.
  std::filesystem::copy_file(kubeconfig_, other);
  sandbox_.SetEnv("KUBECONFIG", other);
  RunResult r = sandbox_.Run({"k", "usecontext", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err,
              ::testing::MatchesRegex(std::string(kLogPrefix) +
                                      "no previous context to go back to for " + other + "\n"));
}

TEST_F(KubectlTest, DashWithNothingRememberedChangesNothing) {
  const std::string previous = sandbox_.home() + "/.qov/kube-previous.json";
  const std::string before = ReadFileOrEmpty(kubeconfig_);
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The namespace message names the context as well as the file, because namespaces are remembered
  // for each context separately.
  const std::vector<Case> cases = {
      {{"k", "usecontext", "-"}, "no previous context to go back to for " + kubeconfig_},
      {{"k", "ns", "-"}, "no previous namespace to go back to for the context A of " + kubeconfig_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunResult r = sandbox_.Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(kLogPrefix) + c.error + "\n"));
  }
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), before);
  // A "-" that fails must not create the state file either.
  EXPECT_FALSE(std::filesystem::exists(previous));

  // A file not in the form we write is reported and left as it is.
  WriteFile(previous, "not json", 0600);
  RunResult r = sandbox_.Run({"k", "usecontext", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::HasSubstr(previous + ": not in the form this program writes"));
  // Switching still succeeds when the state file cannot be used: kubectl has done its part, so the
  // loss is a warning and not an error.
  r = sandbox_.Run({"k", "usecontext", "B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(CurrentContext(), "B");
  EXPECT_THAT(r.err, ::testing::HasSubstr("Warning: could not remember A for going back: "));
  EXPECT_EQ(ReadFileOrEmpty(previous), "not json");
}

// A hostile kube-previous.json is refused like every file of ours, with one line naming it: the
// switch itself stands (kubectl made it) and is told it could not be remembered, going back
// fails with status 1, and the file stays as it was, with nothing left beside it.
TEST_F(KubectlTest, AHostilePreviousFileIsRefusedAndKept) {
  const std::string previous = sandbox_.home() + "/.qov/kube-previous.json";
  // Builds well-formed JSON whose only oddity is depth. nested(2) gives {"<kubeconfig>":
  // {"context": "B", "more": {"a":{"a":"x"}}}}, two levels more than `depth`. The entry for this
  // kubeconfig does name a context, so a reader without a limit would have something to go back
  // to.
  auto nested = [&](int depth) {
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "{\"a\":";
    deep += "\"x\"" + std::string(static_cast<size_t>(depth), '}');
    return "{\"" + kubeconfig_ + "\": {\"context\": \"B\", \"more\": " + deep + "}}\n";
  };
  const std::string form = ": not in the form this program writes";
  // The texts are all balanced JSON, so each must be refused for its depth, its kind of value or
  // its size, not for a syntax error. The last holds 2 << 20 = 2,097,152 filler characters, twice
  // the 1 MiB limit.
  struct Case {
    const char* fault;
    std::string text;
    std::string error;  // after the file's name
  } cases[] = {
      {"deep_nesting_crashes_after_the_switch", nested(100000),
       form + " (nested deeper than 8 levels)"},
      {"deep_nesting_rewritten_as_72_mb", nested(6000), form + " (nested deeper than 8 levels)"},
      {"deep_arrays_built_whole",
       "{\"" + kubeconfig_ + "\": " + std::string(50000, '[') + std::string(50000, ']') + "}",
       form + " (a value that is neither an object nor a string)"},
      {"larger_than_any_real_one_read_whole",
       "{\"" + kubeconfig_ + "\": {\"context\": \"B\", \"x\": \"" + std::string(2 << 20, 'x') +
           "\"}}",
       ": file too large (more than 1 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // kubectl is called directly so that qov neither reads nor writes the state file here. From
    // the second case on, the kubeconfig is still at B from the case before.
    Run({"kubectl", "config", "use-context", "A"});
    WriteFile(previous, c.text, 0600);
    // The size limit is hit while reading, so that message has "read " before the file's name; the
    // other errors start with the name itself.
    const std::string where =
        c.error.starts_with(": file too large") ? "read " + previous : previous;

    RunResult r = sandbox_.Run({"k", "usecontext", "B"});
    // Cut to 300 characters so that a failure which echoes the huge input stays readable.
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_EQ(CurrentContext(), "B");
    // `[^\n]*\n` allows exactly one line, however long the refused file was.
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(kLogPrefix) +
                                               "Warning: could not remember A for going back: "
                                               "[^\n]*\n"));
    EXPECT_THAT(r.err, ::testing::EndsWith(where + c.error + "\n"));

    r = sandbox_.Run({"k", "usecontext", "-"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(kLogPrefix) + "[^\n]*\n"));
    EXPECT_THAT(r.err, ::testing::EndsWith(where + c.error + "\n"));
    EXPECT_EQ(CurrentContext(), "B");

    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, up to
    // megabytes of them.
    EXPECT_TRUE(ReadFileOrEmpty(previous) == c.text);
    EXPECT_THAT(Listing(sandbox_.home() + "/.qov"),
                ::testing::ElementsAre(".settings.yaml.lock", "aliases.yaml", "kube-previous.json",
                                       "settings.yaml"));
  }
}

// What is remembered belongs to one file, however it is named: a relative KUBECONFIG names a
// different file in each directory, and a link (to the file or to its directory) the same one.
TEST_F(KubectlTest, PreviousContextsBelongToTheFileNotItsName) {
  const std::string one = sandbox_.Path("one");
  const std::string two = sandbox_.Path("two");
  // Both copies are called "config", so the relative KUBECONFIG below means one or the other
  // depending only on the working directory.
  for (const std::string& dir : {one, two}) {
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(kubeconfig_, dir + "/config");
  }
  std::filesystem::create_directory_symlink(one, sandbox_.Path("one-link"));

  // In one/, A is left for B.
  sandbox_.SetEnv("KUBECONFIG", "config");
  RunResult r = sandbox_.Run({"k", "usecontext", "B"}, "", one);
  // Fatal, because everything after it relies on this switch having been made and remembered.
  ASSERT_EQ(r.status, 0) << r.err;

  // relative_kubeconfig_shares_the_state: two/config has switched nowhere.
  r = sandbox_.Run({"k", "usecontext", "-"}, "", two);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("no previous context to go back to for config\n"));
  // --kubeconfig takes precedence over the KUBECONFIG variable, so this reads two/config itself
  // and shows that the refused "-" left it on A.
  EXPECT_EQ(Run({"kubectl", "--kubeconfig", two + "/config", "config", "current-context"}), "A");

  // link_to_the_directory_splits_the_state: one-link/config is one/config.
  sandbox_.SetEnv("KUBECONFIG", sandbox_.Path("one-link") + "/config");
  // The switch was remembered when the file was called "config" from inside one/. Finding it
  // through the link shows that both names lead to the same entry.
  r = sandbox_.Run({"k", "usecontext", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Run({"kubectl", "--kubeconfig", one + "/config", "config", "current-context"}), "A");

  // The state is kept under the file's own name.
  std::string state = ReadFileOrEmpty(sandbox_.home() + "/.qov/kube-previous.json");
  // The expected path goes through canonical() because the sandbox's own path may contain links.
  EXPECT_THAT(state,
              ::testing::HasSubstr("\"" + std::filesystem::canonical(one).string() + "/config\""));
  // The quotes on both sides matter: they match only a bare "config" stored as it was typed, not a
  // full path that ends in /config.
  EXPECT_THAT(state, ::testing::Not(::testing::HasSubstr("\"config\"")));
}

TEST_F(KubectlTest, GetContextsAppendsExtraWords) {
  RunResult all = sandbox_.Run({"k", "getcontexts"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("CURRENT"), std::string::npos);
  EXPECT_NE(all.out.find(kOddName), std::string::npos);

  // kubectl config get-contexts A B: only those two rows.
  RunResult two = sandbox_.Run({"k", "getc", "A", "B"});
  EXPECT_EQ(two.status, 0) << two.err;
  // The blanks around the letter make this match a table cell; a bare "A" would also be found in
  // headings such as NAME.
  EXPECT_NE(two.out.find(" A "), std::string::npos) << two.out;
  EXPECT_NE(two.out.find(" B "), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find(kOddName), std::string::npos) << two.out;

  // kubectl's own flags pass through too.
  RunResult names = sandbox_.Run({"k", "getctx", "-o", "name"});
  EXPECT_EQ(names.status, 0) << names.err;
  EXPECT_EQ(names.out, std::string("A\nB\n") + kOddName + "\n");
}

TEST_F(KubectlTest, ArgumentCountsAreCheckedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // The table covers exact counts and an upper limit, missed from both sides. Only the start of
  // the error output is fixed, so more text may follow the message.
  const std::vector<Case> cases = {
      {{"k", "usecontext"}, "accepts 1 arg(s), received 0"},
      {{"k", "usecontext", "A", "B"}, "accepts 1 arg(s), received 2"},
      {{"k", "ns"}, "accepts 1 arg(s), received 0"},
      {{"k", "setns", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"k", "delfin", "ns1"}, "accepts 2 arg(s), received 1"},
      {{"k", "getsecret", "a", "b", "c"}, "accepts at most 2 arg(s), received 3"},
  };
  const std::string before = ReadFileOrEmpty(kubeconfig_);
  for (const Case& c : cases) {
    RunResult r = sandbox_.Run(c.words);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_TRUE(r.err.starts_with("Error: " + c.message + "\n")) << r.err;
    EXPECT_EQ(r.out, "") << c.message;
  }
  // SetUp only registers routes, so one entry in the log would mean that a refused command had
  // reached the server.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), before);
}

TEST_F(KubectlTest, FailingLinesPassKubectlsStatusThrough) {
  RunResult r = sandbox_.Run({"k", "usec", "nope"});
  EXPECT_EQ(r.status, 1);
  // qov's own line goes to standard output while kubectl's reason, which names the context, stays
  // on standard error.
  EXPECT_EQ(r.out, "Error running bash: exit status 1\n");
  EXPECT_NE(r.err.find("nope"), std::string::npos) << r.err;
  EXPECT_EQ(CurrentContext(), "A");

  HideKubectl();
  r = sandbox_.Run({"k", "usec", "B"});
  // 127 is the shell's status for a command it cannot find, and it comes through unchanged instead
  // of being turned into 1.
  EXPECT_EQ(r.status, 127);
  EXPECT_EQ(r.out, "Error running bash: exit status 127\n");
}

TEST_F(KubectlTest, GetSecretDecodesTheValues) {
  // The keys come out sorted, though the server sends password first. The '%' would be damaged if
  // a value were used as a format string, and the empty value still gets its line.
  const std::string decoded = "empty: \npassword: s3cr%t pass\n";
  RunResult two = sandbox_.Run({"k", "getsecret", "ns1", "s1"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, decoded);
  // One argument: the secret in the current context's namespace (ns1).
  RunResult one = sandbox_.Run({"k", "gsec", "s1"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, decoded);
  int secret_reads = 0;
  for (const auto& request : server_.requests()) {
    // The comparison adds 1 or 0, so this counts the reads of s1: one from each form of the
    // command.
    secret_reads += request.Path() == "/api/v1/namespaces/ns1/secrets/s1";
  }
  EXPECT_EQ(secret_reads, 2);

  // With no arguments the command is a silent success; the unchanged count shows that not even
  // discovery was asked for.
  size_t requests = server_.requests().size();
  RunResult none = sandbox_.Run({"k", "getsecret"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_EQ(server_.requests().size(), requests);
}

TEST_F(KubectlTest, RemoveFinalizersPatchesTheObjectOrFinalizesTheNamespace) {
  // Replaces the empty group list that the server starts with, since kubectl must discover apps/v1
  // before it can resolve "deployments".
  server_.Serve("GET", "/apis",
                R"({"kind":"APIGroupList","apiVersion":"v1","groups":[{"name":"apps",)"
                R"("versions":[{"groupVersion":"apps/v1","version":"v1"}],)"
                R"("preferredVersion":{"groupVersion":"apps/v1","version":"v1"}}]})");
  server_.Serve("GET", "/apis/apps/v1",
                R"({"kind":"APIResourceList","apiVersion":"v1","groupVersion":"apps/v1",)"
                R"("resources":[{"name":"deployments","singularName":"deployment",)"
                R"("namespaced":true,"kind":"Deployment","verbs":["get","patch"]}]})");
  server_.Serve("GET", "/apis/apps/v1/namespaces/ns1/deployments/d1",
                R"({"kind":"Deployment","apiVersion":"apps/v1","metadata":{"name":"d1",)"
                R"("namespace":"ns1","finalizers":["example.com/x"]}})");
  // The reply lacks the finalizer that the GET shows, so kubectl sees a changed object and prints
  // plain "patched".
  server_.Serve("PATCH", "/apis/apps/v1/namespaces/ns1/deployments/d1",
                R"({"kind":"Deployment","apiVersion":"apps/v1",)"
                R"("metadata":{"name":"d1","namespace":"ns1"}})");
  // This namespace has finalizers in both metadata and spec; the ones in spec are what the
  // finalize request must empty.
  server_.Serve("GET", "/api/v1/namespaces/stuck",
                R"({"kind":"Namespace","apiVersion":"v1","metadata":{"name":"stuck",)"
                R"("finalizers":["example.com/x"]},"spec":{"finalizers":["kubernetes"]},)"
                R"("status":{"phase":"Terminating"}})");

  // Takes a new copy of the log at each call, so it sees requests made since the last one.
  auto requests_to = [&](const std::string& method, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (const auto& request : server_.requests()) {
      if (request.method == method && request.Path() == path) found.push_back(request);
    }
    return found;
  };

  RunResult deployment = sandbox_.Run({"k", "patchfinalizezrs", "ns1", "deployments/d1"});
  EXPECT_EQ(deployment.status, 0) << deployment.err;
  EXPECT_EQ(deployment.out, "deployment.apps/d1 patched\n");
  auto patches = requests_to("PATCH", "/apis/apps/v1/namespaces/ns1/deployments/d1");
  ASSERT_EQ(patches.size(), 1u);
  // In a merge patch null deletes the field, so this clears the whole list without knowing what
  // was in it.
  EXPECT_EQ(patches[0].body, R"({"metadata":{"finalizers":null}})");

  // Namespaces do not live in a namespace, so the first word has no effect here.
  RunResult ns = sandbox_.Run({"k", "delfin", "ignored", "namespace/stuck"});
  EXPECT_EQ(ns.status, 0) << ns.err;
  // No route is set for this PUT; the server answers it by sending the body back.
  auto finalize = requests_to("PUT", "/api/v1/namespaces/stuck/finalize");
  ASSERT_EQ(finalize.size(), 1u);
  // The body is passed as $1, after "-" as $0, so the shell never parses the JSON's quotes.
  RunResult spec =
      sandbox_.RunProgram({"bash", "-c", "jq -c '[.metadata.name, .spec.finalizers]' <<<\"$1\"",
                           "-", finalize[0].body});
  EXPECT_EQ(spec.out, "[\"stuck\",[]]\n") << finalize[0].body;

  struct Missing {
    std::vector<std::string> words;
    std::string err_part;
  };
  // The first two objects have no route and get the server's 404, while "nosuchkind" is in no
  // discovery document, so kubectl rejects the word itself.
  const std::vector<Missing> missing = {
      {{"k", "patchfin", "ns1", "deployments/nope"}, "NotFound"},
      {{"k", "patchfin", "ns1", "ns/nope"}, "NotFound"},
      {{"k", "patchfin", "ns1", "nosuchkind/x"}, "nosuchkind"},
  };
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.words.back());
    RunResult r = sandbox_.Run(m.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error running bash: exit status 1\n");
    EXPECT_NE(r.err.find(m.err_part), std::string::npos) << r.err;
  }
  // The server would answer a stray PUT with 200, so only the log can show that none was sent for
  // a namespace that could not be read.
  EXPECT_TRUE(requests_to("PUT", "/api/v1/namespaces/nope/finalize").empty());
}

TEST_F(KubectlTest, CompletionListsContextsAndNamespaces) {
  RunResult contexts = sandbox_.Run({"__complete", "kubectl", "usecontext", ""});
  EXPECT_EQ(contexts.status, 0) << contexts.err;
  // There is no "-" line at the top, as nothing has been left yet in this sandbox.
  EXPECT_EQ(contexts.out, std::string("A\nB\n") + kOddName + "\n");

  // Of the two namespaces only "team a" begins with "te"; its blank is printed as it is.
  RunResult namespaces = sandbox_.Run({"__complete", "k", "setns", "te"});
  EXPECT_EQ(namespaces.status, 0) << namespaces.err;
  EXPECT_EQ(namespaces.out, "team a\n");

  // Completion must stay quiet when kubectl is missing, so it ends with status 0 and no
  // candidates.
  HideKubectl();
  RunResult without = sandbox_.Run({"__complete", "k", "setns", ""});
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.out, "");
}

// The list opens on its first item and marks none; the chosen line runs while the list still
// holds the terminal (kubectl sees the terminal in the list's modes), then the list stops.
TEST_F(KubectlTest, ContextPickerShowsTheContextsAndSwitches) {
  // Looked up before the stub exists: the stub has the same name and must be given the real
  // program's full path.
  auto kubectl = platform::FindExecutable("kubectl");
  ASSERT_TRUE(kubectl);
  const std::string modes = sandbox_.Path("terminal-modes");
  // The stub appends the terminal's modes at every kubectl call and then becomes the real kubectl,
  // so arguments and exit status are unaffected.
  sandbox_.AddStub("kubectl", "#!/bin/bash\nstty -a </dev/tty >>'" + modes + "'\nexec " + *kubectl +
                                  " \"$@\"\n");
  TmuxSession tmux(Qov({"kubectl", "context", "ignored", "words"}), sandbox_.env());
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
  // "Press to exit" has 13 characters, and the 14th taken is its newline, so this compares all the
  // text down to the last item. B's second line is blank because its cluster has no entry and so
  // no address.
  EXPECT_EQ(screen.substr(0, screen.find("Press to exit") + 14),
            "    A\n"
            "    " +
                server_.url() +
                " (ns: ns1)\n"
                "    B\n"
                "\n"
                "    " +
                kOddName +
                "\n"
                "    " +
                server_.url() +
                " (ns: )\n"
                "(q) Exit\n"
                "    Press to exit\n");
  tmux.Keys({"Down", "Enter"});
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_FALSE(tmux.AlternateScreen());
  EXPECT_EQ(CurrentContext(), "B");
  std::string seen = ReadFileOrEmpty(modes);
  // stty puts '-' before a mode that is off. Had the list given the terminal back before running
  // kubectl, these would read "icanon" and "echo".
  EXPECT_THAT(seen, ::testing::HasSubstr(" -icanon ")) << seen;
  EXPECT_THAT(seen, ::testing::HasSubstr(" -echo ")) << seen;
}

// A context or namespace whose name begins with '-' is a name to kubectl, not a flag, both when
// typed to the shortcuts (after "--", as for any of our commands) and when chosen in a picker.
TEST_F(KubectlTest, NamesBeginningWithADashAreNames) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> keys;  // empty: not a picker
    std::string context;
    std::string ns;
  };
  // In the shortcuts the first "--" ends qov's own flags, and the name must then reach kubectl
  // without being taken for a flag there. In the picker rows the dash name is the second entry,
  // one Down from the top.
  const Case cases[] = {
      {"use-context shortcut", {"k", "usecontext", "--", "-dash"}, {}, "-dash", ""},
      {"use-context shortcut, --x", {"k", "usectx", "--", "--x"}, {}, "--x", ""},
      {"set-namespace shortcut", {"k", "setns", "--", "-dash"}, {}, "A", "-dash"},
      {"context picker", {"k", "ctx"}, {"Down", "Enter"}, "-dash", ""},
      {"namespace picker", {"k", "n"}, {"Down", "Enter"}, "A", "-dash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the current context to A; the route and the kubeconfig are then replaced with ones
    // that hold the dash names.
    SetUp();
    server_.Serve("GET", "/api/v1/namespaces",
                  R"({"kind":"NamespaceList","apiVersion":"v1","metadata":{},"items":[)"
                  R"({"metadata":{"name":"default"}},{"metadata":{"name":"-dash"}}]})");
    WriteFile(kubeconfig_,
              "apiVersion: v1\nkind: Config\nclusters:\n- name: fake\n  cluster: {server: " +
                  server_.url() +
                  "}\ncontexts:\n"
                  "- name: A\n  context: {cluster: fake, user: u, namespace: ns1}\n"
                  "- name: '-dash'\n  context: {cluster: fake, user: u}\n"
                  "- name: '--x'\n  context: {cluster: fake, user: u}\n"
                  "current-context: A\nusers:\n- name: u\n  user: {token: t}\n",
              0600);
    if (c.keys.empty()) {
      RunResult r = sandbox_.Run(c.words);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      TmuxSession tmux(Qov(c.words), sandbox_.env());
      ASSERT_TRUE(tmux.WaitFor("Press to exit"));
      tmux.Keys(c.keys);
      EXPECT_EQ(tmux.WaitExit(), 0);
    }
    EXPECT_EQ(CurrentContext(), c.context);
    EXPECT_EQ(CurrentNamespace(), c.ns);
  }
}

TEST_F(KubectlTest, PickersChooseWithKeysAndTheMouse) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::function<void(TmuxSession&)> choose;
    std::string context;
    std::string ns;
  };
  // Keys act on the starting screen, whose highlight is on the first entry. For the click, the
  // screen's lines from 0 are A, A's server and B, so the 2 in Click(6, 2) is B's line.
  const std::vector<Case> cases = {
      {"q leaves everything as it was",
       {"k", "ctx"},
       [](TmuxSession& t) { t.Keys({"q"}); },
       "A",
       "ns1"},
      {"a click on the second context", {"k", "c"}, [](TmuxSession& t) { t.Click(6, 2); }, "B", ""},
      {"the odd name reaches kubectl exactly",
       {"k", "context"},
       [](TmuxSession& t) {
         // Two steps down from A: past B to the odd name, which is third.
         t.Keys({"j", "j", "Enter"});
       },
       kOddName,
       ""},
      {"a namespace with a blank",
       {"k", "n"},
       [](TmuxSession& t) {
         t.Keys({"Down", "Enter"});
       },
       "A",
       "team a"},
      {"q in the namespace picker",
       {"k", "namespace", "extra"},
       [](TmuxSession& t) { t.Keys({"q"}); },
       "A",
       "ns1"},
      {"- after context is a word like any other: the list shows",
       {"k", "context", "-"},
       [](TmuxSession& t) {
         // If "-" were read as "the previous one" no list would open, and the wait for its last
         // line would fail.
         t.Keys({"Down", "Enter"});
       },
       "B",
       ""},
      {"- after namespace too",
       {"k", "n", "-"},
       [](TmuxSession& t) {
         t.Keys({"Down", "Enter"});
       },
       "A",
       "team a"},
      {"q leaves with the filter line open",
       {"k", "ctx"},
       [](TmuxSession& t) {
         // The q after "/x" must quit rather than become part of the filter, so the kubeconfig
         // stays on A.
         t.Type("/x");
         t.Keys({"q"});
       },
       "A",
       "ns1"},
      {"j moves with the filter line open",
       {"k", "ctx"},
       [](TmuxSession& t) {
         t.Type("/");
         // Here j moves from A to B instead of filtering for names that contain a "j".
         t.Keys({"j", "Enter"});
       },
       "B",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh kubeconfig
    TmuxSession tmux(Qov(c.words), sandbox_.env());
    ASSERT_TRUE(tmux.WaitFor("Press to exit"));
    c.choose(tmux);
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_FALSE(tmux.AlternateScreen());
    // Mouse reporting left on would make later clicks in the pane send escape sequences to
    // whatever runs there next.
    EXPECT_FALSE(tmux.MouseReporting());
    EXPECT_EQ(CurrentContext(), c.context);
    EXPECT_EQ(CurrentNamespace(), c.ns);
  }
}

// With --current the pickers open on the current context or namespace, marked; a choice there
// is remembered for "-". Without it they open on the first entry and mark none.
TEST_F(KubectlTest, PickersOpenOnTheCurrentEntryAndMarkItWhenAsked) {
  // Starting on B makes the first entry and the current one different, so the two ways of opening
  // can be told apart by what Enter chooses.
  ASSERT_EQ(sandbox_.Run({"k", "usecontext", "B"}).status, 0);
  {
    TmuxSession tmux(Qov({"k", "context"}), sandbox_.env());
    std::string screen;
    ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
    EXPECT_EQ(screen.find('*'), std::string::npos) << screen;
    tmux.Keys({"Enter"});  // the highlight is on A
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_EQ(CurrentContext(), "A");
  }
  // The block above ended on A, so B is made current again.
  ASSERT_EQ(sandbox_.Run({"k", "usecontext", "B"}).status, 0);
  {
    TmuxSession tmux(Qov({"k", "context", "--current"}), sandbox_.env());
    std::string screen;
    ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
    // The mark takes the place of two of the four blanks of indentation, so names stay aligned.
    EXPECT_TRUE(screen.starts_with("    A\n    " + server_.url() + " (ns: ns1)\n  * B\n\n    " +
                                   kOddName + "\n"))
        << screen;
    tmux.Keys({"Enter"});  // the highlight is on B
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_EQ(CurrentContext(), "B");
  }
  ASSERT_EQ(sandbox_.Run({"k", "usecontext", "A"}).status, 0);
  ASSERT_EQ(sandbox_.Run({"k", "setns", "team a"}).status, 0);
  {
    TmuxSession tmux(Qov({"k", "namespace", "--current"}), sandbox_.env());
    std::string screen;
    ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
    EXPECT_TRUE(screen.starts_with("    default\n\n  * team a\n\n(q) Exit\n")) << screen;
    // The list opens on "team a", the second entry, so Up reaches "default"; from the first entry
    // it could not show where the list had opened.
    tmux.Keys({"Up", "Enter"});
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_EQ(CurrentNamespace(), "default");
  }
  // Going back to "team a" works only if the picker recorded the namespace it left.
  RunResult back = sandbox_.Run({"k", "setns", "-"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(CurrentNamespace(), "team a");
}

// Only the command word "-" means the previous one: a context named "-" is chosen as any other.
TEST_F(KubectlTest, AContextNamedDashIsChosenInThePicker) {
  // Neither context's cluster is defined, which is enough here: choosing a context only reads and
  // changes the kubeconfig.
  WriteFile(kubeconfig_,
            "apiVersion: v1\nkind: Config\ncontexts:\n"
            "- name: A\n  context: {cluster: c, user: u}\n"
            "- name: \"-\"\n  context: {cluster: c, user: u}\n"
            "current-context: A\n",
            0600);
  TmuxSession tmux(Qov({"k", "context"}), sandbox_.env());
  ASSERT_TRUE(tmux.WaitFor("Press to exit"));
  tmux.Keys({"Down", "Enter"});
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(CurrentContext(), "-");
  // Typed as a command word, "-" returns to A. Had it been taken as a name, the current context
  // would still be "-".
  RunResult back = sandbox_.Run({"k", "usecontext", "-"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(CurrentContext(), "A");
}

// A thousand contexts: a list forty times the screen, names of three digits that only one name
// holds in order. The time it takes at 10,000 is measured in bench/kubeconfig.
TEST_F(KubectlTest, TypingFiltersAThousandContexts) {
  RunResult generated = sandbox_.RunProgram(
      {"python3", QOV_SOURCE_DIR "/bench/kubeconfig/generate_kubeconfig.py", kubeconfig_, "1000"});
  ASSERT_EQ(generated.status, 0) << generated.err;
  TmuxSession tmux(Qov({"k", "context", "--current"}), sandbox_.env());
  std::string screen;
  // It opens on the current context, context-500.
  bool shown = tmux.WaitFor("  * context-500\n", &screen);
  ASSERT_TRUE(shown) << screen;

  // Splits the pane into lines without an extra empty one at the end: "a\nb\n" gives two rows, and
  // so does "a\nb".
  auto rows = [&] {
    std::vector<std::string> lines;
    std::string text = tmux.Capture();
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  };

  // The name's distinctive characters bring it to the top, over scattered matches.
  tmux.Type("876");
  ASSERT_TRUE(tmux.WaitFor("/876", &screen)) << screen;
  auto lines = rows();
  EXPECT_EQ(lines.front(), "    context-876") << screen;
  // Index 23 is the bottom line of a 24-line screen, where the filter is shown.
  EXPECT_EQ(lines.at(23), "/876") << screen;

  // A resize while filtering draws the filtered list and the filter line at the new bottom.
  tmux.Resize(60, 12);
  ASSERT_TRUE(tmux.WaitFor("\n/876", &screen));
  // The old screen also contains "/876" at the start of a line, so the wait above can succeed
  // before the resize takes effect. This waits for 12 rows, at most 50 times 20 ms, or one second.
  for (int i = 0; i < 50 && rows().size() != 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  lines = rows();
  ASSERT_EQ(lines.size(), 12u) << tmux.Capture();
  EXPECT_EQ(lines.front(), "    context-876");
  EXPECT_EQ(lines.back(), "/876");

  // Esc: every context again, the one found still highlighted among its neighbours.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("    context-875\n", &screen)) << screen;
  EXPECT_EQ(screen.find("/876"), std::string::npos) << screen;

  // Backspace widens; Enter switches to the best match of what is left.
  tmux.Type("/ctx-4321");
  ASSERT_TRUE(tmux.WaitFor("/ctx-4321  (no match)", &screen)) << screen;
  tmux.Keys({"BSpace"});
  // The newline straight after the text shows that the "(no match)" note has gone. "ctx-432"
  // matches "context-432" because its characters appear there in that order.
  ASSERT_TRUE(tmux.WaitFor("\n/ctx-432\n", &screen)) << screen;
  EXPECT_TRUE(screen.find("/ctx-432\n") != std::string::npos);
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(CurrentContext(), "context-432");
}

TEST_F(KubectlTest, NamespacePickerListsWhatKubectlReports) {
  TmuxSession tmux(Qov({"k", "n"}), sandbox_.env());
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor("Press to exit", &screen));
  // Namespaces have nothing to show on their second line, so it is blank under each name.
  EXPECT_TRUE(screen.starts_with("    default\n\n    team a\n\n(q) Exit\n    Press to exit\n"))
      << screen;
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST_F(KubectlTest, AFailingChoiceEndsWithItsStatusOnTheNormalScreen) {
  TmuxSession tmux(Qov({"k", "context"}), sandbox_.env());
  ASSERT_TRUE(tmux.WaitFor("Press to exit"));
  // The kubeconfig goes away between listing and choosing: use-context fails.
  ASSERT_TRUE(std::filesystem::remove(kubeconfig_));
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitExit(), 1);
  EXPECT_FALSE(tmux.AlternateScreen());
  // The message is looked for after the alternate screen has been left, where the user can still
  // read it.
  EXPECT_TRUE(tmux.WaitFor("Error running bash: exit status 1"));
}

TEST_F(KubectlTest, PickersWithoutATerminalOrInputReportAndRunNothing) {
  const std::string before = ReadFileOrEmpty(kubeconfig_);
  // Run gives the command no terminal, so the list cannot open. This error goes to standard error,
  // whereas the kubeconfig errors below go to standard output.
  RunResult piped = sandbox_.Run({"k", "context"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Error showing the list: standard input is not a terminal\n");
  EXPECT_EQ(ReadFileOrEmpty(kubeconfig_), before);

  std::filesystem::remove(kubeconfig_);
  // There is still no terminal here, yet the kubeconfig is what gets reported: it is read before
  // the list tries to open.
  RunResult missing = sandbox_.Run({"k", "ctx"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "Error reading kubeconfig: kubeconfig file not found at " + kubeconfig_ + "\n");

  // This is valid YAML whose nesting does not fit what is expected under `colors`, so it fails
  // when decoded and not when parsed.
  WriteFile(kubeconfig_, "preferences: {colors: {a: b}}\n");
  RunResult malformed = sandbox_.Run({"k", "ctx"});
  EXPECT_EQ(malformed.status, 1);
  EXPECT_TRUE(
      malformed.out.starts_with("Error reading kubeconfig: failed to unmarshal kubeconfig: "))
      << malformed.out;
}

// When kubectl cannot list the namespaces, our line is followed by kubectl's own reason on
// standard error, and no list is shown.
TEST_F(KubectlTest, NamespacePickerPassesKubectlsReasonOn) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string out;
    std::string err_part;
  };
  // The case without kubectl has to stay last, because it changes PATH for the rest of the test.
  const Case cases[] = {
      {"nothing listens at the server's address",
       [&] {
         WriteFile(kubeconfig_,
                   "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster: {server: "
                   "https://127.0.0.1:1}\ncontexts:\n- name: A\n  context: {cluster: c, user: "
                   "u}\ncurrent-context: A\nusers:\n- name: u\n  user: {token: t}\n",
                   0600);
       },
       "Error getting namespaces: exit status 1\n", "connection refused"},
      {"the current context names no cluster",
       [&] {
         WriteFile(kubeconfig_, "apiVersion: v1\nkind: Config\ncurrent-context: gone\n", 0600);
       },
       "Error getting namespaces: exit status 1\n",
       "context was not found for specified context: gone"},
      {"no kubectl", [&] { HideKubectl(); }, "Error getting namespaces: exit status 127\n",
       "kubectl: command not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    RunResult r = sandbox_.Run({"k", "n"});
    // The picker ends with 1 even where the listing failed with 127; that number appears only in
    // the message.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, ::testing::HasSubstr(c.err_part));
    EXPECT_THAT(r.err, ::testing::EndsWith("\n"));
    // Standard input is no terminal here, so going on to the list would have produced this
    // message; its absence shows that the command stopped earlier.
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Error showing the list")));
  }
}

}  // namespace
}  // namespace qov::testing
