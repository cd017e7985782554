#include "platform/yaml/yaml.h"

#include <libfyaml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "platform/utf8.h"
#include "platform/yaml/diagnostic.h"
#include "platform/yaml/nesting.h"

namespace qov::platform::yaml {
namespace {

bool IsPlain(fy_node* node) {
  return node != nullptr && fy_node_get_type(node) == FYNT_SCALAR &&
         fy_node_get_style(node) == FYNS_PLAIN;
}

fy_node* ResolveAlias(fy_node* node) {
  return node != nullptr && fy_node_is_alias(node) ? fy_node_resolve_alias(node) : node;
}

// The value of a merge key ("<<") must be a mapping or a sequence of mappings, as every YAML
// reader that knows merge keys (kubectl's among them) insists.
bool IsMergeKey(fy_node* key) {
  if (!IsPlain(key)) return false;
  std::size_t length = 0;
  const char* text = fy_node_get_scalar(key, &length);
  return std::string_view(text, length) == "<<";
}
bool IsValidMergeValue(fy_node* value) {
  value = ResolveAlias(value);
  if (value == nullptr) return false;
  if (fy_node_get_type(value) == FYNT_MAPPING) return true;
  if (fy_node_get_type(value) != FYNT_SEQUENCE) return false;
  for (void* iter = nullptr; fy_node* item = fy_node_sequence_iterate(value, &iter);) {
    fy_node* resolved = ResolveAlias(item);
    if (resolved == nullptr || fy_node_get_type(resolved) != FYNT_MAPPING) return false;
  }
  return true;
}

// The number of nodes the tree holds once every alias is replaced by a copy of its anchor,
// counted without copying and stopping early past `limit`; nullopt for an alias that resolves
// to nothing or into a cycle, or for a merge key whose value is not mappings.
class ExpandedSize {
 public:
  explicit ExpandedSize(std::uint64_t limit) : limit_(limit) {}

  // Why Of gave no size: a merge key's value was not mappings (else an alias went nowhere).
  bool invalid_merge() const { return invalid_merge_; }

  std::optional<std::uint64_t> Of(fy_node* node) {
    if (node == nullptr) return 1;
    if (fy_node_is_alias(node)) {
      fy_node* target = fy_node_resolve_alias(node);
      if (target == nullptr || target == node) return std::nullopt;
      node = target;
    }
    if (auto known = sizes_.find(node); known != sizes_.end()) {
      if (known->second == kInProgress) return std::nullopt;  // an alias inside its own anchor
      return known->second;
    }
    sizes_[node] = kInProgress;
    std::uint64_t total = 1;
    auto add = [&](fy_node* child) {
      auto size = Of(child);
      if (!size) return false;
      total = std::min(total + *size, limit_ + 1);
      return true;
    };
    switch (fy_node_get_type(node)) {
      case FYNT_SEQUENCE:
        for (void* iter = nullptr; fy_node* item = fy_node_sequence_iterate(node, &iter);) {
          if (!add(item)) return std::nullopt;
        }
        break;
      case FYNT_MAPPING:
        for (void* iter = nullptr; fy_node_pair* pair = fy_node_mapping_iterate(node, &iter);) {
          if (IsMergeKey(fy_node_pair_key(pair)) && !IsValidMergeValue(fy_node_pair_value(pair))) {
            invalid_merge_ = true;
            return std::nullopt;
          }
          if (!add(fy_node_pair_key(pair)) || !add(fy_node_pair_value(pair))) return std::nullopt;
        }
        break;
      default:
        break;
    }
    sizes_[node] = total;
    return total;
  }

 private:
  static constexpr std::uint64_t kInProgress = UINT64_MAX;
  std::uint64_t limit_;
  std::unordered_map<fy_node*, std::uint64_t> sizes_;
  bool invalid_merge_ = false;
};

// Only blank lines, comments and document markers.
bool HoldsNoContent(std::string_view text) {
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    auto first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#' &&
        line.substr(first).find_first_not_of("-.") != std::string_view::npos) {
      return false;
    }
    if (first != std::string_view::npos && line[first] != '#' && line.substr(first).size() != 3) {
      return false;
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return true;
}

bool OneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text == w) return true;
  }
  return false;
}

// Words that a YAML reader would take for something other than a text when written plain.
bool LooksSpecial(std::string_view text) {
  if (IsNullScalar(text, true) || BoolScalar(text, true)) return true;
  if (text == "<<") return true;  // a merge key
  char first = text[0];
  return (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
}

// Characters a YAML reader may take for a line break or a byte order mark: U+0085, U+2028,
// U+2029, U+FEFF. Returns the escape for the one at the front of `text`, or nothing.
std::string_view UnicodeEscape(std::string_view text) {
  if (text.starts_with("\xC2\x85")) return "\\N";
  if (text.starts_with("\xE2\x80\xA8")) return "\\L";
  if (text.starts_with("\xE2\x80\xA9")) return "\\P";
  if (text.starts_with("\xEF\xBB\xBF")) return "\\uFEFF";
  return {};
}

// YAML's double-quoted style: every control character escaped, so the text stays on one line
// and reads back byte for byte.
std::string DoubleQuotedScalar(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
    if (std::string_view escape = UnicodeEscape(text); !escape.empty()) {
      out += escape;
      text.remove_prefix(c == 0xC2 ? 2 : 3);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
  return out;
}

}  // namespace

void Document::Deleter::operator()(fy_document* doc) const { fy_document_destroy(doc); }

Document::~Document() = default;

Node Document::root() const { return Node(fy_document_root(doc_.get())); }

std::expected<Document, std::string> Parse(std::string_view text, std::string_view name,
                                           DuplicateKeys duplicates) {
  std::string prefix = name.empty() ? std::string("yaml: ") : std::string(name) + ": ";
  // The parser's directive scanner can spin for ever on bytes that are not UTF-8, so they are
  // turned away before it sees them.
  if (auto bad = FindInvalidUtf8(text)) {
    return std::unexpected(prefix + "invalid UTF-8 at byte offset " + std::to_string(*bad));
  }
  // YAML allows no NUL byte; the parser takes one for the end of the text, and on some texts
  // that hold one it frees a buffer twice.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(prefix + "a NUL byte at byte offset " + std::to_string(nul));
  }
  if (NestingCheck nesting; !nesting.Feed(text)) return std::unexpected(prefix + nesting.error());
  fy_parse_cfg cfg{};
  // Recycling would tie the document to the parser, which goes before the document does.
  unsigned flags = FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_DISABLE_RECYCLING;
  if (duplicates == DuplicateKeys::kLastWins) flags |= FYPCF_ALLOW_DUPLICATE_KEYS;
  cfg.flags = static_cast<fy_parse_cfg_flags>(flags);
  // The library refuses a stream without any document; it reads as an empty one.
  if (HoldsNoContent(text)) return Document(fy_document_create(&cfg));

  std::string message;
  // Warnings (an unknown directive, say) do not fail a load and are not shown.
  fy_diag* diag = CreateDiagnostics(&message);

  cfg.diag = diag;

  // The library takes ownership of a malloc'd copy; the caller's text may go away.
  fy_parser* parser = fy_parser_create(&cfg);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (parser == nullptr || copy == nullptr) {
    std::free(copy);
    if (parser != nullptr) fy_parser_destroy(parser);
    fy_diag_destroy(diag);
    return std::unexpected(std::string("out of memory"));
  }
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  fy_document* doc = nullptr;
  bool second = false;
  if (fy_parser_set_malloc_string(parser, copy, text.size()) != 0) {
    std::free(copy);
  } else {
    doc = fy_parse_load_document(parser);
  }
  if (doc != nullptr) {
    // A file of ours holds one document: a second one would be dropped by the next save. It
    // is refused even when it does not parse.
    fy_document* next = fy_parse_load_document(parser);
    second = next != nullptr || fy_parser_get_stream_error(parser);
    if (next != nullptr) fy_document_destroy(next);
  }
  fy_parser_destroy(parser);
  fy_diag_destroy(diag);
  if (doc == nullptr) return std::unexpected(prefix + TidyDiagnostic(message));
  if (second) {
    fy_document_destroy(doc);
    return std::unexpected(prefix + "holds more than one YAML document; only one is read here");
  }
  // A few hundred bytes of nested aliases can stand for billions of nodes, so what they stand
  // for is counted (without copying) before anyone walks it. Only documents that may hold an
  // alias are walked: with an anchor, or with an alias's "*" anywhere (an alias to no anchor
  // is reported then).
  void* anchors = nullptr;
  if (fy_document_anchor_iterate(doc, &anchors) != nullptr ||
      text.find('*') != std::string_view::npos || text.find("<<") != std::string_view::npos) {
    std::string refused;
    ExpandedSize counter(kMaxExpandedNodes);
    auto expanded = counter.Of(fy_document_root(doc));
    if (!expanded) {
      refused = counter.invalid_merge()
                    ? "invalid merge key value: a merge takes a mapping or a list of mappings"
                    : "an alias refers to no anchor, or to the node that holds it";
    } else if (*expanded > kMaxExpandedNodes) {
      refused = "its aliases expand to more than " + std::to_string(kMaxExpandedNodes) + " nodes";
    }
    if (!refused.empty()) {
      fy_document_destroy(doc);
      return std::unexpected(prefix + refused);
    }
  }
  return Document(doc);
}

Node::Kind Node::kind() const {
  if (node_ == nullptr) return Kind::kNull;
  switch (fy_node_get_type(node_)) {
    case FYNT_SEQUENCE:
      return Kind::kSequence;
    case FYNT_MAPPING:
      return Kind::kMapping;
    default:
      return IsNullValue() ? Kind::kNull : Kind::kScalar;
  }
}

std::string_view Node::Scalar() const {
  if (node_ == nullptr || fy_node_get_type(node_) != FYNT_SCALAR) return {};
  size_t len = 0;
  const char* text = fy_node_get_scalar(node_, &len);
  return text == nullptr ? std::string_view() : std::string_view(text, len);
}

bool Node::IsNullValue() const {
  return node_ == nullptr || IsNullScalar(Scalar(), IsPlain(node_));
}

std::size_t Node::size() const {
  switch (kind()) {
    case Kind::kSequence:
      return static_cast<std::size_t>(fy_node_sequence_item_count(node_));
    case Kind::kMapping:
      return static_cast<std::size_t>(fy_node_mapping_item_count(node_));
    default:
      return 0;
  }
}

Node Node::Get(std::string_view key) const {
  Node found;
  if (!IsMapping()) return found;
  ForEachPair([&](std::string_view k, Node value) {
    if (k == key) found = value;
  });
  return found;
}

fy_node* Node::Resolve(fy_node* node) { return ResolveAlias(node); }

bool Node::IsMergeKey() const { return IsPlain(node_) && Scalar() == "<<"; }

std::vector<Node> Node::MergedMappings() const {
  std::vector<Node> merged;
  for (void* iter = nullptr;;) {
    auto [key, value] = NextPair(&iter);
    if (iter == nullptr) break;
    if (!key.IsMergeKey()) continue;
    if (value.IsMapping()) {
      merged.push_back(value);
    } else if (value.IsSequence()) {
      // Of "<<: [*a, *b]", a's keys win over b's: b is visited first.
      std::vector<Node> items;
      value.ForEachItem([&](Node item) {
        if (item.IsMapping()) items.push_back(item);
      });
      merged.insert(merged.end(), items.rbegin(), items.rend());
    }
  }
  return merged;
}

std::pair<Node, Node> Node::NextPair(void** iter) const {
  if (!IsMapping()) {
    *iter = nullptr;
    return {};
  }
  fy_node_pair* pair = fy_node_mapping_iterate(node_, iter);
  if (pair == nullptr) {
    *iter = nullptr;
    return {};
  }
  return {Node(fy_node_pair_key(pair)), Node(fy_node_pair_value(pair))};
}

Node Node::NextItem(void** iter) const {
  if (!IsSequence()) {
    *iter = nullptr;
    return {};
  }
  fy_node* item = fy_node_sequence_iterate(node_, iter);
  if (item == nullptr) *iter = nullptr;
  return Node(item);
}

std::string Node::Position() const {
  if (node_ == nullptr) return "a missing value";
  if (fy_token* token = fy_node_get_scalar_token(node_)) {
    if (const fy_mark* mark = fy_token_start_mark(token)) {
      return "line " + std::to_string(mark->line + 1) + ", column " +
             std::to_string(mark->column + 1);
    }
  }
  char* path = fy_node_get_path(node_);
  std::string out = std::string("at ") + (path != nullptr ? path : "/");
  std::free(path);
  return out;
}

std::string_view Node::KindName() const { return yaml::KindName(kind()); }

std::string_view KindName(Node::Kind kind) {
  switch (kind) {
    case Node::Kind::kNull:
      return "null";
    case Node::Kind::kScalar:
      return "scalar";
    case Node::Kind::kSequence:
      return "sequence";
    case Node::Kind::kMapping:
      return "mapping";
  }
  return "";
}

Value Value::Of(Node node) {
  Value value;
  value.node = node;
  if (node.raw() == nullptr) return value;
  switch (fy_node_get_type(node.raw())) {
    case FYNT_SEQUENCE:
      value.kind = Node::Kind::kSequence;
      break;
    case FYNT_MAPPING:
      value.kind = Node::Kind::kMapping;
      break;
    default:
      value.text = node.Scalar();
      value.plain = IsPlain(node.raw());
      value.kind = IsNullScalar(value.text, value.plain) ? Node::Kind::kNull : Node::Kind::kScalar;
  }
  return value;
}

std::expected<std::string, std::string> ReadString(Node node) {
  return ReadString(Value::Of(node));
}

std::expected<std::string, std::string> ReadString(const Value& value) {
  switch (value.kind) {
    case Node::Kind::kNull:
      return std::string();
    case Node::Kind::kScalar:
      // An escape such as "\ud800" can make text that no UTF-8 file holds.
      if (FindInvalidUtf8(value.text)) {
        return std::unexpected(value.Position() + ": the text is not valid UTF-8");
      }
      return std::string(value.text);
    default:
      return std::unexpected(value.Position() + ": cannot read " +
                             std::string(KindName(value.kind)) + " as text");
  }
}

// The one list of the plain words that read as null or as a boolean.
bool IsNullScalar(std::string_view text, bool plain) {
  return plain && OneOf(text, {"", "~", "null", "Null", "NULL"});
}

std::optional<bool> BoolScalar(std::string_view text, bool plain) {
  if (IsNullScalar(text, plain)) return false;
  if (!plain) return std::nullopt;
  if (OneOf(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON", "y", "Y"})) {
    return true;
  }
  if (OneOf(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF", "n", "N"})) {
    return false;
  }
  return std::nullopt;
}

std::expected<bool, std::string> ReadBool(Node node) { return ReadBool(Value::Of(node)); }

std::expected<bool, std::string> ReadBool(const Value& value) {
  if (value.kind == Node::Kind::kNull) return false;
  if (value.kind == Node::Kind::kScalar) {
    if (auto flag = BoolScalar(value.text, value.plain)) return *flag;
  }
  std::string shown = value.kind == Node::Kind::kScalar ? "\"" + std::string(value.text) + "\""
                                                        : std::string(KindName(value.kind));
  return std::unexpected(value.Position() + ": cannot read " + shown + " as a boolean");
}

FlatDocument Flatten(Node root) {
  FlatDocument doc{.root = Value::Of(root), .pairs = {}};
  if (doc.root.kind != Node::Kind::kMapping) return doc;
  root.ForEachPair([&](std::string_view key, Node node) {
    doc.pairs.push_back({.group = {}, .key = key, .value = Value::Of(node)});
    if (doc.pairs.back().value.kind != Node::Kind::kMapping) return;
    node.ForEachPair([&](std::string_view inner, Node value) {
      doc.pairs.push_back({.group = key, .key = inner, .value = Value::Of(value)});
    });
  });
  return doc;
}

bool SamePairs(const FlatDocument& a, const FlatDocument& b) {
  auto same = [](const Value& x, const Value& y) {
    return x.kind == y.kind && x.text == y.text && x.plain == y.plain;
  };
  return same(a.root, b.root) &&
         std::ranges::equal(a.pairs, b.pairs, [&](const FlatPair& x, const FlatPair& y) {
           return x.group == y.group && x.key == y.key && same(x.value, y.value);
         });
}

bool ReadsBackPlain(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':' ||
      std::strchr("?:,[]{}#&*!|>'\"%@`", text.front()) != nullptr ||
      text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f || !UnicodeEscape(text.substr(i)).empty()) return false;
  }
  return true;
}

std::string QuoteScalar(std::string_view text) {
  return ReadsBackPlain(text) && !LooksSpecial(text) ? std::string(text) : DoubleQuotedScalar(text);
}

void Emitter::Key(std::string_view key) {
  out_.append(static_cast<size_t>(depth_) * 4, ' ');
  out_ += QuoteScalar(key);
  out_ += ':';
}

void Emitter::BeginMapping(std::string_view key) {
  Key(key);
  out_ += '\n';
  ++depth_;
}

void Emitter::EndMapping() { --depth_; }

void Emitter::String(std::string_view key, std::string_view value) {
  Key(key);
  out_ += ' ';
  out_ += QuoteScalar(value);
  out_ += '\n';
}

void Emitter::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? " true\n" : " false\n";
}

std::string Emitter::Finish() const { return out_.empty() ? "{}\n" : out_; }

}  // namespace qov::platform::yaml
