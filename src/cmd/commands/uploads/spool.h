// Input of unknown length kept in a temporary file, so that an HTTP upload can announce its
// length without holding the input in memory.
#ifndef QOV_CMD_COMMANDS_UPLOADS_SPOOL_H_
#define QOV_CMD_COMMANDS_UPLOADS_SPOOL_H_

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/byte_source.h"
#include "platform/unique_fd.h"

namespace qov::cmd::uploads {

// The most a spool takes: far above any paste, far below what an endless device would fill a
// disk with.
inline constexpr std::uint64_t kMaxSpoolBytes = std::uint64_t{256} << 20;

// The whole input, from its first byte, in a file that has no name from the moment it exists
// (O_TMPFILE), so that nothing is left behind however the run ends, SIGKILL included.
struct Spool {
  platform::UniqueFd file;
  std::uint64_t size = 0;
};

// Copies what is left of `source` into a spool in `dir` ($TMPDIR, else /tmp, when empty). It
// takes at most `max_bytes`, and never more than the file system's free space less a share kept
// for others (a twentieth of its size, at most 1 GiB), checked before each piece is written.
// Errors name the input as `what` and say that nothing was sent: "standard input: more than the
// 256 MiB an upload over HTTP may hold; nothing was sent".
std::expected<Spool, std::string> SpoolInput(platform::ByteSource& source, std::string_view what,
                                             std::string dir = "",
                                             std::uint64_t max_bytes = kMaxSpoolBytes);

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_SPOOL_H_
