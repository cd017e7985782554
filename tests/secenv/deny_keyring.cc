// Runs a program with the kernel's key-retention calls refused (EPERM), the way container
// runtimes' default seccomp profiles refuse them: deny_keyring PROGRAM [ARGS...]
// With --describe first, only reading a key's description is refused, so that a keyring can be
// created and written but not listed.
#include <errno.h>
#include <linux/keyctl.h>
#include <string.h>
#include <sys/syscall.h>

#include "testing/seccomp_exec.h"

int main(int argc, char** argv) {
  int first = argc > 1 && strcmp(argv[1], "--describe") == 0 ? 2 : 1;
  if (argc <= first) {
    fprintf(stderr, "usage: deny_keyring [--describe] PROGRAM [ARGS...]\n");
    return 2;
  }
  struct sock_filter describe_only[] = {
      QOV_SECCOMP_LOAD_NR,
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_keyctl, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, KEYCTL_DESCRIBE, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  struct sock_filter all[] = {
      QOV_SECCOMP_LOAD_NR,
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_add_key, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_keyctl, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_request_key, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  struct sock_fprog program = {sizeof all / sizeof all[0], all};
  if (first == 2) program = {sizeof describe_only / sizeof describe_only[0], describe_only};
  return ExecFiltered(program, argv + first, "deny_keyring");
}
