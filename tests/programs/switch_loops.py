#!/usr/bin/env python3
"""Decompiles the bytecode interpreter `run` of tests/fixtures/switchloop
(a 15-case switch inside a loop) in every build there, raw images
included, and requires of each: a loop around one switch whose operand is
the opcode's expression (not empty, not `*`, no address taken), with the
cases 0 to 14.

    switch_loops.py ZAVCMD ZAVDRIVER FIXTURES_DIR

Builds are decompiled with `zavcmd -q FILE OUT.c`, raw images through the
driver's "load-project" and "decompile". The procedure is found by the
address of `run` in the build's objdump listing.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SKIP = re.compile(r"\.(objdump|c|sh|s|bin|zpj)$")
RUN_SYMBOL = re.compile(r"^([0-9a-fA-F]+) <_?run>:")
HEADER = re.compile(r"^\{// addr = 0x([0-9A-Fa-f]+)")
SWITCH = re.compile(r"^(\s*)switch\((.*)\) \{$")
LOOP = re.compile(r"^(\s*)(while\s*\(|do\s*\{|for\s*\()")
CASE = re.compile(r"^\s*case\s+(\w+):")


def run_address(listing):
    with open(listing, errors="replace") as f:
        for line in f:
            m = RUN_SYMBOL.match(line)
            if m:
                return int(m.group(1), 16)
    return None


def procedure(text, address):
    """The lines of the procedure printed at `address`."""
    lines = text.splitlines()
    # A procedure without a name is named after its address, and its
    # header then gives no address comment.
    named = "L%08X(" % address
    for i, line in enumerate(lines):
        m = HEADER.match(line)
        if (m and int(m.group(1), 16) == address) or line == named:
            body = []
            for rest in lines[i:]:
                body.append(rest)
                if rest == "}":
                    break
            return body
    return None


def check(body):
    """What is wrong with the printed interpreter, or None."""
    switches = [(i, SWITCH.match(l)) for i, l in enumerate(body) if SWITCH.match(l)]
    if len(switches) != 1:
        return "%d switch statements" % len(switches)
    at, m = switches[0]
    indent, operand = len(m.group(1)), m.group(2).strip()
    if not operand or operand == "*" or "&" in operand:
        return "switch operand '%s'" % operand
    if not any(LOOP.match(l) and len(LOOP.match(l).group(1)) < indent for l in body[:at]):
        return "no loop around the switch"
    cases = set()
    for line in body[at + 1:]:
        stripped = line.strip()
        if line.startswith(" " * indent + "}") and len(line) - len(line.lstrip()) == indent:
            break
        c = CASE.match(line)
        if c:
            try:
                cases.add(int(c.group(1), 0))
            except ValueError:
                return "case label '%s'" % c.group(1)
    if cases != set(range(15)):
        return "cases %s" % sorted(cases)
    return None


def decompile(zavcmd, driver, fixtures, name, out):
    if name.endswith(".zpj"):
        root = os.path.dirname(os.path.dirname(os.path.dirname(fixtures)))
        project = os.path.relpath(os.path.join(fixtures, name), root)
        subprocess.run([driver], input="load-project %s\ndecompile %s\n" % (project, out), cwd=root,
                       text=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    else:
        subprocess.run([zavcmd, "-q", os.path.join(fixtures, name), out], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    try:
        with open(out, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def main():
    zavcmd, driver, fixtures = (os.path.abspath(a) for a in sys.argv[1:4])
    builds = sorted(n for n in os.listdir(fixtures) if not SKIP.search(n)) + \
        sorted(n for n in os.listdir(fixtures) if n.endswith(".zpj"))
    with tempfile.TemporaryDirectory() as tmp:
        def one(name):
            listing = os.path.join(fixtures, (name[:-4] if name.endswith(".zpj") else name) + ".objdump")
            address = run_address(listing)
            if address is None:
                return name, "no run in %s" % os.path.basename(listing)
            text = decompile(zavcmd, driver, fixtures, name, os.path.join(tmp, name + ".c"))
            body = procedure(text, address)
            if body is None:
                return name, "no procedure at 0x%X" % address
            return name, check(body)
        with ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(one, builds))
    failed = 0
    for name, problem in results:
        print("%-24s %s" % (name, problem or "ok"))
        failed += problem is not None
    print("%d builds, %d fail" % (len(results), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
