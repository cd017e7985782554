// RE2 alone over the whole text held in memory: reads standard input to its end, replaces every
// match of the expression by the replacement taken literally (as `txt replace -r` does) and writes
// the result to standard output. The floor that bench/txt sets qov's streaming replacer beside.
//
//   re2_whole_text EXPRESSION REPLACEMENT < in > out
#include <re2/re2.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: re2_whole_text EXPRESSION REPLACEMENT\n");
    return 2;
  }
  RE2 re(argv[1]);
  if (!re.ok()) {
    std::fprintf(stderr, "%s\n", re.error().c_str());
    return 2;
  }
  std::string text;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(0, buf, sizeof buf)) > 0;) text.append(buf, n);
  // Backslashes are doubled so that GlobalReplace writes the replacement as it stands.
  std::string rewrite;
  for (const char* p = argv[2]; *p != '\0'; ++p) {
    if (*p == '\\') rewrite += '\\';
    rewrite += *p;
  }
  RE2::GlobalReplace(&text, re, rewrite);
  for (std::size_t off = 0; off < text.size();) {
    ssize_t n = ::write(1, text.data() + off, text.size() - off);
    if (n <= 0) return 1;
    off += n;
  }
  return 0;
}
