// txt replace beyond one stream: in-place edits of many files, previews as unified diffs, groups
// expanded in the replacement, and destinations that are not regular files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

// The logger's lines without their time stamps.
std::string Unstamped(const std::string& err) {
  std::string out;
  std::size_t start = 0;
  // Cuts err into lines and drops 20 bytes from the front of each. A last line without a line
  // break is handled too: end then becomes err.size(), so start still moves on and the loop stops.
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(start, end - start);
    // The prefix is matched before it is cut off. Otherwise a line without one would lose the
    // first 20 bytes of its message, and the failure would show up only as a puzzling difference
    // in text.
    EXPECT_THAT(line, MatchesRegex(std::string(kLogPrefix) + ".*"));
    // substr throws when its start lies past the end of the string, so the start is held to the
    // line's length. A line shorter than 20 bytes then adds nothing.
    out += line.substr(std::min<std::size_t>(line.size(), 20));
    start = end;
  }
  return out;
}

// GoogleTest builds a new fixture for each TEST_F, so tests share no files or environment. Cases
// inside one test do share sandbox_, and a table whose cases change files has to write them again
// or use a sandbox per case.
class TxtReplaceEdit : public ::testing::Test {
 protected:
  TxtReplaceEdit() { sandbox_.SetEnv("Q", QovBinary()); }
  // Goes through bash because the tests need redirections, process substitution, background jobs
  // and ulimit. The status is that of the whole line, so in a pipeline the last command decides
  // it.
  RunResult Bash(const std::string& line, const std::string& input = "") {
    return sandbox_.RunProgram({"bash", "-c", line}, input);
  }
  Sandbox sandbox_;
};

// The content shows how often a file was edited. One pass of foo to foofoo over "foo 1 foo\n"
// gives "foofoo 1 foofoo\n"; a second pass would give "foofoofoofoo 1 foofoofoofoo\n". The modes
// and the listing are compared as well, since replacing a file by a new one could lose either.
TEST_F(TxtReplaceEdit, InPlaceEditsEveryFileNamedOnce) {
  struct Case {
    const char* name;
    std::string line;  // run by bash in the sandbox directory
    // Content by file name. A file left out here is not compared, so a case should list the
    // untouched neighbours it cares about.
    std::map<std::string, std::string> want;
  } cases[] = {
      {"two files",
       "$Q txt replace -i foo bar a.txt b.txt",
       {{"a.txt", "bar 1 bar\n"}, {"b.txt", "2 bar"}, {"c.txt", "foo 3"}}},
      {"flags after the files",
       "$Q txt replace foo bar a.txt c.txt --in-place",
       {{"a.txt", "bar 1 bar\n"}, {"b.txt", "2 foo"}, {"c.txt", "bar 3"}}},
      // Replacing foo by foofoo shows a second pass over the same file.
      {"the same file named twice and through a link",
       "$Q txt replace -i foo foofoo a.txt ./a.txt link.txt",
       {{"a.txt", "foofoo 1 foofoo\n"}, {"b.txt", "2 foo"}}},
      // Each name gets a file of its own, as the atomic replacement of one breaks the link.
      {"a hard link named beside its file",
       "$Q txt replace -i foo X b.txt hard.txt",
       {{"b.txt", "2 X"}, {"hard.txt", "2 X"}}},
      {"an expression",
       "$Q txt replace -r -i '[0-9]' N a.txt b.txt",
       {{"a.txt", "foo N foo\n"}, {"b.txt", "N foo"}}},
      {"a file without a match", "$Q txt replace -i nothing X c.txt", {{"c.txt", "foo 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides nothing the case needs from the fixture, but gives it files of its own: the edits of
    // one case would otherwise be the input of the next.
    Sandbox sandbox;
    sandbox.SetEnv("Q", QovBinary());
    // The two files get different modes, so the checks below can tell whether an edited file keeps
    // its own mode or is given a common one.
    WriteFile(sandbox.Path("a.txt"), "foo 1 foo\n", 0640);
    WriteFile(sandbox.Path("b.txt"), "2 foo", 0600);
    WriteFile(sandbox.Path("c.txt"), "foo 3");
    // The target is relative and is resolved from the link's own directory, so link.txt leads to
    // the a.txt beside it.
    std::filesystem::create_symlink("a.txt", sandbox.Path("link.txt"));
    // Both names start out as one file. Editing one by renaming a new file over it leaves the
    // other name on the old content, which is why the hard link case expects an edit under both
    // names.
    std::filesystem::create_hard_link(sandbox.Path("b.txt"), sandbox.Path("hard.txt"));
    auto before = Listing(sandbox.dir().path());
    RunResult r = sandbox.RunProgram({"bash", "-c", c.line});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (const auto& [file, content] : c.want) {
      EXPECT_EQ(ReadFileOrEmpty(sandbox.Path(file)), content) << file;
    }
    EXPECT_EQ(FileMode(sandbox.Path("a.txt")), 0640u);
    EXPECT_EQ(FileMode(sandbox.Path("b.txt")), 0600u);
    // An edit through the link has to reach its target. Renaming a new file over the link's own
    // name would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(sandbox.Path("link.txt")));
    // The same names as before the run, so no temporary file stays behind.
    EXPECT_EQ(Listing(sandbox.dir().path()), before);
  }
}

// good.txt could be edited in the cases that name it with a bad file, and it stands first in some
// and later in others. It must hold "foo" after all of them, so the names have to be checked
// before the first edit is made.
TEST_F(TxtReplaceEdit, InPlaceRefusesFilesItCannotEditAndChangesNothing) {
  WriteFile(sandbox_.Path("good.txt"), "foo");
  WriteFile(sandbox_.Path("ro.txt"), "foo", 0444);
  ASSERT_EQ(::mkfifo(sandbox_.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(sandbox_.Path("dir"));
  struct Case {
    const char* name;
    std::string line;
    std::string want_err;  // after the time stamps
  } cases[] = {
      {"missing file", "$Q txt replace -i foo bar good.txt missing.txt",
       "Failed to replace text in place: open missing.txt: no such file or directory\n"},
      {"read-only file", "$Q txt replace -i foo bar ro.txt good.txt",
       "Failed to replace text in place: refusing to replace ro.txt: the file is read-only\n"},
      // Would block for ever if it were opened for reading.
      {"FIFO", "$Q txt replace -i foo bar good.txt fifo",
       "Failed to replace text in place: refusing to replace fifo: not a regular file\n"},
      {"device", "$Q txt replace -i foo bar good.txt /dev/null",
       "Failed to replace text in place: refusing to replace /dev/null: not a regular file\n"},
      {"directory", "$Q txt replace -i foo bar dir good.txt",
       "Failed to replace text in place: open dir: is a directory\n"},
      {"two bad files, one line each", "$Q txt replace -i foo bar missing.txt good.txt ro.txt",
       "Failed to replace text in place: open missing.txt: no such file or directory\n"
       "Failed to replace text in place: refusing to replace ro.txt: the file is read-only\n"},
      {"--src beside the files", "$Q txt replace -i -s good.txt foo bar good.txt",
       "--in-place edits the files named after OLD and NEW; it takes no --src or --dst\n"},
      {"--expand without --regex", "$Q txt replace -i --expand foo '$1' good.txt",
       "--expand needs --regex: a literal replacement has no groups\n"},
  };
  // Taken once for the whole table: no case may change anything, so the cases can share the files.
  auto before = Listing(sandbox_.dir().path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // If qov hangs, timeout ends it and returns 124, which fails the status check instead of
    // blocking the test run.
    RunResult r = Bash("timeout 10 " + c.line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Unstamped(r.err), c.want_err);
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("good.txt")), "foo");
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("ro.txt")), "foo");
    EXPECT_EQ(Listing(sandbox_.dir().path()), before);
  }

  // Two arguments are just OLD and NEW, with no file to edit. This message begins with "Error:"
  // and not with the logger's prefix, so it is searched for in r.err without going through
  // Unstamped.
  RunResult r = Bash("$Q txt replace -i foo bar");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              HasSubstr("Error: accepts OLD, NEW and at least one file with --in-place, received "
                        "2 arg(s)"));
}

// Under `ulimit -f 64` (KiB) a write past 64 KiB fails with EFBIG instead of killing qov with
// SIGXFSZ, and is reported like any write error, leaving no temporary file.
TEST_F(TxtReplaceEdit, AWriteOverTheFileSizeLimitFailsCleanly) {
  // 4 + 102400 = 102404 bytes, well over the limit of 65536. The foo stands at the very start and
  // bar is as long, so the output is over the limit too, and a file that was partly overwritten
  // would show the change in its first bytes.
  const std::string big = "foo\n" + std::string(100 << 10, '.');
  struct Case {
    const char* name;
    std::string line;
    std::string want_err;
    std::map<std::string, std::string> want;  // files' contents afterwards
  } cases[] = {
      {"in place over the limit, a smaller file still edited",
       "$Q txt replace -i foo bar small.txt big.txt",
       "Failed to replace text in place: write big.txt: file too large\n",
       {{"small.txt", "bar"}, {"big.txt", big}}},
      {"--src and --dst the same file",
       "$Q txt replace -s big.txt -d big.txt foo bar",
       "Failed to replace text: write big.txt: file too large\n",
       {{"big.txt", big}}},
      {"another destination",
       "$Q txt replace -s big.txt -d out.txt foo bar",
       "Failed to replace text: write out.txt: file too large\n",
       {{"big.txt", big}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, as the first one turns small.txt into "bar".
    WriteFile(sandbox_.Path("small.txt"), "foo");
    WriteFile(sandbox_.Path("big.txt"), big);
    // Removing a file that does not exist is no error, so this also serves the cases that never
    // had an out.txt.
    std::filesystem::remove(sandbox_.Path("out.txt"));
    auto before = Listing(sandbox_.dir().path());
    // The limit is set inside the bash started for this case. It holds for that shell and the qov
    // it starts, not for the test process, which goes on writing big.txt in full.
    RunResult r = Bash("ulimit -f 64; " + c.line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Unstamped(r.err), c.want_err);
    for (const auto& [file, content] : c.want) {
      // Compares inside EXPECT_TRUE so that a failure does not print 100 KiB of text.
      EXPECT_TRUE(ReadFileOrEmpty(sandbox_.Path(file)) == content) << file << " changed";
    }
    // Erasing a name that is not in the list does nothing, so one comparison fits all three cases,
    // with or without an out.txt.
    auto after = Listing(sandbox_.dir().path());
    std::erase(after, "out.txt");  // what was written stays, as on any failed copy
    EXPECT_EQ(after, before);
  }
}

// The expected text is not written out but comes from diff -u, run on the file and on what a plain
// replace makes of it. The preview has to match it byte for byte, including hunk ranges and the
// marks for a missing last line break.
TEST_F(TxtReplaceEdit, PreviewPrintsWhatDiffPrintsAndWritesNothing) {
  // Numbered lines, so that a change is never ambiguous in where it goes.
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string content;
    std::string args;
  } cases[] = {
      {"a change in the first line", lines, "'line 1\n' first"},
      {"a change in the last line", lines, "'line 30' last"},
      {"changes six lines apart share a hunk", lines, "-r 'line (3|10)\\b' X"},
      {"changes seven lines apart get a hunk each", lines, "-r 'line (3|11)\\b' X"},
      {"a replacement that adds lines", lines, "'line 15\n' 'a\nb\nc\n'"},
      {"a replacement that joins lines", lines, "-r '(line 1[0-9])\\n' 'J '"},
      {"lines removed", lines, "-r 'line 2[0-9]\\n' ''"},
      {"a last line without a line break gets one", "a\nb\nc", "c 'c\n'"},
      {"a line break taken from the last line", "a\nb\nc\n", "'c\n' c"},
      {"a file emptied", "only\n", "'only\n' ''"},
      {"an empty file filled", "", "'' x"},
      {"every line changed", lines, "line LINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(sandbox_.Path("f.txt"), c.content);
    // Both sides get the same label, as diff would otherwise print the names and times of the file
    // and of the substituted pipe in its header.
    RunResult want =
        Bash("diff -u --label f.txt --label f.txt f.txt <($Q txt replace " + c.args + " < f.txt)");
    // diff returns 1 when the inputs differ and 0 when they are equal. Only the case with an empty
    // search text expects 0: such a search replaces nothing, so the empty file stays empty.
    ASSERT_EQ(want.status, c.args == "'' x" ? 0 : 1) << want.err;
    RunResult got = Bash("$Q txt replace --preview -i " + c.args + " f.txt");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("f.txt")), c.content);
  }
}

// The preview cannot be compared with diff's output here, since two correct diffs may choose
// different lines. It is applied with patch instead, and the patched copy is compared with what
// the real replacement writes.
TEST_F(TxtReplaceEdit, PreviewOfManyChangesAppliesWithPatch) {
  // Repeated lines make many equally short diffs; whichever is printed must turn the file into
  // what the replacement writes.
  std::string repeated;
  // "delta foo" also ends in foo, so deleting "foo\n" joins "delta " to the line after it, while
  // "foo bar" stays whole.
  const char* words[] = {"alpha", "beta", "foo", "gamma", "foo bar", "", "delta foo"};
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    // A fixed generator, so every run tests the same text. Unsigned overflow wraps by definition,
    // and the upper half is used because the low bits of such a generator repeat quickly. With
    // 32-bit unsigned the first step from 7 gives 3429651764; shifted by 16 that is 52332, which 7
    // divides, so the first word is "alpha".
    seed = seed * 1103515245 + 12345;
    repeated += std::string(words[(seed >> 16) % 7]) + "\n";
  }
  // Every line changed, past the point where the search for a shortest diff gives up.
  std::string distinct;
  for (int i = 0; i < 20000; ++i) distinct += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::string args;
  } cases[] = {
      {"scattered changes among repeated lines", repeated, "-r 'foo\\n(alpha\\n)?' ''"},
      {"every line of a long file", distinct, "line LINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(sandbox_.Path("f.txt"), c.text);
    // The && chain stops at the first command that fails, and cmp ends the last pipeline, so
    // status 0 means that the preview, patch and the comparison all succeeded. patch is given
    // g.txt by name and does not depend on the names in the diff; f.txt must stay as it was, for
    // the second replacement reads it.
    RunResult r = Bash("$Q txt replace --preview -i " + c.args + " f.txt > f.diff && " +
                       "cp f.txt g.txt && patch -s g.txt f.diff && " + "$Q txt replace " + c.args +
                       " < f.txt | cmp - g.txt");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFileOrEmpty(sandbox_.Path("f.txt")) == c.text);
  }
}

// The wanted text is spelled out to fix the headers: standard input is called "-", and with --src
// both names are the source, never --dst. A range of one line is written without its count, as in
// "@@ -1 +1 @@" for b.txt. keep.txt has no match and adds no output at all, not even a header.
TEST_F(TxtReplaceEdit, PreviewOfAStreamOrManyFiles) {
  WriteFile(sandbox_.Path("a.txt"), "x\nfoo\n");
  WriteFile(sandbox_.Path("b.txt"), "foo\n");
  WriteFile(sandbox_.Path("keep.txt"), "keep me");
  struct Case {
    const char* name;
    std::string line;
    std::string want;
  } cases[] = {
      {"standard input", "$Q txt replace --preview foo bar < a.txt",
       "--- -\n+++ -\n@@ -1,2 +1,2 @@\n x\n-foo\n+bar\n"},
      {"--src, with --dst left alone", "$Q txt replace --preview -s a.txt -d keep.txt foo bar",
       "--- a.txt\n+++ a.txt\n@@ -1,2 +1,2 @@\n x\n-foo\n+bar\n"},
      {"two files, one diff each", "$Q txt replace --preview -i foo bar a.txt keep.txt b.txt",
       "--- a.txt\n+++ a.txt\n@@ -1,2 +1,2 @@\n x\n-foo\n+bar\n"
       "--- b.txt\n+++ b.txt\n@@ -1 +1 @@\n-foo\n+bar\n"},
      {"nothing to change", "$Q txt replace --preview -i nothing X a.txt", ""},
  };
  // The files are written once for the table. Each case relies on the previews before it having
  // changed nothing, which the checks at the end of the loop confirm.
  auto before = Listing(sandbox_.dir().path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Bash(c.line);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("keep.txt")), "keep me");
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("a.txt")), "x\nfoo\n");
    EXPECT_EQ(Listing(sandbox_.dir().path()), before);
  }
}

// /dev/zero never ends, so the run can finish in time only if qov itself stops reading at its
// limit. Status 124 would mean that timeout had to end it.
TEST_F(TxtReplaceEdit, PreviewRefusesAnInputLargerThanItHolds) {
  RunResult r = Bash("timeout 20 $Q txt replace --preview a b < /dev/zero");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Unstamped(r.err),
            "Failed to replace text: standard input is larger than 64 MiB, the most a preview "
            "holds\n");
}

TEST_F(TxtReplaceEdit, ExpandFillsInGroupsAsPerlDoes) {
  struct Case {
    const char* name;
    const char* re;
    // "$$" stands for one dollar sign, so "$$$1$$" turns "costs 5 and 12" into "costs $5$ and
    // $12$". Digits are taken as far as they go: "$10$1" on "abcdefghij!" gives "ja!", and a 0
    // after group 1 needs the braces of "${1}0".
    const char* replacement;       // for qov --expand
    const char* perl_replacement;  // the same for perl's s///g
    std::string input;
  } cases[] = {
      {"groups swapped", "(\\w+)@(\\w+)", "$2 at $1", "$2 at $1", "me@home, you@work\n"},
      {"the whole match", "[0-9]+", "<$0>", "<$&>", "a1 b22"},
      {"a digit after a group, braced", "(a)", "${1}0", "${1}0", "banana"},
      {"dollar signs", "([0-9]+)", "$$$1$$", "\\$$1\\$", "costs 5 and 12"},
      {"a named group", "(?P<word>[a-z]+)", "<${word}>", "<$+{word}>", "ab cd 12"},
      {"a group that took no part is empty", "(x)?(y)", "[$1|$2]", "[$1|$2]", "xy y"},
      {"group ten", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "$10$1", "$10$1", "abcdefghij!"},
      {"groups across window edges", "(f)(o+)", "$2$1", "$2$1",
       std::string(5000, '.') + "foo" + std::string(4090, '.') + "foooo"},
  };
  // Gives both programs the same plain locale, whatever is set on the machine.
  sandbox_.SetEnv("LC_ALL", "C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passed through the environment so that dollar signs, backslashes and braces reach both
    // programs unchanged. The shell does not expand the value of a quoted variable a second time.
    sandbox_.SetEnv("RE", c.re);
    sandbox_.SetEnv("NEW", c.replacement);
    sandbox_.SetEnv("PERLNEW", c.perl_replacement);
    // -0777 reads the input as one string, and named groups are rewritten to the (?<name> form.
    // The first e of /gee puts the replacement between double quotes, giving the text "$2 at $1"
    // with its quotes; the second evaluates that as Perl code and fills in the groups. So
    // "me@home" becomes "home at me".
    RunResult want = Bash(
        "perl -0777 -pe 'no warnings; $re = $ENV{RE}; $re =~ s/\\(\\?P</(?</g; "
        "s/$re/qq{\"$ENV{PERLNEW}\"}/gee'",
        c.input);
    ASSERT_EQ(want.status, 0) << want.err;
    // An output equal to the input would mean that nothing was replaced, and the comparison below
    // would then prove nothing about groups.
    ASSERT_NE(want.out, c.input);
    RunResult got = Bash("$Q txt replace -r --expand \"$RE\" \"$NEW\"", c.input);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, want.out);
  }
}

TEST_F(TxtReplaceEdit, ExpandRefusesReferencesItCannotFillBeforeReadingInput) {
  WriteFile(sandbox_.Path("out.txt"), "keep me");
  struct Case {
    const char* name;
    const char* re;
    const char* replacement;
    // Byte positions count from 1, so the "$" in "5$" is at byte 2. The twenty-digit group number
    // is too large for 64 bits and has to be reported with the digits as written, not as a wrapped
    // value.
    std::string want_err;
  } cases[] = {
      {"a group number past the last group", "(a)(b)", "$3",
       "Invalid replacement \"$3\": the replacement refers to group 3, but the expression has 2 "
       "groups\n"},
      {"a name no group has", "(?P<x>a)", "${y}",
       "Invalid replacement \"${y}\": the replacement refers to group \"y\", which the expression "
       "does not name\n"},
      {"a lone dollar sign", "(a)", "5$",
       "Invalid replacement \"5$\": the replacement has a \"$\" at byte 2 that names no group "
       "(write \"$$\" for a dollar sign)\n"},
      {"an unclosed brace", "(a)", "${1",
       "Invalid replacement \"${1\": the replacement has \"${\" without \"}\" at byte 1\n"},
      {"a huge group number", "a", "$99999999999999999999",
       "Invalid replacement \"$99999999999999999999\": the replacement refers to group "
       "99999999999999999999, but the expression has 0 groups\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox_.SetEnv("RE", c.re);
    sandbox_.SetEnv("NEW", c.replacement);
    // Standard input never ends: reading it would run into the timeout (status 124).
    RunResult r = Bash(
        "timeout 10 $Q txt replace -r --expand \"$RE\" \"$NEW\" -d out.txt "
        "< <(sleep 20 >/dev/null 2>&1)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Unstamped(r.err), c.want_err);
    // out.txt is named as the destination, so its old content shows that the replacement is
    // checked before the destination is emptied.
    EXPECT_EQ(ReadFileOrEmpty(sandbox_.Path("out.txt")), "keep me");
  }
}

// A FIFO destination is opened for writing only, as `> fifo` would: qov waits for a reader and
// every byte reaches it.
TEST_F(TxtReplaceEdit, AFifoDestinationLosesNothing) {
  // The two sizes fail in different ways. A few bytes could be dropped if qov did not wait for a
  // reader, and a mebibyte needs many rounds of filling the pipe and waiting for cat to empty it.
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"a small output written before any reader", "a foo\n"},
      {"an output larger than a pipe holds", std::string(1 << 20, 'x') + "foo"},
  };
  ASSERT_EQ(::mkfifo(sandbox_.Path("fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(sandbox_.Path("in.txt"), c.input);
    // qov runs in the background and has 0.3 seconds to reach the FIFO before cat opens it. cat
    // ends when qov closes its side, and wait makes qov's status the status of the line. Both
    // commands have a time limit, since either would wait for ever for a partner that never comes.
    RunResult r = Bash(
        "timeout 10 $Q txt replace -s in.txt -d fifo foo bar & pid=$!; sleep 0.3; "
        "timeout 10 cat fifo > got.txt; wait $pid");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each input holds foo once, so replacing the first occurrence gives the whole expected text.
    std::string want = c.input;
    want.replace(want.find("foo"), 3, "bar");
    EXPECT_TRUE(ReadFileOrEmpty(sandbox_.Path("got.txt")) == want);
  }
}

TEST_F(TxtReplaceEdit, CompletionOffersFilesOnlyAfterOldAndNew) {
  struct Case {
    // The last word is the one being completed: empty for a new argument, or the part typed so
    // far. Flags do not count as arguments, so after -i two more words are needed before files are
    // offered.
    std::vector<std::string> words;
    bool files;
  } cases[] = {
      {{"__complete", "txt", "replace", ""}, false},
      {{"__complete", "txt", "replace", "-i", "old", ""}, false},
      {{"__complete", "txt", "replace", "-i", "old", "new", ""}, true},
      {{"__complete", "txt", "replace", "-i", "old", "new", "a.txt", ""}, true},
      {{"__complete", "txt", "replace", "--pre"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunResult r = sandbox_.Run(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(":files") != std::string::npos, c.files) << r.out;
  }
  RunResult flags = sandbox_.Run({"__complete", "txt", "replace", "--"});
  // The tab after the name makes sure that the whole flag was listed, and not a longer one that
  // begins the same way.
  EXPECT_THAT(flags.out, HasSubstr("--in-place\t"));
  EXPECT_THAT(flags.out, HasSubstr("--preview\t"));
  EXPECT_THAT(flags.out, HasSubstr("--expand\t"));
}

}  // namespace
