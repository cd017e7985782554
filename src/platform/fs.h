// File helpers that never leave a half-written file behind.
#ifndef QOV_PLATFORM_FS_H_
#define QOV_PLATFORM_FS_H_

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace qov::platform {

// Replaces the file's content atomically: a temporary file in the same directory, flushed to
// disk, then renamed over the path. An existing file keeps its mode; a new one gets `new_mode`.
// When the path is a symbolic link, its target is replaced and the link stays. Errors read
// like "open <path>: <reason>".
std::expected<void, std::string> WriteFileAtomic(const std::string& path, std::string_view content,
                                                 mode_t new_mode = 0600);

// The whole file. Errors read like "open <path>: <reason>".
std::expected<std::string, std::string> ReadFile(const std::string& path);

// Writes all of `data` to `fd`, retrying short writes. Errors read like "write <path>: <reason>".
std::expected<void, std::string> WriteAll(int fd, std::string_view data, std::string_view path);

// mkdir -p with the given mode for the directories it creates.
std::expected<void, std::string> MakeDirectories(const std::string& path, mode_t mode = 0700);

// "<op> <path>: <strerror(err)>", the form every file error here takes.
std::string PathError(std::string_view op, std::string_view path, int err);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_FS_H_
