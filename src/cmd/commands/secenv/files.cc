// secenv file add, rm and get: the environment's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/utils/report.h"
#include "platform/fs.h"
#include "platform/output.h"
#include "platform/unique_fd.h"

namespace qov::cmd::secenv {
namespace {

// Writes a new file of mode 0600, never over an existing one (nor through a link planted at
// its name); a failed write leaves no part of it behind.
void WriteNewFileOrEnd(const std::string& path, const std::string& content) {
  // O_EXCL makes the check for an existing file and the creation one step, so no other process can
  // slip a file in between. The mode is given at creation, so the content is never readable by
  // others, not even for a moment.
  platform::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    // Saved at once, since building the message may change errno before it is compared below.
    int err = errno;
    std::string why = platform::PathError("create", path, err);
    // The hint is given for EEXIST alone, as --force would not help with, say, a missing parent
    // directory. A symbolic link at the name gives EEXIST too, even when its target does not
    // exist.
    if (err == EEXIST) why += " (--force replaces it)";
    Fatal("Cannot write the file: " + why);
  }
  if (auto written = platform::WriteAll(fd.get(), content, path); !written) {
    // O_EXCL succeeded, so the file was created by this call and removing it loses nothing that
    // was there before.
    unlink(path.c_str());
    Fatal("Cannot write the file: " + written.error());
  }
}

// Replaces the file atomically, mode 0600 whatever it had.
void ReplaceFileOrEnd(const std::string& path, const std::string& content) {
  // The order matters: the mode is set before the first byte is written, and Commit comes last, so
  // content that could not be written in full does not take the place of the old file.
  auto file = platform::AtomicFile::Create(path, 0600);
  if (!file) Fatal("Cannot write the file: " + file.error());
  // Unlike a mode given at creation, the one set by fchmod is not narrowed by the umask, so the
  // result is exactly 0600.
  if (fchmod(file->fd(), 0600) != 0) {
    Fatal("Cannot write the file: " + platform::PathError("chmod", path, errno));
  }
  if (auto written = platform::WriteAll(file->fd(), content, path); !written) {
    Fatal("Cannot write the file: " + written.error());
  }
  if (auto committed = file->Commit(); !committed) {
    Fatal("Cannot write the file: " + committed.error());
  }
}

void FileAdd(cli::Command& files) {
  cli::Command* c = files.AddCommand();
  c->use = "add NAME PATH";
  c->short_help = "Store the content of a file under a name";
  c->long_help =
      "Store the bytes of the file at PATH (any content, at most 16384 bytes) in the secure "
      "environment under NAME, creating the environment if needed. `secenv exec` writes it "
      "back as a file called NAME. " +
      std::string(kKeyringLimitNote);
  c->example = "  qov secenv file add -e dev kubeconfig ~/.kube/dev.yaml";
  c->args = cli::ExactArgs(2);
  c->file_args = true;
  // Counted from 0: args[0] is NAME, a plain word, and args[1] is the PATH to read.
  c->first_file_arg = 1;
  c->Flags().String("description", "d", "", "Set a description for the file");
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    const std::string& name = args[0];
    // Comes before the file is read, so a name that cannot be used ends the run without touching
    // PATH.
    CheckFileNameOrEnd(name);
    std::string content =
        ReadFileUpToOrEnd(args[1], kMaxSecretSize, "a secure environment file may hold");
    // The last argument is a note on the size: for a file of 120 bytes it is " (120 bytes)".
    StoreItemOrEnd(cmd, env, kFiles, name, content,
                   " (" + std::to_string(content.size()) + " bytes)");
  };
}

void FileRm(cli::Command& files) {
  cli::Command* c = files.AddCommand();
  c->use = "rm NAME";
  c->aliases = {"remove"};
  c->short_help = "Remove a stored file";
  c->example = "  qov secenv file rm -e dev kubeconfig";
  c->args = cli::ExactArgs(1);
  c->complete_args = CompleteFiles;
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // kFiles picks the environment's files, so a variable that has the same name is not what gets
    // removed.
    RemoveItemOrEnd(env, kFiles, args[0]);
  };
}

void FileGet(cli::Command& files) {
  cli::Command* c = files.AddCommand();
  c->use = "get NAME";
  c->short_help = "Write a stored file to standard output or to a new file";
  c->example = "  qov secenv file get -e dev kubeconfig --out ./kubeconfig";
  c->args = cli::ExactArgs(1);
  c->complete_args = CompleteFiles;
  c->Flags().String("out", "o", "",
                    "Write to this new file (mode 0600) instead of standard output");
  c->MarkFlagFilename("out");
  c->Flags().Bool("force", "f", false, "Replace the --out file if it exists");
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // Loaded before --out is looked at, so a name that is not stored ends the run before an output
    // file is created or replaced. An item without data gives empty content.
    const std::string content = LoadItemOrEnd(env, kFiles, args[0]).Data.value_or("");
    const std::string out = cmd.LookupFlag("out")->value();
    // An empty --out, given or by default, means standard output; --force then has no effect.
    if (out.empty()) {
      // The stored bytes go out as they are, with no line end added, so that redirecting them
      // gives back the same file.
      platform::Out() << content;
    } else if (cmd.LookupFlag("force")->GetBool()) {
      ReplaceFileOrEnd(out, content);
    } else {
      WriteNewFileOrEnd(out, content);
    }
  };
}

}  // namespace

// The parent has no run callback of its own; the work is done by the three commands added beneath
// it.
void Files(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "file";
  c->aliases = {"files"};
  c->short_help = "Store, remove and get secret files";
  FileAdd(*c);
  FileRm(*c);
  FileGet(*c);
}

}  // namespace qov::cmd::secenv
