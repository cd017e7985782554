/*
 * Adds the transfersh subcommand, which sends one file to a transfer.sh server with an HTTP PUT
 * and prints the server's answer. While the tree is built, UploadTransfersh copies the url and
 * username settings into a Defaults value and declares the flags; the run callback later hands
 * that copy and the file argument to UploadOrEnd. There the flags and the file are checked before
 * a password is looked up or a request is made. Failures end the run on the spot instead of being
 * returned, so the code after each check relies on its success.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/commands/uploads/common.h"
#include "cmd/commands/uploads/uploads.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/config_context.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "config/transfersh_password.h"
#include "platform/byte_source.h"
#include "platform/dumpable.h"
#include "platform/fs.h"
#include "platform/output.h"
#include "platform/progress.h"
#include "platform/terminal_text.h"
#include "platform/unique_fd.h"
#include "torq/request.h"
#include "torq/url.h"

namespace qov::cmd::uploads {
namespace {

// The lifetime limits a transfer.sh server takes as request headers, with the flags that set
// them and the values completion offers.
struct Lifetime {
  // Long flag name without dashes, as LookupFlag and the completion registration take it; the
  // error text adds the "--" itself.
  const char* flag;
  const char* header;
  // Completion hints, not limits: PositiveCount accepts 3 for max-days although it is not listed.
  std::initializer_list<const char*> suggestions;
};
// A row supplies the header, error text and completion of a limit; the flag itself is declared
// separately in UploadTransfersh and must have the same name.
constexpr Lifetime kLifetimes[] = {
    {"max-days", "Max-Days", {"1", "7", "14", "30"}},
    {"max-downloads", "Max-Downloads", {"1", "5", "10"}},
};

// The flag's value as the header sends it: a positive whole number in plain decimal digits.
std::optional<std::string> PositiveCount(std::string_view text) {
  // from_chars skips no spaces and takes no minus sign for an unsigned type, and comparing its end
  // with the text's end rejects trailing characters. So "7d", " 7", "-1", "0", an empty text and a
  // number too large for 64 bits all give nullopt.
  std::uint64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || text[0] == '+' || error != std::errc() || end != text.data() + text.size() ||
      n == 0) {
    return std::nullopt;
  }
  // Printing the parsed number again drops leading zeros: "007" is sent as "7".
  return std::to_string(n);
}

// The lifetime headers the flags ask for; a value that is no positive whole number ends the run
// before anything else is done.
std::vector<std::pair<std::string, std::string>> LifetimeHeadersOrEnd(const cli::Command& cmd) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const Lifetime& lifetime : kLifetimes) {
    const cli::Flag* flag = cmd.LookupFlag(lifetime.flag);
    // The default is an empty text, which PositiveCount would reject, so a flag that was not given
    // has to be skipped before parsing.
    if (flag == nullptr || !flag->changed()) continue;
    auto count = PositiveCount(flag->value());
    if (!count) {
      // FailOnStdout does not come back, which is what makes the dereference of count below valid.
      FailOnStdout(std::string("Error: --") + lifetime.flag +
                   " takes a positive whole number, not \"" +
                   platform::ForStandardOutput(flag->value()) + "\"\n");
    }
    // With --max-days 7 this adds the pair Max-Days and 7.
    headers.emplace_back(lifetime.header, *count);
  }
  return headers;
}

// The defaults taken from the settings while the tree was built.
struct Defaults {
  // May be empty; UploadOrEnd ends the run if the url flag supplies no host either.
  std::string url;
  std::string username;
};

// Runs the whole upload: flag values, file checks, host, password, request, answer. Cheap local
// checks come first, so a bad flag or a missing file is reported before the secret store or the
// network is used.
void UploadOrEnd(const cli::Command& cmd, const std::string& path, const Defaults& defaults) {
  const auto lifetime_headers = LifetimeHeadersOrEnd(cmd);
  // stat follows symbolic links, so a link to a file is uploaded and a link to a directory is
  // refused. The size found here also sets the progress total and the deadline.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    Fail("Error getting file info: ", platform::PathError("stat", path, errno));
  }
  if (S_ISDIR(info.st_mode)) {
    FailOnStdout("Error: " + path + " is a directory");
  }
  const AnswerStyle style = AnswerStyleOf(cmd);
  if (style == AnswerStyle::kMessage) PrintMessage("Uploading file: ", path);

  std::string url = GetStringFlag(cmd, "url", defaults.url);
  if (url.empty()) {
    FailOnStdout("Error: No transfer.sh host provided\n");
  }
  std::string username = GetStringFlag(cmd, "username", defaults.username);
  // The stored password is fetched only when the command line gives none: it may live in the
  // secret store, which is slow to reach.
  platform::MakeNonDumpable();
  std::string password = GetStringFlag(cmd, "password", "");
  // An empty --password counts as not given and falls back to the stored one. Without a
  // configuration in the context the password stays empty.
  if (password.empty()) {
    if (const config::Config* config = ConfigFromCommand(cmd)) {
      password = config::LoadTransfershPassword(*config, Warn);
    }
  }

  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) Fail("Error opening file: ", platform::PathError("open", path, errno));
  if (!url.starts_with("http")) url = "https://" + url;
  // `path` names no directory, so it does not end in a slash.
  std::string name = GetStringFlag(cmd, "filename", platform::BaseName(path));
  auto target = torq::JoinPath(url, name);
  if (!target) Fail("Error joining URL path: ", target.error().Text());

  torq::BasicAuth auth(username, password);
  // The request reads the file through this source while Execute runs, so file, body and progress
  // must all stay in scope until it returns.
  platform::FdSource body(file.get(), path);
  platform::ProgressLine progress =
      platform::ProgressLine::ForTerminal("Uploading", static_cast<uint64_t>(info.st_size));
  torq::TRequest request = torq::PutRequest(*target);
  for (const auto& [name, value] : lifetime_headers) request.WithHeader(name, value);
  auto response = request.WithAuth(auth)
                      .WithReaderBody(body)
                      .WithUploadProgress([&](uint64_t sent) { progress.Update(sent); })
                      .WithDeadline(UploadDeadline(static_cast<uint64_t>(info.st_size)))
                      .Execute();
  // Finished before the result is examined, so the progress line is closed on success and failure
  // alike before any message is printed.
  progress.Finish();
  if (!response) Fail("Error uploading file: ", response.error().Text());
  // Exactly 200 counts as success; another 2xx status such as 201 is reported as an error too.
  if (response->StatusCode != 200) {
    Fail("Error uploading file: Code ", std::to_string(response->StatusCode));
  }
  PrintResponseBodyOrEnd(*response, "Uploaded file: ", style);
  // Printed after the response body, so the upload's own answer stays first in the output. A
  // server that sends no X-Url-Delete, or an empty one, causes no error; of several values the
  // first is used.
  if (const cli::Flag* flag = cmd.LookupFlag("delete-url"); flag != nullptr && flag->GetBool()) {
    auto found = response->Headers.find("X-Url-Delete");
    if (found != response->Headers.end() && !found->second.empty()) {
      PrintAnswer(found->second.front(), "Delete URL: ", style);
    }
  }
}

}  // namespace

void UploadTransfersh(cli::Command& group) {
  const config::UploadsSettings settings = SettingsAtBuild(group);
  const Defaults defaults{settings.TransfershUrl, settings.TransfershUsername};
  cli::Command* c = group.AddCommand();
  c->use = "transfersh";
  c->aliases = {"tsh", "file"};
  c->short_help = "Upload file to transfersh instance";
  // LongHelp copies short_help, so this must follow its assignment.
  c->long_help = LongHelp(*c, "FILE");
  c->args = cli::ExactArgs(1);
  c->example =
      "  qov uploads transfersh report.pdf\n"
      "  url=$(qov uploads transfersh -q report.pdf)\n"
      "  qov uploads transfersh --max-days 7 --max-downloads 1 --delete-url report.pdf";
  c->file_args = true;
  AddQuietFlag(*c);
  c->Flags().String("url", "t", defaults.url, "The URL to the transfer.sh instance");
  c->Flags().String("username", "u", defaults.username, "The username to use for transfer.sh");
  // No default shown: the configured password stays out of the help.
  c->Flags().String("password", "p", "", "The password to use for transfer.sh");
  c->Flags().String("filename", "f", "", "The filename to give the uploaded file");
  // Declared as text so that PositiveCount sees what was typed and can name it in its error
  // message.
  c->Flags().String("max-days", "", "",
                    "Ask the server to delete the file after this many days (--max-days 7)");
  c->Flags().String("max-downloads", "", "",
                    "Ask the server to delete the file after this many downloads "
                    "(--max-downloads 1)");
  c->Flags().Bool("delete-url", "", false,
                  "Also print the address that deletes the file (the server's X-Url-Delete) "
                  "on a second line");
  for (const Lifetime& lifetime : kLifetimes) {
    // The reference to the table row stays valid after this function returns, because kLifetimes
    // lives as long as the program.
    c->RegisterFlagCompletion(
        lifetime.flag, [&lifetime](cli::Command&, const cli::Args&, std::string_view) {
          return std::vector<std::string>(lifetime.suggestions.begin(), lifetime.suggestions.end());
        });
  }
  // defaults is captured by copy, since the local is gone by the time the command runs.
  // ExactArgs(1) is what makes args[0] present.
  c->run = [defaults](cli::Command& cmd, const cli::Args& args) {
    UploadOrEnd(cmd, args[0], defaults);
  };
}

}  // namespace qov::cmd::uploads
