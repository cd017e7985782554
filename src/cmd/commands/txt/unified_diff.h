// A unified diff of two texts, line by line, as `diff -u` writes it.
#ifndef QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_
#define QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_

#include <string>
#include <string_view>

namespace qov::cmd::txt {

// The changes from `before` to `after` in hunks with three lines of context, under the header
// lines "--- <label>" and "+++ <label>"; empty when the texts are equal. A last line without a
// line break is marked "\ No newline at end of file". The line matching is Myers' minimal one,
// which, like diff's, gives up on minimality where it would cost too much, so a diff of two
// large, wholly different texts still takes time linear in their size.
std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view label);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_
