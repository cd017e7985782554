/*
 * Builds the "test" command group and its "tree" subcommand, which turns flags into a call of
 * CreateTestTree and reports the outcome. Size and seed are checked before that call, so a bad
 * flag ends the run with nothing created. The run's progress line and deferred signals live in the
 * handler and are lent to CreateTestTree through TreeOptions, so they have to outlive the call.
 * Afterwards an interrupted run, any other failure and success each end with their own message.
 */
#include "cmd/commands/test/test.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/utils/command_group.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/escape.h"
#include "platform/progress.h"

namespace qov::cmd::test {
namespace {

// Serves both as the flag's default and as the fallback given to GetStringFlag, so the two cannot
// drift apart.
constexpr char kDefaultDestination[] = "/tmp/qovtree";

// The --seed flag's number, when one is given: a decimal from 0 to 2^64 - 1, nothing else.
std::optional<std::uint64_t> SeedOrEnd(const cli::Command& cmd) {
  const cli::Flag* flag = cmd.LookupFlag("seed");
  // Asks whether the flag was given, not whether it is empty: an explicit --seed "" goes on to the
  // check below and is refused.
  if (!flag->changed()) return std::nullopt;
  std::string_view text = flag->value();
  std::uint64_t seed = 0;
  // For an unsigned target from_chars takes no sign, leading space or "0x" prefix. It stops at the
  // first non-digit, so "42x" parses as 42 and only the comparison of end catches it;
  // 18446744073709551616 comes back as a range error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    FailOnStdout("Invalid seed " + platform::DoubleQuoted(text) +
                 ": it must be a whole number from 0 to 18446744073709551615\n");
  }
  return seed;
}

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
  c->example =
      "  qov test tree\n  qov test tree -d /tmp/qovtree -s 1\n"
      "  qov test tree -d a -s 5 --seed 42 && qov test tree -d b -s 5 --seed 42 && diff -r a b";
  c->short_help =
      "Create a test tree of directories and files up to a specified size (default 100MB)";
  c->long_help = LongHelp(
      *c, "",
      "With --seed N the tree is the same on every run and every machine for the same seed "
      "and size: the same directory and file names, sizes and bytes (in a fresh destination). Its "
      "content then comes from a fast seeded generator (xoshiro256**), not from the secure random "
      "source, so it is test data only, never key material. Without --seed every run differs and "
      "the content comes from the kernel's secure random source.");
  c->Flags().String("destination", "d", kDefaultDestination, "Where to create the test tree");
  c->MarkFlagFilename("destination");
  c->Flags().Int("size", "s", 100, "Maximum size of the test tree in MB (default 100MB)");
  c->Flags().String("seed", "", "",
                    "Make the same tree for the same number: content from a fast seeded "
                    "generator, not the secure source");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    std::string destination = GetStringFlag(cmd, "destination", kDefaultDestination);
    std::int64_t size = cmd.LookupFlag("size")->GetInt();
    if (size <= 0) {
      FailOnStdout("Size must be a positive integer\n");
    }
    std::optional<std::uint64_t> seed = SeedOrEnd(cmd);
    // Stays empty until the first progress report, because the budget in bytes is known only from
    // there; a run that fails before its first file never creates a line.
    std::optional<platform::ProgressLine> progress;
    // A signal that would end the run ends it only after what it made is removed; a write
    // beyond the file size limit is an error like any other.
    platform::DeferredSignals signals;
    TreeOptions options;
    options.signals = &signals;
    options.seed = seed;
    options.progress = [&](std::uint64_t written, std::uint64_t budget) {
      if (!progress)
        progress.emplace(platform::ProgressLine::ForTerminal("Creating test tree", budget));
      progress->Update(written);
    };
    auto created = CreateTestTree(destination, size, options);
    // The progress line is destroyed before any of the messages below is written.
    progress.reset();
    // Tested ahead of the general failure, which would otherwise hide that a signal ended the run.
    // A signal that comes too late to stop the tree leaves created set, and success is reported.
    if (!created && signals.received() != 0) {
      EndOnStdoutBySignal("Failed to create test tree: " + created.error(), signals.received());
    }
    if (!created) {
      FailOnStdout("Failed to create test tree: " + created.error());
    }
    // Prints the size asked for, not the bytes written, which may be up to 1023 fewer. The cast
    // matches %lld whatever type std::int64_t is on the platform.
    std::printf("Successfully created test tree of size %lld MB at %s\n",
                static_cast<long long>(size), destination.c_str());
  };
}

}  // namespace qov::cmd::test
