# 8-byte values passed as two words (tests/fixtures/callargs/passing.c,
# tests/fixtures/mips/prog.c) at level 9. report(name, n, d, w) hands its
# long long w on to printf("%lld"): in r5:r6 on PowerPC, from its stack
# words at 16/20 into a2:a3 on MIPS; main passes w as one argument, the
# product (long long)r * 1000000007 (PowerPC mulhw/mullw), __quad(hi, lo)
# of MIPS's multiply. MIPS -O2's report moves its double d from a2:a3
# into f20 (mtc1/mthc1) and back (mfc1/mfhc1): one argument too. MIPS
# prog's printf takes the long long in hi:lo at 16/20(sp) as one
# argument, and a1-a3 set before a branch and a call of classify, which
# leaves them alone.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O2
zav -O 9 report
zav -O 9 main
open tests/fixtures/callargs/passing-mips-O2
zav -O 9 report
zav -O 9 main
open tests/fixtures/mips/prog-be
zav -O 9 main
