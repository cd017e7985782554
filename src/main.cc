#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cmd/root.h"
#include "platform/output.h"
#include "platform/process.h"

namespace {

// A closed standard descriptor would be taken by the next file the program opens, which would
// then receive the output meant for the terminal, or be read as input. Each closed one gets
// /dev/null opened the other way round, so it stays taken and every use of it still fails
// with EBADF, as on the closed descriptor.
void OccupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the lower ones are open by now.
    if (open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY) < 0) return;
  }
}

// Standard output is closed by now and standard error is unbuffered: all exit() would still do
// is run destructors of objects that hold nothing outside the process, and fault in the pages of
// code that runs only for that. Builds with the address sanitizer exit normally, for its leak
// check.
[[noreturn]] void EndRun(int status) {
#if defined(__SANITIZE_ADDRESS__)
  std::exit(status);
#else
  std::fflush(stderr);
  _exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  OccupyClosedStandardDescriptors();
  qov::platform::SetDefaultSearchPath();
  EndRun(qov::platform::FinishStandardOutput(qov::cmd::Execute(argc, argv)));
}
