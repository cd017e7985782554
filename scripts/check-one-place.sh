#!/usr/bin/env bash
# Fails when code outside its one place does what ARCHITECTURE.md gives to one module: splits a
# path by hand instead of through platform::BaseName and DirName, includes a library's header
# outside the layer that wraps it, or opens a library itself instead of through
# platform::SharedLibrary.
# Usage: check-one-place.sh [SRC_DIR]  (default: the project's src/)
set -euo pipefail
cd "${1:-$(dirname "$0")/../src}"

# what | extended regular expression | the files or folders (ending in /) where it belongs
rules=(
  "a path split by hand (use platform::BaseName or DirName)|rfind\\(['\"]/['\"]\\)|find_last_of\\(['\"]/['\"]\\)|\\.parent_path\\(\\)|\\.filename\\(\\)|platform/fs.cc"
  "libfyaml outside the YAML layer|#[[:space:]]*include[[:space:]]*<libfyaml\\.h>|platform/yaml/"
  "libcurl outside the HTTP library|#[[:space:]]*include[[:space:]]*<curl/|torq/"
  "a secret store's library outside the secret store|#[[:space:]]*include[[:space:]]*<(libsecret/|keyutils\\.h)|platform/secret/"
  "ncurses outside the list widget|#[[:space:]]*include[[:space:]]*<(n?curses(w/)?[a-z]*\\.h|ncursesw/)|platform/tui/"
  "a library opened outside platform::SharedLibrary|(^|[^[:alnum:]_])(dlopen|dlsym|dlclose)[[:space:]]*\\(|platform/shared_library.cc"
)

bad=0
for rule in "${rules[@]}"; do
  what=${rule%%|*}
  rest=${rule#*|}
  place=${rest##*|}
  pattern=${rest%|*}
  while IFS= read -r hit; do
    [[ -z $hit ]] && continue
    file=${hit%%:*}
    file=${file#./}
    if [[ $place == */ ]]; then [[ $file == "$place"* ]] && continue; else [[ $file == "$place" ]] && continue; fi
    code=${hit#*:*:}
    code=${code%%//*}  # a comment may name what it does not do
    grep -qE "$pattern" <<<"$code" || continue
    line=${hit#*:}
    echo "src/$file:${line%%:*}: $what: ${code#"${code%%[![:space:]]*}"}"
    bad=1
  done < <(grep -rnE --include='*.h' --include='*.cc' "$pattern" . || true)
done
exit $bad
