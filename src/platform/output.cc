/*
 * Keeps one wrapper per stdio stream, built on first use, and settles at the end whether standard
 * output was written.
 */
#include "platform/output.h"

#include <cerrno>
#include <cstring>

namespace qov::platform {

Output& Out() {
  static Output out(stdout);
  return out;
}

Output& Err() {
  static Output err(stderr);
  return err;
}

int FinishStandardOutput(int status) {
  int error = 0;
  if (std::fflush(stdout) != 0) error = errno;
  // Read before fclose, after which the stream is unusable; it catches an earlier failed write
  // even when the last flush succeeds.
  bool failed = Out().Failed();
  if (std::fclose(stdout) != 0 && error == 0) error = errno;
  if (error == 0 && !failed) return status;
  std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : "";
  Err() << "Error: could not write standard output" << reason << "\n";
  return status == 0 ? 1 : status;
}

Output& endl(Output& output) {
  output << '\n';
  output.Flush();
  return output;
}

Output& flush(Output& output) {
  output.Flush();
  return output;
}

}  // namespace qov::platform
