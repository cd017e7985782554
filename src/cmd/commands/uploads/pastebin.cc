#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "cmd/commands/uploads/common.h"
#include "cmd/commands/uploads/netcat.h"
#include "cmd/commands/uploads/uploads.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/byte_source.h"
#include "platform/fs.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/progress.h"
#include "platform/terminal_text.h"
#include "platform/unique_fd.h"
#include "torq/request.h"

namespace qov::cmd::uploads {
namespace {

// A public netcat-style paste service: raw data in, the paste's address back.
constexpr char kDefaultServer[] = "termbin.com:9999";

// Sends the request and prints the answer; ends the run either way.
[[noreturn]] void SendOverHttp(torq::TRequest request, std::uint64_t size, AnswerStyle style) {
  platform::ProgressLine progress = platform::ProgressLine::ForTerminal("Uploading", size);
  auto response = request.WithUploadProgress([&](uint64_t sent) { progress.Update(sent); })
                      .WithDeadline(UploadDeadline(size))
                      .Execute();
  progress.Finish();
  if (!response) Fail("Error uploading to pastebin: ", response.error().Text());
  // Whatever the service answered is printed; an error status still fails the run, and is
  // printed as a message even under --quiet, since the answer is then no address.
  bool accepted = response->StatusCode >= 200 && response->StatusCode < 300;
  PrintResponseBody(*response, "Uploaded to pastebin: \r\n",
                    accepted ? style : AnswerStyle::kMessage);
  ExitWith(accepted ? platform::kExitSuccess : platform::kExitFailure);
}

void UploadOverTcp(const std::string& server, const std::string& data, AnswerStyle style) {
  // The answer has as long as an HTTP upload of the same size.
  NetcatLimits limits;
  limits.reply_deadline = UploadDeadline(data.size());
  auto connection = NetcatConnection::Dial(server, limits);
  if (!connection) Fail("Error connecting to termbin: ", connection.error());
  {
    platform::ProgressLine progress = platform::ProgressLine::ForTerminal("Uploading", data.size());
    // A failed write shows in the answer, or in its absence.
    connection->WriteAll(data, [&](uint64_t sent) { progress.Update(sent); });
  }
  NetcatReply reply = connection->ReadUntilClosed();
  if (reply.error) PrintMessage("Error reading from termbin: ", *reply.error);
  if (style == AnswerStyle::kBare && !reply.error) {
    PrintAnswer(reply.data, "", style);
    return;
  }
  platform::Out() << platform::ForStandardOutput(reply.data) << '\n';
  if (reply.error) ExitWith(platform::kExitFailure);
}

// The size of what is left to read of `fd` when it is a regular file; nothing for pipes,
// terminals and directories, which are read whole first.
std::optional<std::uint64_t> RegularFileRest(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size - at);
}

}  // namespace

void UploadPastebin(cli::Command& group) {
  const std::string configured = SettingsAtBuild(group).PastebinUrl;
  cli::Command* c = group.AddCommand();
  c->use = "pastebin [FILE]";
  c->aliases = {"paste", "pb"};
  c->short_help = "Upload a file to pastebin";
  c->long_help =
      "Upload a file, or standard input without FILE, to pastebin. To configure the pastebin "
      "server and type of service, see the \"qov config set uploads pastebinUrl\" command.";
  c->example =
      "  qov uploads pastebin notes.txt\n"
      "  dmesg | qov uploads pastebin -s https://paste.example.org/\n"
      "  url=$(qov uploads pastebin -q notes.txt)";
  c->Flags().String("server", "s", "", "The server to upload to (default: " + configured + ")");
  AddQuietFlag(*c);
  c->file_args = true;
  c->run = [configured](cli::Command& cmd, const cli::Args& args) {
    std::string server = GetStringFlag(cmd, "server", configured);
    if (server.empty()) server = kDefaultServer;

    platform::UniqueFd file;
    int fd = STDIN_FILENO;
    std::string name = "/dev/stdin";
    if (!args.empty()) {
      file = platform::UniqueFd(::open(args[0].c_str(), O_RDONLY | O_CLOEXEC));
      if (!file.valid()) Fail("Error opening file: ", platform::PathError("open", args[0], errno));
      fd = file.get();
      name = args[0];
    }
    const bool http = server.starts_with("http://") || server.starts_with("https://");
    const AnswerStyle style = AnswerStyleOf(cmd);

    // A file goes out as it is read, with its length announced; anything else is read first.
    platform::FdSource body(fd, name);
    if (auto size = RegularFileRest(fd); http && size) {
      SendOverHttp(std::move(torq::PostRequest(server).WithReaderBody(body, *size)), *size, style);
    }
    std::string data;
    if (auto read = platform::ReadAll(body, data); !read && !args.empty()) {
      Fail("Error reading file: ", read.error());
    }
    // From standard input, whatever could be read is sent.
    if (http) {
      std::uint64_t size = data.size();
      SendOverHttp(std::move(torq::PostRequest(server).WithByteBody(std::move(data))), size, style);
    }
    UploadOverTcp(server, data, style);
  };
}

}  // namespace qov::cmd::uploads
