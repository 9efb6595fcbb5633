// PPCProcessor: decoding, classification and registers of the PowerPC
// processor, and its translation of the decoder's text into
// micro-instructions.
#include "processors/ppc/PPCProcessor.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "foundation/PoolAllocator.h"
#include "foundation/ReportError.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/CallingConvention.h"
#include "processors/PPCCallingConventions.h"
#include "processors/ppc/PPCBranchTable.h"
#include "processors/ppc/PPCClassifier.h"
#include "processors/ppc/PPCConditionTable.h"
#include "processors/ppc/PPCDecoder.h"
#include "processors/ppc/PPCInsn.h"
#include "processors/ppc/PPCOperand.h"
#include "processors/ppc/PPCTranslationTable.h"

namespace {

// Value byte of the micro-instructions on whole words.
const uint8_t kWordValue = 32;
// Bytes of a register, a constant or an address: the locations' sizes are
// counted in bytes, as everywhere in the decompiler.
const int kOperandSize = 4;
// Flags mask of a micro-instruction that sets the condition flags.
const uint16_t kSetsFlags = 15;

bool IsOneOf(const char *mnemonic, const char *const *list)
{
    for (; *list; ++list)
        if (strcmp(mnemonic, *list) == 0)
            return true;
    return false;
}

// Stores: the memory operand is written, the register read.
const char *const kStores[] = {"stb",  "sth",   "stw",   "stbx",  "sthx",  "stx", "stwx", "stmw",
                               "stm",  "stbu",  "sthu",  "stwux", "stbux", "sthux", nullptr};
// Indexed loads and stores: rD,rA,rB address rA + rB.
const char *const kIndexed[] = {"lwzx",  "lhzx",  "lbzx",  "lhax",  "stbx",  "sthx",
                                "stx",   "stwx",  "lwzux", "lbzux", "lhzux", "lhaux",
                                "stwux", "stbux", "sthux", nullptr};
// Loads and stores with update: rA takes the address they used. stwu is
// handled on its own (it also opens the frame).
const char *const kUpdate[] = {"lwzu",  "lbzu",  "lhzu",  "lhau",  "stbu",  "sthu", "lwzux",
                               "lbzux", "lhzux", "lhaux", "stwux", "stbux", "sthux", nullptr};
// Loads and stores of the registers from rD up to r31.
const char *const kMultiple[] = {"lmw", "lm", "stmw", "stm", nullptr};

// The decrementing branches: ctr = ctr - 1, then the jump when ctr is
// not 0 (bdnz) or is 0 (bdz). Not in the translation table: they are
// handled before it.
struct CountBranchRow {
    const char *mnemonic;
    uint32_t compareKind;
};
const CountBranchRow kCountBranches[] = {{"bdnz", kExprNe}, {"bdz", kExprEq}};

// The target operand of a branch as an unsigned 32-bit address.
bool ReadTarget(const char *text, int64_t *target)
{
    uint64_t value = 0;
    if (!PPCClassifier::ParseNumber(text, &value))
        return false;
    *target = static_cast<int64_t>(value);
    return true;
}

// The third operand, or the second when there is no third: where "bc"
// has its target.
const char *ThirdOrSecond(const PPCInsn &insn)
{
    if (!insn.operands[0] || !insn.operands[1])
        return nullptr;
    return insn.operands[2] ? insn.operands[2] : insn.operands[1];
}

// bl whose target is the next instruction: the get-PC idiom.
bool IsGetPC(const PPCInsn &insn, int64_t target)
{
    return strcmp(insn.mnemonic, "bl") == 0 &&
           static_cast<uint64_t>(target) == ((insn.address + 4) & 0xFFFFFFFFu);
}

// A whole decimal constant operand in 0..31 (shift counts, mask bounds).
bool ReadField(const char *text, unsigned *value)
{
    if (!text)
        return false;
    PPCOperand operand = ParsePPCOperand(text, kOperandSize);
    if (operand.kind != PPCOperandKind::Constant || operand.term.value < 0 ||
        operand.term.value > 31)
        return false;
    *value = static_cast<unsigned>(operand.term.value);
    return true;
}

// The flags register of a condition-register field written "crN" or
// "crfN" (N 0-7; cr0 is the flags register itself), or -1.
int FieldRegister(const char *text)
{
    if (!text || strncmp(text, "cr", 2) != 0)
        return -1;
    const char *p = text + 2;
    if (*p == 'f')
        ++p;
    if (p[0] < '0' || p[0] > '7' || p[1])
        return -1;
    return p[0] == '0' ? kPPCRegFlags : kPPCRegCR1 + (p[0] - '1');
}

// The field a conditional branch tests: the first operand when it names
// one (bc cr7,ge,...), else cr0.
int BranchField(const PPCInsn &insn)
{
    const int field = FieldRegister(insn.operands[0]);
    return field < 0 ? kPPCRegFlags : field;
}

// A condition bit "crN:lt" (gt, eq, so): its field number and bit (0 lt,
// 1 gt, 2 eq, 3 so).
bool ReadConditionBit(const char *text, int *field, int *bit)
{
    static const char *const kBitNames[] = {"lt", "gt", "eq", "so"};
    if (!text || strncmp(text, "cr", 2) != 0 || text[2] < '0' || text[2] > '7' || text[3] != ':')
        return false;
    for (int i = 0; i < 4; ++i)
        if (strcmp(text + 4, kBitNames[i]) == 0) {
            *field = text[2] - '0';
            *bit = i;
            return true;
        }
    return false;
}

} // namespace

PPCProcessor::PPCProcessor()
{
    name.Assign("PowerPC");
    SetProperties(1, 4, 1, 4, 4);
    // Filled at once, so that register counts and look-ups never see an
    // empty list before the first translation.
    InitRegisters(registers);
    CreateConventions();
}

PPCProcessor::~PPCProcessor()
{
    delete cdeclConvention;
    delete thiscallConvention;
    delete gccThiscallConvention;
}

void PPCProcessor::SetName(const char *) {}

void PPCProcessor::GetReturnInsn(uint8_t *) {}

bool PPCProcessor::GetReturnLocation(Location &out)
{
    out = Location();
    out.kind = kLocRegister;
    out.reg = kPPCRegResult;
    return true;
}

int PPCProcessor::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    if (!text || textSize <= 0)
        return static_cast<int>(kPPCInsnLength);
    ppc_disassemble_bytes(bytes, kPPCInsnLength, static_cast<uint32_t>(address.Value()), text,
                          static_cast<size_t>(textSize));
    return static_cast<int>(kPPCInsnLength);
}

bool PPCProcessor::InitRegisters(GrowableArray<Register *> &list)
{
    FillRegisters(list, kPPCRegisterTable, kPPCRegisterCount, registerStore_);
    return true;
}

bool PPCProcessor::DecodeInsn(Instruction &insn)
{
    PPCInsn decoded;
    decoded.address = insn.address.Value() & 0xFFFFFFFFu;
    bool answer = PPCClassifier::DecodeInsn(decoded, insn.bytes, Instruction::kByteCount);
    insn.mode = 32;
    static_assert(sizeof insn.text >= sizeof decoded.text, "text fits");
    memcpy(insn.text, decoded.text, sizeof decoded.text);
    insn.text[Instruction::kTextSize - 1] = 0;
    insn.length = static_cast<uint16_t>(kPPCInsnLength);
    insn.flags = decoded.flags;
    // The decoder names a word of no instruction "?".
    insn.invalid = strcmp(insn.text, "?") == 0;
    // No target survives from an earlier instruction: 0 unless found.
    insn.target = Address(decoded.target);
    insn.SplitOperands();
    return answer;
}

bool PPCProcessor::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    list.RemoveAll();
    if (cdeclConvention)
        list.Append(cdeclConvention);
    if (thiscallConvention)
        list.Append(thiscallConvention);
    if (gccThiscallConvention)
        list.Append(gccThiscallConvention);
    return true;
}

CallingConvention *PPCProcessor::GetDefaultCallingConvention(const BinaryFile *) { return cdeclConvention; }

void PPCProcessor::CreateConventions()
{
    if (cdeclConvention || thiscallConvention || gccThiscallConvention)
        return;
    CallingConvention *made[3] = {nullptr, nullptr, nullptr};
    CreatePPCCallingConventions(made);
    cdeclConvention = made[0];
    thiscallConvention = made[1];
    gccThiscallConvention = made[2];
}

int PPCProcessor::RegisterNumber(const char *text) { return PPCRegisterNumber(text); }

int PPCProcessor::FindRegister(const char *registerName) { return PPCFindRegister(registerName); }

// --- Translation ---

namespace {

// A location record from the pool, or none after the error report.
Location *NewLocRecord(PoolAllocator *pool)
{
    if (!pool || pool->ObjectSize() < sizeof(Location)) {
        ReportError("out of memory");
        return nullptr;
    }
    return new (pool->Allocate()) Location();
}

// A copy of `from` in a new record, with or without the memory flag.
Location *CopyLoc(PoolAllocator *pool, const Location *from, bool memory, int size)
{
    if (!from)
        return nullptr;
    Location *loc = NewLocRecord(pool);
    if (!loc)
        return nullptr;
    from->CopyTo(loc);
    if (memory)
        loc->flags |= kLocMemory;
    else
        loc->flags &= static_cast<uint8_t>(~kLocMemory);
    loc->size = static_cast<uint8_t>(size);
    return loc;
}

} // namespace

bool PPCProcessor::IsProcedureLocalName(const char *name) const
{
    // "crN:bit" with N one digit.
    return name && name[0] == 'c' && name[1] == 'r' && name[2] >= '0' && name[2] <= '7' && name[3] == ':';
}

Location *PPCProcessor::NamedLoc(const char *text, int size)
{
    Location *loc = NewLocRecord(locPool);
    if (!loc)
        return nullptr;
    loc->kind = kLocName;
    loc->name.Assign(text);
    loc->size = static_cast<uint8_t>(size);
    return loc;
}

Location *PPCProcessor::OperandLocation(InsnCode &code, const PPCOperand &operand, int size)
{
    auto term = [this](const PPCOperandTerm &t, int termSize) -> Location * {
        switch (t.kind) {
        case PPCOperandKind::Register:
            return NewRegisterLoc(t.reg);
        case PPCOperandKind::Constant:
            return NewConstLoc(t.value, termSize);
        default:
            return NamedLoc(t.name, termSize);
        }
    };
    if (operand.kind != PPCOperandKind::Memory)
        return term(operand.term, size);
    // disp(base): t = base + disp, then the memory at t. The register
    // comes first, as in every other processor's addresses: the frame
    // analysis knows a stack slot as the stack pointer plus a constant.
    Location *temp = NewTempLoc(size);
    Location *disp = NewConstLoc(operand.hasDisplacement ? operand.displacement : 0, size);
    Location *base = term(operand.base, 4);
    if (!Emit(code, kExprAdd, kWordValue, 0, 3, temp, base, disp))
        return nullptr;
    return CopyLoc(locPool, temp, true, size);
}

Location *PPCProcessor::ParseOperand(InsnCode &code, const char *text, int size)
{
    if (!text)
        return nullptr;
    return OperandLocation(code, ParsePPCOperand(text, size), size);
}

bool PPCProcessor::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                                PoolAllocator *nodes, PoolAllocator *locs)
{
    nodePool = nodes;
    locPool = locs;
    code.translated = 0;
    code.length = static_cast<int>(kPPCInsnLength);

    PPCInsn insn;
    insn.address = code.address.Value() & 0xFFFFFFFFu;
    if (ppc_disassemble_bytes(bytes, length, static_cast<uint32_t>(insn.address), insn.text,
                              sizeof insn.text) == 0)
        return false;
    insn.SplitOperands();

    // Nothing of a failed translation stays behind.
    const int start = code.Count();
    if (!Translate(code, insn)) {
        while (code.Count() > start)
            code.items.RemoveAt(code.Count() - 1);
        return false;
    }
    code.translated = 1;
    return true;
}

bool PPCProcessor::Translate(InsnCode &code, const PPCInsn &insn)
{
    const char *m = insn.mnemonic;
    for (const CountBranchRow &row : kCountBranches)
        if (strcmp(m, row.mnemonic) == 0)
            return TranslateCountBranch(code, insn, row.compareKind);

    if (strcmp(m, "bclr") == 0)
        return TranslateConditionalReturn(code, insn);
    if (m[0] == 'f' || strncmp(m, "lf", 2) == 0 || strncmp(m, "stf", 3) == 0)
        return TranslateFloat(code, insn);
    if (strcmp(m, "subfc") == 0 || strcmp(m, "subfe") == 0 || strcmp(m, "subfic") == 0 ||
        strcmp(m, "addic") == 0 || strcmp(m, "addic.") == 0)
        return TranslateCarry(code, insn);
    if (strcmp(m, "mfcr") == 0)
        return TranslateMoveFromCR(code, insn);
    if (strncmp(m, "cr", 2) == 0 && strcmp(m, "crclr") != 0)
        return TranslateConditionLogic(code, insn);
    {
        static const char *const kWide[] = {"mulhw", "mulhw.", "mulhwu", "mulhwu.", "cntlzw", "cntlzw.", "addc",
                                            "addc.", "adde", "adde.", "addze", "addze.", "addme", "addme.", nullptr};
        if (IsOneOf(m, kWide))
            return TranslateWideArith(code, insn);
    }
    if (strcmp(m, "nor") == 0 || strcmp(m, "nor.") == 0)
        return TranslateNor(code, insn);
    // "ori rA,rA,0" changes nothing: besides the nop (r0), the forms of
    // other registers are hints to the processor ("ori r2,r2,0" ends a
    // dispatch group), which read no value.
    const bool noOperation = strcmp(m, "ori") == 0 && insn.OperandCount() == 3 && insn.operands[0] &&
                             insn.operands[1] && insn.operands[2] && strcmp(insn.operands[0], insn.operands[1]) == 0 &&
                             strcmp(insn.operands[2], "0") == 0;
    if (strcmp(m, "nop") == 0 || noOperation)
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    const PPCTranslationRow *row = FindPPCTranslation(m);
    if (!row)
        return false;
    if (strcmp(m, "neg") == 0 || strcmp(m, "neg.") == 0 || strcmp(m, "extsb") == 0 ||
        strcmp(m, "extsh") == 0)
        return TranslateUnary(code, insn, row->size);
    const uint8_t size = static_cast<uint8_t>(row->size);
    auto operand = [&](int i) -> Location * {
        return i < PPCInsn::kMaxOperands ? ParseOperand(code, insn.operands[i], kOperandSize)
                                          : nullptr;
    };
    auto flagsReg = [this]() { return NewRegisterLoc(kPPCRegFlags); };

    switch (row->op) {
    case kExprAssign: {
        if (IsOneOf(m, kIndexed))
            return TranslateIndexed(code, insn, size, IsOneOf(m, kStores), IsOneOf(m, kUpdate));
        if (IsOneOf(m, kMultiple))
            return TranslateMultiple(code, insn, IsOneOf(m, kStores));
        bool store = IsOneOf(m, kStores);
        Location *reg = operand(0);
        Location *other = operand(1);
        // A memory operand has the width of the access (lbz reads 1 byte).
        if (other && (other->flags & kLocMemory))
            other->size = static_cast<uint8_t>(size / 8);
        if (!Emit(code, kExprAssign, size, 0, 2, store ? other : reg, store ? reg : other))
            return false;
        if (IsOneOf(m, kUpdate)) {
            // rA takes the address the load used.
            PPCOperand mem = ParsePPCOperand(insn.operands[1], kOperandSize);
            if (mem.kind != PPCOperandKind::Memory || mem.base.kind != PPCOperandKind::Register)
                return false;
            // The whole address, whatever the width of the access.
            return Emit(code, kExprAssign, kWordValue, 0, 2, NewRegisterLoc(mem.base.reg),
                        CopyLoc(locPool, other, false, kOperandSize));
        }
        // mr. also sets the flags from the value moved.
        if (strcmp(m, "mr.") == 0)
            return Emit(code, kExprCompare, size, kSetsFlags, 3, flagsReg(), operand(0),
                        NewConstLoc(0, kOperandSize));
        return true;
    }
    case kExprAdd: case kExprSub: case kExprMul: case kExprDiv: case kExprAnd: case kExprOr:
    case kExprXor: case kExprShl2: case kExprShr: {
        if (strcmp(m, "rlwinm") == 0 || strcmp(m, "rlwimi") == 0)
            return TranslateRotate(code, insn);
        if (!insn.operands[2])
            return false;
        Location *a = operand(0);
        Location *b = operand(1);
        Location *c = operand(2);
        // subf rD,rA,rB is rB - rA; subfic rD,rA,SIMM is SIMM - rA.
        if (strcmp(m, "subf") == 0 || strcmp(m, "subfic") == 0)
            std::swap(b, c);
        if (!Emit(code, static_cast<uint32_t>(row->op), size, 0, 3, a, b, c))
            return false;
        const size_t len = strlen(m);
        if (len && m[len - 1] == '.')
            return Emit(code, kExprCompare, size, kSetsFlags, 3, flagsReg(), operand(0),
                        NewConstLoc(0, kOperandSize));
        return true;
    }
    case kExprSar:
        return TranslateShiftRightAlgebraic(code, insn, size);
    case kExprCompare: {
        // A condition-register field (and the 64-bit flag) in front is
        // skipped: cmpi cr7,r3,0 compares r3 with 0.
        int first = 0, second = 0;
        if (!PPCCompareOperands(insn, &first, &second))
            return false;
        // The field in front (cr7) is where the result goes; cr0 without.
        const int field = first > 0 ? FieldRegister(insn.operands[0]) : kPPCRegFlags;
        if (!Emit(code, kExprCompare, size, kSetsFlags, 3, NewRegisterLoc(field < 0 ? kPPCRegFlags : field),
                  operand(first), operand(second)))
            return false;
        // The logical compares (cmpl, cmplw, cmpli, cmplwi) order their
        // operands as unsigned numbers: the branches that read them test
        // unsigned comparisons.
        if (strncmp(m, "cmpl", 4) == 0)
            code.items.At(code.Count() - 1)->compareKind = kExprULt;
        return true;
    }
    case kExprCondGoto: {
        int kind;
        if (strcmp(m, "bc") == 0) {
            int cond = FindPPCCondition(PPCClassifier::ConditionOperand(insn));
            if (cond < 0)
                return false;
            kind = kPPCConditionTable[cond].compareKind;
        } else {
            int branch = FindPPCBranchRow(m);
            if (branch < 0 || kPPCBranchTable[branch].code < 2)
                return false;
            kind = kExprEq + kPPCBranchTable[branch].code - 2;  // eq 2 .. le 7
        }
        int64_t target = 0;
        if (!ReadTarget(ThirdOrSecond(insn), &target))
            return false;
        return Emit(code, kExprCondGoto, size, 0, 3, NewConstLoc(kind, kOperandSize),
                    NewConstLoc(target, kOperandSize), NewRegisterLoc(BranchField(insn)));
    }
    case kExprGoto:
    case kExprCall: {
        Location *a;
        if (strcmp(m, "bctr") == 0 || strcmp(m, "blctr") == 0) {
            a = NewRegisterLoc(kPPCRegCTR);
        } else {
            int64_t target = 0;
            if (!ReadTarget(insn.operands[0], &target))
                return false;
            // bl to the next instruction (bcl 20,31): no call, it only
            // loads lr with its own address plus 4, to find the code's
            // position.
            if (row->op == kExprCall && IsGetPC(insn, target))
                return Emit(code, kExprAssign, kWordValue, 0, 2, NewRegisterLoc(kPPCRegLR),
                            NewConstLoc(target, kOperandSize));
            a = NewConstLoc(target, kOperandSize);
        }
        return Emit(code, static_cast<uint32_t>(row->op), 0, 0, 1, a);
    }
    case kExprReturn:
        return Emit(code, kExprReturn, 0, 0, 0, nullptr);
    case kExprBlockOpen: {
        // stwu r1,-32(r1) opens the frame: r1 = r1 - 32, a stack
        // allocation as the frame step knows it. The back-chain word it
        // stores is frame bookkeeping, like a pushed frame pointer, and
        // is not kept.
        if (!insn.operands[1])
            return false;
        PPCOperand reg = ParsePPCOperand(insn.operands[0], kOperandSize);
        PPCOperand mem = ParsePPCOperand(insn.operands[1], kOperandSize);
        if (mem.kind != PPCOperandKind::Memory || reg.kind != PPCOperandKind::Register)
            return false;
        if (reg.term.reg == kPPCRegSP && mem.base.kind == PPCOperandKind::Register &&
            mem.base.reg == kPPCRegSP)
            return Emit(code, kExprAdd, size, 0, 3, NewRegisterLoc(kPPCRegSP),
                        NewRegisterLoc(kPPCRegSP), NewConstLoc(mem.displacement, kOperandSize));
        // Any other register: a store with update, memory at rA + d = rS,
        // then rA = rA + d.
        if (mem.base.kind != PPCOperandKind::Register)
            return false;
        Location *target = OperandLocation(code, mem, kOperandSize);
        if (!Emit(code, kExprAssign, size, 0, 2, target, NewRegisterLoc(reg.term.reg)))
            return false;
        return Emit(code, kExprAssign, size, 0, 2, NewRegisterLoc(mem.base.reg),
                    CopyLoc(locPool, target, false, kOperandSize));
    }
    default:
        // crclr, nop, not, neg
        return false;
    }
}

bool PPCProcessor::TranslateNor(InsnCode &code, const PPCInsn &insn)
{
    // nor rA,rS,rB: t = rS | rB; rA = ~t ("nor." also compares rA with 0).
    if (insn.OperandCount() != 3)
        return false;
    Location *t = NewTempLoc(kOperandSize);
    auto reg = [&](int i) { return ParseOperand(code, insn.operands[i], kOperandSize); };
    return Emit(code, kExprOr, kWordValue, 0, 3, t, reg(1), reg(2)) &&
           Emit(code, kExprNot, kWordValue, 0, 2, reg(0), CopyLoc(locPool, t, false, kOperandSize)) &&
           (insn.mnemonic[3] != '.' || Emit(code, kExprCompare, kWordValue, kSetsFlags, 3,
                                            NewRegisterLoc(kPPCRegFlags), reg(0), NewConstLoc(0, kOperandSize)));
}

bool PPCProcessor::TranslateShiftRightAlgebraic(InsnCode &code, const PPCInsn &insn, uint8_t size)
{
    if (!insn.operands[2])
        return false;
    auto operand = [&](int i) { return ParseOperand(code, insn.operands[i], kOperandSize); };
    // srawi rA,rS,SH also sets the carry when rS is negative and a set
    // bit is shifted out (addze then rounds a quotient toward zero):
    //   t1 = rS < 0; t2 = rS & (2^SH - 1); t3 = t2 != 0; ca = t1 && t3
    unsigned sh = 0;
    if (strcmp(insn.mnemonic, "srawi") == 0 && ReadField(insn.operands[2], &sh) && sh > 0) {
        Location *negative = NewTempLoc(kOperandSize), *low = NewTempLoc(kOperandSize),
                 *lost = NewTempLoc(kOperandSize);
        if (!Emit(code, kExprLt, kWordValue, 0, 3, negative, operand(1), NewConstLoc(0, kOperandSize)) ||
            !Emit(code, kExprAnd, kWordValue, 0, 3, low, operand(1),
                  NewConstLoc(static_cast<int64_t>((1u << sh) - 1), kOperandSize)) ||
            !Emit(code, kExprNe, kWordValue, 0, 3, lost, CopyLoc(locPool, low, false, kOperandSize),
                  NewConstLoc(0, kOperandSize)) ||
            !Emit(code, kExprLogicalAnd, kWordValue, 0, 3, NewRegisterLoc(kPPCRegCarry),
                  CopyLoc(locPool, negative, false, kOperandSize), CopyLoc(locPool, lost, false, kOperandSize)))
            return false;
    }
    return Emit(code, kExprSar, size, 0, 3, operand(0), operand(1), operand(2));
}

bool PPCProcessor::TranslateRotate(InsnCode &code, const PPCInsn &insn)
{
    // rlwinm rA,rS,SH,MB,ME: rA = rotate-left(rS, SH) & mask(MB, ME).
    //   SH 0:                        rA = rS & mask       (clrlwi, clrrwi)
    //   mask clear in the low SH:    rA = (rS << SH) & mask   (slwi: no and)
    //   mask clear in the high 32-SH: rA = (rS >> (32-SH)) & mask (srwi: no and)
    //   otherwise:                   rA = ((rS << SH) | (rS >> (32-SH))) & mask
    // rlwimi rA,rS,SH,MB,ME inserts the same value under the mask into rA:
    // t = the value above, u = rA & ~mask, rA = t | u.
    unsigned sh = 0, mb = 0, me = 0;
    if (insn.OperandCount() != 5 || !ReadField(insn.operands[2], &sh) ||
        !ReadField(insn.operands[3], &mb) || !ReadField(insn.operands[4], &me))
        return false;
    const uint32_t mask = PPCRotateMask(mb, me);
    const uint8_t v = kWordValue;
    const bool insert = strcmp(insn.mnemonic, "rlwimi") == 0;
    Location *inserted = insert ? NewTempLoc(kOperandSize) : nullptr;
    if (insert) {
        // The kept bits of rA first: the value below may be rA itself.
        Location *kept = NewTempLoc(kOperandSize);
        if (!Emit(code, kExprAnd, v, 0, 3, kept, ParseOperand(code, insn.operands[0], kOperandSize),
                  NewConstLoc(~mask, kOperandSize)))
            return false;
        if (!RotateMasked(code, insn, sh, mask, [&]() { return inserted; }))
            return false;
        return Emit(code, kExprOr, v, 0, 3, ParseOperand(code, insn.operands[0], kOperandSize),
                    CopyLoc(locPool, inserted, false, kOperandSize),
                    CopyLoc(locPool, kept, false, kOperandSize));
    }
    return RotateMasked(code, insn, sh, mask,
                        [&]() { return ParseOperand(code, insn.operands[0], kOperandSize); });
}

bool PPCProcessor::RotateMasked(InsnCode &code, const PPCInsn &insn, unsigned sh, uint32_t mask,
                                const std::function<Location *()> &rA)
{
    const uint8_t v = kWordValue;
    auto rS = [&]() { return ParseOperand(code, insn.operands[1], kOperandSize); };
    auto maskLoc = [&]() { return NewConstLoc(mask, kOperandSize); };

    if (sh == 0) {
        if (mask == 0xFFFFFFFFu)
            return Emit(code, kExprAssign, v, 0, 2, rA(), rS());
        return Emit(code, kExprAnd, v, 0, 3, rA(), rS(), maskLoc());
    }
    const uint32_t leftKept = 0xFFFFFFFFu << sh;          // what rS << SH can hold
    const uint32_t rightKept = 0xFFFFFFFFu >> (32 - sh);  // what rS >> (32-SH) can hold
    uint32_t op = 0, count = 0, kept = 0;
    if ((mask & ~leftKept) == 0) {
        op = kExprShl2, count = sh, kept = leftKept;
    } else if ((mask & ~rightKept) == 0) {
        op = kExprShr, count = 32 - sh, kept = rightKept;
    }
    if (op) {
        if (mask == kept)
            return Emit(code, op, v, 0, 3, rA(), rS(), NewConstLoc(count, kOperandSize));
        Location *t = NewTempLoc(kOperandSize);
        if (!Emit(code, op, v, 0, 3, t, rS(), NewConstLoc(count, kOperandSize)))
            return false;
        return Emit(code, kExprAnd, v, 0, 3, rA(), CopyLoc(locPool, t, false, kOperandSize),
                    maskLoc());
    }
    // A true rotation.
    Location *high = NewTempLoc(kOperandSize);
    if (!Emit(code, kExprShl2, v, 0, 3, high, rS(), NewConstLoc(sh, kOperandSize)))
        return false;
    Location *low = NewTempLoc(kOperandSize);
    if (!Emit(code, kExprShr, v, 0, 3, low, rS(), NewConstLoc(32 - sh, kOperandSize)))
        return false;
    Location *highCopy = CopyLoc(locPool, high, false, kOperandSize);
    Location *lowCopy = CopyLoc(locPool, low, false, kOperandSize);
    if (mask == 0xFFFFFFFFu)
        return Emit(code, kExprOr, v, 0, 3, rA(), highCopy, lowCopy);
    Location *rotated = NewTempLoc(kOperandSize);
    if (!Emit(code, kExprOr, v, 0, 3, rotated, highCopy, lowCopy))
        return false;
    return Emit(code, kExprAnd, v, 0, 3, rA(), CopyLoc(locPool, rotated, false, kOperandSize),
                maskLoc());
}

bool PPCProcessor::TranslateUnary(InsnCode &code, const PPCInsn &insn, int size)
{
    // neg rD,rA: rD = 0 - rA ("neg." also compares rD with 0).
    // extsb/extsh rA,rS: the low byte or halfword sign-extended, that is
    // t = rS << n, rA = t >> n arithmetically, n = 24 or 16.
    if (insn.OperandCount() != 2)
        return false;
    const char *m = insn.mnemonic;
    auto reg = [&](int i) { return ParseOperand(code, insn.operands[i], kOperandSize); };
    if (strncmp(m, "neg", 3) == 0) {
        if (!Emit(code, kExprSub, kWordValue, 0, 3, reg(0), NewConstLoc(0, kOperandSize), reg(1)))
            return false;
        if (m[3] != '.')
            return true;
        return Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(kPPCRegFlags),
                    reg(0), NewConstLoc(0, kOperandSize));
    }
    const int shift = 32 - size;
    Location *t = NewTempLoc(kOperandSize);
    if (!Emit(code, kExprShl2, kWordValue, 0, 3, t, reg(1), NewConstLoc(shift, kOperandSize)))
        return false;
    return Emit(code, kExprSar, kWordValue, 0, 3, reg(0), CopyLoc(locPool, t, false, kOperandSize),
                NewConstLoc(shift, kOperandSize));
}

bool PPCProcessor::TranslateIndexed(InsnCode &code, const PPCInsn &insn, uint8_t size, bool store,
                                    bool update)
{
    // lwzx rD,rA,rB: t = rA + rB, rD = memory at t (stores the other way).
    // rA r0 reads as 0, except in the forms with update (lwzux), where it
    // is no valid form; those end with rA = t.
    if (insn.OperandCount() != 3)
        return false;
    if (update && strcmp(insn.operands[1], "r0") == 0)
        return false;
    Location *reg = ParseOperand(code, insn.operands[0], kOperandSize);
    Location *base = strcmp(insn.operands[1], "r0") == 0
                         ? NewConstLoc(0, kOperandSize)
                         : ParseOperand(code, insn.operands[1], kOperandSize);
    Location *index = ParseOperand(code, insn.operands[2], kOperandSize);
    Location *t = NewTempLoc(kOperandSize);
    if (!Emit(code, kExprAdd, kWordValue, 0, 3, t, base, index))
        return false;
    Location *mem = CopyLoc(locPool, t, true, size / 8);
    if (!Emit(code, kExprAssign, size, 0, 2, store ? mem : reg, store ? reg : mem))
        return false;
    if (!update)
        return true;
    return Emit(code, kExprAssign, kWordValue, 0, 2,
                ParseOperand(code, insn.operands[1], kOperandSize),
                CopyLoc(locPool, t, false, kOperandSize));
}

bool PPCProcessor::TranslateMultiple(InsnCode &code, const PPCInsn &insn, bool store)
{
    // lmw rD,d(rA): t = d + rA, then rN = memory at t + 4 * (N - D) for
    // every N from D to 31 (stmw stores them).
    if (insn.OperandCount() != 2)
        return false;
    PPCOperand first = ParsePPCOperand(insn.operands[0], kOperandSize);
    PPCOperand mem = ParsePPCOperand(insn.operands[1], kOperandSize);
    if (first.kind != PPCOperandKind::Register || first.term.reg > 31 ||
        mem.kind != PPCOperandKind::Memory)
        return false;
    Location *address = OperandLocation(code, mem, kOperandSize);
    if (!address)
        return false;
    for (int n = first.term.reg; n <= 31; ++n) {
        Location *at;
        if (n == first.term.reg) {
            at = CopyLoc(locPool, address, true, kOperandSize);
        } else {
            Location *t = NewTempLoc(kOperandSize);
            if (!Emit(code, kExprAdd, kWordValue, 0, 3, t,
                      CopyLoc(locPool, address, false, kOperandSize),
                      NewConstLoc(4 * (n - first.term.reg), kOperandSize)))
                return false;
            at = CopyLoc(locPool, t, true, kOperandSize);
        }
        Location *reg = NewRegisterLoc(n);
        if (!Emit(code, kExprAssign, kWordValue, 0, 2, store ? at : reg, store ? reg : at))
            return false;
    }
    return true;
}

bool PPCProcessor::TranslateConditionalReturn(InsnCode &code, const PPCInsn &insn)
{
    // bclr eq (beqlr): past the return unless the condition holds, then
    // the return:
    //   goto next when ne; return
    const int cond = FindPPCCondition(PPCClassifier::ConditionOperand(insn));
    if (cond < 0)
        return false;
    int inverse = 0;
    switch (kPPCConditionTable[cond].compareKind) {
    case kExprEq: inverse = kExprNe; break;
    case kExprNe: inverse = kExprEq; break;
    case kExprGt: inverse = kExprLe; break;
    case kExprLe: inverse = kExprGt; break;
    case kExprLt: inverse = kExprGe; break;
    case kExprGe: inverse = kExprLt; break;
    default: return false;
    }
    const int64_t next = static_cast<int64_t>((code.address.Value() + kPPCInsnLength) & 0xFFFFFFFFu);
    return Emit(code, kExprCondGoto, 0, 0, 3, NewConstLoc(inverse, kOperandSize), NewConstLoc(next, kOperandSize),
                NewRegisterLoc(BranchField(insn))) &&
           Emit(code, kExprReturn, 0, 0, 0, nullptr);
}

bool PPCProcessor::TranslateCountBranch(InsnCode &code, const PPCInsn &insn, int compareKind)
{
    // bdnz target: ctr = ctr - 1; flags = ctr compared with 0; goto target
    // when ne (bdz: eq).
    int64_t target = 0;
    if (insn.OperandCount() != 1 || !ReadTarget(insn.operands[0], &target))
        return false;
    if (!Emit(code, kExprSub, kWordValue, 0, 3, NewRegisterLoc(kPPCRegCTR),
              NewRegisterLoc(kPPCRegCTR), NewConstLoc(1, kOperandSize)))
        return false;
    if (!Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(kPPCRegFlags),
              NewRegisterLoc(kPPCRegCTR), NewConstLoc(0, kOperandSize)))
        return false;
    return Emit(code, kExprCondGoto, 0, 0, 3, NewConstLoc(compareKind, kOperandSize),
                NewConstLoc(target, kOperandSize), NewRegisterLoc(kPPCRegFlags));
}

namespace {

// The floating-point operations translated, by mnemonic: loads and stores
// of single (4 bytes) and double (8 bytes) values, moves and arithmetic.
struct FloatRow {
    const char *mnemonic;
    uint32_t op;   // kExprAssign for loads, stores and moves
    int bytes;     // width of the value
    bool store;    // the memory operand is written
};
const FloatRow kFloatRows[] = {
    {"lfd", kExprAssign, 8, false},  {"lfs", kExprAssign, 4, false}, {"stfd", kExprAssign, 8, true},
    {"stfs", kExprAssign, 4, true},  {"fmr", kExprAssign, 8, false},
    {"fadd", kExprAdd, 8, false},    {"fsub", kExprSub, 8, false},   {"fmul", kExprMul, 8, false},
    {"fdiv", kExprDiv, 8, false},    {"fadds", kExprAdd, 4, false},  {"fsubs", kExprSub, 4, false},
    {"fmuls", kExprMul, 4, false},   {"fdivs", kExprDiv, 4, false},  {"fneg", kExprSub, 8, false},
};

} // namespace

Location *PPCProcessor::FloatOperand(InsnCode &code, const char *text, int bytes)
{
    // frN: the floating-point register N, as wide as the value.
    if (text && text[0] == 'f' && text[1] == 'r') {
        int n = 0;
        const char *p = text + 2;
        for (; *p >= '0' && *p <= '9' && n < 32; ++p)
            n = 10 * n + (*p - '0');
        if (p == text + 2 || n > 31 || (*p && *p != ' '))
            return nullptr;
        Location *loc = NewRegisterLoc(kPPCRegF0 + n);
        if (loc)
            loc->size = static_cast<uint8_t>(bytes);
        return loc;
    }
    Location *loc = ParseOperand(code, text, bytes);
    if (loc && (loc->flags & kLocMemory))
        loc->size = static_cast<uint8_t>(bytes);
    return loc;
}

bool PPCProcessor::TranslateFloat(InsnCode &code, const PPCInsn &insn)
{
    // lfd frD,d(rA)        frD = memory at rA + d (stfd the other way)
    // fmr frD,frB          frD = frB
    // fsub frD,frA,frB     frD = frA - frB (fadd, fmul, fdiv; the s forms)
    // fneg frD,frB         frD = 0 - frB
    // fcmpu crfN,frA,frB   crN = frA compared with frB (fcmpo likewise)
    const char *m = insn.mnemonic;
    if (strcmp(m, "fcmpu") == 0 || strcmp(m, "fcmpo") == 0) {
        const int field = FieldRegister(insn.operands[0]);
        if (insn.OperandCount() != 3 || field < 0)
            return false;
        Location *a = FloatOperand(code, insn.operands[1], 8);
        Location *b = FloatOperand(code, insn.operands[2], 8);
        return a && b && Emit(code, kExprCompare, 64, kSetsFlags, 3, NewRegisterLoc(field), a, b);
    }
    // fmadd frD,frA,frC,frB  t = frA * frC; frD = t + frB (fmsub: t - frB;
    //                        the s forms on singles)
    if (strncmp(m, "fmadd", 5) == 0 || strncmp(m, "fmsub", 5) == 0) {
        const bool single = m[5] == 's';
        if ((m[5] && !(single && !m[6])) || insn.OperandCount() != 4)
            return false;
        const int bytes = single ? 4 : 8;
        const uint8_t value = static_cast<uint8_t>(8 * bytes);
        Location *product = NewTempLoc(bytes);
        return product &&
               Emit(code, kExprMul, value, 0, 3, product, FloatOperand(code, insn.operands[1], bytes),
                    FloatOperand(code, insn.operands[2], bytes)) &&
               Emit(code, m[2] == 'a' ? kExprAdd : kExprSub, value, 0, 3, FloatOperand(code, insn.operands[0], bytes),
                    CopyLoc(locPool, product, false, bytes), FloatOperand(code, insn.operands[3], bytes));
    }
    // Conversions, frD = (T)frB: frsp to a float; fctiw, fctiwz to an int
    // and fctid, fctidz to a long long (in frD's low bits); fcfid from the
    // long long in frB to a double.
    static const struct {
        const char *mnemonic;
        int bytes;    // of the result's type
        bool toFloat; // the result is floating point
    } kConversions[] = {{"frsp", 4, true},  {"fctiw", 4, false},  {"fctiwz", 4, false},
                        {"fctid", 8, false}, {"fctidz", 8, false}, {"fcfid", 8, true}};
    for (const auto &conversion : kConversions) {
        if (strcmp(m, conversion.mnemonic) != 0)
            continue;
        if (insn.OperandCount() != 2)
            return false;
        Location *to = FloatOperand(code, insn.operands[0], conversion.toFloat ? conversion.bytes : 8);
        Location *from = FloatOperand(code, insn.operands[1], 8);
        if (!to || !from || !Emit(code, kExprCast, static_cast<uint8_t>(conversion.bytes), 0, 2, to, from))
            return false;
        if (conversion.toFloat)
            code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return true;
    }
    // The loads and stores with update (lfdu, lfsu, stfdu, stfsu) also
    // leave the address they used in rA: t = rA + d; frD = memory at t;
    // rA = t.
    const size_t length = strlen(m);
    const bool update = length >= 4 && length <= 5 && m[length - 1] == 'u' &&
                        (strncmp(m, "lf", 2) == 0 || strncmp(m, "stf", 3) == 0);
    const std::string stem(m, update ? length - 1 : length);
    const FloatRow *row = nullptr;
    for (const FloatRow &r : kFloatRows)
        if (stem == r.mnemonic)
            row = &r;
    if (!row || (update && row->op != kExprAssign))
        return false;
    if (update) {
        if (insn.OperandCount() != 2)
            return false;
        PPCOperand mem = ParsePPCOperand(insn.operands[1], kOperandSize);
        if (mem.kind != PPCOperandKind::Memory || mem.base.kind != PPCOperandKind::Register || mem.base.reg == 0)
            return false;
        Location *reg = FloatOperand(code, insn.operands[0], row->bytes);
        Location *at = FloatOperand(code, insn.operands[1], row->bytes);
        const uint8_t value = static_cast<uint8_t>(8 * row->bytes);
        return reg && at && Emit(code, kExprAssign, value, 0, 2, row->store ? at : reg, row->store ? reg : at) &&
               Emit(code, kExprAssign, kWordValue, 0, 2, NewRegisterLoc(mem.base.reg),
                    CopyLoc(locPool, at, false, kOperandSize));
    }
    const uint8_t value = static_cast<uint8_t>(8 * row->bytes);
    const int count = insn.OperandCount();
    if (row->op == kExprAssign) {
        if (count != 2)
            return false;
        Location *reg = FloatOperand(code, insn.operands[0], row->bytes);
        Location *other = FloatOperand(code, insn.operands[1], row->bytes);
        return reg && other && Emit(code, kExprAssign, value, 0, 2, row->store ? other : reg, row->store ? reg : other);
    }
    if (strcmp(m, "fneg") == 0)
        return count == 2 && Emit(code, kExprSub, value, 0, 3, FloatOperand(code, insn.operands[0], row->bytes),
                                  NewConstLoc(0, row->bytes), FloatOperand(code, insn.operands[1], row->bytes));
    if (count != 3)
        return false;
    return Emit(code, row->op, value, 0, 3, FloatOperand(code, insn.operands[0], row->bytes),
                FloatOperand(code, insn.operands[1], row->bytes), FloatOperand(code, insn.operands[2], row->bytes));
}

bool PPCProcessor::TranslateCarry(InsnCode &code, const PPCInsn &insn)
{
    // The carry (XER[CA]) is the register "ca"; a subtraction sets it when
    // nothing is borrowed, that is when the minuend is not below the
    // subtrahend as unsigned numbers. Taken before rD is written (rD may
    // be rA):
    //   subfc rD,rA,rB    ca = rB >= rA (unsigned); rD = rB - rA
    //   subfic rD,rA,SIMM ca = SIMM >= rA (unsigned); rD = SIMM - rA
    //   subfe rD,rA,rB    rD = rB - rA + ca - 1
    //   subfe rD,rA,rA    rD = ca - 1 (0 or -1: the carry as a mask)
    //   addic rD,rA,SIMM  t = rA + SIMM; ca = t < rA (unsigned: the sum
    //                     wrapped); rD = t (addic. also compares rD with 0)
    if (insn.OperandCount() != 3)
        return false;
    auto operand = [&](int i) { return ParseOperand(code, insn.operands[i], kOperandSize); };
    auto carry = [&]() { return NewRegisterLoc(kPPCRegCarry); };
    if (strncmp(insn.mnemonic, "addic", 5) == 0) {
        Location *sum = NewTempLoc(kOperandSize);
        if (!Emit(code, kExprAdd, kWordValue, 0, 3, sum, operand(1), operand(2)) ||
            !Emit(code, kExprULt, kWordValue, 0, 3, carry(), CopyLoc(locPool, sum, false, kOperandSize), operand(1)) ||
            !Emit(code, kExprAssign, kWordValue, 0, 2, operand(0), CopyLoc(locPool, sum, false, kOperandSize)))
            return false;
        if (insn.mnemonic[5] != '.')
            return true;
        return Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(kPPCRegFlags), operand(0),
                    NewConstLoc(0, kOperandSize));
    }
    if (strcmp(insn.mnemonic, "subfe") != 0)
        return Emit(code, kExprUGe, kWordValue, 0, 3, carry(), operand(2), operand(1)) &&
               Emit(code, kExprSub, kWordValue, 0, 3, operand(0), operand(2), operand(1));
    if (strcmp(insn.operands[1], insn.operands[2]) == 0)
        return Emit(code, kExprSub, kWordValue, 0, 3, operand(0), carry(), NewConstLoc(1, kOperandSize));
    Location *difference = NewTempLoc(kOperandSize);
    Location *sum = NewTempLoc(kOperandSize);
    return Emit(code, kExprSub, kWordValue, 0, 3, difference, operand(2), operand(1)) &&
           Emit(code, kExprAdd, kWordValue, 0, 3, sum, CopyLoc(locPool, difference, false, kOperandSize), carry()) &&
           Emit(code, kExprSub, kWordValue, 0, 3, operand(0), CopyLoc(locPool, sum, false, kOperandSize),
                NewConstLoc(1, kOperandSize));
}

bool PPCProcessor::TranslateConditionLogic(InsnCode &code, const PPCInsn &insn)
{
    // crOP crbD,crbA,crbB: one bit of a field from two others. A bit lt,
    // gt or eq of field F is the relation on F's compare (t = crF < 0);
    // bit so is isunordered(crF): after fcmpu, the two values unordered
    // (an integer compare's so, the copy of XER[SO], is not modelled).
    //   cror   v = a || b      crnor  v = !(a || b)   crorc  v = a || !b
    //   crand  v = a && b      crnand v = !(a && b)   crandc v = a && !b
    //   crxor  v = a != b      creqv  v = a == b
    // The result is written as field D's compare, so that the branches
    // reading bit D test v: lt as 0 compared with v (0 < v), gt as v
    // compared with 0 (v > 0), eq as (v == 0) compared with 0; a so bit
    // written stays untranslated. The other bits of field D take what that compare gives:
    // compilers read only the bit they wrote. The forms on one bit three
    // times (crclr, crset before a call of a variadic function) write the
    // bit's name alone, as the calling rule reads it.
    if (insn.OperandCount() != 3)
        return false;
    const char *m = insn.mnemonic + 2;
    int fields[3], bits[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadConditionBit(insn.operands[i], &fields[i], &bits[i]))
            return false;
    const bool same = strcmp(insn.operands[0], insn.operands[1]) == 0 &&
                      strcmp(insn.operands[1], insn.operands[2]) == 0;
    if (same && (strcmp(m, "xor") == 0 || strcmp(m, "eqv") == 0))
        return Emit(code, kExprAssign, kWordValue, 0, 2, NamedLoc(insn.operands[0], kOperandSize),
                    NewConstLoc(m[0] == 'e' ? 1 : 0, kOperandSize));
    static const uint32_t kRelations[3] = {kExprLt, kExprGt, kExprEq};
    auto fieldReg = [](int n) { return n == 0 ? kPPCRegFlags : kPPCRegCR1 + n - 1; };
    auto copy = [this](Location *loc) { return CopyLoc(locPool, loc, false, kOperandSize); };
    Location *value[2] = {};
    for (int i = 0; i < 2; ++i) {
        value[i] = NewTempLoc(kOperandSize);
        if (bits[i + 1] == 3) {
            // The so bit: unordered after a floating-point compare,
            // unless an earlier instruction of this kind wrote it.
            if (!Emit(code, kExprIntrinsic, kWordValue, 0, 2, value[i], NewRegisterLoc(fieldReg(fields[i + 1])),
                      nullptr))
                return false;
            code.items.At(code.Count() - 1)->compareKind = kIntrinsicUnordered;
            continue;
        }
        if (!Emit(code, kRelations[bits[i + 1]], kWordValue, 0, 3, value[i], NewRegisterLoc(fieldReg(fields[i + 1])),
                  NewConstLoc(0, kOperandSize)))
            return false;
    }
    auto negated = [&](Location *of) -> Location * {
        Location *t = NewTempLoc(kOperandSize);
        return Emit(code, kExprEq, kWordValue, 0, 3, t, copy(of), NewConstLoc(0, kOperandSize)) ? t : nullptr;
    };
    uint32_t op = 0;
    bool negate = false;
    if (strcmp(m, "or") == 0 || strcmp(m, "nor") == 0 || strcmp(m, "orc") == 0) {
        op = kExprLogicalOr, negate = m[0] == 'n';
    } else if (strcmp(m, "and") == 0 || strcmp(m, "nand") == 0 || strcmp(m, "andc") == 0) {
        op = kExprLogicalAnd, negate = m[0] == 'n';
    } else if (strcmp(m, "xor") == 0 || strcmp(m, "eqv") == 0) {
        op = m[0] == 'x' ? kExprNe : kExprEq;
    } else {
        return false;
    }
    if (m[strlen(m) - 1] == 'c' && !(value[1] = negated(value[1])))
        return false;
    Location *v = NewTempLoc(kOperandSize);
    if (!Emit(code, op, kWordValue, 0, 3, v, copy(value[0]), copy(value[1])))
        return false;
    if (negate && !(v = negated(v)))
        return false;
    switch (bits[0]) {
    case 0:
        return Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(fieldReg(fields[0])),
                    NewConstLoc(0, kOperandSize), copy(v));
    case 1:
        return Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(fieldReg(fields[0])), copy(v),
                    NewConstLoc(0, kOperandSize));
    case 2: {
        Location *inverse = negated(v);
        return inverse && Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(fieldReg(fields[0])),
                               copy(inverse), NewConstLoc(0, kOperandSize));
    }
    default:
        return false;
    }
}

bool PPCProcessor::TranslateWideArith(InsnCode &code, const PPCInsn &insn)
{
    // The high word of a product and the carry chain, rD first:
    //   mulhw rD,rA,rB    rD = __mulh(rA, rB)   (mulhwu: __umulh)
    //   cntlzw rA,rS      rA = __clz(rS)
    //   addc rD,rA,rB     t = rA + rB; ca = t < rA (unsigned); rD = t
    //   adde rD,rA,rB     t = rA + rB; u = t + ca;
    //                     ca = t < rA || u < t (unsigned); rD = u
    //   addze rD,rA       t = rA + ca; ca = t < rA (unsigned); rD = t
    //   addme rD,rA       rD = rA + ca - 1 (ca left as it was)
    // The "." forms also compare rD with 0 into cr0.
    const char *m = insn.mnemonic;
    size_t len = strlen(m);
    const bool dot = len && m[len - 1] == '.';
    std::string stem(m, dot ? len - 1 : len);
    const int count = insn.OperandCount();
    auto operand = [&](int i) { return ParseOperand(code, insn.operands[i], kOperandSize); };
    auto copy = [this](Location *loc) { return CopyLoc(locPool, loc, false, kOperandSize); };
    auto carry = [&]() { return NewRegisterLoc(kPPCRegCarry); };
    bool done = false;
    if (stem == "mulhw" || stem == "mulhwu") {
        if (count != 3 || !Emit(code, kExprIntrinsic, kWordValue, 0, 3, operand(0), operand(1), operand(2)))
            return false;
        code.items.At(code.Count() - 1)->compareKind =
            stem == "mulhw" ? kIntrinsicMulHighSigned : kIntrinsicMulHighUnsigned;
        done = true;
    } else if (stem == "cntlzw") {
        if (count != 2 || !Emit(code, kExprIntrinsic, kWordValue, 0, 2, operand(0), operand(1), nullptr))
            return false;
        code.items.At(code.Count() - 1)->compareKind = kIntrinsicLeadingZeros;
        done = true;
    } else if (stem == "addc" || stem == "adde") {
        if (count != 3)
            return false;
        Location *sum = NewTempLoc(kOperandSize);
        if (!Emit(code, kExprAdd, kWordValue, 0, 3, sum, operand(1), operand(2)))
            return false;
        if (stem == "addc") {
            done = Emit(code, kExprULt, kWordValue, 0, 3, carry(), copy(sum), operand(1)) &&
                   Emit(code, kExprAssign, kWordValue, 0, 2, operand(0), copy(sum));
        } else {
            Location *total = NewTempLoc(kOperandSize), *low = NewTempLoc(kOperandSize),
                     *high = NewTempLoc(kOperandSize);
            done = Emit(code, kExprAdd, kWordValue, 0, 3, total, copy(sum), carry()) &&
                   Emit(code, kExprULt, kWordValue, 0, 3, low, copy(sum), operand(1)) &&
                   Emit(code, kExprULt, kWordValue, 0, 3, high, copy(total), copy(sum)) &&
                   Emit(code, kExprOr, kWordValue, 0, 3, carry(), copy(low), copy(high)) &&
                   Emit(code, kExprAssign, kWordValue, 0, 2, operand(0), copy(total));
        }
    } else if (stem == "addze") {
        Location *sum = NewTempLoc(kOperandSize);
        done = count == 2 && Emit(code, kExprAdd, kWordValue, 0, 3, sum, operand(1), carry()) &&
               Emit(code, kExprULt, kWordValue, 0, 3, carry(), copy(sum), operand(1)) &&
               Emit(code, kExprAssign, kWordValue, 0, 2, operand(0), copy(sum));
    } else if (stem == "addme") {
        Location *sum = NewTempLoc(kOperandSize);
        done = count == 2 && Emit(code, kExprAdd, kWordValue, 0, 3, sum, operand(1), carry()) &&
               Emit(code, kExprSub, kWordValue, 0, 3, operand(0), copy(sum), NewConstLoc(1, kOperandSize));
    }
    if (!done)
        return false;
    return !dot || Emit(code, kExprCompare, kWordValue, kSetsFlags, 3, NewRegisterLoc(kPPCRegFlags), operand(0),
                        NewConstLoc(0, kOperandSize));
}

bool PPCProcessor::TranslateMoveFromCR(InsnCode &code, const PPCInsn &insn)
{
    // mfcr rD: the condition register, of which the flags register holds
    // field cr0 (the compares of every field set it): its lt, gt and eq
    // bits (31, 30 and 29) from the flags; so (copied from XER) and the
    // other fields read as 0.
    //   t1 = flags < 0; t2 = flags > 0; t3 = flags == 0
    //   t4 = t1 << 31; t5 = t2 << 30; t6 = t3 << 29
    //   t7 = t4 | t5; rD = t7 | t6
    if (insn.OperandCount() != 1)
        return false;
    static const uint32_t kBits[3][2] = {{kExprLt, 31}, {kExprGt, 30}, {kExprEq, 29}};
    Location *shifted[3] = {};
    for (int i = 0; i < 3; ++i) {
        Location *truth = NewTempLoc(kOperandSize);
        Location *bit = NewTempLoc(kOperandSize);
        if (!Emit(code, kBits[i][0], kWordValue, 0, 3, truth, NewRegisterLoc(kPPCRegFlags),
                  NewConstLoc(0, kOperandSize)) ||
            !Emit(code, kExprShl2, kWordValue, 0, 3, bit, CopyLoc(locPool, truth, false, kOperandSize),
                  NewConstLoc(kBits[i][1], kOperandSize)))
            return false;
        shifted[i] = bit;
    }
    Location *both = NewTempLoc(kOperandSize);
    return Emit(code, kExprOr, kWordValue, 0, 3, both, CopyLoc(locPool, shifted[0], false, kOperandSize),
                CopyLoc(locPool, shifted[1], false, kOperandSize)) &&
           Emit(code, kExprOr, kWordValue, 0, 3, ParseOperand(code, insn.operands[0], kOperandSize),
                CopyLoc(locPool, both, false, kOperandSize), CopyLoc(locPool, shifted[2], false, kOperandSize));
}

Processor *GetPPCProcessor()
{
    static PPCProcessor processor;
    return &processor;
}

bool PPCProcessor::IdentifyCompiler(Address entry, BinaryFile *file) { return glibc.AnalyzeEntry(entry, file); }
