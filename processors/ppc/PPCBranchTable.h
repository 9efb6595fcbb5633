// Branch mnemonics that the PowerPC processor classifies as jumps, with
// where their target stands and their condition code.
#pragma once

// Where a branch's target stands among its operands.
enum class PPCTargetRule : int {
    Register = 0,  // no target operand: the destination is in a register
    First = 1,     // the first operand
    ThirdOrSecond = 3,  // the third operand, or the second when there is no third
};

// One branch mnemonic. Code 1 is unconditional; 2 to 7 are the conditions
// eq 2, ne 3, gt 4, lt 5, ge 6, le 7.
struct PPCBranchRow {
    const char *mnemonic;
    PPCTargetRule targetRule;
    int code;
};

// Rows in search order; "ba" (absolute) and "bctr" (through the count
// register) are jumps as much as "b" is, and "bdnz"/"bdz" (decrement the
// count register, jump when it is not zero / zero) are conditional jumps,
// so that a counted loop keeps its back edge.
extern const PPCBranchRow kPPCBranchTable[];
extern const int kPPCBranchTableSize;

// Row index of an exact mnemonic, or -1.
int FindPPCBranchRow(const char *mnemonic);
