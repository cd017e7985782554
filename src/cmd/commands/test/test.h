// The test group: helpers for development and debugging.
#ifndef QOV_CMD_COMMANDS_TEST_TEST_H_
#define QOV_CMD_COMMANDS_TEST_TEST_H_

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "platform/signals.h"

namespace qov::cmd::test {

// The group command "test" with its persistent --env flag.
std::unique_ptr<cli::Command> NewTestGroup();

void TestTree(cli::Command& group);

// Told the bytes written so far and the budget after every file.
using TreeProgress = std::function<void(std::uint64_t written, std::uint64_t budget)>;

// What a file system offers, in bytes.
struct FreeSpace {
  std::uint64_t available = 0;  // what an unprivileged user may still write
  std::uint64_t size = 0;       // the whole file system
};
// The free space of the file system holding `path`, which exists; an error text otherwise.
using FreeSpaceFunc = std::function<std::expected<FreeSpace, std::string>(const std::string&)>;
// statvfs.
std::expected<FreeSpace, std::string> FileSystemFreeSpace(const std::string& path);

struct TreeOptions {
  // Makes the whole tree repeatable: the names and sizes, and the content, which then comes
  // from a fast seeded generator instead of the kernel's secure source. Without one every run
  // differs.
  std::optional<std::uint64_t> seed;
  TreeProgress progress;
  FreeSpaceFunc free_space = FileSystemFreeSpace;
  // Checked before every directory and every piece written: once it has received a signal,
  // the run fails with "interrupted by SIG<NAME>" and removes what it created.
  const platform::DeferredSignals* signals = nullptr;
};

// Fills `root` (created when missing) with random directories and files of random content until
// fewer than 1024 bytes of the budget, size_mb * 1048576 bytes, remain. Neither the root nor
// anything inside the tree is reached through a symbolic link: a link at the root is refused.
// Errors read like "open <path>: <reason>".
//
// A budget the destination's file system cannot take with room to spare is refused before
// anything is created. When creating fails midway, the files and directories this run created
// are removed again (and the error says so); what was there before stays.
std::expected<void, std::string> CreateTestTree(const std::string& root, std::int64_t size_mb,
                                                const TreeOptions& options = {});

}  // namespace qov::cmd::test

#endif  // QOV_CMD_COMMANDS_TEST_TEST_H_
