/*
 * Tests the streaming replacers by their results: an input is cut into reads of many sizes, and
 * output and error must be the same for each cut. Chain puts a transformer behind a CutReader, and
 * Drain collects what comes out. Small tables hold results written by hand, while random rounds
 * compare with reference functions that get the whole text at once. The random engines have fixed
 * seeds and are passed by reference, so a round's data depends on the draws before it. The last
 * tests run CopyTo and look at the blocks it reads and writes.
 */
#include "cmd/commands/txt/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmd/commands/txt/stream.h"
#include "txt/stream_testing.h"

namespace qov::cmd::txt {
namespace {

using testing::CutFunc;
using testing::CutReader;
using testing::Drain;
using testing::Drained;
using testing::Fixed;
using testing::ReferenceHide;
using testing::ReferenceRegexpReplace;
using testing::ReferenceRegexpRewrite;
using testing::ReferenceReplace;

// Reads of the given sizes in turn, the last one repeated.
CutFunc Sizes(std::vector<std::size_t> sizes) {
  // The counter lives in the closure, so a plan made here continues from call to call: {4, 1 <<
  // 20} gives one read of 4 bytes and then large ones. The list must not be empty, as sizes.size()
  // - 1 would wrap around.
  return [sizes = std::move(sizes), i = std::size_t{0}](std::size_t) mutable {
    return sizes[std::min(i++, sizes.size() - 1)];
  };
}

CutFunc Random(std::mt19937& rng, std::size_t lo, std::size_t hi) {
  // Keeps a reference to the engine, which must outlive the returned function. Each call moves the
  // engine on, so adding a draw anywhere changes the random data after it. Both bounds are
  // included.
  return [&rng, lo, hi](std::size_t) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  };
}

struct Plan {
  // Shown in the trace of a failure, and also compared with "1 byte" in ExpectForEveryCut, so
  // renaming that plan would turn off the size limit there.
  const char* name;
  CutFunc cut;
};

// Ways of cutting an input into reads that every result must survive.
std::vector<Plan> StandardPlans(std::mt19937& rng) {
  // 4095 and 4097 lie on either side of 4096, the longest replacement that the literal tests
  // expect to fit. Odd sizes such as 7 move the read boundary to a new place in the text each
  // time.
  return {{"whole", Fixed(1 << 20)},
          {"1 byte", Fixed(1)},
          {"4095", Fixed(4095)},
          {"4097", Fixed(4097)},
          {"7", Fixed(7)},
          {"random 1..5000", Random(rng, 1, 5000)},
          {"random 1..40", Random(rng, 1, 40)}};
}

// The expression is shared, so a transformer can hold on to it after the caller's pointer is gone.
// A pattern that does not compile is reported with RE2's own message, but the test goes on.
std::shared_ptr<const RE2> Compile(const std::string& pattern) {
  auto re = std::make_shared<const RE2>(pattern);
  EXPECT_TRUE(re->ok()) << pattern << ": " << re->error();
  return re;
}

// The transformer is lent by reference and the reader is gone when this returns, so the caller can
// run the same transformer again on another input.
Drained Stream(const std::string& input, const CutFunc& cut, StreamTransformer& t,
               const CutFunc& ask = Fixed(kBufferSize), std::size_t expected_size = 0) {
  auto reader = Chain(std::make_unique<CutReader>(input, cut), t);
  return Drain(*reader, ask, expected_size);
}

// Streams `input` through a fresh transformer from `make` under every standard way of cutting it
// into reads (and `extra` ones), reading the output in random amounts, and expects `want`.
template <typename Make>
void ExpectForEveryCut(std::mt19937& rng, const std::string& input, Make make,
                       const std::string& want, const std::string& want_error = "",
                       std::vector<Plan> extra = {}) {
  std::vector<Plan> plans = StandardPlans(rng);
  // Tables add cuts that fall inside a particular match, which the standard plans would hit only
  // by chance.
  plans.insert(plans.end(), extra.begin(), extra.end());
  for (const Plan& plan : plans) {
    // One byte at a time makes the expression replacer search its window once per byte.
    if (plan.name == std::string("1 byte") && input.size() > 4100) continue;
    SCOPED_TRACE(std::string("reads: ") + plan.name);
    // A new transformer for each plan, so nothing left over from one cut can hide or cause a
    // failure in the next.
    auto t = make();
    // Output is asked for in random amounts as well, so a replacement is often handed out in parts
    // and has to be continued in the next read.
    Drained d = Stream(input, plan.cut, t, Random(rng, 1, 5000), want.size());
    // Error and text are both compared. Where an error is expected, it therefore has to come after
    // the same output bytes however the input was cut.
    EXPECT_EQ(d.error, want_error);
    EXPECT_EQ(d.out, want);
  }
}

std::string Printable(std::string_view s) {
  // A long text is cut to its first 60 bytes, which is under the limit of 80, so the call does not
  // repeat itself further. A text of 20000 bytes ends in "...(20000 bytes)".
  if (s.size() > 80)
    return std::string(Printable(s.substr(0, 60))) + "...(" + std::to_string(s.size()) + " bytes)";
  std::string out;
  // unsigned char matters for the hexadecimal form: the byte 0xff prints as \xff, while a negative
  // char would be widened to ffffffff.
  for (unsigned char ch : s) {
    if (ch >= 0x20 && ch < 0x7f) {
      out.push_back(static_cast<char>(ch));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    }
  }
  return out;
}

// Occurrences are taken from the left and do not overlap: in "aaa" the search "aa" matches once
// and leaves the last a, giving "ba". An empty search text replaces nothing.
TEST(LiteralReplace, GivesTheSameResultWhateverTheReads) {
  // One copy fits into 4096 bytes but two do not, so output has to be drained between occurrences.
  // In the expansion case 5006 bytes of input grow to 4 * 3000 + 2 + 5000 = 17002.
  const std::string big(3000, 'y');
  struct Case {
    const char* name;
    std::string input, old, replacement, want;
  } cases[] = {
      {"occurrence split by a read", "a foo b foo", "foo", "bar", "a bar b bar"},
      {"no newline added", "foo\nfoo", "foo", "bar", "bar\nbar"},
      {"empty search passes through", "abc", "", "zz", "abc"},
      {"empty replacement deletes", "foofoo x foo", "foo", "", " x "},
      {"overlap, even", "aaaa", "aa", "b", "bb"},
      {"overlap, odd", "aaa", "aa", "b", "ba"},
      {"exact text only", "a.b axb", "a.b", "X", "X axb"},
      {"expansion", "x.x.x" + std::string(5000, '.') + "x", "x", big,
       big + "." + big + "." + big + std::string(5000, '.') + big},
      {"empty input", "", "foo", "bar", ""},
      {"short input without match", "hello", "foo", "bar", "hello"},
      {"NUL and invalid UTF-8 pass through", std::string("\0\xff\xfe\0", 4) + "\xc3(", "\xfe", "Z",
       std::string("\0\xffZ\0", 4) + "\xc3("},
      {"input ending in a partial occurrence", "xxfo", "foo", "bar", "xxfo"},
  };
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first read of "a foo b foo" ends after "a fo", so the transformer has to hold back "fo"
    // until the next read decides it.
    ExpectForEveryCut(rng, c.input, [&] { return String(c.old, c.replacement); }, c.want, "",
                      {{"split after 'fo'", Sizes({4, 1 << 20})}});
  }
}

// A search text that is too long is an error only when the input fills the window with a beginning
// of it, because then no further read could decide the match. A replacement that is too long is an
// error only once it is needed, after the text before it has been written.
TEST(LiteralReplace, FailsWhereTheBuffersAreTooSmall) {
  std::mt19937 rng(2);
  const std::string long_old(5000, 'o');
  // One byte more than the 4096 that the random test further down expects to work.
  const std::string long_new(4097, 'n');
  struct Case {
    const char* name;
    std::string input, old, replacement;
    std::string want_out, want_error;
  } cases[] = {
      {"search longer than the window, input beginning it", std::string(10000, 'o'), long_old, "x",
       "", std::string(kErrShortSrc)},
      {"search longer than the window, input never beginning it", std::string(10000, 'a'), long_old,
       "x", std::string(10000, 'a'), ""},
      {"search longer than the window, input shorter", std::string(4000, 'a'), long_old, "x",
       std::string(4000, 'a'), ""},
      {"replacement longer than the output area", "abc-def-", "-", long_new, "abc",
       std::string(kErrShortDst)},
      {"long replacement never needed", "abcdef", "-", long_new, "abcdef", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectForEveryCut(
        rng, c.input, [&] { return String(c.old, c.replacement); }, c.want_out, c.want_error);
  }
}

// Covered ranges that overlap become one mark: in "[abcdefgh]" the sequences cover bytes 1 to 6
// and 4 to 8, giving "[***]". Ranges that merely touch keep a mark each, so two neighbouring
// copies of "s3cr3t" give "******".
TEST(LiteralReplace, HidingCoversEveryByteOfEveryOccurrence) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> olds;
    std::string want;
  } cases[] = {
      {"two sequences", "user=alice pass=hunter2.", {"alice", "hunter2"}, "user=*** pass=***."},
      {"one begins the other",
       "k=abcd, k=abcdef, k=abc",
       {"abcd", "abcdef"},
       "k=***, k=***, k=abc"},
      {"overlapping one another", "[abcdefgh]", {"abcdef", "defgh"}, "[***]"},
      {"overlapping itself", "xabababx", {"abab"}, "x***x"},
      {"inside another", "<secretvalue>", {"value", "secretvalue"}, "<***>"},
      {"side by side", "s3cr3ts3cr3t", {"s3cr3t"}, "******"},
      {"an end that begins one", "ends with s3cr", {"s3cr3t"}, "ends with s3cr"},
      {"empty sequence left out", "abc", {"", "b"}, "a***c"},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the reference against the result written by hand first, since the random rounds below
    // have nothing else to rely on.
    ASSERT_EQ(ReferenceHide(c.input, c.olds), c.want);
    ExpectForEveryCut(
        rng, c.input, [&] { return Transformer::Hiding(c.olds, "***"); }, c.want);
  }
  // Texts of few letters, where sequences overlap and begin one another all the time.
  for (int round = 0; round < 200; ++round) {
    // Gives 1 to max letters out of a, b and c. It is never empty; the table above covers the
    // empty sequence.
    auto text = [&](std::size_t max) {
      std::string t(std::uniform_int_distribution<std::size_t>(1, max)(rng), 'a');
      for (char& ch : t) ch = static_cast<char>('a' + rng() % 3);
      return t;
    };
    std::vector<std::string> olds = {text(5), text(5), text(3)};
    std::string input = text(300);
    SCOPED_TRACE(input + " / " + olds[0] + " " + olds[1] + " " + olds[2]);
    ExpectForEveryCut(
        rng, input, [&] { return Transformer::Hiding(olds, "***"); }, ReferenceHide(input, olds));
  }
}

// Unlike the literal replacer, this one takes a replacement longer than its output area and hands
// it out over several calls. Empty matches follow a fixed rule: none is taken right where the
// previous match ended, so "baaac" with a* gives "-b-c-" and not "-b--c-".
TEST(RegexpReplace, GivesTheSameResultWhateverTheReads) {
  const std::string huge(10000, 'R');
  struct Case {
    const char* name;
    std::string input, pattern, replacement, want;
    // Most cases use 2048, which leaves room for the run of 2000 digits. One case sets 2, so that
    // the window moves on in the middle of "axbcd"; the transformer must still remember that the
    // match of x ended just before b, or it would put a second "-" there.
    std::size_t max_match_size = 2048;
  } cases[] = {
      {"runs of digits", "a1b22c333", "[0-9]+", "N", "aNbNcN"},
      {"group references are literal", "aXa", "(a)", "$1", "$1X$1"},
      {"backslashes are literal", "aXa", "(a)", "\\1", "\\1X\\1"},
      {"empty matches", "ab", "x*", "-", "-a-b-"},
      {"empty matches step over whole characters", "\xc3\xa9", "x*", "-", "-\xc3\xa9-"},
      {"empty match right after a match", "baaac", "a*", "-", "-b-c-"},
      {"replacement of many output areas", "abcb" + std::string(6000, 'c') + "b", "b", huge,
       "a" + huge + "c" + huge + std::string(6000, 'c') + huge},
      {"empty input", "", "[0-9]+", "N", ""},
      {"match growing across reads", "a" + std::string(2000, '1') + "b", "[0-9]+", "N", "aNb"},
      {"a longer alternative completed by the next read", "abc", "abc|a", "X", "X"},
      {"an earlier start completed by the next read", "abbbc", "ab+c|b", "X", "X"},
      {"empty match after a match in the previous window", "axbcd", "x*", "-", "-a-b-c-d-", 2},
      {"NUL and invalid UTF-8 pass through", std::string("\0\xff\x37\xfe", 4), "[0-9]", "N",
       std::string("\0\xffN\xfe", 4)},
      // Anchors and boundaries see the stream, not the window it arrives in.
      {"^ at the start of input only", std::string(10000, 'a'), "^a", "X",
       "X" + std::string(9999, 'a')},
      {"\\A at the start of input only", std::string(10000, 'a'), "\\Aa", "X",
       "X" + std::string(9999, 'a')},
      {"$ at the end of input only", std::string(10000, 'a') + "\n", "a\n?$", "X",
       std::string(9999, 'a') + "X"},
      {"\\z at the end of input only", std::string(10000, 'a'), "a\\z", "X",
       std::string(9999, 'a') + "X"},
      {"multi-line ^ after each newline only", std::string(5000, 'a') + "\na\n", "(?m)^a", "X",
       "X" + std::string(4999, 'a') + "\nX\n"},
      {"\\b inside a long word", std::string(6000, 'w') + " foo", "\\b[a-z]", "X",
       "X" + std::string(5999, 'w') + " Xoo"},
      {"\\B inside a long word", std::string(6000, 'w') + " ab", "\\B[a-z]", "X",
       "w" + std::string(5999, 'X') + " aX"},
      {"empty matches at boundaries", std::string(5000, 'w') + " w", "\\b", "|",
       "|" + std::string(5000, 'w') + "| |w|"},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto re = Compile(c.pattern);
    auto make = [&] {
      RegexpTransformer t = Regexp(re, c.replacement);
      // Set before the transformer sees any input, as each plan asks make for a new one.
      t.SetMaxMatchSize(c.max_match_size);
      return t;
    };
    // These cuts tempt the replacer to decide too early. After "ab" the expression abc|a already
    // matches a, but the next read completes abc. After "abbb" the expression ab+c|b already
    // matches b, but a match from the a before it is still possible.
    ExpectForEveryCut(rng, c.input, make, c.want, "",
                      {{"split after 2", Sizes({2, 1 << 20})},
                       {"split after 3", Sizes({3, 1 << 20})},
                       {"split after 4", Sizes({4, 1 << 20})}});
  }
}

TEST(RegexpReplace, IndexFuncSeesTheMatchAndItsGroups) {
  // Group 2 takes no part in the second match.
  RegexpTransformer t = RegexpIndexFunc(
      Compile("([a-z]+)(=[0-9]+)?"), [](std::string_view window, std::span<const int> m) {
        // m holds a start and an end for each group, with the whole match first, and the offsets
        // count from the start of window. Here "ab=12" gives three pairs, for the match, "ab" and
        // "=12".
        std::string out = "<";
        for (std::size_t g = 0; g < m.size(); g += 2) {
          // The sign has to be tested first. A negative start turned into an unsigned offset would
          // make substr throw.
          out += m[g] < 0 ? "-" : std::string(window.substr(m[g], m[g + 1] - m[g]));
          out += ";";
        }
        return out + ">";
      });
  Drained d = Stream("ab=12 cd", Fixed(1), t);
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.out, "<ab=12;ab;=12;> <cd;cd;-;>");
}

// The first transformer's output is the second one's input: "ab" becomes "bbb" and then "ccc". In
// the other order the result would be "bbc".
TEST(Chain, AppliesTransformersInOrderAndResetsThem) {
  Transformer a_to_bb = String("a", "bb");
  Transformer b_to_c = String("b", "c");
  auto reader = Chain(std::make_unique<CutReader>("ab", Fixed(1)), a_to_bb, b_to_c);
  EXPECT_EQ(Drain(*reader).out, "ccc");

  auto input = std::make_unique<CutReader>("as is", Fixed(1));
  // Kept before the move to show that Chain without transformers returns the source itself, with
  // no reader wrapped around it.
  ByteSource* raw = input.get();
  EXPECT_EQ(Chain(std::move(input)).get(), raw);

  // A stream abandoned in the middle of a long replacement leaves it pending; the next Chain
  // must drop it.
  RegexpTransformer t = Regexp(Compile("x"), std::string(10000, 'R'));
  {
    auto abandoned = Chain(std::make_unique<CutReader>("x", Fixed(1)), t);
    char buf[100];
    // Takes at most 100 of the 10000 bytes of the replacement, so the transformer still has the
    // rest to give when the reader goes away.
    ASSERT_TRUE(abandoned->Read(buf).has_value());
  }
  EXPECT_EQ(Stream("ok", Fixed(1), t).out, "ok");
}

TEST(TransformReader, ReportsInputErrorsAfterTheOutputBeforeThem) {
  // The held-back "fo" can no longer be decided; the input's error is the one reported.
  Transformer t = String("foo", "bar");
  // The third argument is the error the source gives in place of a normal end of input.
  auto reader = Chain(std::make_unique<CutReader>("foo abc fo", Fixed(3), "read: disk on fire"), t);
  Drained d = Drain(*reader);
  EXPECT_EQ(d.out, "bar abc ");
  EXPECT_EQ(d.error, "read: disk on fire");
  // And keeps reporting it.
  char buf[10];
  auto again = reader->Read(buf);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "read: disk on fire");
}

// An empty result reports no input used, no output written and no error. A reader that accepted it
// would call Transform with the same three bytes again and again, so it has to stop with an error
// of its own.
TEST(TransformReader, RejectsATransformerThatLeavesInputWithoutSaying) {
  struct Lazy : StreamTransformer {
    void Reset() override {}
    TransformResult Transform(std::span<char>, std::string_view, bool) override { return {}; }
  } lazy;
  auto reader = Chain(std::make_unique<CutReader>("abc", Fixed(10)), lazy);
  EXPECT_EQ(Drain(*reader).error, kErrInconsistent);
}

// Random texts over a small alphabet, so that occurrences, overlaps and near misses are common.
std::string RandomText(std::mt19937& rng, std::size_t max_len, std::string_view alphabet) {
  // The length may be 0, so empty texts come up too. The alphabet must not be empty, as its size
  // less one is the upper bound of the draw; a letter that stands in it several times is drawn
  // more often.
  std::size_t len = std::uniform_int_distribution<std::size_t>(0, max_len)(rng);
  std::string s(len, '\0');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& ch : s) ch = alphabet[pick(rng)];
  return s;
}

// A length that is often small and sometimes near or past the buffer sizes.
std::size_t RandomLength(std::mt19937& rng) {
  // The value is an upper bound, and RandomText then draws the real length from 0 up to it. 4100
  // reaches just past 4096, and 20000 covers several times that.
  static constexpr std::size_t kLimits[] = {4, 40, 400, 4100, 20000};
  return kLimits[std::uniform_int_distribution<int>(0, 4)(rng)];
}

TEST(LiteralReplace, MatchesTheWholeBufferReference) {
  std::mt19937 rng(4);
  for (int i = 0; i < 300; ++i) {
    // One round in three uses NUL and 0xff. The length 4 has to be given, since a string built
    // from the plain literal would end at the NUL.
    std::string alphabet = i % 3 == 0 ? std::string("ab\0\xff", 4) : "abc\n";
    std::string input = RandomText(rng, RandomLength(rng), alphabet);
    // Up to four letters, and sometimes none, in which case the input has to pass through
    // unchanged.
    std::string old = RandomText(rng, 4, alphabet);
    // Every tenth replacement has 4096 bytes, the most the literal replacer is expected to take.
    // Its R and the letters X, Y and Z do not occur in the inputs, so replaced text stands out in
    // a failure.
    std::string replacement = i % 10 == 0 ? std::string(4096, 'R') : RandomText(rng, 6, "XYZ");
    SCOPED_TRACE("case " + std::to_string(i) + ", input \"" + Printable(input) + "\", old \"" +
                 Printable(old) + "\", new \"" + Printable(replacement) + "\"");
    ExpectForEveryCut(
        rng, input, [&] { return String(old, replacement); },
        ReferenceReplace(input, old, replacement));
    // Stops at the first failing round, as its trace is enough to work with and up to 300 more
    // would bury it.
    if (HasFailure()) return;
  }
}

// Expressions built from a few pieces; on the texts below their matches stay short.
std::string RandomPattern(std::mt19937& rng) {
  static constexpr const char* kAtoms[] = {
      "a",   "b",     "c",     "[ab]", "[^c\\n]", ".",     "\\n",    "(?:ab)", "(a|bc)",
      "(b)", "\\xff", "\\x00", "é",    "(?i:a)",  "[0-9]", "\\d",    "[b-x]",  "(?i)bA",
      "^",   "$",     "\\A",   "\\z",  "\\b",     "\\B",   "(?m:^)", "(?m:$)"};
  // Three of the ten entries are empty, so about three pieces in ten stand without a quantifier.
  static constexpr const char* kQuantifiers[] = {"",  "",   "",      "*",  "+",
                                                 "?", "*?", "{1,3}", "+?", "??"};
  auto pick = [&](auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
  };
  std::string pattern;
  // One to three branches of one to three pieces make at most nine pieces. Each takes one atom and
  // one quantifier, so no quantifier is ever put on another.
  int branches = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int b = 0; b < branches; ++b) {
    if (b > 0) pattern += "|";
    int pieces = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int p = 0; p < pieces; ++p) pattern += std::string(pick(kAtoms)) + pick(kQuantifiers);
  }
  return pattern;
}

TEST(RegexpReplace, MatchesTheWholeBufferReference) {
  std::mt19937 rng(5);
  // a, b and c stand in it three times to make matches frequent. The two bytes of é are drawn
  // separately, so they form a whole character at times and invalid UTF-8 at others. NUL is
  // appended on its own because it would end the literal.
  const std::string alphabet = "aaabbbccxA17\n\xff\xc3\xa9" + std::string(1, '\0');
  for (int i = 0; i < 300; ++i) {
    std::string pattern = RandomPattern(rng);
    auto re = Compile(pattern);
    std::string input = RandomText(rng, RandomLength(rng), alphabet);
    // A replacement of backslashes, dollar signs and digits has to come out as written. The 5000
    // bytes of every tenth round are more than the literal replacer would accept.
    std::string replacement = i % 10 == 0 ? std::string(5000, 'R') : RandomText(rng, 3, "X\\$1");
    SCOPED_TRACE("case " + std::to_string(i) + ", input \"" + Printable(input) +
                 "\", expression \"" + Printable(pattern) + "\", new \"" + Printable(replacement) +
                 "\"");
    ExpectForEveryCut(
        rng, input, [&] { return Regexp(re, replacement); },
        ReferenceRegexpReplace(input, *re, replacement));
    if (HasFailure()) return;
  }
}

TEST(RegexpReplace, IndexFuncMatchesTheWholeBufferReference) {
  std::mt19937 rng(6);
  const std::string alphabet = "aaabbbccxA1\n";
  for (int i = 0; i < 150; ++i) {
    std::string pattern = RandomPattern(rng);
    auto re = Compile(pattern);
    int groups = re->NumberOfCapturingGroups();
    if (groups > 9) continue;  // the reference's rewrite syntax names groups \0 to \9
    // Every group's text between markers; a group that took no part is empty in both.
    std::string rewrite = "<";
    // Builds the pattern of the callback's output in the reference's syntax. An expression with
    // two groups gives <\0;\1;\2;>, where \0 is the whole match.
    for (int g = 0; g <= groups; ++g) rewrite += "\\" + std::to_string(g) + ";";
    rewrite += ">";
    ReplaceFunc func = [](std::string_view window, std::span<const int> m) {
      std::string out = "<";
      for (std::size_t g = 0; g < m.size(); g += 2) {
        // Writes nothing for a group that took no part, not the "-" of the test above, because the
        // rewrite string cannot tell such a group from an empty one.
        if (m[g] >= 0) out += window.substr(m[g], m[g + 1] - m[g]);
        out += ";";
      }
      return out + ">";
    };
    std::string input = RandomText(rng, RandomLength(rng), alphabet);
    SCOPED_TRACE("case " + std::to_string(i) + ", input \"" + Printable(input) +
                 "\", expression \"" + Printable(pattern) + "\"");
    ExpectForEveryCut(
        rng, input, [&] { return RegexpIndexFunc(re, func); },
        ReferenceRegexpRewrite(input, *re, rewrite));
    if (HasFailure()) return;
  }
}

// A source that records how much each read asks for.
class AskingReader : public CutReader {
 public:
  using CutReader::CutReader;
  std::expected<std::size_t, std::string> Read(std::span<char> out) override {
    // Notes the room offered, not the number of bytes returned, so a short read from the source
    // does not look like a small request.
    asked.push_back(out.size());
    return CutReader::Read(out);
  }
  std::vector<std::size_t> asked;
};

// Writes land one by one in a datagram socket, so the reading side sees each write's size.
struct WriteRecorder {
  // The code under test writes to fds[0], and the thread reads from fds[1].
  int fds[2] = {-1, -1};
  // Filled by the thread, as is data. Both may be read only after Finish, whose join makes the
  // thread's writes visible.
  std::vector<std::size_t> sizes;
  std::string data;
  // Finish has to run before the recorder goes away: destroying a std::thread that was not joined
  // ends the whole process.
  std::thread reader;

  WriteRecorder() {
    // SOCK_SEQPACKET keeps the limits of each write, where a stream socket could merge two into
    // one read. It is also connected, so closing one end makes the other read 0 bytes, which ends
    // the loop.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    reader = std::thread([this] {
      // A message longer than the buffer would be cut off and its rest lost, so a single write
      // must not exceed 1 MiB.
      std::vector<char> buf(1 << 20);
      for (ssize_t n; (n = ::read(fds[1], buf.data(), buf.size())) > 0;) {
        sizes.push_back(static_cast<std::size_t>(n));
        data.append(buf.data(), static_cast<std::size_t>(n));
      }
    });
  }
  // Ends the stream and waits for the reading side.
  void Finish() {
    ::close(fds[0]);
    // Relies on the writing end being closed already, or the thread would wait for ever. The
    // reading end is closed after the join because the thread uses it until then.
    reader.join();
    ::close(fds[1]);
  }
};

TEST(CopyTo, ReadsAndWritesInLargeBlocks) {
  std::string input;
  while (input.size() < (1 << 20) + 12345) input += "some foo text\n";
  // Literal and expression run over the same input. In this text "fo+" matches exactly the
  // occurrences of "foo", so one reference result serves both.
  for (bool regex : {false, true}) {
    SCOPED_TRACE(regex ? "expression" : "literal");
    Transformer literal = String("foo", "bar");
    RegexpTransformer expression = Regexp(Compile("fo+"), "bar");
    StreamTransformer& t = regex ? static_cast<StreamTransformer&>(expression) : literal;
    // The source can give up to 1 MiB per read, so small writes could not be blamed on short
    // reads.
    auto source = std::make_unique<AskingReader>(input, Fixed(1 << 20));
    // The reference is taken before ownership moves into the chain, and it is valid as long as
    // reader lives.
    AskingReader& asking = *source;
    auto reader = Chain(std::move(source), t);
    WriteRecorder out;
    ASSERT_TRUE(CopyTo(*reader, -1, out.fds[0], "out").has_value());
    out.Finish();
    EXPECT_EQ(out.data, ReferenceReplace(input, "foo", "bar"));
    for (std::size_t asked : asking.asked) EXPECT_GE(asked, kBlockSize);
    ASSERT_FALSE(out.sizes.empty());
    // Leaves out the last write, which carries whatever remains. Writing i + 1 < size instead of i
    // < size - 1 avoids wrapping around when the list is empty.
    for (std::size_t i = 0; i + 1 < out.sizes.size(); ++i) EXPECT_GE(out.sizes[i], kBlockSize);
  }
}

TEST(CopyTo, WritesWhatCameBeforeAReadErrorThenReportsIt) {
  std::string input;
  while (input.size() < 200000) input += "foo.";
  Transformer t = String("foo", "bar");
  // The held-back "fo" at the end is never decided.
  auto reader =
      Chain(std::make_unique<CutReader>(input + "fo", Fixed(5000), "read: disk on fire"), t);
  WriteRecorder out;
  auto copied = CopyTo(*reader, -1, out.fds[0], "out");
  // Comes before the assertions, because a failed ASSERT returns from the test at once and would
  // leave the thread running.
  out.Finish();
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "read: disk on fire");
  // The reference gets the input without the final "fo": those two bytes were held back when the
  // error came, and they must not appear in the output.
  EXPECT_EQ(out.data, ReferenceReplace(input, "foo", "bar"));
}

TEST(CopyTo, ReportsAWriteError) {
  Transformer t = String("foo", "bar");
  auto reader = Chain(std::make_unique<CutReader>("foo", Fixed(10)), t);
  // A descriptor opened for reading only makes write fail with EBADF, so the error path is reached
  // without a full disk or a closed pipe.
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto copied = CopyTo(*reader, -1, fd, "out");
  ::close(fd);
  ASSERT_FALSE(copied.has_value());
  // The name passed to CopyTo appears in the message after "write", followed by the system's
  // reason in lower case.
  EXPECT_EQ(copied.error(), "write out: bad file descriptor");
}

}  // namespace
}  // namespace qov::cmd::txt
