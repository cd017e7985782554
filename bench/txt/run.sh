#!/usr/bin/env bash
# `qov txt replace` beside `cat`, sed, perl, ripgrep and sd on a 200 MB corpus of C headers built
# from this machine's /usr/include, and its peak memory on a 2 GiB input streamed through a pipe.
# Then, when it is built (-DQOV_BENCH=ON), the literal replacer's search beside glibc's memmem.
#
#   bench/txt/run.sh [path/to/qov]     (default: build/qov)
#   RUNS=9 bench/txt/run.sh            (paired rounds per task, default 5)
#   SEARCH_BENCH=path bench/txt/run.sh (default: build/bench/txt/literal_search_bench)
#
# Every command reads the corpus file on standard input and writes to /dev/null. In each round the
# commands of a task run one after the other, in an order that turns round by round; the table
# gives medians of wall-clock and of CPU (user + system) time, and the median of the per-round
# ratios. ripgrep and sd come from Debian's packages: run as root, the script installs them with
# apt-get when they are missing. The corpus lives in a private temporary directory, removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

qov=$(realpath "${1:-build/qov}")
runs=${RUNS:-5}
search_bench=$(realpath -m "${SEARCH_BENCH:-build/bench/txt/literal_search_bench}")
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
for tool in perl sed rg sd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install ripgrep sd)" >&2; exit 1; }
done
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Building the corpus from /usr/include in $work ..." >&2
find /usr/include -type f -print0 | sort -z | xargs -0 cat >"$work/headers"
size=200000000
# Repeated until it is large enough (cat fails once head has what it needs), and cut after a
# whole line: ripgrep ends its output with a line feed.
{ while cat "$work/headers"; do :; done 2>/dev/null || true; } | head -c "$size" | head -n -1 \
  >"$work/corpus.txt"
rm -f "$work/headers"

python3 - "$work" "$qov" "$runs" <<'EOF'
import os, statistics, subprocess, sys, time

work, qov, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
corpus = os.path.join(work, "corpus.txt")
mb = os.path.getsize(corpus) / 1e6

# (kind, what qov is given, peers: name -> argv). The expressions mean the same in every tool.
literals = ["include", "__THROW", "uint32_t"]
expressions = [r"[0-9]+", r"\bstruct\b", r"0x[0-9a-fA-F]+", r"#define [A-Z_]+"]
tasks = []
for old in literals:
    new = old.upper() + "_X"
    tasks.append(("literal", old, new, {
        "qov": [qov, "txt", "replace", old, new],
        "cat": ["cat"],
        "sed": ["sed", f"s/{old}/{new}/g"],
        "rg": ["rg", "--no-config", "--passthru", "-N", "-F", "-r", new, "--", old],
        "sd": ["sd", "-s", old, new],
    }))
for expr in expressions:
    new = "N"
    tasks.append(("expression", expr, new, {
        "qov": [qov, "txt", "replace", "-r", expr, new],
        "sed -E": ["sed", "-E", f"s/{expr}/{new}/g"],
        "perl": ["perl", "-pe", f"s/{expr}/{new}/g"],
        "rg": ["rg", "--no-config", "--passthru", "-N", "-r", new, "--", expr],
        "sd": ["sd", expr, new],
    }))

def run(argv, out=subprocess.DEVNULL):
    with open(corpus, "rb") as f:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdin=f, stdout=out)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime

# The outputs must be the peers' before their speed means anything.
for kind, old, new, cmds in tasks:
    want = os.path.join(work, "want")
    with open(want, "wb") as w:
        run(cmds["qov"], w)
    for name, argv in cmds.items():
        if name in ("qov", "cat"):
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
print("| task | command | wall (s) | CPU (s) | peer / qov, wall | peer / qov, CPU |")
print("|---|---|---:|---:|---:|---:|")
for kind, old, new, cmds in tasks:
    names = list(cmds)
    wall = {n: [] for n in names}
    cpu = {n: [] for n in names}
    run(cmds["qov"])  # warm-up
    for r in range(runs):
        order = names[r % len(names):] + names[:r % len(names)]
        for n in order:
            w, c = run(cmds[n])
            wall[n].append(w)
            cpu[n].append(c)
    for n in names:
        rw = statistics.median(a / b for a, b in zip(wall[n], wall["qov"]))
        rc = statistics.median(a / max(b, 1e-3) for a, b in zip(cpu[n], cpu["qov"]))
        ratio_w = "" if n == "qov" else f"{rw:.2f}x"
        ratio_c = "" if n == "qov" else f"{rc:.2f}x"
        print(f"| {kind} `{old}` | {n} | {statistics.median(wall[n]):.3f} | "
              f"{statistics.median(cpu[n]):.3f} | {ratio_w} | {ratio_c} |", flush=True)
EOF

echo
echo "Peak resident memory of qov on 2 GiB streamed through a pipe (KiB)"
echo
echo "| arguments | peak RSS (KiB) |"
echo "|---|---:|"
set +o pipefail  # the endless feed ends with a broken pipe
for args in "include INCLUDE" "-r [0-9]+ N" "-r \\bstruct\\b S"; do
  # shellcheck disable=SC2086
  { while cat "$work/corpus.txt"; do :; done 2>/dev/null; } | head -c $((2 << 30)) |
    /usr/bin/time -f %M -o "$work/rss" "$qov" txt replace $args >/dev/null
  echo "| \`$args\` | $(cat "$work/rss") |"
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
