/*
 * Holds the tree of commands and answers questions about it, while parsing, help text and running
 * are handed to the internal functions. Parents own their children and children point back, so
 * lookups of flags, completions and contexts start at a command and climb towards the root, where
 * the nearest answer wins. Subcommands may be registered as builders, which run when the list of
 * children is first asked for.
 */
#include "cli/command.h"

#include <algorithm>

#include "cli/internal.h"

namespace qov::cli {

// The rule keeps its own copy of n and may outlive this call. ExactArgs(2) given three words
// answers "accepts 2 arg(s), received 3"; nullopt means the count is fine.
ArgsRule ExactArgs(int n) {
  return [n](const Command&, const Args& args) -> std::optional<std::string> {
    if (static_cast<int>(args.size()) == n) return std::nullopt;
    return "accepts " + std::to_string(n) + " arg(s), received " + std::to_string(args.size());
  };
}

ArgsRule MaximumNArgs(int n) {
  return [n](const Command&, const Args& args) -> std::optional<std::string> {
    if (static_cast<int>(args.size()) <= n) return std::nullopt;
    return "accepts at most " + std::to_string(n) + " arg(s), received " +
           std::to_string(args.size());
  };
}

ArgsRule MinimumNArgs(int n) {
  return [n](const Command&, const Args& args) -> std::optional<std::string> {
    if (static_cast<int>(args.size()) >= n) return std::nullopt;
    return "requires at least " + std::to_string(n) + " arg(s), only received " +
           std::to_string(args.size());
  };
}

// A source function wins over long_help even when both are set, and runs again on each call.
std::string Command::Description() const {
  if (long_help_source != nullptr) return long_help_source();
  return long_help.empty() ? short_help : long_help;
}

// Without a space, find gives npos and substr keeps the whole string.
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

// The child must not be null. The returned pointer stays good as more are added, because the
// vector moves the owning pointers and not the commands. Waiting builders are not run here.
Command* Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  commands_.push_back(std::move(child));
  return commands_.back().get();
}

Command* Command::AddCommand() { return AddCommand(std::make_unique<Command>()); }

void Command::AddCommandsLater(std::function<void(Command&)> build) {
  later_.push_back(std::move(build));
}

const std::vector<std::unique_ptr<Command>>& Command::commands() const {
  if (!later_.empty()) {
    // The builders are taken out before any runs, so one that calls commands() does not start them
    // again, and one that registers another builder does not grow the list being walked. Such a
    // new builder waits for the next call.
    auto builders = std::move(later_);
    later_.clear();
    // Building completes the tree the command stands for; it is never const-defined.
    auto& self = const_cast<Command&>(*this);
    for (const auto& build : builders) build(self);
  }
  return commands_;
}

// An ancestor's local flags are not searched, only its persistent ones. A local flag hides a
// persistent flag of the same name.
Flag* Command::LookupFlag(std::string_view name) const {
  if (Flag* f = local_flags_.Lookup(name)) return f;
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (Flag* f = c->persistent_flags_.Lookup(name)) return f;
  }
  return nullptr;
}

Flag* Command::LookupShorthand(char c) const {
  if (Flag* f = local_flags_.LookupShorthand(c)) return f;
  for (const Command* cmd = this; cmd != nullptr; cmd = cmd->parent_) {
    if (Flag* f = cmd->persistent_flags_.LookupShorthand(c)) return f;
  }
  return nullptr;
}

// An unknown name gives false, just like a flag that was not set.
bool Command::FlagChanged(std::string_view name) const {
  Flag* f = LookupFlag(name);
  return f != nullptr && f->changed();
}

void Command::RegisterFlagCompletion(std::string name, CompleteFunc fn) {
  flag_completions_.emplace_back(std::move(name), std::move(fn));
}

// The pointer leads into the owning command's list, so registering another completion there may
// invalidate it.
const CompleteFunc* Command::FlagCompletion(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    for (const auto& [flag, fn] : c->flag_completions_) {
      if (flag == name) return &fn;
    }
  }
  return nullptr;
}

void Command::MarkFlagFilename(std::string name) { filename_flags_.push_back(std::move(name)); }

// Marks go by name alone and are not checked against the declared flags.
bool Command::FlagTakesFilename(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (std::ranges::find(c->filename_flags_, name) != c->filename_flags_.end()) return true;
  }
  return false;
}

std::string Command::HelpText() { return internal::HelpText(*this); }

std::string Command::UsageText() const { return internal::UsageText(*this); }

int Command::Execute(const Args& words) { return internal::Execute(*this, words); }

void Command::AddFrameworkCommands() { internal::AddFrameworkCommands(*this); }

// The result is not owned: it lasts only while something still holds that command's shared
// context.
const Context* FindContext(const Command& command) {
  for (const Command* c = &command; c != nullptr; c = c->parent()) {
    if (c->context()) return c->context().get();
  }
  return nullptr;
}

}  // namespace qov::cli
