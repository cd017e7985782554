#include "platform/dumpable.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace qov::platform {

// It cannot fail for the calling process with these arguments.
void MakeNonDumpable() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void ForbidCoreFile() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace qov::platform
