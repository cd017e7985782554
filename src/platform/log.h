// The standard logger: every line on standard error, prefixed with the local date and time.
#ifndef QOV_PLATFORM_LOG_H_
#define QOV_PLATFORM_LOG_H_

#include <string_view>

namespace qov::platform {

// Exit statuses the program ends with, besides a child's own exit code.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,
  kExitChildAbnormal = 255,  // child killed by a signal or never started
};

// Writes "YYYY/MM/DD HH:MM:SS <message>\n" to standard error.
void LogLine(std::string_view message);

// Finishes standard output (FinishStandardOutput), flushes standard error, then ends the
// process.
[[noreturn]] void Exit(int status);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_LOG_H_
