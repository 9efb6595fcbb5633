// Name and opcode tables of the PowerPC instruction decoder.
#include "processors/ppc/PPCDecoderTables.h"

#include <cstddef>

// TO 8 (trap when greater) is named too: the architecture defines it and
// compilers emit it (twgt); leaving it unnamed printed a valid trap as "tw?".
const char *const kPPCTrapNames[32] = {
    nullptr, "lgt", "llt", nullptr, "eq", "lge", "lle", nullptr,
    "gt", nullptr, nullptr, nullptr, "ge", nullptr, nullptr, nullptr,
    "lt", nullptr, nullptr, nullptr, "le", nullptr, nullptr, nullptr,
    "ne", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a",
};

// Indexed by BI mod 4: for example, BI 6 gives 6 mod 4 = 2, so the bit-set name is "eq" and the
// bit-clear name in the next table is "ne".
const char *const kPPCCondTrueNames[4] = {"lt", "gt", "eq", "so"};
const char *const kPPCCondFalseNames[4] = {"ge", "le", "ne", "ns"};

// Indexed by k, where the extended opcode is 1 + 32k: extended opcode 193 gives (193 - 1) / 32 =
// 6, which is "xor". The nullptr slots are values of k that have no name here.
const char *const kPPCCrLogicalNames[16] = {
    nullptr, "nor", nullptr, nullptr, "andc", nullptr, "xor", "nand",
    "and", "eqv", nullptr, nullptr, nullptr, "orc", "or", nullptr,
};

// Indexed by primary opcode minus 32, so opcode 36 maps to index 4, "stw". The pairs alternate
// between plain and update forms, which puts each update form at an odd index.
const char *const kPPCLoadStoreNames[16] = {
    "lwz", "lwzu", "lbz", "lbzu", "stw", "stwu", "stb", "stbu",
    "lhz", "lhzu", "lha", "lhau", "sth", "sthu", "lmw", "stmw",
};

// Indexed by primary opcode minus 48, so opcode 50 maps to index 2, "lfd".
const char *const kPPCFloatLoadStoreNames[8] = {
    "lfs", "lfsu", "lfd", "lfdu", "stfs", "stfsu", "stfd", "stfdu",
};

namespace {

using F = PPCForm31;

// Every opcode-31 instruction the decoder names. Rows of the forms with the
// o suffix hold the 9-bit extended opcode.
const PPCOpcode31Row kOpcode31Rows[] = {
    {266, "add", F::ArithDAB},
    {10, "addc", F::ArithDAB},
    {138, "adde", F::ArithDAB},
    {40, "subf", F::ArithDAB},
    {8, "subfc", F::ArithDAB},
    {136, "subfe", F::ArithDAB},
    {235, "mullw", F::ArithDAB},
    {233, "mulld", F::ArithDAB},
    {491, "divw", F::ArithDAB},
    {459, "divwu", F::ArithDAB},
    {489, "divd", F::ArithDAB},
    {457, "divdu", F::ArithDAB},
    {75, "mulhw", F::MulHigh},
    {11, "mulhwu", F::MulHigh},
    {73, "mulhd", F::MulHigh},
    {9, "mulhdu", F::MulHigh},
    {202, "addze", F::ArithDA},
    {234, "addme", F::ArithDA},
    {200, "subfze", F::ArithDA},
    {232, "subfme", F::ArithDA},
    {104, "neg", F::ArithDA},
    {28, "and", F::Logical},
    {60, "andc", F::Logical},
    {412, "orc", F::Logical},
    {124, "nor", F::Logical},
    {476, "nand", F::Logical},
    {284, "eqv", F::Logical},
    {24, "slw", F::Logical},
    {536, "srw", F::Logical},
    {792, "sraw", F::Logical},
    {27, "sld", F::Logical},
    {539, "srd", F::Logical},
    {794, "srad", F::Logical},
    {444, "or", F::OrXor},
    {316, "xor", F::OrXor},
    {824, "srawi", F::ShiftImm},
    {826, "sradi", F::ShiftImm64},
    {827, "sradi", F::ShiftImm64},
    {26, "cntlzw", F::Unary},
    {58, "cntlzd", F::Unary},
    {954, "extsb", F::Unary},
    {922, "extsh", F::Unary},
    {986, "extsw", F::Unary},
    {23, "lwzx", F::IndexedRN},
    {55, "lwzux", F::IndexedRN},
    {87, "lbzx", F::IndexedRN},
    {119, "lbzux", F::IndexedRN},
    {279, "lhzx", F::IndexedRN},
    {311, "lhzux", F::IndexedRN},
    {343, "lhax", F::IndexedRN},
    {375, "lhaux", F::IndexedRN},
    {341, "lwax", F::IndexedRN},
    {373, "lwaux", F::IndexedRN},
    {151, "stwx", F::IndexedRN},
    {183, "stwux", F::IndexedRN},
    {215, "stbx", F::IndexedRN},
    {247, "stbux", F::IndexedRN},
    {407, "sthx", F::IndexedRN},
    {439, "sthux", F::IndexedRN},
    {21, "ldx", F::IndexedR0},
    {53, "ldux", F::IndexedR0},
    {149, "stdx", F::IndexedR0},
    {181, "stdux", F::IndexedR0},
    {20, "lwarx", F::IndexedR0},
    {84, "ldarx", F::IndexedR0},
    {150, "stwcx.", F::IndexedR0Rc1},
    {214, "stdcx.", F::IndexedR0Rc1},
    {310, "eciwx", F::IndexedR0},
    {438, "ecowx", F::IndexedR0},
    {533, "lswx", F::IndexedR0},
    {661, "stswx", F::IndexedR0},
    {534, "lwbrx", F::IndexedR0},
    {662, "stwbrx", F::IndexedR0},
    {790, "lhbrx", F::IndexedR0},
    {918, "sthbrx", F::IndexedR0},
    {597, "lswi", F::StringImm},
    {725, "stswi", F::StringImm},
    {535, "lfsx", F::FloatIndexed},
    {567, "lfsux", F::FloatIndexed},
    {599, "lfdx", F::FloatIndexed},
    {631, "lfdux", F::FloatIndexed},
    {663, "stfsx", F::FloatIndexed},
    {727, "stfdx", F::FloatIndexed},
    {983, "stfiwx", F::FloatIndexed},
    {695, "stfsux", F::FloatUpdate},
    {759, "stfdux", F::FloatUpdate},
    {278, "dcbt", F::CacheR0},
    {246, "dcbtst", F::CacheR0},
    {470, "dcbi", F::CacheR0},
    {1014, "dcbz", F::CacheR0},
    {982, "icbi", F::CacheR0},
    {54, "dcbst", F::CacheRN},
    {86, "dcbf", F::CacheRN},
    {0, "cmp", F::Compare},
    {32, "cmpl", F::Compare},
    {4, "tw", F::Trap},
    {68, "td", F::Trap},
    {19, "mfcr", F::MoveFromCR},
    {144, "mtcrf", F::MoveToCRF},
    {512, "mcrxr", F::MoveXER},
    {83, "mfmsr", F::MoveFromMSR},
    {146, "mtmsr", F::MoveToMSR},
    {210, "mtsr", F::MoveToSR},
    {595, "mfsr", F::MoveFromSR},
    {242, "mtsrin", F::MoveToSRIn},
    {659, "mfsrin", F::MoveFromSRIn},
    {339, "mfspr", F::MoveFromSPR},
    {467, "mtspr", F::MoveToSPR},
    {371, "mftb", F::MoveFromTB},
    {306, "tlbie", F::OnlyRB},
    {434, "slbie", F::OnlyRB},
    {370, "tlbia", F::NoOperands},
    {498, "slbia", F::NoOperands},
    {566, "tlbsync", F::NoOperands},
    {854, "eieio", F::NoOperands},
    {598, "sync", F::Sync},
};

// Bounds both the index build loop and its static_assert, so adding a row needs no other count to
// change.
constexpr size_t kOpcode31Count = sizeof(kOpcode31Rows) / sizeof(kOpcode31Rows[0]);

// Only these two forms have an OE bit (bit 10). Only their rows get the second index slot, and
// their extended values are stored as 9 bits.
bool HasOverflowSuffix(PPCForm31 form)
{
    return form == F::ArithDAB || form == F::ArithDA;
}

// Row index + 1 by 10-bit extended opcode; 0 where no row applies.
struct Opcode31Index {
    // One byte per 10-bit extended opcode. The array is zero-filled, so any opcode that no row
    // claims reads as 0, meaning "no row".
    uint8_t slot[1024] = {};
    Opcode31Index()
    {
        // Slots store i + 1 so that 0 stays free for "no row". The largest stored value,
        // kOpcode31Count, must fit in a byte below 255.
        static_assert(kOpcode31Count < 255, "index slots are bytes");
        for (size_t i = 0; i < kOpcode31Count; ++i) {
            const PPCOpcode31Row &row = kOpcode31Rows[i];
            // A later row with the same extended opcode overwrites an earlier one's slot. The
            // table keeps extended opcodes unique, including the second slots of the o forms.
            slot[row.extended & 0x3ff] = static_cast<uint8_t>(i + 1);
            // The o suffix (bit 10) gives a second extended opcode.
            if (HasOverflowSuffix(row.form))
                slot[(row.extended | 0x200) & 0x3ff] = static_cast<uint8_t>(i + 1);
        }
    }
};

using X = PPCFloatXForm;

// Searched linearly by FindPPCFloatX, which returns the first match. The record flag is false only
// for the three compare and CR-move rows, which take no "." suffix.
const PPCFloatXRow kFloatXRows[] = {
    {0, "fcmpu", X::CompareCrf, false},
    {32, "fcmpo", X::CompareCrf, false},
    {64, "mcrfs", X::MoveFSCR, false},
    {38, "mtfsb1", X::FsbBit, true},
    {70, "mtfsb0", X::FsbBit, true},
    {134, "mtfsfi", X::FsfImm, true},
    {583, "mffs", X::OnlyD, true},
    {711, "mtfsf", X::FieldMask, true},
    {12, "frsp", X::DB, true},
    {14, "fctiw", X::DB, true},
    {15, "fctiwz", X::DB, true},
    {814, "fctid", X::DB, true},
    {815, "fctidz", X::DB, true},
    {846, "fcfid", X::DB, true},
    {40, "fneg", X::DB, true},
    {72, "fmr", X::DB, true},
    {136, "fnabs", X::DB, true},
    {264, "fabs", X::DB, true},
};

// Special-purpose register names by number.
struct SprName {
    uint16_t number;
    const char *name;
};
// Keyed by the SPR number after its two 5-bit halves have been swapped back. PPCSprTableName scans
// the table linearly.
const SprName kSprNames[] = {
    {0, "mq"}, {1, "xer"}, {4, "rtcu"}, {5, "rtcl"}, {6, "decu"}, {8, "lr"},
    {9, "ctr"}, {18, "dsisr"}, {19, "dar"}, {22, "decs"}, {25, "sdr1"},
    {26, "srr0"}, {27, "srr1"}, {272, "sprg0"}, {273, "sprg1"}, {274, "sprg2"},
    {275, "sprg3"}, {282, "ear"}, {283, "pvr"}, {528, "ibat0u"}, {529, "ibat0l"},
    {530, "ibat1u"}, {531, "ibat1l"}, {532, "ibat2u"}, {533, "ibat2l"},
    {534, "ibat3u"}, {535, "ibat3l"}, {1008, "hid0"}, {1009, "hid1"},
    {1010, "iabr"}, {1013, "dabr"}, {1023, "pir"},
};

}  // namespace

const PPCOpcode31Row *FindPPCOpcode31(unsigned extended10)
{
    // The index is a function-local static, so the 1024-slot table is built once, on the first
    // call, and every later call reuses it.
    static const Opcode31Index index;
    // Masking to 10 bits keeps any argument inside the 1024 slots. A slot value of n refers to row
    // n - 1.
    unsigned slot = index.slot[extended10 & 0x3ff];
    return slot ? &kOpcode31Rows[slot - 1] : nullptr;
}

uint32_t PPCForm31ReservedMask(PPCForm31 form)
{
    // Field masks: D covers bits 21-25, A bits 16-20, B bits 11-15, and Rc bit 0.
    const uint32_t D = 0x03e00000, A = 0x001f0000, B = 0x0000f800, Rc = 1;
    switch (form) {
    // These forms read no rB, so the B field must be zero. Rc is their real "." suffix and is
    // therefore not reserved.
    case F::ArithDA:
    case F::Unary:
        return B;
    // These forms use every register field, and no "." suffix exists for them, so only Rc is
    // reserved.
    case F::IndexedRN:
    case F::IndexedR0:
    case F::StringImm:
    case F::FloatIndexed:
    case F::FloatUpdate:
    case F::Trap:
    case F::MoveFromSPR:
    case F::MoveToSPR:
    case F::MoveFromTB:
        return Rc;
    // Cache operations name only rA and rB, so the D field and Rc must be clear.
    case F::CacheR0:
    case F::CacheRN:
        return D | Rc;
    case F::Compare:
        return 0x00400000 | Rc;
    case F::MoveFromCR:
    case F::MoveFromMSR:
    case F::MoveToMSR:
        return A | B | Rc;
    case F::MoveToCRF:
        return 0x00100000 | 0x00000800 | Rc;
    case F::MoveXER:
        return 0x00600000 | A | B | Rc;
    case F::MoveToSR:
    case F::MoveFromSR:
        return 0x00100000 | B | Rc;
    case F::MoveToSRIn:
    case F::MoveFromSRIn:
        return A | Rc;
    // D | A | Rc = 0x03e00000 | 0x001f0000 | 1 = 0x03ff0001, leaving only rB free.
    case F::OnlyRB:
        return D | A | Rc;
    case F::NoOperands:
        // 0x03e00000 | 0x001f0000 | 0xf800 | 1 = 0x03fff801, which is the same mask Sync returns
        // below.
        return D | A | B | Rc;
    case F::Sync:
        return 0x03fff800 | Rc;
    // The forms that reach this case (ArithDAB, MulHigh, Logical, OrXor, ShiftImm, ShiftImm64 and
    // IndexedR0Rc1) have no bits that must be zero.
    default:
        return 0;
    }
}

using A = PPCFloatAForm;

// Indexed directly by bits 1-5 of the word, with 32 rows so that every 5-bit value has one. Forms
// marked only inSingle (fres) or only inDouble (fsel, frsqrte) exist in just one primary opcode.
const PPCFloatARow kPPCFloatARows[32] = {
    {nullptr, A::None, false, false},  // 0
    {nullptr, A::None, false, false},  // 1
    {nullptr, A::None, false, false},  // 2
    {nullptr, A::None, false, false},  // 3
    {nullptr, A::None, false, false},  // 4
    {nullptr, A::None, false, false},  // 5
    {nullptr, A::None, false, false},  // 6
    {nullptr, A::None, false, false},  // 7
    {nullptr, A::None, false, false},  // 8
    {nullptr, A::None, false, false},  // 9
    {nullptr, A::None, false, false},  // 10
    {nullptr, A::None, false, false},  // 11
    {nullptr, A::None, false, false},  // 12
    {nullptr, A::None, false, false},  // 13
    {nullptr, A::None, false, false},  // 14
    {nullptr, A::None, false, false},  // 15
    {nullptr, A::None, false, false},  // 16
    {nullptr, A::None, false, false},  // 17
    {"fdiv", A::DAB, true, true},      // 18
    {nullptr, A::None, false, false},  // 19
    {"fsub", A::DAB, true, true},      // 20
    {"fadd", A::DAB, true, true},      // 21
    {"fsqrt", A::DB, true, true},      // 22
    {"fsel", A::DACB, false, true},    // 23
    {"fres", A::DB, true, false},      // 24 (printed "fress")
    {"fmul", A::DAC, true, true},      // 25
    {"frsqrte", A::DB, false, true},   // 26
    {nullptr, A::None, false, false},  // 27
    {"fmsub", A::DACB, true, true},    // 28
    {"fmadd", A::DACB, true, true},    // 29
    {"fnmsub", A::DACB, true, true},   // 30
    {"fnmadd", A::DACB, true, true},   // 31
};

// A linear scan over about twenty rows, returning the first row whose 10-bit extended opcode
// matches exactly. Unlike FindPPCOpcode31, it does not mask its argument.
const PPCFloatXRow *FindPPCFloatX(unsigned extended10)
{
    for (const PPCFloatXRow &row : kFloatXRows)
        if (row.extended == extended10)
            return &row;
    return nullptr;
}

// Returns nullptr for unknown numbers; the "?" fallback that the header names belongs to the
// caller, not to this table lookup.
const char *PPCSprTableName(unsigned spr)
{
    for (const SprName &row : kSprNames)
        if (row.number == spr)
            return row.name;
    return nullptr;
}
