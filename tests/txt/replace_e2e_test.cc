/*
 * Runs the qov program's txt replace command as a child process and checks its exit status, both
 * output streams and the files it leaves. Plain cases pass an argument list and an input text to
 * Sandbox::Run, while those that need redirections, pipes or signals run a bash line through
 * RunProgram and reach the program as $Q, so SetEnv has to come before the run. Expected text is
 * written out in the tables, built by Repeat, or computed by perl over the same input. Failure
 * cases also look at the destination and the directory listing, since a failed run must not damage
 * a file or leave a temporary one behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/sandbox.h"

namespace {

using qov::testing::FileMode;
using qov::testing::kLogPrefix;
using qov::testing::Listing;
using qov::testing::QovBinary;
using qov::testing::ReadFileOrEmpty;
using qov::testing::RunResult;
using qov::testing::Sandbox;
using qov::testing::WriteFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Without -r the search text is literal, so "a.b axb" becomes "X axb". The replacement is literal
// even with --regex: "$1" is inserted as those two characters and not as the group. The binary
// case gives std::string a length of 4, because construction from a plain char pointer would stop
// at the leading NUL.
TEST(TxtReplace, ReplacesStandardInputOnStandardOutput) {
  struct Case {
    std::vector<std::string> words;
    std::string input, want;
  } cases[] = {
      {{"txt", "replace", "foo", "bar"}, "foo and foo", "bar and bar"},
      {{"txt", "replace", "-r", "[0-9]+", "N"}, "a1 b22 c333", "aN bN cN"},
      {{"txt", "replace", "--regex", "(a)", "$1"}, "a-a", "$1-$1"},
      {{"txt", "replace", "a.b", "X"}, "a.b axb", "X axb"},
      {{"txt", "repl", "x", "y"}, "xx", "yy"},
      {{"txt", "replace", "o", ""}, "foo\n", "f\n"},
      {{"txt", "replace", "--regex=false", "a.", "X"}, "a.ab", "Xab"},
      {{"txt", "replace", "\xff", "!"},
       std::string("\0\xff\xfe\0", 4),
       std::string("\0!\xfe\0", 4)},
      {{"txt", "replace", "foo", "bar"}, "", ""},
  };
  Sandbox sandbox;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunResult r = sandbox.Run(c.words, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
}

TEST(TxtReplace, NeedsExactlyTwoArguments) {
  Sandbox sandbox;
  RunResult r = sandbox.Run({"txt", "replace", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Error: accepts 2 arg(s), received 1"));
  EXPECT_THAT(r.err, HasSubstr("Usage:"));
}

// The old destination text is longer than the 16 bytes of output, so a destination that was
// overwritten without being cut would show its tail here. The source is read again at the end
// because only the destination may change.
TEST(TxtReplace, CopiesBetweenFiles) {
  Sandbox sandbox;
  std::string src = sandbox.Path("in.txt");
  std::string dst = sandbox.Path("out.txt");
  WriteFile(src, "one foo\ntwo foo\n");
  WriteFile(dst, "an older and much longer content that must disappear entirely\n");
  RunResult r = sandbox.Run({"txt", "replace", "--src", src, "-d", dst, "foo", "bar"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFileOrEmpty(dst), "one bar\ntwo bar\n");
  EXPECT_EQ(ReadFileOrEmpty(src), "one foo\ntwo foo\n");
}

// Each case names a destination that already holds text, or one that cannot be created, and "keep
// me" must survive all of them. The last case has two faults, a bad expression and a missing
// source; getting the expression's message shows which check runs first.
TEST(TxtReplace, ReportsFilesItCannotUseWithoutTouchingTheDestination) {
  Sandbox sandbox;
  std::string src = sandbox.Path("in.txt");
  std::string dst = sandbox.Path("out.txt");
  std::string missing = sandbox.Path("missing.txt");
  WriteFile(src, "foo");
  WriteFile(dst, "keep me");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string want_err;  // after the log prefix
  } cases[] = {
      {"missing source",
       {"txt", "replace", "-s", missing, "-d", dst, "foo", "bar"},
       "Failed to open source file: open " + missing + ": no such file or directory\n"},
      {"destination in a missing directory",
       {"txt", "replace", "-s", src, "-d", sandbox.Path("no/such/dir/out.txt"), "foo", "bar"},
       "Failed to create destination file: open " + sandbox.Path("no/such/dir/out.txt") +
           ": no such file or directory\n"},
      {"bad expression, checked before the source is opened",
       {"txt", "replace", "-r", "-s", missing, "-d", dst, "a(b", "x"},
       "Invalid regular expression \"a(b\": missing ): a(b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = sandbox.Run(c.words, "foo");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // MatchesRegex has to match the whole text, hence the trailing ".*" for the message after the
    // prefix.
    EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) + ".*"));
    // The log prefix takes the first 20 bytes. The min keeps substr from throwing when the program
    // printed less than that, so a missing message shows up as a failed comparison.
    EXPECT_EQ(r.err.substr(std::min<std::size_t>(r.err.size(), 20)), c.want_err);
    EXPECT_EQ(ReadFileOrEmpty(dst), "keep me");
  }
}

// These faults appear only once data is moving: opening /dev/full or a directory for reading
// succeeds, and the write or read then fails. printf '%05000d' 0 prints 5000 zeros, more than the
// 4096-byte window and output area. In the last case "ab" is expected on standard output, because
// the text before the comma is passed on even though the replacement after it does not fit.
TEST(TxtReplace, ReportsFailuresDuringTheCopy) {
  Sandbox sandbox;
  std::string dir = sandbox.Path("a-directory");
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string line;  // run by bash, qov as $Q
    std::string input;
    std::string want_err;  // after the log prefix
    std::string want_out;
  } cases[] = {
      {"full disk as destination", "$Q txt replace -d /dev/full a b", "abc",
       "Failed to replace text: write /dev/full: no space left on device\n", ""},
      {"full disk as standard output", "$Q txt replace a b > /dev/full", "abc",
       "Failed to replace text: write standard output: no space left on device\n", ""},
      {"source that cannot be read", "$Q txt replace -s " + dir + " a b", "",
       "Failed to replace text: read " + dir + ": is a directory\n", ""},
      {"search text longer than the window", "$Q txt replace \"$(printf '%05000d' 0)\" x",
       std::string(10000, '0'),
       "Failed to replace text: transform: short source buffer (the text to find is longer "
       "than the 4096-byte window)\n",
       ""},
      {"replacement longer than the output area", "$Q txt replace , \"$(printf '%05000d' 0)\"",
       "ab,cd",
       "Failed to replace text: transform: short destination buffer (the replacement is "
       "longer than the 4096-byte output area)\n",
       "ab"},
  };
  sandbox.SetEnv("Q", QovBinary());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = sandbox.RunProgram({"bash", "-c", c.line}, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.want_out);
    EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) + ".*"));
    EXPECT_EQ(r.err.substr(std::min<std::size_t>(r.err.size(), 20)), c.want_err);
  }
}

// All five lines read and write the same file, under different names or through standard input.
// The second "foo" lies beyond 20000 dots, several 4096-byte windows after the first, so a
// destination emptied or overwritten while the source is still being read would lose or spoil it.
TEST(TxtReplace, EditsAFileInPlaceWhateverItIsCalled) {
  struct Case {
    const char* name;
    std::string line;  // run by bash in the sandbox directory, qov as $Q
  } cases[] = {
      {"same path", "$Q txt replace -s data.txt -d data.txt foo bar"},
      {"another spelling", "$Q txt replace -s ./data.txt -d \"$PWD/sub/../data.txt\" foo bar"},
      {"through a symbolic link", "$Q txt replace -s data.txt -d link.txt foo bar"},
      {"standard input", "$Q txt replace -d data.txt foo bar < data.txt"},
      {"regular expression", "$Q txt replace -r -s data.txt -d data.txt 'f[o]+' bar"},
  };
  const std::string content = "foo " + std::string(20000, '.') + " foo";
  const std::string want = "bar " + std::string(20000, '.') + " bar";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes data.txt, so each needs a sandbox of its own.
    Sandbox sandbox;
    sandbox.SetEnv("Q", QovBinary());
    std::string data = sandbox.Path("data.txt");
    WriteFile(data, content, 0640);
    std::filesystem::create_directories(sandbox.Path("sub"));
    std::filesystem::create_symlink("data.txt", sandbox.Path("link.txt"));
    // Taken after the directory and the link are made, so that the comparison after the run shows
    // only what the run itself added or removed, such as a temporary file.
    auto before = Listing(sandbox.dir().path());

    RunResult r = sandbox.RunProgram({"bash", "-c", c.line});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileOrEmpty(data), want);
    EXPECT_EQ(FileMode(data), 0640u);
    // Writing to link.txt must change the file it points to; replacing the link itself by a
    // regular file would pass the content check in the link case but fail this one or the check of
    // data.txt.
    EXPECT_TRUE(std::filesystem::is_symlink(sandbox.Path("link.txt")));
    EXPECT_EQ(Listing(sandbox.dir().path()), before);
  }
}

// The comma at offset 1 asks for a 5000-byte replacement, which cannot fit the output area, so the
// run fails with almost all of the file still to be processed. The content and the listing must
// then be the same as before.
TEST(TxtReplace, InPlaceEditThatFailsLeavesTheFileAsItWas) {
  Sandbox sandbox;
  std::string data = sandbox.Path("data.txt");
  const std::string content = "a,b" + std::string(10000, '.');
  WriteFile(data, content, 0600);
  auto before = Listing(sandbox.dir().path());
  RunResult r =
      sandbox.Run({"txt", "replace", "-s", data, "-d", data, ",", std::string(5000, 'R')});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to replace text: transform: short destination buffer"));
  EXPECT_EQ(ReadFileOrEmpty(data), content);
  EXPECT_EQ(Listing(sandbox.dir().path()), before);
}

// Both names start as one inode, so writing into it would change the source as well. The two
// different texts at the end show that the destination name now leads to a separate file.
TEST(TxtReplace, HardLinkedDestinationGetsTheOutputAndTheSourceKeepsItsText) {
  Sandbox sandbox;
  std::string src = sandbox.Path("data.txt");
  std::string dst = sandbox.Path("hard.txt");
  WriteFile(src, "foo foo");
  std::filesystem::create_hard_link(src, dst);
  RunResult r = sandbox.Run({"txt", "replace", "-s", src, "-d", dst, "foo", "bar"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileOrEmpty(dst), "bar bar");
  EXPECT_EQ(ReadFileOrEmpty(src), "foo foo");
}

// With 'fo+' the bytes "fo" are already a match when the next "o" has not arrived yet. Replacing
// at once would give "baro", so a match that touches the end of the input so far has to wait for
// more bytes or the end of input.
TEST(TxtReplace, ReplacesAcrossReadsOfASlowStandardInput) {
  // One byte at a time with pauses, so that each occurrence reaches qov over several reads.
  struct Case {
    std::string args;
    std::string want;
  } cases[] = {
      {"foo bar", "xx bar bar yy"},
      {"-r 'fo+' bar", "xx bar bar yy"},
  };
  Sandbox sandbox;
  sandbox.SetEnv("Q", QovBinary());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = sandbox.RunProgram(
        {"bash", "-c",
         "s='xx foo foo yy'; for ((i = 0; i < ${#s}; i++)); do printf %s \"${s:i:1}\"; "
         "sleep 0.02; done | $Q txt replace " +
             c.args});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }
}

// Repeats `unit` until the text is `size` bytes long, cut there.
std::string Repeat(const std::string& unit, std::size_t size) {
  // Repeat("ab", 5) grows to "ababab" and is cut to "ababa". The unit must not be empty when size
  // is above zero, or the loop would never end.
  std::string out;
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

// An anchor must refer to the whole input and not to one window: "^a" over 40000 letters may
// replace only the first, though every later window starts with an "a" too. Perl's spelling
// differs where its meaning does: its "$" also matches before a final newline, so RE2's "a$" is
// compared with "a\z".
TEST(TxtReplace, AnchorsAndBoundariesGiveWhatPerlGivesOverTheWholeInput) {
  // Units of odd lengths put every byte of them at some window's edge in a 40 kB text.
  struct Case {
    const char* re2;   // as given to qov
    const char* perl;  // the same expression for perl, which reads the whole input at once
    std::string input;
    const char* replacement;
  } cases[] = {
      {"^a", "\\Aa", std::string(40000, 'a'), "X"},
      {"\\Aa", "\\Aa", std::string(40000, 'a'), "X"},
      {"a$", "a\\z", std::string(40000, 'a'), "X"},
      {"a\\z", "a\\z", std::string(40000, 'a'), "X"},
      {"(?m)^[a-z]", "(?m)^[a-z]", Repeat("ab cd\nef\n\nxyz_1 ", 40000), "X"},
      {"(?m)[a-z]$", "(?m)[a-z]$", Repeat("ab cd\nef\n\nxyz_1 ", 40000), "X"},
      {"\\bfoo", "\\bfoo", Repeat("foo xfoo 9foo _foo.foo\n", 40000), "X"},
      {"foo\\b", "foo\\b", Repeat("foo foox foo9 foo_ foo.\n", 40000), "X"},
      {"\\Bo+\\B", "\\Bo+\\B", Repeat("foo xfoox oo boo\n", 40000), "X"},
      {"\\b", "\\b", Repeat("ab c_9 d\n.e ", 40000), "|"},
      {"\\B", "\\B", Repeat("ab c_9 d\n.e ", 40000), "|"},
      {"(?m)$", "(?m)$", Repeat("line\n\nx\n", 40000), "|"},
      {"[a-z]+", "[a-z]+", Repeat("word\n", 40000), "W"},
  };
  Sandbox sandbox;
  sandbox.SetEnv("Q", QovBinary());
  sandbox.SetEnv("LC_ALL", "C");
  const std::string input = sandbox.Path("in.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.re2);
    WriteFile(input, c.input);
    // The expressions travel in environment variables, so their backslashes and dollar signs reach
    // perl and qov without another round of shell quoting.
    sandbox.SetEnv("RE", c.re2);
    sandbox.SetEnv("PERLRE", c.perl);
    sandbox.SetEnv("NEW", c.replacement);
    // -0777 makes perl take the file as one record, and the /a flag keeps \b and \w to ASCII, as
    // in RE2.
    RunResult want =
        sandbox.RunProgram({"bash", "-c", "perl -0777 -pe 's/$ENV{PERLRE}/$ENV{NEW}/ga' in.txt"});
    ASSERT_EQ(want.status, 0) << want.err;
    // An expression that replaced nothing would make the comparison below pass without testing
    // anything.
    ASSERT_NE(want.out, c.input);
    // Read from the file in 4096-byte reads, and from a pipe in uneven ones.
    for (const char* feed : {"< in.txt", "< <(dd if=in.txt bs=999 status=none)"}) {
      RunResult got = sandbox.RunProgram(
          {"bash", "-c", "$Q txt replace -r \"$RE\" \"$NEW\" " + std::string(feed)});
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.err, "");
      // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 40 kB or more;
      // only the sizes are shown.
      EXPECT_TRUE(got.out == want.out) << feed << ": outputs of " << got.out.size() << " and "
                                       << want.out.size() << " bytes differ";
    }
  }
}

// The scan that finds where a match may begin comes from vectorscan, opened when first needed:
// where it cannot be opened, RE2 alone serves, silently and with the same output.
TEST(TxtReplace, ExpressionsNeedNoVectorscan) {
  // Only "foo(" matches in each unit: "bar_baz" is followed by a space, and the last parenthesis
  // comes after a byte outside the class. Four bytes become the single "N", so each unit shrinks
  // by 3, which is where substr(5) and unit.size() - 3 come from.
  Sandbox sandbox;
  const std::string unit = "foo(x) bar_baz ( \xC3\xA9t\xC3\xA9(\n";
  const std::string input = Repeat(unit, 60000 * unit.size());
  const std::string want = Repeat("Nx" + unit.substr(5), 60000 * (unit.size() - 3));
  // From a file: the output of a large input would fill the pipe before the input is all sent.
  WriteFile(sandbox.Path("in.txt"), input);
  sandbox.SetEnv("Q", QovBinary());
  sandbox.SetEnv("IN", sandbox.Path("in.txt"));
  const std::string run = "exec \"$Q\" txt replace -r '[A-Za-z_]+\\(' N < \"$IN\"";
  RunResult with = sandbox.RunProgram({"bash", "-c", run});
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_TRUE(with.out == want);
  // In a mount namespace of its own, the library is an empty file.
  RunResult without = sandbox.RunProgram(
      {"unshare", "-rm", "bash", "-c",
       "lib=$(realpath \"$(ldconfig -p | sed -n 's/^\\s*libhs.so.5 .*=> //p' | head -n 1)\") && "
       "mount --bind /dev/null \"$lib\" && " +
           run});
  // A failure without any output is taken to mean that the namespace, the library lookup or the
  // mount did not work, as the && chain then stops before qov starts. Once there is output, qov
  // did run, and its failure is left to the checks below.
  if (without.status != 0 && without.out.empty())
    GTEST_SKIP() << "no mount namespace: " << without.err;
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.err, "");
  EXPECT_TRUE(without.out == want);
}

// A warning depends on the length of a match, not of the input: 20000 bytes without a match, or
// 100000 bytes full of short ones, stay silent. In the "a+b" case the 5000 letters give no match
// until the final "b" arrives, by which time the start of the match is more than 2048 bytes back.
TEST(TxtReplace, WarnsOnceWhenAMatchIsLongerThanTheLimit) {
  struct Case {
    const char* name;
    std::string args;
    std::string input;
    bool warns;
  } cases[] = {
      {"a match in hand reaches the held-back tail", "-r 'a+' X", std::string(20000, 'a'), true},
      {"a match completed only by a later window", "-r 'a+b' X", std::string(5000, 'a') + "b",
       true},
      {"short matches", "-r '[0-9]+' N", Repeat("ab 12 345\n", 100000), false},
      {"long text without a match", "-r 'x+' N", std::string(20000, 'a'), false},
      {"a literal is never split", "aaaa X", std::string(20000, 'a'), false},
  };
  Sandbox sandbox;
  sandbox.SetEnv("Q", QovBinary());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = sandbox.RunProgram({"bash", "-c", "$Q txt replace " + c.args}, c.input);
    EXPECT_EQ(r.status, 0);
    if (c.warns) {
      // The pattern must cover all of standard error, so a second warning would fail it, although
      // 20000 letters pass the 2048-byte limit several times over.
      EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) +
                                      "Warning: matches longer than 2048 bytes are split at that "
                                      "limit and may be left partly unreplaced\n"));
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace

TEST(TxtReplace, FullDiskKeepsWhatWasWrittenBeforeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Sandbox sandbox;
  qov::testing::TempDir disk;
  if (::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  // Declared after the TempDir, so it is destroyed first and the tmpfs is detached before the
  // directory under it is removed. It also runs when an assertion or a skip leaves the test early.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk.path()};

  // Three times the room, in lines that each hold a replacement.
  std::string input = Repeat("a foo line of text\n", 3 << 20);
  // "foo" and "bar" have the same length, so the expected output is also three times what the disk
  // holds.
  std::string want = Repeat("a bar line of text\n", 3 << 20);
  std::string in = sandbox.Path("in.txt");
  WriteFile(in, input);
  std::string out = disk / "out.txt";
  sandbox.SetEnv("Q", QovBinary());
  sandbox.SetEnv("IN", in);
  sandbox.SetEnv("OUT", out);
  struct Case {
    const char* name;
    std::string line;  // run by bash
    std::string target;
  } cases[] = {
      {"destination file", "$Q txt replace -s \"$IN\" -d \"$OUT\" foo bar", out},
      {"standard output", "$Q txt replace foo bar < \"$IN\" > \"$OUT\"", "standard output"},
      {"through a pipe", "cat \"$IN\" 2>/dev/null | $Q txt replace -r 'f[o]+' bar > \"$OUT\"",
       "standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = sandbox.RunProgram({"bash", "-c", c.line});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(std::min<std::size_t>(r.err.size(), 20)),
              "Failed to replace text: write " + c.target + ": no space left on device\n");
    std::string got = ReadFileOrEmpty(out);
    // At least half of the 1 MiB disk must have been filled, so output that was ready before the
    // failure is kept rather than thrown away. The exact size depends on the file system's own use
    // of space, hence a lower bound and a prefix check.
    EXPECT_GT(got.size(), 512u << 10);
    EXPECT_TRUE(got == want.substr(0, got.size()))
        << "the destination is not a prefix of the output";
    // Gives the space back; the next case, and the in-place edit after the loop, need an empty
    // disk.
    std::filesystem::remove(out);
  }

  // In place: the file keeps its text and no temporary file stays behind.
  std::string data = disk / "data.txt";
  // 600 KiB fits the 1 MiB disk once but not twice, so the edit runs out of room while writing its
  // new copy next to the original.
  WriteFile(data, input.substr(0, 600 << 10));
  RunResult r = sandbox.Run({"txt", "replace", "-s", data, "-d", data, "foo", "bar"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("no space left on device"));
  EXPECT_TRUE(ReadFileOrEmpty(data) == input.substr(0, 600 << 10));
  EXPECT_EQ(Listing(disk.path()), std::vector<std::string>{"data.txt"});
}

TEST(TxtReplace, PassesOnWhatItHasBeforeWaitingForInput) {
  // The writer keeps the pipe open while the output is looked at: the replaced start of the
  // input must be out by then, not held back for a larger write; only the end that may begin an
  // occurrence waits.
  Sandbox sandbox;
  sandbox.SetEnv("Q", QovBinary());
  // Opening a FIFO waits for the other side, so qov has to start in the background before
  // descriptor 3 is opened for writing. The loop waits at most 400 times 0.05 seconds, about 20
  // seconds, for the first output. Closing descriptor 3 is what gives qov its end of input.
  RunResult r = sandbox.RunProgram(
      {"bash", "-c",
       "mkfifo in; $Q txt replace foo X < in > out & exec 3> in; printf 'foo bar\\nfo' >&3; "
       "for ((i = 0; i < 400; i++)); do [[ -s out ]] && break; sleep 0.05; done; "
       "cat out; echo '|'; exec 3>&-; wait; cat out"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text before "|" was out while the pipe was still open; the "fo" that might have become
  // "foo" appears only after the close, unreplaced.
  EXPECT_EQ(r.out, "X bar\n|\nX bar\nfo");
}

// Ten million bytes are far more than a pipe holds, so qov still has output to write when head
// leaves. env sets the signal's handling explicitly because an ignored SIGPIPE is inherited by
// child programs, and the result would otherwise depend on how the tests were started.
TEST(TxtReplace, ClosedPipeEndsTheRunAsBefore) {
  // The reader goes away after one byte, with output still buffered: the next write ends the
  // run, killed by SIGPIPE or, where that is ignored, with the write's error.
  struct Case {
    const char* signal;  // how env starts qov
    std::string want_out;
    std::string want_err;  // after the log prefix
  } cases[] = {
      {"--default-signal=PIPE", "n 141\n", ""},
      {"--ignore-signal=PIPE", "n 1\n",
       "Failed to replace text: write standard output: broken pipe\n"},
  };
  Sandbox sandbox;
  sandbox.SetEnv("Q", QovBinary());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    // PIPESTATUS[2] is the third command of the pipeline, env and then qov in its place. Death by
    // SIGPIPE, signal 13, is reported as 128 + 13 = 141, which follows the single "n" that head
    // let through.
    RunResult r = sandbox.RunProgram(
        {"bash", "-c",
         "yes 2>/dev/null | head -c 10000000 2>/dev/null | env " + std::string(c.signal) +
             " $Q txt replace y n | head -c 1; echo \" ${PIPESTATUS[2]}\""});
    EXPECT_EQ(r.out, c.want_out);
    EXPECT_EQ(r.err.substr(std::min<std::size_t>(r.err.size(), 20)), c.want_err);
  }
}
