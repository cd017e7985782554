// Shell text shared by the installers' command lines: downloads land in a private temporary
// directory, HTTP errors fail the line, and a download can be checked against its SHA-256.
#ifndef QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_
#define QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_

#include <string>
#include <string_view>

namespace qov::cmd::install {

// The address of `path` on a download site ("https://go.dev"). QOV_DOWNLOAD_ORIGIN, when set,
// replaces the site, so that tests can serve the downloads from 127.0.0.1; it is not meant for
// users and not documented to them.
std::string DownloadAddress(std::string_view site, std::string_view path);

// Opens a line: pipefail, and a fresh directory "$d" from mktemp, removed when bash exits.
// Downloads never go to fixed names in the shared /tmp, where another user could plant a link.
std::string DownloadPrelude();

enum class Progress {
  kOnTerminal,  // curl's progress bar when our standard error is a terminal
  kNever,       // small files: checksums
};

// `curl -fsSL <url> -o "$d/<name>"`, or with a progress bar in place of -s. Failures print
// curl's own error either way. The URL must hold no shell syntax or be double-quoted.
std::string Download(std::string_view url, std::string_view name,
                     Progress progress = Progress::kOnTerminal);

// A test that fails the line, with a message on stderr, unless "$d/<name>" has the SHA-256
// written at the start of "$d/<name>.sha256".
std::string CheckSha256(std::string_view name);

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_DOWNLOAD_H_
