/*
 * Gives a message to the logger or an output stream, then ends the process through platform::Exit
 * or platform::EndBySignal, while Warn and Note print and return. EndAs picks among the other
 * endings by how the child ended.
 */
#include "cmd/utils/report.h"

#include <string>

#include "platform/dumpable.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/signals.h"

namespace qov::cmd {

void Fatal(std::string_view message) {
  platform::LogLine(message);
  platform::Exit(platform::kExitFailure);
}

void FailOnStdout(std::string_view text) {
  platform::Out() << text;
  platform::Exit(platform::kExitFailure);
}

void FailOnStderr(std::string_view text) {
  // Whatever the program printed on standard output so far comes first.
  platform::Out().Flush();
  platform::Err() << text;
  platform::Exit(platform::kExitFailure);
}

void EndOnStdoutBySignal(std::string_view text, int sig) {
  platform::Out() << text;
  platform::EndBySignal(sig);
}

void EndBySignalWithoutCore(int sig) {
  // Must come first: the signal ends the process, so nothing after it would run.
  platform::ForbidCoreFile();
  platform::EndBySignal(sig);
}

void StopOnStdout(std::string_view text) {
  platform::Out() << text;
  platform::Exit(platform::kExitSuccess);
}

void FailCommandLine(const platform::ProcessStatus& status) {
  platform::Out() << "Error running bash: " << status.Describe() << "\n";
  platform::Exit(status.PassThroughStatus());
}

void EndAs(const platform::ProcessStatus& status) {
  // The cases need no break, since each ends in a call that does not return.
  switch (status.kind) {
    case platform::ProcessStatus::Kind::kSignaled:
      EndBySignalWithoutCore(status.signal);
    case platform::ProcessStatus::Kind::kExited:
      ExitWith(status.exit_code);
    case platform::ProcessStatus::Kind::kStartFailed:
      Warn(status.start_error);
      // A failed start does not end as success: an exit code of 0 becomes 126.
      ExitWith(status.exit_code != 0 ? status.exit_code : 126);
  }
  ExitWith(platform::kExitFailure);
}

void ExitWith(int status) { platform::Exit(status); }

void Warn(std::string_view message) { platform::LogLine(message); }

void Note(std::string_view line) { platform::Err() << line << "\n"; }

}  // namespace qov::cmd
