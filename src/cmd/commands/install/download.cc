/*
 * Builds bash text and runs nothing itself: callers join the pieces with && into one line.
 * DownloadPrelude has to come first, because the other pieces use the "$d" it sets.
 */
#include "cmd/commands/install/download.h"

#include <unistd.h>

#include <cstdlib>

namespace qov::cmd::install {

std::string DownloadAddress(std::string_view site, std::string_view path) {
  // An empty variable counts as unset, so the site stays in use.
  const char* origin = std::getenv("QOV_DOWNLOAD_ORIGIN");
  std::string address = origin != nullptr && *origin != '\0' ? origin : std::string(site);
  address.append(path);
  return address;
}

std::string DownloadPrelude() {
  // The single quotes delay "$d" until the trap fires at exit.
  return "set -o pipefail; d=$(mktemp -d) && trap 'rm -rf -- \"$d\"' EXIT && ";
}

std::string Download(std::string_view url, std::string_view name, Progress progress) {
  bool bar = progress == Progress::kOnTerminal && isatty(STDERR_FILENO) == 1;
  std::string line = bar ? "curl -fSL --progress-bar " : "curl -fsSL ";
  line.append(url);
  line += " -o \"$d/";
  line.append(name);
  line += "\"";
  return line;
}

std::string CheckSha256(std::string_view name) {
  std::string file = "\"$d/" + std::string(name) + "\"";
  // A SHA-256 is 256 bits, so its hex form is the 64 characters read here.
  std::string sums = "\"$d/" + std::string(name) + ".sha256\"";
  // sha256sum prints "<hex>  -" for its standard input; the published file starts with the hex.
  return "{ want=$(head -c 64 " + sums + ") && [[ \"$(sha256sum < " + file +
         ")\" == \"$want  -\" ]] || { echo \"SHA-256 checksum of " + std::string(name) +
         " does not match the published one; nothing was installed\" >&2; false; }; }";
}

}  // namespace qov::cmd::install
