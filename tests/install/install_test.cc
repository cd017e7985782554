// The installers end to end. curl, wget, tar, git, pip3, python3, sudo, install, apt-get, ln and
// acme.sh are stubs first on PATH: the real ones would download, or change the machine; uname is
// one too, to stand in other machines. Each
// stub records how it was called in a log and exits with a status the test chooses. The runs
// are made as an ordinary user (a user namespace) so that every root step goes through the
// sudo stub; the acme.sh root case runs as root with its directories inside the sandbox.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/http_test_server.h"
#include "testing/pty_session.h"
#include "testing/sandbox.h"

namespace qov::cmd::install {
namespace {

using ::qov::testing::QovBinary;
using ::qov::testing::ReadFileOrEmpty;
using ::qov::testing::RunResult;
using ::qov::testing::Sandbox;
using ::qov::testing::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Logs "<name>: <arguments>", then fails with $<NAME>_STATUS when $<NAME>_FAIL_ON is part of
// the arguments.
std::string RecordingStub(const std::string& name, const std::string& upper,
                          const std::string& extra = "") {
  // The log line is written before the failure check, so a call made to fail is still recorded. An
  // unset or empty _FAIL_ON variable never triggers the failure, and a set one is compared as
  // plain text anywhere in the joined arguments. `extra` is reached only by calls that do not
  // fail, so a failing curl or git stub leaves no files behind.
  return "#!/bin/bash\n"
         "echo \"" +
         name +
         ": $*\" >> \"$STUB_LOG\"\n"
         "if [[ -n ${" +
         upper + "_FAIL_ON:-} && \"$*\" == *\"$" + upper +
         "_FAIL_ON\"* ]]; then\n"
         "  exit \"${" +
         upper +
         "_STATUS:-1}\"\n"
         "fi\n" +
         extra;
}

// curl saves, for every address, a script that logs that it ran; for "<address>.sha256" the
// SHA-256 of what it saves for the address (or a wrong one when BAD_SHA256 is set); and prints
// a version for the Kubernetes stable-release address.
constexpr char kCurlBody[] = R"(out=; url=
while (($#)); do
  case $1 in
    -o) out=$2; shift ;;
    -*) ;;
    *) url=$1 ;;
  esac
  shift
done
payload() { printf 'echo "ran %s $*" >> "$STUB_LOG"\n' "${1##*/}"; }
if [[ $url == */stable.txt ]]; then echo v1.31.0; exit 0; fi
if [[ $url == *.sha256 ]]; then
  if [[ -n ${BAD_SHA256:-} ]]; then echo 0000 > "$out"; exit 0; fi
  payload "${url%.sha256}" | sha256sum | cut -d' ' -f1 | tr -d '\n' > "$out"
else
  payload "$url" > "$out"
fi
)";

// git clone leaves an acme.sh that logs how it is called.
constexpr char kGitBody[] = R"(if [[ $1 == clone ]]; then
  mkdir -p "$3"
  printf '#!/bin/bash\necho "acme.sh: $*" >> "$STUB_LOG"\n' > "$3/acme.sh"
  chmod +x "$3/acme.sh"
fi
)";

// Each test gets a fresh fixture: a sandbox, a stub log and an empty download directory. A test
// arranges .bashrc and the stub variables, runs qov through RunAsUser or the sandbox, and then
// compares the log, as Calls() returns it, with the steps it expects. The log keeps growing across
// runs, so tests that loop over cases remove it before each one.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Being static, the probe runs once per test process. It uses the same unshare options as
    // RunAsUser, so a zero status means the kernel lets those runs start at all.
    static const bool user_namespaces =
        ::qov::testing::RunWithEnv(
            {"unshare", "--user", "--map-user=1000", "--map-group=1000", "true"},
            {{"PATH", "/usr/bin:/bin"}})
            .status == 0;
    // A skip in SetUp also keeps the test body from running, so no test goes on without its stubs.
    if (!user_namespaces) GTEST_SKIP() << "needs unshare --user to run qov as an ordinary user";
    log_ = sandbox_.Path("stub.log");
    tmp_ = sandbox_.Path("tmp");
    std::filesystem::create_directories(tmp_);
    // The stubs find the log through this variable, which they inherit by way of qov and the bash
    // it starts.
    sandbox_.SetEnv("STUB_LOG", log_);
    // Download directories are made below TMPDIR, which lets Calls() recognise their random names
    // and DownloadDirectoriesRemoved() look for leftovers in a single place.
    sandbox_.SetEnv("TMPDIR", tmp_);
    sandbox_.AddStub("curl", RecordingStub("curl", "CURL", kCurlBody));
    sandbox_.AddStub("git", RecordingStub("git", "GIT", kGitBody));
    for (std::string name :
         {"wget", "tar", "pip3", "python3", "sudo", "install", "apt-get", "ln", "acme.sh"}) {
      // Shell variable names cannot hold "-" or ".", so these two names are spelled out. The
      // others are just upper-cased below, so pip3 is steered by PIP3_FAIL_ON and PIP3_STATUS.
      std::string upper = name == "apt-get" ? "APT_GET" : name == "acme.sh" ? "ACME" : name;
      // std::toupper is undefined for negative values, hence the cast to unsigned char first.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // These stubs get no extra body, so a successful call does nothing but log. In particular
      // sudo does not run the command it is given: what stands behind sudo shows up as one "sudo:"
      // line, with no lines from the inner command.
      sandbox_.AddStub(name, RecordingStub(name, upper));
    }
    // The machine the installers download for: x86_64 unless a test names another.
    sandbox_.AddStub("uname", "#!/bin/bash\n[[ $1 == -m ]] && echo \"${UNAME_M-x86_64}\"\n");
    // Just the path is set here. The file does not exist until a test writes it, and a missing
    // .bashrc is a case of its own for the Go installer.
    bashrc_ = sandbox_.home() + "/.bashrc";
  }

  // Runs qov as an ordinary user: uid 1000 of a user namespace of its own.
  RunResult RunAsUser(const std::vector<std::string>& words,
                      const std::vector<std::string>& prefix = {}) {
    // The prefix goes in front of unshare, so whatever it sets up, such as a file size limit, is
    // inherited by qov and everything qov starts.
    std::vector<std::string> argv = prefix;
    // Inside the namespace qov sees uid 1000 and holds no root capabilities after the exec. File
    // permissions therefore bind it even when the tests themselves run as root, which the
    // read-only cases depend on.
    argv.insert(argv.end(),
                {"unshare", "--user", "--map-user=1000", "--map-group=1000", QovBinary()});
    argv.insert(argv.end(), words.begin(), words.end());
    return sandbox_.RunProgram(argv);
  }

  // The stub calls, with the private download directory written as $d.
  std::vector<std::string> Calls() {
    std::string text = ReadFileOrEmpty(log_);
    // In the replacement text "$$" stands for one dollar sign, so a path such as
    // <tmp_>/tmp.Ab12/kubectl becomes $d/kubectl. Without this the random part would make the
    // expected calls differ on each run.
    text = std::regex_replace(text, std::regex(tmp_ + "/tmp\\.[A-Za-z0-9]+"), "$$d");
    std::vector<std::string> calls;
    // Takes the text up to each newline; anything after the last newline is dropped. The stubs log
    // with echo, so a complete entry ends in one.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      calls.push_back(text.substr(start, end - start));
    }
    return calls;
  }

  // Any entry left in the directory counts, not just those with a tmp. name. is_empty throws when
  // the directory itself is gone, so SetUp has to create it first.
  bool DownloadDirectoriesRemoved() { return std::filesystem::is_empty(tmp_); }

  Sandbox sandbox_;
  std::string log_;
  std::string tmp_;
  std::string bashrc_;
};

// A command line for qov and the complete stub log expected from it. The log is matched in order
// and in full, so an extra, missing or swapped step fails the case.
struct AliasCase {
  std::vector<std::string> words;
  std::vector<std::string> calls;
};

TEST_F(InstallTest, AliasInstallersRunTheirStepsWithWordsAppended) {
  // v1.31.0 is what the curl stub prints for stable.txt, and amd64 follows from the x86_64 that
  // the uname stub reports by default.
  const std::string release = "https://dl.k8s.io/release/v1.31.0/bin/linux/amd64/kubectl";
  // Helm's script is run by bash without sudo, so its "ran get-helm-3 " line is logged by the
  // downloaded payload itself; the blank at the end stays when no words follow. Scripts handed to
  // sudo leave no "ran" line, because the sudo stub does not execute them.
  const AliasCase cases[] = {
      {{"install", "azure-cli"},
       {"curl: -fsSL https://aka.ms/InstallAzureCLIDeb -o $d/install_azure_cli.sh",
        "sudo: bash $d/install_azure_cli.sh"}},
      {{"i", "helm"},
       {"curl: -fsSL https://raw.githubusercontent.com/helm/helm/main/scripts/get-helm-3 -o "
        "$d/get_helm.sh",
        "ran get-helm-3 "}},
      {{"install", "helm", "--", "--version", "v3.15.0"},
       {"curl: -fsSL https://raw.githubusercontent.com/helm/helm/main/scripts/get-helm-3 -o "
        "$d/get_helm.sh",
        "ran get-helm-3 --version v3.15.0"}},
      {{"install", "kubectl"},
       {"curl: -fsSL https://dl.k8s.io/release/stable.txt",
        "curl: -fsSL " + release + " -o $d/kubectl",
        "curl: -fsSL " + release + ".sha256 -o $d/kubectl.sha256",
        "sudo: install -o root -g root -m 0755 $d/kubectl /usr/local/bin/kubectl",
        "sudo: bash -c kubectl completion bash > /etc/bash_completion.d/kubectl"}},
      {{"install", "jupyter-bash-kernel"},
       {"pip3: install --upgrade bash_kernel", "python3: -m bash_kernel.install"}},
      {{"install", "nodejs", "build-essential"},
       {"curl: -fsSL https://deb.nodesource.com/setup_21.x -o $d/setup_21.x",
        "sudo: -E bash $d/setup_21.x", "sudo: apt-get install -y nodejs npm build-essential"}},
  };
  for (const AliasCase& c : cases) {
    // Stubs append to the log, so without this the calls of the previous case would be counted
    // again.
    std::filesystem::remove(log_);
    RunResult r = RunAsUser(c.words);
    std::string label = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 0) << label << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_THAT(Calls(), ElementsAreArray(c.calls)) << label;
    EXPECT_TRUE(DownloadDirectoriesRemoved()) << label;
  }
}

// The steps of an installer form a chain in which each one needs the success of the one before. A
// stub is made to fail at a chosen step; the log must end with that step and qov must exit with
// the step's own status.
TEST_F(InstallTest, FailingStepEndsWithItsStatusAndStopsTheLine) {
  struct Case {
    std::vector<std::string> words;
    // The stub variable to set, and the piece of the arguments that picks the failing call. For
    // nodejs "setup_21.x" occurs in both the curl and the sudo call, so the variable decides which
    // of the two fails.
    std::string fail_variable, fail_on;
    int status;
    std::vector<std::string> calls;
  } cases[] = {
      // An HTTP error: nothing downloaded is run.
      {{"install", "nodejs"},
       "CURL_FAIL_ON",
       "setup_21.x",
       22,
       {"curl: -fsSL https://deb.nodesource.com/setup_21.x -o $d/setup_21.x"}},
      {{"install", "nodejs"},
       "SUDO_FAIL_ON",
       "setup_21.x",
       22,
       {"curl: -fsSL https://deb.nodesource.com/setup_21.x -o $d/setup_21.x",
        "sudo: -E bash $d/setup_21.x"}},
      {{"install", "jupyter-bash-kernel"},
       "PIP3_FAIL_ON",
       "install",
       22,
       {"pip3: install --upgrade bash_kernel"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    sandbox_.SetEnv(c.fail_variable, c.fail_on);
    // Cuts the variable at "_FAIL_ON" to get its partner: CURL_FAIL_ON gives CURL, and so
    // CURL_STATUS, here set to 22.
    sandbox_.SetEnv(c.fail_variable.substr(0, c.fail_variable.find("_FAIL_ON")) + "_STATUS",
                    std::to_string(c.status));
    RunResult r = RunAsUser(c.words);
    // Left set, it would make this stub fail in the following cases too. The _STATUS variable may
    // stay, since a stub reads it only once its _FAIL_ON has matched.
    sandbox_.UnsetEnv(c.fail_variable);
    std::string label = ::testing::PrintToString(c.words) + " " + c.fail_variable;
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, "Error running bash: exit status " + std::to_string(c.status) + "\n") << label;
    EXPECT_THAT(Calls(), ElementsAreArray(c.calls)) << label;
    // The download directory must go on the failure path as well, not just after a complete run.
    EXPECT_TRUE(DownloadDirectoriesRemoved()) << label;
  }
}

// With BAD_SHA256 set the curl stub saves "0000" as the checksum, which cannot equal the SHA-256
// of the payload. The downloads themselves succeed, so it is the comparison that has to stop the
// run.
TEST_F(InstallTest, ChecksumMismatchStopsBeforeAnythingIsInstalled) {
  sandbox_.SetEnv("BAD_SHA256", "1");
  WriteFile(bashrc_, "# mine\n");
  struct Case {
    std::vector<std::string> words;
    // The downloaded file as the message names it, which differs from the installer's name for go:
    // go.tar.gz.
    std::string name;
  } cases[] = {{{"install", "go"}, "go.tar.gz"}, {{"install", "kubectl"}, "kubectl"}};
  for (const auto& [words, name] : cases) {
    std::filesystem::remove(log_);
    RunResult r = RunAsUser(words);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "Error running bash: exit status 1\n") << name;
    EXPECT_THAT(r.err, HasSubstr("SHA-256 checksum of " + name + " does not match")) << name;
    // Both installers write to system directories through sudo, so a log without sudo shows that
    // the chain ended before that point. The curl calls are expected to be there.
    for (const std::string& call : Calls()) EXPECT_THAT(call, Not(HasSubstr("sudo"))) << name;
  }
  // The Go installer edits .bashrc after a successful install; a refused archive must not get that
  // far.
  EXPECT_EQ(ReadFileOrEmpty(bashrc_), "# mine\n");
}

// Runs the Go installer over different states of .bashrc. The line is added when neither the file
// nor PATH mentions Go's directory, and a file without a final newline gets one first, so the line
// does not join the user's last one.
TEST_F(InstallTest, GoInstallsThenPutsGoOnThePathOnce) {
  const std::string archive = "https://go.dev/dl/go1.23.0.linux-amd64.tar.gz";
  const std::string line = "export PATH=$PATH:/usr/local/go/bin\n";
  struct Case {
    const char* label;
    // No value means that the file does not exist, which differs from an empty string, a file with
    // nothing in it: the empty file receives the line, while the missing one is reported and not
    // created.
    std::optional<std::string> bashrc;  // none: no file
    // With 2 the second run uses the name golang, so the check for an existing line has to hold
    // across both names of the installer.
    int runs;
    bool go_on_path;
    int status;
    std::string out;
    std::optional<std::string> bashrc_after;
  } cases[] = {
      {"ends with a newline", "alias ll='ls -l'\n", 1, false, 0, "", "alias ll='ls -l'\n" + line},
      {"no final newline", "alias ll='ls -l'", 1, false, 0, "", "alias ll='ls -l'\n" + line},
      {"empty", "", 1, false, 0, "", line},
      {"twice in a row", "# rc\n", 2, false, 0, "", "# rc\n" + line},
      {"already mentions Go", "PATH=/usr/local/go/bin:$PATH\n", 1, false, 0, "",
       "PATH=/usr/local/go/bin:$PATH\n"},
      {"Go already on PATH", std::nullopt, 1, true, 0, "", std::nullopt},
      {"missing", std::nullopt, 1, false, 1,
       "Error reading .bashrc: open " + bashrc_ + ": no such file or directory\n", std::nullopt},
  };
  const std::string path = sandbox_.env().at("PATH");
  for (const Case& c : cases) {
    std::filesystem::remove(bashrc_);
    if (c.bashrc) WriteFile(bashrc_, *c.bashrc);
    // Built from the saved PATH each time, so the addition does not carry over into later cases.
    // Go's directory goes last, which keeps the stubs ahead of it.
    sandbox_.SetEnv("PATH", c.go_on_path ? path + ":/usr/local/go/bin" : path);
    RunResult r;
    for (int i = 0; i < c.runs; ++i) {
      // Removed for each run, not just each case, so Calls() shows the last run alone. A second
      // run repeats the whole installation; it is only the .bashrc line that is not added again.
      std::filesystem::remove(log_);
      r = RunAsUser({"install", i == 0 ? "go" : "golang"});
    }
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.label;
    // The same four calls are expected in every case, the one without .bashrc included: Go is
    // installed before the file is looked at, so status 1 there does not mean that nothing was
    // installed.
    EXPECT_THAT(Calls(), ElementsAre("curl: -fsSL " + archive + " -o $d/go.tar.gz",
                                     "curl: -fsSL " + archive + ".sha256 -o $d/go.tar.gz.sha256",
                                     "sudo: rm -rf /usr/local/go",
                                     "sudo: tar -C /usr/local -xzf $d/go.tar.gz"))
        << c.label;
    if (c.bashrc_after) {
      EXPECT_EQ(ReadFileOrEmpty(bashrc_), *c.bashrc_after) << c.label;
    } else {
      EXPECT_FALSE(std::filesystem::exists(bashrc_)) << c.label;
    }
  }
  sandbox_.SetEnv("PATH", path);
}

// Without ~/.bashrc (zsh and fish users often have none) a dry run says what a real run would
// meet and ends with 0; the real run keeps its message and status 1.
TEST_F(InstallTest, GoWithoutBashrc) {
  // Both cases end in this same text; the dry run puts it behind a "# would stop" prefix and still
  // succeeds.
  const std::string missing =
      "Error reading .bashrc: open " + bashrc_ + ": no such file or directory\n";
  struct Case {
    const char* fault;
    std::vector<std::string> words;
    int status;
    std::string out_end;
  } cases[] = {
      {"dry_run_fails_without_bashrc",
       {"install", "go", "-n"},
       0,
       "# would stop before adding Go to PATH: " + missing},
      {"real_run_loses_the_message", {"install", "go"}, 1, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(bashrc_);
    RunResult r = RunAsUser(c.words);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Only the end is compared, because the dry run prints its command line first.
    EXPECT_THAT(r.out, ::testing::EndsWith(c.out_end));
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(bashrc_));
  }
}

TEST_F(InstallTest, GoReportsABashrcItCannotAppendTo) {
  // 1020 bytes without a final newline: the addition crosses a file size limit of 1024 bytes.
  const std::string near_limit = std::string(1019, '#') + "x";
  struct Case {
    const char* label;
    std::string bashrc;
    mode_t mode;
    // In bash `ulimit -f 1` means 1024 bytes. Ignoring XFSZ survives the exec, so the write
    // returns an error that qov can report instead of the signal killing it. "limit" only fills
    // $0, leaving "$@" to start with unshare. The limit binds the stubs too, so their log has to
    // stay below 1024 bytes in this case.
    std::vector<std::string> prefix;
    std::string out;
  } cases[] = {
      {"read-only",
       "# mine\n",
       0444,
       {},
       "Error opening .bashrc: open " + bashrc_ + ": permission denied\n"},
      {"size limit",
       near_limit,
       0644,
       {"bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"", "limit"},
       "Error writing .bashrc: write " + bashrc_ + ": file too large\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    WriteFile(bashrc_, c.bashrc, c.mode);
    RunResult r = RunAsUser({"install", "go"}, c.prefix);
    EXPECT_EQ(r.status, 1) << c.label << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.label;
    // Under the size limit, 1024 - 1020 = 4 bytes of the addition still fit. The file must
    // nevertheless be as it was, with no fragment of the line at its end.
    EXPECT_EQ(ReadFileOrEmpty(bashrc_), c.bashrc) << c.label;
  }
}

// The line goes into the file itself, as `>>` puts it: through a link to the file the link names,
// into the one file every hard link shares, with the file's mode kept, and in a directory that
// may not be written to (where no file could be made to replace it).
TEST_F(InstallTest, GoAppendsToBashrcInPlace) {
  const std::string dotfiles = sandbox_.home() + "/dotfiles";
  const std::string target = dotfiles + "/bashrc";
  const std::string other_name = dotfiles + "/bashrc.shared";
  std::filesystem::create_directories(dotfiles);
  WriteFile(target, "# linked\n", 0640);
  std::filesystem::create_hard_link(target, other_name);
  std::filesystem::remove(bashrc_);
  std::filesystem::create_symlink(target, bashrc_);
  // Taken from the target, not the link, to compare the inode and mode after the run.
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  // Without write permission on the directory no file can be created or renamed in it, so writing
  // a new copy and moving it into place would fail. Appending needs write permission on the file
  // alone.
  std::filesystem::permissions(
      dotfiles, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  RunResult r = RunAsUser({"install", "go"});
  // Given back before any check runs, because removing the files in the directory needs it as
  // well.
  std::filesystem::permissions(dotfiles, std::filesystem::perms::owner_all);

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // is_symlink looks at the entry itself, so a regular file put in the link's place would be
  // noticed even with the right content.
  EXPECT_TRUE(std::filesystem::is_symlink(bashrc_));
  const std::string expected = "# linked\nexport PATH=$PATH:/usr/local/go/bin\n";
  EXPECT_EQ(ReadFileOrEmpty(target), expected);
  // The second name shows the new line only if the shared inode was written; a replaced target
  // would leave the old text here.
  EXPECT_EQ(ReadFileOrEmpty(other_name), expected);
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // st_mode holds the file type and the permission bits, so this covers the 0640 given above.
  EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(InstallTest, GoStopsWhenTheDownloadFails) {
  WriteFile(bashrc_, "# rc\n");
  // The version occurs in the arguments of the first curl call, so the run ends at the archive
  // itself: one logged call, with neither the checksum download nor any sudo step after it.
  sandbox_.SetEnv("CURL_FAIL_ON", "go1.23.0");
  sandbox_.SetEnv("CURL_STATUS", "22");
  RunResult r = RunAsUser({"install", "go"});
  EXPECT_EQ(r.status, 22);
  EXPECT_EQ(r.out, "Error running bash: exit status 22\n");
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ReadFileOrEmpty(bashrc_), "# rc\n");
}

// The log entry of a step run through sudo. The stub writes its arguments joined by blanks, so the
// step follows "bash -c" without the quotes that made it one argument; quotes inside the step are
// part of its text and remain.
std::string AcmeStep(const std::string& line) { return "sudo: bash -c " + line; }

// The steps are directories, clone, link and account, in that order. The link step depends on the
// skip flag and the account step on an email being given, while the -i, -c, -u and -s values
// replace the defaults inside the steps.
TEST_F(InstallTest, AcmeShellRunsItsStepsAsTheFlagsSay) {
  const std::string prepare = AcmeStep(
      "mkdir -p /var/lib/acme.sh /etc/ssl/acme.sh && chown -R root:root /var/lib/acme.sh "
      "/etc/ssl/acme.sh");
  const std::string clone = AcmeStep(
      "git clone https://github.com/acmesh-official/acme.sh.git /var/lib/acme.sh && cd "
      "/var/lib/acme.sh && ./acme.sh --install --home /var/lib/acme.sh --config-home "
      "/etc/ssl/acme.sh --user root");
  const std::string link = AcmeStep("ln -s /var/lib/acme.sh/acme.sh /usr/local/bin/acme.sh");
  const std::string zerossl = "https://acme.zerossl.com/v2/DV90";
  // Giving the skip flag is what counts, so --skip-alias=false drops the link as -a does. Likewise
  // --email= still registers, with '' as the address. Values with a blank or ";" appear in single
  // quotes, so '/opt/my acme' and the address ending in "; echo X" each stay one word of the inner
  // shell.
  const AliasCase cases[] = {
      {{"install", "acmesh"}, {prepare, clone, link}},
      {{"install", "acme.sh", "-a"}, {prepare, clone}},
      {{"install", "acmesh", "--skip-alias=false"}, {prepare, clone}},
      {{"install", "acmesh", "-e", "me@example.org"},
       {prepare, clone, link,
        AcmeStep("acme.sh --register-account --server " + zerossl + " -m me@example.org")}},
      {{"install", "acmesh", "--email="},
       {prepare, clone, link,
        AcmeStep("acme.sh --register-account --server " + zerossl + " -m ''")}},
      {{"install", "acmesh", "-a", "-i", "/opt/my acme", "-c", "/etc/acme", "-u", "certs", "-s",
        "https://acme.test/dir", "-e", "a%sb@example.org; echo X"},
       {AcmeStep("mkdir -p '/opt/my acme' /etc/acme && chown -R certs:certs '/opt/my acme' "
                 "/etc/acme"),
        AcmeStep("git clone https://github.com/acmesh-official/acme.sh.git '/opt/my acme' && "
                 "cd '/opt/my acme' && ./acme.sh --install --home '/opt/my acme' --config-home "
                 "/etc/acme --user certs"),
        AcmeStep("acme.sh --register-account --server https://acme.test/dir -m "
                 "'a%sb@example.org; echo X'")}},
  };
  for (const AliasCase& c : cases) {
    std::filesystem::remove(log_);
    RunResult r = RunAsUser(c.words);
    std::string label = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 0) << label << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "Acme.sh installed successfully\n") << label;
    EXPECT_THAT(Calls(), ElementsAreArray(c.calls)) << label;
  }
}

TEST_F(InstallTest, AcmeShellAsRootRunsTheStepsDirectly) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the root branch of the steps";
  // mkdir and chown are not stubbed and really run in this branch, so both directories have to lie
  // inside the sandbox instead of at their defaults.
  const std::string home = sandbox_.Path("acme-home");
  const std::string config = sandbox_.Path("acme-config");
  RunResult r =
      sandbox_.Run({"install", "acmesh", "-i", home, "-c", config, "-e", "me@example.org"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Acme.sh installed successfully\n");
  EXPECT_TRUE(std::filesystem::is_directory(config));
  // Without sudo in between, the inner commands reach their own stubs. The --install line comes
  // from the acme.sh that the git stub wrote into the clone, the --register-account line from the
  // acme.sh stub on PATH; both log under the same name. mkdir, chown and cd leave no line.
  EXPECT_THAT(
      Calls(),
      ElementsAre("git: clone https://github.com/acmesh-official/acme.sh.git " + home,
                  "acme.sh: --install --home " + home + " --config-home " + config + " --user root",
                  "ln: -s " + home + "/acme.sh /usr/local/bin/acme.sh",
                  "acme.sh: --register-account --server https://acme.zerossl.com/v2/DV90 -m "
                  "me@example.org"));
}

// This needs the root branch: as a user the sudo stub would swallow the step, and git would never
// be called to fail.
TEST_F(InstallTest, AcmeShellStopsAtAFailingClone) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the root branch of the steps";
  // The install directory already holds a repository: git refuses with status 128.
  sandbox_.SetEnv("GIT_FAIL_ON", "clone");
  sandbox_.SetEnv("GIT_STATUS", "128");
  const std::string home = sandbox_.Path("acme-home");
  RunResult r = sandbox_.Run({"install", "acmesh", "-i", home, "-c", sandbox_.Path("acme-config"),
                              "-e", "me@example.org"});
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "Error running bash: exit status 128\n");
  EXPECT_THAT(Calls(),
              ElementsAre("git: clone https://github.com/acmesh-official/acme.sh.git " + home));
}

// Lines one run printed: the "+ " lines on stderr under --verbose, or stdout under --dry-run.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = text.substr(start, end - start);
    // Lines without the prefix are skipped and the others lose it, so "+ set -o pipefail" becomes
    // "set -o pipefail", comparable with a dry run's line. The default empty prefix keeps every
    // line.
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// Runs each command three times: dry as root, dry as a user, then for real with -v. The dry runs
// must agree and leave no trace, and the real run must print the very lines that they showed.
TEST_F(InstallTest, DryRunShowsEveryStepAndChangesNothing) {
  const std::string sudo = "if [[ $EUID -ne 0 ]]; then sudo ";
  const std::string bashrc = "# mine\n";
  struct Case {
    std::vector<std::string> words;
    // An installer with several steps may still be a single command line. acmesh has one line per
    // step, so with an email it shows four: directories, clone, link and account.
    size_t lines;       // command lines shown
    // False does not mean that no sudo is used: nodejs calls sudo as well, but not in the form
    // this search looks for.
    bool wraps;         // some step runs under the sudo wrapper
    std::string after;  // what follows the lines on stdout
  } cases[] = {
      {{"install", "--dry-run", "azure-cli"}, 1, true, ""},
      {{"install", "-n", "go"},
       1,
       true,
       "# would append to " + bashrc_ + ": export PATH=$PATH:/usr/local/go/bin\n"},
      {{"i", "-n", "helm", "--", "--version", "v3 $(echo X)"}, 1, false, ""},
      {{"install", "kubectl", "-n"}, 1, true, ""},
      {{"install", "jupyter-bash-kernel", "-n"}, 1, false, ""},
      {{"install", "nodejs", "-n", "build-essential"}, 1, false, ""},
      {{"install", "acmesh", "-n", "-e", "me@example.org"}, 4, true, ""},
  };
  for (const Case& c : cases) {
    std::string label = ::testing::PrintToString(c.words);
    // Written afresh because the real run at the end of the go case changes it.
    WriteFile(bashrc_, bashrc);
    std::filesystem::remove(log_);
    RunResult as_root = sandbox_.Run(c.words);
    RunResult as_user = RunAsUser(c.words);
    EXPECT_EQ(as_root.status, 0) << label << "\n" << as_root.err;
    EXPECT_EQ(as_user.status, 0) << label << "\n" << as_user.err;
    EXPECT_EQ(as_root.err, "") << label;
    // The wrapper decides when the line runs, so root and a user are shown the same line.
    EXPECT_EQ(as_root.out, as_user.out) << label;
    // The uname stub does not log, so asking for the machine during a dry run does not count as a
    // call.
    EXPECT_THAT(Calls(), IsEmpty()) << label;
    EXPECT_EQ(ReadFileOrEmpty(bashrc_), bashrc) << label;
    EXPECT_TRUE(DownloadDirectoriesRemoved()) << label;

    // Has to stop the test here: the subtraction below would wrap around if the output were
    // shorter than the expected ending.
    ASSERT_TRUE(as_user.out.ends_with(c.after)) << label << "\n" << as_user.out;
    std::vector<std::string> shown =
        Lines(as_user.out.substr(0, as_user.out.size() - c.after.size()));
    EXPECT_EQ(shown.size(), c.lines) << label << "\n" << as_user.out;
    bool wrapped = false;
    for (const std::string& line : shown) wrapped = wrapped || line.find(sudo) != line.npos;
    EXPECT_EQ(wrapped, c.wraps) << label << "\n" << as_user.out;

    // The same command run for real, under --verbose, runs exactly the lines shown.
    std::vector<std::string> verbose = c.words;
    // Swapping the flag in place keeps every other word where it was, so the two runs differ in
    // nothing but dry run against verbose.
    std::replace(verbose.begin(), verbose.end(), std::string("-n"), std::string("-v"));
    std::replace(verbose.begin(), verbose.end(), std::string("--dry-run"), std::string("-v"));
    // Done as a user so that the steps needing root end at the sudo stub. As root, acmesh without
    // -i and -c would create its default directories on the real machine.
    RunResult ran = RunAsUser(verbose);
    EXPECT_EQ(ran.status, 0) << label << "\n" << ran.out << ran.err;
    EXPECT_EQ(Lines(ran.err, "+ "), shown) << label << "\n" << ran.err;
    // Confirms that the verbose run really called something, so that the matching lines were
    // executed and not merely printed.
    EXPECT_THAT(Calls(), Not(IsEmpty())) << label;
  }
}

// azure-cli's and kubectl's lines end where a word appended would break them: they refuse
// words. go and acmesh take none either, but ignore what they are given, with a warning, and run
// as they would without it.
TEST_F(InstallTest, InstallersWithoutWordsRefuseOrIgnoreThem) {
  for (std::string installer : {"azure-cli", "kubectl"}) {
    std::filesystem::remove(log_);
    RunResult r = RunAsUser({"install", installer, "foo"});
    EXPECT_EQ(r.status, 1) << installer;
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: accepts 0 arg(s), received 1\n")) << installer;
    EXPECT_THAT(Calls(), IsEmpty()) << installer;
  }
  struct Case {
    const char* fault;
    std::vector<std::string> plain;  // the run without words
    std::vector<std::string> words;  // the same with surplus words
    // Words are listed with shell quoting where they need it: the two words 1.22 and "x y" appear
    // as 1.22 'x y'.
    std::string ignored;             // how the warning lists them
    // The warning uses one name per installer, so golang is reported as go and acme.sh as acmesh.
    std::string name;                // the command the warning names
  } cases[] = {
      {"go_refuses_surplus_words",
       {"install", "go"},
       {"install", "go", "1.22", "x y"},
       "1.22 'x y'",
       "go"},
      {"golang_refuses_surplus_words",
       {"install", "golang"},
       {"install", "golang", "extra"},
       "extra",
       "go"},
      {"acmesh_refuses_surplus_words",
       {"install", "acmesh", "-e", "me@example.org"},
       {"install", "acmesh", "now", "-e", "me@example.org", "please"},
       "now please",
       "acmesh"},
      {"acme_sh_refuses_surplus_words",
       {"install", "acme.sh", "-a"},
       {"install", "acme.sh", "-a", "x"},
       "x",
       "acmesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Both runs of a case need the same starting file. If the second found the line added by the
    // first, it would take a different path from the run it is compared with.
    WriteFile(bashrc_, "# mine\n");
    std::filesystem::remove(log_);
    RunResult plain = RunAsUser(c.plain);
    // The plain run is the yardstick for the other, so comparing makes no sense once it has
    // failed.
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    std::vector<std::string> plain_calls = Calls();

    WriteFile(bashrc_, "# mine\n");
    std::filesystem::remove(log_);
    RunResult r = RunAsUser(c.words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(::qov::testing::kLogPrefix) +
                                               "Warning: qov install " + c.name +
                                               " takes no words; ignoring .*\n"));
    // Compared as plain text, which spares escaping the listed words for the pattern above and
    // pins down the complete list.
    EXPECT_THAT(r.err, ::testing::EndsWith(" ignoring " + c.ignored + "\n"));
    EXPECT_THAT(Calls(), ElementsAreArray(plain_calls));
  }
  // Their flags are only their own.
  std::filesystem::remove(log_);
  // Surplus words are ignored, but an unknown flag is an error: it ends the run before any stub is
  // called.
  RunResult r = RunAsUser({"install", "go", "--version", "1.22"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: unknown flag: --version\n"));
  EXPECT_THAT(Calls(), IsEmpty());
}

// An installer that takes words passes on every word that is not a flag of ours, the flags qov
// does not know included, and every word after "--"; our -n, -v and -h keep their meaning
// wherever they stand before "--".
TEST_F(InstallTest, FlagsOfTheCalledToolPassThrough) {
  const std::string helm_download =
      "curl: -fsSL https://raw.githubusercontent.com/helm/helm/main/scripts/get-helm-3 -o "
      "$d/get_helm.sh";
  const std::vector<std::string> nodejs_steps = {
      "curl: -fsSL https://deb.nodesource.com/setup_21.x -o $d/setup_21.x",
      "sudo: -E bash $d/setup_21.x"};
  // The packages are appended directly, so a caller's text has to begin with a blank: " yarn"
  // gives "nodejs npm yarn".
  auto nodejs = [&](const std::string& packages) {
    std::vector<std::string> calls = nodejs_steps;
    calls.push_back("sudo: apt-get install -y nodejs npm" + packages);
    return calls;
  };
  struct Case {
    const char* fault;
    std::vector<std::string> words;
    std::vector<std::string> calls;
    // Each string starts with "", so the prefix check says nothing for such a case; the extra
    // comparison in the loop then requires standard error to be empty.
    std::string err_start;  // what -v shows, or ""
  };
  // The "--" itself is not passed on: `--version v3 -v -- -h -v` reaches the script as `--version
  // v3 -h -v`, with the first -v taken by qov and the second left to the tool.
  const Case cases[] = {
      {"tool_flag_with_a_value_refused",
       {"install", "helm", "--version", "v3.15.0"},
       {helm_download, "ran get-helm-3 --version v3.15.0"},
       ""},
      {"tool_flags_with_equals_refused",
       {"install", "helm", "--version=v3.15.0", "--no-sudo"},
       {helm_download, "ran get-helm-3 --version=v3.15.0 --no-sudo"},
       ""},
      {"unknown_shorthand_refused",
       {"install", "helm", "-x"},
       {helm_download, "ran get-helm-3 -x"},
       ""},
      // -v is ours wherever it stands; after "--" even -h and -v go to Helm.
      {"own_verbose_after_tool_words_passed_on",
       {"install", "helm", "--version", "v3", "-v", "--", "-h", "-v"},
       {helm_download, "ran get-helm-3 --version v3 -h -v"},
       "+ set -o pipefail"},
      {"words_after_double_dash_taken_as_ours",
       {"install", "helm", "--", "-n", "--dry-run"},
       {helm_download, "ran get-helm-3 -n --dry-run"},
       ""},
      {"pip_flags_refused",
       {"install", "jupyter-bash-kernel", "--user", "--sys-prefix"},
       {"pip3: install --upgrade bash_kernel",
        "python3: -m bash_kernel.install --user --sys-prefix"},
       ""},
      {"apt_flags_refused",
       {"install", "nodejs", "--no-install-recommends", "yarn"},
       nodejs(" --no-install-recommends yarn"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(log_);
    RunResult r = RunAsUser(c.words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(Calls(), ElementsAreArray(c.calls));
    EXPECT_THAT(r.err, ::testing::StartsWith(c.err_start));
    if (c.err_start.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }

  // Our -n before or after the tool's words: the line is shown with them, one shell word each,
  // and nothing runs.
  struct DryCase {
    const char* fault;
    std::vector<std::string> words;
    // Just the end of the printed line, where the passed words stand. `v3 $(echo X)` has to appear
    // in single quotes, so that pasting the line into a shell would not run the substitution.
    std::string line_end;
  } dry_cases[] = {
      {"own_dry_run_before_tool_words_passed_on",
       {"install", "helm", "-n", "--version", "v3 $(echo X)"},
       R"( && bash "$d/get_helm.sh" --version 'v3 $(echo X)')"},
      {"own_dry_run_after_tool_words_passed_on",
       {"install", "nodejs", "yarn", "-n"},
       " && install_packages yarn"},
      {"own_dry_run_after_tool_flags_passed_on",
       {"install", "helm", "--version", "v3", "--dry-run"},
       R"( && bash "$d/get_helm.sh" --version v3)"},
  };
  for (const DryCase& c : dry_cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(log_);
    RunResult dry = RunAsUser(c.words);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(dry.out, ::testing::EndsWith(c.line_end + "\n"));
    EXPECT_THAT(Calls(), IsEmpty());
  }

  // Our -h anywhere before "--" shows the help, which says how words are passed on.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"install", "-n", "nodejs", "yarn", "-h"},
        {"install", "helm", "--version", "v3", "--help"},
        {"install", "helm", "-h", "--version", "v3"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::filesystem::remove(log_);
    RunResult help = RunAsUser(words);
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("with every flag qov does not know: qov's own flags (-n, -v, "
                                    "-h) keep their meaning wherever they stand"));
    // Picks the installer's name out of the words: it is the third word when -n comes before it,
    // as in `install -n nodejs`, and the second otherwise.
    EXPECT_THAT(help.out, HasSubstr("Usage:\n  qov install " + words[words[1] == "-n" ? 2 : 1]));
    EXPECT_THAT(Calls(), IsEmpty());
  }
}

// Every machine a project publishes a download for gets it; the other installer refuses that
// machine as it refuses one nobody builds for, before any download.
TEST_F(InstallTest, DownloadsFollowTheMachineArchitecture) {
  // The supported machines in the order in which the refusal lists them. The two projects differ,
  // so a change to one installer's machines needs its own list changed along with the table below.
  const std::string go_machines =
      "x86_64, aarch64, arm64, armv8l, armv7l, armv6l, i686, i586, i386, ppc64le, ppc64, s390x, "
      "riscv64, loongarch64";
  const std::string kubectl_machines =
      "x86_64, aarch64, arm64, armv8l, armv7l, i686, i586, i386, ppc64le, s390x";
  struct Case {
    // How each project spells the machine in its download address. The spellings differ even where
    // both support it: armv7l is armv6l for Go and arm for kubectl.
    std::string machine, go, kubernetes;  // empty: refused
  } cases[] = {
      {"x86_64", "amd64", "amd64"},
      {"aarch64", "arm64", "arm64"},
      {"arm64", "arm64", "arm64"},
      {"armv8l", "armv6l", "arm"},
      {"armv7l", "armv6l", "arm"},
      {"armv6l", "armv6l", ""},
      {"i686", "386", "386"},
      {"i586", "386", "386"},
      {"i386", "386", "386"},
      {"ppc64le", "ppc64le", "ppc64le"},
      {"ppc64", "ppc64", ""},
      {"s390x", "s390x", "s390x"},
      {"riscv64", "riscv64", ""},
      {"loongarch64", "loong64", ""},
      {"mips", "", ""},
      {"mips64", "", ""},
      {"i486", "", ""},
      {"", "", ""},
  };
  // Returns a pattern for MatchesRegex, because the log prefix is one. The machine names and lists
  // used here contain no characters that are special in a pattern.
  auto refusal = [](const std::string& machine, const std::string& supported) {
    return std::string(::qov::testing::kLogPrefix) + "Architecture \"" + machine +
           "\" not supported, supported architectures: " + supported + "; nothing was downloaded\n";
  };
  WriteFile(bashrc_, "# mine\n");
  for (const Case& c : cases) {
    // The stub's fallback applies only when the variable is unset, so the empty machine in the
    // last case really makes uname print an empty line and does not turn into x86_64.
    sandbox_.SetEnv("UNAME_M", c.machine);
    for (std::string word : {"go", "golang"}) {
      std::filesystem::remove(log_);
      // A dry run already has to know the machine to show the address, so an unsupported one is
      // refused here too, with status 1 and nothing on standard output.
      RunResult go = RunAsUser({"install", "-n", word});
      if (c.go.empty()) {
        EXPECT_EQ(go.status, 1) << c.machine;
        EXPECT_EQ(go.out, "") << c.machine;
        EXPECT_THAT(go.err, ::testing::MatchesRegex(refusal(c.machine, go_machines)));
      } else {
        EXPECT_EQ(go.status, 0) << c.machine << "\n" << go.out << go.err;
        // The blank after .tar.gz ends the address, so the longer .tar.gz.sha256 address cannot
        // satisfy the check.
        EXPECT_THAT(go.out,
                    HasSubstr("curl -fsSL https://go.dev/dl/go1.23.0.linux-" + c.go + ".tar.gz "))
            << c.machine;
      }
      EXPECT_THAT(Calls(), IsEmpty()) << c.machine;
    }

    std::filesystem::remove(log_);
    // A real run against the stubs, unlike the one for Go, so the address is read from the curl
    // log. The stub serves any address, so each supported machine can finish its installation.
    RunResult kubectl = RunAsUser({"install", "kubectl"});
    if (c.kubernetes.empty()) {
      EXPECT_EQ(kubectl.status, 1) << c.machine;
      EXPECT_EQ(kubectl.out, "") << c.machine;
      EXPECT_THAT(kubectl.err, ::testing::MatchesRegex(refusal(c.machine, kubectl_machines)));
      EXPECT_THAT(Calls(), IsEmpty()) << c.machine;
    } else {
      EXPECT_EQ(kubectl.status, 0) << c.machine << "\n" << kubectl.out << kubectl.err;
      EXPECT_THAT(Calls(), ::testing::Contains("curl: -fsSL https://dl.k8s.io/release/v1.31.0/bin/"
                                               "linux/" +
                                               c.kubernetes + "/kubectl -o $d/kubectl"))
          << c.machine;
    }
  }
  // A real run downloads what the dry run shows.
  sandbox_.SetEnv("UNAME_M", "riscv64");
  std::filesystem::remove(log_);
  // Uses a machine other than the default, to show that a real run follows uname and does not fall
  // back to amd64.
  RunResult go = RunAsUser({"install", "go"});
  EXPECT_EQ(go.status, 0) << go.out << go.err;
  EXPECT_THAT(Calls(),
              ::testing::Contains("curl: -fsSL https://go.dev/dl/go1.23.0.linux-riscv64.tar.gz -o "
                                  "$d/go.tar.gz"));
  // The single added line comes from this run; the dry runs for all the machines above left the
  // file alone.
  EXPECT_EQ(ReadFileOrEmpty(bashrc_), "# mine\nexport PATH=$PATH:/usr/local/go/bin\n");
}

// The Helm script, served from 127.0.0.1 by a real HTTP server and fetched by the real curl:
// large enough that the transfer takes a while, and a harmless script once saved.
class DownloadProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The echo comes first and the filler consists of comment lines of 101 bytes each, added until
    // the script reaches 16 MiB. bash therefore prints one line, however large the download is.
    std::string script = "echo helm script ran\n";
    while (script.size() < (16 << 20)) script += "# " + std::string(98, 'x') + "\n";
    // The script is copied into the handler because the local string is gone once SetUp returns.
    // `this` is captured for missing_, which a test may change while the server is up.
    server_ = std::make_unique<::qov::testing::HttpTestServer>(
        [this, script](const ::qov::testing::RecordedRequest& request) {
          if (request.target != "/helm/helm/main/scripts/get-helm-3" || missing_) {
            return ::qov::testing::Reply::Answer(404, "not here");
          }
          return ::qov::testing::Reply::Answer(200, script);
        });
    // Points the installer at the local server. The path asked for is that of the Helm script's
    // public address, which is why the handler compares it without the host.
    sandbox_.SetEnv("QOV_DOWNLOAD_ORIGIN", server_->Url(""));
  }

  Sandbox sandbox_;
  // Read by the handler while it answers and set from the test, hence atomic. When true, the
  // script's address answers 404 as well.
  std::atomic<bool> missing_ = false;
  // Declared last so that it is destroyed first, while missing_, which its handler reads, still
  // exists.
  std::unique_ptr<::qov::testing::HttpTestServer> server_;
};

// Runs the same install on a pseudo-terminal and through captured output. The progress bar must
// appear in the first and leave no trace in the second, where scripts would have to read around
// it.
TEST_F(DownloadProgressTest, BarOnATerminalOnly) {
  {
    ::qov::testing::PtySession terminal({QovBinary(), "install", "helm"}, sandbox_.env(),
                                        sandbox_.dir().path());
    EXPECT_EQ(terminal.Finish(), 0) << terminal.output();
    EXPECT_THAT(terminal.output(), HasSubstr("100.0%"));
    EXPECT_THAT(terminal.output(), HasSubstr("#####"));
    EXPECT_THAT(terminal.output(), HasSubstr("helm script ran"));
  }
  RunResult piped = sandbox_.Run({"install", "helm"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "helm script ran\n");
  EXPECT_EQ(piped.err, "");

  // Failures still say what curl says, with the bar or without.
  missing_ = true;
  {
    ::qov::testing::PtySession terminal({QovBinary(), "install", "helm"}, sandbox_.env(),
                                        sandbox_.dir().path());
    // 22 is curl's exit status for an HTTP error under -f. qov passes it on, and the script must
    // not run after it.
    EXPECT_EQ(terminal.Finish(), 22) << terminal.output();
    EXPECT_THAT(terminal.output(), HasSubstr("curl: (22) The requested URL returned error: 404"));
    EXPECT_THAT(terminal.output(), Not(HasSubstr("helm script ran")));
  }
  piped = sandbox_.Run({"install", "helm"});
  EXPECT_EQ(piped.status, 22);
  EXPECT_EQ(piped.out, "Error running bash: exit status 22\n");
  EXPECT_THAT(piped.err, HasSubstr("curl: (22) The requested URL returned error: 404"));
}

}  // namespace
}  // namespace qov::cmd::install
