// How deep a YAML text nests its flow collections, found before the parser sees the text: the
// parser scans ahead through nested "[" and "{" before it checks their depth, and 2 MB of "["
// cost it most of a gigabyte.
#ifndef QOV_PLATFORM_YAML_NESTING_H_
#define QOV_PLATFORM_YAML_NESTING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qov::platform::yaml {

// Deeper than the parser itself allows (64), so that only a text it would refuse anyway is
// refused here.
inline constexpr int kMaxFlowDepth = 100;

// Follows the flow collections of a text fed in pieces of any size, passing over quoted scalars
// and comments. Where it cannot tell a bracket from text (a block scalar, a quoted scalar over
// several lines outside brackets) it counts the bracket: it may refuse a text that nests a
// hundred unmatched brackets inside such text, but never lets deeper nesting through.
class NestingCheck {
 public:
  // False once the text nests deeper than kMaxFlowDepth; error() then says where.
  bool Feed(std::string_view piece);
  const std::string& error() const { return error_; }

 private:
  enum class In { kText, kSingle, kDouble, kComment, kProperty };
  void Fail();
  In in_ = In::kText;
  int depth_ = 0;
  int line_ = 1, column_ = 0;
  bool node_start_ = true;      // a quoted scalar or, outside brackets, a bracket may start here
  bool blank_ = true;           // the previous character was a blank or a line break
  char pending_ = 0;            // '-', '?' or ':' that a blank makes an indicator
  int dashes_ = 0;              // dashes that begin the line
  bool closed_quote_ = false;   // the previous character ended a quoted scalar
  bool escaped_ = false;        // in a double-quoted scalar, after a backslash
  bool quote_pending_ = false;  // in a single-quoted scalar, after a quote that may be doubled
  std::string error_;
};

}  // namespace qov::platform::yaml

#endif  // QOV_PLATFORM_YAML_NESTING_H_
