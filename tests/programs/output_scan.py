#!/usr/bin/env python3
"""Scans the level-9 batch output of every program fixture for faults of
the structured C text and holds the counts to their limits.

    output_scan.py [--outputs DIR] ZAVCMD ZAVDRIVER LIMITS

Each fixture of tests/programs/fixture-files.sh is decompiled once
(`zavcmd -q FILE OUT.c`; the raw image through the driver's
"load-project" and "decompile"), several at a time. With --outputs, the
outputs that the batch tests of the same run kept in DIR
(tests/programs/batch_decompile.sh with KEEP) are read instead, and only
a fixture without one there is decompiled. Over every printed
procedure it counts
  gotos         gotos to a label of the procedure that the procedure does
                not print (a goto to another procedure or through memory
                is not counted),
  after-return  statements straight after a return at the same nesting
                level, before any label or closing brace,
  temporaries   temporaries (_tN) the procedure uses but does not declare,
  register-args arguments of a call printed as a bare machine register
                (`__name`) that is no parameter of the procedure: a value
                the data flow did not carry to the call (the stack
                operations below are not counted here),
  stack-ops     `_push(...)` and `_pop(...)` statements: stack traffic the
                analysis did not turn into arguments, saved registers or
                frame variables,
  bit-asm       asm() statements of the bit-test, rotate, byte-swap, double
                shift and repeated string instructions of x86 (and its
                "a32 call") and of the MIPS32r2 bit-field, rotate, byte-swap,
                leading-zero and thread-pointer instructions, which have
                translations,
  flags-conditions  conditions (if, while, a select) that test a raw flags
                register (__eflags, __flags, __fpcc, ___flags, __sr, the
                PowerPC fields __cr1 to __cr7): a compare the data flow
                did not bring to its test,
  printf-args   calls of the C library's printf family with a literal
                format whose argument count differs from what the
                format's conversions consume,
  switch-operands switch statements whose operand is empty, a bare `*`
                or takes an address (`&M...`): a jump's destination
                printed in place of the index its table is read at,
  unprintable   statements holding "?_?", the text of an expression node
                of no kind C has (one a rewrite left half made),
and the value kinds of value_scan.py (double-bits, zero-reads,
entry-operands) in the user functions of each fixture, and, apart from
those,
  user-asm      asm() statements in the procedures the fixture's C sources
                define (the functions of the .c files in its directory),
                but for the instructions that end a path (hlt, ud2, a trap,
                illegal, unimp) and the vector forms of x86, which stay
                assembly,
and prints the counts per file and in total, with every goto to a label
of the procedure per printed procedure (a figure of how structured the
output is; it has no limit), and, per processor (asm_scan.py), the asm()
statements left in the user functions by instruction, allowed or not,
and the raw-flags conditions there. LIMITS holds a line
"NAME COUNT" for each: a count above its limit fails the scan, a count
below it asks for the limit to be lowered. With ZAV_SCAN_SHOW=1 each
finding is printed under the file before its counts.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from value_scan import VALUE_KINDS, fixture_directory, scan_values, source_facts, user_procedures  # noqa: E402
from asm_scan import Summary, processor_of  # noqa: E402

KINDS = ("gotos", "after-return", "temporaries", "register-args", "stack-ops", "bit-asm",
         "flags-conditions", "printf-args", "switch-operands", "unprintable")
# The value kinds of value_scan.py and asm() statements, counted in the
# fixtures' user functions.
KINDS += VALUE_KINDS + ("user-asm",)
# ZAV_SCAN_SHOW=1 prints each finding (the files are scanned one by one).
SHOW = os.environ.get("ZAV_SCAN_SHOW") == "1"

# Block labels are block numbers; procedures named after their address
# carry eight hex digits and are no label of the procedure.
GOTO_LABEL = re.compile(r"\bgoto\s+L(\d{1,7});")
LABEL = re.compile(r"^\s*L(\d+):")
RETURN = re.compile(r"^(\s*)return\b")
TEMP = re.compile(r"\b_t\d+\b")
CASE = re.compile(r"^\s*(case\b.*|default\s*):")
# "TYPE NAME;" with no assignment or call: a declaration.
DECLARATION = re.compile(r"^\s+(?=\S)(?!(?:return|goto|break|continue)\b)[^=()]*[\w*]\s*\b[\w.]+(\[[^\]]*\])?;\s*$")
# "TYPE (*NAME)(PARAMETERS);": a pointer to a function declared.
FUNCTION_POINTER = re.compile(r"^\s+[\w\s*]+\(\*+[\w.]+\)\([^=]*\);\s*$")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')
# A machine register as the printer names it ("__" and the register's
# name); symbols of the program may begin with "__" too (__matherr,
# ___do_global_dtors) and are no registers.
REGISTER = re.compile(r"^__(?:"
                      r"[re]?(?:ax|bx|cx|dx|si|di|sp|bp)|[abcd][lh]|[sd]il|[sb]pl|r\d+[dwb]?|xmm\d+|[re]?flags"  # x86
                      r"|r\d+|sp|lr|pc|ip|fp|sl|sb|ctr|cr\d|xer"                                          # ARM, PowerPC
                      r"|zero|at|v[01]|a[0-9]|t\d|s\d|k[01]|gp|ra|hi|lo|f\d+|s8"                           # MIPS
                      r"|[goli][0-7]|y|psr|icc|fcc|fpcc"                                                   # SPARC
                      r"|d[0-7]|sr|ccr|fp\d"                                                              # m68k
                      r")$")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
NOT_CALLS = {"if", "while", "for", "switch", "return", "sizeof", "do",
             # Machine operations printed as calls of their names
             # (ircore/Intrinsic.cpp): their operands are no arguments.
             "__bsf", "__bsr", "__fxam", "__umulh", "__mulh", "__clz", "__quad",
             "__halt", "__builtin_trap", "__debugbreak", "__inbyte", "__inword", "__indword",
             "__outbyte", "__outword", "__outdword",
             "__builtin_bswap32", "__builtin_bswap64", "__builtin_thread_pointer", "isunordered"}
STACK_OP = re.compile(r"^\s*_(push|pop)\(")
RAW_FLAGS = re.compile(r"(?<![\w])(?:__eflags|__rflags|___flags|__flags|__fpcc|__fpflags|__sr|__cr[1-7])\b")
CONDITION = re.compile(r"^\s*(?:\}\s*)?(?:if|while)\s*\((.*)\)|\?")


def flag_conditions(body):
    """Conditions in `body` that read a raw flags register, as lines."""
    found = []
    for line in body:
        code = code_of(line)
        m = CONDITION.search(code)
        if m and RAW_FLAGS.search(m.group(1) if m.group(1) is not None else code):
            found.append(line.strip())
    return found


def code_of(line):
    """The line without its string literals and its // comment."""
    line = STRING.sub('""', line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def call_arguments(code):
    """The argument lists of the calls in one line of code, each a list of
    its top-level arguments, stripped."""
    calls = []
    for m in CALL.finditer(code):
        if m.group(1) in NOT_CALLS:
            continue
        depth, start, args = 0, m.end(), []
        for k in range(m.end() - 1, len(code)):
            c = code[k]
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    args.append(code[start:k].strip())
                    break
            elif c == "," and depth == 1:
                args.append(code[start:k].strip())
                start = k + 1
        else:
            continue  # the call goes on past the line
        calls.append([a for a in args if a])
    return calls


def procedure_name(head):
    """The name a signature declares (the word before its first "(")."""
    m = re.search(r"([A-Za-z_]\w*)\s*\(", " ".join(code_of(line) for line in head))
    return m.group(1) if m else "?"


BIT_ASM = re.compile(r'\basm\("(?:a32 call|rep (?:stos|movs)\w*|bt[src]?|bswap|rol|ror|shld|shrd|ext|ins|rorv?'
                     r'|wsbh|clz|rdhwr [^"]*\$29)[\s",]')
# An undecoded MIPS word: ".long 0x...".
MIPS_WORD = re.compile(r'\basm\("\.long 0x([0-9a-f]{1,8})"')


def is_bit_word(word):
    """ext, ins, wsbh, rdhwr (SPECIAL3), clz (SPECIAL2), rotr and rotrv."""
    op, funct = word >> 26, word & 63
    if op == 31:
        return funct in (0, 4, 0x3b) or (funct == 0x20 and (word >> 6) & 31 == 2)
    if op == 28:
        return funct == 0x20
    return op == 0 and ((funct == 2 and (word >> 21) & 31 == 1) or (funct == 6 and (word >> 6) & 31 == 1))


def count_bit_asm(body):
    """asm() statements of instructions that have translations (bit-asm)."""
    n = 0
    for line in body:
        m = MIPS_WORD.search(line)
        if BIT_ASM.search(line) or (m and is_bit_word(int(m.group(1), 16))):
            n += 1
            if SHOW:
                print("  bit-asm: %s" % line.strip())
    return n


SWITCH = re.compile(r"^\s*switch\((.*)\)\s*\{\s*$")
# A unary & (the printer writes "&M..." or "&name"; a binary & stands
# between blanks, && is logical).
ADDRESS_OF = re.compile(r"(?<!&)&(?![\s&])")


def switch_operand_faults(body):
    """The switch statements of the body whose operand is no value: empty,
    a lone `*`, or an address."""
    faults = []
    for line in body:
        m = SWITCH.match(code_of(line))
        if m:
            operand = m.group(1).strip()
            if not operand or operand == "*" or ADDRESS_OF.search(operand):
                faults.append(line.strip())
    return faults


def scan_procedure(head, body):
    """Counts of one procedure: `head` its signature lines, `body` the
    lines between its braces."""
    counts = dict.fromkeys(KINDS, 0)
    counts["bit-asm"] = count_bit_asm(body)
    labels = set()
    gotos = []
    for line in body:
        m = LABEL.match(line)
        if m:
            labels.add(m.group(1))
        gotos.extend(GOTO_LABEL.findall(code_of(line)))
    counts["gotos"] = sum(1 for g in gotos if g not in labels)
    counts["all-gotos"] = len(gotos)
    if SHOW:
        for g in gotos:
            if g not in labels:
                print("  goto L%s: no such label" % g)

    for i, line in enumerate(body):
        m = RETURN.match(code_of(line))
        if not m:
            continue
        indent = m.group(1)
        for nxt in body[i + 1:]:
            if not nxt.strip():
                continue
            if LABEL.match(nxt) or CASE.match(nxt) or nxt.lstrip().startswith("}"):
                break
            lead = nxt[:len(nxt) - len(nxt.lstrip())]
            if lead == indent:
                counts["after-return"] += 1
                if SHOW:
                    print("  after return: %s | %s" % (line.strip(), nxt.strip()))
            break

    # Declarations open the body; the signature declares the parameters.
    declared = set()
    for line in head:
        declared.update(TEMP.findall(code_of(line)))
    k = 0
    while k < len(body) and (not body[k].strip() or DECLARATION.match(code_of(body[k])) or
                             FUNCTION_POINTER.match(code_of(body[k]))):
        declared.update(TEMP.findall(code_of(body[k])))
        k += 1
    used = set()
    for line in body[k:]:
        used.update(TEMP.findall(code_of(line)))
    counts["temporaries"] = len(used - declared)
    if SHOW and used - declared:
        print("  undeclared: %s" % " ".join(sorted(used - declared)))

    for line in flag_conditions(body[k:]):
        counts["flags-conditions"] += 1
        if SHOW:
            print("  raw flags condition in %s: %s" % (procedure_name(head), line))

    parameters = set()
    for line in head:
        parameters.update(re.findall(r"\b__\w+\b", code_of(line)))
    # The address of a returned structure is a parameter the body declares.
    for line in body[:k]:
        if "the address of the caller's buffer for the result" in line:
            parameters.update(re.findall(r"\b__\w+\b", code_of(line)))
    for line in body[k:]:
        if STACK_OP.match(line):
            counts["stack-ops"] += 1
            if SHOW:
                print("  stack op in %s: %s" % (procedure_name(head), line.strip()))
            continue
        for args in call_arguments(code_of(line)):
            for a in args:
                if REGISTER.match(a) and a not in parameters:
                    counts["register-args"] += 1
                    if SHOW:
                        print("  register argument %s: %s" % (a, line.strip()))
    counts["printf-args"] = printf_mismatches(body[k:])
    for fault in switch_operand_faults(body):
        counts["switch-operands"] += 1
        if SHOW:
            print("  switch operand: %s" % fault)
    for line in body[k:]:
        if "?_?" in code_of(line):
            counts["unprintable"] += 1
            if SHOW:
                print("  unprintable in %s: %s" % (procedure_name(head), line.strip()))
    return counts


# The printf family: the index of the format among the arguments.
PRINTF_FORMAT = {"printf": 0, "fprintf": 1, "sprintf": 1, "dprintf": 1, "asprintf": 1,
                 "snprintf": 2, "__printf_chk": 1, "__fprintf_chk": 2,
                 "__sprintf_chk": 3, "__snprintf_chk": 4}
CONVERSION = re.compile(r"%([-+ #0'I]*)(\*|\d+)?(?:\.(\*|\d*))?(hh|h|ll|l|L|q|j|z|Z|t)?([a-zA-Z%])")


def format_arguments(literal):
    """How many arguments the printf format `literal` (a printed C string,
    quotes stripped) consumes."""
    n = 0
    for m in CONVERSION.finditer(literal):
        if m.group(5) == "%":
            continue
        n += 1 + (m.group(2) == "*") + (m.group(3) == "*")
    return n


def printf_mismatches(body):
    """Calls of the printf family in `body` whose literal format and
    argument count disagree."""
    found = 0
    for line in body:
        literals = []

        def keep(m):
            literals.append(m.group(0)[1:-1])
            return "S%d_" % (len(literals) - 1)
        code = STRING.sub(keep, line)
        cut = code.find("//")
        if cut >= 0:
            code = code[:cut]
        for m in CALL.finditer(code):
            index = PRINTF_FORMAT.get(m.group(1).lstrip("_") if m.group(1).lstrip("_") in PRINTF_FORMAT
                                      and not m.group(1).startswith("__") else m.group(1))
            if index is None:
                continue
            args = call_arguments(code[m.start():])
            if not args or len(args[0]) <= index:
                continue
            fmt = re.fullmatch(r"S(\d+)_", args[0][index])
            if not fmt:
                continue
            want = index + 1 + format_arguments(literals[int(fmt.group(1))])
            if len(args[0]) != want:
                found += 1
                if SHOW:
                    print("  printf arguments %d, format wants %d: %s" % (len(args[0]), want, line.strip()))
    return found


# The first word of an asm() statement that may stay in a user function.
ALLOWED_ASM = re.compile(r'\basm\("\s*!?(?:hlt|ud2|trap\w*|t[a-z]{1,3}\b|illegal|unimp|UNIMP'
                         r'|v?p(?:add|sub|mul|shuf|srl|sll|sra|unpck|movzx|movsx|and|or|xor|cmp|max|min'
                         r'|ack|alignr|insr|extr|blend|madd|hadd|test|broadcast)\w*'
                         r'|movdq[au]|movq|movd|movaps|movups|shufps|unpck\w*|\w*ps\b)', re.I)
ASM_LINE = re.compile(r'\basm\(')

def user_asm(name, text, root):
    """asm() statements other than the allowed ones in the user functions
    of one output file."""
    names, _ = source_facts(fixture_directory(name, root))
    found = 0
    for procedure, body in user_procedures(text, names):
        for line in body:
            if ASM_LINE.search(line) and not ALLOWED_ASM.search(line):
                found += 1
                if SHOW:
                    print("  asm in %s: %s" % (procedure, line.strip()))
    return found


def scan_text(text):
    """Counts over every procedure of one output file, and how many."""
    counts = dict.fromkeys(KINDS + ("all-gotos",), 0)
    lines = text.split("\n")
    procs = 0
    i = 0
    while i < len(lines):
        if not lines[i].startswith("{"):
            i += 1
            continue
        # The signature: the lines back to the empty one before it.
        h = i
        while h > 0 and lines[h - 1].strip():
            h -= 1
        head = lines[h:i]
        j = i + 1
        while j < len(lines) and lines[j] != "}":
            j += 1
        body = lines[i + 1:j]  # the brace's line holds a comment only
        for kind, n in scan_procedure(head, body).items():
            counts[kind] += n
        procs += 1
        i = j + 1
    return counts, procs


def fixture_entries(root):
    """(group, file) of every program fixture, in the groups' order."""
    script = ('fx="$1/tests/fixtures"; . "$1/tests/programs/fixture-files.sh"; '
              'for g in $fixture_groups; do files=$(fixture_files "$g") || exit 1; '
              'for e in $files; do echo "$g $e"; done; done')
    out = subprocess.run(["bash", "-c", script, "scan", root], check=True,
                         capture_output=True, text=True).stdout
    entries = []
    for line in out.splitlines():
        group, entry = line.split(" ", 1)
        entries.append((group, entry[:-2] if entry.endswith(":0") else entry))
    return entries


def output_name(entry, root):
    """The fixture's path under tests/fixtures ("raw" for the raw image)."""
    return os.path.relpath(entry, os.path.join(root, "tests", "fixtures")) if entry != "raw" else "raw"


def kept_output(group, entry, root, kept):
    """(name, text, "") of the output the batch test of `group` kept in
    `kept`, or None when it kept none."""
    name = output_name(entry, root)
    path = os.path.join(kept, group, name.replace("/", "_") + ".c")
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as f:
        return name, f.read(), ""


def decompile(entry, zavcmd, driver, root, outdir):
    """Writes the output of one fixture; returns (name, text or None, log)."""
    name = output_name(entry, root)
    out = os.path.join(outdir, name.replace("/", "_") + ".c")
    if entry == "raw":
        script = "load-project tests/fixtures/arm/prog2-raw.zpj\ndecompile %s\n" % out
        run = subprocess.run([driver], input=script, cwd=root, capture_output=True, text=True)
    else:
        run = subprocess.run([zavcmd, "-q", entry, out], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(out):
        return name, None, (run.stdout + run.stderr)[-3000:]
    with open(out, encoding="utf-8", errors="replace") as f:
        return name, f.read(), ""


def main():
    args = sys.argv[1:]
    kept = None
    if len(args) == 5 and args[0] == "--outputs":
        kept = os.path.abspath(args[1])
        args = args[2:]
    if len(args) != 3:
        print(__doc__)
        return 2
    zavcmd, driver, limits_path = (os.path.abspath(a) for a in args)
    # zavcmd reads the support files beside its bin/, as a user runs it.
    os.environ.setdefault("ZAVBINDIR", os.path.dirname(zavcmd))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    limits = {}
    with open(limits_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                limits[parts[0]] = int(parts[1])
    failed = False
    totals = dict.fromkeys(KINDS + ("all-gotos",), 0)
    total_procs = 0
    with tempfile.TemporaryDirectory() as outdir, ThreadPoolExecutor(max_workers=4) as pool:
        jobs = []
        reused = 0
        per_processor = Summary()
        processors = []
        for group, entry in fixture_entries(root):
            processors.append(processor_of(entry) if entry != "raw" else "arm")
            found = kept_output(group, entry, root, kept) if kept else None
            if found:
                reused += 1
                jobs.append(found)
            else:
                jobs.append(pool.submit(decompile, entry, zavcmd, driver, root, outdir))
        if kept:
            print("%d outputs read from %s, %d decompiled" % (reused, kept, len(jobs) - reused))
        for job, processor in zip(jobs, processors):
            name, text, log = job if isinstance(job, tuple) else job.result()
            if text is None:
                print("%s: decompilation failed\n%s" % (name, log))
                failed = True
                continue
            counts, procs = scan_text(text)
            counts.update(scan_values(name, text, root, SHOW))
            counts["user-asm"] = user_asm(name, text, root)
            per_processor.add(processor, user_procedures(text, source_facts(fixture_directory(name, root))[0]),
                              flag_conditions)
            total_procs += procs
            for kind in totals:
                totals[kind] += counts[kind]
            if any(counts[k] for k in KINDS):
                print("%s: %d procedures, %s" % (name, procs, ", ".join(
                    "%d %s" % (counts[k], k) for k in KINDS)))
    print("total: %d procedures, %s" % (total_procs, ", ".join(
        "%d %s" % (totals[k], k) for k in KINDS)))
    print("gotos per procedure: %.3f (%d gotos)" % (
        totals["all-gotos"] / max(total_procs, 1), totals["all-gotos"]))
    print("\n".join(per_processor.lines()))
    for kind in KINDS:
        limit = limits.get(kind)
        if limit is None:
            print("no limit for %s in %s" % (kind, limits_path))
            failed = True
        elif totals[kind] > limit:
            print("%s rose to %d, above its limit %d" % (kind, totals[kind], limit))
            failed = True
        elif totals[kind] < limit:
            print("%s fell to %d: lower its limit in %s from %d" % (kind, totals[kind], limits_path, limit))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
