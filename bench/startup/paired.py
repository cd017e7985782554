#!/usr/bin/env python3
"""Two builds of qov, run in alternation: the same command of each, one right after the other,
many times, so that a machine whose load changes (others building beside) slows both alike. Prints
the median wall time of each and of the pairs' differences, with the load before and after.
Usage: bench/startup/paired.py A/qov B/qov [pairs]   (default 3000 pairs of each command)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

COMMANDS = [["__complete", "pa"], ["config", "get"], ["--help"]]


def run(argv, env):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - start


def main():
    a, b = (os.path.abspath(p) for p in sys.argv[1:3])
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    with tempfile.TemporaryDirectory() as home:
        env = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # A home as a user has it after a first day: a setting saved, an alias or two.
        for args in (["config", "set", "packages", "defaultPackageManager", "apt"],
                     ["alias", "set", "ll", "ls -l"], ["alias", "set", "k", "kubectl"]):
            subprocess.run([a, *args], env=env, check=True, stdout=subprocess.DEVNULL)
        print(f"load before: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
        print(f"{'command':<16}{'A median ms':>12}{'B median ms':>12}{'B-A median':>12}{'A less':>9}")
        for args in COMMANDS:
            for _ in range(50):  # warm-up
                run([a, *args], env), run([b, *args], env)
            ta, tb, diff = [], [], []
            for i in range(pairs):
                # Which goes first alternates, so neither always follows the other.
                first, second = ((a, ta), (b, tb)) if i % 2 == 0 else ((b, tb), (a, ta))
                first[1].append(run([first[0], *args], env))
                second[1].append(run([second[0], *args], env))
                diff.append(tb[-1] - ta[-1])
            ma, mb = statistics.median(ta) / 1e6, statistics.median(tb) / 1e6
            print(f"{' '.join(args):<16}{ma:>12.3f}{mb:>12.3f}{statistics.median(diff) / 1e6:>12.3f}"
                  f"{(mb - ma) / mb * 100:>8.1f}%")
        print(f"load after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
