// Standard output and standard error for the program's text, written through stdio. The program
// does not use <iostream>: its eight static streams and their locales cost every run, however
// short, a page fault for each page they touch while being built.
#ifndef QOV_PLATFORM_OUTPUT_H_
#define QOV_PLATFORM_OUTPUT_H_

#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace qov::platform {

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    return *this;
  }
  Output& operator<<(char c) {
    std::fputc(c, file_);
    return *this;
  }
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) Output& operator<<(T number) {
    return *this << std::string_view(std::to_string(number));
  }
  // endl and flush.
  Output& operator<<(Output& (*manipulator)(Output&)) { return manipulator(*this); }

  void Flush() { std::fflush(file_); }
  // Whether a write has failed since the program started.
  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
};

Output& Out();  // standard output
Output& Err();  // standard error

// Flushes and closes standard output; when any write to it failed, says so on standard error
// and turns a status of 0 into 1, so that a run whose output was lost never ends as a success.
// Every way the program ends goes through it.
int FinishStandardOutput(int status);

// A newline, then a flush.
Output& endl(Output& output);
Output& flush(Output& output);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_OUTPUT_H_
