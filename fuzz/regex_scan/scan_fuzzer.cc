// Builds an expression from fuzzed pieces and checks the scanner that finds where its matches
// may begin against RE2 alone: every place where RE2 finds a match inside the text must be among
// the scanner's starts (or be one the scanner leaves out after a byte of the leading run), and
// the replacer, which uses the scanner on inputs longer than one window, must write what RE2's
// replacement of the whole text writes.
#include <fuzzer/FuzzedDataProvider.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/txt/candidate_scanner.h"
#include "cmd/commands/txt/replace.h"
#include "cmd/commands/txt/stream.h"
#include "txt/stream_testing.h"

namespace {

namespace t = qov::cmd::txt::testing;
using qov::cmd::txt::CandidateScanner;

// Pieces of expressions, among them every construct the rewriting treats apart and some it
// refuses, so that both the scanner and the fallback to RE2 alone are fuzzed.
constexpr std::array<std::string_view, 52> kPieces = {
    "a",     "b",    "s",      "k",       "S",      "K",        "_",          "=",      "0",
    "9",     " ",    "\\n",    "\\t",     "\\v",    "\\x41",    "\\x{6b}",    "é",      "ſ",
    "[a-c]", "[^a]", "[^\\n]", "[sk0-9]", "[\\w=]", "[^\\s]",   "\\w",        "\\W",    "\\s",
    "\\S",   "\\d",  "\\D",    ".",       "(",      ")",        "(?:",        "(?P<n>", "|",
    "*",     "+",    "?",      "*?",      "+?",     "{2}",      "{1,3}",      "{,2}",   "\\b",
    "\\B",   "^",    "$",      "\\A",     "\\z",    "\\Q.*\\E", "[[:alpha:]]"};
// Bytes of texts: letters that fold to non-ASCII characters and back, the vertical tab that
// RE2's \s leaves out, and sequences beyond ASCII, valid and not.
constexpr std::array<std::string_view, 20> kTextPieces = {
    "a",    "b",    "s",    "k",  "S",
    "K",    "_",    "=",    "0",  " ",
    "\n",   "\v",   "é",    "ſ",  "\xE2\x84\xAA",
    "\xFF", "\x80", "\xC3", "ab", "sk"};

[[noreturn]] void Fail(const char* what, const std::string& pattern, std::size_t at) {
  std::fprintf(stderr, "%s\npattern: %s\nat offset %zu\n", what, pattern.c_str(), at);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  std::string pattern;
  if (fdp.ConsumeIntegralInRange(0, 3) == 0)
    pattern = fdp.PickValueInArray({"(?i)", "(?s)", "(?is)"});
  for (int i = fdp.ConsumeIntegralInRange(1, 12); i > 0; --i) {
    pattern += fdp.PickValueInArray(kPieces);
  }
  std::string text;
  for (int i = fdp.ConsumeIntegralInRange(0, 200); i > 0; --i) {
    text += fdp.PickValueInArray(kTextPieces);
  }
  const std::size_t from = fdp.ConsumeIntegralInRange<std::size_t>(0, text.size());

  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, options);
  if (!re->ok()) return 0;

  if (auto scanner = CandidateScanner::Make(pattern, true)) {
    std::vector<std::size_t> starts;
    if (!scanner->Starts(text, from, starts)) Fail("the scan failed", pattern, from);
    if (!std::is_sorted(starts.begin(), starts.end())) Fail("starts out of order", pattern, 0);
    for (std::size_t s = from; s <= text.size(); ++s) {
      re2::StringPiece m;
      if (!re->Match(text, s, text.size(), RE2::ANCHOR_START, &m, 1)) continue;
      if (m.empty()) Fail("the scanner took an expression that matches the empty text", pattern, s);
      bool after_run = s > from && scanner->ContinuesRun(text[s - 1]);
      if (!after_run && !std::binary_search(starts.begin(), starts.end(), s)) {
        Fail("RE2 matches where the scanner finds no start", pattern, s);
      }
    }
  }

  // Long enough for several windows, so that the replacer makes its scanner.
  std::string input;
  while (!text.empty() && input.size() < 3 * qov::cmd::txt::kBufferSize) input += text;
  std::string want = t::ReferenceRegexpReplace(input, *re, "<>");
  re2::StringPiece m;
  for (std::size_t pos = 0;
       pos <= input.size() && re->Match(input, pos, input.size(), RE2::UNANCHORED, &m, 1);) {
    if (m.size() >= 2048) return 0;  // beyond what a stream promises
    pos = m.data() - input.data() + std::max<std::size_t>(m.size(), 1);
  }
  auto replacer = qov::cmd::txt::Regexp(re, "<>");
  auto reader =
      qov::cmd::txt::Chain(std::make_unique<t::CutReader>(input, t::Fixed(4096)), replacer);
  t::Drained got = t::Drain(*reader);
  if (!got.error.empty() || got.out != want) Fail("the replacer differs from RE2", pattern, 0);
  return 0;
}
