// Context and namespace names typed to the kubectl shortcuts reach the real kubectl as one word
// each, however the shell would read them, on a kubeconfig in the sandbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunResult;
using testing::Sandbox;

// Names as the YAML file spells them (single-quoted) and as they are typed.
struct Name {
  std::string yaml;
  std::string typed;
};

const Name kContexts[] = {
    {"'plain'", "plain"},           {"'my ctx'", "my ctx"}, {"'it''s'", "it's"},
    {"'A; echo X'", "A; echo X"},   {"'$HOME'", "$HOME"},   {"'100%s %'", "100%s %"},
    {"'`id` \"q\"'", "`id` \"q\""},
};

class KubectlWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/kubectl") &&
        sandbox_.RunProgram({"bash", "-c", "command -v kubectl"}).status != 0) {
      GTEST_SKIP() << "kubectl is not installed";
    }
    std::string config =
        "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n"
        "    server: https://127.0.0.1:1\nusers:\n- name: u\n  user: {}\ncontexts:\n";
    for (const Name& n : kContexts) {
      config += "- name: " + n.yaml + "\n  context:\n    cluster: c\n    user: u\n";
    }
    config += "current-context: plain\n";
    testing::WriteFile(sandbox_.home() + "/.kube/config", config, 0600);
  }

  std::string Kubectl(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"kubectl"};
    argv.insert(argv.end(), words.begin(), words.end());
    RunResult r = sandbox_.RunProgram(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  Sandbox sandbox_;
};

TEST_F(KubectlWordsTest, UseContextSwitchesToTheNameAsTyped) {
  for (const Name& n : kContexts) {
    RunResult r = sandbox_.Run({"k", "usecontext", n.typed});
    EXPECT_EQ(r.status, 0) << n.typed << "\n" << r.out << r.err;
    // kubectl quotes the name Go-style in its message; the kubeconfig holds it as typed.
    EXPECT_THAT(r.out, ::testing::StartsWith("Switched to context \"")) << n.typed;
    EXPECT_EQ(Kubectl({"config", "current-context"}), n.typed + "\n");
  }
}

TEST_F(KubectlWordsTest, SetNamespaceStoresTheNameAsTyped) {
  for (const char* ns : {"team a", "b; echo X", "$USER", "50%s", "it's"}) {
    RunResult r = sandbox_.Run({"k", "setns", ns});
    EXPECT_EQ(r.status, 0) << ns << "\n" << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("\nX\n"))) << ns;
    EXPECT_EQ(Kubectl({"config", "view", "--minify", "-o", "jsonpath={..namespace}"}), ns);
  }
}

// A name that is no context runs nothing else: kubectl refuses it as one word.
TEST_F(KubectlWordsTest, UnknownNameRunsNothingElse) {
  std::string marker = sandbox_.Path("ran");
  for (const std::string& name : {"B; touch " + marker, "$(touch " + marker + ")",
                                  "`touch " + marker + "`", "x' ; touch '" + marker}) {
    RunResult r = sandbox_.Run({"k", "usectx", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_THAT(r.err, HasSubstr(name)) << name;
    EXPECT_EQ(r.out, "Error running bash: exit status 1\n") << name;
    EXPECT_FALSE(std::filesystem::exists(marker)) << name;
    EXPECT_EQ(Kubectl({"config", "current-context"}), "plain\n");
  }
}

}  // namespace
}  // namespace qov
