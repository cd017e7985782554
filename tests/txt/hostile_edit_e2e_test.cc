// In-place edits and previews against what sed -i and diff -u do with the same files: attributes,
// limits, full disks, files swapped or killed under the edit, long and strange names, texts that
// grow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <string>

#include "testing/sandbox.h"

namespace {

using qov::testing::QovBinary;
using qov::testing::RunResult;
using qov::testing::Sandbox;

// A bash script run in a fresh sandbox directory with $Q naming qov; what it prints is the
// verdict. The logger's time stamps are cut off with `cut -c21-`.
struct Scenario {
  const char* name;  // the fault the scenario shows
  std::string script;
  std::string want;
  bool needs_root = false;  // to become another user
};

// Prints how many temporary files are left in the current directory.
const std::string kDebris = "debris() { ls -A | grep -c tmp- || true; }; export -f debris\n";

void RunScenarios(const Scenario* begin, const Scenario* end) {
  for (const Scenario* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    if (c->needs_root && geteuid() != 0) {
      std::cout << "skipped, needs root: " << c->name << "\n";
      continue;
    }
    Sandbox sandbox;
    sandbox.SetEnv("Q", QovBinary());
    sandbox.SetEnv("NO_UNNAMED_FILES", NO_UNNAMED_FILES);
    RunResult r = sandbox.RunProgram({"bash", "-c", "umask 022\n" + kDebris + c->script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c->want) << r.err;
  }
}

// Waits (in bash, for process $pid) until qov holds at least $1 temporary files open: unnamed
// ones read "<dir>/#<inode> (deleted)", named ones ".<file>.tmp-XXXXXX".
const std::string kAwaitTemps =
    "await_temps() { until (( $(ls -l /proc/$pid/fd 2>/dev/null |"
    " grep -cE '/\\.[^/]*\\.tmp-|/#[0-9]+ \\(deleted\\)') >= $1 )); do"
    " kill -0 $pid 2>/dev/null || return 1; done; }\n";

TEST(TxtHostileEdit, InPlaceKeepsWhatSedKeepsAndEditsWhatSedEdits) {
  const Scenario cases[] = {
      {"ACLs were dropped and the owning group given the mask",
       "echo foo > f; setfacl -m u:nobody:rw f; $Q txt replace -i foo bar f; cat f; "
       "getfacl -c f",
       "bar\nuser::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n"},
      {"extended attributes were dropped",
       "echo foo > f; setfattr -n user.note -v kept f; $Q txt replace -i foo bar f; cat f; "
       "getfattr --only-values -n user.note f; echo",
       "bar\nkept\n"},
      {"a batch held more descriptors than ulimit -n gives",
       "for i in $(seq 100); do echo foo > f$i; done; "
       "(ulimit -n 64; $Q txt replace -i foo bar f*) 2>&1 | cut -c21-; "
       "cat f* | uniq -c; debris",
       "    100 bar\n0\n"},
      // 10 files of 5 MB on a disk of 64 MiB: one copy at a time fits, a batch of them does not.
      {"a batch held more copies than the disk has room for",
       "mkdir d && unshare -rm bash -c 'mount -t tmpfs -o size=64m qov d && cd d && "
       "for i in $(seq 0 9); do { echo foo; head -c 5000000 /dev/zero; } > f$i; done && "
       "$Q txt replace -i foo bar f* 2>&1 | cut -c21-; "
       "for f in f*; do head -c 3 $f; echo; done | uniq -c; debris'",
       "     10 bar\n0\n"},
      // The file system may hold other programs' data waiting to be written: flushing all of it
      // for every batch is their cost, not ours. One flush of each file and one of their
      // directory.
      {"each commit flushed the whole file system",
       "echo foo > a; echo foo > b; t='strace -qq -e trace=syncfs,sync,fsync,fdatasync -o trace'; "
       "$t $Q txt replace -i foo bar a b; cat a b; cut -d'(' -f1 trace | sort | uniq -c; "
       "$t $Q txt replace -s a -d a bar baz; cat a; cut -d'(' -f1 trace | sort | uniq -c",
       "bar\nbar\n      3 fsync\nbaz\n      2 fsync\n"},
      // Three files of 30 MB: the third would take the batch past 64 MiB, so the first two are
      // committed before it is copied. Each flush is shown by what it flushes: "./new" is an
      // unnamed copy, "." their directory.
      {"a batch of large files held copies of any size on the disk at once",
       "for f in a b c; do { echo foo; head -c 30000000 /dev/zero; } > $f; done; "
       "strace -qq -y -e trace=fsync -o trace $Q txt replace -i foo bar a b c; "
       "sed -E 's/^fsync[(][0-9]+<([^>]*)>.*/\\1/; s|/#[0-9]+$|/new|' trace | "
       "sed \"s|^$PWD|.|\"",
       "./new\n./new\n.\n./new\n.\n"},
      {"a batch of many small files grew past 64 copies and descriptors",
       "for i in $(seq 65); do echo foo > f$i; done; "
       "strace -qq -y -e trace=fsync -o trace $Q txt replace -i foo bar f*; "
       "sed -E 's/^fsync[(][0-9]+<([^>]*)>.*/\\1/; s|/#[0-9]+$|/new|' trace | "
       "sed \"s|^$PWD|.|\" | uniq -c",
       "     64 ./new\n      1 .\n      1 ./new\n      1 .\n"},
      {"a name of 255 bytes gave a temporary name too long to make",
       "n=$(printf 'n%.0s' {1..255}); echo foo > $n; $Q txt replace -i foo bar $n 2>&1 | "
       "cut -c21-; cat $n; debris",
       "bar\n0\n"},
      {"a file in a read-only directory passed the check, so the run was applied halfway",
       "mkdir w ro nh; echo foo > w/a; echo foo > ro/b; chown 65534 w w/a ro/b nh; chmod 711 .; "
       "HOME=$PWD/nh setpriv --reuid=65534 --regid=65534 --clear-groups "
       "$Q txt replace -i foo bar w/a ro/b 2>&1 | cut -c21-; cat w/a ro/b",
       "Failed to replace text in place: refusing to replace ro/b: cannot write to its "
       "directory ro (permission denied)\nfoo\nfoo\n",
       true},
      // qov is stopped while it edits the first file, the second becomes a FIFO, and qov goes
      // on: opening the FIFO to read it would wait for a writer for ever.
      {"a file swapped for a FIFO after the check hung the run",
       kAwaitTemps +
           "{ echo foo; head -c 50000000 /dev/zero; } > big; echo foo > victim; "
           "$Q txt replace -r -i 'fo+' bar big victim 2> err & pid=$!; "
           "await_temps 1; kill -STOP $pid; rm victim; mkfifo victim; kill -CONT $pid; "
           "for i in {1..200}; do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
           "kill -KILL $pid 2>/dev/null; "
           "wait $pid; echo status $?; cut -c21- err; head -c 4 big; test -p victim && echo FIFO",
       "status 1\nFailed to replace text in place: refusing to replace victim: another file "
       "took its place after it was checked\nbar\nFIFO\n"},
      {"SIGKILL left the batch's temporary copies behind",
       kAwaitTemps +
           "for i in $(seq 100); do { echo foo; head -c 1000000 /dev/zero; } > f$i; "
           "done; $Q txt replace -i foo bar f* & pid=$!; await_temps 10; kill -KILL $pid; "
           "wait $pid; echo status $?; (( $(debris) <= 1 )) && echo at most one",
       "status 137\nat most one\n"},
      // Named temporary files are not kept waiting for a batch: once f010 is replaced, a batch
      // would still hold the copies of the files after it.
      {"SIGKILL left named temporary copies behind where unnamed files cannot be made",
       "for i in $(seq -w 100); do { echo foo; head -c 1000000 /dev/zero; } > f$i; done; "
       "$NO_UNNAMED_FILES $Q txt replace -i foo bar f* & pid=$!; "
       "until [[ $(head -c 3 f010) == bar ]]; do :; done; kill -KILL $pid; "
       "wait $pid; echo status $?; (( $(debris) <= 1 )) && echo at most one",
       "status 137\nat most one\n"},
      {"a name of 255 bytes gave a temporary name too long where unnamed files cannot be made",
       "n=$(printf 'n%.0s' {1..255}); echo foo > $n; "
       "$NO_UNNAMED_FILES $Q txt replace -i foo bar $n 2>&1 | cut -c21-; cat $n; debris",
       "bar\n0\n"},
  };
  RunScenarios(std::begin(cases), std::end(cases));
}

TEST(TxtHostileEdit, PreviewIsWhatDiffPrints) {
  const Scenario cases[] = {
      // Each header must read as diff writes the name, and patch must find the file by it.
      {"a name with a newline was written raw, so patch edited another file",
       "names=($'x\\ny' 'a b' $'t\\tab' 'q\"uote' 'back\\\\slash' 'caf\xc3\xa9' $'\\x01' "
       "$'\\x7f' plain); touch x y other; "
       "for n in \"${names[@]}\"; do echo foo > \"$n\"; "
       "$Q txt replace --preview -i foo bar \"$n\" > d; "
       "[[ $(head -1 d) == \"$(diff -u \"$n\" other | head -1 | cut -f1)\" ]] || "
       "echo \"header of $n: $(head -1 d)\"; "
       "patch -s -p0 < d || echo \"patch failed for $n\"; "
       "[[ $(cat \"$n\") == bar ]] || echo \"$n not patched\"; done; cat x y",
       ""},
      // As `qov txt replace` without --preview: killed by SIGPIPE, silent, without going on to
      // the next file; the write's error where SIGPIPE is ignored.
      {"a reader that left early made diff's broken pipe an error of its own",
       "yes foo | head -c 3000000 > big; cp big big2; "
       "env --default-signal=PIPE $Q txt replace --preview -i foo bar big big2 2>err | "
       "head -c 10 >/dev/null; echo status ${PIPESTATUS[0]}; cut -c21- err; "
       "env --ignore-signal=PIPE $Q txt replace --preview -i foo bar big 2>err | head -c 10 "
       ">/dev/null; echo status ${PIPESTATUS[0]}; cut -c21- err",
       "status 141\nstatus 1\nFailed to replace text in place: write standard output: broken "
       "pipe\n"},
      {"NEW longer than OLD grew the replaced text without bound",
       "head -c 20000 /dev/zero | tr '\\0' a > f; new=$(printf 'b%.0s' {1..4000}); "
       "$Q txt replace --preview -i a \"$new\" f 2>&1 >/dev/null | cut -c21-; "
       "$Q txt replace --preview a \"$new\" < f 2>&1 >/dev/null | cut -c21-",
       "Failed to replace text in place: the replaced text of f is larger than 64 MiB, the most "
       "a preview holds\n"
       "Failed to replace text: the replaced text of standard input is larger than 64 MiB, the "
       "most a preview holds\n"},
      {"NEW longer than OLD, within the bound",
       "head -c 1000 /dev/zero | tr '\\0' a > f; echo >> f; new=$(printf 'b%.0s' {1..4000}); "
       "$Q txt replace --preview -i a \"$new\" f > d; cp f g; patch -s g d; "
       "$Q txt replace a \"$new\" < f | cmp - g && echo same",
       "same\n"},
  };
  RunScenarios(std::begin(cases), std::end(cases));
}

}  // namespace
