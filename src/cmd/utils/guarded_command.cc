/*
 * Runs a child program that uses a guarded directory and removes the directory afterwards, or
 * earlier if its guardian ends first.
 */
#include "cmd/utils/guarded_command.h"

#include <utility>

#include "cmd/utils/report.h"

namespace qov::cmd {

platform::ProcessStatus RunThenRemove(platform::ForegroundChild& child,
                                      const std::vector<std::string>& argv,
                                      platform::GuardedDirectory& dir, std::string_view what,
                                      platform::RunOptions options) {
  const std::string path = dir.path();
  auto remove = [&dir] {
    if (auto removed = dir.Remove(); !removed) Warn("Warning: could not " + removed.error());
  };
  // The callback borrows path, what and remove by reference, so it is valid only until Run
  // returns.
  options.watch = {.watched = dir.guardian_socket(), .on_closed = [&] {
                     Warn("Warning: the process guarding " + path + " ended; " + std::string(what) +
                          " removed now");
                     remove();
                   }};
  platform::ProcessStatus status = child.Run(argv, std::move(options));
  // Removal follows whatever status the child ended with.
  remove();
  return status;
}

}  // namespace qov::cmd
