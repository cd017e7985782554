#include "cmd/commands/secenv/dotenv.h"

namespace qov::cmd::secenv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads a quoted value starting at the opening quote text[at]; moves `at` past the closing
// quote and counts the line ends crossed. False when no closing quote comes.
bool ReadQuoted(std::string_view text, size_t& at, int& line, std::string& value) {
  const char quote = text[at++];
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c == quote) {
      ++at;
      return true;
    }
    if (c == '\n') ++line;
    if (quote == '"' && c == '\\' && at + 1 < text.size()) {
      // Each escape letter and the character it stands for.
      constexpr std::string_view kEscapes("n\nr\rt\t\"\"\\\\$$");
      size_t found = kEscapes.find(text[at + 1]);
      if (found != std::string_view::npos && found % 2 == 0) {
        value += kEscapes[found + 1];
        ++at;
        continue;
      }
    }
    value += c;
  }
  return false;
}

// The text with every line end a line feed: CRLF (Windows) and a lone CR (old Mac files) as
// well, inside quoted values too, as Python's universal newlines read them for python-dotenv.
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

bool IsVariableName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  bool valid = !name.empty() && letter(name[0]);
  for (char c : name) valid = valid && (letter(c) || (c >= '0' && c <= '9'));
  return valid;
}

std::expected<std::vector<DotenvEntry>, DotenvError> ParseDotenv(std::string_view file) {
  if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);  // a byte order mark
  const std::string lines = WithLineFeeds(file);
  const std::string_view text = lines;
  std::vector<DotenvEntry> entries;
  int line = 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(at, end - at);
    std::string_view rest = TrimBlanks(physical);
    if (rest.empty() || rest.starts_with('#')) {
      at = end + 1;
      ++line;
      continue;
    }
    if (rest.starts_with("export") && rest.size() > 6 && IsBlank(rest[6])) {
      rest = TrimBlanks(rest.substr(6));
    }
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
      return std::unexpected(DotenvError{line, "no \"=\": a line reads NAME=VALUE"});
    }
    DotenvEntry entry{std::string(TrimBlanks(rest.substr(0, eq))), "", line};
    if (!IsVariableName(entry.name)) {
      return std::unexpected(DotenvError{
          line,
          "the name before \"=\" is not a variable name (a letter or \"_\", then letters, "
          "digits and \"_\")"});
    }
    // From here on positions are in `text`, since a quoted value may go on past this line.
    size_t value_at = static_cast<size_t>(rest.data() - text.data()) + eq + 1;
    while (value_at < end && IsBlank(text[value_at])) ++value_at;
    if (value_at < end && (text[value_at] == '\'' || text[value_at] == '"')) {
      if (!ReadQuoted(text, value_at, line, entry.value)) {
        return std::unexpected(DotenvError{entry.line, "the quoted value has no closing quote"});
      }
      end = text.find('\n', value_at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view after = text.substr(value_at, end - value_at);
      std::string_view trimmed = TrimBlanks(after);
      if (!trimmed.empty() && !(trimmed.starts_with('#') && IsBlank(after.front()))) {
        return std::unexpected(DotenvError{line, "text after the closing quote"});
      }
    } else {
      std::string_view value = physical.substr(value_at - (physical.data() - text.data()));
      for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '#' && IsBlank(value[i - 1])) {
          value = value.substr(0, i);
          break;
        }
      }
      entry.value = std::string(TrimBlanks(value));
    }
    entries.push_back(std::move(entry));
    at = end + 1;
    ++line;
  }
  return entries;
}

}  // namespace qov::cmd::secenv
