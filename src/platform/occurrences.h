// The occurrences of a byte sequence in a text, for the literal replacer and the expression
// replacer's prefix search (and their benchmark against memmem).
#ifndef QOV_PLATFORM_OCCURRENCES_H_
#define QOV_PLATFORM_OCCURRENCES_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qov::platform {

// The occurrences of a non-empty byte sequence in a text, left to right. Candidates are the
// places where the first and the last byte agree, found sixteen at a time; a block is loaded once
// however many occurrences it holds.
class Occurrences {
 public:
  Occurrences(std::string_view needle, std::string_view text)
      : needle_(needle),
        next_block_(text.data()),
        // One past the last place an occurrence can start; nothing when the text is too short.
        stop_(text.size() >= needle.size() ? text.data() + text.size() - needle.size() + 1
                                           : text.data()) {}

  // The first occurrence starting at or after `from`, or nullptr.
  const char* Next(const char* from) {
#if defined(__SSE2__)
    if (needle_.size() >= 2) {
      const __m128i first = _mm_set1_epi8(needle_.front());
      const __m128i last = _mm_set1_epi8(needle_.back());
      for (;;) {
        while (mask_ != 0) {
          const char* at = block_ + __builtin_ctz(mask_);
          mask_ &= mask_ - 1;
          if (at >= from && Equal(at)) return at;
        }
        if (next_block_ < from) next_block_ = from;
        if (stop_ - next_block_ < 16) break;
        block_ = next_block_;
        next_block_ += 16;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_ + needle_.size() - 1));
        mask_ = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      }
    }
#endif
    for (const char* p = std::max(from, next_block_); p < stop_; ++p) {
      p = static_cast<const char*>(std::memchr(p, needle_.front(), stop_ - p));
      if (p == nullptr) return nullptr;
      if (Equal(p)) return p;
    }
    return nullptr;
  }

 private:
  bool Equal(const char* at) const {
    // Short needles are compared in place: a call to memcmp costs more than the bytes it checks.
    if (needle_.size() > 16) return std::memcmp(at, needle_.data(), needle_.size()) == 0;
    for (std::size_t k = 1; k < needle_.size(); ++k) {
      if (at[k] != needle_[k]) return false;
    }
    return true;
  }

  std::string_view needle_;
  const char* next_block_;  // start of the next block of candidates to load
  const char* stop_;
  const char* block_ = nullptr;  // the block mask_ describes
  unsigned mask_ = 0;            // candidates in block_ not yet looked at
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_OCCURRENCES_H_
