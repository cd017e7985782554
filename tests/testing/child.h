// Test support: runs a function in a forked child with chosen stdin, capturing what it writes
// on stdout and stderr and how it ends. For code that ends the process on failure.
#ifndef QOV_TESTS_TESTING_CHILD_H_
#define QOV_TESTS_TESTING_CHILD_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "testing/sandbox.h"

namespace qov::testing {

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// `body` runs in the child; returning from it ends the child with status 0.
inline ChildResult RunInChild(const std::function<void()>& body, const std::string& input = "") {
  TempDir dir;
  std::string in_path = dir / "in", out_path = dir / "out", err_path = dir / "err";
  WriteFile(in_path, input);
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(in_path.c_str(), "r", stdin);
    std::freopen(out_path.c_str(), "w", stdout);
    std::freopen(err_path.c_str(), "w", stderr);
    body();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  ChildResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = ReadFileOrEmpty(out_path);
  result.err = ReadFileOrEmpty(err_path);
  return result;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_CHILD_H_
