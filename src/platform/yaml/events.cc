/*
 * Turns libfyaml's parse events into a flat stream in which aliases are expanded, merge keys are
 * resolved and a scalar key written twice in a mapping is refused. Next loops over Fetch, which
 * takes an event from a pending replay or else from the parser, and Process, which updates the
 * stack of open collections and decides whether the caller sees the event. Nodes under an anchor
 * are recorded on the way, so that an alias can replay them. The first error is kept and ends the
 * reading. FillEmptyBlockEntries stands apart and edits YAML text rather than events.
 */
#include "platform/yaml/events.h"

#include <libfyaml.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/yaml/diagnostic.h"
#include "platform/yaml/nesting.h"
#include "platform/yaml/yaml.h"

namespace qov::platform::yaml {
namespace {

// The view points into memory of the library's event and lasts no longer than that does. A missing
// token, such as the anchor of a node without one, gives an empty text.
std::string_view TokenText(fy_token* token) {
  if (token == nullptr) return {};
  size_t len = 0;
  const char* text = fy_token_get_text(token, &len);
  return text == nullptr ? std::string_view() : std::string_view(text, len);
}

bool IsStart(Event::Kind kind) {
  return kind == Event::Kind::kMappingStart || kind == Event::Kind::kSequenceStart;
}
bool IsEnd(Event::Kind kind) {
  return kind == Event::Kind::kMappingEnd || kind == Event::Kind::kSequenceEnd;
}

}  // namespace

bool Event::IsNull() const { return kind == Kind::kScalar && IsNullScalar(text, plain); }

struct EventReader::State {
  // An event kept for replay under an anchor; its text lives in the reader's pool.
  struct Recorded {
    Event::Kind kind;
    bool plain;
    int line;
    int column;
    std::size_t offset;
    std::size_t length;
  };
  struct Range {
    std::size_t begin;
    std::size_t end;
  };

  // One open mapping or sequence.
  struct Frame {
    bool mapping = false;
    bool replayed = false;                 // its content was checked when it was first read
    bool at_key = true;                    // mapping: the next node is a key
    bool merge_value = false;              // mapping: the value of a "<<" key is being read
    bool merge_list = false;               // mapping: inside the sequence of aliases of a "<<" key
    bool merging = false;                  // mapping: pairs come from a merge
    std::unordered_set<std::string> keys;  // every key so far
    std::unordered_set<std::string> written;  // keys written in the mapping itself
    std::string anchor;
    std::optional<std::size_t> anchor_begin;
  };
  struct Replay {
    Range range;
    bool merge;  // the pairs of a mapping merged into the open one
    // Merge: keys given again later in the same mapping, whose later pair wins.
    std::unordered_set<std::size_t> superseded;
  };
  // An event before structure tracking: from the parser or from a replay.
  struct Raw {
    Event event;
    bool alias = false;
    bool replayed = false;
    std::string_view anchor;
    std::size_t pool_offset = 0;
    std::size_t recorded_index = 0;  // of a replayed event
  };

  Source source;
  NestingCheck nesting;
  std::string prefix;
  std::size_t budget;
  std::size_t spent = 0;
  fy_parser* parser = nullptr;
  fy_diag* diag = nullptr;
  std::string diag_message;
  fy_event* current = nullptr;
  bool done = false;
  std::string error;

  std::vector<Frame> frames;
  // Holds at most one entry: aliases come only from the parser, which is not asked while a replay
  // is pending, and recorded events contain no aliases.
  std::vector<Replay> replays;
  std::vector<Recorded> recorded;
  std::string pool;
  std::unordered_map<std::string, Range> anchors;
  // How many anchored nodes are open; above zero, each event delivered is also recorded.
  int recording = 0;
  bool dropping = false;  // the value of a merged pair whose key is already present
  int dropping_depth = 0;

  std::string Error(int line, int column, std::string_view what) const {
    return prefix + "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           std::string(what);
  }
  std::string Error(const Event& at, std::string_view what) const {
    return Error(at.line, at.column, what);
  }

  // Creates the parser; InputSet drops it again when its input could not be set.
  void Start(std::string_view name, std::size_t alias_budget);
  void InputSet(int status);
  // The next event before structure tracking; none at the end or on an error.
  std::optional<Raw> FetchParsed();
  std::optional<Raw> Fetch();
  void Record(const Raw& raw);
  void NodeDone();
  std::unordered_set<std::size_t> SupersededKeys(Range pairs) const;
  // Whether the event goes to the caller (false when it was consumed here or on an error).
  bool Process(Raw& raw);
  bool Fail(const Event& at, std::string_view what) {
    error = Error(at, what);
    return false;
  }
};

std::optional<EventReader::State::Raw> EventReader::State::FetchParsed() {
  for (;;) {
    // Freeing the previous event ends the life of the texts taken from it, so a caller has to copy
    // what it keeps before the next call.
    if (current != nullptr) fy_parser_event_free(parser, current);
    current = fy_parser_parse(parser);
    // Input cut short for nesting too deep is an error whatever the parser made of it.
    if (!nesting.error().empty()) {
      error = prefix + nesting.error();
      return std::nullopt;
    }
    if (current == nullptr) {
      if (fy_parser_get_stream_error(parser)) error = prefix + TidyDiagnostic(diag_message);
      return std::nullopt;
    }
    Raw raw;
    Event& e = raw.event;
    if (const fy_mark* mark = fy_event_start_mark(current)) {
      e.line = mark->line + 1;
      e.column = mark->column + 1;
    }
    switch (current->type) {
      // The end of the first document ends the reading, so later documents in the stream are not
      // looked at.
      case FYET_DOCUMENT_END:
      case FYET_STREAM_END:
        return std::nullopt;
      case FYET_SCALAR:
        e.kind = Event::Kind::kScalar;
        e.text = TokenText(current->scalar.value);
        e.plain = current->scalar.value == nullptr ||
                  fy_token_scalar_style(current->scalar.value) == FYSS_PLAIN;
        raw.anchor = TokenText(current->scalar.anchor);
        return raw;
      case FYET_ALIAS:
        raw.alias = true;
        e.text = TokenText(current->alias.anchor);
        return raw;
      case FYET_MAPPING_START:
        e.kind = Event::Kind::kMappingStart;
        raw.anchor = TokenText(current->mapping_start.anchor);
        return raw;
      case FYET_SEQUENCE_START:
        e.kind = Event::Kind::kSequenceStart;
        raw.anchor = TokenText(current->sequence_start.anchor);
        return raw;
      case FYET_MAPPING_END:
        e.kind = Event::Kind::kMappingEnd;
        return raw;
      case FYET_SEQUENCE_END:
        e.kind = Event::Kind::kSequenceEnd;
        return raw;
      default:
        break;  // stream and document starts
    }
  }
}

std::optional<EventReader::State::Raw> EventReader::State::Fetch() {
  while (!replays.empty()) {
    Replay& top = replays.back();
    if (top.range.begin < top.range.end) {
      const std::size_t index = top.range.begin++;
      const Recorded& r = recorded[index];
      Raw raw;
      raw.replayed = true;
      raw.recorded_index = index;
      raw.pool_offset = r.offset;
      raw.event = {r.kind, std::string_view(pool).substr(r.offset, r.length), r.plain, r.line,
                   r.column};
      return raw;
    }
    bool merge = top.merge;
    replays.pop_back();
    // The merged pairs have run out, and the innermost open mapping is the one they went into.
    // After a single alias the value of "<<" is complete; in a list, merge_value stays set for the
    // next alias.
    if (merge && !frames.empty()) {
      Frame& f = frames.back();
      f.merging = false;
      if (!f.merge_list) f.merge_value = false;
    }
  }
  return FetchParsed();
}

void EventReader::State::Record(const Raw& raw) {
  if (recording == 0) return;
  const Event& e = raw.event;
  std::size_t offset = raw.pool_offset;
  // A replayed text already lies in the pool, so its offset is enough. Appending it again could
  // also move the pool under the view that the event holds.
  if (!raw.replayed && !e.text.empty()) {
    offset = pool.size();
    pool.append(e.text);
  }
  recorded.push_back({e.kind, e.plain, e.line, e.column, offset, e.text.size()});
}

// A recorded mapping may hold a key twice when a pair written in it overrode a merged one; the
// indices of the key events that a later pair of the same key supersedes.
std::unordered_set<std::size_t> EventReader::State::SupersededKeys(Range pairs) const {
  std::unordered_map<std::string_view, std::size_t> last;
  std::unordered_set<std::size_t> superseded;
  bool at_key = true;
  int depth = 0;
  // Only the outermost pairs count; a nested collection is one key or value, and at_key flips when
  // it closes. With the keys a, b, a, the first a is superseded.
  for (std::size_t i = pairs.begin; i < pairs.end; ++i) {
    const Recorded& r = recorded[i];
    if (depth == 0 && at_key && r.kind == Event::Kind::kScalar) {
      auto [it, inserted] = last.try_emplace(std::string_view(pool).substr(r.offset, r.length), i);
      if (!inserted) {
        superseded.insert(it->second);
        it->second = i;
      }
    }
    if (IsStart(r.kind)) ++depth;
    if (IsEnd(r.kind)) --depth;
    if (depth == 0) at_key = !at_key;
  }
  return superseded;
}

// Called when a whole node has ended, as keys and values take turns in a mapping. For a closed
// collection it runs after the frame is popped, so the flip falls on the parent.
void EventReader::State::NodeDone() {
  if (!frames.empty() && frames.back().mapping) frames.back().at_key = !frames.back().at_key;
}

bool EventReader::State::Process(Raw& raw) {
  const Event& e = raw.event;
  if (dropping) {
    if (IsStart(e.kind)) ++dropping_depth;
    if (IsEnd(e.kind)) --dropping_depth;
    if (dropping_depth == 0) {
      dropping = false;
      NodeDone();
    }
    return false;
  }
  Frame* top = frames.empty() ? nullptr : &frames.back();

  if (raw.alias) {
    auto found = anchors.find(std::string(e.text));
    // An anchor becomes known when its node is complete, so an alias inside its own node fails
    // here unless the name was defined earlier.
    if (found == anchors.end()) return Fail(e, "unknown alias");
    Range range = found->second;
    // Within an anchored node the replayed events are recorded again, hence the double cost: a
    // mapping of one scalar pair has four events and costs eight. The total is checked before the
    // replay starts, so aliases of aliases are stopped before they expand.
    std::size_t cost = (range.end - range.begin) * (recording > 0 ? 2 : 1);
    spent += cost;
    if (spent > budget) {
      return Fail(e, "aliases expand to more than " + std::to_string(budget) + " nodes; refused");
    }
    if (top != nullptr && top->mapping && top->merge_value) {
      if (recorded[range.begin].kind != Event::Kind::kMappingStart) {
        return Fail(e, "invalid merge key value");
      }
      top->merging = true;
      // The mapping's own start and end events are left off, so the pairs land in the mapping
      // already open.
      Range pairs{range.begin + 1, range.end - 1};
      replays.push_back({pairs, true, SupersededKeys(pairs)});
    } else {
      replays.push_back({range, false, {}});
    }
    return false;
  }

  // The value of "<<" must be an alias to a mapping or a list of such aliases; a mapping written
  // in place is refused.
  if (top != nullptr && top->mapping && top->merge_value && !top->merging) {
    if (!top->merge_list && e.kind == Event::Kind::kSequenceStart) {
      top->merge_list = true;
      return false;
    }
    if (top->merge_list && e.kind == Event::Kind::kSequenceEnd) {
      top->merge_list = false;
      top->merge_value = false;
      return false;
    }
    return Fail(e, "invalid merge key value");
  }

  if (top != nullptr && top->mapping && top->at_key && !top->replayed &&
      e.kind == Event::Kind::kScalar) {
    if (top->merging) {
      // A merged pair gives way to a key already present, so keys written before "<<" and earlier
      // merges win. A superseded key is not entered in keys, so that its later pair gets through.
      if (replays.back().superseded.contains(raw.recorded_index) ||
          !top->keys.emplace(e.text).second) {
        dropping = true;
        dropping_depth = 0;
        NodeDone();
        return false;
      }
    } else if (!raw.replayed && e.plain && e.text == "<<") {
      top->merge_value = true;
      return false;
    } else {
      // Checked against written, not keys: a key may repeat one that a merge brought in, and then
      // both pairs are delivered, this one last.
      if (!top->written.emplace(e.text).second) return Fail(e, "duplicate key");
      top->keys.emplace(e.text);
    }
  }

  if (IsStart(e.kind)) {
    Frame frame;
    frame.mapping = e.kind == Event::Kind::kMappingStart;
    frame.replayed = raw.replayed;
    if (!raw.anchor.empty()) {
      frame.anchor = raw.anchor;
      frame.anchor_begin = recorded.size();
      ++recording;
    }
    Record(raw);
    frames.push_back(std::move(frame));
  } else if (IsEnd(e.kind)) {
    // Recorded before the range is closed, because merging strips the last event of a range as the
    // mapping's end.
    Record(raw);
    if (frames.empty()) return Fail(e, "unbalanced events");
    Frame& closing = frames.back();
    if (closing.anchor_begin) {
      anchors.insert_or_assign(closing.anchor, Range{*closing.anchor_begin, recorded.size()});
      --recording;
    }
    frames.pop_back();
    NodeDone();
  } else {
    if (!raw.anchor.empty()) {
      ++recording;
      Record(raw);
      --recording;
      anchors.insert_or_assign(std::string(raw.anchor),
                               Range{recorded.size() - 1, recorded.size()});
    } else {
      Record(raw);
    }
    NodeDone();
  }
  return true;
}

void EventReader::State::Start(std::string_view name, std::size_t alias_budget) {
  prefix = name.empty() ? std::string("yaml: ") : std::string(name) + ": ";
  budget = alias_budget;
  diag = CreateDiagnostics(&diag_message);
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = diag;
  parser = fy_parser_create(&cfg);
}

void EventReader::State::InputSet(int status) {
  if (parser != nullptr && status != 0) {
    fy_parser_destroy(parser);
    parser = nullptr;
  }
}

EventReader::EventReader(std::string_view text, std::string_view name, std::size_t alias_budget)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Start(name, alias_budget);
  // The text is checked for depth before the parser gets it. The library reads it in place, so it
  // has to stay alive while the reader is in use.
  if (!s.nesting.Feed(text)) {
    s.error = s.prefix + s.nesting.error();
  } else if (s.parser != nullptr) {
    s.InputSet(fy_parser_set_string(s.parser, text.data(), text.size()));
  }
}

EventReader::EventReader(Source source, std::string_view name, std::size_t alias_budget)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.source = std::move(source);
  s.Start(name, alias_budget);
  auto read = [](void* user, void* buf, size_t size) -> ssize_t {
    State& s = *static_cast<State*>(user);
    std::ptrdiff_t n = s.source(static_cast<char*>(buf), size);
    // Past the depth bound the text ends, before the parser scans ahead into the nesting.
    if (n > 0 && !s.nesting.Feed(std::string_view(static_cast<char*>(buf), n))) return 0;
    return n;
  };
  // The library keeps this pointer, as it does the one to diag_message; both hold because State
  // lives on the heap at a fixed address.
  if (s.parser != nullptr) s.InputSet(fy_parser_set_input_callback(s.parser, &s, read));
}

EventReader::~EventReader() {
  // The order matters: the event belongs to the parser, and the parser uses the diagnostics until
  // it is destroyed.
  if (state_->parser != nullptr) {
    if (state_->current != nullptr) fy_parser_event_free(state_->parser, state_->current);
    fy_parser_destroy(state_->parser);
  }
  if (state_->diag != nullptr) fy_diag_destroy(state_->diag);
}

const std::string& EventReader::error() const { return state_->error; }

bool EventReader::Next(Event& event) {
  State& s = *state_;
  if (!s.error.empty()) return false;
  if (s.parser == nullptr) {
    s.error = s.prefix + "cannot start the YAML parser";
    return false;
  }
  while (!s.done) {
    std::optional<State::Raw> raw = s.Fetch();
    if (!raw) break;
    if (s.Process(*raw)) {
      event = raw->event;
      return true;
    }
    if (!s.error.empty()) break;
  }
  // Both the end and an error arrive here. Further calls give a blank event and true after an end,
  // but false after an error.
  s.done = true;
  event = Event{};
  return s.error.empty();
}

bool EventReader::Skip(const Event& first) {
  if (first.kind != Event::Kind::kMappingStart && first.kind != Event::Kind::kSequenceStart) {
    return true;
  }
  Event event;
  // Starts at 1 for the start event already read. Going through Next means that anchors in the
  // skipped part are still recorded and its keys still checked.
  for (int depth = 1; depth > 0;) {
    if (!Next(event)) return false;
    if (event.kind == Event::Kind::kEnd) return true;
    if (IsStart(event.kind)) ++depth;
    if (IsEnd(event.kind)) --depth;
  }
  return true;
}

// Writes "~" into block sequence entries left empty: "  -" followed by "  - x" becomes "  - ~". No
// line is added or removed, so line numbers still match the original text. Returns nullopt when
// nothing had to be filled.
std::optional<std::string> FillEmptyBlockEntries(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    std::size_t indent = line.find_first_not_of(' ');
    std::string_view rest = indent == std::string_view::npos ? "" : line.substr(indent);
    std::size_t content_end = rest.find(" #");
    // Cutting at " #" sets a trailing comment aside, so "- # c" still counts as a lone dash and
    // becomes "- ~ # c".
    std::string_view content = rest.substr(0, content_end);
    while (!content.empty() && (content.back() == ' ' || content.back() == '\r')) {
      content.remove_suffix(1);
    }
    out.append(line.substr(0, content == "-" ? indent + 1 : line.size()));
    if (content == "-") {
      // The entry is empty when the next line with content is not indented deeper.
      std::size_t next = end;
      std::size_t next_indent = 0;
      // Blank and comment lines are passed over; if nothing else follows, next reaches the end of
      // the text and the entry counts as empty.
      while (next < text.size()) {
        std::size_t from = next + 1;
        std::size_t to = text.find('\n', from);
        if (to == std::string_view::npos) to = text.size();
        std::string_view l = text.substr(from, to - from);
        std::size_t first = l.find_first_not_of(" \r");
        if (first != std::string_view::npos && l[first] != '#') {
          next_indent = first;
          break;
        }
        next = to;
      }
      if (next >= text.size() || next_indent <= indent) {
        out.append(" ~");
        changed = true;
      }
      out.append(line.substr(indent + 1));
    }
    if (nl != std::string_view::npos) out.push_back('\n');
    pos = end + 1;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace qov::platform::yaml
