#!/usr/bin/env python3
"""Prints the compilations that clang-tidy checks: one per line, each a source of src/ compiled
alone or, in a unity build, a batch that includes several of them. Fails, naming them, when a
source of src/ (as git lists it) is compiled by none of them, so a file can never go unchecked.

Usage: scripts/tidy-units.py <build directory> [<compile_commands.json>]
"""
import json
import os
import re
import subprocess
import sys

BATCH = re.compile(r"unity_\d+_cxx\.cxx")
INCLUDE = re.compile(r'^#include "(.*)"$', re.M)


def main():
    build = sys.argv[1]
    database = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "compile_commands.json")
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    listed = subprocess.run(["git", "ls-files", "src/*.cc"], cwd=root, check=True,
                            capture_output=True, text=True).stdout.split()
    sources = {os.path.join(root, f) for f in listed}
    units, checked = [], set()
    for entry in json.load(open(database)):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if BATCH.fullmatch(os.path.basename(path)):
            with open(path) as batch:
                compiled = {os.path.realpath(f) for f in INCLUDE.findall(batch.read())}
        else:
            compiled = {path}
        compiled &= sources
        if compiled and path not in units:
            units.append(path)
            checked |= compiled
    missing = sorted(sources - checked)
    for path in missing:
        print(f"tidy: {os.path.relpath(path, root)} is compiled by no unit of {database}",
              file=sys.stderr)
    if missing:
        return 1
    print("\n".join(units))
    return 0


if __name__ == "__main__":
    sys.exit(main())
