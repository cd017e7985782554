// A thin layer over libfyaml: parse a document into a tree of nodes, read them with checks of
// their shape, and write simple block-style YAML.
#ifndef QOV_PLATFORM_YAML_YAML_H_
#define QOV_PLATFORM_YAML_YAML_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct fy_document;
struct fy_node;

namespace qov::platform::yaml {

class Node;

// What Parse does with duplicate keys in a mapping (see there).
enum class DuplicateKeys { kRefuse, kLastWins };

// A parsed document. Movable, not copyable; nodes are valid while their document lives.
class Document {
 public:
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  ~Document();

  // The root node; an empty document has a null root.
  Node root() const;

 private:
  friend std::expected<Document, std::string> Parse(std::string_view, std::string_view,
                                                    DuplicateKeys);
  struct Deleter {
    void operator()(fy_document* doc) const;
  };
  explicit Document(fy_document* doc) : doc_(doc) {}
  std::unique_ptr<fy_document, Deleter> doc_;
};

// The most nodes a document may stand for once its aliases are followed: far above any real
// file, far below what a few nested aliases can ask for.
inline constexpr std::uint64_t kMaxExpandedNodes = 1'000'000;

// Parses one YAML document. `name` appears in error messages ("<name>: line 3, column 5: ...").
// The text must be UTF-8 (the offset of the first invalid byte is reported). Aliases are not
// copied: a Node on an alias is the node of its anchor, and merge keys ("<<") are followed when
// a mapping's pairs are visited; a document whose aliases would stand for more than
// kMaxExpandedNodes nodes is refused. Duplicate keys in a mapping are refused, or, with
// kLastWins, all kept (Get and the decoders built on ForEachPair take the last); kLastWins also
// spares the parser's own check, which costs a walk of the mapping per key.
std::expected<Document, std::string> Parse(std::string_view text, std::string_view name = "",
                                           DuplicateKeys duplicates = DuplicateKeys::kRefuse);

// A non-owning handle to a node. A default-constructed Node is null (an absent or empty value).
class Node {
 public:
  enum class Kind : std::uint8_t { kNull, kScalar, kSequence, kMapping };

  Node() = default;
  // An alias stands for its anchor's node; an alias that resolves to nothing is null.
  explicit Node(fy_node* node) : node_(Resolve(node)) {}

  Kind kind() const;
  bool IsNull() const { return kind() == Kind::kNull; }
  bool IsScalar() const { return kind() == Kind::kScalar; }
  bool IsSequence() const { return kind() == Kind::kSequence; }
  bool IsMapping() const { return kind() == Kind::kMapping; }

  // A scalar's text as written (after unquoting); empty for anything else.
  std::string_view Scalar() const;
  // A plain scalar that YAML reads as null ("", "~", "null", "Null", "NULL"), or no node.
  bool IsNullValue() const;

  // Number of pairs of a mapping or items of a sequence.
  std::size_t size() const;

  // Mapping: the value of the last pair whose key is the scalar `key`, or a null Node.
  Node Get(std::string_view key) const;

  // Mapping: calls fn(key_text, value) for each pair in document order. The pairs of merged
  // mappings ("<<: *base") come first, the mapping's own after them, so that a reader that
  // keeps the last value of a key gets YAML's merge rules.
  template <typename Fn>
  void ForEachPair(Fn&& fn) const {
    for (Node merged : MergedMappings()) merged.ForEachPair(fn);
    for (void* iter = nullptr;;) {
      auto [key, value] = NextPair(&iter);
      if (iter == nullptr) break;
      if (!key.IsMergeKey()) fn(key.Scalar(), value);
    }
  }
  // Sequence: calls fn(item) for each item in order.
  template <typename Fn>
  void ForEachItem(Fn&& fn) const {
    for (void* iter = nullptr;;) {
      Node item = NextItem(&iter);
      if (iter == nullptr) break;
      fn(item);
    }
  }

  // "line N, column M" of the node's start, for messages.
  std::string Position() const;
  // The YAML kind as a short word, for messages: "scalar", "sequence", "mapping", "null".
  std::string_view KindName() const;

  fy_node* raw() const { return node_; }

 private:
  static fy_node* Resolve(fy_node* node);
  bool IsMergeKey() const;
  // The mappings this mapping merges, the one that yields first.
  std::vector<Node> MergedMappings() const;
  std::pair<Node, Node> NextPair(void** iter) const;
  Node NextItem(void** iter) const;
  fy_node* node_ = nullptr;
};

// Typed reads. A null node reads as the zero value. A node of the wrong shape gives an error
// naming the position and the expected kind, e.g. "line 3, column 5: cannot read mapping as
// text". Scalars are kept as written: `01` read as text is "01".
std::expected<std::string, std::string> ReadString(Node node);
std::expected<bool, std::string> ReadBool(Node node);  // YAML 1.2 booleans: true/false in any case

// How the typed reads take a scalar, given its text and whether it was written plain: null is
// a plain "", "~", "null", "Null" or "NULL"; a boolean is null (false) or one of the words
// ReadBool names, plain.
bool IsNullScalar(std::string_view text, bool plain);
std::optional<bool> BoolScalar(std::string_view text, bool plain);

// A value as the typed reads take it: its kind, and a scalar's text and quoting. A value of a
// parsed document keeps its node, whose position its errors name.
struct Value {
  std::string_view text;  // a scalar's text after unquoting ("" for anything else)
  Node node;              // null for a value the line reader read
  Node::Kind kind = Node::Kind::kNull;
  bool plain = true;  // written without quotes

  static Value Of(Node node);
  std::string Position() const { return node.Position(); }
};

// The typed reads of a value, with the same results and errors as of its node.
std::expected<std::string, std::string> ReadString(const Value& value);
std::expected<bool, std::string> ReadBool(const Value& value);

// The kind as a short word, for messages (see Node::KindName).
std::string_view KindName(Node::Kind kind);

// A pair of a flat document (see FlatDocument).
struct FlatPair {
  std::string_view group;  // the top-level key whose mapping holds the pair; empty at the top
  std::string_view key;
  Value value;
};

// A document of one or two levels of mappings, as the settings and aliases files are, read as
// one list: each pair of the top-level mapping in document order with an empty group, and right
// after a pair whose value is a mapping, that mapping's pairs with its key as their group.
// Values further down stay whole, of kind mapping or sequence. A root that is not a mapping has
// no pairs. Views into the document or text read; valid while it lives.
struct FlatDocument {
  Value root;
  std::vector<FlatPair> pairs;
};

// The parsed document's root as a flat document.
FlatDocument Flatten(Node root);

// Whether the two hold the same pairs in the same order, of the same kinds, texts and quoting,
// under a root of the same kind; where the values came from aside.
bool SamePairs(const FlatDocument& a, const FlatDocument& b);

// The flat document of a text in the narrow form Emitter writes: a block mapping whose values
// are scalars or block mappings of scalars, one pair a line, in printable ASCII, scalars plain or
// double-quoted without escapes. Anything else (comments, blank lines, flow or multi-line
// values, anchors, tags, escapes, other bytes) gives nullopt, for Parse to read. What it does
// accept, Flatten(Parse(text)) reads as the same pairs of the same kinds and texts: a reader of
// a small settings file is spared the full parser, which costs a short run more than the rest of
// its work. Its values have no node, so errors about them name no position.
std::optional<FlatDocument> ReadSimpleDocument(std::string_view text);

// Writes block-style YAML. Texts are written plain where that reads back as the same text, and
// double-quoted otherwise (the empty text as "").
class Emitter {
 public:
  // "key:" opening a nested mapping; every later entry is indented one level more until
  // EndMapping.
  void BeginMapping(std::string_view key);
  void EndMapping();
  void String(std::string_view key, std::string_view value);
  void Bool(std::string_view key, bool value);

  // The text so far; "{}\n" when nothing was written.
  std::string Finish() const;

 private:
  void Key(std::string_view key);
  std::string out_;
  int depth_ = 0;
};

// Whether the text, written plain after "key: ", reads back as the same characters (what YAML
// takes the words for aside: "true" or "~" read back as written, but not as text).
bool ReadsBackPlain(std::string_view text);

// The text as a YAML scalar: plain when it reads back unchanged, double-quoted otherwise.
std::string QuoteScalar(std::string_view text);

}  // namespace qov::platform::yaml

#endif  // QOV_PLATFORM_YAML_YAML_H_
