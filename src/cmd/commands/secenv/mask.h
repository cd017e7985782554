// Hiding an environment's values in what a command writes: its standard output and error go
// through pipes, and what qov passes on to its own has every value replaced by "***".
#ifndef QOV_CMD_COMMANDS_SECENV_MASK_H_
#define QOV_CMD_COMMANDS_SECENV_MASK_H_

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/foreground.h"
#include "platform/literal_replace.h"
#include "platform/unique_fd.h"

namespace qov::cmd::secenv {

// Shorter values are too common in ordinary text to hide: their every occurrence would go.
inline constexpr std::size_t kMinMaskedLength = 4;
inline constexpr char kMask[] = "***";

// The command's two output streams while it runs. Not copyable or movable: the readers it hands
// out refer to it.
class OutputMask {
 public:
  // Values shorter than kMinMaskedLength are left out.
  explicit OutputMask(const std::vector<std::string>& values);
  OutputMask(const OutputMask&) = delete;
  OutputMask& operator=(const OutputMask&) = delete;

  // Makes the pipes and puts their ends into `options`: the write ends as the child's standard
  // output and error, the read ends as readers that pass on what comes, hidden, to ours.
  std::expected<void, std::string> Attach(platform::RunOptions& options);

 private:
  OutputMask(std::vector<std::string> masked, std::size_t longest);

  struct Stream {
    int to;  // our descriptor the stream goes to
    platform::LiteralReplacer hider;
    platform::UniqueFd from{};
    std::unique_ptr<char[]> in{};  // the held-back end, then what the last read gave
    std::size_t held = 0;
    std::unique_ptr<char[]> out{};
  };

  // Reads what is there; false once the stream is done with.
  bool Pump(Stream& s);
  // Hides what is in s.in and writes it out; false when writing failed.
  bool Pass(Stream& s, std::size_t filled, bool at_eof);

  std::size_t capacity_;
  Stream streams_[2];
};

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_MASK_H_
