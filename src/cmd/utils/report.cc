#include "cmd/utils/report.h"

#include <iostream>
#include <string>

#include "platform/log.h"

namespace qov::cmd {

void Fatal(std::string_view message) {
  platform::LogLine(message);
  platform::Exit(platform::kExitFailure);
}

void FailOnStdout(std::string_view text) {
  std::cout << text;
  platform::Exit(platform::kExitFailure);
}

void FailOnStderr(std::string_view text) {
  // Whatever the program printed on standard output so far comes first.
  std::cout.flush();
  std::cerr << text;
  platform::Exit(platform::kExitFailure);
}

void StopOnStdout(std::string_view text) {
  std::cout << text;
  platform::Exit(platform::kExitSuccess);
}

void FailCommandLine(const platform::ProcessStatus& status) {
  std::cout << "Error running bash: " << status.Describe() << "\n";
  platform::Exit(status.PassThroughStatus());
}

void ExitWith(int status) { platform::Exit(status); }

void Warn(std::string_view message) { platform::LogLine(message); }

void Note(std::string_view line) { std::cerr << line << "\n"; }

}  // namespace qov::cmd
