#include "platform/literal_replace.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/occurrences.h"

namespace qov::platform {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

struct Hit {
  std::size_t at = kNone;
  std::size_t length = 0;
};

// The occurrences of several sequences in one window, merged by where they start.
class Earliest {
 public:
  Earliest(const std::vector<std::string>& olds, std::string_view text) : text_(text) {
    searches_.reserve(olds.size());
    for (const std::string& old : olds) searches_.push_back({Occurrences(old, text), old.size()});
  }

  // The occurrence starting first at or after `from` (the longest of those starting there);
  // `from` never goes back from one call to the next.
  Hit Next(std::size_t from) {
    Hit best;
    for (Search& s : searches_) {
      if (s.exhausted) continue;
      if (s.at == kNone || s.at < from) {
        const char* found = s.occurrences.Next(text_.data() + from);
        if (found == nullptr) {
          s.exhausted = true;
          continue;
        }
        s.at = found - text_.data();
      }
      if (s.at < best.at || (s.at == best.at && s.length > best.length)) best = {s.at, s.length};
    }
    return best;
  }

 private:
  struct Search {
    Occurrences occurrences;
    std::size_t length;
    std::size_t at = kNone;
    bool exhausted = false;
  };
  std::string_view text_;
  std::vector<Search> searches_;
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
