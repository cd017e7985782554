// Keeping secrets out of core dumps.
#ifndef QOV_PLATFORM_DUMPABLE_H_
#define QOV_PLATFORM_DUMPABLE_H_

namespace qov::platform {

// Marks the process non-dumpable for the rest of its life: a crash writes no core file, and
// other processes of the same user can no longer read its memory (ptrace, /proc/PID/mem).
// Called by every command before it holds a password, a pass phrase or a secure environment.
// Programs it starts afterwards are dumpable again: the mark does not survive exec.
void MakeNonDumpable();

// Sets this process's core file size limit to zero, for a process about to end by a signal
// whose default writes a core: where the system dumps even non-dumpable processes (its
// suid_dumpable setting, a crash reporter on core_pattern), the limit still keeps the core
// out. Programs started afterwards inherit the limit, so this comes last.
void ForbidCoreFile();

}  // namespace qov::platform

#endif  // QOV_PLATFORM_DUMPABLE_H_
