// Dotenv files: any input is read or refused without a crash; a refusal names a line of the
// input and never its text; what is read is variables with valid names, in file order, holding
// a CR only where an escape put it (every kind of line end reads as LF), and written back in
// double quotes it reads the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/commands/secenv/dotenv.h"

namespace {

using qov::cmd::secenv::DotenvEntry;
using qov::cmd::secenv::IsVariableName;
using qov::cmd::secenv::ParseDotenv;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The value in double quotes, with the escapes the reader knows; a CR is escaped, since in
// the file it ends a line.
std::string DoubleQuoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == '"' || c == '\\' || c == '$') out += '\\';
    out += c;
  }
  return out + "\"";
}

// LF, CRLF and a lone CR each end a line.
int Lines(std::string_view input) {
  int lines = 1;
  for (size_t i = 0; i < input.size(); ++i) {
    lines +=
        input[i] == '\n' || (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const int lines = Lines(input);
  auto entries = ParseDotenv(input);
  if (!entries) {
    if (entries.error().line < 1 || entries.error().line > lines) Fail("line out of range");
    // The reasons are fixed texts and may quote only "=".
    std::string_view reason = entries.error().reason;
    if (reason.find_first_of("\n\r") != std::string_view::npos) Fail("reason spans lines");
    if (reason.size() > 120) Fail("reason too long");
    return 0;
  }
  int previous = 0;
  std::string again;
  for (const DotenvEntry& e : *entries) {
    if (!IsVariableName(e.name)) Fail("invalid name read: " + e.name);
    if (e.value.find('\r') != std::string::npos && input.find('\\') == std::string_view::npos)
      Fail("a CR read without a \\r escape");
    if (e.line <= previous || e.line > lines) Fail("entry lines out of order");
    previous = e.line;
    again += e.name + "=" + DoubleQuoted(e.value) + "\n";
  }
  auto reread = ParseDotenv(again);
  if (!reread || reread->size() != entries->size())
    Fail("written back, it does not read:\n" + again);
  for (size_t i = 0; i < entries->size(); ++i) {
    if ((*reread)[i].name != (*entries)[i].name || (*reread)[i].value != (*entries)[i].value) {
      Fail("written back, it reads differently:\n" + again);
    }
  }
  return 0;
}
