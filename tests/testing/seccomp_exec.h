// Test support for helper programs that run a program with some system calls refused: the head
// every filter starts with, and running the program under a filter.
#ifndef QOV_TESTS_TESTING_SECCOMP_EXEC_H_
#define QOV_TESTS_TESTING_SECCOMP_EXEC_H_

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(__x86_64__)
#define QOV_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define QOV_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "the seccomp helpers know only x86_64 and aarch64"
#endif

// A call made as another architecture's is refused by killing the process; then the system
// call's number is loaded for the tests that follow.
#define QOV_SECCOMP_LOAD_NR                                                \
  BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)), \
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, QOV_AUDIT_ARCH, 1, 0),           \
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),                 \
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))

// Runs argv[0] with `program` in force; returns only when that fails, with the status to end
// with (125: the filter, 127: the program), after a line on stderr that starts with `name`.
inline int ExecFiltered(const struct sock_fprog& program, char** argv, const char* name) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    fprintf(stderr, "%s: seccomp: %s\n", name, strerror(errno));
    return 125;
  }
  execvp(argv[0], argv);
  fprintf(stderr, "%s: exec: %s\n", name, strerror(errno));
  return 127;
}

#endif  // QOV_TESTS_TESTING_SECCOMP_EXEC_H_
