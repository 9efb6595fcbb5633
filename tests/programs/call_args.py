#!/usr/bin/env python3
"""Counts, for each build of the call-argument fixture, the share of the
program's own calls that the level-9 output prints with as many arguments
as the callee has parameters, and holds the shares to their limits.

    call_args.py ZAVCMD FIXTURE_DIR LIMITS

The callees and their parameter counts come from the definitions in
FIXTURE_DIR/callargs.c, the number of calls of each from its bodies. Every
build (callargs-* without a listing suffix) is decompiled once
(`zavcmd -q FILE OUT.c`); each printed call of a callee, in any procedure,
counts as right when its argument count matches, and no callee gets more
right calls than the source makes of it. LIMITS holds "BUILD PERCENT" per
build: a share below its limit fails, one above it asks for the limit to be
raised. With ZAV_CALLS_SHOW=1 each printed call that is counted wrong is
listed under its build.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SHOW = os.environ.get("ZAV_CALLS_SHOW") == "1"
DEFINITION = re.compile(r"^(?:\w+\s+)*?(?:int|void)\s+(\w+)\(([^)]*)\)\s*$")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def source_table(path):
    """{callee: (parameter count, calls in the source)} of callargs.c."""
    with open(path) as f:
        lines = strip_comments(f.read()).split("\n")
    params = {}
    definitions = set()
    for i, line in enumerate(lines):
        m = DEFINITION.match(line.replace("KEEP ", ""))
        if m:
            args = m.group(2).strip()
            params[m.group(1)] = 0 if args in ("", "void") else args.count(",") + 1
            definitions.add(i)
    body = "\n".join(l for i, l in enumerate(lines) if i not in definitions)
    table = {}
    for name, count in params.items():
        calls = len(re.findall(r"\b%s\(" % re.escape(name), body))
        if calls:
            table[name] = (count, calls)
    return table


def arguments(text, start):
    """Argument count of the call whose "(" is at text[start], or None when
    the parentheses do not close on the line."""
    depth = 0
    count = 0
    seen = False
    for c in text[start:]:
        if c == "(":
            depth += 1
            if depth == 1:
                continue
        elif c == ")":
            depth -= 1
            if depth == 0:
                return count + 1 if seen else 0
        elif c == "," and depth == 1:
            count += 1
            continue
        if depth >= 1 and not c.isspace():
            seen = True
    return None


def printed_calls(output, table):
    """{callee: [argument counts]} over the bodies of the output; a leading
    underscore of the printed name (PE i386 and Mach-O symbols) is
    dropped."""
    names = "|".join(re.escape(n) for n in table)
    call = re.compile(r"(?<![\w.>])_?(%s)\s*\(" % names)
    found = {n: [] for n in table}
    for line in output.split("\n"):
        # Procedure headers and braces start at the margin; statements are
        # indented.
        if not line.startswith(" "):
            continue
        code = STRING.sub('""', line)
        cut = code.find("//")
        if cut >= 0:
            code = code[:cut]
        for m in call.finditer(code):
            n = arguments(code, m.end() - 1)
            if n is not None:
                found[m.group(1)].append((n, line.strip()))
    return found


def share(zavcmd, path, table):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.c")
        subprocess.run([zavcmd, "-q", path, out], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        text = open(out, errors="replace").read() if os.path.exists(out) else ""
    found = printed_calls(text, table)
    right = 0
    wrong = []
    for name, (params, calls) in table.items():
        good = sum(1 for n, _ in found[name] if n == params)
        right += min(good, calls)
        wrong.extend("%s takes %d: %s" % (name, params, line)
                     for n, line in found[name] if n != params)
    total = sum(calls for _, calls in table.values())
    return right, total, wrong


def read_limits(path):
    """The "BUILD PERCENT" lines of a limits file, as a dict."""
    limits = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                limits[parts[0]] = int(parts[1])
    return limits


def judge_share(build, right, total, wrong, limits, limits_path):
    """Prints a build's share of calls printed right (and, with SHOW, the
    calls counted wrong) against its limit; true when that fails."""
    percent = 100 * right // total
    print("%-28s %3d of %3d calls  %3d%%" % (build, right, total, percent))
    if SHOW:
        for w in wrong:
            print("    " + w)
    limit = limits.get(build)
    if limit is None:
        print("    no limit for %s in %s" % (build, limits_path))
        return True
    if percent < limit:
        print("    fell to %d%%, below its limit %d%%" % (percent, limit))
        return True
    if percent > limit:
        print("    rose to %d%%: raise its limit in %s from %d%%" % (percent, limits_path, limit))
    return False


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    zavcmd, fixtures, limits_path = (os.path.abspath(a) for a in sys.argv[1:])
    # zavcmd reads the support files beside its bin/, as a user runs it.
    os.environ.setdefault("ZAVBINDIR", os.path.dirname(zavcmd))
    table = source_table(os.path.join(fixtures, "callargs.c"))
    builds = sorted(f for f in os.listdir(fixtures)
                    if f.startswith("callargs-") and not f.endswith(".objdump"))
    limits = read_limits(limits_path)
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(
            lambda b: share(zavcmd, os.path.join(fixtures, b), table), builds))
    failed = False
    for build, (right, total, wrong) in zip(builds, results):
        failed |= judge_share(build, right, total, wrong, limits, limits_path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
