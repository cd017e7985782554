// Reading YAML as a stream of events, without building a document tree: for large files of
// which only a small part is kept.
#ifndef QOV_PLATFORM_YAML_EVENTS_H_
#define QOV_PLATFORM_YAML_EVENTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qov::platform::yaml {

struct Event {
  enum class Kind { kEnd, kScalar, kMappingStart, kMappingEnd, kSequenceStart, kSequenceEnd };
  Kind kind = Kind::kEnd;
  std::string_view text;  // a scalar's text after unquoting; valid until the next call of Next
  bool plain = false;     // a scalar written without quotes or block indicators
  int line = 0;           // 1-based position of the event's start
  int column = 0;

  // A scalar that IsNullScalar takes for null.
  bool IsNull() const;
};

// The events of the first document of a text. Aliases come as the events of their anchored
// node and merge keys ("<<") as the pairs they merge (keys written in the mapping win, then the
// first merged); a key written twice in one mapping is an error. What aliases may produce is
// bounded by `alias_budget` events, so that a file of nested aliases cannot exhaust memory.
class EventReader {
 public:
  static constexpr std::size_t kDefaultAliasBudget = 200'000;

  // Fills up to `size` bytes at `buf` and returns how many, 0 at the end. It must not fail:
  // libfyaml retries a failed read for ever.
  using Source = std::function<std::ptrdiff_t(char* buf, std::size_t size)>;

  // `text` must outlive the reader. Errors read "<name>: line L, column C: what"; with no name,
  // "yaml: ...".
  explicit EventReader(std::string_view text, std::string_view name = "",
                       std::size_t alias_budget = kDefaultAliasBudget);
  // The text comes from `source` piece by piece as the parser needs it and is dropped once
  // parsed, so that a large file is never held whole.
  explicit EventReader(Source source, std::string_view name = "",
                       std::size_t alias_budget = kDefaultAliasBudget);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Sets the next event; Kind::kEnd after the document (also for a text without any
  // document). False on an error, which error() then holds; every later call fails too.
  bool Next(Event& event);

  // Skips the rest of the node that `first` starts (nothing more for a scalar).
  bool Skip(const Event& first);

  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// libfyaml refuses an empty block sequence entry whose dash stands at its parent key's own
// indentation ("clusters:" then "-"), which other YAML readers accept. The text with such
// entries written as "- ~", or nullopt when it has none.
std::optional<std::string> FillEmptyBlockEntries(std::string_view text);

}  // namespace qov::platform::yaml

#endif  // QOV_PLATFORM_YAML_EVENTS_H_
