#include "cmd/utils/guarded_command.h"

#include "cmd/utils/report.h"

namespace qov::cmd {

platform::ProcessStatus RunThenRemove(platform::ForegroundChild& child,
                                      const std::vector<std::string>& argv,
                                      platform::GuardedDirectory& dir, std::string_view what) {
  const std::string path = dir.path();
  auto remove = [&dir] {
    if (auto removed = dir.Remove(); !removed) Warn("Warning: could not " + removed.error());
  };
  platform::ProcessStatus status =
      child.Run(argv, {.watched = dir.guardian_socket(), .on_closed = [&] {
                         Warn("Warning: the process guarding " + path + " ended; " +
                              std::string(what) + " removed now");
                         remove();
                       }});
  remove();
  return status;
}

}  // namespace qov::cmd
