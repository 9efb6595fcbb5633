// Location expressions: the symbolic evaluation of DW_OP_ programs (what
// each stack entry is: register, register plus offset, constant, frame-base
// offset or undetermined), expressions of DW_TAG_dwarf_procedure entries,
// and the storage Location a variable's result becomes.
//
// Expressions come from the file: every operand is read through one cursor
// bounded by the expression's length, the number of operators one
// evaluation runs is bounded (DW_OP_skip and DW_OP_bra can loop), and so is
// the nesting of DW_OP_call.
#include "binfile/dwarf/DwarfLocation.h"

#include <cstdlib>

#include "binfile/ELFFile.h"
#include "binfile/dwarf/ByteLoad.h"
#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "binfile/dwarf/DwarfReader.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

namespace {

DwarfEvalEntry Entry(int32_t kind, uint64_t value = 0, int64_t offset = 0)
{
    DwarfEvalEntry e;
    e.kind = kind;
    e.value = value;
    e.offset = offset;
    return e;
}

bool IsConstant(const DwarfEvalEntry &e)
{
    return e.kind == kEvalConstant;
}

// The result of a binary operator on two constants (second op top).
uint64_t Arithmetic(uint8_t op, uint64_t second, uint64_t top)
{
    const int64_t s = (int64_t)second, t = (int64_t)top;
    switch (op) {
    case DW_OP_and: return second & top;
    case DW_OP_or: return second | top;
    case DW_OP_xor: return second ^ top;
    case DW_OP_mul: return second * top;
    case DW_OP_minus: return second - top;
    case DW_OP_div:
        // Signed; 0 for a zero divisor. INT64_MIN / -1 would trap: its
        // quotient wraps to INT64_MIN as the negation does.
        if (t == 0)
            return 0;
        if (t == -1)
            return 0 - second;
        return (uint64_t)(s / t);
    case DW_OP_mod:
        if (t == 0 || t == -1)
            return 0;
        return (uint64_t)(s % t);
    case DW_OP_shl: return second << ((top & 0xFF) % 64);
    case DW_OP_shr: return second >> ((top & 0xFF) % 64);
    case DW_OP_shra: return (uint64_t)(s >> ((top & 0xFF) % 64));
    // Relations compare the former second entry with the former top.
    case DW_OP_eq: return s == t;
    case DW_OP_ne: return s != t;
    case DW_OP_lt: return s < t;
    case DW_OP_gt: return s > t;
    case DW_OP_le: return s <= t;
    case DW_OP_ge: return s >= t;
    default: return 0;
    }
}

} // namespace

DwarfEvalEntry DwarfReader::EvaluateLocation()
{
    if (blockLength == 0 && attrForm == DW_FORM_addr) {
        evalStack.push_back(Entry(kEvalConstant, value));
        return evalStack.back();
    }
    evalStack.clear();
    evalSteps = 0;
    callDepth = 0;
    if (blockLength)
        RunExpression(blockBuffer.data(), blockLength);
    if (evalStack.empty())
        evalStack.push_back(Entry(kEvalUndetermined));
    return evalStack.back();
}

namespace {

// The state one run of an expression's operators shares: the reader, its
// evaluation stack and the cursor over the expression's bytes.
struct ExpressionRun {
    DwarfReader &reader;
    std::vector<DwarfEvalEntry> &st;
    ByteCursor in;
    uint32_t length;

    void Push(const DwarfEvalEntry &e) { st.push_back(e); }
    void PushUndetermined() { st.push_back(Entry(kEvalUndetermined)); }
};

// Operators that push a literal, a constant, an address, a register or a
// register or frame-base offset. False for any other operator.
bool RunPushOperator(ExpressionRun &run, uint8_t op)
{
    ByteCursor &in = run.in;
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
        run.Push(Entry(kEvalConstant, op - DW_OP_lit0));
        return true;
    }
    if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
        run.Push(Entry(kEvalRegister, op - DW_OP_reg0));
        return true;
    }
    if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
        int64_t offset = in.SLEB();
        if (in.ok)
            run.Push(Entry(kEvalRegOffset, op - DW_OP_breg0, offset));
        return true;
    }
    switch (op) {
    case DW_OP_addr: {
        const uint32_t addressSize = run.reader.addressSize;
        uint64_t address = 0;
        if (addressSize == 4 || addressSize == 8)
            address = in.Unsigned(addressSize);
        if (in.ok)
            run.Push(Entry(kEvalConstant, address));
        return true;
    }
    case DW_OP_const1u:
    case DW_OP_const2u:
    case DW_OP_const4u:
    case DW_OP_const8u: {
        static const unsigned sizes[] = {1, 2, 4, 8};
        uint64_t v = in.Unsigned(sizes[(op - DW_OP_const1u) / 2]);
        if (in.ok)
            run.Push(Entry(kEvalConstant, v));
        return true;
    }
    case DW_OP_const1s:
    case DW_OP_const2s:
    case DW_OP_const4s:
    case DW_OP_const8s: {
        static const unsigned sizes[] = {1, 2, 4, 8};
        int64_t v = in.Signed(sizes[(op - DW_OP_const1s) / 2]);
        if (in.ok)
            run.Push(Entry(kEvalConstant, (uint64_t)v));
        return true;
    }
    case DW_OP_constu: {
        uint64_t v = in.ULEB();
        if (in.ok)
            run.Push(Entry(kEvalConstant, v));
        return true;
    }
    case DW_OP_consts: {
        int64_t v = in.SLEB();
        if (in.ok)
            run.Push(Entry(kEvalConstant, (uint64_t)v));
        return true;
    }
    case DW_OP_regx: {
        uint64_t r = in.ULEB();
        if (in.ok)
            run.Push(Entry(kEvalRegister, r));
        return true;
    }
    case DW_OP_bregx: {
        uint64_t r = in.ULEB();
        int64_t offset = in.SLEB();
        if (in.ok)
            run.Push(Entry(kEvalRegOffset, r, offset));
        return true;
    }
    case DW_OP_fbreg: {
        int64_t offset = in.SLEB();
        if (in.ok)
            run.Push(Entry(kEvalFrameOffset, (uint64_t)offset));
        return true;
    }
    default:
        return false;
    }
}

// Operators that copy, drop, reorder or dereference stack entries. False
// for any other operator.
bool RunStackOperator(ExpressionRun &run, uint8_t op)
{
    std::vector<DwarfEvalEntry> &st = run.st;
    ByteCursor &in = run.in;
    const size_t n = st.size();
    switch (op) {
    case DW_OP_dup:
        if (n >= 1)
            run.Push(DwarfEvalEntry(st[n - 1]));
        else
            run.PushUndetermined();
        return true;
    case DW_OP_over:
        if (n >= 2)
            run.Push(DwarfEvalEntry(st[n - 2]));
        else
            run.PushUndetermined();
        return true;
    case DW_OP_pick: {
        uint64_t i = in.Unsigned(1);
        if (!in.ok)
            return true;
        if (i < n)
            run.Push(DwarfEvalEntry(st[n - 1 - i]));
        else
            run.PushUndetermined();
        return true;
    }
    case DW_OP_drop:
        if (n >= 1)
            st.pop_back();
        return true;
    case DW_OP_swap:
        if (n >= 2)
            std::swap(st[n - 1], st[n - 2]);
        return true;
    case DW_OP_rot:
        if (n >= 3) {
            DwarfEvalEntry top = st[n - 1];
            st[n - 1] = st[n - 2];
            st[n - 2] = st[n - 3];
            st[n - 3] = top;
        }
        return true;
    case DW_OP_deref:
        if (n >= 1)
            st[n - 1] = Entry(kEvalUndetermined);
        return true;
    case DW_OP_xderef:
        if (n >= 2)
            st.pop_back();
        if (!st.empty())
            st.back() = Entry(kEvalUndetermined);
        return true;
    case DW_OP_deref_size:
        in.Unsigned(1);
        if (in.ok)
            run.PushUndetermined();
        return true;
    case DW_OP_xderef_size:
        in.Unsigned(1);
        if (!in.ok)
            return true;
        for (int i = 0; i < 2 && !st.empty(); i++)
            st.pop_back();
        run.PushUndetermined();
        return true;
    default:
        return false;
    }
}

// Unary and binary arithmetic, relations and the additions that keep a
// register offset. False for any other operator.
bool RunArithmeticOperator(ExpressionRun &run, uint8_t op)
{
    std::vector<DwarfEvalEntry> &st = run.st;
    ByteCursor &in = run.in;
    const size_t n = st.size();
    switch (op) {
    case DW_OP_abs:
    case DW_OP_neg:
    case DW_OP_not:
        if (n >= 1) {
            DwarfEvalEntry &top = st[n - 1];
            if (!IsConstant(top)) {
                top = Entry(kEvalUndetermined);
            } else if (op == DW_OP_not) {
                top.value = ~top.value;
            } else if (op == DW_OP_neg || (int64_t)top.value < 0) {
                top.value = 0 - top.value;   // wraps for INT64_MIN, no trap
            }
        }
        return true;
    case DW_OP_and:
    case DW_OP_or:
    case DW_OP_xor:
    case DW_OP_mul:
    case DW_OP_minus:
    case DW_OP_div:
    case DW_OP_mod:
    case DW_OP_shl:
    case DW_OP_shr:
    case DW_OP_shra:
    case DW_OP_eq:
    case DW_OP_ne:
    case DW_OP_lt:
    case DW_OP_gt:
    case DW_OP_le:
    case DW_OP_ge:
        if (n >= 2) {
            DwarfEvalEntry &second = st[n - 2];
            const DwarfEvalEntry &top = st[n - 1];
            if (IsConstant(second) && IsConstant(top))
                second.value = Arithmetic(op, second.value, top.value);
            else
                second = Entry(kEvalUndetermined);
            st.pop_back();
        }
        return true;
    case DW_OP_plus:
        if (n >= 2) {
            DwarfEvalEntry &second = st[n - 2];
            const DwarfEvalEntry top = st[n - 1];
            if (top.kind == kEvalRegOffset && IsConstant(second))
                second = Entry(kEvalRegOffset, top.value, (int64_t)((uint64_t)top.offset + second.value));
            else if (IsConstant(top) && second.kind == kEvalRegOffset)
                second.offset = (int64_t)((uint64_t)second.offset + top.value);
            else if (IsConstant(top) && IsConstant(second))
                second.value += top.value;
            else
                second = Entry(kEvalUndetermined);
            st.pop_back();
        }
        return true;
    case DW_OP_plus_uconst: {
        uint64_t v = in.ULEB();
        if (!in.ok)
            return true;
        if (n == 0)
            run.Push(Entry(kEvalConstant, v));
        else if (IsConstant(st[n - 1]))
            st[n - 1].value += v;
        else
            st[n - 1] = Entry(kEvalUndetermined);
        return true;
    }
    default:
        return false;
    }
}

// DW_OP_skip, and DW_OP_bra on a constant condition. False when the jump
// lands before the expression's start, which ends the evaluation.
bool RunBranch(ExpressionRun &run, uint8_t op)
{
    std::vector<DwarfEvalEntry> &st = run.st;
    ByteCursor &in = run.in;
    const size_t n = st.size();
    int64_t d = in.Signed(2);
    if (!in.ok)
        return true;
    bool jump = op == DW_OP_skip;
    if (op == DW_OP_bra) {
        if (n == 0)
            return true;
        if (!IsConstant(st[n - 1])) {
            st[n - 1] = Entry(kEvalUndetermined);
            return true;
        }
        jump = st[n - 1].value != 0;
        st.pop_back();
    }
    if (jump) {
        int64_t to = (int64_t)in.Pos() + d;
        if (to < 0)
            return false;
        in.Jump(to > (int64_t)run.length ? run.length : (uint32_t)to);
    }
    return true;
}

// Pieces, the object address and calls of DWARF procedures; any other
// operator is unknown and reads no operand.
void RunOtherOperator(ExpressionRun &run, uint8_t op)
{
    DwarfReader &r = run.reader;
    ByteCursor &in = run.in;
    switch (op) {
    case DW_OP_piece: {
        uint64_t size = in.ULEB();
        if (in.ok)
            run.Push(Entry(kEvalUndetermined, size));
        break;
    }
    case DW_OP_nop:
        break;
    case DW_OP_push_object_address:
        run.Push(Entry(kEvalConstant, r.attrs.hasLowPc ? r.attrs.lowPc : 0));
        break;
    case DW_OP_call2:
    case DW_OP_call4: {
        uint64_t offset = in.Unsigned(op == DW_OP_call2 ? 2 : 4);
        if (in.ok)
            r.EvaluateCalledProcedure(offset + r.unitOffset);
        break;
    }
    case DW_OP_call_ref: {
        uint64_t offset = in.Unsigned(r.format64 ? 8 : 4);
        if (in.ok)
            r.EvaluateCalledProcedure(offset);
        break;
    }
    default:
        break;   // unknown operator: no operand is read
    }
}

} // namespace

void DwarfReader::RunExpression(const uint8_t *code, uint32_t length)
{
    ExpressionRun run{*this, evalStack, ByteCursor(code, length, littleEndian), length};
    ByteCursor &in = run.in;
    while (!in.AtEnd() && in.ok) {
        if (++evalSteps > kMaxEvalSteps)
            return;
        const uint8_t op = (uint8_t)in.Unsigned(1);
        if (RunPushOperator(run, op) || RunStackOperator(run, op) || RunArithmeticOperator(run, op))
            continue;
        if (op == DW_OP_bra || op == DW_OP_skip) {
            if (!RunBranch(run, op))
                return;   // before the expression's start: the evaluation ends
            continue;
        }
        RunOtherOperator(run, op);
    }
}

void DwarfReader::EvaluateCalledProcedure(uint64_t offset)
{
    // A procedure that calls itself (directly or round a cycle) stops at
    // the nesting bound.
    if (callDepth >= kMaxCallDepth || offset >= sections->info.size)
        return;
    const uint64_t savedInfo = info->Tell(), savedAbbrev = abbrev->Tell();
    info->Seek(offset);
    const uint64_t code = info->ReadULEB128();
    const uint64_t slot = code < entryCount && code < abbrevIndex.size() ? abbrevIndex[code] : 0;
    std::vector<uint8_t> block;
    if (code != 0 && slot != 0) {
        abbrev->Seek(slot);
        const uint64_t again = abbrev->ReadULEB128();
        const uint64_t entryTag = abbrev->ReadULEB128();
        abbrev->ReadU8();   // children
        const uint64_t name = abbrev->ReadULEB128();
        const uint64_t form = abbrev->ReadULEB128();
        if (again == code && entryTag == DW_TAG_dwarf_procedure && name == DW_AT_location) {
            uint64_t length = UINT64_MAX;
            switch (form) {
            case DW_FORM_block1: length = info->ReadU8(); break;
            case DW_FORM_block2: length = info->ReadU16(); break;
            case DW_FORM_block4: length = info->ReadU32(); break;
            case DW_FORM_block: length = info->ReadULEB128(); break;
            default: break;
            }
            // The length comes from the file: it must fit in the section.
            if (length <= info->Remaining() && length <= UINT32_MAX) {
                block.resize(length);
                info->ReadBlock(block.data(), length);
            }
        }
    }
    info->Seek(savedInfo);
    abbrev->Seek(savedAbbrev);
    if (!block.empty()) {
        callDepth++;
        RunExpression(block.data(), (uint32_t)block.size());
        callDepth--;
    }
}

unsigned DwarfFileAddressSize()
{
    return DwarfHeader.e_ident[4] == 2 ? 8 : 4;
}

int DwarfStackPointerRegister()
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    return cpu ? cpu->GetSPRegister() : 0;
}

int DwarfProcessorRegister(uint64_t dwarfNumber)
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    const int reg = cpu ? cpu->MapDwarfRegister(dwarfNumber) : -1;
    return reg >= 0 && reg <= 0xFFFF ? reg : -1;
}

uint8_t DwarfRegisterSize(int reg)
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    Register *r = cpu ? cpu->GetRegister(reg) : nullptr;
    return r ? (uint8_t)(r->width / 8) : 0;
}

int DwarfPointerSize()
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    if (cpu && cpu->pointerSize > 0)
        return cpu->pointerSize;
    return (int)DwarfFileAddressSize();
}

bool DwarfFramePointerAtEntry(int reg, int64_t &offset)
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    if (!cpu || reg < 0 || reg != cpu->GetFPRegister() || cpu->ReturnAddressBytes() <= 0)
        return false;
    offset = -(int64_t)DwarfPointerSize();
    return true;
}

Location *DwarfLocation(DwarfReader &reader)
{
    const DwarfAttributes &a = reader.attrs;
    if (!a.hasLocation && !a.hasRanges)
        return nullptr;
    DwarfEvalEntry e = a.hasLocation ? a.location : Entry(kEvalUndetermined);
    Location *location = new Location;
    // DWARF numbers registers its own way per processor: a register the
    // processor cannot name leaves the variable nowhere.
    const int reg = (e.kind == kEvalRegister || e.kind == kEvalRegOffset) ? DwarfProcessorRegister(e.value) : -1;
    switch (e.kind) {
    case kEvalRegister:
        if (reg < 0)
            break;
        location->kind = kLocRegister;
        location->reg = (uint16_t)reg;
        location->size = DwarfRegisterSize(reg);
        break;
    case kEvalConstant:
        location->kind = kLocAbsolute;
        location->address = Address(e.value);
        break;
    case kEvalRegOffset: {
        if (reg < 0)
            break;
        // An offset from the code's frame pointer is a frame slot like an
        // fbreg offset (m68k's gcc names its locals so).
        int64_t framePointer = 0;
        if (DwarfFramePointerAtEntry(reg, framePointer)) {
            location->kind = kLocFrame;
            location->reg = (uint16_t)DwarfStackPointerRegister();
            location->value = framePointer + e.offset;
            break;
        }
        location->kind = kLocRegOffset;
        location->reg = (uint16_t)reg;
        location->value = e.offset;
        break;
    }
    case kEvalFrameOffset:
        location->kind = kLocFrame;
        location->reg = (uint16_t)DwarfStackPointerRegister();
        location->value = (int64_t)((uint64_t)e.value + (uint64_t)(int64_t)reader.frameOffset +
                                    (DwarfPointerSize() == 8 ? 8u : 4u));
        break;
    default:
        break;   // undetermined or a location list: nowhere
    }
    return location;
}
