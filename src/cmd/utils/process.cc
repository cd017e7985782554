/*
 * Turns a template and its arguments into one line for `bash -c`, run by platform::RunProcess.
 * FormatCommandLine inserts text unquoted, so the user's words pass QuoteWords first, as in the
 * AliasCommand handlers. RunBash leaves the formatting, the run mode and the run to
 * RunBashStatusOrEnd and adds the ending of the process on failure. RunBashReturn takes a path of
 * its own, where a bad template and a failing line both come back as an error in BashOutput.
 */
#include "cmd/utils/process.h"

#include "cmd/utils/report.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace qov::cmd {

namespace {

std::string Plural(size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

// Slots are counted apart from the arguments used, so that a shortage is reported after the whole
// scan. "cp %s" with {"a", "b"} gives "cp a b"; "cp %s %s" with {"a"} counts 2 slots against 1
// argument and fails. Inserted text is not scanned again, so a "%s" inside an argument stays as it
// is.
std::expected<std::string, std::string> FormatCommandLine(std::string_view tmpl,
                                                          const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  size_t slots = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // A "%" as the last character has no verb and is copied; the test also keeps tmpl[i + 1] in
    // range.
    if (tmpl[i] != '%' || i + 1 == tmpl.size()) {
      out += tmpl[i];
      continue;
    }
    char verb = tmpl[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
    } else if (verb == 's') {
      ++slots;
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      // An unknown verb is kept: "%d" puts out "%" here and "d" on the next round, since i is not
      // moved on.
      out += '%';
    }
  }
  if (slots > args.size()) {
    return std::unexpected("the command line \"" + std::string(tmpl) + "\" has " +
                           Plural(slots, "slot") + " but only " + Plural(args.size(), "argument") +
                           " to fill them");
  }
  // Arguments without a slot land at the end, one blank before each.
  for (; next < args.size(); ++next) out += " " + args[next];
  return out;
}

std::string FormatCommandLineOrEnd(std::string_view tmpl, const std::vector<std::string>& args) {
  auto line = FormatCommandLine(tmpl, args);
  if (!line) Fatal("Error building command line: " + line.error());
  return *std::move(line);
}

std::vector<std::string> QuoteWords(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  quoted.reserve(words.size());
  for (const std::string& word : words) quoted.push_back(platform::ShellWord(word));
  return quoted;
}

void AddRunModeFlags(cli::Command& group) {
  group.PersistentFlags().Bool("dry-run", "n", false,
                               "Print the command lines that would run, and run nothing");
  group.PersistentFlags().Bool("verbose", "v", false,
                               "Print each command line on standard error before it runs");
}

RunMode RunModeOf(const cli::Command& command) {
  // The type test keeps GetBool away from a flag of the same name that is not a bool.
  auto set = [&command](std::string_view name) {
    const cli::Flag* flag = command.LookupFlag(name);
    return flag != nullptr && flag->type() == cli::FlagType::kBool && flag->GetBool();
  };
  return {.dry_run = set("dry-run"), .verbose = set("verbose")};
}

void RunBash(std::string_view tmpl, const std::vector<std::string>& args, RunMode mode) {
  platform::ProcessStatus status = RunBashStatusOrEnd(tmpl, args, mode);
  if (!status.ok()) FailCommandLine(status);
}

platform::ProcessStatus RunBashStatusOrEnd(std::string_view tmpl,
                                           const std::vector<std::string>& args, RunMode mode) {
  std::string line = FormatCommandLineOrEnd(tmpl, args);
  // Checked before verbose, so with both flags the line is printed once, on standard output.
  if (mode.dry_run) {
    platform::Out() << line << platform::endl;
    return {};
  }
  // The child writes to the same standard output, so text still buffered here would appear after
  // the child's.
  platform::Out().Flush();
  if (mode.verbose) platform::Err() << "+ " << line << platform::endl;
  platform::ProcessOptions options;
  options.argv = {"bash", "-c", std::move(line)};
  return platform::RunProcess(options).status;
}

BashOutput RunBashReturn(std::string_view tmpl, const std::vector<std::string>& args) {
  auto line = FormatCommandLine(tmpl, args);
  if (!line) return {{}, {}, std::unexpected(line.error())};
  platform::ProcessOptions options;
  options.argv = {"bash", "-c", *std::move(line)};
  options.capture_stdout = true;
  options.capture_stderr = true;
  auto result = platform::RunProcess(options);
  BashOutput output{std::move(result.out), std::move(result.err), {}};
  if (!result.status.ok()) output.status = std::unexpected(result.status.Describe());
  return output;
}

std::string SudoIfNotRoot(std::string_view command) {
  std::string c(command);
  return "if [[ $EUID -ne 0 ]]; then sudo " + c + "; else " + c + "; fi";
}

cli::RunFunc AliasCommand(std::string tmpl) {
  return [tmpl = std::move(tmpl)](cli::Command& command, const cli::Args& args) {
    RunBash(tmpl, QuoteWords(args), RunModeOf(command));
  };
}

// Positions count from 0: {1, 0} with the arguments a and b passes b, then a. The command's
// argument check has to demand enough arguments for the highest position.
cli::RunFunc AliasCommandArgpos(std::vector<int> positions, std::string tmpl) {
  return [positions = std::move(positions), tmpl = std::move(tmpl)](cli::Command& command,
                                                                    const cli::Args& args) {
    std::vector<std::string> picked;
    picked.reserve(positions.size());
    for (int p : positions) picked.push_back(args.at(static_cast<size_t>(p)));
    RunBash(tmpl, QuoteWords(picked), RunModeOf(command));
  };
}

}  // namespace qov::cmd
