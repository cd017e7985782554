// Internal to txt: an RE2 expression rewritten for a byte-mode scanner run over the text read
// backwards, which then finds at least every place where a match may begin, so that RE2 need
// only confirm what the scanner finds.
#ifndef QOV_CMD_COMMANDS_TXT_SUPERSET_PATTERN_H_
#define QOV_CMD_COMMANDS_TXT_SUPERSET_PATTERN_H_

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace qov::cmd::txt {

// A pattern in the common Perl syntax over bytes (no flags, no `.`, every class spelled out in
// \xHH ranges) whose language holds the reverse of every byte string that `re2_pattern`,
// compiled by RE2 with its default options (UTF-8, case-sensitive unless the pattern says
// otherwise), can match anywhere in any text. Assertions (^, $, \A, \z, \b, \B) become empty
// groups, a character outside ASCII any run of one to four bytes from 0x80 up, and a letter under
// (?i) also its non-ASCII case folds (U+017F for s, U+212A for k). Nothing when the expression uses
// syntax this rewriting does not take (\p, \C, POSIX classes, flags other than a leading (?flags),
// non-ASCII text under (?i)), and for one that matches the empty text;
// the caller then relies on RE2 alone.
struct ReversedPattern {
  std::string pattern;
  // The bytes of a repeated class that every match of the expression begins with (C+ or C*,
  // the repetition lazy or not), when there is one: a match that begins just after such a byte
  // also matches from that byte, so only the first place of a run of them can be the leftmost
  // start, unless the search begins inside the run.
  std::bitset<256> leading_run;
  std::string outside_run;  // a class of the bytes outside the run, when there is one
  bool only_run = false;    // the expression is that repeated class and nothing else
};
std::optional<ReversedPattern> ReversedSupersetPattern(std::string_view re2_pattern);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_SUPERSET_PATTERN_H_
