"""Per-processor figures of the output scan (output_scan.py): the asm()
statements left in the user functions of the program fixtures (the
functions their C sources define), by the instruction each holds, and the
conditions there that test a raw flags register. It sets no limit (the
user-asm and flags-conditions kinds do); the closing note it prints says
which instructions stay assembly on which processor.

The processor comes from the file's own header (ELF e_machine, the PE or
COFF machine word, the Mach-O CPU type), so a fixture's name does not
matter.
"""
import re
import struct

ASM_WORD = re.compile(r'\basm\("\s*!?([A-Za-z_.][\w.]*)')

ELF_MACHINES = {2: "sparc", 3: "x86", 4: "m68k", 8: "mips", 10: "mips", 18: "sparc",
                20: "ppc", 21: "ppc64", 40: "arm", 43: "sparc64", 62: "x86-64"}
COFF_MACHINES = {0x14C: "x86", 0x8664: "x86-64", 0x1C0: "arm", 0x1C2: "arm", 0x1C4: "arm",
                 0x166: "mips", 0x1F0: "ppc"}
MACHO_CPUS = {7: "x86", 0x01000007: "x86-64", 12: "arm", 0x0100000C: "arm64", 18: "ppc", 0x01000012: "ppc64"}
# The big-endian COFF magic of m68k (its first two bytes).
M68K_COFF = (b"\x01\x50", b"\x01\x68")


def processor_of(path):
    """The processor a program fixture is built for, from its header;
    "other" when the header says none of the known ones."""
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
    except OSError:
        return "other"
    if head[:4] == b"\x7fELF" and len(head) >= 20:
        order = "<" if head[5] == 1 else ">"
        return ELF_MACHINES.get(struct.unpack(order + "H", head[18:20])[0], "other")
    if head[:4] in (b"\xce\xfa\xed\xfe", b"\xcf\xfa\xed\xfe") and len(head) >= 8:
        return MACHO_CPUS.get(struct.unpack("<I", head[4:8])[0], "other")
    if head[:4] in (b"\xfe\xed\xfa\xce", b"\xfe\xed\xfa\xcf") and len(head) >= 8:
        return MACHO_CPUS.get(struct.unpack(">I", head[4:8])[0], "other")
    if head[:2] == b"MZ" and len(head) >= 64:
        pe = struct.unpack("<I", head[60:64])[0]
        if pe + 6 <= len(head) and head[pe:pe + 4] == b"PE\0\0":
            return COFF_MACHINES.get(struct.unpack("<H", head[pe + 4:pe + 6])[0], "other")
        # A DJGPP program: the COFF header follows the stub, on i386.
        return "x86" if b"\x4c\x01" in head[512:4096] else "other"
    if head[:2] in M68K_COFF:
        return "m68k"
    if len(head) >= 2:
        return COFF_MACHINES.get(struct.unpack("<H", head[:2])[0], "other")
    return "other"


class Summary:
    """asm() statements and raw-flags conditions of the user functions,
    gathered per processor."""

    def __init__(self):
        self.asm = {}
        self.words = {}
        self.flags = {}

    def add(self, processor, procedures, flag_conditions):
        """Counts the (name, body lines) of one output's user functions."""
        self.asm.setdefault(processor, 0)
        self.flags.setdefault(processor, 0)
        words = self.words.setdefault(processor, {})
        for _, body in procedures:
            for line in body:
                m = ASM_WORD.search(line)
                if m:
                    self.asm[processor] += 1
                    word = m.group(1).lower()
                    words[word] = words.get(word, 0) + 1
            self.flags[processor] += len(flag_conditions(body))

    def lines(self):
        """The closing note: one line per processor."""
        out = ["user functions per processor: asm() lines (by instruction), raw-flags conditions"]
        for processor in sorted(self.asm):
            words = self.words[processor]
            listed = ", ".join("%s %d" % (w, n) for w, n in sorted(words.items(), key=lambda i: (-i[1], i[0])))
            out.append("  %-7s %4d asm%s, %d flags" % (processor, self.asm[processor],
                                                       " (%s)" % listed if listed else "",
                                                       self.flags[processor]))
        return out
