# Shared by the packaging tests: a private scratch folder, kept when a check fails, and checks
# that name what went wrong.
scratch=$(mktemp -d)
failures=0
trap 'if ((failures)); then echo "scratch kept: $scratch" >&2; else rm -rf "$scratch"; fi' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_contains WHAT TEXT PART...: every part occurs in the text.
expect_contains() {
  local what=$1 text=$2 part
  shift 2
  for part in "$@"; do
    [[ $text == *"$part"* ]] || fail "$what: no \"$part\" in: $text"
  done
}

# expect_line WHAT TEXT PART: one line of the text holds the part (the message a user reads).
expect_line() {
  local what=$1 text=$2 part=$3
  grep -qF -- "$part" <<<"$text" || fail "$what: no line \"$part\" in: $text"
}

finish() {
  ((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "all checks passed"
}
