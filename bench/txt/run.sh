#!/usr/bin/env bash
# `qov txt replace` beside `cat`, sed, perl, ripgrep and sd on a corpus of C headers built from
# this machine's /usr/include (100 MB unless SIZE says otherwise), RE2 alone over the whole text
# held in memory, and qov's peak memory on a 2 GiB input streamed through a pipe. Then, when it is
# built (-DQOV_BENCH=ON), the literal replacer's search beside glibc's memmem.
#
#   bench/txt/run.sh [path/to/qov]     (default: build/qov)
#   RUNS=9 bench/txt/run.sh            (paired rounds per task, default 5)
#   SIZE=200000000 bench/txt/run.sh    (bytes of corpus)
#   SEARCH_BENCH=path RE2_BENCH=path bench/txt/run.sh
#                                      (defaults: build/bench/txt/literal_search_bench and
#                                      build/bench/txt/re2_whole_text)
#
# The expressions are drawn from kinds of pattern, not picked for qov's sake: a required literal
# that does not begin the match, alternations of words, case-insensitive words, a class followed
# by a fixed suffix, text across a line end, dense classes, and literal prefixes. Every command
# reads the corpus file on standard input and writes to /dev/null. In each round the commands of
# a task run one after the other, in an order that turns round by round; the tables give medians
# of wall-clock time and the median of the per-round ratios qov / peer (below 1: qov is faster),
# then, over all the tasks of a kind, their geometric mean and the worst. ripgrep and sd come
# from Debian's packages: run as root, the script installs them with apt-get when they are
# missing. The corpus lives in a private temporary directory, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

qov=$(realpath "${1:-build/qov}")
runs=${RUNS:-5}
search_bench=$(realpath -m "${SEARCH_BENCH:-build/bench/txt/literal_search_bench}")
re2_bench=$(realpath -m "${RE2_BENCH:-build/bench/txt/re2_whole_text}")
size=${SIZE:-100000000}
if [[ ! -x $qov ]]; then
  echo "no qov binary at $qov; build it first (scripts/setup.sh)" >&2
  exit 1
fi
if ! command -v rg >/dev/null || ! command -v sd >/dev/null; then
  if ((EUID == 0)); then
    apt-get install -y ripgrep sd >/dev/null 2>&1 ||
      { apt-get update >/dev/null && apt-get install -y ripgrep sd >/dev/null; }
  fi
fi
if [[ ! -x $re2_bench ]]; then
  echo "no $re2_bench: build with -DQOV_BENCH=ON" >&2
  exit 1
fi
for tool in perl sed rg sd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install ripgrep sd)" >&2; exit 1; }
done
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Building the corpus from /usr/include in $work ..." >&2
find /usr/include -type f -print0 | sort -z | xargs -0 cat >"$work/headers"
# Repeated until it is large enough (cat fails once head has what it needs), and cut after a
# whole line: ripgrep ends its output with a line feed.
{ while cat "$work/headers"; do :; done 2>/dev/null || true; } | head -c "$size" | head -n -1 \
  >"$work/corpus.txt"
rm -f "$work/headers"

python3 - "$work" "$qov" "$runs" "$re2_bench" <<'EOF'
import math, os, statistics, subprocess, sys, time

work, qov, runs, re2_bench = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
corpus = os.path.join(work, "corpus.txt")
mb = os.path.getsize(corpus) / 1e6

literals = ["include", "__THROW", "uint32_t", "return", "const char", "#endif", "NULL",
            "extern", "size_t", "__attribute__"]
# (kind, expression for qov, RE2, perl, ripgrep and sd; the same for sed -E, or its own form;
# sed's flags; whether the text spans a line end). Every expression means the same in every tool:
# the outputs are compared before anything is timed.
expressions = [
    ("literal inside", r"[A-Za-z_]+\(", None, "g", False),
    ("literal inside", r"[a-z_]+\[[0-9]", None, "g", False),
    ("literal inside", r"[0-9]+\)", None, "g", False),
    ("alternation", r"struct|union|enum", None, "g", False),
    ("alternation", r"unsigned|signed|const|volatile", None, "g", False),
    ("alternation", r"int|char|long|short|void", None, "g", False),
    ("case-insensitive", r"(?i)error", "error", "gI", False),
    ("case-insensitive", r"(?i)buffer", "buffer", "gI", False),
    ("class and suffix", r"[a-z]+_t\b", None, "g", False),
    ("class and suffix", r"[A-Z]+_MAX", None, "g", False),
    ("class and suffix", r"\w+ = \w+", None, "g", False),
    ("across lines", r";\n\}", None, "g", True),
    ("across lines", r"\)\n\{", None, "g", True),
    ("dense class", r"[0-9]+", None, "g", False),
    ("dense class", r"[A-Z][a-z]+", None, "g", False),
    ("literal prefix", r"\bstruct\b", None, "g", False),
    ("literal prefix", r"0x[0-9a-fA-F]+", None, "g", False),
    ("literal prefix", r"#define [A-Z_]+", None, "g", False),
]

tasks = []
for old in literals:
    new = old.upper() + "_X"
    tasks.append(("literal", old, {
        "qov": [qov, "txt", "replace", old, new],
        "cat | cat": ["bash", "-c", "cat | cat"],
        "sed": ["sed", f"s/{old}/{new}/g"],
        "rg": ["rg", "--no-config", "--passthru", "-N", "-F", "-r", new, "--", old],
        "sd": ["sd", "-s", old, new],
    }))
for kind, expr, sed_expr, sed_flags, lines in expressions:
    new = "N"
    cmds = {
        "qov": [qov, "txt", "replace", "-r", expr, new],
        "RE2 whole text": [re2_bench, expr, new],
        "sed -E": ["sed", "-E"] + (["-z"] if lines else []) +
                  [f"s/{sed_expr or expr}/{new}/{sed_flags}"],
        "perl": ["perl"] + (["-0777"] if lines else []) + ["-pe", f"s/{expr}/{new}/g"],
        # ripgrep's and sd's classes and boundaries are Unicode's unless told otherwise.
        "rg": ["rg", "--no-config", "--passthru", "-N", "-r", new, "--", "(?-u)" + expr],
        "sd": ["sd", "(?-u)" + expr, new],
    }
    # With a match across a line end, ripgrep's --passthru (-U) writes the lines around it twice.
    if lines:
        del cmds["rg"]
    tasks.append((kind, expr, cmds))

def run(argv, out=subprocess.DEVNULL):
    with open(corpus, "rb") as f:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdin=f, stdout=out)
        _, status, _ = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv} failed with status {status}")
    return wall

# The outputs must be the peers' before their speed means anything.
for kind, old, cmds in tasks:
    want = os.path.join(work, "want")
    with open(want, "wb") as w:
        run(cmds["qov"], w)
    for name, argv in cmds.items():
        if name in ("qov", "cat | cat"):
            continue
        got = os.path.join(work, "got")
        with open(got, "wb") as g:
            run(argv, g)
        if subprocess.run(["cmp", "-s", want, got]).returncode != 0:
            sys.exit(f"qov and {name} differ on {kind} {old!r}")
    os.remove(want)
    os.remove(os.path.join(work, "got"))

print(f"{mb:.0f} MB of C headers from /usr/include, file on standard input, output to /dev/null; "
      f"{runs} paired rounds, medians; {os.cpu_count()} CPUs, load average "
      f"{os.getloadavg()[0]:.1f} at the start\n")

ratios = {}  # (literal or expression, peer) -> qov / peer of every task
def table(kinds, peers):
    print("| kind | pattern | qov (s) | " +
          " | ".join(f"qov / {p}".replace("|", "\\|") for p in peers) + " |")
    print("|---|---|---:|" + "---:|" * len(peers))
    for kind, old, cmds in tasks:
        if (kind == "literal") != (kinds == "literal"):
            continue
        names = list(cmds)
        wall = {n: [] for n in names}
        run(cmds["qov"])  # warm-up
        for r in range(runs):
            order = names[r % len(names):] + names[:r % len(names)]
            for n in order:
                wall[n].append(run(cmds[n]))
        cells = []
        for p in peers:
            if p not in cmds:
                cells.append("n/a")
                continue
            q = statistics.median(a / b for a, b in zip(wall["qov"], wall[p]))
            ratios.setdefault((kinds, p), []).append(q)
            cells.append(f"{q:.2f}")
        pattern = old.replace("|", "\\|").replace("\n", "\\n")
        print(f"| {kind} | `{pattern}` | {statistics.median(wall['qov']):.3f} | "
              + " | ".join(cells) + " |", flush=True)
    print("| | **geometric mean** | | " + " | ".join(
        f"{math.exp(statistics.mean(math.log(x) for x in ratios[(kinds, p)])):.2f}"
        for p in peers) + " |")
    print("| | **worst** | | " + " | ".join(f"{max(ratios[(kinds, p)]):.2f}" for p in peers) +
          " |\n", flush=True)

print("Literals (qov / peer, wall clock)\n")
table("literal", ["cat | cat", "sed", "rg", "sd"])
print("Expressions, `-r` (qov / peer, wall clock)\n")
table("expression", ["sed -E", "perl", "rg", "sd", "RE2 whole text"])
EOF

echo
echo "Peak resident memory of qov on 2 GiB streamed through a pipe (KiB)"
echo
echo "| arguments | peak RSS (KiB) |"
echo "|---|---:|"
set +o pipefail  # the endless feed ends with a broken pipe
for args in "include INCLUDE" "-r [0-9]+ N" "-r \\bstruct\\b S" "-r [A-Za-z_]+\\( N" \
  "-r struct|union|enum N"; do
  # shellcheck disable=SC2086
  { while cat "$work/corpus.txt"; do :; done 2>/dev/null; } | head -c $((2 << 30)) |
    /usr/bin/time -f %M -o "$work/rss" "$qov" txt replace $args >/dev/null
  echo "| \`${args//|/\\|}\` | $(cat "$work/rss") |"
done

if [[ -x $search_bench ]]; then
  echo
  echo "The literal search alone, in 4096-byte windows, best of 5 (MiB/s)"
  echo
  (cd "$work" && "$search_bench" include corpus.txt)
else
  echo "(no $search_bench: build with -DQOV_BENCH=ON for the search against memmem)" >&2
fi

echo
bench/txt/in_place.sh "$qov"
