// Shared set-up of the uploads end-to-end tests.
#ifndef QOV_TESTS_UPLOADS_E2E_SUPPORT_H_
#define QOV_TESTS_UPLOADS_E2E_SUPPORT_H_

#include <map>
#include <random>
#include <string>

#include "testing/sandbox.h"

namespace qov::testing {

// Writes the settings file with the given keys of the uploads group.
inline void WriteUploadsSettings(const Sandbox& sandbox,
                                 const std::map<std::string, std::string>& uploads) {
  std::string yaml = "uploads:\n";
  for (const auto& [key, value] : uploads) yaml += "  " + key + ": '" + value + "'\n";
  WriteFile(sandbox.home() + "/.qov/settings.yaml", yaml, 0600);
}

inline std::string RandomBytes(size_t size, unsigned seed = 1) {
  std::mt19937 generator(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(generator());
  return data;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_UPLOADS_E2E_SUPPORT_H_
