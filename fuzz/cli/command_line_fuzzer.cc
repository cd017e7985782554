// Runs a fuzzed command line, or a fuzzed completion request, through the command framework on
// a tree shaped like the program's, and checks what must hold for any input.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/escape.h"
#include "platform/utf8.h"

namespace {

using qov::cli::Args;
using qov::cli::Command;

[[noreturn]] void Fail(const std::string& what, const Args& words) {
  std::fprintf(stderr, "%s\nwords:", what.c_str());
  for (const auto& w : words) std::fprintf(stderr, " %s", qov::platform::DoubleQuoted(w).c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

// Quoted text is one line of valid UTF-8 between double quotes, with no control byte in it.
void CheckQuoted(const std::string& text, const Args& words) {
  std::string q = qov::platform::DoubleQuoted(text);
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') Fail("quotes missing: " + q, words);
  for (std::string_view rest = q; !rest.empty();) {
    qov::platform::Rune r = qov::platform::DecodeRune(rest);
    if (!r.valid || r.value < 0x20 || r.value == 0x7f || (r.value >= 0x80 && r.value <= 0x9f)) {
      Fail("quoted text holds a raw byte: " + q, words);
    }
    rest.remove_prefix(r.length);
  }
}

// Two groups sharing an alias, persistent flags of every type, a group inside a group, argument
// rules, and completions that hand back names from the input (as contexts from a file would).
struct Tree {
  Command root;
  std::vector<std::string> names;

  explicit Tree(std::vector<std::string> candidates) : names(std::move(candidates)) {
    root.use = "qov";
    root.aliases = {"zv"};
    Command* k = root.AddCommand();
    k->use = "kubectl [command] [flags]";
    k->aliases = {"k"};
    k->PersistentFlags().String("context", "c", "", "Context");
    k->RegisterFlagCompletion("context",
                              [this](Command&, const Args&, std::string_view) { return names; });
    Command* use = k->AddCommand();
    use->use = "usecontext [context]";
    use->aliases = {"uc", "i"};
    use->args = qov::cli::ExactArgs(1);
    use->complete_args = [this](Command&, const Args&, std::string_view) { return names; };
    use->run = [](Command&, const Args&) {};

    Command* p = root.AddCommand();
    p->use = "packages";
    p->aliases = {"p", "i"};
    p->PersistentFlags().Bool("yes", "y", false, "Yes");
    p->PersistentFlags().String("backend", "b", "auto", "Backend");
    p->PersistentFlags().Int("size", "s", 100, "Size");
    p->MarkFlagFilename("backend");
    Command* repo = p->AddCommand();
    repo->use = "repo";
    Command* add = repo->AddCommand();
    add->use = "add [name]";
    add->args = qov::cli::MinimumNArgs(1);
    add->file_args = true;
    add->Flags().Int("count", "n", 0, "Count");
    add->run = [](Command& cmd, const Args&) {
      // A parsed integer is kept in its one decimal spelling.
      for (const char* name : {"count", "size"}) {
        const auto* f = cmd.LookupFlag(name);
        if (std::to_string(f->GetInt()) != f->value()) std::abort();
      }
    };
    Command* search = p->AddCommand();
    search->use = "search";
    search->disable_flag_parsing = true;
    search->run = [](Command&, const Args&) {};
    Command* tool = p->AddCommand();
    tool->use = "tool [words...]";
    tool->pass_unknown_flags_on = true;
    tool->run = [this](Command&, const Args& args) { passed = args; };
  }

  // What `tool` handed on, when it ran.
  std::optional<Args> passed;
};

// Whether `part` is `whole` with some words left out, the rest in order.
bool IsSubsequence(const Args& part, const Args& whole) {
  size_t at = 0;
  for (const std::string& w : whole) {
    if (at < part.size() && part[at] == w) ++at;
  }
  return at == part.size();
}

// Splits at NUL bytes; the first word chooses between a run and a completion.
Args Words(const uint8_t* data, size_t size) {
  Args words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}

// What the program writes to a standard descriptor while one input runs (it writes through
// stdio), caught in a memory file and handed back by Finish.
class Captured {
 public:
  explicit Captured(int fd) : fd_(fd), saved_(dup(fd)), file_(memfd_create("captured", 0)) {
    std::fflush(nullptr);
    dup2(file_, fd_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  std::string Finish() {
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
      ssize_t n = pread(file_, buf, sizeof buf, at);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    close(file_);
    return text;
  }

 private:
  int fd_, saved_, file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Args all = Words(data, size);
  bool complete = !all[0].empty() && (all[0][0] & 1);
  // Words that start with 0x01 also serve as the names the completions hand back.
  std::vector<std::string> candidates;
  for (const auto& w : all) {
    if (w.size() > 1 && w[0] == '\x01') candidates.push_back(w.substr(1));
  }
  Args words(all.begin() + 1, all.end());
  for (const auto& w : words) CheckQuoted(w, words);

  Tree tree(candidates);
  Args run = words;
  if (complete) run.insert(run.begin(), "__complete");
  Captured out(STDOUT_FILENO), err(STDERR_FILENO);
  int status = tree.root.Execute(run);
  const std::string out_text = out.Finish(), err_text = err.Finish();

  if (status != 0 && status != 1) Fail("status " + std::to_string(status), run);
  // A word handed on is one of the words typed, as typed and in order.
  if (tree.passed && !IsSubsequence(*tree.passed, words)) Fail("tool got other words", run);
  if (status == 1 && err_text.rfind("Error: ", 0) != 0) Fail("error without text", run);
  if (complete) {
    const std::string& text = out_text;
    if (!text.empty() && text.back() != '\n') Fail("completion output unterminated", run);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(text.substr(at, nl - at));
    }
    if (!lines.empty() && lines.back() == ":files") lines.pop_back();
    std::string typed = words.empty() ? "" : words.back();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string value = lines[i].substr(0, lines[i].find('\t'));
      if (value.rfind(typed, 0) != 0 || value.find('\r') != std::string::npos ||
          value == ":files") {
        Fail("candidate " + value + " does not continue the word " + typed, run);
      }
    }
  }
  return 0;
}
