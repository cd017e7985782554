#!/usr/bin/env python3
"""Fails when a function that may end the run is not named so.

A function that reports a failure and ends the run instead of returning it ends in `OrEnd`, so
that a reader sees at the call which helpers may not come back. This check reads the sources
(comments and literals blanked), finds each named function's body and the calls in it, and
refuses a function whose body calls an ender but whose name lacks the suffix. Enders are the
functions declared [[noreturn]] (Fatal, FailOnStdout, ExitWith, EndBySignal, ...), which always
end, and every function named ...OrEnd; a [[noreturn]] declared in a header counts where the
header is included, one declared in a source file in that file. Calls inside a lambda belong to
the lambda: a command's run action is one, and it is where a run is meant to end.
Usage: check-or-end.py [SRC_DIR]  (default: the project's src/)
"""
import pathlib
import re
import sys

# Names kept because the program's own documents give them to helpers that end the run (the
# command helpers RunBash and AskString, GetVendor, Execute), the program's entry, and a function
# whose forked child ends while the caller goes on.
ALLOWED = {"main.cc:main", "cmd/utils/process.cc:RunBash", "cmd/utils/prompt.cc:AskString",
           "cmd/commands/packages/packages.cc:GetVendor", "cmd/root.cc:Execute",
           "platform/guarded_dir.cc:Start"}
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof",
            "static_assert", "noexcept", "requires", "defined"}
CALL = re.compile(r"(?<![\w.>])(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)\s*\(")
# The text before a body's brace: a function's name, its parameters, what may follow them.
FUNCTION_HEAD = re.compile(
    r"(?:^|[\s*&:~])((?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*)\s*\((?:[^()]|\([^()]*\))*\)"
    r"(?:\s*(?:const|noexcept|override|final|&|&&))*(?:\s*->\s*[^{;]+)?"
    r"(?:\s*:\s*[^;{}]*)?\s*$", re.S)
LAMBDA_HEAD = re.compile(r"\]\s*(?:\((?:[^()]|\([^()]*\))*\))?[^\]\[(){};]*$", re.S)


def blank(text):
    """The text with comments and string and character literals turned into spaces."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"'
                         r"|'(?:\\.|[^'\\\n])*'", re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def bodies(text):
    """(name, line, body text outside nested lambdas) of each named function defined in text."""
    stack, out, start = [], [], 0  # stack entries: [kind, name, line, calls-text]
    for match in re.finditer(r"[{};]", text):
        head = text[start:match.start()]
        frame = next((f for f in reversed(stack) if f[0] != "block"), None)
        if frame is not None:
            frame[3].append(head)
        char = match.group(0)
        if char == "{":
            tail = head[-400:]
            if LAMBDA_HEAD.search(tail):
                stack.append(["lambda", None, 0, []])
            else:
                function = FUNCTION_HEAD.search(tail)
                name = function.group(1).split("::")[-1] if function else None
                if name and name not in KEYWORDS and frame is None:
                    line = text.count("\n", 0, match.start()) + 1
                    stack.append(["function", name, line, []])
                else:
                    stack.append(["block", None, 0, []])
        elif char == "}" and stack:
            kind, name, line, calls = stack.pop()
            if kind == "function":
                out.append((name, line, "".join(calls)))
        start = match.end()
    return out


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent / "src")
    files = sorted(p for p in root.rglob("*") if p.suffix in (".cc", ".h"))
    texts = {p.relative_to(root).as_posix(): blank(p.read_text(errors="replace")) for p in files}
    noreturn = {rel: set(re.findall(r"\[\[noreturn\]\][^;{(]*?([A-Za-z_]\w*)\s*\(", text))
                for rel, text in texts.items()}
    # Read from the files themselves: the blanking empties the include lines' names.
    includes = {rel: re.findall(r'^\s*#\s*include\s*"([^"]+)"',
                                (root / rel).read_text(errors="replace"), re.M) for rel in texts}

    def reached(rel, seen):
        for header in includes.get(rel, []):
            if header in texts and header not in seen:
                seen.add(header)
                reached(header, seen)
        return seen

    found = []
    for rel, text in texts.items():
        headers = reached(rel, set())
        enders = set(noreturn[rel]).union(*(noreturn[h] for h in headers))
        for name, line, body in bodies(text):
            if name in enders or name.endswith("OrEnd") or f"{rel}:{name}" in ALLOWED:
                continue
            called = {m.group(1) for m in CALL.finditer(body)}
            ends = sorted(c for c in called if c in enders or c.endswith("OrEnd"))
            if ends:
                found.append(f"src/{rel}:{line}: {name} may end the run (it calls "
                             f"{', '.join(ends)}) but its name does not end in OrEnd")
    for line in found:
        print(line, file=sys.stderr)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
