// Internal to txt: the places where a match of an expression may begin, found by vectorscan
// (opened with dlopen on first use) with a rewriting of the expression that matches at least
// wherever it does. RE2 confirms each place; vectorscan never decides a match on its own.
#ifndef QOV_CMD_COMMANDS_TXT_CANDIDATE_SCANNER_H_
#define QOV_CMD_COMMANDS_TXT_CANDIDATE_SCANNER_H_

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/txt/superset_pattern.h"

namespace qov::cmd::txt {

class CandidateScanner {
 public:
  // Nothing when vectorscan is missing or refuses the machine, or the expression cannot be
  // rewritten or compiled (one that can match the empty text is refused too). Unless `lone_run`,
  // nothing for an expression that is one repeated class and nothing else either, before
  // vectorscan is opened: its matches begin at the first byte of each run of the class, which a
  // search for such a byte finds as well.
  static std::unique_ptr<CandidateScanner> Make(std::string_view re2_pattern, bool lone_run);
  ~CandidateScanner();
  CandidateScanner(const CandidateScanner&) = delete;
  CandidateScanner& operator=(const CandidateScanner&) = delete;

  // Into `out` (emptied first), in ascending order: every offset at or after `from` where a match
  // of the expression that lies inside text[from, end of text) may begin, and maybe more. The
  // rewritten expression is run backwards from the text's end, so that the ends it reports are
  // these starts. False when the scan failed; `out` then says nothing.
  // With a leading run (see ReversedPattern), a place just after a byte of the run is left out,
  // but for `from` itself.
  bool Starts(std::string_view text, std::size_t from, std::vector<std::size_t>& out);

  // The most bytes the scan needs to read from a start to find it: no place before `limit` is
  // left out of Starts over the text cut at `limit` + Width(). kUnbounded when no bound is known.
  static constexpr std::size_t kUnbounded = std::size_t{1} << 40;
  std::size_t Width() const { return width_; }

  // Whether a match that may begin after `c` also begins at `c` (the leading run holds it): a
  // search that begins right after such a byte must try its first place itself.
  bool ContinuesRun(char c) const { return leading_run_.test(static_cast<unsigned char>(c)); }

 private:
  struct Database;
  CandidateScanner(std::unique_ptr<Database> db, const ReversedPattern& pattern, std::size_t width);
  std::unique_ptr<Database> db_;
  std::bitset<256> leading_run_;
  std::size_t width_;
  std::string reversed_;  // the text scanned, read backwards
};

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_CANDIDATE_SCANNER_H_
