// Mnemonic tables of the SPARC decoder, indexed by instruction field.
#include "processors/sparc/SparcOpcodeNames.h"

#include <cstddef>

namespace {

const char* const kArithmetic[64] = {
    // 0x00
    "add", "and", "or", "xor", "sub", "andn", "orn", "xnor",
    // 0x09 and 0x0D are V9's mulx and udivx (in SPARC V8+ programs)
    "addx", "mulx", "umul", "smul", "subx", "udivx", "udiv", "sdiv",
    // 0x10
    "addcc", "andcc", "orcc", "xorcc", "subcc", "andncc", "orncc", "xnorcc",
    "addxcc", nullptr, "umulcc", "smulcc", "subxcc", nullptr, "udivcc", "sdivcc",
    // 0x20
    "taddcc", "tsubcc", "taddcctv", "tsubcctv", "mulscc", "sll", "srl", "sra",
    // 0x2C and 0x2F are V9's movcc and movr (decoded on their own), 0x2D its sdivx
    "rd", "rd", "rd", "rd", nullptr, "sdivx", nullptr, nullptr,
    // 0x30
    "wr", "wr", "wr", "wr", "fpop1", "fpop2", "cpop1", "cpop2",
    "jmpl", "rett", "ticc", "flush", "save", "restore", nullptr, nullptr,
};

// Memory op3 rows (with V9's ldx and stx, which SPARC V8+ programs use).
// The floating-point transfers name their register in the
// floating-point file (%fN) or the state register (%fsr, %fq); the
// coprocessor transfers carry a "?" because their register operand is
// printed with the integer names.
struct MemoryRow {
    const char* name;
    SparcMemoryKind kind;
    SparcMemoryRegister reg = SparcMemoryRegister::Integer;
};

constexpr SparcMemoryKind L = SparcMemoryKind::Load;
constexpr SparcMemoryKind S = SparcMemoryKind::Store;
constexpr SparcMemoryKind N = SparcMemoryKind::None;
constexpr SparcMemoryRegister F = SparcMemoryRegister::Float;
constexpr SparcMemoryRegister FSR = SparcMemoryRegister::FloatState;
constexpr SparcMemoryRegister FQ = SparcMemoryRegister::FloatQueue;

const MemoryRow kMemory[64] = {
    // 0x00
    {"ld", L}, {"ldub", L}, {"lduh", L}, {"ldd", L}, {"st", S}, {"stb", S}, {"sth", S}, {"std", S},
    {nullptr, N}, {"ldsb", L}, {"ldsh", L}, {"ldx", L}, {nullptr, N}, {"ldstub", L}, {"stx", S}, {"swap", L},
    // 0x10
    {"lda", L}, {"lduba", L}, {"lduha", L}, {"ldda", L}, {"sta", S}, {"stba", S}, {"stha", S}, {"stda", S},
    {nullptr, N}, {"ldsba", L}, {"ldsha", L}, {nullptr, N}, {nullptr, N}, {"ldstuba", L}, {nullptr, N}, {"swapa", L},
    // 0x20
    {"ld", L, F}, {"ld", L, FSR}, {nullptr, N}, {"ldd", L, F}, {"st", S, F}, {"st", S, FSR}, {"std", S, FQ}, {"std", S, F},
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
SparcMemoryRegister SparcMemoryRegisterOf(unsigned op3)
{
    return op3 < 64 ? kMemory[op3].reg : SparcMemoryRegister::Integer;
}

namespace {

// FPop names by opf (bits 5-13), with the operands they take.
struct FpopRow {
    unsigned opf;
    const char* name;
    SparcFpopForm form;
};

constexpr SparcFpopForm kUnary = SparcFpopForm::Unary;
constexpr SparcFpopForm kBinary = SparcFpopForm::Binary;
constexpr SparcFpopForm kCompare = SparcFpopForm::Compare;

// FPop1 (op3 0x34), sorted by opf.
const FpopRow kFpop1[] = {
    {0x001, "fmovs", kUnary},   {0x002, "fmovd", kUnary},   {0x005, "fnegs", kUnary},
    {0x006, "fnegd", kUnary},   {0x009, "fabss", kUnary},   {0x00A, "fabsd", kUnary},
    {0x029, "fsqrts", kUnary},  {0x02A, "fsqrtd", kUnary},  {0x02B, "fsqrtq", kUnary},
    {0x041, "fadds", kBinary},  {0x042, "faddd", kBinary},  {0x043, "faddq", kBinary},
    {0x045, "fsubs", kBinary},  {0x046, "fsubd", kBinary},  {0x047, "fsubq", kBinary},
    {0x049, "fmuls", kBinary},  {0x04A, "fmuld", kBinary},  {0x04B, "fmulq", kBinary},
    {0x04D, "fdivs", kBinary},  {0x04E, "fdivd", kBinary},  {0x04F, "fdivq", kBinary},
    {0x069, "fsmuld", kBinary}, {0x06E, "fdmulq", kBinary}, {0x0C4, "fitos", kUnary},
    {0x0C6, "fdtos", kUnary},   {0x0C7, "fqtos", kUnary},   {0x0C8, "fitod", kUnary},
    {0x0C9, "fstod", kUnary},   {0x0CB, "fqtod", kUnary},   {0x0CC, "fitoq", kUnary},
    {0x0CD, "fstoq", kUnary},   {0x0CE, "fdtoq", kUnary},   {0x0D1, "fstoi", kUnary},
    {0x0D2, "fdtoi", kUnary},   {0x0D3, "fqtoi", kUnary},
};

// FPop2 (op3 0x35).
const FpopRow kFpop2[] = {
    {0x051, "fcmps", kCompare},  {0x052, "fcmpd", kCompare},  {0x053, "fcmpq", kCompare},
    {0x055, "fcmpes", kCompare}, {0x056, "fcmped", kCompare}, {0x057, "fcmpeq", kCompare},
};

template <size_t Count>
const FpopRow* FindFpop(const FpopRow (&rows)[Count], unsigned opf)
{
    for (const FpopRow& row : rows)
        if (row.opf == opf)
            return &row;
    return nullptr;
}

}  // namespace

const char* SparcFpopName(unsigned op3, unsigned opf, SparcFpopForm& form)
{
    const FpopRow* row = op3 == 0x34 ? FindFpop(kFpop1, opf) : op3 == 0x35 ? FindFpop(kFpop2, opf) : nullptr;
    if (!row)
        return nullptr;
    form = row->form;
    return row->name;
}

const char* SparcTrapName(unsigned cond) { return cond < 16 ? kTrap[cond] : nullptr; }
const char* SparcIntBranchName(unsigned cond) { return cond < 16 ? kIntBranch[cond] : nullptr; }
const char* SparcFloatBranchName(unsigned cond) { return cond < 16 ? kFloatBranch[cond] : nullptr; }
const char* SparcCoprocBranchName(unsigned cond) { return cond < 16 ? kCoprocBranch[cond] : nullptr; }
