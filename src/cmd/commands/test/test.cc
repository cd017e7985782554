#include "cmd/commands/test/test.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/progress.h"

namespace qov::cmd::test {
namespace {

constexpr char kDefaultDestination[] = "/tmp/qovtree";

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
  // The name again first: help lists it twice, "tree, tree, tt".
  c->aliases = {"tree", "tt"};
  c->example = "  qov test tree\n  qov test tree -d /tmp/qovtree -s 1";
  c->short_help =
      "Create a test tree of directories and files up to a specified size (default 100MB)";
  c->Flags().String("destination", "d", kDefaultDestination, "Where to create the test tree");
  c->MarkFlagFilename("destination");
  c->Flags().Int("size", "s", 100, "Maximum size of the test tree in MB (default 100MB)");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    std::string destination = GetStringFlag(cmd, "destination", kDefaultDestination);
    std::int64_t size = cmd.LookupFlag("size")->GetInt();
    if (size <= 0) {
      FailOnStdout("Size must be a positive integer\n");
    }
    std::optional<platform::ProgressLine> progress;
    // A signal that would end the run ends it only after what it made is removed; a write
    // beyond the file size limit is an error like any other.
    platform::DeferredSignals signals;
    TreeOptions options;
    options.signals = &signals;
    options.progress = [&](std::uint64_t written, std::uint64_t budget) {
      if (!progress)
        progress.emplace(platform::ProgressLine::ForTerminal("Creating test tree", budget));
      progress->Update(written);
    };
    auto created = CreateTestTree(destination, size, options);
    progress.reset();
    if (!created && signals.received() != 0) {
      EndOnStdoutBySignal("Failed to create test tree: " + created.error(), signals.received());
    }
    if (!created) {
      FailOnStdout("Failed to create test tree: " + created.error());
    }
    std::printf("Successfully created test tree of size %lld MB at %s\n",
                static_cast<long long>(size), destination.c_str());
  };
}

}  // namespace qov::cmd::test
