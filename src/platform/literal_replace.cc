#include "platform/literal_replace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/occurrences.h"

namespace qov::platform {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

struct Hit {
  std::size_t at = kNone;
  std::size_t length = 0;
};

// The occurrences of the sequences in one window, earliest first. One sequence is searched as
// txt replace searches it; for several, candidates are the places where some sequence's first
// and last bytes agree, found sixteen at a time for all of them in one pass over the window.
class Earliest {
 public:
  Earliest(const std::vector<std::string>& olds, std::string_view text) : olds_(olds), text_(text) {
    if (olds.size() == 1) one_.emplace(olds.front(), text);
    for (const std::string& old : olds) {
      longest_ = std::max(longest_, old.size());
#if defined(__SSE2__)
      ends_.push_back({_mm_set1_epi8(old.front()), _mm_set1_epi8(old.back()), old.size() - 1});
#endif
    }
  }

  // The occurrence starting first at or after `from` (the longest of those starting there);
  // `from` never goes back from one call to the next.
  Hit Next(std::size_t from) {
    if (one_) {
      const char* found = one_->Next(text_.data() + from);
      return found == nullptr
                 ? Hit{}
                 : Hit{static_cast<std::size_t>(found - text_.data()), olds_.front().size()};
    }
    if (olds_.empty()) return {};
#if defined(__SSE2__)
    // The scan state in locals, which the compiler keeps in registers.
    std::size_t next = std::max(next_, from), block = block_;
    unsigned mask = mask_;
    for (;;) {
      while (mask != 0) {
        const std::size_t at = block + __builtin_ctz(mask);
        mask &= mask - 1;
        if (at < from) continue;
        if (Hit hit = At(at); hit.length != 0) {
          next_ = next, block_ = block, mask_ = mask;
          return hit;
        }
      }
      // Every sequence's last byte must be loadable for each of the sixteen places.
      if (next + 15 + longest_ > text_.size()) break;
      block = next;
      next += 16;
      const char* p = text_.data() + block;
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      for (const Ends& e : ends_) {
        const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e.last_at));
        mask |= static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, e.first), _mm_cmpeq_epi8(there, e.last))));
      }
    }
    next_ = next, block_ = block, mask_ = 0;
#endif
    for (std::size_t at = std::max(from, next_); at < text_.size(); ++at) {
      if (Hit hit = At(at); hit.length != 0) return hit;
    }
    return {};
  }

 private:
  // The longest sequence occurring at `at`.
  Hit At(std::size_t at) const {
    Hit best;
    for (const std::string& old : olds_) {
      if (old.size() > best.length && old.size() <= text_.size() - at && text_[at] == old.front() &&
          std::memcmp(text_.data() + at, old.data(), old.size()) == 0) {
        best = {at, old.size()};
      }
    }
    return best;
  }

  const std::vector<std::string>& olds_;
  std::string_view text_;
  std::optional<Occurrences> one_;
  std::size_t longest_ = 0;
  std::size_t next_ = 0;  // where the next block of candidates starts
#if defined(__SSE2__)
  struct Ends {
    __m128i first, last;
    std::size_t last_at;
  };
  std::vector<Ends> ends_;
  std::size_t block_ = 0;  // the block mask_ describes
  unsigned mask_ = 0;      // candidates in it not yet looked at
#endif
};

}  // namespace

LiteralReplacer::LiteralReplacer(std::vector<std::string> olds, std::string replacement, bool hide)
    : olds_(std::move(olds)), new_(std::move(replacement)), hide_(hide) {
  std::erase_if(olds_, [](const std::string& old) { return old.empty(); });
}

LiteralReplacer::LiteralReplacer(std::string old, std::string replacement)
    : LiteralReplacer(std::vector<std::string>{std::move(old)}, std::move(replacement), false) {}

LiteralReplacer LiteralReplacer::Hiding(std::vector<std::string> olds, std::string replacement) {
  return LiteralReplacer(std::move(olds), std::move(replacement), true);
}

std::size_t LiteralReplacer::UndecidedTail(std::string_view src) const {
  std::size_t tail = src.size();
  for (const std::string& old : olds_) {
    // The longest end of src shorter than `old` that `old` begins with; only one starting
    // before the longest found so far for another sequence holds back more.
    for (std::size_t at = src.size() - std::min(old.size() - 1, src.size()); at < tail; ++at) {
      const void* first = std::memchr(src.data() + at, old.front(), tail - at);
      if (first == nullptr) break;
      at = static_cast<const char*>(first) - src.data();
      if (std::memcmp(src.data() + at, old.data(), src.size() - at) == 0) {
        tail = at;
        break;
      }
    }
  }
  return tail;
}

TransformResult LiteralReplacer::Transform(std::span<char> dst, std::string_view src, bool at_eof) {
  OutputArea out(dst);
  // src[0, c) is dealt with; when hiding, a stretch in hand ends at c.
  std::size_t c = covered_;
  covered_ = 0;
  auto result = [&](std::size_t consumed, TransformStatus status) {
    return TransformResult{out.written(), consumed, status};
  };
  const std::size_t decided = at_eof ? src.size() : UndecidedTail(src);

  Earliest earliest(olds_, src);
  std::size_t from = 0;
  for (Hit hit = earliest.Next(from); hit.at < decided; hit = earliest.Next(from)) {
    const std::size_t end = hit.at + hit.length;
    from = hide_ ? hit.at + 1 : end;
    if (hit.at < c) {  // overlaps the stretch in hand
      c = std::max(c, end);
      continue;
    }
    c += out.Put(src.data() + c, hit.at - c);
    if (c < hit.at) return result(c, TransformStatus::kShortDst);
    // Written whole or not at all: the occurrence stays for the next call to find again.
    if (new_.size() > out.room()) return result(c, TransformStatus::kShortDst);
    out.Put(new_.data(), new_.size());
    c = end;
  }

  if (c > decided && hide_) {
    // The undecided end may still lengthen the stretch: it is looked at again, hidden.
    covered_ = c - decided;
    return result(decided, TransformStatus::kShortSrc);
  }
  if (c < decided) {
    std::size_t k = out.Put(src.data() + c, decided - c);
    c += k;
    if (c < decided) return result(c, TransformStatus::kShortDst);
  }
  return result(c, c == src.size() ? TransformStatus::kOk : TransformStatus::kShortSrc);
}

}  // namespace qov::platform
