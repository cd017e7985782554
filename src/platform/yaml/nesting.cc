#include "platform/yaml/nesting.h"

namespace qov::platform::yaml {
namespace {

// Moves `i` over the characters after it that `stop` does not name, adding them to `column`:
// inside a comment, a quoted scalar or a plain scalar they change nothing else.
void SkipTo(std::string_view piece, std::size_t& i, int& column, const char* stop) {
  std::size_t next = piece.find_first_of(stop, i + 1);
  if (next == std::string_view::npos) next = piece.size();
  column += static_cast<int>(next - i - 1);
  i = next - 1;
}

}  // namespace

void NestingCheck::Fail() {
  error_ = "line " + std::to_string(line_) + ", column " + std::to_string(column_) +
           ": collections nested more than " + std::to_string(kMaxFlowDepth) + " deep";
}

bool NestingCheck::Feed(std::string_view piece) {
  if (!error_.empty()) return false;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    ++column_;
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (c == '\n') {
      ++line_;
      column_ = 0;
      if (in_ == In::kComment) in_ = In::kText;
      dashes_ = 0;
      if (depth_ == 0) {
        // Outside brackets a line starts a node; a quote left open is taken as closed, so that
        // brackets on the lines after it still count.
        in_ = In::kText;
        escaped_ = quote_pending_ = false;
        node_start_ = true;
        pending_ = 0;
      }
    }
    switch (in_) {
      case In::kComment:
        SkipTo(piece, i, column_, "\n");
        continue;
      case In::kDouble:
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          in_ = In::kText;
          closed_quote_ = true;
          blank_ = false;
        } else {
          SkipTo(piece, i, column_, "\"\\\n");
        }
        continue;
      case In::kSingle:
        if (quote_pending_) {
          quote_pending_ = false;
          if (c == '\'') continue;  // a doubled quote stands for one
          in_ = In::kText;
          closed_quote_ = true;
          blank_ = false;
          break;  // this character comes after the scalar
        }
        if (c == '\'') {
          quote_pending_ = true;
        } else {
          SkipTo(piece, i, column_, "'\n");
        }
        continue;
      case In::kProperty:
        // An anchor or a tag ends at a blank, or inside brackets at a flow indicator.
        if (!blank && !(depth_ > 0 && (c == ',' || c == '[' || c == ']' || c == '{' || c == '}'))) {
          continue;
        }
        in_ = In::kText;
        break;
      case In::kText:
        break;
    }
    if (blank) {
      // "- ", "? ", ": " and a document's "--- " make the next node start.
      if (pending_ != 0 || (dashes_ == 3 && column_ == 4)) node_start_ = true;
      pending_ = 0;
      blank_ = true;
      continue;
    }
    if (c == '-' && column_ == dashes_ + 1) ++dashes_;
    const bool was_blank = blank_;
    const bool after_quote = closed_quote_;
    blank_ = false;
    closed_quote_ = false;
    if (pending_ == ':' && depth_ > 0 && (c == '[' || c == '{' || c == ',')) node_start_ = true;
    pending_ = 0;
    if (c == '#' && was_blank) {
      in_ = In::kComment;
      continue;
    }
    if ((c == '[' || c == '{') && (depth_ > 0 || node_start_)) {
      if (++depth_ > kMaxFlowDepth) {
        Fail();
        return false;
      }
      node_start_ = true;
      continue;
    }
    if ((c == ']' || c == '}') && depth_ > 0) {
      --depth_;
      node_start_ = false;
      continue;
    }
    if (c == ',' && depth_ > 0) {
      node_start_ = true;
      continue;
    }
    if ((c == '\'' || c == '"') && node_start_) {
      in_ = c == '"' ? In::kDouble : In::kSingle;
      continue;
    }
    if ((c == '&' || c == '!') && node_start_) {
      in_ = In::kProperty;
      continue;
    }
    if (c == '-' || c == '?' || c == ':') {
      // An indicator when a blank follows; ':' right after a quoted key ("a":"b") too.
      if (c == ':' && after_quote) {
        node_start_ = true;
      } else if (c != ':' && !node_start_) {
        continue;  // inside a plain scalar
      }
      pending_ = c;
      node_start_ = c == ':' && after_quote;
      continue;
    }
    node_start_ = false;  // a plain scalar
    SkipTo(piece, i, column_, " \t\r\n[]{},:");
  }
  return true;
}

}  // namespace qov::platform::yaml
