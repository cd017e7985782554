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

namespace qov::cmd::test {

// The group command "test" with its persistent --env flag.
std::unique_ptr<cli::Command> NewTestGroup();

void TestTree(cli::Command& group);

// Told the bytes written so far and the budget after every file.
using TreeProgress = std::function<void(std::uint64_t written, std::uint64_t budget)>;

// Fills `root` (created when missing) with random directories and files of random content until
// fewer than 1024 bytes of the budget, size_mb * 1048576 bytes, remain. Nothing inside the tree
// is reached through a symbolic link. Errors read like "open <path>: <reason>". A seed makes
// the random choices repeatable; without one every run differs.
std::expected<void, std::string> CreateTestTree(const std::string& root, std::int64_t size_mb,
                                                std::optional<std::uint64_t> seed = std::nullopt,
                                                const TreeProgress& progress = {});

}  // namespace qov::cmd::test

#endif  // QOV_CMD_COMMANDS_TEST_TEST_H_
