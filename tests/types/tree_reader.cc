#include "types/tree_reader.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/yaml/yaml.h"

namespace qov::types::reference {
namespace {

namespace yaml = platform::yaml;
using yaml::Node;

// Decoding stops at the first value of the wrong shape; its message is kept here.
class Decoder {
 public:
  bool failed() const { return error_.has_value(); }
  std::string error() const { return error_.value_or(""); }

  void Text(Node node, std::string& out) {
    if (failed()) return;
    auto text = yaml::ReadString(node);
    if (text) {
      out = std::move(*text);
    } else {
      error_ = std::move(text.error());
    }
  }

  void Bool(Node node, bool& out) {
    if (failed()) return;
    auto value = yaml::ReadBool(node);
    if (value) {
      out = *value;
    } else {
      error_ = std::move(value.error());
    }
  }

  // Calls fn(key, value) for each pair of a mapping; a null node is an empty mapping.
  template <typename Fn>
  void Pairs(Node node, std::string_view what, Fn&& fn) {
    if (failed() || node.IsNull()) return;
    if (!node.IsMapping()) {
      Mismatch(node, what);
      return;
    }
    node.ForEachPair([&](std::string_view key, Node value) {
      if (!failed()) fn(key, value);
    });
  }

  // Appends one decoded entry per item of a sequence; a null item gives an empty entry.
  template <typename T, typename Fn>
  void Entries(Node node, std::string_view what, std::vector<T>& out, Fn&& decode) {
    if (failed() || node.IsNull()) return;
    if (!node.IsSequence()) {
      Mismatch(node, "a list of " + std::string(what) + " entries");
      return;
    }
    out.reserve(node.size());
    node.ForEachItem([&](Node item) {
      if (failed()) return;
      decode(item, out.emplace_back());
    });
  }

  void Mismatch(Node node, std::string_view what) {
    error_ = node.Position() + ": cannot read " + std::string(node.KindName()) + " as " +
             std::string(what);
  }

 private:
  std::optional<std::string> error_;
};

// An entry of one of the three lists: its name, and its body under `body_key`, each pair of
// which goes to `field`.
template <typename Fn>
void DecodeEntry(Decoder& d, Node node, std::string_view entry_what, std::string& name,
                 std::string_view body_key, std::string_view body_what, Fn&& field) {
  d.Pairs(node, entry_what, [&](std::string_view key, Node value) {
    if (key == "name") {
      d.Text(value, name);
    } else if (key == body_key) {
      d.Pairs(value, body_what, field);
    }
  });
}

void DecodeContext(Decoder& d, Node node, KubeConfigContext& out) {
  DecodeEntry(d, node, "a context entry", out.Name, "context", "a context",
              [&](std::string_view key, Node value) {
                if (key == "cluster") {
                  d.Text(value, out.Context.Cluster);
                } else if (key == "user") {
                  d.Text(value, out.Context.User);
                } else if (key == "namespace") {
                  d.Text(value, out.Context.Namespace);
                }
              });
}

void DecodeCluster(Decoder& d, Node node, KubeConfigCluster& out) {
  DecodeEntry(d, node, "a cluster entry", out.Name, "cluster", "a cluster",
              [&](std::string_view key, Node value) {
                if (key == "server") {
                  d.Text(value, out.Cluster.Server);
                } else if (key == "certificate-authority-data") {
                  d.Text(value, out.Cluster.Cert);
                } else if (key == "insecure-skip-tls-verify") {
                  d.Bool(value, out.Cluster.Insecure);
                }
              });
}

void DecodeUser(Decoder& d, Node node, KubeConfigUser& out) {
  DecodeEntry(d, node, "a user entry", out.Name, "user", "a user",
              [&](std::string_view key, Node value) {
                if (key == "token") {
                  d.Text(value, out.Auth.Token);
                } else if (key == "client-certificate") {
                  d.Text(value, out.Auth.Cert);
                } else if (key == "client-key") {
                  d.Text(value, out.Auth.Key);
                }
              });
}

std::expected<KubeConfig, std::string> DecodeTree(Node root) {
  KubeConfig config;
  Decoder d;
  d.Pairs(root, "a kubeconfig", [&](std::string_view key, Node value) {
    if (key == "current-context") {
      d.Text(value, config.CurrentContext);
    } else if (key == "kind") {
      d.Text(value, config.Kind);
    } else if (key == "contexts") {
      d.Entries(value, "context", config.Contexts,
                [&](Node item, KubeConfigContext& out) { DecodeContext(d, item, out); });
    } else if (key == "clusters") {
      d.Entries(value, "cluster", config.Clusters,
                [&](Node item, KubeConfigCluster& out) { DecodeCluster(d, item, out); });
    } else if (key == "users") {
      d.Entries(value, "user", config.Users,
                [&](Node item, KubeConfigUser& out) { DecodeUser(d, item, out); });
    } else if (key == "preferences") {
      d.Pairs(value, "preferences",
              [&](std::string_view k, Node v) { d.Text(v, config.Preferences[std::string(k)]); });
    }
  });
  if (d.failed()) return std::unexpected(d.error());
  return config;
}

}  // namespace

std::expected<KubeConfig, std::string> ReadWithTree(std::string_view text) {
  auto document = yaml::Parse(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return DecodeTree(document->root());
}

}  // namespace qov::types::reference
