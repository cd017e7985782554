/*
 * Renders the qov manual page as roff text from the live command tree. ManPage writes the title
 * line and the fixed kHead, then a subsection for each visible child of the root, the examples and
 * the fixed kTail. Group and Descendants walk the tree, and CommandEntry builds the text of one
 * command from its description, aliases and flags. The blocks are simply concatenated, so each has
 * to end with a newline or be empty, or the next macro would not start at the beginning of a line.
 * AddManPageCommand attaches the hidden command that prints the result.
 */
#include "cmd/man_page.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cmd/version.h"
#include "platform/output.h"

namespace qov::cmd {
namespace {

// Text as roff reads it literally. In `code` (command lines, flags) a hyphen is a minus sign, so
// that what a reader copies from the page is what the shell needs.
std::string Escape(std::string_view text, bool code = false) {
  // The result is meant for the middle of a line: a leading dot or quote is left alone here and
  // guarded by Lines.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      // A lone backslash would start a roff escape; \e prints one instead.
      out += "\\e";
    } else if (c == '-' && code) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Lines of prose or of a literal block: a line that begins with a control character is guarded.
std::string Lines(std::string_view text, bool code = false) {
  // Each input line gives one output line, ended by a newline even if the text has none at its
  // end. A final newline adds no blank line, since the loop stops once nothing is left.
  std::string out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      // In filled prose the gap is asked for with .sp; in a literal block an empty line already
      // shows as one.
      out += code ? "\n" : ".sp\n";
    } else {
      // roff takes a line starting with a dot or an apostrophe as a request. The zero-width \& in
      // front prevents that, so ".aliasrc" goes out as "\&.aliasrc". It is added outside Escape,
      // which would otherwise turn its backslash into \e.
      if (line.front() == '.' || line.front() == '\'') out += "\\&";
      out += Escape(line, code) + "\n";
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The tree walks here go through this function, so hiding a command also leaves out everything
// below it. The sort affects the page alone: the pointers are ordered, not the tree.
std::vector<const cli::Command*> VisibleChildren(const cli::Command& cmd) {
  std::vector<const cli::Command*> children;
  for (const auto& c : cmd.commands()) {
    if (!c->hidden) children.push_back(c.get());
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const auto* a, const auto* b) { return a->Name() < b->Name(); });
  return children;
}

std::string TypeName(cli::FlagType type) {
  switch (type) {
    case cli::FlagType::kBool:
      return "boolean";
    case cli::FlagType::kString:
      return "text";
    case cli::FlagType::kInt:
      return "integer";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "";
}

// Writes a tagged paragraph for each flag, sorted by name; an empty set gives an empty string. A
// text flag max-days with an empty default gets the tag "--max-days text", then its usage, then:
// Type: text; default: "".
std::string FlagEntries(const cli::FlagSet& set) {
  std::vector<const cli::Flag*> flags;
  for (const auto& f : set.flags()) flags.push_back(f.get());
  std::sort(flags.begin(), flags.end(),
            [](const auto* a, const auto* b) { return a->name() < b->name(); });
  std::string out;
  for (const cli::Flag* f : flags) {
    out += ".TP\n";
    // The font escapes are written by hand and stay outside Escape, which gets just the flag's own
    // text.
    if (!f->shorthand().empty()) out += "\\fB\\-" + Escape(f->shorthand(), true) + "\\fR, ";
    out += "\\fB\\-\\-" + Escape(f->name(), true) + "\\fR";
    if (f->type() == cli::FlagType::kString) out += " \\fItext\\fR";
    if (f->type() == cli::FlagType::kInt) out += " \\fInumber\\fR";
    out += "\n" + Lines(f->usage());
    std::string def = f->default_value();
    // Quotes make an empty text default visible as "" and set text apart from numbers and
    // booleans.
    if (f->type() == cli::FlagType::kString) {
      def.insert(def.begin(), '"');
      def += '"';
    }
    out += ".br\n";
    out += Escape("Type: " + TypeName(f->type()) + "; default: ");
    out += "\\fB" + Escape(def, true) + "\\fR.\n";
  }
  return out;
}

// Starts with a line break request, so the text before it must end with a newline, as that of
// Lines does. Aliases tsh and file give "Aliases: tsh, file." with both names in bold.
std::string Aliases(const cli::Command& cmd) {
  if (cmd.aliases.empty()) return "";
  std::string out = ".br\nAliases:";
  for (size_t i = 0; i < cmd.aliases.size(); ++i) {
    out += (i ? ", \\fB" : " \\fB") + Escape(cmd.aliases[i], true) + "\\fR";
  }
  return out + ".\n";
}

// The command's examples as the help shows them, without the help's indentation.
std::string Example(const cli::Command& cmd) {
  std::string text;
  std::string_view rest = cmd.example;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Two spaces are removed at most, so deeper indentation inside an example survives. The change
    // is made to the view, not to the command's own text.
    if (line.starts_with("  ")) line.remove_prefix(2);
    text.append(line) += '\n';
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // .nf keeps the line breaks of the command lines, and the code form of Lines makes their hyphens
  // copyable. .fi and .RE must close the block, or the rest of the page would stay unfilled and
  // indented.
  return ".PP\n" + Escape(cmd.short_help) + ":\n.RS\n.nf\n" + Lines(text, true) + ".fi\n.RE\n";
}

// The EXAMPLES section: every command's examples, from the same text as its help, in the order
// of the COMMANDS section.
std::string Examples(const cli::Command& cmd) {
  // A command's own example precedes those of its children, and commands without one add nothing
  // but are still descended into.
  std::string out;
  for (const cli::Command* c : VisibleChildren(cmd)) {
    if (!c->example.empty()) out += Example(*c);
    out += Examples(*c);
  }
  return out;
}

// One command that runs (not a mere group), as a tagged paragraph headed by its synopsis.
std::string CommandEntry(const cli::Command& cmd) {
  // Needs a command that has a parent, so it cannot be used for the root; ManPage starts with the
  // root's children. The use line may already carry argument words.
  std::string synopsis = cmd.parent()->CommandPath() + " " + cmd.use;
  bool has_flags = !cmd.Flags().empty() || !cmd.PersistentFlags().empty();
  // For a parent path "qov uploads" and the use line "transfersh", a command with flags is headed
  // "qov uploads transfersh [flags]". A use line that already says [flags] is not given a second
  // one.
  if (has_flags && synopsis.find("[flags]") == std::string::npos) synopsis += " [flags]";
  std::string out = ".TP\n\\fB" + Escape(synopsis, true) + "\\fR\n" + Lines(cmd.Description());
  out += Aliases(cmd);
  if (has_flags) {
    // The .RS and .RE pair nests the flag paragraphs under the command's own; without it they
    // would look like further commands.
    out += ".RS\n" + FlagEntries(cmd.Flags()) + FlagEntries(cmd.PersistentFlags()) + ".RE\n";
  }
  return out;
}

// The entries of every command below `cmd`, depth first in name order.
std::string Descendants(const cli::Command& cmd) {
  std::string out;
  for (const cli::Command* c : VisibleChildren(cmd)) {
    // A nested group that does not run gets no entry of its own, but its children are still
    // visited. A command with neither a run function nor children is listed.
    if (c->run || c->commands().empty()) out += CommandEntry(*c);
    out += Descendants(*c);
  }
  return out;
}

// Writes the subsection for one child of the root, in one of two forms: a pure group gets its
// description and shared flags, while a command that runs, or has no children, gets a full entry.
// Commands below it follow in either case.
std::string Group(const cli::Command& group) {
  std::string out = ".SS \"" + Escape(group.Name()) + "\"\n";
  if (!group.commands().empty() && !group.run) {
    out += Lines(group.Description()) + Aliases(group);
    // Persistent flags are described once here, as CommandEntry looks at the command's own flag
    // sets and not at those of its parents.
    if (!group.PersistentFlags().empty()) {
      out += ".PP\nFlags of every " + Escape(group.Name(), true) + " command:\n.RS\n" +
             FlagEntries(group.PersistentFlags()) + ".RE\n";
    }
    out += ".PP\n";
  } else {
    out += ".PP\n" + CommandEntry(group);
  }
  return out + Descendants(group);
}

// A raw string, already in roff: it bypasses Escape, so hyphens and backslashes must be written in
// escaped form by hand. It has to end with the COMMANDS heading, under which Group puts its
// subsections.
constexpr std::string_view kHead = R"(.SH NAME
qov \- a command-line utility with various functionality
.SH SYNOPSIS
.B qov
.I group
.RI [ command ]
.RI [ flags ]
.RI [ arguments ]
.SH DESCRIPTION
.B qov
gathers everyday chores behind one command tree: packages through whatever package manager the
host has, installers for developer tools, Kubernetes shortcuts, PKCS#12 to PEM splitting,
streaming text replacement, uploads to paste and transfer.sh services, shell aliases, secure
environments kept in the secret store, its own settings, and a random test-data tree.
.PP
A group or command may be named by any of its aliases. Flags may stand before, between or after
the arguments;
.B \-\-
ends the flags. The package manager that a
.B packages
command runs gets no standard input: a question it asks is answered by
.BR \-y ,
or ends the run. Every command takes
.BR \-h ", " \-\-help .
Run without a command,
.B qov
prints its banner and the list of groups;
.B qov completion
prints completion scripts for bash, zsh and fish;
.B qov \-\-version
prints the version.
.SH COMMANDS
)";

// Also ready-made roff that bypasses Escape. Nothing here is derived from the tree, so a change to
// the file locations, variables, exit statuses or secret storage described must be carried over by
// hand.
constexpr std::string_view kTail = R"(.SH FILES
The location of each file may be moved by its variable (see
.BR ENVIRONMENT ).
Missing directories are made with mode 0700, files with mode 0600; a file is replaced atomically
when it is saved.
.TP
.I ~/.qov/settings.yaml
The settings, by group and key
.RB ( "qov config get" ", " "qov config set" ).
.TP
.I ~/.qov/aliases.yaml
The aliases kept by
.BR "qov alias" .
.TP
.I ~/.qov/.aliasrc
Shell alias lines written from the aliases at every save. The shell reads them when told to, for
example from
.IR ~/.bashrc :
.RS
.nf
[ \-f ~/.qov/.aliasrc ] && . ~/.qov/.aliasrc
.fi
.RE
.TP
.I ~/.qov/kube\-previous.json
Beside the settings file: what
.B "qov kubectl usecontext \-"
and
.B "qov kubectl setns \-"
go back to, per kubeconfig file (by its absolute path with links resolved): the context switched
away from last, and for each context the namespace it left last. Each switch that works writes
it; deleting it only forgets where
.B \-
goes back to.
.SH ENVIRONMENT
.TP
.B qov_SETTINGS_LOCATION
.TQ
.B qov_ALIAS_CONFIG_LOCATION
.TQ
.B qov_ALIAS_RC_LOCATION
The paths of the settings file, the aliases file and the alias rc file, used as given (no tilde
expansion). Empty counts as unset.
.TP
.B HOME
Where the default paths above, and the default kubeconfig, are found.
.TP
.B KUBECONFIG
The kubeconfig the
.B kubectl
group reads; by default
.IR ~/.kube/config .
.TP
.B SSL_CERT_FILE
.TQ
.B SSL_CERT_DIR
Certificate authorities that uploads over HTTPS trust, in place of the system's.
.TP
.B NO_COLOR
When set to a non-empty value, the banner is printed without colour.
.TP
.B DBUS_SESSION_BUS_ADDRESS
The session bus on which the Secret Service is found.
.TP
.B PATH
Where the package managers and the other programs that commands run are looked up.
.SH "EXIT STATUS"
.TP
.B 0
The command ran, or help was printed.
.TP
.B 1
An error: an unknown command, a flag or argument count the command does not take, or a command
that failed (its message says why).
.TP
.I n
A command line run through
.B bash
failed: its exit status is passed on, or 255 when it was killed by a signal or could not start.
.SH SECURITY
Secure environments
.RB ( "qov secenv" )
are kept as items of the Secret Service (GNOME Keyring, KWallet or KeePassXC, over D\-Bus) under
the service name QOVSecureEnv. Where no Secret Service answers (a headless server, a container,
no session bus) they go to the kernel key\-retention service, in the user's keyring, which is
emptied at reboot;
.B qov
warns each time it saves there.
.PP
The transfer.sh password
.RB ( "qov config set uploads transfershPassword" )
is kept in the Secret Service as an item of its own (service QOVSettings) and the settings file
keeps an empty value. Only a store that survives a reboot will do: without a Secret Service the
password is written into the settings file (mode 0600) in the clear, with a warning. A password
found in the settings file is still used.
.PP
Secrets are never printed, logged or put on the command line of a program that
.B qov
runs. Uploads verify the server's TLS certificate. Commands that need root rights run their
command lines through
.B sudo
when
.B qov
is not run as root.
.SH "SEE ALSO"
.BR bash (1),
.BR kubectl (1),
.BR openssl (1),
.BR jq (1),
.BR secret\-tool (1),
.BR keyctl (1)
)";

}  // namespace

// The order of the appends is the order of the sections. The .TH line must come first, as the man
// macros expect it before any heading.
std::string ManPage(const cli::Command& root) {
  std::string out = ".TH QOV 1 \"" + std::string(VersionDate()) + "\" \"qov " + Escape(Version()) +
                    "\" \"User Commands\"\n";
  out += kHead;
  for (const cli::Command* group : VisibleChildren(root)) out += Group(*group);
  out += ".SH EXAMPLES\n" + Examples(root);
  out += kTail;
  return out;
}

void AddManPageCommand(cli::Command& root) {
  cli::Command* man = root.AddCommand();
  man->use = "__manpage";
  // Hidden also keeps the command out of the page it prints, since VisibleChildren passes over it.
  man->hidden = true;
  man->short_help = "Print the manual page in roff";
  man->args = cli::ExactArgs(0);
  // The root is captured by reference and rendered when the command runs, so commands added after
  // this call appear too. The root must therefore outlive the command.
  man->run = [&root](cli::Command&, const cli::Args&) { platform::Out() << ManPage(root); };
}

}  // namespace qov::cmd
