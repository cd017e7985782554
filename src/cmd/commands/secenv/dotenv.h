// Reading dotenv files: NAME=VALUE lines as the tools that write .env files produce them.
#ifndef QOV_CMD_COMMANDS_SECENV_DOTENV_H_
#define QOV_CMD_COMMANDS_SECENV_DOTENV_H_

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qov::cmd::secenv {

struct DotenvEntry {
  std::string name;
  std::string value;
  int line;  // where the entry begins, from 1
};

// Why a file cannot be read. The reason never quotes the file's text, which may be a secret.
struct DotenvError {
  int line;
  std::string reason;
};

// The entries in file order (a name given twice comes twice). Understood:
//   NAME=VALUE and export NAME=VALUE, blanks allowed around "=";
//   'single quotes': the text as it stands, line ends included;
//   "double quotes": \n, \r, \t, \", \\ and \$ stand for their character, line ends included;
//   unquoted: the rest of the line, blanks around it dropped, a comment from " #" on cut off;
//   blank lines and lines whose first non-blank character is "#".
// Nothing is expanded: "$HOME" stays as written. A line ends at LF, CRLF or a lone CR, inside
// quotes too, where it stands in the value as one LF.
std::expected<std::vector<DotenvEntry>, DotenvError> ParseDotenv(std::string_view file);

// A letter or "_", then letters, digits and "_".
bool IsVariableName(std::string_view name);

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_DOTENV_H_
