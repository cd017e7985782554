# Shared by the tests of the checks of the sources (scripts/check-*): source it, fill the array
# `cases` with rows "file under the tree|planted code|refuse or pass", then call
# `check_sources_and_cases CHECK...`. The check must pass on the project's own sources; then each
# row's code is planted in its file of a small tree through the printf format `plant_format` (by
# default as the body of a function, so that it stands on line 2) and the check run on that
# tree must refuse it, naming src/FILE:2, or pass it. `tree_setup`, when a test defines it, fills the tree first. Returns 1
# when anything failed.
plant_format=${plant_format:-'void F() {\n%s\n}\n'}

check_sources_and_cases() {
  local failed=0 out status tree row file code want
  if ! out=$("$@" 2>&1); then
    echo "FAIL: the check refuses the project's sources:"
    echo "$out"
    failed=1
  fi
  tree=$(mktemp -d)
  mkdir -p "$tree/cmd"
  if declare -F tree_setup >/dev/null; then tree_setup "$tree"; fi
  for row in "${cases[@]}"; do
    file=${row%%|*} want=${row##*|}
    code=${row#*|}
    code=${code%|*}
    mkdir -p "$tree/$(dirname "$file")"
    # shellcheck disable=SC2059  # the format is the test's own
    printf "$plant_format" "$code" >"$tree/$file"
    out=$("$@" "$tree" 2>&1)
    status=$?
    rm -f "${tree:?}/$file"
    if [[ $want == refuse && ($status -eq 0 || $out != "src/$file:2: "*) ]]; then
      echo "FAIL: not refused in $file: $code (status $status: $out)"
      failed=1
    elif [[ $want == pass && $status -ne 0 ]]; then
      echo "FAIL: refused in $file: $code ($out)"
      failed=1
    fi
  done
  rm -rf "$tree"
  return $failed
}
