// Sources that hand out a text in chosen pieces, references that replace a whole buffer at once,
// and a helper that drains a stream: shared by the unit tests and the fuzz target.
#ifndef QOV_TESTS_TXT_STREAM_TESTING_H_
#define QOV_TESTS_TXT_STREAM_TESTING_H_

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/txt/stream.h"

namespace qov::cmd::txt::testing {

// The size of the next read, given how much is left.
using CutFunc = std::function<std::size_t(std::size_t left)>;

inline CutFunc Fixed(std::size_t n) {
  return [n](std::size_t) { return n; };
}

// Hands out `text` in pieces whose sizes `cut` chooses (at least 1, at most the caller's room),
// then the end of input, or `error` instead of it.
class CutReader : public ByteSource {
 public:
  CutReader(std::string text, CutFunc cut, std::optional<std::string> error = std::nullopt)
      : text_(std::move(text)), cut_(std::move(cut)), error_(std::move(error)) {}

  std::expected<std::size_t, std::string> Read(std::span<char> out) override {
    std::size_t left = text_.size() - pos_;
    if (left == 0) {
      if (error_) return std::unexpected(*error_);
      return 0;
    }
    std::size_t n = std::min({std::max<std::size_t>(cut_(left), 1), left, out.size()});
    std::memcpy(out.data(), text_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  CutFunc cut_;
  std::optional<std::string> error_;
  std::size_t pos_ = 0;
};

struct Drained {
  std::string out;
  std::string error;  // empty: the stream ended cleanly
};

// Reads until the end or an error, asking for `ask(...)` bytes at a time (default 4096).
// `expected_size` reserves the output once: the references' outputs reach a hundred megabytes.
inline Drained Drain(ByteSource& reader, const CutFunc& ask = Fixed(kBufferSize),
                     std::size_t expected_size = 0) {
  Drained d;
  d.out.reserve(expected_size);
  std::string buf;
  for (;;) {
    buf.resize(std::max<std::size_t>(ask(0), 1));
    auto r = reader.Read(buf);
    if (!r) {
      d.error = r.error();
      return d;
    }
    if (*r == 0) return d;
    d.out.append(buf.data(), *r);
  }
}

// The rest of a fuzz case as a stream: how the input is cut into reads, how much the output is
// read by at a time, and the input, the fuzzed text repeated so that a short case spans several
// windows. `Provider` is libFuzzer's FuzzedDataProvider.
struct FuzzedStream {
  std::vector<std::size_t> cuts;
  std::size_t ask = 0;
  std::string input;
};
template <typename Provider>
FuzzedStream ConsumeFuzzedStream(Provider& fdp) {
  FuzzedStream s;
  // Sizes count down from the largest, so that a case short of bytes reads in big pieces: one
  // byte at a time makes the expression replacer search its window once per byte.
  auto piece = [&] { return 5000 - fdp.template ConsumeIntegralInRange<std::size_t>(0, 4999); };
  for (int i = fdp.ConsumeIntegralInRange(1, 6); i > 0; --i) s.cuts.push_back(piece());
  s.ask = piece();
  std::size_t copies = fdp.template ConsumeIntegralInRange<std::size_t>(1, 1000);
  std::string unit = fdp.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; i < copies && s.input.size() < 3 * kBufferSize; ++i) s.input += unit;
  return s;
}

// Every non-overlapping occurrence of `old`, left to right, replaced: the plain definition.
inline std::string ReferenceReplace(std::string_view in, std::string_view old,
                                    std::string_view replacement) {
  if (old.empty()) return std::string(in);
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in.substr(i, old.size()) == old) {
      out.append(replacement);
      i += old.size();
    } else {
      out.push_back(in[i++]);
    }
  }
  return out;
}

// Hiding several sequences, as the whole text shows it: every byte of an occurrence is hidden and
// each stretch of occurrences overlapping one another becomes one replacement.
inline std::string ReferenceHide(const std::string& in, const std::vector<std::string>& olds) {
  std::vector<std::size_t> ends(in.size() + 1, 0);  // the longest occurrence starting at each byte
  for (const std::string& old : olds) {
    if (old.empty()) continue;
    for (std::size_t at = in.find(old); at != std::string::npos; at = in.find(old, at + 1))
      ends[at] = std::max(ends[at], at + old.size());
  }
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    if (ends[i] == 0) {
      out += in[i++];
      continue;
    }
    std::size_t end = ends[i];
    for (std::size_t j = i + 1; j < end; ++j) end = std::max(end, ends[j]);
    out += "***";
    i = end;
  }
  return out;
}

// RE2's own global replacement over the whole text, with `rewrite` in its \N syntax.
inline std::string ReferenceRegexpRewrite(std::string in, const RE2& re, std::string_view rewrite) {
  RE2::GlobalReplace(&in, re, rewrite);
  return in;
}

// The same, with the replacement taken literally.
inline std::string ReferenceRegexpReplace(std::string in, const RE2& re,
                                          std::string_view replacement) {
  std::string rewrite;
  for (char ch : replacement) {
    if (ch == '\\') rewrite.push_back('\\');
    rewrite.push_back(ch);
  }
  return ReferenceRegexpRewrite(std::move(in), re, rewrite);
}

}  // namespace qov::cmd::txt::testing

#endif  // QOV_TESTS_TXT_STREAM_TESTING_H_
