#!/usr/bin/env python3
"""Names from the debug information on the stack slots the code uses.

For every -O0 build of tests/fixtures/dwarf/slots.c (slots-ARCH-dN.elf)
and its table (slots-ARCH-dN.slots, made by the fixture's regenerate
script from readelf and checked there against the code's stores of the
argument registers), batch mode at level 9 must:
  - declare each named local with the comment of its slot ("// _cfa_HEX");
  - assign an argument register only to its own parameter ("from =
    __a1;" where `from` is the second parameter), never to another
    parameter or to an unnamed slot;
  - leave no unnamed frame variable (_aN, _vN) in a function whose every
    parameter and local the debug information names.
Usage: dwarf_slots.py ZAVCMD FIXTURES_DIR
"""
import glob
import os
import re
import subprocess
import sys
import tempfile


def functions(text):
    """{name: body text} of the procedures in a batch output."""
    result = {}
    name = None
    lines = []
    for line in text.splitlines():
        m = re.match(r"^(?:[\w* ]+ )?\**(\w+)\(.*\)$", line)
        if name is None and m:
            name = m.group(1)
            lines = []
            continue
        if name is not None:
            lines.append(line)
            if line == "}":
                result[name] = "\n".join(lines)
                name = None
    return result


def family(register):
    """x86-64 argument registers print by width (__rdi, __edi): one family."""
    m = re.match(r"__[re]?(di|si|dx|cx)$", register)
    return m.group(1) if m else register


def check(zavcmd, elf, table):
    failures = []
    rows = {}
    with open(table) as f:
        for line in f:
            fn, name, kind, slot, reg = line.split()
            rows.setdefault(fn, []).append((name, kind, int(slot), reg))
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.c")
        subprocess.run([zavcmd, "-q", elf, out], check=True, capture_output=True, timeout=300)
        with open(out, errors="replace") as f:
            bodies = functions(f.read())
    label = os.path.basename(elf)
    for fn, variables in rows.items():
        body = bodies.get(fn)
        if body is None:
            failures.append(f"{label}: {fn} not in the output")
            continue
        for name, kind, slot, reg in variables:
            if kind != "local":
                continue
            want = f"_cfa_{slot & 0xFFFFFFFF:x}"
            m = re.search(r"^\s+[^;=]*\b" + name + r"\b(\[\d+\])?;\s*// (_cfa_[0-9a-f]+)", body, re.M)
            if not m:
                failures.append(f"{label}: {fn}: local {name} not declared")
            elif m.group(2) != want:
                failures.append(f"{label}: {fn}: local {name} at {m.group(2)}, the code's slot is {want}")
        owners = {family(reg): name for name, kind, _, reg in variables if kind == "param" and reg != "-"}
        for m in re.finditer(r"^\s+(\w+) = (__\w+);", body, re.M):
            target, source = m.group(1), family(m.group(2))
            if source in owners and owners[source] != target:
                failures.append(f"{label}: {fn}: {target} = {m.group(2)} (that register is {owners[source]})")
        for m in sorted(set(re.findall(r"\b_[av]\d+\b", body))):
            failures.append(f"{label}: {fn}: unnamed frame variable {m}")
    return failures


def main():
    zavcmd, fixtures = sys.argv[1:3]
    elves = sorted(glob.glob(os.path.join(fixtures, "dwarf", "slots-*.elf")))
    if not elves:
        sys.exit("no slots-*.elf fixtures")
    failures = []
    for elf in elves:
        failures += check(zavcmd, elf, elf[:-len(".elf")] + ".slots")
    for f in failures:
        print(f)
    print(f"{len(elves) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    sys.exit(1 if failures else 0)


main()
