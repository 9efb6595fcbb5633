# A long long result in the register pair, at level 9, on every 32-bit
# processor at -O0 and -O2: add_wide writes both registers of the pair
# and returns them as one value ("__quad(high, low)"); _start's first call
# reads only the low word (big-endian: the second register, which alone
# tells that the callee returns the pair), its second call stores both
# words. Each call's result goes to an 8-byte temporary whose halves the
# registers take. m68k -O2 calls through a2, loaded with the callee's
# address once for both calls: each call takes the pair as a direct one.
# condfields on PowerPC -O2: the addresses of _start's locals go into
# make_rect's call, across the stores into them in between.
%mask-elapsed
open tests/fixtures/wideresult/wideresult-i686-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-i686-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-arm-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-arm-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-mips-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-mips-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-mipsel-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-mipsel-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-sparc-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-sparc-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-m68k-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-m68k-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-ppc-O0
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/wideresult/wideresult-ppc-O2
zav -O 9 add_wide
zav -O 9 _start
open tests/fixtures/condfields/condfields-ppc-O2
zav -O 9 _start
open tests/fixtures/condfields/condfields-m68k-O0
zav -O 9 add_wide
zav -O 9 _start
