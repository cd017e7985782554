// Hostile settings, aliases and kubeconfig files through the built binary: every reader ends,
// refuses with one line naming the file, and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using testing::QovBinary;
using testing::ReadFileOrEmpty;
using testing::RunResult;
using testing::Sandbox;
using testing::WriteFile;

// A hang is killed after 20 s (status 137), far above the expected milliseconds.
RunResult RunBounded(const Sandbox& sb, const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"timeout", "-s", "KILL", "20", QovBinary()};
  argv.insert(argv.end(), words.begin(), words.end());
  return sb.RunProgram(argv);
}

// Comment lines that fill the streamed reader's first 64 KiB piece and `extra` bytes more.
std::string PastTheFirstPiece(std::size_t extra = 0) {
  return "contexts:\n- name: x\n# " + std::string(65536 - 22 + extra, 'p');
}

TEST(HostileInputsTest, AKubeconfigWhosePieceFailsIsRefusedNotSpunOn) {
  struct Case {
    const char* fault;
    std::string text;
  } cases[] = {
      // The bytes from the report: '%' and a malformed byte after the first piece.
      {"directive_with_malformed_byte_after_the_first_piece",
       "contexts:\n- name: x\n# " + std::string(70000 - 22, 'p') + "\n%\xfa\n"},
      {"malformed_byte_first_in_the_second_piece", PastTheFirstPiece() + "\xfa\n"},
      {"sequence_cut_by_the_end_after_the_first_piece", PastTheFirstPiece(9) + "\n%\xe2\x82"},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    const std::string path = sb.home() + "/.kube/config";
    WriteFile(path, c.text);
    RunResult complete = RunBounded(sb, {"__complete", "kubectl", "usecontext", ""});
    EXPECT_EQ(complete.status, 0) << c.fault;
    EXPECT_THAT(complete.out, ::testing::Not(HasSubstr("x\n"))) << c.fault;
    for (const char* picker : {"context", "ctx"}) {
      RunResult picked = RunBounded(sb, {"kubectl", picker});
      EXPECT_EQ(picked.status, 1) << c.fault << " " << picker;
      EXPECT_THAT(picked.out,
                  HasSubstr("Error reading kubeconfig: failed to unmarshal kubeconfig: " + path +
                            ": not valid UTF-8 at byte offset"))
          << c.fault << " " << picker;
    }
    // The same bytes through a pipe, as process substitution gives them.
    sb.SetEnv("QOV", QovBinary());
    sb.SetEnv("FILE", path);
    RunResult piped = sb.RunProgram({"timeout", "-s", "KILL", "20", "bash", "-c",
                                     "KUBECONFIG=<(cat \"$FILE\") \"$QOV\" k ctx"});
    EXPECT_EQ(piped.status, 1) << c.fault;
    EXPECT_THAT(piped.out, HasSubstr("not valid UTF-8 at byte offset")) << c.fault;
  }
}

// Endless and huge sources: a link to /dev/zero, a (sparse) file past the bound, 2 MB of nesting.
TEST(HostileInputsTest, EndlessHugeAndDeepSourcesAreRefusedNamingTheFile) {
  const std::string deep = "x: " + std::string(2 << 20, '[') + "\n";
  constexpr std::uintmax_t kPastTheBound = (std::uintmax_t{64} << 20) + 1;
  enum class Source { kDevZero, kHuge, kDeep };
  struct Case {
    const char* fault;
    const char* file;  // in ~/.qov, or "kube" for the kubeconfig
    Source source;
    const char* error;
  } cases[] = {
      {"settings_linked_to_dev_zero", "settings.yaml", Source::kDevZero,
       "file too large (more than 64 MiB)"},
      {"aliases_linked_to_dev_zero", "aliases.yaml", Source::kDevZero,
       "file too large (more than 64 MiB)"},
      {"kubeconfig_linked_to_dev_zero", "kube", Source::kDevZero,
       "file too large (more than 64 MiB)"},
      {"settings_past_the_bound", "settings.yaml", Source::kHuge,
       "file too large (more than 64 MiB)"},
      {"kubeconfig_past_the_bound", "kube", Source::kHuge, "file too large (more than 64 MiB)"},
      {"settings_nested_2_mb_deep", "settings.yaml", Source::kDeep,
       "line 1, column 104: collections nested more than 100 deep"},
      {"aliases_nested_2_mb_deep", "aliases.yaml", Source::kDeep,
       "line 1, column 104: collections nested more than 100 deep"},
      {"kubeconfig_nested_2_mb_deep", "kube", Source::kDeep,
       "line 1, column 104: collections nested more than 100 deep"},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    const bool kube = std::string(c.file) == "kube";
    const std::string path = kube ? sb.home() + "/.kube/config" : sb.home() + "/.qov/" + c.file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (c.source) {
      case Source::kDevZero:
        std::filesystem::create_symlink("/dev/zero", path);
        break;
      case Source::kHuge:
        WriteFile(path, "a: b\n", 0600);
        std::filesystem::resize_file(path, kPastTheBound);  // sparse: no disk is filled
        break;
      case Source::kDeep:
        WriteFile(path, deep, 0600);
        break;
    }
    RunResult run = RunBounded(sb, kube ? std::vector<std::string>{"kubectl", "ctx"}
                                        : std::vector<std::string>{"alias", "list"});
    const std::string named =
        (std::string(c.error).starts_with("file") ? "read " : "") + path + ": ";
    const std::string& shown = kube ? run.out : run.err;
    EXPECT_THAT(shown, HasSubstr(named)) << c.fault;
    EXPECT_THAT(shown, HasSubstr(c.error)) << c.fault << "\n" << shown;
    // Both show what failed to load: the picker, and `alias list` after the logger's line.
    EXPECT_EQ(run.status, 1) << c.fault;
    if (!kube) {
      RunResult help = RunBounded(sb, {"--help"});
      EXPECT_EQ(help.status, 0) << c.fault;
      RunResult set = RunBounded(sb, {"alias", "set", "a", "b"});
      EXPECT_EQ(set.status, 1) << c.fault;
      EXPECT_THAT(set.err, HasSubstr("not saving")) << c.fault;
    }
    if (c.source == Source::kHuge) {
      EXPECT_EQ(std::filesystem::file_size(path), kPastTheBound) << c.fault;
    }
    if (c.source == Source::kDeep) {
      EXPECT_TRUE(ReadFileOrEmpty(path) == deep) << c.fault;
    }
  }
}

// Process substitution hands the kubeconfig over as a pipe: read up to the bound, it still works.
TEST(HostileInputsTest, AKubeconfigGivenAsAPipeStillWorks) {
  Sandbox sb;
  sb.SetEnv("QOV", QovBinary());
  RunResult run = sb.RunProgram(
      {"bash", "-c",
       "KUBECONFIG=<(printf 'contexts:\\n- name: from-a-pipe\\n') \"$QOV\" __complete kubectl "
       "usecontext ''"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("from-a-pipe\n"));
}

TEST(HostileInputsTest, ASecondDocumentIsRefusedAndNothingChanges) {
  struct Case {
    const char* fault;
    const char* file;
    std::string text;
  } cases[] = {
      // The simple form the program writes, then a second document: the line reader's path.
      {"settings_in_the_written_form_then_a_second_document", "settings.yaml",
       "packages:\n  defaultPackageManager: apt\n---\npackages:\n  defaultPackageManager: dnf\n"},
      {"aliases_in_the_written_form_then_a_second_document", "aliases.yaml",
       "ll: ls -l\n---\ngs: git status\n"},
      // Text only the parser reads (a comment, a flow mapping), then a second document.
      {"settings_for_the_parser_then_a_second_document", "settings.yaml",
       "# mine\npackages: {defaultPackageManager: apt}\n---\nsecenv: {localInit: true}\n"},
      {"aliases_for_the_parser_then_a_second_document", "aliases.yaml",
       "{ll: ls -l}\n...\n---\n{gs: git status}\n"},
      {"aliases_then_an_empty_second_document", "aliases.yaml", "ll: ls -l\n---\n"},
      {"aliases_then_a_second_document_that_does_not_parse", "aliases.yaml", "ll: ls -l\n--- [\n"},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    const std::string path = sb.home() + "/.qov/" + c.file;
    WriteFile(path, c.text, 0600);
    RunResult list = sb.Run({"alias", "list"});
    EXPECT_THAT(list.err,
                HasSubstr("Failed to load config: " + path + ": holds more than one YAML document"))
        << c.fault << "\n"
        << list.err;
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"alias", "set", "x", "y"},
          {"config", "set", "packages", "defaultPackageManager", "pacman"}}) {
      RunResult run = sb.Run(change);
      EXPECT_EQ(run.status, 1) << c.fault << " " << change[0];
      EXPECT_THAT(run.err, HasSubstr(path + ": holds more than one YAML document")) << c.fault;
    }
    EXPECT_EQ(ReadFileOrEmpty(path), c.text) << c.fault;
    EXPECT_FALSE(std::filesystem::exists(sb.home() + "/.qov/.aliasrc")) << c.fault;
  }
}

// With PATH unset, programs come from the system's default search path, for qov and for the
// shell it starts (whose own default ends in "."): never from the current directory, which
// here holds a planted program that leaves a mark. qov runs as root of a user namespace, so
// that the package manager's line runs without sudo.
TEST(HostileInputsTest, WithoutPathNoProgramComesFromTheCurrentDirectory) {
  struct Case {
    const char* fault;
    std::string planted;  // the program planted in the current directory
  } cases[] = {
      {"qov_runs_bash_of_the_current_directory", "bash"},
      {"bash_runs_the_package_manager_of_the_current_directory", "pacman"},
  };
  auto run = [](const Sandbox& sb, const std::string& cwd) {
    return testing::RunWithEnv(
        {"unshare", "--user", "--map-root-user", "env", "-i", "HOME=" + sb.home(), QovBinary(),
         "packages", "-b", "pacman", "list-installed"},
        sb.env(), "", cwd);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Sandbox sb;
    const std::string cwd = sb.Path("cwd");
    WriteFile(cwd + "/" + c.planted, "#!/bin/sh\necho planted > \"$HOME/mark\"\n", 0755);
    RunResult r = run(sb, cwd);
    if (r.err.find("unshare: ") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_FALSE(std::filesystem::exists(sb.home() + "/mark")) << r.out << r.err;
    // The system's bash ran, and found no pacman where the system keeps programs.
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.out, "Error running bash: exit status 127\n");
    EXPECT_THAT(r.err, HasSubstr("pacman: command not found"));
  }
}

}  // namespace
}  // namespace qov
