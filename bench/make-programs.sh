#!/usr/bin/env bash
# Builds the big programs that bench_DecompileAll decompiles beside
# python3.11, into build/bench-programs/ (not kept in git):
#   mingw-big.exe  a 32-bit MinGW PE of a generated C source of some 3,000
#                  functions (loops, nested conditions, switches, calls,
#                  structures, strings), with its COFF symbols
#   ppc-static     a big-endian PowerPC ELF with symbols: the same source
#                  linked statically against the C library
# Needs: gcc-mingw-w64-i686, gcc-powerpc-linux-gnu (Debian 12), python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench-programs
mkdir -p "$out"

python3 - "$out/big.c" <<'EOF'
import random, sys
random.seed(61)
n = 3000
lines = ['#include <stdio.h>', '#include <string.h>', '#include <stdlib.h>', '',
         'struct rec { int id; int count; char name[16]; struct rec *next; };',
         'static struct rec table[64];', 'int total;', '']
lines += ['int f%d(int a, int b, struct rec *r);' % i for i in range(n)]

def expr(depth=0):
    k = random.randint(0, 6 if depth < 2 else 2)
    if k == 0: return 'a'
    if k == 1: return 'b'
    if k == 2: return str(random.randint(1, 300))
    if k == 3: return '(%s + %s)' % (expr(depth + 1), expr(depth + 1))
    if k == 4: return '(%s * %s)' % (expr(depth + 1), expr(depth + 1))
    if k == 5: return '(%s >> %d)' % (expr(depth + 1), random.randint(1, 7))
    return '(r ? r->count : %s)' % expr(depth + 1)

def stmt(i, depth):
    k = random.randint(0, 7 if depth < 3 else 3)
    pad = '    ' * (depth + 1)
    if k == 0: return [pad + 'a = %s;' % expr()]
    if k == 1: return [pad + 'b ^= %s;' % expr()]
    if k == 2 and i + 1 < n:
        return [pad + 'a += f%d(%s, b, r);' % (random.randint(i + 1, min(n - 1, i + 40)), expr())]
    if k == 3: return [pad + 'total += a - b;']
    if k == 4:
        body = stmt(i, depth + 1) + stmt(i, depth + 1)
        return [pad + 'if (a > %s) {' % expr()] + body + [pad + '} else {'] + stmt(i, depth + 1) + [pad + '}']
    if k == 5:
        return [pad + 'for (int j = 0; j < (b & 15); ++j) {'] + stmt(i, depth + 1) + [pad + '}']
    if k == 6:
        cases = []
        for c in range(random.randint(4, 9)):
            cases += [pad + 'case %d:' % c] + stmt(i, depth + 1) + [pad + '    break;']
        return [pad + 'switch (a & 15) {'] + cases + [pad + 'default: b = -b;', pad + '}']
    return [pad + 'if (r) { r->count += a; snprintf(r->name, sizeof r->name, "n%%d", b); '
            'total += (int)strlen(r->name); r = r->next; }']

for i in range(n):
    lines.append('int f%d(int a, int b, struct rec *r)' % i)
    lines.append('{')
    for _ in range(random.randint(2, 9)):
        lines += stmt(i, 0)
    lines.append('    return a + b;')
    lines.append('}')
lines += ['int main(int argc, char **argv)', '{',
          '    for (int i = 0; i < 63; ++i) table[i].next = &table[i + 1];',
          '    int s = 0;',
          '    for (int i = 0; i < %d; i += 97) s += f0(argc + i, i, table);' % n,
          '    printf("%d %d\\n", s, total);', '    return argv[1] ? atoi(argv[1]) : 0;', '}']
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
EOF

i686-w64-mingw32-gcc -O2 -fno-inline -o "$out/mingw-big.exe" "$out/big.c"
powerpc-linux-gnu-gcc -O2 -fno-inline -static -o "$out/ppc-static" "$out/big.c"
ls -l "$out/mingw-big.exe" "$out/ppc-static"
