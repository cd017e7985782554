// Shared set-up of the uploads end-to-end tests.
#ifndef QOV_TESTS_UPLOADS_E2E_SUPPORT_H_
#define QOV_TESTS_UPLOADS_E2E_SUPPORT_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "testing/http_test_server.h"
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

// A sparse file: gigabytes without using the disk, with a few marked bytes.
inline std::string MakeLargeFile(const std::string& path, uint64_t size) {
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, size);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  for (uint64_t offset : {uint64_t{0}, size / 3, size - 5}) {
    (void)!::pwrite(fd, "mark!", 5, static_cast<off_t>(offset));
  }
  ::close(fd);
  return path;
}

// The checksum the test server computes of the file's content.
inline uint64_t FileChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string chunk(1 << 20, '\0');
  uint64_t sum = 0, offset = 0;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    std::string_view got(chunk.data(), static_cast<size_t>(in.gcount()));
    sum = BodyChecksum(got, offset, sum);
    offset += got.size();
  }
  return sum;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_UPLOADS_E2E_SUPPORT_H_
