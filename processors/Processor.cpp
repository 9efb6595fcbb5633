// Processor: the base behaviour shared by every processor and the
// micro-instruction helpers.
#include "processors/Processor.h"

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/PoolAllocator.h"
#include "foundation/ReportError.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/CallingConvention.h"

namespace {

// A record of type T from `pool`, or none when the pool is missing or its
// records are smaller than T.
template <typename T>
void *PoolRecord(PoolAllocator *pool)
{
    // Records are dropped with their pool, never destroyed one by one; only
    // locations own memory, which their pools' owner releases
    // (TranslationPools, the procedure).
    static_assert(std::is_trivially_destructible<T>::value || std::is_same<T, Location>::value,
                  "a pooled record must own nothing");
    // Pool records have one fixed size, so a larger T would not fit in the record that Allocate
    // returns.
    if (!pool || pool->ObjectSize() < sizeof(T)) {
        ReportError("out of memory");
        return nullptr;
    }
    return pool->Allocate();
}

} // namespace

Processor::Processor() {}

Processor::~Processor() {}

void Processor::SetProperties(int p1, int insnLength, int p3, int p4, int ptrSize)
{
    property1 = p1;
    defaultInsnLength = insnLength;
    property3 = p3;
    property4 = p4;
    pointerSize = ptrSize;
}

void Processor::SetName(const char *text) { name.Assign(text); }

int Processor::GetInsnAlignment() { return 4; }

void Processor::GetReturnInsn(uint8_t *) {}

int Processor::GetMinInsnLength() { return 4; }

int Processor::GetMaxInsnLength() { return 4; }

bool Processor::GetReturnLocation(Location &out)
{
    // Resetting the whole location first clears every field not set below.
    out = Location();
    out.kind = kLocRegOffset;
    out.reg = static_cast<uint16_t>(GetSPRegister());
    out.value = 0;
    return true;
}

int Processor::Disassemble(const uint8_t *, Address &, char *text, int textSize)
{
    // The text is cut to textSize - 1 bytes and always ends in a NUL: with textSize 4 it is "Unk".
    if (text && textSize > 0) {
        static const char kUnknown[] = "Unknown";
        size_t n = strlen(kUnknown);
        if (n > static_cast<size_t>(textSize) - 1)
            n = static_cast<size_t>(textSize) - 1;
        memcpy(text, kUnknown, n);
        text[n] = 0;
    }
    // The base answers GetMinInsnLength, 4, so a caller moving past unknown bytes still moves
    // forward.
    return GetMinInsnLength();
}

void Processor::GetRegisters(GrowableArray<RegisterValue *> &list)
{
    for (int i = 0; i < registers.Count(); ++i) {
        // A failed allocation is reported rather than thrown. On a failed Append the new value is
        // freed and copying stops; values already appended stay with the caller.
        RegisterValue *value = new (std::nothrow) RegisterValue(registers.Items()[i]);
        if (!value) {
            ReportError("out of memory");
            return;
        }
        if (!list.Append(value)) {
            delete value;
            return;
        }
    }
}

Register *Processor::GetRegister(int number)
{
    if (number < 0 || number >= registers.Count())
        return nullptr;
    return registers.Items()[number];
}

int Processor::GetRegisterCount() { return registers.Count(); }

bool Processor::DecodeInsn(Instruction &insn)
{
    // Length 1 lets a caller that walks the code step past bytes that cannot be decoded.
    insn.Clear();
    insn.length = 1;
    return false;
}

bool Processor::DecodeFlow(Instruction &insn) { return DecodeInsn(insn); }

int Processor::DisassembleNumbers(const uint8_t *, Address, uint64_t *, int, int &count)
{
    // Count 0 and -1 mean the numbers cannot be told without the text.
    count = 0;
    return -1;
}

int Processor::FlowNumbers(const Instruction &, uint64_t *, int, int &count)
{
    count = 0;
    return -1;
}

bool Processor::GetCallingConventions(GrowableArray<CallingConvention *> &) { return false; }

CallingConvention *Processor::GetDefaultCallingConvention(const BinaryFile *) { return nullptr; }

CallingConvention *Processor::FindCallingConvention(const char *wanted)
{
    if (!wanted)
        return nullptr;
    GrowableArray<CallingConvention *> list;
    if (!GetCallingConventions(list))
        return nullptr;
    // Searching from the end means that a later convention of the same name wins.
    for (int i = list.Count() - 1; i >= 0; --i) {
        CallingConvention *cc = list.Items()[i];
        if (cc && cc->name == wanted)
            return cc;
    }
    return nullptr;
}

bool Processor::FindNextProcStart(Address &, BinaryFile *) { return false; }

bool Processor::IdentifyCompiler(Address, BinaryFile *) { return false; }

void Processor::SetFileByteOrder(bool) {}

MicroInstruction *Processor::NewNode(uint32_t op, uint8_t value)
{
    void *record = PoolRecord<MicroInstruction>(nodePool);
    return record ? new (record) MicroInstruction(op, value) : nullptr;
}

bool Processor::Emit(InsnCode &code, uint32_t op, uint8_t value, uint16_t mask, int need, Location *a, Location *b,
                     Location *c)
{
    // Only the first `need` operands must be present: with need 2, a and b are required and c may
    // be none.
    if ((need > 0 && !a) || (need > 1 && !b) || (need > 2 && !c))
        return false;
    MicroInstruction *insn = NewNode(op, value);
    if (!insn)
        return false;
    // The node keeps the operand pointers themselves.
    insn->flagsMask = mask;
    insn->a = a;
    insn->b = b;
    insn->c = c;
    // A node that fails to be appended stays in its pool and is dropped with it.
    return code.Append(insn);
}

Location *Processor::NewRegisterLoc(int number)
{
    // A location holds its register number in 16 bits.
    if (number < 0 || number > 0xFFFF) {
        ReportError("out of bounds access");
        return nullptr;
    }
    // Processors that fill their register list on first use.
    if (registers.IsEmpty())
        InitRegisters(registers);
    void *record = PoolRecord<Location>(locPool);
    if (!record)
        return nullptr;
    Location *loc = new (record) Location();
    loc->kind = kLocRegister;
    loc->reg = static_cast<uint16_t>(number);
    Register *reg = GetRegister(number);
    // The width is in bits: a 32-bit register gives size 4.
    loc->size = reg ? static_cast<uint8_t>(reg->width / 8) : 0;
    return loc;
}

Location *Processor::NewTempLoc(int size)
{
    void *record = PoolRecord<Location>(locPool);
    if (!record)
        return nullptr;
    Location *loc = new (record) Location();
    loc->kind = kLocTemp;
    // The counter stops at INT_MAX, so temporaries made past that point share its number.
    if (gTempCounter < INT_MAX)
        ++gTempCounter;
    loc->value = gTempCounter;
    loc->size = static_cast<uint8_t>(size);
    return loc;
}

Location *Processor::NewConstLoc(int64_t value, int size)
{
    void *record = PoolRecord<Location>(locPool);
    if (!record)
        return nullptr;
    Location *loc = new (record) Location();
    loc->kind = kLocConstant;
    loc->value = value;
    loc->size = static_cast<uint8_t>(size);
    return loc;
}

int Processor::MapDwarfRegister(uint64_t)
{
    return -1;
}

int Processor::FollowAliasChain(int number) const
{
    // The list is read in place (GetRegister answers from it).
    const int count = registers.Count();
    // A number outside the list is answered unchanged.
    if (number < 0 || number >= count)
        return number;
    Register *reg = registers.Items()[number];
    if (!reg)
        return number;
    const Register *root = reg->alias ? reg->Root() : reg;
    // A register that is its own root, stored at its own number, answers itself.
    if (root == reg && reg->number == number)
        return number;
    // A root that claims a number outside the list is not trusted.
    return root->number >= 0 && root->number < count && registers.Items()[root->number] == root ? root->number
                                                                                                 : number;
}
