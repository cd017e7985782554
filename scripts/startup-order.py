#!/usr/bin/env python3
"""Writes cmake/startup-order.ld: the functions a short run of qov executes, placed side by side.

Completion runs qov on every Tab, and most of such a run is page faults: each 64 KiB of the
program's code that the run touches costs one. Scattered over two megabytes, the few hundred
functions a completion or `config get` needs touch some twenty of those windows; placed together
they touch a handful. This script runs the built program under callgrind for the commands that
matter, lists the functions of the program's own image that ran, and writes a linker script that
puts their sections (the build compiles with -ffunction-sections) at the front of the code.
Functions run by every profiled command come first.

A name that no longer exists matches nothing, silently, so the test command runs
`scripts/startup-order.py --check build`, which fails when a listed function is gone. The list
names the optimisation level of the build it was made from: a build at that level must hold every
listed function. At another level the compiler inlines other functions and clones others, so
there a function the program lacks counts as gone only when it is the project's own and its name
is no longer in the sources (a rename). Regenerate the list after renaming or moving what a short
run executes: scripts/startup-order.py build
Needs valgrind (not --check), and a qov built by CMake with the static libraries (the default).
"""
import collections
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIST = ROOT / "cmake" / "startup-order.ld"
# The runs a user repeats most: completion of a group, of a subcommand, of an alias name, and
# reading the settings; help last, so its functions come after theirs.
RUNS = [
    ["__complete", "pa"],
    ["__complete", "config", "g"],
    ["__complete", "alias", "remove", ""],
    ["config", "get"],
    ["--help"],
]


def cached(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


def optimisation(build):
    """The build's optimisation option (-O2, -O3, ...), the last one its C++ flags give."""
    kind = cached(build, "CMAKE_BUILD_TYPE")
    flags = cached(build, "CMAKE_CXX_FLAGS") + " " + cached(build, f"CMAKE_CXX_FLAGS_{kind.upper()}")
    levels = re.findall(r"(?:^|\s)(-O\w*)", flags)
    return levels[-1] if levels else "-O0"


def renamed(names):
    """Of the mangled names, those of the project's own functions whose name the sources no longer
    hold."""
    demangled = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                               check=True).stdout.splitlines()
    sources = "\n".join(p.read_text(errors="replace") for p in (ROOT / "src").rglob("*")
                        if p.suffix in (".cc", ".h"))
    gone = []
    for name, readable in zip(names, demangled):
        if not readable.startswith("qov::"):
            continue
        # The names the function is reached by, its parameters and template arguments, ABI tags
        # and lambdas' markers aside: qov::config::kSettingFields::{lambda(...)#1}::_FUN gives
        # config and kSettingFields.
        text = re.sub(r"\[abi:\w+\]", "", readable)
        text = re.sub(r"\{lambda\((?:[^()]|\([^()]*\))*\)#\d+\}", "", text)
        depth, qualified = 0, ""
        for c in text:
            if c == "(" and depth == 0:
                break
            depth += c in "<("
            depth -= c in ">)"
            if depth == 0 and c not in "<>":
                qualified += c
        words = [w.lstrip("~") for w in qualified.split("::")]
        words = [w for w in words if re.fullmatch(r"[A-Za-z_]\w*", w) and w not in ("qov", "_FUN")]
        if not all(re.search(rf"\b{re.escape(w)}\b", sources) for w in words):
            gone.append(name)
    return gone


def profile(qov, home, args, out):
    env = dict(os.environ, HOME=home)
    for name in ("qov_SETTINGS_LOCATION", "qov_ALIAS_CONFIG_LOCATION", "qov_ALIAS_RC_LOCATION"):
        env.pop(name, None)
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}",
                    str(qov), *args], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def functions_run(profile_file, image):
    """The functions of `image` that executed, by their (mangled) symbol names."""
    objects, functions, current, ran = {}, {}, None, set()
    for line in open(profile_file):
        match = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not match:
            continue
        called, kind, key, name = match.groups()
        table = objects if kind == "ob" else functions
        if name is not None:
            table[key] = name
        if called:
            continue
        if kind == "ob":
            current = objects[key]
        elif current in (image, "???"):  # valgrind places code outside .text in no object
            ran.add(re.sub(r"'\d+$", "", functions[key]))  # callgrind's recursion marker
    return ran


def archive_members(archive):
    """Function name -> member object of a static library built without -ffunction-sections."""
    members = {}
    listing = subprocess.run(["nm", "-A", "--defined-only", archive], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tT":
            members.setdefault(fields[2], fields[0].split(":")[1])
    return members


def section_patterns(name):
    # A complete-object constructor or destructor is an alias of the base-object one, whose
    # name the section carries.
    names = [name]
    for complete, base in (("C1E", "C2E"), ("D1E", "D2E")):
        if complete in name:
            names.append(name.replace(complete, base, 1))
    return " ".join(f".text.{n}" for n in names)


def check(build):
    """Fails, naming them, when listed functions are missing from the program linked in `build`."""
    symbols = set(subprocess.run(["nm", "--defined-only", "--format=just-symbols", str(build / "qov")],
                                 capture_output=True, text=True, check=True).stdout.split())
    # A line names the sections of one function (the initialisers' pattern aside): one of them
    # must be a symbol of the program (the base-object constructor may be all there is).
    listed = [[section.removeprefix(".text.") for section in line.split()]
              for line in re.findall(r"^\s*\*\((\.text\.[^)]*)\)$", LIST.read_text(), re.MULTILINE)]
    listed = [names for names in listed if names[0] != "startup"]
    missing = [names[0] for names in listed if not symbols.intersection(names)]
    if not listed:
        sys.exit(f"{LIST.relative_to(ROOT)} lists no function")
    made_at = re.search(r"built at (-O\w*)", LIST.read_text())
    level = optimisation(build)
    if not made_at or made_at.group(1) != level:
        inlined = len(missing)
        missing = renamed(missing)
        print(f"{LIST.relative_to(ROOT)} was made at {made_at.group(1) if made_at else 'no level'}, "
              f"this build is at {level}: {inlined - len(missing)} listed functions it lacks are "
              "inlined or cloned at this level, not renamed")
    for name in missing:
        print(f"{LIST.relative_to(ROOT)}: {name} is not in {build / 'qov'}", file=sys.stderr)
    if missing:
        sys.exit(f"{len(missing)} of {len(listed)} listed functions are gone: "
                 "run scripts/startup-order.py with the build directory to write the list anew")
    print(f"{LIST.relative_to(ROOT)}: none of the {len(listed)} listed functions is gone from "
          f"{build / 'qov'}")


def main():
    if sys.argv[1:2] == ["--check"]:
        check(pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "build").resolve())
        return
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    qov = build / "qov"
    fyaml = cached(build, "FYAML_fyaml_ARCHIVE")
    fyaml_members = archive_members(fyaml) if fyaml.endswith(".a") else {}

    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        # A home as a user has it: settings saved once, an alias or two.
        for args in (["config", "set", "packages", "defaultPackageManager", "apt"],
                     ["config", "set", "uploads", "pastebinUrl", "https://paste.example.org"],
                     ["alias", "set", "ll", "ls -l"], ["alias", "set", "k", "kubectl"]):
            subprocess.run([str(qov), *args], env=env, check=True, stdout=subprocess.DEVNULL)
        counts = collections.Counter()
        for i, args in enumerate(RUNS):
            out = os.path.join(home, f"callgrind.{i}")
            profile(qov, home, args, out)
            ran = functions_run(out, str(qov))
            if not ran:
                sys.exit(f"callgrind saw no function of {qov} run for: qov {' '.join(args)}")
            counts.update(ran)

    every, some, members = [], [], set()
    for name, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
        if name in fyaml_members:
            members.add(fyaml_members[name])
        elif re.match(r"^[A-Za-z_][\w.$]*$", name):
            (every if count == len(RUNS) else some).append(name)

    lines = [
        "/* Generated by scripts/startup-order.py: the code a short run executes, first in the",
        f"   program so that the run touches few pages of it; built at {optimisation(build)}. */",
        "SECTIONS",
        "{",
        "  .text.qov_startup :",
        "  {",
        "    *crt1.o(.text)",
        "    *crtbegin*.o(.text)",
        "    *(.text.startup .text.startup.*)",
    ]
    # Every run reads the settings, so the YAML parser's objects (whole: the library is not
    # built with a section per function) sit between what every run needs and what some do.
    lines += [f"    *({section_patterns(name)})" for name in every]
    lines += [f"    *libfyaml.a:{member}(.text .text.*)" for member in sorted(members)]
    lines += [f"    *({section_patterns(name)})" for name in some]
    lines += ["  }", "}", "INSERT BEFORE .text;", ""]
    LIST.write_text("\n".join(lines))
    print(f"{LIST.relative_to(ROOT)}: {len(every) + len(some)} functions, "
          f"{len(members)} libfyaml objects")


if __name__ == "__main__":
    main()
