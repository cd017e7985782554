#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool Confirmed() {
  Print("Confirm you want to save the private keys without a password\n");
  std::fflush(stdout);
  auto answer = ReadInputLine();
  if (!answer) FailOnStdout("Error reading confirmation: " + answer.error() + "\n");
  return IsYes(*answer);
}

// An output file, opened by us before openssl writes it, so that a symbolic link planted at its
// name is never followed and a device or a FIFO there is never written.
struct Output {
  std::string path;
  platform::UniqueFd fd;
  bool created = false;

  // openssl reaches the file through our descriptor, not through its name.
  std::string ProcPath() const {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd.get());
  }
  // Removes a file this run created, if its name still names it.
  void RemoveIfCreated() const {
    struct stat ours, named;
    if (created && fstat(fd.get(), &ours) == 0 && lstat(path.c_str(), &named) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
      unlink(path.c_str());
    }
  }
};

// Key files are readable by the owner only, also when they already exist or the keys in them
// are not encrypted: openssl keeps the mode of a file it overwrites.
std::expected<Output, std::string> OpenOutput(const std::string& path, bool holds_keys) {
  Output out{path, {}, false};
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  mode_t mode = holds_keys ? 0600 : 0666;  // certificates get what the umask leaves
  out.fd = platform::UniqueFd(open(path.c_str(), flags | O_CREAT | O_EXCL, mode));
  out.created = out.fd.valid();
  if (!out.fd.valid() && errno == EEXIST) out.fd = platform::UniqueFd(open(path.c_str(), flags));
  if (!out.fd.valid()) {
    int err = errno;
    struct stat st;
    if (err == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected("Refusing to write " + path + ": it is a symbolic link");
    }
    if (err == ENXIO) return std::unexpected("Refusing to write " + path + ": not a regular file");
    return std::unexpected(platform::PathError("open", path, err));
  }
  struct stat st;
  if (fstat(out.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected("Refusing to write " + path + ": not a regular file");
  }
  if (holds_keys) fchmod(out.fd.get(), 0600);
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
  c->long_help =
      LongHelp(*c, "",
               "The files are written beside the bundle, named after it: for site.pfx, site.key, "
               "site.nopass.key (with --nodes), site.crt, site.ca.crt, site.fullchain.pem, and "
               "site.combined.pem (the private key and the certificates in one file, mode 0600).");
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
    if (nodes && !confirm && !Confirmed()) {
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
    // Every output is opened (or refused) before anything is written.
    std::vector<Output> outputs;
    for (const Conversion& conversion : conversions) {
      auto out = OpenOutput(base + conversion.ending, conversion.holds_keys);
      if (!out) {
        for (const Output& opened : outputs) opened.RemoveIfCreated();
        Fatal(out.error());
      }
      outputs.push_back(std::move(*out));
    }
    Converter converter(args[0], std::move(*passphrase));
    for (size_t i = 0; i < outputs.size(); ++i) {
      platform::ProcessStatus status = converter.Run(outputs[i], conversions[i]);
      if (status.ok()) continue;
      // Ends as a failing bash line would, without the outputs not written yet.
      for (size_t j = i; j < outputs.size(); ++j) outputs[j].RemoveIfCreated();
      FailCommandLine(status);
    }
  };
}

}  // namespace qov::cmd::crypto
