// The directories the test helpers look programs up in, as qov does.
#ifndef QOV_TESTS_TESTING_SEARCH_PATH_H_
#define QOV_TESTS_TESTING_SEARCH_PATH_H_

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace qov::testing {

// The system's default search path (confstr(_CS_PATH), what execvp takes where PATH is unset).
inline std::string DefaultSearchPath() {
  std::string dirs(confstr(_CS_PATH, nullptr, 0), '\0');
  if (dirs.empty()) return "/bin:/usr/bin";
  confstr(_CS_PATH, dirs.data(), dirs.size());
  dirs.pop_back();
  return dirs;
}

// PATH as this process has it, else the system's default: never the current directory.
inline std::string SearchPath() {
  const char* path = getenv("PATH");
  return path != nullptr ? path : DefaultSearchPath();
}

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_SEARCH_PATH_H_
