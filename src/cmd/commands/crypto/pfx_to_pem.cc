#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/commands/crypto/crypto.h"
#include "cmd/utils/process.h"
#include "cmd/utils/prompt.h"
#include "platform/dumpable.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace qov::cmd::crypto {
namespace {

// The only way the pass phrase reaches openssl: never on a command line.
constexpr char kPassphraseVariable[] = "QOV_PFX_PASSPHRASE";

struct Conversion {
  const char* ending;
  std::vector<std::string> options;  // before -passin
  bool holds_keys;
};

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool Confirmed() {
  Print("Confirm you want to save the private keys without a password\n");
  std::fflush(stdout);
  auto answer = ReadInputLine();
  if (!answer) ExitWithError("Error reading confirmation:", answer.error());
  return std::tolower(static_cast<unsigned char>(answer->front())) == 'y';
}

// Key files are readable by the owner only, also when they already exist or the keys in them
// are not encrypted: openssl keeps the mode of a file it overwrites.
void CreateOwnerOnly(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // openssl reports why the file cannot be written
  fchmod(fd, 0600);
  close(fd);
}

bool IsLegacyRefusal(const std::string& openssl_errors) {
  // OpenSSL 3 without its legacy provider: "error:0308010C:digital envelope
  // routines:...:unsupported:...Algorithm (RC2-40-CBC : 0)".
  return openssl_errors.find("0308010C") != std::string::npos ||
         openssl_errors.find(":unsupported:") != std::string::npos;
}

class Converter {
 public:
  Converter(std::string bundle, std::string passphrase)
      : bundle_(std::move(bundle)), passphrase_(std::move(passphrase)) {}

  // Runs one conversion; on failure ends the process as a failing bash line would.
  void Run(const std::string& out, const Conversion& conversion) {
    struct stat st;
    bool existed = lstat(out.c_str(), &st) == 0;
    if (conversion.holds_keys) CreateOwnerOnly(out);

    platform::ProcessResult result = Start(out, conversion);
    if (!result.status.ok() && !legacy_ && IsLegacyRefusal(result.err)) {
      legacy_ = true;
      std::fputs("openssl refused the bundle's legacy algorithms; retrying with -legacy\n", stderr);
      result = Start(out, conversion);
    }
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    if (result.status.ok()) return;

    if (!existed) unlink(out.c_str());
    ExitWithChildFailure(result.status);
  }

 private:
  platform::ProcessResult Start(const std::string& out, const Conversion& conversion) {
    platform::ProcessOptions options;
    options.argv = {"openssl", "pkcs12"};
    if (legacy_) options.argv.push_back("-legacy");
    options.argv.insert(options.argv.end(), {"-in", bundle_, "-out", out});
    options.argv.insert(options.argv.end(), conversion.options.begin(), conversion.options.end());
    std::string source = std::string("env:") + kPassphraseVariable;
    options.argv.insert(options.argv.end(), {"-passin", source});
    if (conversion.holds_keys) options.argv.insert(options.argv.end(), {"-passout", source});
    options.extra_env = {{kPassphraseVariable, passphrase_}};
    // Kept to tell a refusal of legacy algorithms from other failures; shown afterwards.
    options.capture_stderr = true;
    std::fflush(stdout);
    return platform::RunProcess(options);
  }

  std::string bundle_;
  std::string passphrase_;
  bool legacy_ = false;
};

}  // namespace

std::string PemOutputBase(std::string_view bundle_path) {
  size_t slash = bundle_path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? "" : bundle_path.substr(0, slash + 1);
  std::string_view name = bundle_path.substr(dir.size());
  for (std::string_view ending : {".pfx", ".p12"}) {
    if (name.ends_with(ending)) name.remove_suffix(ending.size());
  }
  std::string joined = std::string(dir) + std::string(name);
  if (joined.empty()) return joined;
  return std::filesystem::path(joined).lexically_normal().string();
}

void PfxToPem(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "pfx-to-pem [path-to-pfx-file]";
  c->aliases = {"pfx2pem", "p2p"};
  c->short_help =
      "Convert a pfx file to a set of PEM files (.key, .nopass.key, .crt, .ca.crt, "
      ".fullchain.pem)";
  c->args = cli::ExactArgs(1);
  c->file_args = true;
  c->Flags().Bool("nodes", "n", false,
                  "Include this flag if you want the resulting private keys to be saved without a "
                  "password");
  c->Flags().Bool("confirm", "c", false,
                  "Include this flag to not prompt about saving the private keys without a "
                  "password");
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    platform::MakeNonDumpable();
    bool nodes = cmd.LookupFlag("nodes")->GetBool();
    bool confirm = cmd.LookupFlag("confirm")->GetBool();

    Print("Enter password:\n");
    std::fflush(stdout);
    auto passphrase = platform::ReadHiddenLine(0);
    if (!passphrase) ExitWithError("Error reading password:", passphrase.error());

    std::string base = PemOutputBase(args[0]);
    if (nodes && !confirm && !Confirmed()) {
      Print("Exiting...\n");
      platform::Exit(platform::kExitSuccess);
    }

    std::vector<std::string> nodes_option;
    if (nodes) nodes_option.push_back("-nodes");
    auto with_nodes = [&](std::vector<std::string> options) {
      options.insert(options.end(), nodes_option.begin(), nodes_option.end());
      return options;
    };
    const Conversion conversions[] = {
        {".key", with_nodes({"-nocerts"}), true}, {".combined.pem", with_nodes({}), true},
        {".crt", {"-nokeys", "-clcerts"}, false}, {".ca.crt", {"-nokeys", "-cacerts"}, false},
        {".fullchain.pem", {"-nokeys"}, false},
    };
    Converter converter(args[0], std::move(*passphrase));
    for (const Conversion& conversion : conversions)
      converter.Run(base + conversion.ending, conversion);
  };
}

}  // namespace qov::cmd::crypto
