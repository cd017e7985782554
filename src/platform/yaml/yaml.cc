#include "platform/yaml/yaml.h"

#include <libfyaml.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/escape.h"

namespace qov::platform::yaml {
namespace {

void CollectDiagnostic(fy_diag*, void* user, const char* buf, size_t len) {
  static_cast<std::string*>(user)->append(buf, len);
}

// The library's first diagnostic, "<input>:L:C: error: text" and a source excerpt, as
// "line L, column C: text".
std::string TidyDiagnostic(std::string_view diag) {
  std::string_view first = diag.substr(0, diag.find('\n'));
  auto marker = first.find(": error: ");
  if (marker == std::string_view::npos) return first.empty() ? "invalid YAML" : std::string(first);
  std::string_view text = first.substr(marker + 9);
  std::string_view where = first.substr(0, marker);
  auto col_colon = where.rfind(':');
  auto line_colon =
      col_colon == std::string_view::npos ? col_colon : where.rfind(':', col_colon - 1);
  if (line_colon == std::string_view::npos) return std::string(text);
  return "line " + std::string(where.substr(line_colon + 1, col_colon - line_colon - 1)) +
         ", column " + std::string(where.substr(col_colon + 1)) + ": " + std::string(text);
}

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

bool IsPlain(fy_node* node) {
  return node != nullptr && fy_node_get_type(node) == FYNT_SCALAR &&
         fy_node_get_style(node) == FYNS_PLAIN;
}

// Words that a YAML reader would take for something other than a text when written plain.
bool LooksSpecial(std::string_view text) {
  static constexpr std::array<std::string_view, 22> kWords = {
      "~",   "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "yes",
      "Yes", "YES",  "no",   "No",   "NO",   "on",   "On",   "ON",    "off",   "Off",   "OFF"};
  for (auto w : kWords) {
    if (text == w) return true;
  }
  if (text.size() == 1 && std::strchr("yYnN", text[0]) != nullptr) return true;
  char first = text[0];
  return (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
}

}  // namespace

void Document::Deleter::operator()(fy_document* doc) const { fy_document_destroy(doc); }

Document::~Document() = default;

Node Document::root() const { return Node(fy_document_root(doc_.get())); }

std::expected<Document, std::string> Parse(std::string_view text, std::string_view name) {
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  // The library refuses a stream without any document; it reads as an empty one.
  if (HoldsNoContent(text)) return Document(fy_document_create(&cfg));

  std::string message;
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = CollectDiagnostic;
  diag_cfg.user = &message;
  diag_cfg.colorize = false;
  diag_cfg.show_source = false;
  diag_cfg.show_position = false;
  diag_cfg.show_type = false;
  diag_cfg.show_module = false;
  diag_cfg.level = FYET_ERROR;
  fy_diag* diag = fy_diag_create(&diag_cfg);

  cfg.diag = diag;

  // The library takes ownership of a malloc'd copy; the caller's text may go away.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) {
    fy_diag_destroy(diag);
    return std::unexpected(std::string("out of memory"));
  }
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  fy_document* doc = fy_document_build_from_malloc_string(&cfg, copy, text.size());
  fy_diag_destroy(diag);
  std::string prefix = name.empty() ? std::string("yaml: ") : std::string(name) + ": ";
  if (doc == nullptr) return std::unexpected(prefix + TidyDiagnostic(message));
  // Resolving aliases and merge keys walks the whole tree, so it is done only for documents
  // that may have them: with an anchor, or with an alias's "*" anywhere (then an alias to no
  // anchor is reported).
  void* anchors = nullptr;
  bool may_alias = fy_document_anchor_iterate(doc, &anchors) != nullptr ||
                   text.find('*') != std::string_view::npos;
  if (may_alias && fy_document_resolve(doc) != 0) {
    fy_document_destroy(doc);
    return std::unexpected(prefix + "cannot resolve the document's aliases");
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
  if (node_ == nullptr) return true;
  if (!IsPlain(node_)) return false;
  return OneOf(Scalar(), {"", "~", "null", "Null", "NULL"});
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

std::string_view Node::KindName() const {
  switch (kind()) {
    case Kind::kNull:
      return "null";
    case Kind::kScalar:
      return "scalar";
    case Kind::kSequence:
      return "sequence";
    case Kind::kMapping:
      return "mapping";
  }
  return "";
}

std::expected<std::string, std::string> ReadString(Node node) {
  switch (node.kind()) {
    case Node::Kind::kNull:
      return std::string();
    case Node::Kind::kScalar:
      return std::string(node.Scalar());
    default:
      return std::unexpected(node.Position() + ": cannot read " + std::string(node.KindName()) +
                             " as text");
  }
}

std::expected<bool, std::string> ReadBool(Node node) {
  if (node.IsNull()) return false;
  if (IsPlain(node.raw())) {
    std::string_view text = node.Scalar();
    if (OneOf(text, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON", "y", "Y"})) {
      return true;
    }
    if (OneOf(text, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF", "n", "N"})) {
      return false;
    }
  }
  std::string shown =
      node.IsScalar() ? "\"" + std::string(node.Scalar()) + "\"" : std::string(node.KindName());
  return std::unexpected(node.Position() + ": cannot read " + shown + " as a boolean");
}

std::string QuoteScalar(std::string_view text) {
  bool plain = !text.empty() && !LooksSpecial(text) && text.front() != ' ' && text.back() != ' ' &&
               text.back() != ':' && std::strchr("?:,[]{}#&*!|>'\"%@`", text.front()) == nullptr &&
               text.find(": ") == std::string_view::npos &&
               text.find(" #") == std::string_view::npos;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) plain = false;
  }
  return plain ? std::string(text) : DoubleQuoted(text);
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
