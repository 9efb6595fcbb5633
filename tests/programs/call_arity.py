#!/usr/bin/env python3
"""Counts, for each build of the argument-passing fixture, the share of the
source's calls that the level-9 output prints with the right number of
arguments, and holds the shares to their limits.

    call_arity.py ZAVCMD FIXTURE_DIR LIMITS

The calls come from FIXTURE_DIR/passing.c: every call in its bodies of a
function it defines or of one of the C library functions below, with its
argument count; a call of the printf family counts as right when its
argument count is what its literal format consumes, any other when a call
of that callee in the source has its count (each source call matched
once). A call of a C library function the build does not hold at all
(its name is nowhere in the file) is one the compiler folded away and is
not counted; the call the compiler made in its place is (gcc turns
strcpy followed by strlen of the copy into stpcpy, of two arguments).
A build without debug information declares no structure: a structure
passed by value goes as the words the calling convention gives it, and
those words, in place of the one argument, count as right (8-byte words
on x86-64 and Win64, where Win64 and the conventions that pass a copy's
address pass one); a function that returns a structure may also take the
address of the buffer it fills as one more argument. A build with debug
information must print the source's count.
Every build (passing-* without a listing suffix) is decompiled once
(`zavcmd -q FILE OUT.c`). LIMITS holds "BUILD PERCENT" per build: a share
below its limit fails, one above it asks for the limit to be raised. With
ZAV_CALLS_SHOW=1 each printed call counted wrong is listed under its
build.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from call_args import judge_share, read_limits
from output_scan import CALL, PRINTF_FORMAT, STRING, call_arguments, format_arguments

LIBRARY = {"strcpy", "strlen", "puts"}
# Calls the compiler makes of the library in place of source calls it
# folds: (the source's callees, the callee made instead, its arguments).
FOLDS = ((("strcpy", "strlen"), "stpcpy", 2),)
DEFINITION = re.compile(r"^(?:KEEP\s+)?(?:static\s+)?(?:struct\s+\w+|int|void|double|float)\s+\**(\w+)\(")
STRUCT = re.compile(r"\bstruct\s+(\w+)\s*\{([^}]*)\}")
SIZES = {"char": 1, "short": 2, "int": 4, "float": 4, "double": 8, "long long": 8}


def literals_out(line):
    """The line with each string literal replaced by "S<n>_", the literals'
    texts (without quotes), and no // comment."""
    literals = []

    def keep(m):
        literals.append(m.group(0)[1:-1])
        return "S%d_" % (len(literals) - 1)
    code = STRING.sub(keep, line)
    cut = code.find("//")
    return (code if cut < 0 else code[:cut]), literals


def printf_index(name):
    """The format's argument index of a printf-family callee (a leading
    underscore of PE i386 and Mach-O symbols dropped), else None."""
    if name in PRINTF_FORMAT:
        return PRINTF_FORMAT[name]
    if name.startswith("_") and not name.startswith("__"):
        return PRINTF_FORMAT.get(name[1:])
    return None


def source_calls(path):
    """({callee: [argument counts]}, printf-family calls, the functions the
    source defines) of the source."""
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    defined = set()
    body = []
    for line in text.split("\n"):
        m = DEFINITION.match(line)
        if m:
            # A definition's header, or a prototype: neither calls anything.
            if not line.rstrip().endswith(";"):
                defined.add(m.group(1))
        else:
            body.append(line)
    names = defined | LIBRARY
    calls = {}
    formatted = 0
    for line in body:
        code, _ = literals_out(line)
        for m in CALL.finditer(code):
            if printf_index(m.group(1)) is not None:
                formatted += 1
            elif m.group(1) in names:
                args = call_arguments(code[m.start():])
                if args:
                    calls.setdefault(m.group(1), []).append(len(args[0]))
    return calls, formatted, defined


def structure_sizes(text):
    """{structure name: size in bytes} of the source's structure
    definitions (members of the scalar types above, arrays of them)."""
    sizes = {}
    for name, members in STRUCT.findall(text):
        size = 0
        for member in members.split(";"):
            m = re.match(r"\s*(long long|\w+)\s+(.*)", member)
            if not m or m.group(1) not in SIZES:
                continue
            for declarator in m.group(2).split(","):
                dims = re.findall(r"\[(\d+)\]", declarator)
                count = 1
                for d in dims:
                    count *= int(d)
                size += SIZES[m.group(1)] * count
        sizes[name] = size
    return sizes


def word_counts(path, word):
    """{function: argument counts other than the source's that pass what
    the machine does} of the source's functions with a structure parameter
    or result, for a build whose argument words are `word` bytes."""
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    sizes = structure_sizes(text)
    counts = {}
    for m in re.finditer(r"^(?:KEEP\s+)?(?:static\s+)?(struct\s+\w+\s+|\w+\s+)\**(\w+)\(([^)]*)\)\s*$",
                         text, flags=re.M):
        params = [p.strip() for p in m.group(3).split(",") if p.strip() and p.strip() != "void"]
        words = 0
        for p in params:
            by_value = re.match(r"struct\s+(\w+)\s+\w+$", p)
            if by_value and by_value.group(1) in sizes:
                words += max(1, -(-sizes[by_value.group(1)] // word))
            else:
                words += 1
        alternatives = {words} - {len(params)}
        if m.group(1).startswith("struct"):
            alternatives |= {n + 1 for n in alternatives | {len(params)}}
        if alternatives:
            counts[m.group(2)] = alternatives
    return counts


CLONE = re.compile(r"\b(\w+)\.constprop\.\d+\(")

# A procedure's header: its name and "(" at the margin.
HEADER = re.compile(r"^(?:[\w*]+\s+)*\**(\w+)\(")


def held_calls(path, calls):
    """The source's calls the build holds: those of a library function
    whose name the file lacks are gone, a fold's callee is added."""
    with open(path, "rb") as f:
        data = f.read()

    def holds(name):
        return re.search(rb"[\0_]" + name.encode() + rb"[\0@]", data) is not None
    held = {name: list(counts) for name, counts in calls.items()
            if name not in LIBRARY or holds(name)}
    for folded, made, arguments in FOLDS:
        if any(name in calls and name not in held for name in folded) and holds(made):
            held.setdefault(made, []).append(arguments)
    return held


def count(zavcmd, path, calls, defined, source):
    """(right, wrong lines, calls counted) of one build's output."""
    with open(path, "rb") as f:
        debug = b".debug_info" in f.read()
    word = 8 if re.search(r"x86_64|pe64", os.path.basename(path)) else 4
    machine = {} if debug else word_counts(source, word)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.c")
        subprocess.run([zavcmd, "-q", path, out], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        text = open(out, errors="replace").read() if os.path.exists(out) else ""
    calls = held_calls(path, calls)
    left = {name: list(counts) for name, counts in calls.items()}
    right = 0
    wrong = []
    current = None
    for line in text.split("\n"):
        # Procedure headers start at the margin; statements are indented.
        # Only the bodies of the source's own functions count (not the C
        # library's code linked in).
        if not line.startswith(" "):
            head = HEADER.match(line)
            if head:
                name = head.group(1)
                current = name if name in defined or name.lstrip("_") in defined else None
            continue
        if current is None:
            continue
        code, literals = literals_out(line)
        # gcc's constant-propagation clone of a variadic function cannot
        # drop a parameter: a call of sprintf.constprop.0 passes what a
        # call of sprintf does, format included.
        code = CLONE.sub(lambda c: c.group(1) + "(" if printf_index(c.group(1)) is not None else c.group(0), code)
        for m in CALL.finditer(code):
            args = call_arguments(code[m.start():])
            if not args:
                continue
            n = len(args[0])
            index = printf_index(m.group(1))
            if index is not None:
                fmt = re.fullmatch(r"S(\d+)_", args[0][index]) if n > index else None
                if fmt:
                    want = index + 1 + format_arguments(literals[int(fmt.group(1))])
                    if n == want:
                        right += 1
                    else:
                        wrong.append("format takes %d: %s" % (want - index - 1, line.strip()))
                else:
                    wrong.append("format not a literal: %s" % line.strip())
                continue
            name = m.group(1)
            if name not in left and name.startswith("_") and name[1:] in left:
                name = name[1:]
            if name not in left:
                continue
            if n in left[name]:
                left[name].remove(n)
                right += 1
            elif left[name] and n in machine.get(name, ()):
                left[name].pop()
                right += 1
            else:
                wrong.append("%s takes %s: %s" % (name, "/".join(map(str, sorted(set(calls[name])))),
                                                  line.strip()))
    # Calls the output never prints count as wrong too: list them by name.
    shown = {}
    for w in wrong:
        name = w.split(" ", 1)[0]
        shown[name] = shown.get(name, 0) + 1
    for name, counts in sorted(left.items()):
        missing = len(counts) - shown.get(name, 0)
        if missing > 0:
            wrong.append("%s: %d call(s) not printed" % (name, missing))
    return right, wrong, sum(len(c) for c in calls.values())


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    zavcmd, fixtures, limits_path = (os.path.abspath(a) for a in sys.argv[1:])
    # zavcmd reads the support files beside its bin/, as a user runs it.
    os.environ.setdefault("ZAVBINDIR", os.path.dirname(zavcmd))
    source = os.path.join(fixtures, "passing.c")
    calls, formatted, defined = source_calls(source)
    total = sum(len(c) for c in calls.values()) + formatted
    builds = sorted(f for f in os.listdir(fixtures)
                    if f.startswith("passing-") and not f.endswith(".objdump"))
    limits = read_limits(limits_path)
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda b: count(zavcmd, os.path.join(fixtures, b), calls, defined, source), builds))
    failed = False
    for build, (right, wrong, held) in zip(builds, results):
        counted = held + formatted
        failed |= judge_share(build, min(right, counted), counted, wrong, limits, limits_path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
