// Rows of the MIPS branch table.
#include "processors/mips/MipsBranchTable.h"

#include <cstring>

// Codes run 1 for j, 2 beq, 3 bne, 4 bgtz, 5 bltz, 6 bgez and 7 blez. Rows are matched by name
// alone.
const MipsBranch kMipsBranches[] = {
    {"beq", 2}, {"bgez", 6}, {"bgtz", 4}, {"blez", 7}, {"bltz", 5}, {"bne", 3}, {"j", 1},
};

const size_t kMipsBranchCount = sizeof(kMipsBranches) / sizeof(kMipsBranches[0]);

const MipsBranch* MipsFindBranch(const char* mnemonic)
{
    if (!mnemonic)
        return nullptr;
    // A linear scan of seven rows with an exact, case-sensitive compare; the first equal name
    // wins.
    for (size_t i = 0; i < kMipsBranchCount; i++)
        if (std::strcmp(kMipsBranches[i].name, mnemonic) == 0)
            return &kMipsBranches[i];
    return nullptr;
}
