#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmd/commands/uploads/common.h"
#include "cmd/commands/uploads/netcat.h"
#include "cmd/commands/uploads/spool.h"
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

// Sends `size` bytes of the body with their length announced and prints the answer; ends the
// run either way.
[[noreturn]] void SendOverHttp(const std::string& server, platform::ByteSource& body,
                               std::uint64_t size, AnswerStyle style) {
  platform::ProgressLine progress = platform::ProgressLine::ForTerminal("Uploading", size);
  auto response = torq::PostRequest(server)
                      .WithReaderBody(body, size)
                      .WithUploadProgress([&](uint64_t sent) { progress.Update(sent); })
                      .WithDeadline(UploadDeadline(size))
                      .Execute();
  progress.Finish();
  if (!response) Fail("Error uploading to pastebin: ", response.error().Text());
  // Whatever the service answered is printed; an error status still fails the run, and is
  // printed as a message even under --quiet, since the answer is then no address.
  bool accepted = response->StatusCode >= 200 && response->StatusCode < 300;
  PrintResponseBodyOrEnd(*response, "Uploaded to pastebin: \r\n",
                         accepted ? style : AnswerStyle::kMessage);
  ExitWith(accepted ? platform::kExitSuccess : platform::kExitFailure);
}

// Sends the source straight through as it is read, under the same deadline as over HTTP.
void UploadOverTcpOrEnd(const std::string& server, platform::ByteSource& source,
                        std::optional<std::uint64_t> size, AnswerStyle style) {
  // The answer has as long as an HTTP upload of the same size, where the size is known.
  NetcatLimits limits;
  if (size) limits.reply_deadline = UploadDeadline(*size);
  auto connection = NetcatConnection::Dial(server, limits);
  if (!connection) Fail("Error connecting to termbin: ", connection.error());
  {
    platform::ProgressLine progress =
        platform::ProgressLine::ForTerminal("Uploading", size.value_or(0));
    const auto started = std::chrono::steady_clock::now();
    std::string piece(std::size_t{64} * 1024, '\0');
    std::uint64_t sent = 0;
    for (;;) {
      auto n = source.Read(piece);
      if (!n) Fail("Error reading file: ", n.error());
      if (*n == 0) break;
      // A failed write shows in the answer, or in its absence; a script that takes the output
      // for the address is told at once.
      if (auto failed =
              connection->WriteAll(std::string_view(piece).substr(0, *n),
                                   [&](uint64_t done) { progress.Update(sent + done); })) {
        if (style == AnswerStyle::kBare) Fail("Error uploading to termbin: ", *failed);
        break;
      }
      sent += *n;
      const auto deadline = UploadDeadline(sent);
      if (std::chrono::steady_clock::now() - started > deadline) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(deadline.count()) / 1000);
        Fail("Error uploading to termbin: ", "no complete upload within the " +
                                                 std::string(seconds) + " s allowed for " +
                                                 std::to_string(sent) + " bytes");
      }
    }
  }
  NetcatReply reply = connection->ReadUntilClosed();
  if (reply.error) PrintMessage("Error reading from termbin: ", *reply.error);
  if (style == AnswerStyle::kBare && !reply.error) {
    if (BareAnswer(reply.data).empty()) {
      Fail("Error reading from termbin: ", "the service closed the connection without an answer");
    }
    PrintAnswer(reply.data, "", style);
    return;
  }
  platform::Out() << platform::ForStandardOutput(reply.data) << '\n';
  if (reply.error) ExitWith(platform::kExitFailure);
}

// Standard input as the upload sends it: a read error ends it, and what came before is sent.
class InputUntilError : public platform::ByteSource {
 public:
  explicit InputUntilError(platform::ByteSource& source) : source_(source) {}
  std::expected<std::size_t, std::string> Read(std::span<char> out) override {
    return source_.Read(out).value_or(0);
  }

 private:
  platform::ByteSource& source_;
};

// The size of what is left to read of `fd` when it is a regular file; nothing for pipes,
// FIFOs, terminals and devices, whose length is known only once they have been read.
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
  c->use = "pastebin";
  c->aliases = {"paste", "pb"};
  c->short_help = "Upload a file to pastebin";
  c->long_help =
      "Upload a file to pastebin. To configure the pastebin server and type of service, see the "
      "\"qov config set uploads pastebinUrl\" command.";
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

    // Nothing is held whole in memory: a regular file goes out as it is read, with its length
    // announced; anything else over HTTP is spooled first, since a server that takes no chunked
    // body would receive nothing, and straight through over TCP.
    platform::FdSource file_body(fd, name);
    InputUntilError input_body(file_body);
    platform::ByteSource& body =
        args.empty() ? static_cast<platform::ByteSource&>(input_body) : file_body;
    const std::optional<std::uint64_t> size = RegularFileRest(fd);
    // A directory is refused before any connection is made.
    if (struct stat st{}; !args.empty() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      Fail("Error reading file: ", platform::PathError("read", name, EISDIR));
    }
    if (http) {
      if (size) SendOverHttp(server, body, *size, style);
      auto spool = SpoolInput(body, args.empty() ? "standard input" : name);
      if (!spool) Fail("Error reading file: ", spool.error());
      platform::FdSource spooled(spool->file.get(), name);
      SendOverHttp(server, spooled, spool->size, style);
    }
    UploadOverTcpOrEnd(server, body, size, style);
  };
}

}  // namespace qov::cmd::uploads
