// secenv import through the built binary, against each real store: a dotenv file stored in one
// change, a dry run that shows names only, and files refused whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secenv/secenv_fixture.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunResult;
using testing::SecenvTest;

using platform::secret::Backend;

// Runs the built qov to import dotenv text and then checks the result from outside, by its output,
// by secenv get and exec, and by the raw item that the store's own tool reads. Each case goes
// through a file in the sandbox, which the import helper writes anew before running qov on the
// environment "dev". Comparing the raw item before and after a run is how the tests show that a
// dry run or a refused file changed nothing.
class SecenvImportTest : public SecenvTest {
 protected:
  RunResult Import(const std::string& text, std::vector<std::string> flags = {}) {
    testing::WriteFile(sb_.Path("app.env"), text);
    std::vector<std::string> words = {"secenv", "import", "-e", "dev"};
    words.insert(words.end(), flags.begin(), flags.end());
    words.push_back(sb_.Path("app.env"));
    return Qov(words);
  }
  // Gives standard output alone: a failed get shows up only as text that differs from the expected
  // value. The value comes with no line feed added.
  std::string Get(const std::string& name) { return Qov({"secenv", "get", "-e", "dev", name}).out; }
};

// Each entry tries one rule of the format: "export " is dropped, single quotes keep $HOME as
// written, double quotes turn \n and \" into the characters they mean, and a comment may follow a
// quoted or a bare value.
constexpr char kDotenv[] =
    "# the app's secrets\n"
    "export API_TOKEN=s3cr3t-token\n"
    "DB_URL='postgres://u:s3cr3t-pw@db/app?x=$HOME'\n"
    "\n"
    "GREETING=\"two\\nlines \\\"quoted\\\"\"  # a comment\n"
    "KEPT=replaced # the stored one is replaced\n";

TEST_P(SecenvImportTest, DryRunShowsNamesThenImportStoresAllInOneChange) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "KEPT"}, "old").status, 0);
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "OTHER"}, "other").status, 0);
  // Taken after both sets, so it holds KEPT=old and OTHER; the dry run must leave exactly this
  // item.
  const std::optional<std::string> before = Read("dev");

  RunResult dry = Import(kDotenv, {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "Would store 4 variables in secure environment \"dev\":\n"
            "  API_TOKEN\n  DB_URL\n  GREETING\n  KEPT\n");
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(Read("dev"), before);

  RunResult done = Import(kDotenv);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out,
            "Stored 4 variables in secure environment \"dev\":\n"
            "  API_TOKEN\n  DB_URL\n  GREETING\n  KEPT\n");
  // Two of the values, API_TOKEN and DB_URL, carry the marker "s3cr3t", so finding it on either
  // stream means a value was printed.
  for (const RunResult* r : {&dry, &done}) {
    EXPECT_THAT(r->out + r->err, Not(HasSubstr("s3cr3t")));
  }
  EXPECT_EQ(Get("API_TOKEN"), "s3cr3t-token");
  EXPECT_EQ(Get("DB_URL"), "postgres://u:s3cr3t-pw@db/app?x=$HOME");
  EXPECT_EQ(Get("GREETING"), "two\nlines \"quoted\"");
  EXPECT_EQ(Get("KEPT"), "replaced");
  // OTHER is not in the file: an import merges into the environment and does not replace it whole.
  EXPECT_EQ(Get("OTHER"), "other");
  // The variables reach a command as any others.
  RunResult exec =
      Qov({"secenv", "exec", "-e", "dev", "--", "sh", "-c", "printf %s \"$API_TOKEN\""});
  EXPECT_EQ(exec.out, "s3cr3t-token");

  // A new environment is created by the import.
  testing::WriteFile(sb_.Path("one.env"), "ONLY=1\n");
  // Called without the helper, which always names "dev". As this run creates the environment, the
  // kernel keyring's warning is due here.
  RunResult created = Qov({"secenv", "import", "-e", "fresh", sb_.Path("one.env")});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "Stored 1 variable in secure environment \"fresh\":\n  ONLY\n");
  ExpectWarning(created, /*created=*/true);
  EXPECT_EQ(Qov({"secenv", "get", "-e", "fresh", "ONLY"}).out, "1");
}

// Files written on Windows or old Macs: each line end is one line feed, never a CR kept in a
// value, and a file whose lines end in CR alone is not read as one line.
TEST_P(SecenvImportTest, EveryKindOfLineEndEndsALine) {
  // The cases share one environment, so each uses variable names of its own; a value left by an
  // earlier case cannot satisfy a later one. In the last text the first CR is inside the quotes
  // and becomes a line feed in C, the second ends the line, and D ends with the file.
  struct Case {
    const char* fault;
    std::string text;
    std::vector<std::pair<std::string, std::string>> stored;
  } cases[] = {
      {"CRLF inside double quotes kept its CR",
       "KEY=\"a\r\nb\"\r\nN=1\r\n",
       {{"KEY", "a\nb"}, {"N", "1"}}},
      {"CRLF inside single quotes kept its CR",
       "PEM='-----BEGIN\r\n-----END'\r\n",
       {{"PEM", "-----BEGIN\n-----END"}}},
      {"a CR-only file was stored as one variable", "A=1\rB=2\r", {{"A", "1"}, {"B", "2"}}},
      {"a CR-only file with a quoted value over two lines",
       "C=\"x\ry\"\rD=4",
       {{"C", "x\ny"}, {"D", "4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RunResult r = Import(c.text);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listed;
    for (const auto& [name, value] : c.stored) listed += "  " + name + "\n";
    // Knows only one or two variables; a longer case needs this count extended.
    const std::string count = c.stored.size() == 1 ? "1 variable" : "2 variables";
    EXPECT_EQ(r.out, "Stored " + count + " in secure environment \"dev\":\n" + listed);
    for (const auto& [name, value] : c.stored) EXPECT_EQ(Get(name), value) << name;
  }
}

TEST_P(SecenvImportTest, AFileWithAFaultStoresNothing) {
  ASSERT_EQ(Qov({"secenv", "set", "-e", "dev", "KEPT"}, "old").status, 0);
  const std::optional<std::string> before = Read("dev");
  struct Case {
    std::string text;
    std::string err;
  } cases[] = {
      {"GOOD=1\ns3cr3t-line-without-equals\n", ": line 2: no \"=\""},
      {"GOOD=1\n\n1BAD=s3cr3t\n", ": line 3: the name before \"=\" is not a variable name"},
      {"GOOD=1\rs3cr3t-line-without-equals\r", ": line 2: no \"=\""},
      {"GOOD=1\nKEY='s3cr3t\nnever closed\n", ": line 2: the quoted value has no closing quote"},
      {"GOOD=1\nBIG=" + std::string(16385, 'x') + "\n",
       ": line 2: the value of BIG is longer than 16384 bytes: nothing was stored"},
      {std::string("GOOD=1\nNUL=s3cr3t\0x\n", 19), ": line 2: the value of NUL holds a NUL byte"},
  };
  for (const Case& c : cases) {
    // A dry run must refuse the same files with the same message and status.
    for (bool dry : {false, true}) {
      RunResult r =
          Import(c.text, dry ? std::vector<std::string>{"-n"} : std::vector<std::string>{});
      EXPECT_EQ(r.status, 1) << c.err;
      EXPECT_EQ(r.out, "") << c.err;
      EXPECT_THAT(r.err, HasSubstr("Cannot import \"" + sb_.Path("app.env") + "\"" + c.err))
          << c.err;
      EXPECT_THAT(r.err, HasSubstr("nothing was stored")) << c.err;
      EXPECT_EQ(testing::Count(r.err, "\n"), 1) << r.err;
      EXPECT_THAT(r.err, Not(HasSubstr("s3cr3t"))) << c.err;
    }
  }
  RunResult missing = Qov({"secenv", "import", "-e", "dev", sb_.Path("absent.env")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("Cannot read the file: open " + sb_.Path("absent.env")));
  RunResult words = Qov({"secenv", "import", "-e", "dev"});
  EXPECT_EQ(words.status, 1);
  EXPECT_THAT(words.err, HasSubstr("accepts 1 arg(s), received 0"));
  // One comparison at the end covers all the refused runs above, the absent file and the missing
  // argument included.
  EXPECT_EQ(Read("dev"), before);
}

INSTANTIATE_TEST_SUITE_P(Stores, SecenvImportTest,
                         ::testing::Values(Backend::kSecretService, Backend::kKernelKeyring),
                         testing::BackendParamName);

}  // namespace
}  // namespace qov
