/*
 * Joins the given words, each passed through platform::ShellWord, into a single warning line and
 * returns early when there are none.
 */
#include "cmd/commands/install/ignored_words.h"

#include <string>

#include "cmd/utils/report.h"
#include "platform/shell.h"

namespace qov::cmd::install {

void WarnOfIgnoredWords(const cli::Command& command, const cli::Args& words) {
  if (words.empty()) return;
  std::string listed;
  for (const std::string& word : words) listed += " " + platform::ShellWord(word);
  Warn("Warning: " + command.CommandPath() + " takes no words; ignoring" + listed);
}

}  // namespace qov::cmd::install
