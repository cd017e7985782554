// The literal replacer's search for occurrences (SSE2 candidates where the first and the last
// byte agree) beside glibc's memmem, on the texts bench/txt/run.sh generates: both find every
// non-overlapping occurrence, left to right, in 4096-byte windows as the replacer sees them.
//
//   literal_search_bench NEEDLE FILE...     (best of 5 runs per file and method, in MiB/s)
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "cmd/commands/txt/stream.h"
#include "platform/occurrences.h"

namespace {

using qov::cmd::txt::kBufferSize;
using qov::platform::Occurrences;

// Times two ways of counting a needle in whole files and prints one table row per file. Each file
// is read fully into memory before any clock starts; BestMibPerSecond then cuts it into windows,
// hands them to one counter at a time, and passes the count back through its reference argument.
// Both counters share one signature, so the same timing loop drives them. The two counts must
// agree before a row is printed.
std::size_t CountOccurrences(std::string_view needle, std::string_view window) {
  std::size_t count = 0;
  Occurrences occurrences(needle, window);
  const char* from = window.data();
  while (const char* at = occurrences.Next(from)) {
    ++count;
    // Resuming after the whole match keeps matches apart: "aa" in "aaaa" counts 2, not 3.
    from = at + needle.size();
  }
  return count;
}

std::size_t CountMemmem(std::string_view needle, std::string_view window) {
  std::size_t count = 0;
  const char* from = window.data();
  const char* end = window.data() + window.size();
  // The length shrinks as the start moves, so a match that ends the window leaves zero bytes to
  // search and the loop stops.
  while (const void* at = memmem(from, end - from, needle.data(), needle.size())) {
    ++count;
    from = static_cast<const char*>(at) + needle.size();
  }
  return count;
}

template <typename Count>
double BestMibPerSecond(std::string_view needle, const std::string& text, Count count,
                        std::size_t& found) {
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    // Reset for each run, so the caller gets the count of a single pass, not the sum of five.
    found = 0;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < text.size(); at += kBufferSize) {
      // substr clamps the last window: with 4096-byte windows, 10000 bytes split into 4096, 4096
      // and 1808. An occurrence across a window boundary is counted by neither method, so the
      // counts stay comparable.
      found += count(needle, std::string_view(text).substr(at, kBufferSize));
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, static_cast<double>(text.size()) / (1 << 20) / took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NEEDLE FILE...\n", argv[0]);
    return 2;
  }
  const std::string needle = argv[1];
  std::printf(
      "| input | occurrences of \"%s\" | SSE2 search MiB/s | memmem MiB/s | SSE2 / memmem |\n",
      needle.c_str());
  std::printf("|---|---:|---:|---:|---:|\n");
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t ours_found = 0, memmem_found = 0;
    double ours = BestMibPerSecond(needle, text, CountOccurrences, ours_found);
    double theirs = BestMibPerSecond(needle, text, CountMemmem, memmem_found);
    // Speeds compare only if both did the same work. A mismatch ends the program with status 1,
    // leaving the rows of earlier files printed.
    if (ours_found != memmem_found) {
      std::fprintf(stderr, "%s: the searches disagree (%zu against %zu)\n", argv[i], ours_found,
                   memmem_found);
      return 1;
    }
    std::printf("| %s | %zu | %.0f | %.0f | %.2fx |\n", argv[i], ours_found, ours, theirs,
                ours / theirs);
  }
  return 0;
}
