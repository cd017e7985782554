// The two replacers of a byte stream: a fixed byte sequence (Transformer) and the matches of a
// regular expression (RegexpTransformer). Both plug into Chain.
#ifndef QOV_CMD_COMMANDS_TXT_REPLACE_H_
#define QOV_CMD_COMMANDS_TXT_REPLACE_H_

#include <re2/re2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/txt/candidate_scanner.h"
#include "cmd/commands/txt/stream.h"
#include "platform/literal_replace.h"

namespace qov::cmd::txt {

// Replaces every occurrence of one byte sequence, left to right, without overlaps.
using Transformer = platform::LiteralReplacer;

Transformer Bytes(std::span<const char> old, std::span<const char> replacement);
Transformer String(std::string_view old, std::string_view replacement);

// Produces the text written for one match: `window` is the text searched (a few bytes before the
// window given to Transform, then that window), `match` holds start and end offsets into it for the
// whole match and then for each group, -1 for a group not taking part.
using ReplaceFunc = std::function<std::string(std::string_view window, std::span<const int> match)>;

// Replaces every match of an expression: successive, non-overlapping, leftmost-first; an empty
// match right after a previous one does not count. A match may not be decided before the text
// after it has arrived: matches starting in the last MaxMatchSize() bytes of a window wait for
// more input or its end. Anchors (^, $, \A, \z) and word boundaries (\b, \B) see the whole
// stream, not the window: the last bytes consumed are kept as context in front of the window.
// Replacements of any length are carried across calls. Carries state between calls: one stream
// at a time; movable, not copyable.
class RegexpTransformer : public StreamTransformer {
 public:
  // `groups` is false when `replace` ignores the offsets of the groups (they are then left out).
  RegexpTransformer(std::shared_ptr<const RE2> re, ReplaceFunc replace, bool groups);
  RegexpTransformer(RegexpTransformer&&) = default;
  RegexpTransformer& operator=(RegexpTransformer&&) = default;

  // How many bytes at the end of a window are held back while more input may follow (2048 from
  // the constructors). Matches must stay shorter than this to be found whatever the split of the
  // input: a longer one that reaches a window's end before the end of input is partly passed
  // through unreplaced.
  std::size_t MaxMatchSize() const { return max_match_size_; }
  void SetMaxMatchSize(std::size_t n) { max_match_size_ = n; }

  // Whether this stream has seen a match cut at MaxMatchSize(): a match in hand that reached the
  // window's end was passed through in part, or a match found at a window's start also matches
  // from the byte passed through before it. A long match that never completes inside one window
  // goes unnoticed.
  bool SplitLongMatch() const { return split_long_match_; }

  void Reset() override;
  TransformResult Transform(std::span<char> dst, std::string_view src, bool at_eof) override;

 private:
  // The bytes a match can begin with.
  struct ByteRange {
    unsigned char lo, hi;
    // Offset of the first byte in range at or after `from`; the text's size when there is none.
    std::size_t Find(std::string_view text, std::size_t from) const;
  };

  std::shared_ptr<const RE2> re_;
  ReplaceFunc replace_;
  std::size_t max_match_size_ = 2048;
  std::string overflow_;       // unwritten tail of the last replacement
  std::size_t overflow0_ = 0;  // overflow_[overflow0_, end) is what is still pending
  // Where the search goes on in the next window: it may lie past the window's start when the
  // search stepped over a character after an empty match. A match that ended there makes an
  // empty match there not count.
  std::size_t resume_ = 0;
  bool after_match_ = false;
  // The last bytes consumed (at most two), searched as context in front of the next window, and
  // whether the very last one was passed through rather than replaced.
  char context_[2] = {};
  std::size_t context_len_ = 0;
  bool last_passed_ = false;
  bool split_long_match_ = false;
  std::string text_;  // context_ and the window, as searched
  // What every match begins with, when known: a text of two bytes or more, else a byte range.
  std::string prefix_;
  std::optional<ByteRange> first_bytes_;
  // Where a match may begin, from vectorscan: opened and compiled for the first window that is
  // not the whole input, so that a short input costs neither. Nothing when it cannot serve.
  bool scanner_tried_ = false;
  std::unique_ptr<CandidateScanner> scanner_;
  std::vector<std::size_t> starts_;  // where a match may begin in the window searched
  std::vector<re2::StringPiece> groups_;
  std::vector<int> offsets_;
};

RegexpTransformer RegexpIndexFunc(std::shared_ptr<const RE2> re, ReplaceFunc replace);
// Every match is replaced by `replacement` as it stands ("$1" is not expanded).
RegexpTransformer Regexp(std::shared_ptr<const RE2> re, std::string replacement);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_REPLACE_H_
