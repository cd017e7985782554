// Shell text shared by the installers' command lines: downloads land in a private temporary
// directory, HTTP errors fail the line, and a download can be checked against its SHA-256.
#ifndef QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_
#define QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_

#include <string>
#include <string_view>

namespace qov::cmd::install {

// Opens a line: pipefail, and a fresh directory "$d" from mktemp, removed when bash exits.
// Downloads never go to fixed names in the shared /tmp, where another user could plant a link.
std::string DownloadPrelude();

// `curl -fsSL <url> -o "$d/<name>"`. The URL must hold no shell syntax or be double-quoted.
std::string Download(std::string_view url, std::string_view name);

// A test that fails the line, with a message on stderr, unless "$d/<name>" has the SHA-256
// written at the start of "$d/<name>.sha256".
std::string CheckSha256(std::string_view name);

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_
