// Runs a program on file systems that cannot make unnamed files, as vfat or an old NFS cannot:
// open and openat with O_TMPFILE fail with EOPNOTSUPP. no_unnamed_files PROGRAM [ARGS...]
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>

#include "testing/seccomp_exec.h"

// The flags' low word: __O_TMPFILE lies in it.
#define QOV_FLAGS(arg) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[arg]))

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: no_unnamed_files PROGRAM [ARGS...]\n");
    return 2;
  }
  struct sock_filter filter[] = {
    QOV_SECCOMP_LOAD_NR,
#if defined(__NR_open)
    // open's flags go to the test below openat's.
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
    QOV_FLAGS(1),
    BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
    QOV_FLAGS(2),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, __O_TMPFILE),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __O_TMPFILE, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  return ExecFiltered(program, argv + 1, "no_unnamed_files");
}
