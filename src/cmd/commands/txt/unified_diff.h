// A unified diff of two texts, as `diff -u` writes it, by GNU diff itself.
#ifndef QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_
#define QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_

#include <expected>
#include <string>
#include <string_view>

namespace qov::cmd::txt {

// `name` as diff writes a file name in its header lines: as it is, or, when it holds a blank, a
// quote, a backslash, a control character or a byte past ASCII, in double quotes with C escapes
// (octal for the bytes that have no letter), which patch reads back.
std::string DiffQuoted(std::string_view name);

// Writes to standard output the changes from what the descriptor `before_fd` holds to what
// `after_fd` holds (both regular files, read from their start) in hunks with three lines of
// context, under the header lines "--- <name>" and "+++ <name>" with the name quoted as diff
// quotes it; nothing when the texts are equal. diff's own heuristics keep a diff of two large,
// wholly different texts fast. When the reader of standard output has gone, the process ends
// as a write of its own there would end it: by SIGPIPE, or, where that is ignored, with the
// write's error.
std::expected<void, std::string> WriteUnifiedDiff(int before_fd, int after_fd,
                                                  std::string_view name);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_UNIFIED_DIFF_H_
