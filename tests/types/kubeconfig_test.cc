/*
 * Checks how a kubeconfig is found, decoded and reported when it is bad. In most tests a text goes
 * into a temporary file, the environment is pointed at it, and the public loader returns either a
 * config or an error with a kind, a message and a cause. Tables of cases cover accepted oddities,
 * wrong shapes, anchors and merges, hostile bytes and the choice of path. The environment belongs
 * to the whole process, so these cases rely on running one after another. One test calls the
 * decoders directly to compare streamed and whole input.
 */
#include "internal/types/kubeconfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/types/kubeconfig_decode.h"
#include "testing/alias_bomb.h"
#include "testing/sandbox.h"

namespace qov::types {
namespace {

using qov::testing::AliasBomb;
using qov::testing::kAliasBombTop;
using qov::testing::TempDir;
using qov::testing::WriteFile;

// Sets KUBECONFIG and HOME for one case and puts the old values back afterwards.
class ScopedEnv {
 public:
  // Both values are saved before either is changed. A missing kubeconfig removes the variable,
  // while an empty string sets it to empty; the path test tells these two apart.
  ScopedEnv(std::optional<std::string> kubeconfig, const std::string& home) {
    Save("KUBECONFIG");
    Save("HOME");
    if (kubeconfig) {
      setenv("KUBECONFIG", kubeconfig->c_str(), 1);
    } else {
      unsetenv("KUBECONFIG");
    }
    setenv("HOME", home.c_str(), 1);
  }
  // A variable that was not set before is removed again rather than left empty. This also undoes
  // changes a test made itself after construction.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Save(const std::string& name) {
    // The pointer leads into the environment, which a later setenv may change, so the value is
    // copied into a string at once.
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Loads a text the way the program would, through the environment. HOME points into the temporary
// directory as well, so the real user's config cannot be picked up. The result is built before the
// locals go, the environment being restored first and the directory released after it.
std::expected<KubeConfig, KubeConfigError> ReadText(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "config", text);
  ScopedEnv env(dir / "config", dir.path());
  return TryGetKubeConfig();
}

// Gives a value to each field the next test reads. The quotes around true are part of the YAML and
// make it text.
constexpr char kFull[] = R"(apiVersion: v1
kind: Config
current-context: a
preferences:
  colors: "true"
clusters:
- name: c
  cluster:
    server: https://s:6443
    certificate-authority-data: LS0tLS1CRUdJTg==
    insecure-skip-tls-verify: true
contexts:
- name: a
  context: {cluster: c, user: u, namespace: n}
users:
- name: u
  user:
    token: tok
    client-certificate: /path/cert.pem
    client-key: /path/key.pem
)";

TEST(KubeConfigTest, ReadsEveryField) {
  auto config = ReadText(kFull);
  ASSERT_TRUE(config.has_value()) << config.error().message;
  EXPECT_EQ(config->CurrentContext, "a");
  EXPECT_EQ(config->Kind, "Config");
  EXPECT_EQ(config->Preferences, (std::map<std::string, std::string>{{"colors", "true"}}));
  ASSERT_EQ(config->Clusters.size(), 1u);
  EXPECT_EQ(config->Clusters[0].Name, "c");
  EXPECT_EQ(config->Clusters[0].Cluster.Server, "https://s:6443");
  EXPECT_EQ(config->Clusters[0].Cluster.Cert, "LS0tLS1CRUdJTg==");
  EXPECT_TRUE(config->Clusters[0].Cluster.Insecure);
  ASSERT_EQ(config->Contexts.size(), 1u);
  EXPECT_EQ(config->Contexts[0].Context.Cluster, "c");
  EXPECT_EQ(config->Contexts[0].Context.User, "u");
  EXPECT_EQ(config->Contexts[0].Context.Namespace, "n");
  ASSERT_EQ(config->Users.size(), 1u);
  EXPECT_EQ(config->Users[0].Auth.Token, "tok");
  EXPECT_EQ(config->Users[0].Auth.Cert, "/path/cert.pem");
  EXPECT_EQ(config->Users[0].Auth.Key, "/path/key.pem");
  // The maps hold positions in the lists, not copies of the entries. A missing name makes at()
  // throw, which fails the test.
  EXPECT_EQ(config->Clusters[config->ClustersMap.at("c")].Cluster.Server, "https://s:6443");
  EXPECT_EQ(config->Contexts[config->ContextsMap.at("a")].Name, "a");
  EXPECT_EQ(config->Users[config->UsersMap.at("u")].Auth.Token, "tok");
}

// Inputs that are odd but must still load. A check returns nothing, so an ASSERT inside one leaves
// only that check and the loop goes on to the next case.
TEST(KubeConfigTest, LenientDecoding) {
  struct Case {
    std::string name;
    std::string text;
    std::function<void(const KubeConfig&)> check;
  };
  const std::vector<Case> cases = {
      {"empty file", "",
       [](const KubeConfig& c) {
         EXPECT_TRUE(c.Contexts.empty() && c.Clusters.empty() && c.Users.empty());
         EXPECT_TRUE(c.ContextsMap.empty() && c.ClustersMap.empty() && c.UsersMap.empty());
         EXPECT_EQ(c.CurrentContext, "");
         EXPECT_EQ(c.Kind, "");
       }},
      {"duplicates: all in the list, the last in the map",
       "contexts:\n"
       "- {name: d, context: {namespace: first}}\n"
       "- {name: other}\n"
       "- {name: d, context: {namespace: second}}\n"
       "clusters:\n- {name: c, cluster: {server: one}}\n- {name: c, cluster: {server: two}}\n",
       [](const KubeConfig& c) {
         // Three entries with two distinct names give three list items and two map keys. The name
         // d leads to position 2, its last entry, while position 0 stays readable through the
         // list.
         ASSERT_EQ(c.Contexts.size(), 3u);
         EXPECT_EQ(c.Contexts[0].Context.Namespace, "first");
         EXPECT_EQ(c.Contexts[2].Context.Namespace, "second");
         EXPECT_EQ(c.ContextsMap.size(), 2u);
         EXPECT_EQ(c.Contexts[c.ContextsMap.at("d")].Context.Namespace, "second");
         EXPECT_EQ(c.Contexts[c.ContextsMap.at("d")].Name, "d");
         EXPECT_EQ(c.Clusters[c.ClustersMap.at("c")].Cluster.Server, "two");
       }},
      {"dangling cluster reference kept", "contexts:\n- {name: a, context: {cluster: nowhere}}\n",
       [](const KubeConfig& c) {
         // A context may name a cluster that is not in the file; loading does not resolve the
         // reference.
         EXPECT_EQ(c.Contexts.at(0).Context.Cluster, "nowhere");
         EXPECT_TRUE(c.ClustersMap.empty());
       }},
      {"unknown keys at every level",
       "extensions: [{name: x, extension: {a: [1, 2]}}]\n"
       "contexts:\n- name: a\n  extra: {deep: [1]}\n"
       "  context: {cluster: c, extensions: [{x: 1}]}\n"
       "clusters:\n- name: c\n  cluster: {server: s, proxy-url: {odd: shape}}\n"
       "users:\n- name: u\n  user:\n    exec: {command: aws, args: [eks, get-token]}\n"
       "    token: t\n",
       [](const KubeConfig& c) {
         // The known fields next to the unknown ones must still arrive, so skipping a nested value
         // may not swallow what follows it, such as the token after exec.
         EXPECT_EQ(c.Contexts.at(0).Context.Cluster, "c");
         EXPECT_EQ(c.Clusters.at(0).Cluster.Server, "s");
         EXPECT_EQ(c.Users.at(0).Auth.Token, "t");
       }},
      {"scalars kept as written, nulls empty",
       "current-context: 0123\nkind: true\n"
       "contexts:\n- name: 1.50\n  context: {namespace: ~, cluster: 'quoted: yes', user: null}\n",
       [](const KubeConfig& c) {
         // Scalars are not converted: as numbers, 0123 would lose its leading zero and 1.50 its
         // last digit.
         EXPECT_EQ(c.CurrentContext, "0123");
         EXPECT_EQ(c.Kind, "true");
         EXPECT_EQ(c.Contexts.at(0).Name, "1.50");
         EXPECT_EQ(c.Contexts.at(0).Context.Namespace, "");
         EXPECT_EQ(c.Contexts.at(0).Context.Cluster, "quoted: yes");
       }},
      {"null entries and absent names", "contexts:\n- ~\n- context: {namespace: n}\n",
       [](const KubeConfig& c) {
         // Neither entry has a name. Both stay in the list, and the one map key, the empty string,
         // leads to the second.
         ASSERT_EQ(c.Contexts.size(), 2u);
         EXPECT_EQ(c.ContextsMap.size(), 1u);
         EXPECT_EQ(c.Contexts[c.ContextsMap.at("")].Context.Namespace, "n");
       }},
      {"null sections", "contexts:\nclusters: ~\npreferences:\n",
       [](const KubeConfig& c) { EXPECT_TRUE(c.Contexts.empty() && c.Preferences.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ReadText(c.text);
    ASSERT_TRUE(config.has_value()) << config.error().message;
    c.check(*config);
  }
}

// Well-formed YAML of the wrong shape, and text that is not valid YAML, fail with the same error
// kind. The expected parts show that the cause says what was being read, or the line where parsing
// stopped. A repeated mapping key is refused, unlike a repeated entry name in a list.
TEST(KubeConfigTest, WrongShapeFailsWithTheCause) {
  struct Case {
    std::string name;
    std::string text;
    std::string cause_part;
  };
  const std::vector<Case> cases = {
      {"nested preferences", "preferences:\n  colors: {a: b}\n", "/preferences/colors"},
      {"insecure not a boolean", "clusters:\n- cluster: {insecure-skip-tls-verify: maybe}\n",
       "\"maybe\" as a boolean"},
      {"contexts not a list", "contexts: {a: b}\n", "as a list of context entries"},
      {"context entry a scalar", "contexts:\n- just-a-name\n", "as a context entry"},
      {"name a list", "users:\n- name: [a, b]\n", "as text"},
      {"document a list", "- a\n- b\n", "as a kubeconfig"},
      {"not YAML", "contexts: [a\n", "/config: line "},
      {"duplicate key", "kind: a\nkind: b\n", "/config: line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ReadText(c.text);
    // Stops the test if the text loaded, since the error may be read only when there is no value.
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind, KubeConfigError::Kind::kDecode);
    // The message is a fixed prefix plus the cause, so callers can show either one.
    EXPECT_EQ(config.error().message, "failed to unmarshal kubeconfig: " + config.error().cause);
    EXPECT_NE(config.error().cause.find(c.cause_part), std::string::npos) << config.error().cause;
  }
}

TEST(KubeConfigTest, AnchorsMergesAndLayout) {
  struct Case {
    std::string name;
    std::string text;
    std::function<void(const KubeConfig&)> check;
  };
  const std::vector<Case> cases = {
      {"empty entries with the dash at the key's indentation",
       "clusters:\n-\n- name: c\n-\ncontexts:\n-   # nothing here\nusers:\n-\n",
       [](const KubeConfig& c) {
         // A bare dash is a null entry and still counts: null, c, null gives three items with c at
         // position 1.
         ASSERT_EQ(c.Clusters.size(), 3u);
         EXPECT_EQ(c.Clusters[1].Name, "c");
         EXPECT_EQ(c.Contexts.size(), 1u);
         EXPECT_EQ(c.Users.size(), 1u);
       }},
      {"aliases give the anchored value",
       "x-body: &body {cluster: c, namespace: n}\nx-name: &name shared\n"
       "contexts:\n- {name: *name, context: *body}\n- {name: other, context: *body}\n",
       [](const KubeConfig& c) {
         // The anchors sit under top-level keys the config does not know. Those keys are skipped,
         // yet their values must stay available to later aliases, and one body may be used more
         // than once.
         ASSERT_EQ(c.Contexts.size(), 2u);
         EXPECT_EQ(c.Contexts[0].Name, "shared");
         EXPECT_EQ(c.Contexts[1].Context.Namespace, "n");
         EXPECT_EQ(c.Contexts[1].Context.Cluster, "c");
       }},
      {"merge keys: written keys win wherever they stand, then the first merged",
       "a: &a {cluster: from-a, user: from-a, namespace: from-a}\n"
       "b: &b {user: from-b}\n"
       "contexts:\n"
       "- context: {namespace: mine, <<: [*b, *a]}\n"
       "- context: {<<: *a, cluster: mine}\n",
       [](const KubeConfig& c) {
         ASSERT_EQ(c.Contexts.size(), 2u);
         // The first context writes namespace itself, takes user from b because b is listed first,
         // and takes cluster from a, the only one that has it.
         EXPECT_EQ(c.Contexts[0].Context.Namespace, "mine");
         EXPECT_EQ(c.Contexts[0].Context.User, "from-b");
         EXPECT_EQ(c.Contexts[0].Context.Cluster, "from-a");
         // Here the merge stands before the written key, and the written key still wins.
         EXPECT_EQ(c.Contexts[1].Context.Cluster, "mine");
         EXPECT_EQ(c.Contexts[1].Context.User, "from-a");
       }},
      {"only the first document counts", "current-context: one\n---\ncurrent-context: two\n",
       [](const KubeConfig& c) { EXPECT_EQ(c.CurrentContext, "one"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ReadText(c.text);
    ASSERT_TRUE(config.has_value()) << config.error().message;
    c.check(*config);
  }
}

// Malformed or oversized input must end in a decode error with a definite cause. Neither a crash
// nor a partly read config will do.
TEST(KubeConfigTest, HostileInputFailsClearly) {
  struct Case {
    std::string name;
    std::string text;
    std::string cause;  // the cause without the file's path, which comes first
  };
  // Offsets count bytes from 0 over the whole file. In the case with two documents, 8 bytes of the
  // first line, 4 of the separator and 6 before the bad byte give 18, so text after the first
  // document is checked although it is not decoded. In the large case, 9 + 100000 + 1 gives
  // 100010, beyond one 64 KiB piece, so the count must carry on from piece to piece.
  const std::vector<Case> cases = {
      {"a directive with a byte that is not UTF-8", "%\xfa\n", "not valid UTF-8 at byte offset 1"},
      {"a truncated sequence", "kind: caf\xc3", "not valid UTF-8 at byte offset 9"},
      {"an overlong slash", "kind: \xc0\xaf\n", "not valid UTF-8 at byte offset 6"},
      {"a surrogate", "kind: \xed\xa0\x80\n", "not valid UTF-8 at byte offset 6"},
      {"a bad byte past the first document", "kind: a\n---\nkind: \xff\n",
       "not valid UTF-8 at byte offset 18"},
      {"a bad byte far into a large file", "kind: a\n#" + std::string(100000, 'x') + "\n\xff",
       "not valid UTF-8 at byte offset 100010"},
      {"an alias bomb", AliasBomb() + "contexts: " + kAliasBombTop + "\n",
       "aliases expand to more than 200000 nodes; refused"},
      {"an alias to no anchor", "contexts: *nowhere\n", "unknown alias"},
      {"a merge of a scalar", "a: &a x\ncontexts:\n- {<<: *a}\n", "invalid merge key value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ReadText(c.text);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind, KubeConfigError::Kind::kDecode);
    EXPECT_NE(config.error().cause.find(c.cause), std::string::npos) << config.error().cause;
    // No message may contain a number in 0x notation.
    EXPECT_EQ(config.error().message.find("0x"), std::string::npos) << config.error().message;
    // A search alone would accept offset 18 where offset 1 is expected, as the shorter text is its
    // beginning. Requiring the cause to end there fixes the whole number, and also that the path
    // comes right before it. The parser's own causes are only searched, so they may hold more
    // words.
    if (c.cause.starts_with("not valid UTF-8")) {
      EXPECT_TRUE(config.error().cause.ends_with("/config: " + c.cause)) << config.error().cause;
    }
  }
}

// KUBECONFIG wins when it is set and not empty, otherwise the path comes from HOME. The value is
// used exactly as it stands: no splitting at colons and no expansion of a tilde.
TEST(KubeConfigTest, ChoosesThePath) {
  TempDir dir;
  WriteFile(dir / "home/.kube/config", "current-context: from-home\n");
  WriteFile(dir / "a", "current-context: a\n");
  WriteFile(dir / "b", "current-context: b\n");
  // A directory exists but cannot be read as a file, which separates a read error from a file that
  // is not found.
  std::filesystem::create_directories(dir / "directory");

  struct Case {
    std::string name;
    std::optional<std::string> kubeconfig;
    std::string current;  // on success
    // No value here means the case must load, and then only current is compared.
    std::optional<KubeConfigError::Kind> error;
    std::string message;
  };
  // Both files exist, so if the value were split at the colon one of them would load and the case
  // would fail.
  const std::string joined = dir / "a" + ":" + dir / "b";
  const std::vector<Case> cases = {
      {"unset: HOME", std::nullopt, "from-home", std::nullopt, ""},
      {"empty: HOME", "", "from-home", std::nullopt, ""},
      {"set", dir / "a", "a", std::nullopt, ""},
      {"two paths joined are one path", joined, "", KubeConfigError::Kind::kNotFound,
       "kubeconfig file not found at " + joined},
      {"tilde not expanded", "~/.kube/config", "", KubeConfigError::Kind::kNotFound,
       "kubeconfig file not found at ~/.kube/config"},
      {"a directory", dir / "directory", "", KubeConfigError::Kind::kRead,
       "failed to read kubeconfig file: read " + dir / "directory" + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the old environment is back before the next one starts. HOME has
    // a valid config throughout, so a silent fallback to it would show as an unexpected success.
    ScopedEnv env(c.kubeconfig, dir / "home");
    auto config = TryGetKubeConfig();
    if (c.error) {
      ASSERT_FALSE(config.has_value());
      EXPECT_EQ(config.error().kind, *c.error);
      // The cause's own wording (after the path) is the system's.
      EXPECT_EQ(config.error().message.substr(0, c.message.size()), c.message);
      // Holds for both error kinds: whatever the prefix, the cause is the tail of the message.
      EXPECT_TRUE(config.error().message.ends_with(config.error().cause));
    } else {
      ASSERT_TRUE(config.has_value()) << config.error().message;
      EXPECT_EQ(config->CurrentContext, c.current);
    }
  }
}

// A file is read in pieces of 64 KiB: in 2 MB of mostly two- to four-byte sequences, many fall
// across the pieces' edges.
TEST(KubeConfigTest, StreamedFileDecodesAsItsWholeText) {
  std::string run;
  // One round is 2 + 3 + 4 = 9 bytes, so a run is 540 bytes. As 9 does not divide the piece size,
  // the edges fall at different places within the sequences.
  for (int i = 0; i < 60; ++i) run += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  std::string text = "current-context: \xc3\xa9\ncontexts:\n";
  for (int i = 0; i < 3000; ++i) {
    // The number keeps the names distinct, and its growing length shifts the runs a little further
    // against the pieces' edges.
    text +=
        "- name: c" + std::to_string(i) + run + "\n" + "  context: {namespace: \"" + run + "\"}\n";
  }
  TempDir dir;
  WriteFile(dir / "config", text);
  KubeConfig streamed, whole;
  std::string error;
  ASSERT_TRUE(DecodeKubeConfigFile(dir / "config", streamed).has_value());
  // The name passed here differs from the file's path. That does no harm, as it matters only for
  // the wording of errors and both calls must succeed.
  ASSERT_TRUE(DecodeKubeConfig(text, "config", whole, error)) << error;
  // Stops before the loop indexes the streamed list, and keeps two equally shortened results from
  // passing as a match.
  ASSERT_EQ(streamed.Contexts.size(), 3000u);
  EXPECT_EQ(streamed.CurrentContext, whole.CurrentContext);
  for (std::size_t i = 0; i < whole.Contexts.size(); ++i) {
    EXPECT_EQ(streamed.Contexts[i].Name, whole.Contexts[i].Name);
    EXPECT_EQ(streamed.Contexts[i].Context.Namespace, whole.Contexts[i].Context.Namespace);
  }
}

// The helper can only set HOME, here to empty, so the test removes it afterwards; the helper's
// destructor still restores the saved value. A missing HOME counts as an empty prefix, which
// leaves a path at the root. Only the path is worked out, so no file needs to exist there.
TEST(KubeConfigTest, HomeUnsetLooksAtTheRoot) {
  ScopedEnv env(std::nullopt, "");
  unsetenv("HOME");
  EXPECT_EQ(KubeConfigPath(), "/.kube/config");
}

}  // namespace
}  // namespace qov::types
