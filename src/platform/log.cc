/*
 * Stamps messages for standard error, one write per line, and ends the process only after standard
 * output has been settled.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/output.h"

namespace qov::platform {

void LogLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp;
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // Whatever the program printed on stdout so far comes first.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Exit(int status) {
  // This may write an error to standard error and turn 0 into 1, so it comes before the flush and
  // exit.
  status = FinishStandardOutput(status);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace qov::platform
