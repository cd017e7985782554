// Streams a fuzzed text through the literal or the expression replacer, cut into fuzzed reads,
// and checks the output against a replacement of the whole text at once.
#include <fuzzer/FuzzedDataProvider.h>
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cmd/commands/txt/replace.h"
#include "cmd/commands/txt/stream.h"
#include "txt/stream_testing.h"

namespace {

using qov::cmd::txt::Chain;
using qov::cmd::txt::kBufferSize;
using qov::cmd::txt::RegexpTransformer;
using qov::cmd::txt::StreamTransformer;
using qov::cmd::txt::Transformer;
namespace t = qov::cmd::txt::testing;

// Whether every match of the whole text is shorter than `limit`, the replacer's stated bound.
bool MatchesShorterThan(const RE2& re, const std::string& text, std::size_t limit) {
  // Matching goes on over the whole text from pos, so anchors and word boundaries still see the
  // bytes before it. The condition allows pos == text.size(), where an empty match may stand, and
  // the step past such a match ends the loop.
  re2::StringPiece m;
  std::size_t pos = 0;
  while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    if (m.size() >= limit) return false;
    // An empty match moves on one byte, or the loop would find it again forever: an empty match at
    // 4 continues at 5, a three-byte match at 4 continues at 7.
    pos = m.data() - text.data() + (m.empty() ? 1 : m.size());
  }
  return true;
}

// The pattern may hold NUL bytes, at which %s stops, so its size is printed too. The abort is what
// makes the fuzzer report the input.
[[noreturn]] void Fail(const char* what, const std::string& pattern, const std::string& input,
                       const std::string& want, const std::string& got) {
  std::fprintf(stderr, "%s\npattern (%zu bytes): %s\ninput: %zu bytes\nwant %zu bytes, got %zu\n",
               what, pattern.size(), pattern.c_str(), input.size(), want.size(), got.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The order of the reads from fdp below is the format of the fuzz inputs: moving or adding one
  // changes what saved inputs mean.
  FuzzedDataProvider fdp(data, size);
  const bool regex = fdp.ConsumeBool();
  const bool index_func = regex && fdp.ConsumeBool();
  std::string old = fdp.ConsumeRandomLengthString(regex ? 40 : 12);
  std::string replacement = fdp.ConsumeRandomLengthString(12);
  // Taken for about one value in eight. The resize pads with 'R' or cuts the replacement short
  // when the new size is smaller.
  if (fdp.ConsumeIntegralInRange(0, 7) == 0) {
    // Long replacements: up to the output area for literals, beyond it for expressions.
    replacement.resize(fdp.ConsumeIntegralInRange<std::size_t>(0, regex ? 10000 : kBufferSize),
                       'R');
  }
  // A limit of 0 turns away every text with a match, even an empty one, since 0 >= 0.
  std::size_t max_match = fdp.ConsumeBool() ? 2048 : fdp.ConsumeIntegralInRange(0, 3000);
  t::FuzzedStream stream = t::ConsumeFuzzedStream(fdp);
  const std::string& input = stream.input;

  std::unique_ptr<StreamTransformer> transformer;
  std::string want;
  if (regex) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(old, options);
    // A match at or over the limit is outside the replacer's bound, so the reference could not be
    // held against the stream.
    if (!re->ok() || !MatchesShorterThan(*re, input, max_match)) return 0;
    if (index_func) {
      int groups = re->NumberOfCapturingGroups();
      if (groups > 9) return 0;  // the reference names groups \0 to \9
      std::string rewrite;
      // Two groups give <\0><\1><\2>, the same form the callback below writes from its offsets.
      for (int g = 0; g <= groups; ++g) rewrite += "<\\" + std::to_string(g) + ">";
      want = t::ReferenceRegexpRewrite(input, *re, rewrite);
      auto r = std::make_unique<RegexpTransformer>(
          qov::cmd::txt::RegexpIndexFunc(re, [](std::string_view window, std::span<const int> m) {
            std::string out;
            // Offsets come in begin, end pairs into the window, group 0 first. A group that took
            // no part has a negative begin and writes "<>", as the reference does for it.
            for (std::size_t g = 0; g < m.size(); g += 2) {
              out += "<";
              if (m[g] >= 0) out += window.substr(m[g], m[g + 1] - m[g]);
              out += ">";
            }
            return out;
          }));
      // This must be the limit the input was filtered with above.
      r->SetMaxMatchSize(max_match);
      transformer = std::move(r);
    } else {
      want = t::ReferenceRegexpReplace(input, *re, replacement);
      auto r = std::make_unique<RegexpTransformer>(qov::cmd::txt::Regexp(re, replacement));
      r->SetMaxMatchSize(max_match);
      transformer = std::move(r);
    }
  } else {
    want = t::ReferenceReplace(input, old, replacement);
    transformer = std::make_unique<Transformer>(qov::cmd::txt::String(old, replacement));
  }

  // Long replacements of many matches make outputs that cost time and find nothing new.
  if (want.size() > (1 << 18)) return 0;

  std::size_t next = 0;
  // Reads go through the cuts in a circle: with three cuts, the fourth read uses the first again.
  // The modulo needs at least one cut.
  auto cut = [&](std::size_t) { return stream.cuts[next++ % stream.cuts.size()]; };
  auto reader = Chain(std::make_unique<t::CutReader>(input, cut), *transformer);
  t::Drained got = t::Drain(*reader, t::Fixed(stream.ask));
  if (!got.error.empty()) Fail(got.error.c_str(), old, input, want, got.out);
  if (got.out != want) Fail("output differs from the reference", old, input, want, got.out);
  return 0;
}
