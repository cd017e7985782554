#include "cmd/commands/test/test.h"

#include <cstdio>
#include <string>

#include "cmd/utils/prompt.h"
#include "platform/terminal.h"

namespace qov::cmd::test {
namespace {

constexpr char kDefaultDestination[] = "/tmp/qovtree";

void ShowProgress(std::uint64_t written, std::uint64_t budget) {
  std::fprintf(stderr, "\rCreating test tree: %.1f of %llu MB", written / 1048576.0,
               static_cast<unsigned long long>(budget / 1048576));
  std::fflush(stderr);
}

void ClearProgress() { std::fputs("\r\033[K", stderr); }

}  // namespace

std::unique_ptr<cli::Command> NewTestGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "test";
  group->aliases = {"tst"};
  group->short_help = "Test functions for development and debugging";
  group->PersistentFlags().String("env", "e", "qov", "Environment to use. Default is qov");
  return group;
}

void TestTree(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "tree";
  c->aliases = {"tree", "tt"};
  c->short_help =
      "Create a test tree of directories and files up to a specified size (default 100MB)";
  c->Flags().String("destination", "d", kDefaultDestination, "Where to create the test tree");
  c->Flags().Int("size", "s", 100, "Maximum size of the test tree in MB (default 100MB)");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    std::string destination = GetStringFlag(cmd, "destination", kDefaultDestination);
    std::int64_t size = cmd.LookupFlag("size")->GetInt();
    if (size <= 0) {
      std::puts("Size must be a positive integer");
      return;
    }
    bool show_progress = platform::IsTerminal(2);
    auto created = CreateTestTree(destination, size, std::nullopt,
                                  show_progress ? TreeProgress(ShowProgress) : TreeProgress());
    if (show_progress) ClearProgress();
    if (!created) {
      std::printf("Failed to create test tree: %s", created.error().c_str());
      return;
    }
    std::printf("Successfully created test tree of size %lld MB at %s\n",
                static_cast<long long>(size), destination.c_str());
  };
}

}  // namespace qov::cmd::test
