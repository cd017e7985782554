// Filling and using secure environments through the built binary (set, get, unset, show, file
// add/get/rm, exec, delete, completion), against each real store through the same cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "secenv/secenv_fixture.h"
#include "testing/jq.h"
#include "testing/pty_session.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::QovBinary;
using testing::RunResult;
using testing::SecenvTest;

using platform::secret::Backend;

// Values no output line may ever show.
const std::vector<std::string> kSecrets = {"s3cr3t-foo", "multi line", "bin\x01secret"};

// Searches for fragments, not whole values, so a secret inside a longer line or a dumped file is
// found too. Where names the command in the failure.
void ExpectNoSecret(const std::string& text, const std::string& where) {
  for (const std::string& secret : kSecrets) {
    EXPECT_THAT(text, Not(HasSubstr(secret))) << where;
  }
}

// Splits output for a comparison that ignores the order of lines but not their number: a name
// offered twice still differs from one offered once.
std::multiset<std::string> Lines(const std::string& text) {
  std::multiset<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    lines.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every case runs once for each store listed at the end of the file. Cases act through the built
// binary, while Seed and Read reach the stored item directly, so what a command says can be
// checked against what is kept.
class SecenvCommandsTest : public SecenvTest {
 protected:
  // A shell script run inside the private namespace, for cases that need more than one process
  // at a time; "$0" is qov, then come `args`.
  RunResult Script(const std::string& script, const std::vector<std::string>& args) {
    // With sh -c the first word after the script becomes $0 and the rest $1 onwards. That is why
    // "$0" "$@" in a script runs qov with exactly the given words.
    std::vector<std::string> argv = {"sh", "-c", script, QovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return sb_.RunProgram(keyring_->Wrap(argv));
  }
  // Gives a path in the sandbox, for files as well as directories; nothing is created there.
  std::string Dir(const std::string& rel) { return sb_.Path(rel); }
};

TEST_P(SecenvCommandsTest, EveryCommandThroughOneEnvironment) {
  // 13 bytes that text handling would damage: a NUL, a byte that is not UTF-8, a control byte and
  // a final line end. The first two are built with a length because the literal would stop at the
  // NUL, and apart from "bin" because b is a hex digit.
  const std::string binary = std::string("\x00\xff", 2) + "bin\x01secret\n";
  testing::WriteFile(Dir("blob.bin"), binary);
  const std::string out_file = Dir("out.bin");
  struct Step {
    std::vector<std::string> words;
    std::string input;
    int status;
    std::string out;  // exact; "*" followed by a text: must hold the text
    std::string err;  // must hold; empty: stderr empty (or the kernel keyring's one warning)
  };
  // The steps share one environment, so their order matters. The second --out is refused because
  // the one before it wrote the file, and the get after the refused delete shows that nothing was
  // lost. FOO loses the line end of its input, BAR keeps it through --keep-newline.
  const Step steps[] = {
      {{"set", "FOO", "-d", "the foo"},
       "s3cr3t-foo\n",
       0,
       "Stored variable FOO in secure environment \"dev\".\n",
       ""},
      {{"set", "BAR", "--keep-newline"}, "multi line\n", 0, "*Stored variable BAR", ""},
      {{"get", "FOO"}, "", 0, "s3cr3t-foo", ""},
      {{"get", "BAR"}, "", 0, "multi line\n", ""},
      {{"file", "add", "blob", Dir("blob.bin")},
       "",
       0,
       "Stored file \"blob\" (" + std::to_string(binary.size()) +
           " bytes) in secure environment \"dev\".\n",
       ""},
      {{"show"},
       "",
       0,
       "Name: dev\nDescription: \nVariables:\n  BAR = ********\n  FOO = ********\nFiles:\n"
       "  blob (" +
           std::to_string(binary.size()) + " bytes)\n",
       ""},
      {{"file", "get", "blob"}, "", 0, binary, ""},
      {{"file", "get", "blob", "--out", out_file}, "", 0, "", ""},
      {{"file", "get", "blob", "--out", out_file}, "", 1, "", "(--force replaces it)"},
      {{"file", "get", "blob", "-o", out_file, "--force"}, "", 0, "", ""},
      {{"exec", "--", "sh", "-c", "printf '%s|' \"$FOO\" \"$BAR\"; cat \"$qov_SECENV_DIR/blob\""},
       "",
       0,
       "s3cr3t-foo|multi line\n|" + binary,
       ""},
      {{"unset", "BAR"}, "", 0, "Removed variable BAR from secure environment \"dev\".\n", ""},
      {{"get", "BAR"}, "", 1, "", "Secure environment \"dev\" has no variable \"BAR\"\n"},
      {{"unset", "BAR"}, "", 1, "", "Secure environment \"dev\" has no variable \"BAR\"\n"},
      {{"file", "rm", "blob"}, "", 0, "*Removed file \"blob\"", ""},
      {{"file", "get", "blob"}, "", 1, "", "Secure environment \"dev\" has no file \"blob\"\n"},
      {{"delete"}, "", 1, "", "without a confirmation: standard input is not a terminal"},
      {{"get", "FOO"}, "", 0, "s3cr3t-foo", ""},
      {{"delete", "-y"}, "", 0, "Deleted secure environment \"dev\".\n", ""},
      {{"show"}, "", 1, "", "Secure environment \"dev\" does not exist\n"},
      {{"delete", "-y"}, "", 1, "", "Secure environment \"dev\" does not exist\n"},
  };
  // Tells the warning check which run was the first; the flag falls after one step.
  bool first = true;
  for (const Step& step : steps) {
    std::vector<std::string> words = {"secenv", "-e", "dev"};
    words.insert(words.end(), step.words.begin(), step.words.end());
    RunResult r = Qov(words, step.input);
    std::string what = ::testing::PrintToString(step.words);
    EXPECT_EQ(r.status, step.status) << what << r.err;
    if (step.out.starts_with("*")) {
      EXPECT_THAT(r.out, HasSubstr(step.out.substr(1))) << what;
    } else {
      EXPECT_EQ(r.out, step.out) << what;
    }
    if (step.err.empty()) {
      ExpectWarning(r, first);
    } else {
      EXPECT_THAT(r.err, HasSubstr(step.err)) << what;
      // A failure is one line, so a script's log gets a single message for each failed command.
      EXPECT_EQ(testing::Count(r.err, "\n"), 1) << what << r.err;
    }
    ExpectNoSecret(r.err, what);
    first = false;
    // Singles out the first successful "file get blob --out": it has five words, the refused
    // repeat has status 1, and the --force form has six.
    if (words[3] == "file" && step.words.size() == 5 && step.status == 0) {
      EXPECT_EQ(testing::ReadFileOrEmpty(out_file), binary);
      // The file holds a secret in the clear, so just its owner may read or write it.
      EXPECT_EQ(testing::FileMode(out_file), 0600u);
    }
    // FOO was set before BAR, yet BAR comes first: entries are stored in the order of their names.
    // The text is compared whole, so a changed field name or field order shows here.
    if (step.words == std::vector<std::string>{"file", "add", "blob", Dir("blob.bin")}) {
      // The stored item is the documented JSON, values as Base64.
      EXPECT_EQ(
          Read("dev"),
          R"({"name":"dev","desc":"","vars":{)"
          R"("BAR":{"name":"BAR","kind":"variable","desc":"","data":"bXVsdGkgbGluZQo="},)"
          R"("FOO":{"name":"FOO","kind":"variable","desc":"the foo","data":"czNjcjN0LWZvbw=="}},)"
          R"("files":{"blob":{"name":"blob","kind":"file","desc":"","data":"AP9iaW4Bc2VjcmV0Cg=="}}})");
    }
  }
  // Deleting removes the item itself and does not leave an empty environment behind.
  EXPECT_EQ(Read("dev"), std::nullopt);
}

TEST_P(SecenvCommandsTest, SetOnATerminalAsksTwiceWithEchoOff) {
  struct Case {
    std::string first, second;
    int status;
  };
  // The matching pair must run first: it stores the value that the mismatch must leave alone, as
  // the last check of this test confirms.
  for (const Case& c : {Case{"typed-value", "typed-value", 0}, Case{"typed-value", "typo", 1}}) {
    std::vector<std::string> argv = {QovBinary(), "secenv", "set", "-e", "tty", "TOKEN"};
    testing::PtySession pty(keyring_->Wrap(argv), sb_.env(), "");
    ASSERT_TRUE(pty.WaitFor("Value of TOKEN: "));
    // The prompt can appear before echo is switched off. Typing at once could put the value on the
    // screen and fail the test by timing alone, so both prompts are followed by this wait.
    ASSERT_TRUE(pty.WaitForEchoOff());
    pty.Type(c.first + "\n");
    ASSERT_TRUE(pty.WaitFor("Value of TOKEN again: "));
    ASSERT_TRUE(pty.WaitForEchoOff());
    pty.Type(c.second + "\n");
    EXPECT_EQ(pty.Finish(), c.status) << pty.output();
    EXPECT_THAT(pty.output(), Not(HasSubstr("typed-value"))) << "echoed";
    if (c.status == 0) {
      // The item holds the typed text as Base64, without the line end that Enter added.
      EXPECT_THAT(Read("tty").value_or(""), HasSubstr(R"("data":"dHlwZWQtdmFsdWU=")"));
    } else {
      EXPECT_THAT(pty.output(), HasSubstr("The two values of TOKEN differ: nothing was stored"));
    }
  }
  // The mismatch left the first value as it was.
  EXPECT_EQ(Qov({"secenv", "get", "-e", "tty", "TOKEN"}).out, "typed-value");
}

// The answer is read as pfx-to-pem reads its confirmation: anything that begins with y or Y
// agrees.
TEST_P(SecenvCommandsTest, DeleteOnATerminalAsksFirst) {
  struct Case {
    std::string answer;
    int status;
    bool kept;
  };
  // The first character decides and nothing is trimmed, so " y" is a refusal although it holds a
  // y. An empty answer takes the default, which is to keep.
  const Case cases[] = {{"n", 1, true},    {"", 1, true},     {" y", 1, true},
                        {"no", 1, true},   {"y", 0, false},   {"Y", 0, false},
                        {"yes", 0, false}, {"Yep", 0, false}, {"yeah sure", 0, false}};
  for (const Case& c : cases) {
    // A refused delete leaves the environment for the next case; after an agreed one it is filled
    // again, so the question always counts 1 variable and 1 file.
    if (!Read("dev").has_value()) {
      ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "A"}, "v").status, 0);
      ASSERT_EQ(Qov({"secenv", "file", "add", "-e", "dev", "f", "/etc/hostname"}).status, 0);
    }
    std::vector<std::string> argv = {QovBinary(), "secenv", "delete", "-e", "dev"};
    testing::PtySession pty(keyring_->Wrap(argv), sb_.env(), "");
    ASSERT_TRUE(
        pty.WaitFor("Delete secure environment \"dev\" with 1 variable and 1 file? [y/N] "));
    pty.Type(c.answer + "\n");
    EXPECT_EQ(pty.Finish(), c.status) << c.answer << pty.output();
    // The store is asked as well, since a status alone would not show whether the item is really
    // gone or still there.
    EXPECT_EQ(Read("dev").has_value(), c.kept) << c.answer;
  }
}

TEST_P(SecenvCommandsTest, ExecPassesTheStatusOnAndAlwaysRemovesTheDirectory) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "FOO"}, "stored").status, 0);
  ASSERT_EQ(Qov({"secenv", "file", "add", "-e", "dev", "f", "/etc/hostname"}).status, 0);
  // A variable of the caller's with the same name is overridden.
  sb_.SetEnv("FOO", "from the caller");
  struct Case {
    std::string tail;
    int status;
  };
  // Death by a signal is given as 128 plus its number, as shells do: SIGTERM gives 143, SIGKILL
  // 137. Here $$ is the inner shell, so the command dies and not qov. SIGKILL leaves the command
  // no chance to tidy up, so the removal cannot depend on it.
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    const std::string seen = Dir("seen");
    // The inner shell gets the path of a notes file as its $0 and writes the directory's path,
    // mode and file system type there. Standard output is left to the value of FOO and can be
    // compared exactly.
    RunResult r = Qov({"secenv", "exec", "-e", "dev", "--", "sh", "-c",
                       "echo \"$qov_SECENV_DIR\" > \"$0\"; stat -c %a \"$qov_SECENV_DIR\" >> "
                       "\"$0\"; stat -f -c %T \"$qov_SECENV_DIR\" >> \"$0\"; printf %s \"$FOO\"; " +
                           c.tail,
                       seen});
    EXPECT_EQ(r.status, c.status) << c.tail << r.err;
    EXPECT_EQ(r.out, "stored") << c.tail;
    EXPECT_EQ(r.err, "") << c.tail;
    std::string dir = testing::ReadFileOrEmpty(seen);
    dir = dir.substr(0, dir.find('\n'));
    // Without this check an empty path would pass the next one, as a path that is empty never
    // exists.
    ASSERT_FALSE(dir.empty()) << c.tail;
    EXPECT_FALSE(std::filesystem::exists(dir)) << c.tail << ": " << dir;
    // Mode 700 shuts other users out, and tmpfs keeps the files in memory instead of on a disk
    // file system.
    EXPECT_THAT(testing::ReadFileOrEmpty(seen), HasSubstr("\n700\ntmpfs\n")) << c.tail;
  }

  RunResult missing = Qov({"secenv", "exec", "-e", "dev", "--", "no-such-program-here"});
  // 127 is the shells' status for a command that was not found, so scripts can treat qov exec like
  // a shell.
  EXPECT_EQ(missing.status, 127);
  EXPECT_THAT(missing.err, HasSubstr(" no-such-program-here: command not found\n"));
}

TEST_P(SecenvCommandsTest, SignalsReachTheCommandAndTheDirectoryStillGoes) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "FOO"}, "stored").status, 0);
  // Ctrl-C on the terminal reaches the command, which decides how to end.
  {
    std::vector<std::string> argv = {
        QovBinary(),
        "secenv",
        "exec",
        "-e",
        "dev",
        "--",
        "sh",
        "-c",
        "echo \"$qov_SECENV_DIR\" > \"$0\"; trap 'echo got-int; exit 5' INT; echo ready; "
        "while :; do sleep 0.05; done",
        Dir("tty-dir")};
    testing::PtySession pty(keyring_->Wrap(argv), sb_.env(), "");
    // The command prints ready after setting its trap. A Ctrl-C typed earlier could end the shell
    // by default and the status would not be 5.
    ASSERT_TRUE(pty.WaitFor("ready"));
    // The terminal turns this byte into SIGINT for its foreground process group. Status 5 comes
    // from the command's own trap, so qov has to wait for that ending and must not report an
    // interrupt of its own.
    pty.Type("\x03");
    EXPECT_EQ(pty.Finish(), 5) << pty.output();
    EXPECT_THAT(pty.output(), HasSubstr("got-int"));
    std::string dir = testing::ReadFileOrEmpty(Dir("tty-dir"));
    ASSERT_FALSE(dir.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.substr(0, dir.find('\n'))));
  }
  // SIGTERM sent to qov alone is passed on; qov ends as the command did.
  RunResult term = Script(
      "\"$0\" secenv exec -e dev -- sh -c 'echo \"$qov_SECENV_DIR\" > \"$0\"; exec sleep 30' "
      "\"$1\" & q=$!\n"
      "while [ ! -s \"$1\" ]; do sleep 0.05; done\n"
      "kill -TERM $q; wait $q; echo \"status=$?\"",
      {Dir("term-dir")});
  EXPECT_EQ(term.out, "status=143\n") << term.err;
  std::string dir = testing::ReadFileOrEmpty(Dir("term-dir"));
  ASSERT_FALSE(dir.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.substr(0, dir.find('\n'))));
}

// What the process listing and /proc show of a running qov: its own argument list and
// environment, never a value.
TEST_P(SecenvCommandsTest, NoValueInQovsArgumentsOrEnvironment) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "FOO"}, "s3cr3t-foo").status, 0);
  // exec: the command reads its parent's (qov's) files while qov waits for it.
  RunResult exec = Qov({"secenv", "exec", "-e", "dev", "--", "sh", "-c",
                        "cat /proc/$PPID/cmdline /proc/$PPID/environ | tr '\\0' '\\n'; "
                        "echo; echo child:$FOO"});
  EXPECT_EQ(exec.status, 0) << exec.err;
  EXPECT_THAT(exec.out, HasSubstr("secenv\nexec\n"));
  // Shows that the environment was really read; without it a failed cat would look like a clean
  // result.
  EXPECT_THAT(exec.out, HasSubstr("HOME="));
  // The script holds $FOO and not its value, so the one match is what the child printed.
  EXPECT_EQ(testing::Count(exec.out, "s3cr3t-foo"), 1) << exec.out;  // the child's echo only
  EXPECT_THAT(exec.out, HasSubstr("child:s3cr3t-foo"));
  ExpectNoSecret(exec.err, "exec");

  // set: read while qov holds the value it was given and waits for the end of its input.
  RunResult seen = Script(
      "mkfifo \"$1/in\" && { \"$0\" secenv set -e dev BAR < \"$1/in\" & q=$!; }\n"
      "exec 3> \"$1/in\"; printf 'multi line' >&3; sleep 0.3\n"
      "cat /proc/$q/cmdline /proc/$q/environ | tr '\\0' '\\n'; exec 3>&-; wait $q; echo "
      "status=$?",
      {sb_.dir().path()});
  // Proves that the listing came from the running set command, which gives the search for secrets
  // below its meaning.
  EXPECT_THAT(seen.out, HasSubstr("secenv\nset\n-e\ndev\nBAR\n"));
  EXPECT_THAT(seen.out, HasSubstr("status=0"));
  ExpectNoSecret(seen.out, "set");
  ExpectNoSecret(seen.err, "set");
  // The value arrived whole, so qov did have it to hold during the listing.
  EXPECT_EQ(Qov({"secenv", "get", "-e", "dev", "BAR"}).out, "multi line");
}

// The item holds a whole environment, so a set has to read it, change it and write it back. If two
// did that at once without excluding each other, the later write would drop the other's variable.
// In the first round both also race to create the environment.
TEST_P(SecenvCommandsTest, ParallelSetsLoseNothing) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    RunResult a, b;
    std::string n = std::to_string(round);
    // The thread writes b and the test writes a, and neither is read before the join. The
    // assertions have to come after it: leaving the function with the thread still joinable would
    // end the program.
    std::thread other([&] { b = Qov({"secenv", "set", "-e", "dev", "B" + n}, "b" + n); });
    a = Qov({"secenv", "set", "-e", "dev", "A" + n}, "a" + n);
    other.join();
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
  }
  // Looks after the last round for all 16 names, so a variable lost in any round is noticed.
  RunResult show = Qov({"secenv", "show", "-e", "dev"});
  for (int round = 0; round < kRounds; ++round) {
    std::string n = std::to_string(round);
    EXPECT_THAT(show.out, HasSubstr("  A" + n + " = ********\n"));
    EXPECT_THAT(show.out, HasSubstr("  B" + n + " = ********\n"));
  }
  EXPECT_EQ(Qov({"secenv", "get", "-e", "dev", "B3"}).out, "b3");
}

// Environments written before variables and files could be added read back as they are, and
// a change keeps the JSON layout.
TEST_P(SecenvCommandsTest, OlderItemsReadBackUnchanged) {
  const std::string made_by_init = R"({"name":"old","desc":"from init","vars":{},"files":{}})";
  // Differs from what set writes today in two ways: the kind is "text" instead of "variable", and
  // files is null instead of an empty map.
  const std::string vars_only =
      R"({"name":"vars","desc":"","vars":{"K":{"name":"K","kind":"text","desc":"","data":"dg=="}},"files":null})";
  Seed("old", made_by_init);
  Seed("vars", vars_only);
  EXPECT_EQ(Qov({"secenv", "show", "-e", "old"}).out,
            "Name: old\nDescription: from init\nVariables:\nFiles:\n");
  EXPECT_EQ(Qov({"secenv", "show", "-e", "vars"}).out,
            "Name: vars\nDescription: \nVariables:\n  K = ********\nFiles:\n");
  EXPECT_EQ(Qov({"secenv", "get", "-e", "vars", "K"}).out, "v");
  EXPECT_EQ(Qov({"secenv", "exec", "-e", "vars", "--", "sh", "-c", "printf %s \"$K\""}).out, "v");
  // Show, get and exec are readers: the items must be the same byte for byte, not rewritten in the
  // present form.
  EXPECT_EQ(Read("old"), made_by_init);
  EXPECT_EQ(Read("vars"), vars_only);

  // A map stored as null takes entries too.
  RunResult added = Qov({"secenv", "file", "add", "-e", "vars", "f", "/etc/hostname"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_THAT(Read("vars").value_or(""), HasSubstr(R"("files":{"f":{"name":"f","kind":"file")"));

  ASSERT_EQ(Qov({"secenv", "set", "-e", "old", "N"}, "x").status, 0);
  // The description given at init and the empty files map survive the change; just the new
  // variable is added.
  EXPECT_EQ(
      Read("old"),
      R"({"name":"old","desc":"from init","vars":{"N":{"name":"N","kind":"variable","desc":"","data":"eA=="}},"files":{}})");
}

TEST_P(SecenvCommandsTest, BadInputIsRefusedWithOneLineAndNothingChanges) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "KEPT"}, "s3cr3t-foo").status, 0);
  // A copy of the item from before the refusals, compared once after they have all run.
  const std::string kept = Read("dev").value_or("");
  // One byte above the limit of 16384.
  testing::WriteFile(Dir("big"), std::string(16385, 'x'));
  std::filesystem::create_directories(Dir("a-directory"));
  struct Case {
    std::vector<std::string> words;
    std::string input;
    std::string err;
  };
  // The NUL case gives its length, 12, because the literal would otherwise end at the NUL, and it
  // carries a secret so that the message is checked for it. In the second BIG case the value
  // before the line end fits exactly, but an x follows: a line end is dropped only as the last
  // byte, so nothing may be cut there to make the value fit.
  const Case cases[] = {
      {{"set", "1ABC"}, "v", "Invalid variable name \"1ABC\""},
      {{"set", "A-B"}, "v", "Invalid variable name \"A-B\""},
      {{"set", "A=B"}, "v", "Invalid variable name \"A=B\""},
      {{"set", ""}, "v", "Invalid variable name \"\""},
      {{"set", "NUL"}, std::string("bin\x01secret\0x", 12), "holds a NUL byte"},
      {{"set", "BIG"}, std::string(16385, 'v'), "longer than 16384 bytes"},
      // The byte after a full value's line end still counts: the value is not cut there.
      {{"set", "BIG"}, std::string(16384, 'v') + "\nx", "longer than 16384 bytes"},
      {{"file", "add", "../up", "/etc/hostname"}, "", "Invalid file name \"../up\""},
      {{"file", "add", ".", "/etc/hostname"}, "", "Invalid file name \".\""},
      {{"file", "add", "f", Dir("missing")}, "", "Cannot read the file: open " + Dir("missing")},
      {{"file", "add", "f", Dir("a-directory")}, "", "is a directory"},
      {{"file", "add", "f", Dir("big")}, "", "larger than 16384 bytes"},
      {{"get", "ABSENT"}, "", "has no variable \"ABSENT\""},
      {{"file", "rm", "absent"}, "", "has no file \"absent\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"secenv", "-e", "dev"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = Qov(words, c.input);
    std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << what;
    // One line exactly: a refusal gives its reason without a usage text or a second message after
    // it.
    EXPECT_EQ(testing::Count(r.err, "\n"), 1) << what << r.err;
    ExpectNoSecret(r.err, what);
  }
  EXPECT_EQ(Read("dev"), kept);

  // Bytes that are not UTF-8 are a value like any other: stored as Base64, given back as is.
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "RAW"}, "\xff\xfe").status, 0);
  EXPECT_EQ(Qov({"secenv", "get", "-e", "dev", "RAW"}).out, "\xff\xfe");
  // The largest file fits every store.
  testing::WriteFile(Dir("largest"), std::string(16384, 'y'));
  // Base64 turns 16384 bytes into 21848 characters, so the stored item is a good deal larger than
  // the file and each store has to take it.
  RunResult largest = Qov({"secenv", "file", "add", "-e", "other", "f", Dir("largest")});
  EXPECT_EQ(largest.status, 0) << largest.err;
  // The largest value too, its line end dropped.
  ASSERT_EQ(Qov({"secenv", "set", "-e", "third", "V"}, std::string(16384, 'v') + "\n").status, 0);
  EXPECT_EQ(Qov({"secenv", "get", "-e", "third", "V"}).out, std::string(16384, 'v'));
}

// Standard input that cannot be read (a directory) is reported in the system's words.
TEST_P(SecenvCommandsTest, UnreadableStandardInputIsReported) {
  // Opening a directory for reading works and the read then fails, so the error appears where the
  // value is taken in, after the command has started.
  RunResult set = Script("exec \"$0\" \"$@\" < /", {"secenv", "-e", "dev", "set", "V"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.out, "");
  // Just the end is compared, as the kernel keyring's warning may come before it.
  EXPECT_THAT(set.err, ::testing::EndsWith("Error reading the value: Is a directory\n"));
  RunResult init = Script("exec \"$0\" \"$@\" < /", {"secenv", "-e", "dev", "init"});
  EXPECT_EQ(init.status, 1);
  // Init writes its question and this error to standard output, unlike set, which reports on
  // standard error.
  EXPECT_EQ(init.out,
            "Enter a description for the secure environment\n"
            "Error reading input: Is a directory\n");
  EXPECT_EQ(Read("dev"), std::nullopt);
}

TEST_P(SecenvCommandsTest, AnItemThatIsNotJsonStopsEveryCommandAndStaysAsItWas) {
  // The broken text holds a secret, so a decode error that quoted its input would be caught.
  Seed("dev", "not json: s3cr3t-foo");
  // Readers and writers alike are here, delete -y included: an item that cannot be decoded is
  // neither replaced nor removed.
  const std::vector<std::vector<std::string>> commands = {
      {"set", "A"},
      {"unset", "A"},
      {"get", "A"},
      {"show"},
      {"file", "add", "f", "/etc/hostname"},
      {"file", "get", "f"},
      {"exec", "--", "true"},
      {"delete", "-y"},
  };
  for (const auto& command : commands) {
    std::vector<std::string> words = {"secenv", "-e", "dev"};
    words.insert(words.end(), command.begin(), command.end());
    // The input is there for set, which needs a value before it can get as far as storing one.
    RunResult r = Qov(words, "v");
    std::string what = ::testing::PrintToString(command);
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_THAT(r.err, HasSubstr("Failed to decode secure environment \"dev\": not valid JSON"))
        << what;
    ExpectNoSecret(r.err, what);
  }
  EXPECT_EQ(Read("dev"), "not json: s3cr3t-foo");
}

TEST_P(SecenvCommandsTest, CompletesNamesFromTheStoreWithoutCreatingAnything) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "API_KEY"}, "v").status, 0);
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "API_URL"}, "v").status, 0);
  ASSERT_EQ(Qov({"secenv", "file", "add", "-e", "dev", "cert.pem", "/etc/hostname"}).status, 0);
  ASSERT_EQ(Qov({"secenv", "set", "-e", "prod", "X"}, "v").status, 0);
  // A name holding a tab would be cut there by the shells: it is not offered.
  Seed("tab\tinside",
       R"({"name":"tab\tinside","desc":"","vars":{"A\tB":{"name":"A\tB","kind":"variable",)"
       R"("desc":"","data":""}}})");
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // The last word is the one being typed: empty offers every name, "API_" those that begin with
  // it. An unknown environment and one whose sole variable has a tab in its name offer nothing,
  // and the status is still 0, so the shell shows no error.
  const Case cases[] = {
      {{"secenv", "--env", ""}, "dev\nprod\n"},
      {{"secenv", "get", "-e", "d"}, "dev\n"},
      {{"secenv", "get", "-e", "dev", "API_"}, "API_KEY\nAPI_URL\n"},
      {{"secenv", "unset", "-e", "dev", ""}, "API_KEY\nAPI_URL\n"},
      {{"secenv", "file", "rm", "-e", "dev", ""}, "cert.pem\n"},
      {{"secenv", "file", "get", "-e", "dev", "c"}, "cert.pem\n"},
      {{"secenv", "get", "-e", "absent", ""}, ""},
      {{"secenv", "get", "-e", "tab\tinside", ""}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"__complete"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult r = Qov(words);
    std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, 0) << what;
    // The environments come in the store's order.
    EXPECT_EQ(Lines(r.out), Lines(c.out)) << what << r.out;
  }
  // Asking for completions must not create the environment that was named.
  EXPECT_EQ(Read("absent"), std::nullopt);
}

// What a script gets from show --json and list --json: names, descriptions and sizes as jq
// reads them back, whatever they hold, and never a value or a file's bytes.
TEST_P(SecenvCommandsTest, JsonShowsNamesAndDescriptionsNeverAValue) {
  // The raw literal keeps the JSON escapes, so the store holds quotes, a backslash, a tab, a line
  // end and control characters in escaped form, and reading them back tests both decoding and new
  // encoding.
  Seed("odd",
       R"({"name":"odd","desc":"say \"hi\" \\ tab\there\nnext \u0001 \u001b[31m caf\u00e9",)"
       R"("vars":{"API_KEY":{"name":"API_KEY","kind":"variable","desc":"the \"key\"\nsecond",)"
       R"("data":"czNjcjN0LWZvbw=="},"EMPTY":{"name":"EMPTY","kind":"variable","desc":"",)"
       R"("data":""}},"files":{"a\nb.pem":{"name":"a\nb.pem","kind":"file","desc":"cert",)"
       R"("data":"AP9iaW4Bc2VjcmV0Cg=="}}})");
  RunResult r = Qov({"secenv", "show", "-e", "odd", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectWarning(r, false);
  ExpectNoSecret(r.out, "show --json");
  // The plain search above would miss a value passed on in its stored form, so the Base64 texts
  // are looked for as well.
  EXPECT_THAT(r.out, Not(HasSubstr("czNjcjN0LWZvbw==")));
  EXPECT_THAT(r.out, Not(HasSubstr("AP9iaW4Bc2VjcmV0Cg==")));
  using std::string_literals::operator""s;
  // The "|" and "=" mark the edges of fields, so "EMPTY=|" proves that an empty description is
  // given as empty text. The 13 is the decoded size of the file, not the length of its Base64.
  EXPECT_EQ(testing::Jq(sb_,
                        ".name, \"|\", .description, \"|\", (.variables[] | .name, \"=\", "
                        ".description, \"|\"), (.files[] | .name, \"=\", .description, \"=\", "
                        "(.size | tostring))",
                        r.out),
            "odd|say \"hi\" \\ tab\there\nnext \x01 \x1b[31m caf\u00e9|API_KEY=the \"key\"\nsecond|"
            "EMPTY=|a\nb.pem=cert=13"s);
  // Lists the exact fields in the order written, where jq's keys would sort them. A field with the
  // data added later would fail here whatever it was called.
  EXPECT_EQ(testing::Jq(sb_,
                        "[keys_unsorted, (.variables[] | keys_unsorted), (.files[] | "
                        "keys_unsorted)] | tostring",
                        r.out),
            R"([["name","description","variables","files"],["name","description"],)"
            R"(["name","description"],["name","description","size"]])");

  // Nothing stored gives empty lists; the listing names every environment.
  ASSERT_EQ(Qov({"secenv", "init", "-e", "bare", "-d", "nothing yet"}).status, 0);
  r = Qov({"secenv", "show", "-e", "bare", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Empty lists, not null or a missing field, so a script can loop over them without a test.
  EXPECT_EQ(testing::Jq(sb_, "[.description, .variables, .files] | tostring", r.out),
            R"(["nothing yet",[],[]])");
  r = Qov({"secenv", "list", "-e", "bare", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Sorted because the store decides the order. The -e does not narrow the listing: odd is named
  // too.
  EXPECT_EQ(testing::Jq(sb_, "[.[].name] | sort | tostring", r.out), R"(["bare","odd"])");
  // Reduces the entries to their distinct field lists; a single ["name"] means that no entry
  // carries more.
  EXPECT_EQ(testing::Jq(sb_, "map(keys_unsorted) | unique | tostring", r.out), R"([["name"]])");

  // A failure leaves standard output empty for the script.
  r = Qov({"secenv", "show", "-e", "absent", "--json"});
  EXPECT_EQ(r.status, 1);
  // With nothing on standard output, a script cannot take a half-written object for an answer.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Secure environment \"absent\" does not exist"));
}

// The kernel keyring names a key with any bytes: a name that is not UTF-8 is listed with
// U+FFFD in its place.
TEST_P(SecenvCommandsTest, ListJsonHoldsANameThatIsNotUtf8) {
  if (GetParam() != Backend::kKernelKeyring) GTEST_SKIP() << "Secret Service names are UTF-8";
  // The byte \xe9 alone announces a longer sequence and so is not valid UTF-8. The name field is
  // "x" to show which name is listed: the key's, not the one inside the item.
  Seed("caf\xe9", R"({"name":"x","desc":"","vars":{},"files":{}})");
  RunResult r = Qov({"secenv", "list", "-e", "dev", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The one bad byte becomes one U+FFFD. The dev given with -e is listed as well, although this
  // test stored nothing under it.
  EXPECT_EQ(testing::Jq(sb_, "[.[].name] | sort | join(\"|\")", r.out), "caf\uFFFD|dev");
}

// Both stores go through the same cases, so a difference between them shows as one suite failing
// and the other passing; the last argument makes the store part of the test's name.
INSTANTIATE_TEST_SUITE_P(Stores, SecenvCommandsTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

}  // namespace
}  // namespace qov
