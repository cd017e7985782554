#include <algorithm>

#include "cli/internal.h"
#include "platform/output.h"

namespace qov::cli::internal {
namespace {

// Each script hands the words typed so far to the hidden "__complete" command of the same
// binary, as the shell reads them (quotes and backslashes taken off, nothing expanded), and
// shows what it prints: one candidate a line, an optional description after a tab, and a last
// line ":files" when file names fit the word as well. Candidates come from files and other
// programs, so each script inserts them quoted by its shell's own rules.
constexpr std::string_view kBashScript = R"(# bash completion for %NAME%
# Sets REPLY to the word as bash reads it, quotes and backslashes taken off and nothing
# expanded, and QUOTE to the quote still open at its end, if any.
_%NAME%_dequote() {
    local s=$1 c i n=${#1} special='$`"\'
    REPLY= QUOTE=
    for ((i = 0; i < n; i++)); do
        c=${s:i:1}
        if [[ $QUOTE == "'" ]]; then
            if [[ $c == "'" ]]; then QUOTE=; else REPLY+=$c; fi
        elif [[ $c == '\' ]]; then
            ((i++))
            # Inside double quotes a backslash quotes only $ ` " and itself.
            if [[ $QUOTE == '"' && $i -lt $n && $special != *"${s:i:1}"* ]]; then REPLY+='\'; fi
            REPLY+=${s:i:1}
        elif [[ $QUOTE == '"' ]]; then
            if [[ $c == '"' ]]; then QUOTE=; else REPLY+=$c; fi
        elif [[ $c == [\'\"] ]]; then
            QUOTE=$c
        else
            REPLY+=$c
        fi
    done
}
# Sets REPLY to the text as it is typed after the open quote $2 (none: outside quotes), so that
# bash reads it back as it is and nothing in it runs.
_%NAME%_quote() {
    local s=$1 q=$2
    case $q in
    "'") s=${s//"'"/"'\''"} ;;
    '"')
        s=${s//'\'/'\\'}
        s=${s//'$'/'\$'}
        s=${s//'`'/'\`'}
        s=${s//'"'/'\"'}
        # "\!" would keep its backslash: history expansion is kept off by single quotes.
        s=${s//'!'/'"'"'!'"'"'} ;;
    *)
        printf -v REPLY '%q' "$s"
        return ;;
    esac
    # readline drops the open quote when the text begins with it, and closes the quote unless
    # the text ends with it: the text opens and closes it itself then.
    [[ $s == "$q"* ]] && s=$q$s
    [[ $s == *"$q" ]] && s+=$q
    REPLY=$s
}
_%NAME%_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} text=$2 word skip last head value quote line files=0
    local REPLY QUOTE
    local -a args=() lines=()
    local i pos=0 glue=0
    # bash cuts words at "=" and ":" ("--flag=value", "arn:aws:..."): the program gets the pieces
    # that touch each other joined again, bash only the piece after the last cut.
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        skip=${COMP_LINE:pos}
        skip=${skip%%"$word"*}
        pos=$((pos + ${#skip} + ${#word}))
        ((i)) || continue
        if [[ -n $word && -z $skip && ${#args[@]} -gt 0 ]] && { ((glue)) || [[ $word =~ ^[=:]+$ ]]; }; then
            args[${#args[@]}-1]+=$word
        else
            args+=("$word")
        fi
        if [[ $word =~ ^[=:]+$ ]]; then glue=1; else glue=0; fi
    done
    # readline replaces $2, the end of the last word after an open quote or after the last cut;
    # what comes before it stays, and every candidate must begin with it.
    last=${args[${#args[@]}-1]}
    COMPREPLY=()
    [[ $last == *"$text" ]] || return 0
    _%NAME%_dequote "${last%"$text"}"
    head=$REPLY
    for i in "${!args[@]}"; do
        _%NAME%_dequote "${args[i]}"
        args[i]=$REPLY
    done
    value=${REPLY#"$head"}
    quote=$QUOTE
    mapfile -t lines < <("${COMP_WORDS[0]}" __complete "${args[@]}" 2>/dev/null)
    if ((${#lines[@]})) && [[ ${lines[${#lines[@]}-1]} == :files ]]; then
        files=1
        unset 'lines[${#lines[@]}-1]'
    fi
    for line in "${lines[@]}"; do
        line=${line%%$'\t'*}
        [[ $line == "$head"* ]] || continue
        line=${line#"$head"}
        [[ -z $line ]] && continue
        if ((files)); then
            COMPREPLY+=("$line")
        else
            _%NAME%_quote "$line" "$quote"
            COMPREPLY+=("$REPLY")
        fi
    done
    if ((files)); then
        # bash quotes file names itself, the candidates above with them.
        compopt -o filenames
        while IFS= read -r line; do COMPREPLY+=("$line"); done < <(compgen -f -- "$value")
    fi
}
complete -F _%NAME%_complete %NAME%
)";

// zsh's compadd quotes what it inserts; (Q) takes the quotes off the words typed, and PREFIX is
// the word up to the cursor without a quote still open at its start.
constexpr std::string_view kZshScript = R"(#compdef %NAME%
_%NAME%() {
    local -a lines candidates
    local line files=0
    lines=("${(@f)$(${words[1]} __complete "${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}" 2>/dev/null)}")
    if [[ ${lines[-1]} == :files ]]; then
        files=1
        lines[-1]=()
    fi
    for line in "${lines[@]}"; do
        [[ -z $line ]] && continue
        # _describe takes "name:description" and reads a backslash as quoting the next character.
        line=${line//\\/\\\\}
        line=${line//:/\\:}
        candidates+=("${line/$'\t'/:}")
    done
    (( ${#candidates} )) && _describe '%NAME%' candidates
    if (( files )); then
        # A file name given as --flag=value is completed after the "=".
        [[ $PREFIX == --* ]] && compset -P '--[^=]##='
        _files
    fi
    return 0
}
# Autoloaded from fpath as _%NAME%, the file's body runs on the first Tab: complete at once.
if [[ $funcstack[1] == _%NAME% ]]; then
    _%NAME% "$@"
else
    compdef _%NAME% %NAME%
fi
)";

// fish escapes what it inserts; -o hands the words before the cursor without their quotes, and
// string unescape takes them off the word being typed.
constexpr std::string_view kFishScript = R"(# fish completion for %NAME%
function __%NAME%_complete
    set -l tokens (commandline -opc)
    set -l raw (commandline -ct)
    set -l current (string unescape -- "$raw"; or printf '%s\n' "$raw")
    set -l lines ($tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    if test "$lines[-1]" = :files
        set -e lines[-1]
        # A file name given as --flag=value follows the "="; a leading ~ is the home directory.
        set -l flag (string match -r -- '^--[^=]*=' "$current")
        set -l path (string sub -s (math (string length -- "$flag") + 1) -- "$current")
        set -l home
        if string match -qr -- '^~(/|$)' $path
            set home '~'
            set path $HOME(string sub -s 2 -- $path)
        end
        for file in "$path"*
            test -d $file; and set file $file/
            if set -q home[1]
                set file '~'(string sub -s (math (string length -- $HOME) + 1) -- $file)
            end
            printf '%s%s\n' "$flag" $file
        end
    end
    printf '%s\n' $lines
end
complete -c %NAME% -f -a '(__%NAME%_complete)'
)";

std::string Script(std::string_view tmpl, const std::string& name) {
  std::string out(tmpl);
  for (size_t at; (at = out.find("%NAME%")) != std::string::npos;) out.replace(at, 6, name);
  return out;
}

void AddScriptCommand(Command& completion, const std::string& shell, std::string_view tmpl) {
  Command* c = completion.AddCommand();
  c->use = shell;
  c->short_help = "Generate the autocompletion script for " + shell;
  c->long_help = "Generate the autocompletion script for the " + shell +
                 " shell.\n\nTo load completions in your current shell session, source the "
                 "output of this command.";
  c->example = "  " + completion.parent()->Name() + " completion " + shell + " > " +
               (shell == "bash"  ? "~/.local/share/bash-completion/completions/"
                : shell == "zsh" ? "~/.local/share/zsh/site-functions/_"
                                 : "~/.config/fish/completions/") +
               completion.parent()->Name() + (shell == "fish" ? ".fish" : "");
  c->args = ExactArgs(0);
  c->run = [tmpl](Command& cmd, const Args&) {
    const Command* root = &cmd;
    while (root->parent() != nullptr) root = root->parent();
    platform::Out() << Script(tmpl, root->Name());
  };
}

bool Matches(std::string_view candidate, std::string_view prefix) {
  return candidate.substr(0, prefix.size()) == prefix;
}

struct Completion {
  std::vector<std::string> candidates;
  bool files = false;  // file names fit the word as well
};

// Candidates for the last word, given the words before it.
Completion Complete(Command& root, const Args& words) {
  std::string word = words.empty() ? "" : words.back();
  Args before(words.begin(), words.empty() ? words.end() : words.end() - 1);

  Args rest;
  Command* cmd = FindCommand(root, before, &rest);
  EnsureHelpFlag(*cmd);

  // The words typed so far are parsed as a run would parse them (errors aside), so that the
  // candidates may depend on the flags given; a flag still waiting for its value is noted.
  bool after_separator = std::ranges::find(rest, "--") != rest.end();
  // Past the first word of a command line of its own, the words are that command's.
  if (cmd->flags_end_at_first_arg && !after_separator) {
    Args words_so_far;
    (void)ParseFlags(*cmd, rest, &words_so_far);
    after_separator = !words_so_far.empty();
  }
  const Flag* waiting = nullptr;
  if (!after_separator && !rest.empty() && TakesNextWord(*cmd, rest.back())) {
    const std::string& last = rest.back();
    waiting = last.starts_with("--") ? cmd->LookupFlag(std::string_view(last).substr(2))
                                     : cmd->LookupShorthand(last.back());
    rest.pop_back();
  }
  Args positional;
  (void)ParseFlags(*cmd, rest, &positional);

  Completion out;
  auto add_values = [&](const Flag& flag, std::string_view typed, const std::string& prefix) {
    if (const CompleteFunc* fn = cmd->FlagCompletion(flag.name())) {
      for (const std::string& c : (*fn)(*cmd, positional, typed)) {
        if (Matches(c, typed)) out.candidates.push_back(prefix + c);
      }
    }
    out.files = cmd->FlagTakesFilename(flag.name());
  };

  if (waiting != nullptr) {
    add_values(*waiting, word, "");
    return out;
  }
  if (!after_separator && word.starts_with("--") && word.find('=') != std::string::npos) {
    auto eq = word.find('=');
    if (const Flag* f = cmd->LookupFlag(std::string_view(word).substr(2, eq - 2))) {
      add_values(*f, std::string_view(word).substr(eq + 1), word.substr(0, eq + 1));
    }
    return out;
  }
  if (!after_separator && word.starts_with("-")) {
    std::vector<const Flag*> flags;
    for (const auto& f : cmd->Flags().flags()) flags.push_back(f.get());
    for (const Command* c = cmd; c != nullptr; c = c->parent()) {
      for (const auto& f : c->PersistentFlags().flags()) flags.push_back(f.get());
    }
    for (const Flag* f : flags) {
      std::string name = "--" + f->name();
      if (Matches(name, word)) out.candidates.push_back(name + "\t" + f->usage());
    }
    return out;
  }
  if (positional.empty()) {
    for (const auto& child : cmd->commands()) {
      if (!child->hidden && Matches(child->Name(), word)) {
        out.candidates.push_back(child->Name() + "\t" + child->short_help);
      }
    }
    std::sort(out.candidates.begin(), out.candidates.end());
  }
  if (cmd->complete_args) {
    for (const std::string& c : cmd->complete_args(*cmd, positional, word)) {
      if (Matches(c, word)) out.candidates.push_back(c);
    }
  }
  out.files = cmd->file_args && positional.size() >= cmd->first_file_arg;
  return out;
}

}  // namespace

void AddCompletionCommands(Command& root) {
  Command* completion = root.AddCommand();
  completion->use = "completion";
  completion->suggested = false;
  completion->short_help = "Generate the autocompletion script for the specified shell";
  completion->long_help = "Generate the autocompletion script for " + root.Name() +
                          " for the specified shell.\nSee each sub-command's help for details on "
                          "how to use the generated script.";
  AddScriptCommand(*completion, "bash", kBashScript);
  AddScriptCommand(*completion, "zsh", kZshScript);
  AddScriptCommand(*completion, "fish", kFishScript);

  Command* complete = root.AddCommand();
  complete->use = "__complete";
  complete->hidden = true;
  complete->disable_flag_parsing = true;
  complete->short_help = "Print completion candidates for the words typed so far";
  complete->run = [&root](Command&, const Args& args) {
    Completion completion = Complete(root, args);
    for (const std::string& c : completion.candidates) {
      // A line break inside a name would make two candidates of it, and a name that reads as
      // the files line cannot be told from it.
      if (c.find_first_of("\r\n") == std::string::npos && c != ":files")
        platform::Out() << c << "\n";
    }
    if (completion.files) platform::Out() << ":files\n";
  };
}

}  // namespace qov::cli::internal
