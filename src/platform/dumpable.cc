#include "platform/dumpable.h"

#include <sys/prctl.h>

namespace qov::platform {

// It cannot fail for the calling process with these arguments.
void MakeNonDumpable() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace qov::platform
