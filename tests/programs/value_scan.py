"""Counts of printed values that hide what the machine computes, over the
user functions of one program fixture's output: the procedures whose name
a C source beside the fixture defines (tests/fixtures/DIR/*.c for a
fixture in DIR; arm/ for the raw image).

  double-bits   integer constants equal to the bit pattern of a double
                literal of those sources (0.0 aside): a floating value
                printed as the integer that holds it,
  zero-reads    reads of address 0 (`*((T*)(0))`): a load whose address
                the analysis lost (a GOT slot that names a symbol),
  entry-operands  `_entry_` used as a value (not called): a constant
                printed as the symbol at address 0.

Used by output_scan.py, which holds each count to its limits line.
"""
import glob
import os
import re
import struct

VALUE_KINDS = ("double-bits", "zero-reads", "entry-operands")

# A C floating literal without the "f" of a float: 1.0, .5, 2e3, 9100.5L.
FLOAT_LITERAL = re.compile(r"(?<![\w.])((?:\d+\.\d*|\.\d+)(?:[eE][-+]?\d+)?|\d+[eE][-+]?\d+)(?![\w.])")
# A function definition's first line: a type, the name, "(", no ";".
DEFINITION = re.compile(r"^(?!\s)(?:[A-Za-z_][\w\s\*]*?[\s\*])?([A-Za-z_]\w*)\s*\([^;]*$")
NOT_NAMES = {"if", "while", "for", "switch", "return", "sizeof"}
# An integer constant as the printer writes one: decimal or hex, an "L"
# for 8 bytes, a minus sign for a negative one.
INTEGER = re.compile(r"(?<![\w.])(-\s*)?(0x[0-9a-fA-F]+|\d+)L?(?![\w.])")
ZERO_READ = re.compile(r"\*\s*\(\(\s*[A-Za-z_][\w\s\*]*\)\s*\(0L?\)\)")
ENTRY_OPERAND = re.compile(r"(?<!\w)_entry_\b(?!\s*\()")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')
ATTRIBUTE = re.compile(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)")

_sources = {}


def source_facts(directory):
    """(function names, double bit patterns) of the C sources in the
    directory, read once."""
    if directory in _sources:
        return _sources[directory]
    names, patterns = set(), set()
    for path in sorted(glob.glob(os.path.join(directory, "*.c"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        for line in text.split("\n"):
            code = STRING.sub('""', line.split("//")[0])
            # Attributes name no function; one before the type starts the
            # definition's line.
            if code.startswith("__attribute__"):
                code = ATTRIBUTE.sub(" ", code).lstrip()
            code = ATTRIBUTE.sub(" ", code)
            m = DEFINITION.match(code)
            if m and m.group(1) not in NOT_NAMES and not code.rstrip().endswith(","):
                names.add(m.group(1))
            for literal in FLOAT_LITERAL.findall(code):
                bits = struct.unpack("<Q", struct.pack("<d", float(literal)))[0]
                if bits:
                    patterns.add(bits)
                    patterns.add(struct.unpack("<Q", struct.pack("<d", -float(literal)))[0])
    _sources[directory] = (names, patterns)
    return names, patterns


def fixture_directory(name, root):
    """The directory of the fixture's sources."""
    fixtures = os.path.join(root, "tests", "fixtures")
    return os.path.join(fixtures, "arm") if name == "raw" else os.path.dirname(os.path.join(fixtures, name))


def user_procedures(text, names):
    """(name, body lines) of each printed procedure whose name (or the name
    with a leading "_" dropped) is one of `names`."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].startswith("{"):
            i += 1
            continue
        h = i
        while h > 0 and lines[h - 1].strip():
            h -= 1
        m = re.search(r"([A-Za-z_]\w*)\s*\(", " ".join(lines[h:i]))
        j = i + 1
        while j < len(lines) and lines[j] != "}":
            j += 1
        name = m.group(1) if m else ""
        if name in names or (name.startswith("_") and name[1:] in names):
            yield name, lines[i + 1:j]
        i = j + 1


def integer_bits(sign, digits):
    value = int(digits, 16) if digits.lower().startswith("0x") else int(digits)
    if sign:
        value = -value
    return value & 0xFFFFFFFFFFFFFFFF


def scan_values(name, text, root, show=False):
    """The counts of VALUE_KINDS in the user functions of one output."""
    counts = dict.fromkeys(VALUE_KINDS, 0)
    names, patterns = source_facts(fixture_directory(name, root))
    for procedure, body in user_procedures(text, names):
        for line in body:
            code = STRING.sub('""', line.split("//")[0])
            found = []
            for m in INTEGER.finditer(code):
                if integer_bits(m.group(1), m.group(2)) in patterns:
                    found.append("double-bits")
            found += ["zero-reads"] * len(ZERO_READ.findall(code))
            found += ["entry-operands"] * len(ENTRY_OPERAND.findall(code))
            for kind in found:
                counts[kind] += 1
                if show:
                    print("  %s in %s: %s" % (kind, procedure, line.strip()))
    return counts
