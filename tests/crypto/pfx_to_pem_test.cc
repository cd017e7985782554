// pfx-to-pem against the real openssl, on bundles made here, typed at a pseudo-terminal.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cmd/commands/crypto/crypto.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "testing/pty_session.h"
#include "testing/sandbox.h"

namespace qov::cmd::crypto {
namespace {

using ::qov::testing::PtySession;
using ::qov::testing::QovBinary;
using ::qov::testing::ReadFileOrEmpty;
using ::qov::testing::Sandbox;
using ::qov::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Blanks, both quotes and a dollar sign: it must reach openssl exactly as typed.
constexpr char kPassphrase[] = "pa ss'wo\"rd $HOME";

// The five files one successful run leaves beside the bundle. The tests go through this list both
// to require all of them and to require that none is left.
constexpr const char* kEndings[] = {".key", ".combined.pem", ".crt", ".ca.crt", ".fullchain.pem"};

// The cases fit one ".pfx" taken off first and then one ".p12": "cert.p12.pfx" loses both, while
// "cert.pfx.p12" loses only the last. Endings match by exact case and only at the end of the whole
// path, so "cert.PFX" and "dir.pfx/cert" stay as they are. The path is also normalised, which
// turns "./certs/../certs/site.pfx" into "certs/site".
TEST(PemOutputBaseTest, StripsOneBundleEndingPairNextToTheBundle) {
  struct Case {
    const char* bundle;
    const char* base;
  } cases[] = {
      {"cert.pfx", "cert"},
      {"cert.p12", "cert"},
      {"cert.p12.pfx", "cert"},
      {"cert.pfx.p12", "cert.pfx"},
      {"cert.PFX", "cert.PFX"},
      {"cert.pem", "cert.pem"},
      {"./certs/../certs/site.pfx", "certs/site"},
      {"/srv/tls/my site.pfx", "/srv/tls/my site"},
      {"dir.pfx/cert", "dir.pfx/cert"},
  };
  for (const Case& c : cases) EXPECT_EQ(PemOutputBase(c.bundle), c.base) << c.bundle;
}

// The stubs start openssl by the path found here. With the bare name they would find themselves
// again on the sandbox's PATH.
std::string RealOpenssl() {
  auto found = platform::FindExecutable("openssl");
  if (!found) throw std::runtime_error("openssl is not installed");
  return *found;
}

// Bundles made once: a client key and certificate issued by "CA Two", which "CA One" issued.
class Bundles {
 public:
  Bundles() {
    Sandbox sandbox;
    // Passing the phrase through the environment spares the script from quoting its blanks, quotes
    // and dollar sign.
    sandbox.SetEnv("PASS", kPassphrase);
    // "CA One" signs itself and then "CA Two", whose certificate needs the CA extension to issue
    // others. chain.crt lists "CA Two" before "CA One", the order the tests later expect in
    // .ca.crt. The same key and certificates go into three bundles: one with the pass phrase, one
    // with an empty one, and one in the legacy format. "fixture" becomes $0 of the script and the
    // directory becomes $1.
    auto made = sandbox.RunProgram({"bash", "-c", R"(set -euo pipefail
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
key ca1.key && key ca2.key && key client.key
openssl req -x509 -new -key ca1.key -subj "/CN=CA One" -days 2 -out ca1.crt
openssl req -new -key ca2.key -subj "/CN=CA Two" -out ca2.csr
printf 'basicConstraints=critical,CA:true\n' > ca.ext
openssl x509 -req -in ca2.csr -CA ca1.crt -CAkey ca1.key -CAcreateserial -days 2 \
  -extfile ca.ext -out ca2.crt
openssl req -new -key client.key -subj "/CN=client" -out client.csr
openssl x509 -req -in client.csr -CA ca2.crt -CAkey ca2.key -CAcreateserial -days 2 -out client.crt
cat ca2.crt ca1.crt > chain.crt
export_bundle() { openssl pkcs12 -export -inkey client.key -in client.crt -certfile chain.crt "$@"; }
export_bundle -passout env:PASS -out bundle.pfx
export_bundle -passout pass: -out empty.pfx
export_bundle -legacy -passout env:PASS -out legacy.pfx
)",
                                    "fixture", dir_.path()});
    // A partly made set is of no use to any test. If the constructor throws, the static in
    // TestBundles counts as not initialised, and the next call tries again.
    if (made.status != 0) throw std::runtime_error("making bundles failed: " + made.err);
  }
  std::string Path(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// Destroyed at exit, which removes the bundles' directory.
const Bundles& TestBundles() {
  // Made at the first use, so a run of tests that place no bundle does not pay for generating
  // keys.
  static const Bundles bundles;
  return bundles;
}

// The text is typed exactly as given, so an answer that should be submitted carries its own
// newline.
struct Answer {
  std::string text;  // typed at the confirmation prompt
  bool end_of_input = false;
};

struct PfxRun {
  int status;
  std::string screen;
};

// Gives each test its own sandbox, a work directory and an openssl stub that logs its arguments
// before running the real program. Place puts a bundle in, Run drives qov at a terminal, and
// OpensslCalls tells afterwards what was started.
class PfxToPemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log lies outside the work directory, so tests that empty the one between cases have to
    // remove the other themselves.
    log_ = sandbox_.Path("openssl.log");
    sandbox_.SetEnv("OPENSSL_LOG", log_);
    // "$*" joins the arguments with blanks, which makes each call one line of the log. exec then
    // puts the real openssl in the shell's place, so qov sees openssl's own exit status.
    sandbox_.AddStub("openssl",
                     "#!/bin/bash\n"
                     "# Records how openssl is started, then runs the real one.\n"
                     "printf '%s\\n' \"$*\" >> \"$OPENSSL_LOG\"\n"
                     "exec " +
                         RealOpenssl() + " \"$@\"\n");
    work_ = sandbox_.Path("work");
    std::filesystem::create_directories(work_);
  }

  // Copies a bundle of the fixture into the work directory under a new name.
  std::string Place(const std::string& fixture, const std::string& name) {
    // The name may hold directories, as in "locked/b.pfx". Creating the parents also brings back
    // the work directory after a test has removed it.
    std::string path = work_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(TestBundles().Path(fixture), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // Starts qov at a pseudo-terminal, types the pass phrase and, if an answer is given, the reply
  // to the confirmation. Words of the prefix come before the binary, so it can be started through
  // another program. The checks are EXPECT and not ASSERT because a function that returns a value
  // cannot use the latter. Without an answer the prompt is not waited for, so callers pass one
  // only where a prompt is due.
  PfxRun Run(const std::vector<std::string>& words, const std::string& passphrase,
             std::optional<Answer> answer = std::nullopt,
             const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(QovBinary());
    argv.insert(argv.end(), words.begin(), words.end());
    PtySession session(argv, sandbox_.env(), work_);
    EXPECT_TRUE(session.WaitFor("Enter password:")) << session.output();
    // The prompt can appear before echo is switched off. Typing at that moment would put the pass
    // phrase on the screen, which a test below forbids.
    EXPECT_TRUE(session.WaitForEchoOff()) << session.output();
    session.Type(passphrase + "\n");
    if (answer) {
      EXPECT_TRUE(session.WaitFor("Confirm you want to save the private keys without a password"))
          << session.output();
      session.Type(answer->text);
      if (answer->end_of_input) {
        // On a terminal, an end-of-file key after unfinished text only hands that text to the
        // reader. It takes a second one, on an empty line, to signal the end of input. The "y"
        // without a newline needs both.
        session.SendEof();
        session.SendEof();
      }
    }
    int status = session.Finish();
    return {status, session.output()};
  }

  // Runs a script in the work directory and returns its output, with the pass phrase in PASS for
  // "env:PASS". A pipeline's status is that of its last command, so the certificate listings below
  // fail here when grep finds no subject line.
  std::string Shell(const std::string& script) {
    sandbox_.SetEnv("PASS", kPassphrase);
    auto r = sandbox_.RunProgram({"bash", "-c", script}, "", work_);
    EXPECT_EQ(r.status, 0) << script << "\n" << r.err;
    return r.out;
  }

  // Each newline ends one call, so "a\nb\n" gives two entries, and text after the last newline is
  // left out. A log that does not exist reads as empty and gives no calls.
  std::vector<std::string> OpensslCalls() {
    std::vector<std::string> calls;
    std::string text = ReadFileOrEmpty(log_);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      calls.push_back(text.substr(start, end - start));
    }
    return calls;
  }

  bool AnyOutputExists(const std::string& base) {
    for (const char* ending : kEndings) {
      if (std::filesystem::exists(base + ending)) return true;
    }
    return false;
  }

  Sandbox sandbox_;
  std::string work_;
  std::string log_;
};

TEST_F(PfxToPemTest, SplitsTheBundleIntoFivePemFiles) {
  Place("bundle.pfx", "site.pfx");
  PfxRun run = Run({"crypto", "pfx-to-pem", "site.pfx"}, kPassphrase);
  ASSERT_EQ(run.status, 0) << run.screen;
  // Read before Shell is used, because the openssl commands of its scripts go through the stub too
  // and would add to the count.
  std::vector<std::string> calls = OpensslCalls();
  EXPECT_THAT(run.screen, Not(HasSubstr(kPassphrase)));

  // The key is encrypted with the bundle's pass phrase and belongs to the certificate.
  EXPECT_THAT(ReadFileOrEmpty(work_ + "/site.key"), HasSubstr("BEGIN ENCRYPTED PRIVATE KEY"));
  // Equal public keys show that the private key and the certificate are a pair. Reading the key
  // with PASS also shows which phrase it was encrypted with.
  EXPECT_EQ(Shell("openssl pkey -in site.key -passin env:PASS -pubout"),
            Shell("openssl x509 -in site.crt -noout -pubkey"));
  // Wraps the file's certificates in a PKCS #7 structure so that all of them are printed, in file
  // order. openssl x509 would read only the first.
  auto subjects = [this](const std::string& file) {
    return Shell("openssl crl2pkcs7 -nocrl -certfile " + file +
                 " | openssl pkcs7 -print_certs -noout | grep '^subject'");
  };
  EXPECT_EQ(subjects("site.crt"), "subject=CN = client\n");
  EXPECT_EQ(subjects("site.ca.crt"), "subject=CN = CA Two\nsubject=CN = CA One\n");
  EXPECT_EQ(subjects("site.fullchain.pem"),
            "subject=CN = client\nsubject=CN = CA Two\nsubject=CN = CA One\n");
  // The combined file has the same certificates as the full chain, plus the encrypted key checked
  // next.
  EXPECT_EQ(subjects("site.combined.pem"), subjects("site.fullchain.pem"));
  EXPECT_THAT(ReadFileOrEmpty(work_ + "/site.combined.pem"),
              HasSubstr("BEGIN ENCRYPTED PRIVATE KEY"));
  for (const char* ending : {".crt", ".ca.crt", ".fullchain.pem"}) {
    EXPECT_THAT(ReadFileOrEmpty(work_ + "/site" + ending), Not(HasSubstr("PRIVATE KEY"))) << ending;
  }
  // Only the two files that hold the private key are required to be readable by their owner alone.
  EXPECT_EQ(::qov::testing::FileMode(work_ + "/site.key"), 0600u);
  EXPECT_EQ(::qov::testing::FileMode(work_ + "/site.combined.pem"), 0600u);

  // Five runs, the pass phrase in none of their argument lists, only named as a variable.
  ASSERT_EQ(calls.size(), 5u);
  // MatchesRegex must match the whole line, so an extra argument fails the test. The output is
  // named by a /proc descriptor path because qov opens the file itself and openssl writes through
  // that descriptor.
  EXPECT_THAT(calls[0],
              ::testing::MatchesRegex(
                  "pkcs12 -in site.pfx -out /proc/[0-9]+/fd/[0-9]+ -nocerts -passin env:[A-Z_]+ "
                  "-passout env:[A-Z_]+"));
  // The last call exports certificates only, so there is no key to encrypt and no -passout.
  EXPECT_THAT(calls[4],
              ::testing::MatchesRegex(
                  "pkcs12 -in site.pfx -out /proc/[0-9]+/fd/[0-9]+ -nokeys -passin env:[A-Z_]+"));
  for (const std::string& call : calls) {
    // "pa ss" is the start of the test's pass phrase, and "pass:" is how openssl takes one
    // literally on its command line. Either would show up in a process listing.
    EXPECT_THAT(call, Not(HasSubstr("pa ss"))) << call;
    EXPECT_THAT(call, Not(HasSubstr("pass:"))) << call;
  }
}

// Checks the naming rule through the program itself, where blanks and a quote in the path must
// survive too. The words "ssl" and "p2p" also exercise the aliases of the command and its group.
TEST_F(PfxToPemTest, NamesOutputsAfterTheBundleInItsDirectory) {
  struct Case {
    const char* bundle;
    const char* base;
  } cases[] = {
      {"double.p12.pfx", "double"},
      {"swapped.pfx.p12", "swapped.pfx"},
      {"UPPER.PFX", "UPPER.PFX"},
      {"other dir/it's.pfx", "other dir/it's"},
  };
  for (const Case& c : cases) {
    Place("empty.pfx", c.bundle);
    // The bundle has an empty pass phrase, so only a newline is typed. --confirm suppresses the
    // question, so no answer is passed.
    PfxRun run = Run({"ssl", "p2p", "--nodes", "--confirm", c.bundle}, "");
    EXPECT_EQ(run.status, 0) << c.bundle << "\n" << run.screen;
    for (const char* ending : kEndings) {
      EXPECT_TRUE(std::filesystem::exists(work_ + "/" + c.base + ending)) << c.bundle << ending;
    }
  }
  // Nothing lands beside the work directory's own files but what the cases named.
  EXPECT_FALSE(std::filesystem::exists(work_ + "/it's.key"));
}

// An answer of "y" or "Yes" goes ahead, while an empty line or "n" ends the run with status 0 and
// writes nothing. Input that ends before a newline is an error with status 1, even though a "y"
// was typed. An empty expected screen text is contained in any output, so those rows check only
// the status and the files.
TEST_F(PfxToPemTest, NodesWritesUnencryptedKeysOnlyAfterConfirmation) {
  struct Case {
    std::vector<std::string> flags;
    std::optional<Answer> answer;
    int status;
    bool written;
    const char* screen;  // expected on the terminal
  } cases[] = {
      {{"--nodes", "--confirm"}, std::nullopt, 0, true, ""},
      {{"-n"}, Answer{"y\n"}, 0, true, ""},
      {{"-n"}, Answer{"Yes\n"}, 0, true, ""},
      {{"-n"}, Answer{"\n"}, 0, false, "Exiting..."},
      {{"-n"}, Answer{"n\n"}, 0, false, "Exiting..."},
      {{"-n"}, Answer{"y", true}, 1, false, "Error reading confirmation: EOF"},
  };
  Place("bundle.pfx", "b.pfx");
  for (const Case& c : cases) {
    // Removes the outputs of the previous case, which would otherwise pass for this one's.
    std::filesystem::remove_all(work_);
    Place("bundle.pfx", "b.pfx");
    std::vector<std::string> words = {"crypto", "pfx2pem", "b.pfx"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    PfxRun run = Run(words, kPassphrase, c.answer);
    std::string label = ::testing::PrintToString(c.flags) +
                        (c.answer ? " answer " + ::testing::PrintToString(c.answer->text) : "");
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.screen;
    EXPECT_THAT(run.screen, HasSubstr(c.screen)) << label;
    if (c.written) {
      EXPECT_THAT(ReadFileOrEmpty(work_ + "/b.key"), HasSubstr("BEGIN PRIVATE KEY")) << label;
      EXPECT_EQ(::qov::testing::FileMode(work_ + "/b.key"), 0600u) << label;
      EXPECT_EQ(::qov::testing::FileMode(work_ + "/b.combined.pem"), 0600u) << label;
    } else {
      EXPECT_FALSE(AnyOutputExists(work_ + "/b")) << label;
      // The question is settled before the first conversion, so a refusal leaves no trace of
      // openssl.
      EXPECT_TRUE(OpensslCalls().empty()) << label;
    }
    // The stub appends to its log, and the next case may have to find it empty.
    std::filesystem::remove(log_);
  }
}

// Without --nodes there is nothing to confirm: no question appears and the key stays encrypted.
TEST_F(PfxToPemTest, ConfirmAloneChangesNothing) {
  Place("bundle.pfx", "b.pfx");
  PfxRun run = Run({"crypto", "pfx-to-pem", "-c", "b.pfx"}, kPassphrase);
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_THAT(run.screen, Not(HasSubstr("Confirm")));
  EXPECT_THAT(ReadFileOrEmpty(work_ + "/b.key"), HasSubstr("BEGIN ENCRYPTED PRIVATE KEY"));
}

// The mode given when opening a file applies only if the open creates it. For files already there,
// here with 0644 and 0664, the mode has to be set separately. The content check shows that the old
// text was replaced as well.
TEST_F(PfxToPemTest, TightensTheModeOfExistingKeyFiles) {
  Place("bundle.pfx", "b.pfx");
  ::qov::testing::WriteFile(work_ + "/b.key", "old", 0644);
  ::qov::testing::WriteFile(work_ + "/b.combined.pem", "old", 0664);
  PfxRun run = Run({"crypto", "pfx-to-pem", "b.pfx"}, kPassphrase);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(::qov::testing::FileMode(work_ + "/b.key"), 0600u);
  EXPECT_EQ(::qov::testing::FileMode(work_ + "/b.combined.pem"), 0600u);
  EXPECT_THAT(ReadFileOrEmpty(work_ + "/b.key"), HasSubstr("BEGIN ENCRYPTED PRIVATE KEY"));
}

// OpenSSL 3 keeps the old algorithms of such a bundle in its legacy provider, so the first attempt
// fails and the run starts over with -legacy.
TEST_F(PfxToPemTest, RetriesLegacyBundlesWithTheLegacyProvider) {
  Place("legacy.pfx", "old.pfx");
  PfxRun run = Run({"crypto", "pfx-to-pem", "old.pfx"}, kPassphrase);
  ASSERT_EQ(run.status, 0) << run.screen;
  std::vector<std::string> calls = OpensslCalls();
  EXPECT_THAT(run.screen, HasSubstr("retrying with -legacy"));
  EXPECT_EQ(Shell("openssl pkey -in old.key -passin env:PASS -pubout"),
            Shell("openssl x509 -in old.crt -noout -pubkey"));
  EXPECT_THAT(ReadFileOrEmpty(work_ + "/old.ca.crt"), HasSubstr("BEGIN CERTIFICATE"));
  // One refused attempt, then every conversion with -legacy.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_THAT(calls[0], Not(HasSubstr("-legacy")));
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_THAT(calls[i], HasSubstr("pkcs12 -legacy -in"));
}

TEST_F(PfxToPemTest, FailingConversionsStopWithOpensslsStatusAndLeaveNoOutputs) {
  Place("bundle.pfx", "b.pfx");
  PfxRun wrong = Run({"crypto", "pfx-to-pem", "b.pfx"}, "not the pass phrase");
  EXPECT_EQ(wrong.status, 1) << wrong.screen;
  EXPECT_THAT(wrong.screen, HasSubstr("Mac verify error"));
  EXPECT_THAT(wrong.screen, HasSubstr("Error running bash: exit status 1"));
  // A wrong pass phrase ends the run at the first call, with neither a -legacy retry nor a second
  // conversion. The key file opened for that call must be gone again.
  EXPECT_EQ(OpensslCalls().size(), 1u);
  EXPECT_FALSE(AnyOutputExists(work_ + "/b"));

  PfxRun missing = Run({"crypto", "pfx-to-pem", "absent.pfx"}, kPassphrase);
  EXPECT_EQ(missing.status, 1) << missing.screen;
  EXPECT_THAT(missing.screen, HasSubstr("Error running bash: exit status 1"));
  EXPECT_FALSE(AnyOutputExists(work_ + "/absent"));
}

TEST_F(PfxToPemTest, UnwritableDirectoryFailsBeforeAnyConversion) {
  // The bundle goes in before the directory loses its write permission. The permission is given
  // back after the run, since an ordinary user cannot delete files from a directory without it.
  Place("bundle.pfx", "locked/b.pfx");
  ::chmod((work_ + "/locked").c_str(), 0555);
  // As root the directory's mode would not count: run as an ordinary user of a user namespace.
  PfxRun run = Run({"crypto", "pfx-to-pem", "locked/b.pfx"}, kPassphrase, std::nullopt,
                   {"unshare", "--user", "--map-user=1000", "--map-group=1000"});
  ::chmod((work_ + "/locked").c_str(), 0755);
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_THAT(run.screen, HasSubstr("open locked/b.key: permission denied"));
  // An empty log shows that the output is opened before openssl is started, so the error is qov's
  // own and not one passed on.
  EXPECT_TRUE(OpensslCalls().empty());
  EXPECT_FALSE(AnyOutputExists(work_ + "/locked/b"));
}

// Outputs are opened by qov itself: a link planted at an output name is not followed, and a
// FIFO or a device there is not written. Nothing is converted then.
TEST_F(PfxToPemTest, OutputsThatAreLinksOrNotFilesAreRefused) {
  // Two cases plant a symbolic link and the third a FIFO. The expected message decides which is
  // made, so a new case needs a text ending in "symbolic link" to get a link.
  struct Case {
    const char* ending;
    std::string error;
  } cases[] = {
      {".key", "Refusing to write b.key: it is a symbolic link"},
      {".crt", "Refusing to write b.crt: it is a symbolic link"},
      {".ca.crt", "Refusing to write b.ca.crt: not a regular file"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(work_);
    Place("bundle.pfx", "b.pfx");
    // The file the link points to. Its content and its mode are both checked, as following the
    // link could overwrite the one or tighten the other.
    std::string victim = sandbox_.Path("victim");
    ::qov::testing::WriteFile(victim, "precious", 0644);
    std::string out = work_ + "/b" + c.ending;
    if (c.error.ends_with("symbolic link")) {
      std::filesystem::create_symlink(victim, out);
    } else {
      // Opening a FIFO for writing normally waits for a reader, and there is none here, so a plain
      // open would hang the run.
      ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    }
    PfxRun run = Run({"crypto", "pfx-to-pem", "b.pfx"}, kPassphrase);
    EXPECT_EQ(run.status, 1) << c.ending << "\n" << run.screen;
    EXPECT_THAT(run.screen, HasSubstr(c.error)) << c.ending;
    // This holds for .ca.crt as well, which is not the first output to be written, so the names
    // are checked before any conversion begins.
    EXPECT_TRUE(OpensslCalls().empty()) << c.ending;
    EXPECT_EQ(ReadFileOrEmpty(victim), "precious") << c.ending;
    EXPECT_EQ(::qov::testing::FileMode(victim), 0644u) << c.ending;
    for (const char* ending : kEndings) {
      // The planted name itself exists, through the link or as the FIFO, so it is left out of the
      // check that nothing was created.
      if (ending != std::string(c.ending)) {
        EXPECT_FALSE(std::filesystem::exists(work_ + "/b" + ending)) << c.ending << ending;
      }
    }
    std::filesystem::remove(log_);
  }
}

// Each output comes into being with its own conversion, and a run ended by any terminating
// signal, here in the middle of the third conversion, takes the files it created with it; a file
// that was there before stays as it was, and qov ends by that signal.
TEST_F(PfxToPemTest, ASignalRemovesTheFilesThisRunCreated) {
  // A directory for two marker files: the stub makes "ready" when it reaches the third call, and
  // the test makes "go" to let it continue.
  const std::string pause = sandbox_.Path("pause");
  std::filesystem::create_directories(pause);
  sandbox_.SetEnv("PAUSE", pause);
  // Replaces the stub from SetUp. Each call logs itself first and then counts the lines, so the
  // third call sees 3 and pauses. It waits at most 200 times 0.05 seconds, about 10 seconds, so a
  // failed test leaves no process waiting for good.
  sandbox_.AddStub("openssl",
                   "#!/bin/bash\n"
                   "printf '%s\\n' \"$*\" >> \"$OPENSSL_LOG\"\n"
                   "if [ \"$(wc -l < \"$OPENSSL_LOG\")\" -eq 3 ]; then\n"
                   "  : > \"$PAUSE/ready\"\n"
                   "  for i in $(seq 200); do [ -e \"$PAUSE/go\" ] && break; sleep 0.05; done\n"
                   "fi\n"
                   "exec " +
                       RealOpenssl() + " \"$@\"\n");
  const rlimit no_core{0, 0};  // several of the signals would dump one
  // Child processes inherit the limit, so setting it in the test process covers qov.
  setrlimit(RLIMIT_CORE, &no_core);
  const std::string base = work_ + "/site";
  // The output of the last conversion. It exists before the run, and the signal arrives before its
  // turn comes.
  const std::string kept = base + ".fullchain.pem";
  for (int sig : platform::TerminatingSignals()) {
    // The address sanitizer's own handlers take the fault signals and end the run their way,
    // before any of ours: the optimised build's run holds those.
    if (::qov::testing::QovBinaryIsSanitized() &&
        (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE))
      continue;
    SCOPED_TRACE(strsignal(sig));
    // Every signal starts from a clean state. An old "ready" would end the wait too early, an old
    // "go" would let the third call run through, and old log lines would move the pause to another
    // call.
    std::filesystem::remove_all(work_);
    std::filesystem::remove_all(pause);
    std::filesystem::create_directories(pause);
    std::filesystem::remove(log_);
    Place("bundle.pfx", "site.pfx");
    ::qov::testing::WriteFile(kept, "there before", 0644);
    // The inode and the modification time are kept, because equal content alone would not reveal a
    // file that was rewritten or replaced.
    struct stat before {};
    ASSERT_EQ(::stat(kept.c_str(), &before), 0);

    // A signal ignored on entry stays ignored (nohup): qov starts with none ignored here.
    PtySession session({"env", "--default-signal", QovBinary(), "crypto", "pfx-to-pem", "site.pfx"},
                       sandbox_.env(), work_);
    // The steps of Run are repeated here because the test has to act while qov is still running,
    // and Run returns only after it has ended.
    ASSERT_TRUE(session.WaitFor("Enter password:")) << session.output();
    ASSERT_TRUE(session.WaitForEchoOff()) << session.output();
    session.Type(std::string(kPassphrase) + "\n");
    // Polls for up to 400 times 50 milliseconds, 20 seconds. The stub's own waiting time begins
    // only once it has made "ready".
    for (int i = 0; i < 400 && !std::filesystem::exists(pause + "/ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(pause + "/ready")) << session.output();
    // Two conversions done, the third one's file made; the fourth not yet.
    for (const char* ending : {".key", ".combined.pem", ".crt"}) {
      EXPECT_TRUE(std::filesystem::exists(base + ending)) << ending;
    }
    EXPECT_FALSE(std::filesystem::exists(base + ".ca.crt"));

    // env replaces itself with qov by exec, so the session's process id is qov's and the signal
    // reaches it directly.
    ASSERT_EQ(kill(session.pid(), sig), 0);
    // Death by a signal is reported the way a shell does it, as 128 plus the number: SIGTERM, 15,
    // gives 143. "go" is made only afterwards, so qov must end while the conversion is still
    // paused.
    EXPECT_EQ(session.Finish(), 128 + sig) << session.output();
    ::qov::testing::WriteFile(pause + "/go", "", 0644);
    for (const char* ending : {".key", ".combined.pem", ".crt", ".ca.crt"}) {
      EXPECT_FALSE(std::filesystem::exists(base + ending)) << ending;
    }
    struct stat after {};
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(ReadFileOrEmpty(kept), "there before");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }
}

TEST_F(PfxToPemTest, MissingOpensslEndsWithStatus255) {
  Place("bundle.pfx", "b.pfx");
  // With PATH set to a directory that holds no programs, neither the stub nor the real openssl is
  // found. Run still sees the password prompt, so the search failure comes after it.
  sandbox_.SetEnv("PATH", sandbox_.Path("empty-path"));
  PfxRun run = Run({"crypto", "pfx-to-pem", "b.pfx"}, kPassphrase);
  EXPECT_EQ(run.status, 255) << run.screen;
  EXPECT_THAT(run.screen, HasSubstr("Error running bash: exec: \"openssl\": executable file not "
                                    "found in $PATH"));
  EXPECT_FALSE(AnyOutputExists(work_ + "/b"));
}

// Runs without a pseudo-terminal and offers the phrase on standard input, which must not be taken
// as a substitute. The output is compared in full, so the prompt and the error have to be the only
// lines on standard output.
TEST_F(PfxToPemTest, WithoutATerminalThePassPhraseCannotBeRead) {
  Place("bundle.pfx", "b.pfx");
  auto run = sandbox_.Run({"crypto", "pfx-to-pem", "b.pfx"}, "secret\n", work_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Enter password:\nError reading password: inappropriate ioctl for device\n");
  EXPECT_TRUE(OpensslCalls().empty());
}

// The count is checked before anything is asked or opened, so neither a bundle nor a terminal is
// needed. This error goes to standard error, unlike the password error above.
TEST_F(PfxToPemTest, ArgumentCountIsExactlyOne) {
  auto run = sandbox_.Run({"crypto", "pfx-to-pem"}, "", work_);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Error: accepts 1 arg(s), received 0"));
}

}  // namespace
}  // namespace qov::cmd::crypto
