#include "cmd/commands/txt/replace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/occurrences.h"
#include "platform/utf8.h"

namespace qov::cmd::txt {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

using Output = platform::OutputArea;
using platform::Occurrences;

// Length of the character at s[i] as RE2 steps over it after an empty match: a complete UTF-8
// sequence in its shortest form up to U+10FFFF (surrogates included), otherwise one byte.
std::size_t CharWidth(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 1;
  platform::Utf8Sequence c = platform::ReadUtf8Sequence(s.substr(i));
  return c.continued && c.shortest && c.value <= 0x10FFFF ? c.length : 1;
}

// The expression with every assertion (^, $, \A, \z, \b, \B) replaced by an empty group: it
// matches wherever the expression matches, and maybe elsewhere too. Character classes and quoted
// texts are left as they are. Nothing when the text cannot be read that far.
std::optional<std::string> WithoutAssertions(std::string_view pattern) {
  std::string out;
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n; ++i) {
    char ch = pattern[i];
    if (ch == '^' || ch == '$') {
      out += "(?:)";
    } else if (ch == '\\') {
      if (i + 1 == n) return std::nullopt;
      char next = pattern[++i];
      if (std::string_view("AzbB").find(next) != std::string_view::npos) {
        out += "(?:)";
      } else if (next == 'Q') {
        std::size_t end = pattern.find("\\E", i + 1);
        std::size_t stop = end == std::string_view::npos ? n : end + 2;
        out += pattern.substr(i - 1, stop - (i - 1));
        i = stop - 1;
      } else {
        out += pattern.substr(i - 1, 2);
      }
    } else if (ch == '[') {
      // A class ends at the first ] that is not its first member, escaped or part of [:name:].
      std::size_t j = i + 1;
      if (j < n && pattern[j] == '^') ++j;
      if (j < n && pattern[j] == ']') ++j;
      for (;;) {
        if (j >= n) return std::nullopt;
        if (pattern[j] == ']') break;
        if (pattern[j] == '\\') {
          j += 2;
        } else if (pattern.substr(j, 2) == "[:") {
          std::size_t end = pattern.find(":]", j + 2);
          if (end == std::string_view::npos) return std::nullopt;
          j = end + 2;
        } else {
          ++j;
        }
      }
      out += pattern.substr(i, j + 1 - i);
      i = j;
    } else {
      out += ch;
    }
  }
  return out;
}

// Whether the expression was compiled as the scanner's rewriting reads it: RE2's defaults,
// but for the choice among matches, which does not change where they may be.
bool PlainOptions(const RE2::Options& o) {
  return o.encoding() == RE2::Options::EncodingUTF8 && !o.posix_syntax() && !o.literal() &&
         !o.never_nl() && !o.dot_nl() && o.case_sensitive();
}

}  // namespace

std::size_t RegexpTransformer::ByteRange::Find(std::string_view text, std::size_t from) const {
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  const unsigned char span = hi - lo;
#if defined(__SSE2__)
  // A byte b is in range when b - lo, wrapping, is at most hi - lo.
  const __m128i vlo = _mm_set1_epi8(static_cast<char>(lo));
  const __m128i vspan = _mm_set1_epi8(static_cast<char>(span));
  for (; end - p >= 16; p += 16) {
    __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), vlo);
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, vspan), x)));
    if (mask != 0) return p + __builtin_ctz(mask) - text.data();
  }
#endif
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(static_cast<unsigned char>(*p) - lo) <= span) break;
  }
  return p - text.data();
}

Transformer Bytes(std::span<const char> old, std::span<const char> replacement) {
  return Transformer(std::string(old.begin(), old.end()),
                     std::string(replacement.begin(), replacement.end()));
}

Transformer String(std::string_view old, std::string_view replacement) {
  return Bytes(old, replacement);
}

RegexpTransformer::RegexpTransformer(std::shared_ptr<const RE2> re, ReplaceFunc replace,
                                     bool groups)
    : re_(std::move(re)),
      replace_(std::move(replace)),
      groups_(groups ? 1 + re_->NumberOfCapturingGroups() : 1),
      offsets_(2 * groups_.size()) {
  // Every match is bounded by these strings, so it begins with their common prefix and its first
  // byte lies between their first bytes. An empty lower bound means the expression may match the
  // empty string. Assertions only narrow where an expression matches, so an expression is
  // bounded by the bounds of its text without them, which also keep empty matches in view.
  const std::string& pattern = re_->pattern();
  const RE2* bounded = re_.get();
  std::unique_ptr<RE2> widened;
  if (pattern.find_first_of("^$\\") != std::string::npos) {
    std::optional<std::string> plain = WithoutAssertions(pattern);
    if (!plain) return;
    widened = std::make_unique<RE2>(*plain, re_->options());
    if (!widened->ok()) return;
    bounded = widened.get();
  }
  std::string min, max;
  if (!bounded->PossibleMatchRange(&min, &max, 16) || min.empty()) return;
  std::size_t common = 0;
  while (common < min.size() && common < max.size() && min[common] == max[common]) ++common;
  if (common >= 2) {
    prefix_ = min.substr(0, common);
    return;
  }
  auto lo = static_cast<unsigned char>(min[0]);
  auto hi = max.empty() ? 0xFF : static_cast<unsigned char>(max[0]);
  if (hi - lo < 0xFF) first_bytes_ = ByteRange{lo, static_cast<unsigned char>(hi)};
}

void RegexpTransformer::Reset() {
  overflow_.clear();
  overflow0_ = 0;
  resume_ = 0;
  after_match_ = false;
  context_len_ = 0;
  last_passed_ = false;
  split_long_match_ = false;
}

TransformResult RegexpTransformer::Transform(std::span<char> dst, std::string_view src,
                                             bool at_eof) {
  Output out(dst);

  if (overflow0_ < overflow_.size()) {
    std::size_t pending = overflow_.size() - overflow0_;
    std::size_t k = out.Put(overflow_.data() + overflow0_, pending);
    overflow0_ += k;
    if (k < pending) return {out.written(), 0, TransformStatus::kShortDst};
    overflow_.clear();
    overflow0_ = 0;
  }

  // The window is searched behind the bytes consumed before it, so that ^, \A and \b judge its
  // first byte as they would inside the whole input. Offsets below are into this text.
  const std::size_t base = context_len_;
  text_.resize(base + src.size());
  std::memcpy(text_.data(), context_, base);
  std::memcpy(text_.data() + base, src.data(), src.size());
  const std::string_view text = text_;
  const std::size_t len = text.size();

  std::size_t c = base;                               // end of what is consumed
  std::size_t pos = std::min(base + resume_, len);    // where the search goes on
  std::size_t prev_end = after_match_ ? pos : kNpos;  // where the last match handled ended
  bool passed = last_passed_;                         // the last byte consumed was copied as is
  auto pass = [&](std::size_t n) {
    std::size_t k = out.Put(text.data() + c, n);
    c += k;
    if (k > 0) passed = true;
    return k;
  };
  auto result = [&](TransformStatus status) {
    std::size_t next = std::max(pos, c);
    after_match_ = next == prev_end;
    resume_ = next - c;
    std::size_t keep = std::min<std::size_t>(c, sizeof context_);
    std::memmove(context_, text.data() + c - keep, keep);
    context_len_ = keep;
    last_passed_ = passed;
    return TransformResult{out.written(), c - base, status};
  };
  // Only the text after a match can tell whether a longer or earlier one wins: a match that
  // starts less than max_match_size_ bytes before the window's end waits for more input.
  auto undecided = [&](std::size_t start) { return !at_eof && start + max_match_size_ > len; };

  const int nsub = static_cast<int>(groups_.size());
  // The leftmost match at or after `from` into groups_, or false when there is none that this
  // window can decide. Places where no match can begin are skipped without the automaton, and
  // a match is first tried where it can begin, which spares RE2 a backward pass.
  std::optional<Occurrences> prefixes;
  if (!prefix_.empty()) prefixes.emplace(prefix_, text);
  // The first place at or after `from` where a match can begin; len when there is none.
  auto candidate = [&](std::size_t from) {
    if (prefixes) {
      const char* at = prefixes->Next(text.data() + from);
      return at == nullptr ? len : static_cast<std::size_t>(at - text.data());
    }
    return first_bytes_->Find(text, from);
  };
  // A literal that every match begins with, or the first byte of a run of one class, is found
  // faster by the searches above than by the scanner (bench/txt).
  if (!scanner_tried_ && !at_eof) {
    scanner_tried_ = true;
    if (prefix_.empty() && PlainOptions(re_->options())) {
      scanner_ = CandidateScanner::Make(re_->pattern(), !first_bytes_);
    }
  }
  // Places from len - max_match_size_ on wait for more input, so the scan stops once it has
  // read far enough to find every place before them.
  std::size_t scan_end = len;
  if (scanner_ && !at_eof && max_match_size_ < len) {
    scan_end = std::max(pos, std::min(len, len - max_match_size_ + scanner_->Width()));
  }
  const bool scanned = scanner_ && scanner_->Starts(text.substr(0, scan_end), pos, starts_);
  std::size_t next_start = 0;  // the first of starts_ not yet passed
  // A few places the scanner found are tried where they stand; after that many in a row that
  // RE2 turns down, RE2 looks on its own, so that a scanner far less strict than the
  // expression costs no more than a plain search.
  const std::size_t scanned_from = pos;
  auto scanned_search = [&](std::size_t from) {
    if (from > scanned_from && scanner_->ContinuesRun(text[from - 1]) && !undecided(from) &&
        re_->Match(text, from, len, RE2::ANCHOR_START, groups_.data(), nsub)) {
      return true;
    }
    for (int tries = 8;; --tries) {
      while (next_start < starts_.size() && starts_[next_start] < from) ++next_start;
      if (next_start == starts_.size()) return false;
      std::size_t q = starts_[next_start];
      if (undecided(q)) return false;
      if (re_->Match(text, q, len, RE2::ANCHOR_START, groups_.data(), nsub)) return true;
      if (tries == 1) return re_->Match(text, q + 1, len, RE2::UNANCHORED, groups_.data(), nsub);
      from = q + 1;
    }
  };
  auto search = [&](std::size_t from) {
    if (scanned) return scanned_search(from);
    if (!prefixes && !first_bytes_) {
      return re_->Match(text, from, len, RE2::UNANCHORED, groups_.data(), nsub);
    }
    // A few candidates are tried where they stand; after that the automaton looks on its own,
    // so that a text full of candidates costs no more than a plain search.
    std::size_t q = candidate(from);
    for (int tries = prefixes ? 8 : 1;; --tries) {
      if (q == len || undecided(q)) return false;
      if (re_->Match(text, q, len, RE2::ANCHOR_START, groups_.data(), nsub)) return true;
      if (tries == 1) return re_->Match(text, q + 1, len, RE2::UNANCHORED, groups_.data(), nsub);
      q = candidate(q + 1);
    }
  };
  // A match found at the window's first byte is the tail of a longer one when the expression
  // also matches from the byte passed through before it, past that first byte.
  auto continues_passed_match = [&](std::size_t start) {
    if (start != base || base == 0 || !passed || c != base) return false;
    re2::StringPiece m;
    return re_->Match(text, base - 1, len, RE2::ANCHOR_START, &m, 1) &&
           m.data() + m.size() > text.data() + base;
  };
  bool held_at_end = false;  // a decided match reaches the window's end and waits
  while (pos <= len && search(pos)) {
    std::size_t start = groups_[0].data() - text.data();
    std::size_t end = start + groups_[0].size();
    if (undecided(start)) break;
    if (start == end && start == prev_end) {
      pos = start + CharWidth(text, start);
      continue;
    }
    if (continues_passed_match(start)) split_long_match_ = true;
    if (std::size_t before = start - c; pass(before) < before) {
      return result(TransformStatus::kShortDst);
    }
    // A match that touches the window's end may grow with more input.
    if (end == len && !at_eof) {
      held_at_end = true;
      break;
    }

    for (int g = 0; g < nsub; ++g) {
      const re2::StringPiece& group = groups_[g];
      bool took_part = group.data() != nullptr;
      const auto at = 2 * static_cast<std::size_t>(g);
      offsets_[at] = took_part ? static_cast<int>(group.data() - text.data()) : -1;
      offsets_[at + 1] = took_part ? static_cast<int>(offsets_[at] + group.size()) : -1;
    }
    std::string replacement = replace_(text, offsets_);
    std::size_t k = out.Put(replacement.data(), replacement.size());
    if (end > c) passed = false;
    c = end;
    prev_end = end;
    pos = end;
    if (k < replacement.size()) {
      overflow_ = std::move(replacement);
      overflow0_ = k;
      return result(TransformStatus::kShortDst);
    }
    if (start == end) pos += CharWidth(text, end);
  }

  std::size_t rest = len - c;
  if (at_eof) {
    std::size_t k = pass(rest);
    return result(k < rest ? TransformStatus::kShortDst : TransformStatus::kOk);
  }
  if (rest <= max_match_size_) return result(TransformStatus::kShortSrc);
  std::size_t n = rest - max_match_size_;
  std::size_t k = pass(n);
  // The match in hand is longer than what is held back: its front goes out unreplaced.
  if (held_at_end && k > 0) split_long_match_ = true;
  return result(k < n ? TransformStatus::kShortDst : TransformStatus::kShortSrc);
}

RegexpTransformer RegexpIndexFunc(std::shared_ptr<const RE2> re, ReplaceFunc replace) {
  return RegexpTransformer(std::move(re), std::move(replace), true);
}

RegexpTransformer Regexp(std::shared_ptr<const RE2> re, std::string replacement) {
  return RegexpTransformer(
      std::move(re),
      [replacement = std::move(replacement)](std::string_view, std::span<const int>) {
        return replacement;
      },
      false);
}

}  // namespace qov::cmd::txt
