// Keeping secrets out of core dumps.
#ifndef QOV_PLATFORM_DUMPABLE_H_
#define QOV_PLATFORM_DUMPABLE_H_

namespace qov::platform {

// Marks the process non-dumpable for the rest of its life: a crash writes no core file, and
// other processes of the same user can no longer read its memory (ptrace, /proc/PID/mem).
// Called by every command before it holds a password, a pass phrase or a secure environment.
// Programs it starts afterwards are dumpable again: the mark does not survive exec.
void MakeNonDumpable();

}  // namespace qov::platform

#endif  // QOV_PLATFORM_DUMPABLE_H_
