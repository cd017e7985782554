// Replacing fixed byte sequences in a stream: one sequence for `txt replace`, several for
// hiding secret values in a command's output.
#ifndef QOV_PLATFORM_LITERAL_REPLACE_H_
#define QOV_PLATFORM_LITERAL_REPLACE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream_transform.h"

namespace qov::platform {

// Replaces the occurrences of byte sequences by one replacement, left to right. Holds back only
// the end of a window that begins one of the sequences, until more input or the end of input
// decides it: whatever cannot be part of an occurrence is written at once. A replacement longer
// than the output area can never be written: the stream then fails with kShortDst at the first
// occurrence.
class LiteralReplacer : public StreamTransformer {
 public:
  // One sequence, its occurrences replaced without overlaps (in "aaa", "aa" occurs once). An
  // empty sequence replaces nothing. Stateless: one value may drive any number of streams.
  LiteralReplacer(std::string old, std::string replacement);

  // Several sequences, hidden: every byte of an occurrence of any of them is hidden, and each
  // stretch of occurrences that overlap one another is written as one replacement. Empty
  // sequences are left out. Carries the stretch in hand between calls: one stream at a time.
  static LiteralReplacer Hiding(std::vector<std::string> olds, std::string replacement);

  void Reset() override { covered_ = 0; }
  TransformResult Transform(std::span<char> dst, std::string_view src, bool at_eof) override;

 private:
  LiteralReplacer(std::vector<std::string> olds, std::string replacement, bool hide);

  // Where the end of `src` that begins some sequence starts: src.size() when there is none.
  std::size_t UndecidedTail(std::string_view src) const;

  std::vector<std::string> olds_;
  std::string new_;
  bool hide_ = false;
  // Hiding: how many bytes at the front of the next window belong to a stretch whose
  // replacement is written already.
  std::size_t covered_ = 0;
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_LITERAL_REPLACE_H_
