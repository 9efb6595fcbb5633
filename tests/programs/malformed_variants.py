#!/usr/bin/env python3
"""Malformed variants of a few program fixtures, made at run time from a
table of mutations, each decompiled in batch mode (`zavcmd -q FILE OUT.c`).

A variant is a copy of a fixture with one header field changed (a count, a
size or an offset set to 0, 0xFFFF or 0xFFFFFFFF), cut short, or with its
machine field flipped. Every run must end on its own (exit status 0, or 1
when the file is refused) within a generous time bound and below a memory
bound; a crash, a sanitizer report, a timeout or running out of memory
fails the fixture. The worst ratio of a variant's time to its original's
(with a floor of 1 s for the original) is printed.

    malformed_variants.py run ZAVCMD FIXTURE...     test the variants
    malformed_variants.py write DIR FIXTURE...      only write them to DIR
    malformed_variants.py list FIXTURE...           name them

FIXTURE is a path; its format is told from its first bytes.
"""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# Seconds a variant's run may take: at least TIMEOUT, and at least
# TIMEOUT_RATIO times its original's (the sanitizers slow a run down many
# times, and a variant whose processor is unknown decodes every byte of
# its code sections).
TIMEOUT = 120
TIMEOUT_RATIO = 100
# Memory a run may use: the sanitizers' shadow memory counts in the
# resident size, so the bound is twice the 1 GB a release run may use.
RSS_LIMIT_MB = 2048
# Whether each program was built with AddressSanitizer.
SANITIZED = {}


def u(fmt, data, offset):
    return struct.unpack_from(fmt, data, offset)[0]


def put(data, fmt, offset, value):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        return False
    mask = (1 << (8 * size)) - 1
    struct.pack_into(fmt, data, offset, value & mask)
    return True


class Field:
    """One header field: where it lies and how it is packed."""

    def __init__(self, name, offset, fmt):
        self.name = name
        self.offset = offset
        self.fmt = fmt


def elf_fields(data):
    """The fields of an ELF file worth breaking."""
    is64 = data[4] == 2
    e = '>' if data[5] == 2 else '<'
    word = e + ('Q' if is64 else 'I')
    half = e + 'H'
    fields = []
    if is64:
        phoff, shoff = u(word, data, 32), u(word, data, 40)
        fields += [Field('e_phoff', 32, word), Field('e_shoff', 40, word),
                   Field('e_phnum', 56, half), Field('e_shnum', 60, half),
                   Field('e_shstrndx', 62, half), Field('e_phentsize', 54, half)]
        phnum, phentsize = u(half, data, 56), u(half, data, 54)
        shnum, shentsize = u(half, data, 60), u(half, data, 58)
        ph_filesz, ph_memsz, ph_offset = 32, 40, 8
        sh_flags, sh_addr, sh_offset, sh_size = 8, 16, 24, 32
    else:
        phoff, shoff = u(word, data, 28), u(word, data, 32)
        fields += [Field('e_phoff', 28, word), Field('e_shoff', 32, word),
                   Field('e_phnum', 44, half), Field('e_shnum', 48, half),
                   Field('e_shstrndx', 50, half), Field('e_phentsize', 42, half)]
        phnum, phentsize = u(half, data, 44), u(half, data, 42)
        shnum, shentsize = u(half, data, 48), u(half, data, 46)
        ph_filesz, ph_memsz, ph_offset = 16, 20, 4
        sh_flags, sh_addr, sh_offset, sh_size = 8, 12, 16, 20
    # The first loadable segment (type 1).
    for i in range(phnum):
        at = phoff + i * phentsize
        if at + phentsize <= len(data) and u(e + 'I', data, at) == 1:
            fields += [Field('load.p_filesz', at + ph_filesz, word),
                       Field('load.p_memsz', at + ph_memsz, word),
                       Field('load.p_offset', at + ph_offset, word)]
            break
    # The first executable section (flag SHF_EXECINSTR, 4).
    for i in range(shnum):
        at = shoff + i * shentsize
        if at + shentsize <= len(data) and u(word, data, at + sh_flags) & 4:
            fields += [Field('text.sh_size', at + sh_size, word),
                       Field('text.sh_offset', at + sh_offset, word),
                       Field('text.sh_addr', at + sh_addr, word)]
            break
    return fields, Field('e_machine', 18, half)


def coff_fields(data, base, e):
    """The fields of a COFF header at `base`, and of its first section."""
    fields = [Field('f_nscns', base + 2, e + 'H'), Field('f_symptr', base + 8, e + 'I'),
              Field('f_nsyms', base + 12, e + 'I'), Field('f_opthdr', base + 16, e + 'H')]
    sections = base + 20 + u(e + 'H', data, base + 16)
    if sections + 40 <= len(data):
        fields += [Field('scn0.s_size', sections + 16, e + 'I'),
                   Field('scn0.s_scnptr', sections + 20, e + 'I'),
                   Field('scn0.s_vaddr', sections + 12, e + 'I')]
    return fields, Field('f_magic', base, e + 'H')


def pe_fields(data):
    pe = u('<I', data, 0x3C)
    base = pe + 4
    fields = [Field('NumberOfSections', base + 2, '<H'),
              Field('SizeOfOptionalHeader', base + 16, '<H'),
              Field('PointerToSymbolTable', base + 8, '<I'),
              Field('NumberOfSymbols', base + 12, '<I')]
    optional = base + 20
    fields.append(Field('SizeOfImage', optional + 56, '<I'))
    sections = optional + u('<H', data, base + 16)
    count = u('<H', data, base + 2)
    for i in range(count):
        at = sections + 40 * i
        # The first section with code (IMAGE_SCN_CNT_CODE or executable).
        if at + 40 <= len(data) and u('<I', data, at + 36) & 0x20000020:
            fields += [Field('code.VirtualSize', at + 8, '<I'),
                       Field('code.SizeOfRawData', at + 16, '<I'),
                       Field('code.PointerToRawData', at + 20, '<I')]
            break
    return fields, Field('Machine', base, '<H')


def fields_of(data):
    if data[:4] == b'\x7fELF':
        return elf_fields(data)
    if data[:2] == b'MZ' and len(data) >= 0x40:
        pe = u('<I', data, 0x3C)
        if pe + 24 <= len(data) and data[pe:pe + 4] == b'PE\0\0':
            return pe_fields(data)
        # A DJGPP program: a DOS stub of e_cp pages (e_cblp bytes in the
        # last one), then the COFF file.
        last, pages = u('<H', data, 2), u('<H', data, 4)
        stub = pages * 512 - ((512 - last) if last else 0)
        return coff_fields(data, stub, '<')
    magic_be = u('>H', data, 0)
    if magic_be in (0x0150, 0x0268, 0x0269):  # m68k COFF
        return coff_fields(data, 0, '>')
    return coff_fields(data, 0, '<')


def variants(path):
    """(name, bytes) of every variant of the fixture at `path`."""
    with open(path, 'rb') as f:
        original = f.read()
    fields, machine = fields_of(original)
    for field in fields:
        for value in (0, 0xFFFF, 0xFFFFFFFF):
            if value == 0xFFFFFFFF and struct.calcsize(field.fmt) < 4:
                continue
            data = bytearray(original)
            if put(data, field.fmt, field.offset, value) and data != original:
                yield '%s=%#x' % (field.name, value), bytes(data)
    data = bytearray(original)
    if put(data, machine.fmt, machine.offset, u(machine.fmt, original, machine.offset) ^ 0xFF):
        yield '%s^0xff' % machine.name, bytes(data)
    for percent in (5, 20, 45, 60, 80, 95):
        yield 'cut-at-%d%%' % percent, original[:len(original) * percent // 100]


def limit_memory():
    # A run that allocates past the bound fails there instead of taking
    # the machine's memory.
    resource.setrlimit(resource.RLIMIT_DATA, (RSS_LIMIT_MB << 20, RSS_LIMIT_MB << 20))


def sanitized(zavcmd):
    with open(zavcmd, 'rb') as f:
        return b'__asan_init' in f.read()


def run_one(zavcmd, path, outdir, timeout=TIMEOUT):
    # AddressSanitizer reserves terabytes of address space for its shadow
    # memory, so a limit on the data segment stops it at start: there its
    # own bound on the resident size holds the run.
    bounded = None if SANITIZED.get(zavcmd, False) else limit_memory
    env = dict(os.environ)
    # zavcmd reads the support files beside its bin/, as a user runs it.
    env.setdefault('ZAVBINDIR', os.path.dirname(os.path.abspath(zavcmd)))
    for name in ('ASAN_OPTIONS', 'UBSAN_OPTIONS'):
        extra = 'hard_rss_limit_mb=%d' % RSS_LIMIT_MB if name == 'ASAN_OPTIONS' else ''
        env[name] = ':'.join(x for x in (env.get(name, ''), extra) if x)
    out = os.path.join(outdir, 'out.c')
    start = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        proc = subprocess.run([zavcmd, '-q', path, out], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=env, timeout=timeout, preexec_fn=bounded)
    except subprocess.TimeoutExpired:
        return None, 'timeout after %d s' % timeout
    end = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (end.ru_utime - start.ru_utime) + (end.ru_stime - start.ru_stime)
    if proc.returncode not in (0, 1):
        tail = proc.stderr.decode('utf-8', 'replace').splitlines()[-25:]
        return cpu, 'exit status %d\n    %s' % (proc.returncode, '\n    '.join(tail))
    return cpu, None


def main(argv):
    if len(argv) < 2 or argv[1] not in ('run', 'write', 'list'):
        print(__doc__)
        return 2
    if argv[1] == 'list':
        for fixture in argv[2:]:
            for name, _ in variants(fixture):
                print('%s %s' % (os.path.basename(fixture), name))
        return 0
    if argv[1] == 'write':
        outdir = argv[2]
        os.makedirs(outdir, exist_ok=True)
        for fixture in argv[3:]:
            for name, data in variants(fixture):
                safe = name.replace('%', 'pc').replace('=', '-').replace('^', '-xor-')
                with open(os.path.join(outdir, '%s.%s' % (os.path.basename(fixture), safe)), 'wb') as f:
                    f.write(data)
        return 0
    zavcmd = argv[2]
    SANITIZED[zavcmd] = sanitized(zavcmd)
    failed = 0
    worst = (0.0, '')
    workdir = tempfile.mkdtemp()
    try:
        for fixture in argv[3:]:
            base = os.path.basename(fixture)
            reference, error = run_one(zavcmd, fixture, workdir)
            if error:
                print('%s: the original fails: %s' % (base, error))
                failed = 1
                continue
            print('%s: original %.2f s' % (base, reference))
            for name, data in variants(fixture):
                path = os.path.join(workdir, 'variant')
                with open(path, 'wb') as f:
                    f.write(data)
                cpu, error = run_one(zavcmd, path, workdir, max(TIMEOUT, TIMEOUT_RATIO * reference))
                if error:
                    print('  FAIL %s: %s' % (name, error))
                    failed = 1
                    shutil.copy(path, os.path.join(workdir, 'failed'))
                    continue
                ratio = cpu / max(reference, 1.0)
                if ratio > worst[0]:
                    worst = (ratio, '%s %s' % (base, name))
                print('  %-28s %6.2f s  %5.2fx' % (name, cpu, ratio))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print('worst ratio %.2fx (%s)' % worst)
    return failed


if __name__ == '__main__':
    sys.exit(main(sys.argv))
