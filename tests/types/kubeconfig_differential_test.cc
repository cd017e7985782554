// The streaming decoder against the earlier tree-based one, on generated kubeconfigs: random
// sizes, duplicate names, anchors and aliases, merge keys, flow and block layouts, and scalars
// that other readers would take for numbers, booleans or nulls.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "internal/types/kubeconfig_decode.h"
#include "testing/sandbox.h"
#include "types/tree_reader.h"

namespace qov::types {
namespace {

// Builds a random kubeconfig as text, spelling out YAML that a library emitter would normalise
// away. The document, the random state and the anchors written so far are shared by the methods,
// so the order of calls decides the result. A seed gives the same texts again with the same
// standard library, whose integer distribution is free to differ from another's.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Starts a new document but does not reseed, so a second call gives a different text. The
  // sections come in a fixed order, which lets contexts and users refer to anchors set in
  // clusters.
  std::string Kubeconfig() {
    out_.str("");
    anchors_.clear();
    out_ << "apiVersion: v1\n";
    if (Chance(2)) out_ << "kind: " << Scalar() << "\n";
    if (Chance(2)) out_ << "current-context: " << Scalar() << "\n";
    if (Chance(3)) out_ << "extensions: [{name: x, extension: {a: [1, {b: c}]}}]\n";
    if (Chance(3)) {
      // Up to two pairs follow. With none and no braces the value is null; braces followed by
      // pairs are malformed, which makes both decoders meet failures too.
      out_ << "preferences:" << (Chance(3) ? " {}" : "") << "\n";
      for (int i = 0, n = Pick(3); i < n; ++i) out_ << "  p" << i << ": " << Scalar() << "\n";
    }
    List("clusters", "cluster",
         {"server", "certificate-authority-data", "insecure-skip-tls-verify", "proxy-url"});
    List("contexts", "context", {"cluster", "user", "namespace", "extensions"});
    List("users", "user", {"token", "client-certificate", "client-key", "exec"});
    return out_.str();
  }

 private:
  // Gives 0 to n - 1. The distribution needs an ordered range, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int one_in) { return Pick(one_in) == 0; }

  // Half the draws come from only four names, name-0 to name-3, so a list of several entries often
  // repeats a name.
  std::string Scalar() {
    // These are YAML source, quotes and escapes included: the entry with \\t puts a backslash and
    // a t in the file, and the parser turns them into a tab.
    static const std::vector<std::string> kOdd = {
        "010",  "1.50", "0x1F",    "true",        "no",         "~",           "null", "''",
        "\"\"", "yes",  "1e3",     "'quoted: x'", "\"a\\tb\"",  "\"\\u00e9\"", "-1",   ".inf",
        "a b",  "é",    "!!str 5", "'it''s'",     "plain-name", "x:y",         "Null"};
    if (Chance(2)) return "name-" + std::to_string(Pick(4));
    return kOdd[Pick(static_cast<int>(kOdd.size()))];
  }

  // Mixes spellings, letter cases and a null. What a word means is not stated here; the decoders
  // only have to agree on it.
  std::string Bool() {
    static const std::vector<std::string> kWords = {"true", "false", "True", "FALSE", "yes",
                                                    "No",   "on",    "off",  "y",     "~"};
    return kWords[Pick(static_cast<int>(kWords.size()))];
  }

  // A body mapping: an alias to an earlier body, a flow mapping or a block one, maybe anchored
  // or merging an earlier body.
  std::string Body(const std::vector<std::string>& keys, const std::string& indent) {
    // YAML lets an alias name only an anchor that stands earlier in the text, hence the check for
    // an empty list.
    if (!anchors_.empty() && Chance(5))
      return " *" + anchors_[Pick(static_cast<int>(anchors_.size()))];
    std::string anchor;
    if (Chance(4)) {
      // The list only grows within a document, so its size gives an unused name: b0, then b1.
      anchor = "b" + std::to_string(anchors_.size());
    }
    std::vector<std::string> pairs;
    if (!anchors_.empty() && Chance(4)) {
      pairs.push_back("<<: *" + anchors_[Pick(static_cast<int>(anchors_.size()))]);
    }
    // Each key is left out one time in three, so a body may end up with no pairs at all.
    for (const std::string& key : keys) {
      if (Chance(3)) continue;
      // The nested value goes under keys that Dump does not print; it tests that decoding gets
      // past it.
      std::string value = key == "insecure-skip-tls-verify" ? Bool()
                          : key == "extensions" || key == "exec" || key == "proxy-url"
                              ? "{odd: [shape, 1]}"
                              : Scalar();
      pairs.push_back(key + ": " + value);
    }
    std::string text = anchor.empty() ? "" : " &" + anchor;
    if (pairs.empty()) {
      text += Chance(2) ? " {}" : " ~";
    } else if (Chance(2)) {
      text += " {";
      for (size_t i = 0; i < pairs.size(); ++i) text += (i ? ", " : "") + pairs[i];
      text += "}";
    } else {
      // With a list indented by two spaces, the body key stands at column 4 and these pairs at
      // column 6, deep enough to be its children.
      for (const std::string& pair : pairs) text += "\n" + indent + "  " + pair;
    }
    // Recorded only once the body is complete, so a body cannot merge itself. The body may be
    // null, so a later merge can name something that is not a mapping.
    if (!anchor.empty()) anchors_.push_back(anchor);
    return text;
  }

  // Writes one section, or leaves it out, or makes it empty or null. The block form has 0 to 11
  // entries, and with 0 the bare key is a null as well.
  void List(const std::string& key, const std::string& body_key,
            const std::vector<std::string>& body_keys) {
    if (Chance(6)) return;
    if (Chance(8)) {
      out_ << key << ": " << (Chance(2) ? "[]" : "~") << "\n";
      return;
    }
    out_ << key << ":\n";
    // YAML allows the dashes of a list at the column of its own key, so both layouts are valid.
    const std::string indent = Chance(2) ? "" : "  ";
    for (int i = 0, n = Pick(12); i < n; ++i) {
      if (Chance(10)) {
        out_ << indent << "- ~\n";
        continue;
      }
      out_ << indent << "- name: " << Scalar() << "\n";
      if (Chance(5)) out_ << indent << "  unknown: [1, 2]\n";
      if (!Chance(5))
        out_ << indent << "  " << body_key << ":" << Body(body_keys, indent + "  ") << "\n";
    }
  }

  std::mt19937 rng_;
  std::ostringstream out_;
  std::vector<std::string> anchors_;
};

// Prints the lists in their order, so lost, repeated or reordered entries show up as a text
// difference. The maps from names to positions are not printed.
std::string Dump(const KubeConfig& c) {
  std::ostringstream out;
  out << "current=" << c.CurrentContext << " kind=" << c.Kind << "\n";
  for (const auto& [k, v] : c.Preferences) out << "pref " << k << "=" << v << "\n";
  for (const auto& x : c.Contexts) {
    out << "context " << x.Name << "|" << x.Context.Cluster << "|" << x.Context.User << "|"
        << x.Context.Namespace << "\n";
  }
  for (const auto& x : c.Clusters) {
    out << "cluster " << x.Name << "|" << x.Cluster.Server << "|" << x.Cluster.Cert << "|"
        << x.Cluster.Insecure << "\n";
  }
  for (const auto& x : c.Users) {
    out << "user " << x.Name << "|" << x.Auth.Token << "|" << x.Auth.Cert << "|" << x.Auth.Key
        << "\n";
  }
  return out.str();
}

TEST(KubeConfigDifferentialTest, StreamingDecoderMatchesTheTreeDecoder) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    Generator generator(seed);
    const std::string text = generator.Kubeconfig();
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + text);
    auto expected = reference::ReadWithTree(text);
    KubeConfig actual;
    std::string error;
    bool ok = DecodeKubeConfig(text, "config", actual, error);
    // The message is built only when the assertion fails. The outcomes then differ, so with ok
    // true the other result does hold an error to read.
    ASSERT_EQ(ok, expected.has_value()) << (ok ? expected.error() : error);
    if (ok) {
      EXPECT_EQ(Dump(actual), Dump(*expected));
      ++compared;
    }
  }
  // Most generated files are valid kubeconfigs; the comparison must not be vacuous.
  EXPECT_GT(compared, 750);
}

// The file streamed decodes as its whole text does, and fails with the same words: the file is
// not read again to word a failure.
TEST(KubeConfigDifferentialTest, StreamedFileMatchesTheWholeText) {
  // Texts with a NUL byte carry an explicit length, since conversion from a plain literal would
  // stop at that byte. The byte order mark is a literal of its own because a hex escape would take
  // the following c as one more digit.
  std::vector<std::string> texts = {
      "\xef\xbb\xbf"
      "current-context: bom\n",
      "current-context: crlf\r\ncontexts:\r\n- name: a\r\n",
      "current-context: no-newline",
      std::string("current-context: \"a\0b\"\n", 23),
      std::string("current-context: a\0b\n", 21),
      "current-context: one\n...\n---\ncurrent-context: two\n",
      "%YAML 1.1\n---\ncurrent-context: yes\n",
      "current-context: >\n  folded\n  text\n\n",
      "\tcurrent-context: tab\n",
      // An empty entry only the retry with the entries filled in reads.
      "clusters:\n-\ncurrent-context: filled\n",
      "contexts: [a\n",
      "contexts: {}\n",
      "current-context: [a]\n",
      "current-context: a\nkind: [\n",
      // The malformed byte is named before the NUL byte and the parser's error that come first.
      std::string("current-context: [\0\n\xff\n", 22),
      "current-context: a\n" + std::string(70000, '#') + "\n\xc3\n",
      "current-context: a\n" + std::string(65530, '#') + "\xe2\x82\xac\n",
  };
  for (unsigned seed = 1; seed <= 300; ++seed) texts.push_back(Generator(seed).Kubeconfig());

  testing::TempDir dir;
  const std::string path = dir / "config";
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    testing::WriteFile(path, text);
    KubeConfig whole, streamed;
    std::string error;
    // Given the same path as the file decoder, because the causes, compared word for word below,
    // contain it.
    bool ok = DecodeKubeConfig(text, path, whole, error);
    auto decoded = DecodeKubeConfigFile(path, streamed);
    ASSERT_EQ(decoded.has_value(), ok) << error;
    // Checked after a failure too: whatever was filled in before the error must also be the same.
    EXPECT_EQ(Dump(streamed), Dump(whole));
    if (!ok) {
      EXPECT_FALSE(decoded.error().unreadable);
      EXPECT_EQ(decoded.error().cause, error);
    }
  }
}

}  // namespace
}  // namespace qov::types
