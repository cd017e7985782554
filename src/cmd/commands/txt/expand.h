// The replacement of `txt replace -r --expand`: "$1", "${1}", "${name}" and "$$" filled in from
// each match's groups.
#ifndef QOV_CMD_COMMANDS_TXT_EXPAND_H_
#define QOV_CMD_COMMANDS_TXT_EXPAND_H_

#include <re2/re2.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qov::cmd::txt {

// A replacement checked against an expression once, so that a reference to a group the
// expression does not have stops the run before any input is read.
class ReplacementTemplate {
 public:
  // "$" and digits (as many as follow) or "${digits}" name a group by number, 0 being the whole
  // match; "${name}" a named group; "$$" is one "$". Any other "$", or a group the expression
  // lacks, is an error that names it.
  static std::expected<ReplacementTemplate, std::string> Parse(std::string_view text,
                                                               const RE2& re);

  // The text for one match; `match` holds start and end offsets into `window` for the whole
  // match and each group, -1 for a group not taking part (which gives the empty text).
  std::string Expand(std::string_view window, std::span<const int> match) const;

 private:
  struct Piece {
    std::string literal;  // written before the group
    int group = -1;       // none after the last literal
  };
  std::vector<Piece> pieces_;
};

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_EXPAND_H_
