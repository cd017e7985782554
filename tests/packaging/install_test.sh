#!/usr/bin/env bash
# `cmake --install` of the built tree into a temporary prefix; then, from that prefix only: the
# program runs, its man page renders with warnings on and names every group, and bash completes
# `qov pa<TAB>` through bash-completion from the installed file. A prefix that cannot be written
# fails with one line and leaves no program behind.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib.sh"

# The prefix is ~/.local of a fresh home: where the README installs, and where bash-completion
# and fish look without being told.
home=$scratch/home
prefix=$home/.local
mkdir -p "$home"
cmake --install "$build" --prefix "$prefix" >/dev/null
in_prefix() { env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 TERM=dumb "$@"; }

expected=(
  bin/qov share/man/man1/qov.1.gz share/bash-completion/completions/qov share/zsh/site-functions/_qov
  share/fish/vendor_completions.d/qov.fish share/doc/qov/copyright share/doc/qov/changelog.gz
)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[[ $installed == "$(printf '%s\n' "${expected[@]}" | sort)" ]] || fail "installed files: $installed"

out=$(in_prefix qov 2>&1) || fail "qov from the prefix exits $?"
expect_contains "qov" "$out" "qqqqqqqqq" "Usage:" "Available Commands:"
[[ $(in_prefix sh -c 'command -v qov') == "$prefix/bin/qov" ]] || fail "qov is not the installed one"

# The man page: no warning from man or groff, every section, every group, no hidden command.
page=$prefix/share/man/man1/qov.1.gz
warnings=$(in_prefix man --warnings -l "$page" 2>&1 >"$scratch/man.txt") || fail "man exits $?"
[[ -z $warnings ]] || fail "man --warnings: $warnings"
warnings=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1) || fail "groff exits $?"
[[ -z $warnings ]] || fail "groff -ww: $warnings"
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS FILES ENVIRONMENT "EXIT STATUS" SECURITY EXAMPLES; do
  grep -qx "$heading" "$scratch/man.txt" || fail "man page: no section $heading"
done
groups=$(in_prefix qov __complete "" | cut -f1)
[[ $(wc -l <<<"$groups") == 13 ]] || fail "groups: $groups"
for group in $groups; do
  grep -qx "   $group" "$scratch/man.txt" || fail "man page: no group $group"
done
grep -q "__" "$scratch/man.txt" && fail "man page shows a hidden command"

# One Tab on `qov pa`, the way bash-completion serves it: the default handler loads the file for
# the command from the completion folders (here ~/.local/share/bash-completion/completions), then
# the function it defines asks the installed program.
reply=$(in_prefix bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  complete -p qov >/dev/null 2>&1 && { echo "qov completion known before loading"; exit 1; }
  COMP_WORDS=(qov pa) COMP_CWORD=1 COMP_LINE="qov pa" COMP_POINT=6
  _completion_loader qov
  registered=$(complete -p qov) || exit 1
  function=${registered#*-F } function=${function%% *}
  "$function" qov pa qov
  printf "%s\n" "${COMPREPLY[@]}"') || fail "bash completion exits $?"
[[ $reply == packages ]] || fail "qov pa<TAB> completes to: $reply"

# A prefix that cannot be written: a read-only file system when we are root (root writes
# anywhere else; without mount rights, a path below a plain file), a folder without write
# permission otherwise.
ro=$scratch/readonly
mkdir "$ro"
target=$ro
if ((EUID == 0)) && unshare -m true 2>/dev/null; then
  try_install() { unshare -m sh -c 'mount -t tmpfs -o ro none "$1" && cmake --install "$2" --prefix "$1"' sh "$ro" "$build"; }
elif ((EUID == 0)); then
  rmdir "$ro"
  touch "$ro"
  target=$ro/prefix
  try_install() { cmake --install "$build" --prefix "$target"; }
else
  chmod 0555 "$ro"
  try_install() { cmake --install "$build" --prefix "$ro"; }
fi
if out=$(try_install 2>&1); then
  fail "install into a read-only prefix succeeded"
fi
expect_line "read-only prefix" "$out" "qov: cannot install into $target: $ro is not a writable folder"
[[ $out == *Installing:* ]] && fail "files copied before the failure: $out"

finish
