// Mnemonic tables of the SPARC decoder, indexed by instruction field.
#include "processors/sparc/SparcOpcodeNames.h"

namespace {

const char* const kArithmetic[64] = {
    // 0x00
    "add", "and", "or", "xor", "sub", "andn", "orn", "xnor",
    "addx", nullptr, "umul", "smul", "subx", nullptr, "udiv", "sdiv",
    // 0x10
    "addcc", "andcc", "orcc", "xorcc", "subcc", "andncc", "orncc", "xnorcc",
    "addxcc", nullptr, "umulcc", "smulcc", "subxcc", nullptr, "udivcc", "sdivcc",
    // 0x20
    "taddcc", "tsubcc", "taddcctv", "tsubcctv", "mulscc", "sll", "srl", "sra",
    "rd", "rd", "rd", "rd", nullptr, nullptr, nullptr, nullptr,
    // 0x30
    "wr", "wr", "wr", "wr", "fpop1", "fpop2", "cpop1", "cpop2",
    "jmpl", "rett", "ticc", "flush", "save", "restore", nullptr, nullptr,
};

// Memory op3 rows. The floating-point and coprocessor transfers carry a "?"
// because their register operand is printed with the integer names.
struct MemoryRow {
    const char* name;
    SparcMemoryKind kind;
};

constexpr SparcMemoryKind L = SparcMemoryKind::Load;
constexpr SparcMemoryKind S = SparcMemoryKind::Store;
constexpr SparcMemoryKind N = SparcMemoryKind::None;

const MemoryRow kMemory[64] = {
    // 0x00
    {"ld", L}, {"ldub", L}, {"lduh", L}, {"ldd", L}, {"st", S}, {"stb", S}, {"sth", S}, {"std", S},
    {nullptr, N}, {"ldsb", L}, {"ldsh", L}, {nullptr, N}, {nullptr, N}, {"ldstub", L}, {nullptr, N}, {"swap", L},
    // 0x10
    {"lda", L}, {"lduba", L}, {"lduha", L}, {"ldda", L}, {"sta", S}, {"stba", S}, {"stha", S}, {"stda", S},
    {nullptr, N}, {"ldsba", L}, {"ldsha", L}, {nullptr, N}, {nullptr, N}, {"ldstuba", L}, {nullptr, N}, {"swapa", L},
    // 0x20
    {"?ldf", L}, {"?ldfsr", L}, {nullptr, N}, {"?lddf", L}, {"?stf", S}, {"?stfsr", S}, {"?stdfq", S}, {"?stdf", S},
    {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N},
    // 0x30
    {"?ldc", L}, {"?ldcsr", L}, {nullptr, N}, {"?lddc", L}, {"stc", S}, {"?stcsr", S}, {"?stdcq", S}, {"?stdc", S},
    {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N}, {nullptr, N},
};

const char* const kTrap[16] = {
    "tn", "te", "tle", "tl", "tleu", "tcs", "tneg", "tvs",
    "ta", "tne", "tg", "tge", "tgu", "tcc", "tpos", "tvc",
};

const char* const kIntBranch[16] = {
    "bn", "be", "ble", "bl", "bleu", "bcs", "bneg", "bvs",
    "ba", "bne", "bg", "bge", "bgu", "bcc", "bpos", "bvc",
};

const char* const kFloatBranch[16] = {
    "fbn", "fbne", "fblg", "fbul", "fbl", "fbug", "fbg", "fbu",
    "fba", "fbe", "fbue", "fbge", "fbuge", "fble", "fbule", "fbo",
};

// Coprocessor conditions in architectural order (0 never, 8 always).
const char* const kCoprocBranch[16] = {
    "cbn", "cb123", "cb12", "cb13", "cb1", "cb23", "cb2", "cb3",
    "cba", "cb0", "cb03", "cb02", "cb023", "cb01", "cb013", "cb012",
};

}  // namespace

const char* SparcArithmeticName(unsigned op3) { return op3 < 64 ? kArithmetic[op3] : nullptr; }
const char* SparcMemoryName(unsigned op3) { return op3 < 64 ? kMemory[op3].name : nullptr; }
SparcMemoryKind SparcMemoryKindOf(unsigned op3) { return op3 < 64 ? kMemory[op3].kind : SparcMemoryKind::None; }
const char* SparcTrapName(unsigned cond) { return cond < 16 ? kTrap[cond] : nullptr; }
const char* SparcIntBranchName(unsigned cond) { return cond < 16 ? kIntBranch[cond] : nullptr; }
const char* SparcFloatBranchName(unsigned cond) { return cond < 16 ? kFloatBranch[cond] : nullptr; }
const char* SparcCoprocBranchName(unsigned cond) { return cond < 16 ? kCoprocBranch[cond] : nullptr; }
