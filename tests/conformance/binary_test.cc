// The built binary against the reference: what its help shows of the tree's names and texts, and
// each area's failure table, where a run can reach it: the words, what standard output and standard
// error hold, and the exit status. A row whose `kept` names a
// numbered safe or sound form is kept in that form; `kept` then says what the reference gives.
//
// In the expected texts, %v stands for any text within one line (an error's own words), %* for
// any text at all (a banner), %u for the usage the framework prints after its error line, %t for
// the standard logger's date and time, and {dir} for the sandbox's directory, where each run
// starts. In the words, {url} is an HTTP server on 127.0.0.1 that answers a path /N/... with the
// status N and the body "oops".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/sandbox.h"

namespace qov::conformance {
namespace {

using testing::Sandbox;

// A file, a directory and a kubeconfig whose one server refuses connections: what the rows name.
void Files(Sandbox& sb) {
  testing::WriteFile(sb.Path("file"), "data\n");
  std::filesystem::create_directories(sb.Path("dir"));
  testing::WriteFile(sb.Path("kubeconfig"),
                     "apiVersion: v1\nkind: Config\ncurrent-context: a\n"
                     "clusters:\n- name: c\n  cluster:\n    server: https://127.0.0.1:1\n"
                     "contexts:\n- name: a\n  context:\n    cluster: c\n    user: u\n"
                     "users:\n- name: u\n  user:\n    token: t\n");
}

void NoSetup(Sandbox&) {}
void BrokenSettings(Sandbox& sb) {
  testing::WriteFile(sb.home() + "/.qov/settings.yaml", "a: [\n");
}
void NoHome(Sandbox& sb) { sb.UnsetEnv("HOME"); }
// Only the alias rc file has its default place under the (missing) home directory.
void NoHomeForAliasRc(Sandbox& sb) {
  sb.UnsetEnv("HOME");
  sb.SetEnv("qov_SETTINGS_LOCATION", sb.Path("settings.yaml"));
  sb.SetEnv("qov_ALIAS_CONFIG_LOCATION", sb.Path("aliases.yaml"));
}
void UnwritableAliasRc(Sandbox& sb) { sb.SetEnv("qov_ALIAS_RC_LOCATION", sb.Path("file/rc")); }
void ExistingAlias(Sandbox& sb) {
  ASSERT_EQ(sb.Run({"alias", "set", "gs", "git", "status"}).status, 0);
}
// A package manager that fails as apt does when it cannot lock its database, and a sudo that
// only runs its command.
void FailingApt(Sandbox& sb) {
  sb.AddStub("apt", "#!/bin/sh\nexit 100\n");
  sb.AddStub("sudo", "#!/bin/sh\nexec \"$@\"\n");
}
void RefusingKubeconfig(Sandbox& sb) { sb.SetEnv("KUBECONFIG", sb.Path("kubeconfig")); }

struct Row {
  const char* area;
  std::string words;  // split at blanks
  std::function<void(Sandbox&)> setup;
  std::string out;
  std::string err;
  int status;
  const char* kept =
      "";  // the form, and what the reference gives; empty for the reference's own row
  // Bound over /etc/os-release for the run, in a private mount namespace, with a PATH that finds
  // no package manager; none: the run sees the host's.
  const char* os_release = nullptr;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // root: the framework's verdicts.
      {"root", "", NoSetup, "%*Usage:\n  qov [command]\n%*", "", 0},
      {"root", "k", NoSetup, "kubectl\n\nUsage:\n  qov kubectl [command]\n%*", "", 0},
      {"root", "nosuch", NoSetup, "",
       "Error: unknown command \"nosuch\" for \"qov\"\nRun 'qov --help' for usage.\n", 1},
      {"root", "confg", NoSetup, "",
       "Error: unknown command \"confg\" for \"qov\"\n\nDid you mean this?\n\tconfig\n\n"
       "Run 'qov --help' for usage.\n",
       1},
      // Suggestions name groups only.
      {"root", "hepl", NoSetup, "",
       "Error: unknown command \"hepl\" for \"qov\"\nRun 'qov --help' for usage.\n", 1},
      {"root", "config nosuch", NoSetup, "",
       "Error: unknown command \"nosuch\" for \"qov config\"\nRun 'qov config --help' for "
       "usage.\n",
       1, "form 9; the reference: the config group's help on standard output, status 0"},
      {"root", "config set a b", NoSetup, "", "Error: accepts 3 arg(s), received 2%u", 1},
      {"root", "test tree --size x", NoSetup, "",
       "Error: invalid argument \"x\" for \"-s, --size\" flag: %v%u", 1},
      {"root", "txt replace a b", BrokenSettings, "", "%t Failed to load config: %v\n", 0},

      // process: a failing command line, and a prompt at the end of input.
      {"process", "packages -b apt install x", FailingApt, "Error running bash: exit status 100\n",
       "", 100},
      {"process", "secenv init", NoSetup,
       "Enter a description for the secure environment\nError reading input: EOF\n", "", 1},

      // config store: no home directory for a default path.
      {"config store", "config get", NoHome, "", "%t Failed to get home directory: %v\n", 1},
      {"config store", "alias set gs git status", NoHomeForAliasRc, "",
       "%t Failed to get home directory: %v\n", 1},

      {"config store", "config set uploads pastebinUrl x", NoHomeForAliasRc,
       "Setting PastebinUrl to x\n", "%t Failed to get home directory: %v\n", 1},

      // config.
      {"config", "config get a b c", NoSetup, "", "Error: accepts at most 2 arg(s), received 3%u",
       1},
      {"config", "config set foo k v", NoSetup, "",
       "%t Failed to set configuration value: field foo not found\n", 1},
      {"config", "config set uploads nokey v", NoSetup, "",
       "%t Failed to set configuration value: field nokey not found\n", 1},
      {"config", "config set uploads pastebinUrl x", UnwritableAliasRc,
       "Setting PastebinUrl to x\n", "%t Failed to set configuration value: %v\n", 1},
      // The reference stores what it is given; a value outside the known ones earns the one warning
      // line on standard error that a typo deserves, and nothing else changes.
      {"config", "config set secenv localInit yes", NoSetup, "Setting LocalInit to yes\n",
       "%t Warning: value yes is not one of localInit's known values (stored as false): %v\n", 0},
      {"config", "config set packages defaultPackageManager foo", NoSetup,
       "Setting DefaultPackageManager to foo\n",
       "%t Warning: value foo is not one of defaultPackageManager's known values (stored as "
       "typed): %v\n",
       0},
      {"config", "config get Uploads", NoSetup,
       "Settings:\r\n\r\n%*packages:\n%*uploads:\n%*secenv:\n%*", "", 0},
      {"config", "config get uploads nokey", NoSetup, "Settings:\r\n\r\nuploads.nokey = \n", "", 0},

      // alias.
      {"alias", "alias set x", NoSetup, "", "Error: requires at least 2 arg(s), only received 1%u",
       1},
      {"alias", "alias set gs git show", ExistingAlias, "",
       "%t Alias gs already exists, and overwrite is not specified\n", 1},
      {"alias", "alias set gs git status", UnwritableAliasRc, "", "%t Failed to save config: %v\n",
       1},
      {"alias", "alias set ll ls -l", NoSetup, "", "Error: unknown shorthand flag: 'l' in -l%u", 1},

      // detection.
      {"detection", "packages search x", NoSetup, "",
       "%t Could not determine OS bar baz, please specify a package manager manually\n", 1, "",
       "ID=foo\nID_LIKE=\"bar baz\"\n"},
      {"detection", "packages search x", NoSetup, "",
       "%t Could not determine OS linux, please specify a package manager manually\n", 1, "",
       "NAME=nothing\n"},
      {"detection", "packages search x", NoSetup, "",
       "%t Could not determine package manager for OS fedora (tried dnf, yum), please specify a "
       "package manager manually\n",
       1, "", "ID=fedora\n"},

      // packages.
      {"packages", "packages", NoSetup, "packages\n\nUsage:\n  qov packages [command]\n%*", "", 0},
      {"packages", "packages -b foo search x", NoSetup, "",
       "%t Backend foo not supported, allowed backends: %v or auto\n", 1},

      // kubectl.
      {"kubectl", "kubectl usecontext a b", NoSetup, "", "Error: accepts 1 arg(s), received 2%u",
       1},
      {"kubectl", "kubectl ns", NoSetup, "", "Error: accepts 1 arg(s), received 0%u", 1},
      {"kubectl", "kubectl getsecret a b c", NoSetup, "",
       "Error: accepts at most 2 arg(s), received 3%u", 1},
      {"kubectl", "kubectl getsecret", NoSetup, "", "", 0},
      {"kubectl", "kubectl usecontext nope", RefusingKubeconfig,
       "Error running bash: exit status 1\n", "%*nope%*", 1},

      // pickers.
      {"pickers", "kubectl context", NoSetup,
       "Error reading kubeconfig: kubeconfig file not found at {dir}/home/.kube/config\n", "", 1,
       "form 9; the reference: status 0"},
      {"pickers", "kubectl namespace", RefusingKubeconfig, "Error getting namespaces: %v\n", "%*",
       1, "form 9; the reference: status 0"},

      // crypto.
      {"crypto", "crypto pfx-to-pem", NoSetup, "", "Error: accepts 1 arg(s), received 0%u", 1},
      {"crypto", "crypto pfx-to-pem file", NoSetup, "Enter password:\nError reading password: %v\n",
       "", 1},

      // txt.
      {"txt", "txt replace x", NoSetup, "", "Error: accepts 2 arg(s), received 1%u", 1},
      {"txt", "txt replace --src missing a b", NoSetup, "", "%t Failed to open source file: %v\n",
       1},
      {"txt", "txt replace --dst file/out a b", NoSetup, "",
       "%t Failed to create destination file: %v\n", 1},

      // pastebin.
      {"pastebin", "uploads pastebin missing", NoSetup, "Error opening file:  %v\n", "", 1,
       "form 9; the reference: status 0"},
      {"pastebin", "uploads pastebin dir", NoSetup, "Error reading file:  %v\n", "", 1,
       "form 9; the reference: status 0"},
      {"pastebin", "uploads pastebin -s http://127.0.0.1:1 file", NoSetup,
       "Error uploading to pastebin:  %v\n", "", 1, "form 9; the reference: status 0"},
      {"pastebin", "uploads pastebin -s 127.0.0.1:1 file", NoSetup,
       "Error connecting to termbin:  %v\n", "", 1, "form 9; the reference: status 0"},

      // transfersh.
      {"transfersh", "uploads transfersh", NoSetup, "", "Error: accepts 1 arg(s), received 0%u", 1},
      {"transfersh", "uploads transfersh missing", NoSetup, "Error getting file info:  %v\n", "", 1,
       "form 9; the reference: status 0"},
      {"transfersh", "uploads transfersh dir", NoSetup, "Error: dir is a directory", "", 1,
       "form 9; the reference: status 0"},
      {"transfersh", "uploads transfersh file", NoSetup,
       "Uploading file:  file\nError: No transfer.sh host provided\n", "", 1,
       "form 9; the reference: status 0"},
      {"transfersh", "uploads transfersh -t http://127.0.0.1:1 file", NoSetup,
       "Uploading file:  file\nError uploading file:  %v\n", "", 1,
       "form 9; the reference: status 0"},

      {"pastebin", "uploads pastebin -s {url}/500 file", NoSetup,
       "Uploaded to pastebin: \r\n oops\n", "%*", 1,
       "form 9; the reference: the answer printed as the result, status 0"},
      {"transfersh", "uploads transfersh -t {url}/201 file", NoSetup,
       "Uploading file:  file\nError uploading file: Code  201\n", "", 1,
       "form 9; the reference: status 0"},

      // test tree.
      {"test tree", "test tree -s 0", NoSetup, "Size must be a positive integer\n", "", 1,
       "form 9; the reference: status 0"},
      {"test tree", "test tree -s -5", NoSetup, "Size must be a positive integer\n", "", 1,
       "form 9; the reference: status 0"},
      {"test tree", "test tree -s 1 -d file/tree", NoSetup, "Failed to create test tree: %v", "", 1,
       "form 9; the reference: status 0"},
  };
  return rows;
}

// The expected text as a regular expression: literal but for the markers above.
std::regex Pattern(const std::string& text, const std::string& dir) {
  std::string re;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%v") == 0) {
      re += "[^\\n]*";
      ++i;
    } else if (text.compare(i, 2, "%*") == 0) {
      re += "[\\s\\S]*";
      ++i;
    } else if (text.compare(i, 2, "%u") == 0) {
      re += "\\nUsage:\\n[\\s\\S]*";
      ++i;
    } else if (text.compare(i, 2, "%t") == 0) {
      re += testing::kLogPrefix;
      re.pop_back();  // the blank after the prefix is the text's own
      ++i;
    } else if (text.compare(i, 5, "{dir}") == 0) {
      re += std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
      i += 4;
    } else {
      if (std::string_view(".^$|()[]{}*+?\\").find(text[i]) != std::string_view::npos) re += '\\';
      re += text[i];
    }
  }
  return std::regex(re);
}

std::string Replaced(std::string text, std::string_view marker, const std::string& by) {
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.replace(at, marker.size(), by);
    at += by.size();
  }
  return text;
}

TEST(ConformanceFailuresTest, EachFailureIsAsTheReferenceGivesIt) {
  testing::HttpTestServer server([](const testing::RecordedRequest& request) {
    return testing::Reply::Answer(std::stoi(request.Path().substr(1)), "oops");
  });
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.area) + ": qov " + row.words +
                 (*row.kept ? " (kept: " + std::string(row.kept) + ")" : ""));
    Sandbox sb;
    Files(sb);
    row.setup(sb);
    std::vector<std::string> words;
    std::istringstream split(Replaced(row.words, "{url}", server.Url()));
    for (std::string word; split >> word;) words.push_back(word);
    testing::RunResult r;
    if (row.os_release == nullptr) {
      r = sb.Run(words);
    } else if (!sb.CanUnshare()) {
      std::cout << "skipped: no user and mount namespaces here\n";
      continue;
    } else {
      std::filesystem::create_directories(sb.Path("empty"));
      r = sb.RunWithOsRelease(row.os_release, sb.Path("empty"), words);
    }
    EXPECT_TRUE(std::regex_match(r.out, Pattern(row.out, sb.dir().path()))) << "standard output:\n"
                                                                            << r.out;
    EXPECT_TRUE(std::regex_match(r.err, Pattern(row.err, sb.dir().path()))) << "standard error:\n"
                                                                            << r.err;
    EXPECT_EQ(r.status, row.status);
  }
}

// What a user sees of the names and texts the tree test holds: the aliases as help lists them, a
// word reaching its command through an alias, the arguments of a command whose usage line is its
// word alone.
TEST(ConformanceHelpTest, HelpShowsTheNamesAndTextsOfTheReference) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"secenv", "golang", "--help"},
       "Initialize the secure environment\n\nUsage:\n  qov secenv init [flags]\n%*"},
      {{"test", "tree", "--help"}, "%*\nAliases:\n  tree, tree, tt\n%*"},
      {{"tst", "tree", "--help"}, "%*\nAliases:\n  tree, tree, tt\n%*"},
      {{"txt", "replace", "--help"},
       "Replace text in stdin and print to stdout\n\nArguments: OLD NEW [FILE...]\n%*Usage:\n"
       "  qov txt replace [flags]\n%*"},
      {{"uploads", "transfersh", "--help"},
       "Upload file to transfersh instance\n\nArguments: FILE\n\nUsage:\n"
       "  qov uploads transfersh [flags]\n%*  qov uploads transfersh report.pdf\n%*"},
      {{"uploads", "pastebin", "--help"},
       "Upload a file to pastebin. To configure the pastebin server and type of service, see the "
       "\"qov config set uploads pastebinUrl\" command.\n\nUsage:\n  qov uploads pastebin "
       "[flags]\n%*  qov uploads pastebin notes.txt\n%*"},
      {{"packages", "install", "--help"},
       "Install packages\n\nArguments: [PACKAGE...]\n\nUsage:\n  qov packages install [flags]\n%*"},
  };
  for (const Case& c : cases) {
    std::string shown = "qov";
    for (const std::string& w : c.words) shown += " " + w;
    SCOPED_TRACE(shown);
    Sandbox sb;
    testing::RunResult r = sb.Run(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, Pattern(c.out, sb.dir().path()))) << r.out;
  }
}

}  // namespace
}  // namespace qov::conformance
