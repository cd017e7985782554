#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmd/commands/crypto/crypto.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/process.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/dumpable.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/unique_fd.h"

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

bool ConfirmedOrEnd() {
  Print("Confirm you want to save the private keys without a password\n");
  std::fflush(stdout);
  auto answer = ReadInputLine();
  if (!answer) FailOnStdout("Error reading confirmation: " + answer.error() + "\n");
  return IsYes(*answer);
}

std::string Refusal(const std::string& path, std::string_view why) {
  return "Refusing to write " + path + ": " + std::string(why);
}

// An output file, opened by us before openssl writes it, so that a symbolic link planted at its
// name is never followed and a device or a FIFO there is never written. One this run creates is
// removed by a terminating signal until the run is over.
struct Output {
  std::string path;
  std::optional<platform::CreatedFile> created;
  platform::UniqueFd existing;

  int fd() const { return created ? created->fd() : existing.get(); }
  // openssl reaches the file through our descriptor, not through its name.
  std::string ProcPath() const {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd());
  }
  void RemoveIfCreated() {
    if (created) created->Remove();
  }
};

// What OpenOutput would refuse at the name as it is now, so that nothing is converted before a
// refusal; OpenOutput still refuses what is put there later.
std::expected<void, std::string> CheckOutputName(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return std::unexpected(Refusal(path, "it is a symbolic link"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(Refusal(path, "not a regular file"));
  return {};
}

// Key files are readable by the owner only, also when they already exist or the keys in them
// are not encrypted: openssl keeps the mode of a file it overwrites.
std::expected<Output, std::string> OpenOutput(const std::string& path, bool holds_keys) {
  Output out{path, std::nullopt, {}};
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
  mode_t mode = holds_keys ? 0600 : 0666;  // certificates get what the umask leaves
  int err = 0;
  if (auto made = platform::CreatedFile::Create(path, flags, mode)) {
    out.created.emplace(*std::move(made));
  } else if (made.error() == EEXIST) {
    out.existing = platform::UniqueFd(open(path.c_str(), flags | O_CLOEXEC));
    if (!out.existing.valid()) err = errno;
  } else {
    err = made.error();
  }
  if (err != 0) {
    struct stat st;
    if (err == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected(Refusal(path, "it is a symbolic link"));
    }
    if (err == ENXIO) return std::unexpected(Refusal(path, "not a regular file"));
    return std::unexpected(platform::PathError("open", path, err));
  }
  struct stat st;
  if (fstat(out.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(Refusal(path, "not a regular file"));
  }
  if (holds_keys) fchmod(out.fd(), 0600);
  return out;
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

  // Runs one conversion and shows openssl's messages; the outcome says whether it worked.
  platform::ProcessStatus Run(const Output& out, const Conversion& conversion) {
    platform::ProcessResult result = Start(out.ProcPath(), conversion);
    if (!result.status.ok() && !legacy_ && IsLegacyRefusal(result.err)) {
      legacy_ = true;
      std::fputs("openssl refused the bundle's legacy algorithms; retrying with -legacy\n", stderr);
      result = Start(out.ProcPath(), conversion);
    }
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    return result.status;
  }

 private:
  platform::ProcessResult Start(const std::string& out, const Conversion& conversion) {
    platform::ProcessOptions options;
    options.argv = {"openssl", "pkcs12"};
    if (legacy_) options.argv.emplace_back("-legacy");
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
  std::string base = platform::BaseName(std::string(bundle_path));
  std::string_view dir = bundle_path.substr(0, bundle_path.size() - base.size());
  std::string_view name = base;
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
  c->long_help = LongHelp(
      *c, "",
      "The files are written beside the bundle, named after it: for site.pfx, site.key (the "
      "private key), site.combined.pem (the private key and the certificates in one file), "
      "site.crt (the certificate), site.ca.crt (the CA certificates) and site.fullchain.pem "
      "(all the certificates); the two that hold the key are readable by their owner only "
      "(mode 0600). The private keys are encrypted with the bundle's pass phrase; with --nodes "
      "they go unencrypted into site.key and site.combined.pem (no other key file is "
      "written).\n\nA bundle that OpenSSL 3 refuses for its old algorithms (RC2 and the like, as "
      "older exports use) is converted again with openssl's -legacy option, as a line on "
      "standard error says. An output name that is a symbolic link, a device or a FIFO is "
      "refused before anything is converted: nothing is written through it. A run ended by a "
      "signal removes the files it created; files that were there before are left as they were "
      "until their own conversion rewrites them.");
  c->example = "  qov crypto pfx-to-pem site.pfx\n  qov crypto pfx-to-pem --nodes site.pfx";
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
    if (!passphrase) FailOnStdout("Error reading password: " + passphrase.error() + "\n");

    std::string base = PemOutputBase(args[0]);
    if (nodes && !confirm && !ConfirmedOrEnd()) {
      StopOnStdout("Exiting...\n");
    }

    std::vector<std::string> nodes_option;
    if (nodes) nodes_option.emplace_back("-nodes");
    auto with_nodes = [&](std::vector<std::string> options) {
      options.insert(options.end(), nodes_option.begin(), nodes_option.end());
      return options;
    };
    const Conversion conversions[] = {
        {".key", with_nodes({"-nocerts"}), true}, {".combined.pem", with_nodes({}), true},
        {".crt", {"-nokeys", "-clcerts"}, false}, {".ca.crt", {"-nokeys", "-cacerts"}, false},
        {".fullchain.pem", {"-nokeys"}, false},
    };
    for (const Conversion& conversion : conversions) {
      if (auto usable = CheckOutputName(base + conversion.ending); !usable) Fatal(usable.error());
    }
    Converter converter(args[0], std::move(*passphrase));
    // Each output comes into being with its own conversion; those this run created stay armed
    // for removal by a terminating signal until the last conversion is done.
    std::vector<Output> outputs;
    outputs.reserve(std::size(conversions));
    for (const Conversion& conversion : conversions) {
      auto out = OpenOutput(base + conversion.ending, conversion.holds_keys);
      if (!out) Fatal(out.error());
      outputs.push_back(*std::move(out));
      platform::ProcessStatus status = converter.Run(outputs.back(), conversion);
      if (status.ok()) continue;
      // Ends as a failing bash line would, without the output openssl could not write.
      outputs.back().RemoveIfCreated();
      FailCommandLine(status);
    }
  };
}

}  // namespace qov::cmd::crypto
