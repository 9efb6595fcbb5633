#!/usr/bin/env python3
"""Batch decompilation of the ELF fixtures whose headers contradict the file
(tests/fixtures/hostile/make-inconsistent-headers.py), each against its
intact original:

- the variant's run takes at most 3 times the original's (floor 1 s) and
  writes at most 3 times its output (floor 1 MB);
- no procedure starts off the processor's instruction alignment;
- standard error names the inconsistency ("FILE: TEXT"), with the text the
  variant table gives, or any of the reader's texts where it gives none.

    inconsistent_headers.py ZAVCMD
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOSTILE = os.path.join(HERE, '..', 'fixtures', 'hostile')
sys.path.insert(0, HOSTILE)
make = __import__('make-inconsistent-headers')

TIME_RATIO, TIME_FLOOR = 3, 1.0
SIZE_RATIO, SIZE_FLOOR = 3, 1 << 20
# Instruction alignment by e_machine: m68k 2; SPARC, MIPS, PowerPC, ARM 4.
ALIGNMENT = {2: 4, 4: 2, 8: 4, 10: 4, 18: 4, 20: 4, 40: 4, 43: 4}
READER_TEXTS = ['section headers past the end of the file', 'section header size',
                'section headers that contradict the file', 'section larger than the file',
                'section overlapping the headers', 'program headers past the end of the file',
                'program header size', 'segment larger than the file']


def machine(path):
    with open(path, 'rb') as f:
        head = f.read(20)
    return int.from_bytes(head[18:20], 'big' if head[5] == 2 else 'little')


def run(zavcmd, path, outdir):
    out = os.path.join(outdir, os.path.basename(path) + '.c')
    env = dict(os.environ)
    env.setdefault('ZAVBINDIR', os.path.dirname(os.path.abspath(zavcmd)))
    start = time.monotonic()
    done = subprocess.run([zavcmd, '-q', path, out], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env, timeout=600)
    seconds = time.monotonic() - start
    size = os.path.getsize(out) if os.path.exists(out) else 0
    with open(out, errors='replace') if size else open(os.devnull) as f:
        # A named procedure gives its address in its first line, an unnamed
        # one in its name.
        text = f.read()
        entries = [int(m, 16) for m in re.findall(r'^\{// addr = 0x([0-9A-Fa-f]+)', text, re.M)]
        entries += [int(m, 16) for m in re.findall(r'^L([0-9A-Fa-f]{8,16})\(', text, re.M)]
    return done.returncode, seconds, size, entries, done.stderr.decode(errors='replace')


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    zavcmd = argv[1]
    failed = []
    originals = {}
    with tempfile.TemporaryDirectory() as outdir:
        for name, source, _, text in make.VARIANTS:
            variant = os.path.join(HOSTILE, name)
            original = os.path.normpath(os.path.join(HOSTILE, source))
            if original not in originals:
                originals[original] = run(zavcmd, original, outdir)
            _, base_seconds, base_size, _, _ = originals[original]
            status, seconds, size, entries, err = run(zavcmd, variant, outdir)
            align = ALIGNMENT.get(machine(original), 1)
            odd = [e for e in entries if e % align]
            problems = []
            if status != 0:
                problems.append('exit status %d' % status)
            if seconds > TIME_RATIO * max(base_seconds, TIME_FLOOR):
                problems.append('%.2f s against %.2f s' % (seconds, base_seconds))
            if size > SIZE_RATIO * max(base_size, SIZE_FLOOR):
                problems.append('%d bytes against %d' % (size, base_size))
            if odd:
                problems.append('%d procedures off the %d-byte alignment, first at %#x' % (len(odd), align, odd[0]))
            wanted = [text] if text else READER_TEXTS
            if not any('%s: %s' % (variant, t) in err for t in wanted):
                problems.append('standard error does not say %s: %r' % (' or '.join(wanted), err[:300]))
            print('%-32s %6.2f s %8d bytes %3d procedures%s' % (name, seconds, size, len(entries),
                                                                 ': ' + '; '.join(problems) if problems else ''))
            if problems:
                failed.append(name)
    if failed:
        print('failed: ' + ' '.join(failed))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
