#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>

#include "cmd/commands/uploads/common.h"
#include "cmd/commands/uploads/netcat.h"
#include "cmd/commands/uploads/uploads.h"
#include "cmd/utils/prompt.h"
#include "platform/fs.h"
#include "platform/log.h"
#include "platform/progress.h"
#include "platform/unique_fd.h"
#include "torq/request.h"

namespace qov::cmd::uploads {
namespace {

// A public netcat-style paste service: raw data in, the paste's address back.
constexpr char kDefaultServer[] = "termbin.com:9999";

// Appends everything left on fd to `out`; the error, if reading stopped on one.
std::optional<std::string> ReadAll(int fd, const std::string& name, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::PathError("read", name, errno);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

void UploadOverHttp(const std::string& server, std::string data) {
  platform::ProgressLine progress = platform::ProgressLine::ForTerminal("Uploading", data.size());
  auto response = torq::PostRequest(server)
                      .WithByteBody(std::move(data))
                      .WithUploadProgress([&](uint64_t sent) { progress.Update(sent); })
                      .Execute();
  progress.Finish();
  if (!response) {
    PrintMessage("Error uploading to pastebin: ", response.error().Text());
    return;
  }
  // Whatever the service answered is the result, error statuses included.
  if (PrintResponseBody(*response, "Uploaded to pastebin: \r\n")) {
    platform::Exit(platform::kExitSuccess);
  }
}

void UploadOverTcp(const std::string& server, const std::string& data) {
  auto connection = NetcatConnection::Dial(server, NetcatLimits{});
  if (!connection) {
    PrintMessage("Error connecting to termbin: ", connection.error());
    return;
  }
  {
    platform::ProgressLine progress = platform::ProgressLine::ForTerminal("Uploading", data.size());
    // A failed write shows in the answer, or in its absence.
    connection->WriteAll(data, [&](uint64_t sent) { progress.Update(sent); });
  }
  NetcatReply reply = connection->ReadUntilClosed();
  if (reply.error) PrintMessage("Error reading from termbin: ", *reply.error);
  std::cout << reply.data << '\n';
}

}  // namespace

void UploadPastebin(cli::Command& group) {
  const std::string configured = SettingsAtBuild(group).PastebinUrl;
  cli::Command* c = group.AddCommand();
  c->use = "pastebin";
  c->aliases = {"paste", "pb"};
  c->short_help = "Upload a file to pastebin";
  c->long_help =
      "Upload a file to pastebin. To configure the pastebin server and type of service, see the "
      "\"qov config upload pastebin\" command.";
  c->Flags().String("server", "s", "", "The server to upload to (default: " + configured + ")");
  c->file_args = true;
  c->run = [configured](cli::Command& cmd, const cli::Args& args) {
    std::string server = GetStringFlag(cmd, "server", configured);
    if (server.empty()) server = kDefaultServer;

    std::string data;
    if (!args.empty()) {
      platform::UniqueFd file(::open(args[0].c_str(), O_RDONLY | O_CLOEXEC));
      if (!file.valid()) {
        PrintMessage("Error opening file: ", platform::PathError("open", args[0], errno));
        return;
      }
      if (auto error = ReadAll(file.get(), args[0], data)) {
        PrintMessage("Error reading file: ", *error);
        return;
      }
    } else {
      // Whatever could be read from standard input is sent.
      ReadAll(STDIN_FILENO, "/dev/stdin", data);
    }

    if (server.starts_with("http://") || server.starts_with("https://")) {
      UploadOverHttp(server, std::move(data));
    } else {
      UploadOverTcp(server, data);
    }
  };
}

}  // namespace qov::cmd::uploads
