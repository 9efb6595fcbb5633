// The branch table of the MIPS classification: the mnemonics that code
// discovery follows as jumps, with their branch codes.
#pragma once

#include <cstddef>

// One row: {name, code}.
struct MipsBranch {
    const char* name;
    int code;
};

extern const MipsBranch kMipsBranches[];
extern const size_t kMipsBranchCount;  // 7

// The row whose name equals the mnemonic exactly, or null.
const MipsBranch* MipsFindBranch(const char* mnemonic);
