// TableJump: a small symbolic evaluation of the micro-code of the
// instructions before an indirect jump. Every value is kept as a constant
// plus at most two scaled unknowns (a register's value at the start of the
// window, or the result of an operation the evaluation does not follow),
// plus possibly one table entry loaded from such an address. The jump's
// destination then tells the table, and the last range check of the
// index tells the number of entries.
#include "decompiler/discovery/TableJump.h"

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/Processor.h"
#include "processors/ShortLivedCode.h"

namespace {

// The largest table a range check may announce.
const int64_t kMaxEntries = 4096;
// A GOT pointer is 0x7FF0 bytes into the table it points at (the ELF
// reader's global pointer).
const int64_t kGpOffset = 0x7FF0;

bool RelocatedWord(BinaryFile &file, Address slot, uint64_t &word);

// Arithmetic on the constants of hostile code wraps around, as the
// processor's does.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

struct Term {
    uint32_t sym = 0; // 0: none
    int64_t k = 0;
};

// c + t[0].k * t[0].sym + t[1].k * t[1].sym
struct Linear {
    int64_t c = 0;
    Term t[2];

    bool IsConstant() const { return t[0].sym == 0 && t[1].sym == 0; }
    bool operator<(const Linear &o) const
    {
        return std::tie(c, t[0].sym, t[0].k, t[1].sym, t[1].k) <
               std::tie(o.c, o.t[0].sym, o.t[0].k, o.t[1].sym, o.t[1].k);
    }
    bool operator==(const Linear &o) const { return !(*this < o) && !(o < *this); }
    // Adds k * sym; false when a third unknown would be needed.
    bool AddTerm(uint32_t sym, int64_t k)
    {
        if (sym == 0 || k == 0)
            return true;
        for (Term &term : t)
            if (term.sym == sym) {
                term.k = WrapAdd(term.k, k);
                if (term.k == 0)
                    term.sym = 0;
                return true;
            }
        for (Term &term : t)
            if (term.sym == 0) {
                term.sym = sym;
                term.k = k;
                return true;
            }
        return false;
    }
};

struct Value {
    enum Kind : uint8_t { kUnknown, kLinear, kCondition } kind = kUnknown;
    Linear lin;
    // A table entry: loaded from `entryAt`, `entrySize` bytes, added to lin.
    bool hasEntry = false;
    Linear entryAt;
    int entrySize = 0;
    // kCondition: a flag-setting comparison of x with y (op kExprCompare),
    // or the truth of x op y (a set-on-comparison instruction).
    int cond = -1;
};

struct Condition {
    Linear x, y;
    bool xKnown = false, yKnown = false;
    uint32_t op = 0;
};

// The range check sym + d < count (unsigned).
struct Guard {
    uint32_t sym = 0;
    int64_t d = 0;
    int64_t count = 0;
};

class Evaluator {
public:
    Evaluator(Processor &cpu, BinaryFile &file) : cpu_(cpu), file_(file)
    {
        // MIPS code reaches the global offset table through gp, which holds
        // the file's global pointer throughout.
        isMips_ = !std::strncmp(cpu.name.Text(), "MIPS", 4);
        if (file.gotFlag && isMips_)
            for (int i = 0; i < cpu.registers.Count(); ++i)
                if (cpu.registers.At(i) && cpu.registers.At(i)->name == "gp")
                    gpRegister_ = cpu.GetRootRegister(i);
    }

    // Gives the register (a root) a known value at the start of the
    // window in place of an unknown.
    void Preset(int root, int64_t value) { regs_[root] = Constant(value); }

    // Runs one instruction's micro-code; the last goto's destination is
    // kept in `target`. `index` numbers the instruction in its window.
    void Run(const InsnCode &code, size_t index = 0)
    {
        index_ = index;
        temps_.clear();
        for (int i = 0; i < code.items.Count(); ++i)
            if (const MicroInstruction *m = code.items.Items()[i])
                Step(*m);
    }

    // The register (a root) of an unknown that stands for a register's
    // value at the start of the window, or -1.
    static int RegisterOfSymbol(uint32_t sym) { return sym >= 1 && sym < kFirstFresh ? static_cast<int>(sym) - 1 : -1; }
    // The window index of the instruction that first read the register.
    size_t FirstRead(int root) const
    {
        auto at = firstRead_.find(root);
        return at != firstRead_.end() ? at->second : 0;
    }
    bool Wrote(int root) const { return written_.count(root) != 0; }
    // The register's value as a constant; false when it is none.
    bool ConstantIn(int root, int64_t &value) const
    {
        auto at = regs_.find(root);
        if (at == regs_.end() || !IsPlain(at->second) || !at->second.lin.IsConstant())
            return false;
        value = at->second.lin.c;
        return true;
    }

    bool haveTarget = false;
    Value target;
    std::vector<Guard> guards;
    std::vector<Condition> conditions;

private:
    static constexpr uint32_t kFirstFresh = 0x10000;

    Value Fresh()
    {
        Value v;
        v.kind = Value::kLinear;
        v.lin.t[0].sym = nextSym_++;
        v.lin.t[0].k = 1;
        return v;
    }
    static Value Constant(int64_t c)
    {
        Value v;
        v.kind = Value::kLinear;
        v.lin.c = c;
        return v;
    }
    static bool IsPlain(const Value &v) { return v.kind == Value::kLinear && !v.hasEntry; }

    // A value used in arithmetic or a comparison: a loaded table entry
    // plus a constant becomes an unknown of its own, the same one for every
    // load of that entry (a range check that compares the word in memory
    // and the jump that then loads it again test one index). Anything else
    // that is not linear becomes a fresh unknown.
    Value AsPlain(const Value &v)
    {
        if (IsPlain(v))
            return v;
        if (v.kind == Value::kLinear && v.hasEntry && v.lin.IsConstant()) {
            auto key = std::make_pair(v.entryAt, v.entrySize);
            auto at = entrySyms_.find(key);
            if (at == entrySyms_.end())
                at = entrySyms_.emplace(key, nextSym_++).first;
            Value plain;
            plain.kind = Value::kLinear;
            plain.lin.c = v.lin.c;
            plain.lin.t[0].sym = at->second;
            plain.lin.t[0].k = 1;
            return plain;
        }
        return Fresh();
    }

    int Root(int reg) { return cpu_.GetRootRegister(reg); }

    Value RegisterValue(int reg)
    {
        const int root = Root(reg);
        if (root == gpRegister_)
            return Constant(static_cast<int64_t>(file_.gpValue.Value()));
        auto at = regs_.find(root);
        if (at != regs_.end())
            return at->second;
        Value v;
        v.kind = Value::kLinear;
        if (root < 0 || static_cast<uint32_t>(root) + 1 >= kFirstFresh)
            return Fresh();
        v.lin.t[0].sym = static_cast<uint32_t>(root) + 1;
        v.lin.t[0].k = 1;
        regs_[root] = v;
        firstRead_[root] = index_;
        return v;
    }

    // The value of a location taken as an address or a plain value
    // (ignoring its memory flag).
    Value Place(const Location *loc)
    {
        if (!loc)
            return Value();
        switch (loc->kind) {
        case kLocRegister: return RegisterValue(loc->reg);
        case kLocRegOffset: {
            Value v = RegisterValue(loc->reg);
            if (v.kind == Value::kLinear)
                v.lin.c = WrapAdd(v.lin.c, loc->value);
            return v;
        }
        case kLocConstant: return Constant(loc->value);
        case kLocGotSlot: {
            // The word of the global offset table at the global pointer
            // plus the slot's offset (MIPS "lw rX, off(gp)").
            if (!file_.gotFlag)
                return Value();
            return Load(Constant(static_cast<int64_t>(file_.gpValue.Value()) + loc->value), 4);
        }
        case kLocAbsolute: return Constant(static_cast<int64_t>(loc->address.Value()));
        case kLocTemp: {
            auto at = temps_.find(loc->value);
            return at != temps_.end() ? at->second : Value();
        }
        default: return Value();
        }
    }

    Value Load(const Value &address, int size)
    {
        if (!IsPlain(address))
            return Fresh();
        const Linear &a = address.lin;
        if (a.IsConstant()) {
            // A constant address (a slot of the global offset table): its
            // word as the file holds it.
            uint64_t word = 0;
            const Address slot(static_cast<uint64_t>(a.c));
            if ((size == 4 || size == 8) && ReadWord(slot, size, word)) {
                // A slot the loader fills from a relocation (PowerPC leaves
                // the word zero and puts the value in the addend).
                if (word == 0)
                    RelocatedWord(file_, slot, word);
                return Constant(size == 4 ? static_cast<int64_t>(static_cast<uint32_t>(word))
                                          : static_cast<int64_t>(word));
            }
            return Fresh();
        }
        // An index scaled by 2, 4 or 8 picks an entry of that many bytes
        // (some translators give a memory operand the size of the register
        // it is loaded into).
        for (const Term &term : a.t)
            if (term.sym && (term.k == 2 || term.k == 4 || term.k == 8) && term.k <= size) {
                Value v = Constant(0);
                v.hasEntry = true;
                v.entryAt = a;
                v.entrySize = static_cast<int>(term.k);
                return v;
            }
        auto at = memory_.find(a);
        if (at != memory_.end())
            return at->second;
        Value v = Fresh();
        memory_[a] = v;
        return v;
    }

    bool ReadWord(Address at, int size, uint64_t &word)
    {
        const Section *section = file_.FindSectionByAddress(at);
        if (!section || (section->flags & kSectZeroFill) || !section->ContainsAddress(at))
            return false;
        const uint64_t inSection = at.Value() - section->start.Value();
        if (inSection + static_cast<uint64_t>(size) > section->size)
            return false;
        const uint64_t offset = section->fileOffset + inSection;
        if (offset + static_cast<uint64_t>(size) > file_.fileSize)
            return false;
        const uint32_t saved = file_.Tell();
        if (!file_.Seek(static_cast<uint32_t>(offset)))
            return false;
        word = size == 8 ? file_.ReadU64() : file_.ReadU32();
        file_.Seek(saved);
        return true;
    }

    // The value an operand reads: memory operands are loaded.
    Value Read(const Location *loc)
    {
        if (!loc)
            return Value();
        if (loc->flags & kLocMemory) {
            // Sizes above 8 are given in bits.
            const int size = loc->size > 8 ? loc->size / 8 : loc->size ? loc->size : cpu_.pointerSize;
            return Load(Place(loc), size);
        }
        return Place(loc);
    }

    void Write(const Location *loc, const Value &v)
    {
        if (!loc)
            return;
        if (loc->flags & kLocMemory) {
            Value address = Place(loc);
            if (IsPlain(address))
                memory_[address.lin] = v;
            return;
        }
        if (loc->kind == kLocRegister) {
            const int root = Root(loc->reg);
            if (root != gpRegister_) {
                regs_[root] = v;
                written_.insert(root);
            }
        } else if (loc->kind == kLocTemp) {
            temps_[loc->value] = v;
        }
    }

    // a + sign * b; a table entry may stand on one side only, and is
    // never subtracted.
    Value Add(const Value &a, const Value &b, int64_t sign)
    {
        if (IsPlain(b) && b.lin.IsConstant() && b.lin.c == 0)
            return a;
        if (a.kind != Value::kLinear || b.kind != Value::kLinear)
            return Fresh();
        if (b.hasEntry && (a.hasEntry || sign < 0))
            return Add(AsPlain(a), AsPlain(b), sign);
        // A difference of unknowns is a new unknown: an index stays one term.
        if (sign < 0 && !b.lin.IsConstant())
            return Fresh();
        Value v = b.hasEntry ? b : a; // carries the entry, if any
        const Linear &plus = b.hasEntry ? a.lin : b.lin;
        const int64_t s = b.hasEntry ? 1 : sign;
        v.lin.c = WrapAdd(v.lin.c, WrapMul(s, plus.c));
        for (const Term &term : plus.t)
            if (!v.lin.AddTerm(term.sym, WrapMul(s, term.k)))
                return Fresh();
        return v;
    }

    Value Scale(const Value &a, int64_t k)
    {
        if (k <= 0 || k > 16)
            return Fresh();
        // An index loaded from memory (an opcode read from the program
        // being interpreted) is scaled like any other.
        Value v = AsPlain(a);
        v.lin.c = WrapMul(v.lin.c, k);
        for (Term &term : v.lin.t)
            term.k = WrapMul(term.k, k);
        return v;
    }

    void Compare(const MicroInstruction &m, uint32_t op)
    {
        const Value x = Read(m.b), y = Read(m.c);
        // A set-on-comparison value compared with zero tests that
        // comparison.
        if (op == kExprCompare && x.kind == Value::kCondition && IsPlain(y) && y.lin.IsConstant() &&
            y.lin.c == 0) {
            Write(m.a, x);
            return;
        }
        Condition c;
        c.op = op;
        const Value px = x.kind == Value::kLinear ? AsPlain(x) : x;
        const Value py = y.kind == Value::kLinear ? AsPlain(y) : y;
        c.xKnown = IsPlain(px);
        c.yKnown = IsPlain(py);
        c.x = px.lin;
        c.y = py.lin;
        Value v;
        v.kind = Value::kCondition;
        v.cond = static_cast<int>(conditions.size());
        conditions.push_back(c);
        Write(m.a, v);
    }

    // A bound on an unknown from a comparison with a constant: the count of
    // indices 0.. that the in-range side lets through.
    void Bound(const Condition &c, uint32_t kind)
    {
        if (!c.xKnown || !c.yKnown)
            return;
        // index + d against a constant: the index against the constant - d.
        Linear index;
        int64_t limit = 0;
        bool indexLeft = false;
        if (c.y.IsConstant() && !c.x.IsConstant()) {
            index = c.x;
            limit = c.y.c;
            indexLeft = true;
        } else if (c.x.IsConstant() && !c.y.IsConstant()) {
            index = c.y;
            limit = c.x.c;
        } else {
            return;
        }
        if (index.t[1].sym || index.t[0].k != 1)
            return;
        // An unsigned comparison made signed by flipping the sign bits of
        // both sides (the index's flip is not followed).
        if (limit < 0 && limit >= INT32_MIN)
            limit = static_cast<int64_t>(static_cast<uint32_t>(limit) ^ 0x80000000u);
        if (limit < 0 || limit > kMaxEntries)
            return;
        int64_t count = 0;
        switch (kind) {
        case kExprGt: case kExprLe: case kExprUGt: case kExprULe: count = indexLeft ? limit + 1 : limit; break;
        case kExprGe: case kExprLt: case kExprUGe: case kExprULt: count = indexLeft ? limit : limit + 1; break;
        default: return;
        }
        if (count <= 0 || count > kMaxEntries)
            return;
        guards.push_back(Guard{index.t[0].sym, index.c, count});
    }

    void Step(const MicroInstruction &m)
    {
        StepOp(m);
        // An operation that sets the condition flags from its result (a
        // subtraction standing for a comparison): the flags test it.
        if (m.flagsMask && m.op != kExprCompare && m.op != kExprCondGoto && m.a && !(m.a->flags & kLocMemory)) {
            lastFlags_ = Place(m.a);
            haveFlags_ = true;
            flagsAfter_ = conditions.size();
        } else if (m.op == kExprCompare) {
            haveFlags_ = false;
        }
    }

    void StepOp(const MicroInstruction &m)
    {
        switch (m.op) {
        case kExprAssign:
        case kExprCast:
            Write(m.a, Read(m.b));
            return;
        case kExprAdd:
            Write(m.a, Add(Read(m.b), Read(m.c), 1));
            return;
        case kExprSub:
            Write(m.a, Add(Read(m.b), Read(m.c), -1));
            return;
        case kExprMul: {
            Value x = Read(m.b), y = Read(m.c);
            if (IsPlain(y) && y.lin.IsConstant())
                Write(m.a, Scale(x, y.lin.c));
            else if (IsPlain(x) && x.lin.IsConstant())
                Write(m.a, Scale(y, x.lin.c));
            else
                Write(m.a, Fresh());
            return;
        }
        case kExprShl:
        case kExprShl2: {
            Value x = Read(m.b), y = Read(m.c);
            if (IsPlain(y) && y.lin.IsConstant() && y.lin.c >= 0 && y.lin.c < 5)
                Write(m.a, Scale(x, int64_t(1) << y.lin.c));
            else
                Write(m.a, Fresh());
            return;
        }
        case kExprOr: {
            // Or-ing the low bits into a constant's high part (sethi and or).
            Value x = Read(m.b), y = Read(m.c);
            if (IsPlain(x) && IsPlain(y) && x.lin.IsConstant() && y.lin.IsConstant())
                Write(m.a, Constant(x.lin.c | y.lin.c));
            else
                Write(m.a, Fresh());
            return;
        }
        case kExprXor: {
            // The sign-bit flip of an unsigned comparison keeps the index.
            Value x = Read(m.b), y = Read(m.c);
            if (IsPlain(y) && y.lin.IsConstant() && (y.lin.c == 0x80000000 || y.lin.c == INT32_MIN))
                Write(m.a, x);
            else
                Write(m.a, Fresh());
            return;
        }
        case kExprAnd: {
            // A mask of the low 8, 16 or 32 bits (a zero extension, as of
            // the byte a range check compared) keeps the value.
            Value x = Read(m.b), y = Read(m.c);
            if (IsPlain(y) && y.lin.IsConstant() && (y.lin.c == 0xFF || y.lin.c == 0xFFFF || y.lin.c == 0xFFFFFFFF))
                Write(m.a, x);
            else
                Write(m.a, Fresh());
            return;
        }
        case kExprCompare:
            Compare(m, kExprCompare);
            return;
        case kExprLt: case kExprGt: case kExprLe: case kExprGe:
        case kExprULt: case kExprUGt: case kExprULe: case kExprUGe:
            Compare(m, m.op);
            return;
        case kExprCondGoto: {
            const uint32_t kind = m.a ? static_cast<uint32_t>(m.a->value) : 0;
            for (const Location *tested : {m.c, m.b}) {
                Value v = Read(tested);
                // The flags an arithmetic operation set after the last
                // comparison (x86 "sub eax, 14; ja") replace what that
                // comparison left in the flags register.
                // So do they when nothing in the window wrote the flags
                // register itself (x86-64 "sub rax, 7; ja").
                const bool flagsUnwritten = tested && tested->kind == kLocRegister && !Wrote(Root(tested->reg));
                if (tested == m.c && haveFlags_ &&
                    (v.kind == Value::kUnknown || flagsUnwritten ||
                     (v.kind == Value::kCondition && static_cast<size_t>(v.cond) < flagsAfter_)))
                    v = lastFlags_;
                if (IsPlain(v) && !v.lin.IsConstant() && tested == m.c) {
                    // Flags that hold a difference: it is tested against 0.
                    Condition c;
                    c.op = kExprCompare;
                    c.xKnown = c.yKnown = true;
                    c.x = v.lin;
                    c.x.c = 0;
                    c.y.c = WrapMul(v.lin.c, -1);
                    Bound(c, kind);
                    break;
                }
                if (v.kind != Value::kCondition)
                    continue;
                const Condition &c = conditions[static_cast<size_t>(v.cond)];
                // A set-on-comparison value tested against zero: its own
                // comparison is the range check.
                Bound(c, c.op == kExprCompare ? kind : c.op);
                break;
            }
            return;
        }
        case kExprGoto:
            // MIPS marks the register of "jr" as memory: it jumps to the
            // register's value all the same.
            if (isMips_ && m.a && m.a->kind == kLocRegister)
                target = Place(m.a);
            else
                target = Read(m.a);
            haveTarget = true;
            return;
        case kExprCall:
        case kExprReturn:
        case kExprConstant:
        case kExprLabel:
            return;
        default:
            // Whatever else writes a place leaves an unknown there.
            if (m.a && !(m.a->flags & kLocMemory) && (m.a->kind == kLocRegister || m.a->kind == kLocTemp))
                Write(m.a, Fresh());
            return;
        }
    }

    Processor &cpu_;
    BinaryFile &file_;
    int gpRegister_ = -1;
    bool isMips_ = false;
    Value lastFlags_;
    bool haveFlags_ = false;
    size_t flagsAfter_ = 0; // conditions made before those flags were set
    uint32_t nextSym_ = kFirstFresh;
    size_t index_ = 0;
    std::map<int, Value> regs_;
    std::map<int, size_t> firstRead_;
    std::set<int> written_;
    std::map<int64_t, Value> temps_;
    std::map<Linear, Value> memory_;
    std::map<std::pair<Linear, int>, uint32_t> entrySyms_;
};

// An address of a 32-bit processor: translators give constants
// sign-extended.
uint64_t Wrap(uint64_t address, int64_t pointerSize)
{
    return pointerSize == 8 ? address : address & 0xFFFFFFFFu;
}

// Bytes the file's headers take at its start: the ELF header and its
// program headers, a Mach-O header and its load commands, the PE headers.
// Tables are never read from there.
uint64_t HeaderBytes(BinaryFile &file)
{
    uint8_t b[0x60] = {};
    const uint32_t saved = file.Tell();
    const bool read = file.fileSize >= sizeof b && file.Seek(0) && file.Read(b, sizeof b) == sizeof b;
    file.Seek(saved);
    if (!read)
        return 0x40;
    auto word = [&b](int at, int size, bool big) {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= static_cast<uint64_t>(b[at + (big ? size - 1 - i : i)]) << (8 * i);
        return v;
    };
    if (b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
        const bool big = b[5] == 2;
        const bool wide = b[4] == 2;
        const uint64_t phoff = wide ? word(0x20, 8, big) : word(0x1C, 4, big);
        const uint64_t ehsize = word(wide ? 0x34 : 0x28, 2, big);
        const uint64_t phentsize = word(wide ? 0x36 : 0x2A, 2, big);
        const uint64_t phnum = word(wide ? 0x38 : 0x2C, 2, big);
        uint64_t end = ehsize;
        if (phoff < 0x10000 && phoff + phentsize * phnum > end)
            end = phoff + phentsize * phnum;
        return end;
    }
    const uint64_t magic = word(0, 4, false);
    if (magic == 0xFEEDFACE || magic == 0xFEEDFACF || magic == 0xCEFAEDFE || magic == 0xCFFAEDFE) {
        const bool big = magic == 0xCEFAEDFE || magic == 0xCFFAEDFE;
        const bool wide = magic == 0xFEEDFACF || magic == 0xCFFAEDFE;
        return (wide ? 32 : 28) + word(0x14, 4, big);
    }
    if (b[0] == 'M' && b[1] == 'Z') {
        // A PE file: the headers' size from its optional header. Another
        // program behind a DOS stub (DJGPP's COFF image) keeps the default.
        const uint64_t lfanew = word(0x3C, 4, false);
        const uint32_t at = static_cast<uint32_t>(lfanew + 24 + 60);
        uint8_t size[4] = {};
        uint8_t signature[4] = {};
        if (lfanew < 0x10000 && file.Seek(static_cast<uint32_t>(lfanew)) && file.Read(signature, 4) == 4 &&
            std::memcmp(signature, "PE\0\0", 4) == 0 && file.Seek(at) && file.Read(size, 4) == 4) {
            file.Seek(saved);
            return size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint64_t>(size[3]) << 24;
        }
        file.Seek(saved);
    }
    return 0x40;
}

// Whether the table lies in file-held bytes outside the headers.
bool InFileData(BinaryFile &file, Address table)
{
    const Section *section = file.FindSectionByAddress(table);
    if (!section || (section->flags & kSectZeroFill) || !(section->flags & (kSectRead | kSectWrite | kSectExecute)))
        return false;
    if (!section->ContainsAddress(table))
        return false;
    const uint64_t inSection = table.Value() - section->start.Value();
    if (inSection >= section->size)
        return false;
    const uint64_t offset = section->fileOffset + inSection;
    return offset >= HeaderBytes(file) && offset < file.fileSize;
}

// The addends of the relative relocations without a symbol (the loader
// adds the load address to the addend) of an ELF file, by the address they
// fill. Read once per file: the relocation sections are read in chunks and
// their size, bounded by the file's, bounds the map.
class RelativeRelocations {
public:
    bool Find(BinaryFile &file, Address slot, uint64_t &word)
    {
        if (file_ != &file || path_ != file.path.Text() || size_ != file.fileSize) {
            file_ = &file;
            path_ = file.path.Text();
            size_ = file.fileSize;
            addends_.clear();
            Read(file);
        }
        auto at = addends_.find(slot.Value());
        if (at == addends_.end())
            return false;
        word = at->second;
        return true;
    }

private:
    void Read(BinaryFile &file)
    {
        uint8_t h[0x40] = {};
        const uint32_t saved = file.Tell();
        struct Restore {
            BinaryFile &file;
            uint32_t at;
            ~Restore() { file.Seek(at); }
        } restore{file, saved};
        if (file.fileSize < sizeof h || !file.Seek(0) || file.Read(h, sizeof h) != sizeof h)
            return;
        if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F')
            return;
        const bool big = h[5] == 2;
        const bool wide = h[4] == 2;
        auto get = [big](const uint8_t *p, int size) {
            uint64_t v = 0;
            for (int i = 0; i < size; ++i)
                v |= static_cast<uint64_t>(p[big ? size - 1 - i : i]) << (8 * i);
            return v;
        };
        const uint64_t shoff = wide ? get(h + 0x28, 8) : get(h + 0x20, 4);
        const uint64_t shentsize = get(h + (wide ? 0x3A : 0x2E), 2);
        const uint64_t shnum = get(h + (wide ? 0x3C : 0x30), 2);
        const uint64_t headerSize = wide ? 0x40 : 0x28;
        if (shentsize < headerSize || shoff >= file.fileSize || shnum > (file.fileSize - shoff) / shentsize)
            return;
        const uint64_t entrySize = wide ? 24 : 12;
        for (uint64_t i = 0; i < shnum; ++i) {
            uint8_t sh[0x40] = {};
            if (!file.Seek(static_cast<uint32_t>(shoff + i * shentsize)) ||
                file.Read(sh, static_cast<uint32_t>(headerSize)) != headerSize)
                return;
            if (get(sh + 4, 4) != 4) // SHT_RELA
                continue;
            const uint64_t offset = wide ? get(sh + 0x18, 8) : get(sh + 0x10, 4);
            uint64_t size = wide ? get(sh + 0x20, 8) : get(sh + 0x14, 4);
            if (offset >= file.fileSize)
                continue;
            if (size > file.fileSize - offset)
                size = file.fileSize - offset;
            uint8_t chunk[24 * 256];
            for (uint64_t done = 0; done + entrySize <= size;) {
                uint64_t n = (size - done) / entrySize;
                if (n > 256)
                    n = 256;
                const uint32_t bytes = static_cast<uint32_t>(n * entrySize);
                if (!file.Seek(static_cast<uint32_t>(offset + done)) || file.Read(chunk, bytes) != bytes)
                    break;
                for (uint64_t e = 0; e < n; ++e) {
                    const uint8_t *r = chunk + e * entrySize;
                    const uint64_t info = wide ? get(r + 8, 8) : get(r + 4, 4);
                    const uint64_t symbol = wide ? info >> 32 : info >> 8;
                    const uint64_t type = wide ? info & 0xFFFFFFFF : info & 0xFF;
                    if (symbol == 0 && type != 0)
                        addends_.emplace(wide ? get(r, 8) : get(r, 4), wide ? get(r + 16, 8) : get(r + 8, 4));
                }
                done += bytes;
            }
        }
    }

    const BinaryFile *file_ = nullptr;
    std::string path_;
    uint32_t size_ = 0;
    std::unordered_map<uint64_t, uint64_t> addends_;
};

// The word a relative relocation puts at `slot`, when one does.
bool RelocatedWord(BinaryFile &file, Address slot, uint64_t &word)
{
    static RelativeRelocations relocations;
    return relocations.Find(file, slot, word);
}

// A jump into a table of instructions (ARM's "add pc, pc, rN, lsl #2"):
// the destination is a constant plus the index scaled by the length of one
// instruction, and a range check bounds the index. Each entry is a branch
// of its own, which the walk follows.
bool RecogniseBranchTable(Processor &cpu, BinaryFile &file, const Linear &destination,
                          const std::vector<Guard> &guards, TableJumpMatch &match)
{
    const int64_t size = cpu.GetMinInsnLength();
    if (size != 4 || destination.t[1].sym || destination.t[0].k != size)
        return false;
    const uint32_t index = destination.t[0].sym;
    for (auto g = guards.rbegin(); g != guards.rend(); ++g) {
        if (g->sym != index)
            continue;
        const int64_t pointerSize = cpu.pointerSize == 8 ? 8 : 4;
        const Address table(Wrap(static_cast<uint64_t>(WrapAdd(destination.c, WrapMul(g->d, -size))), pointerSize));
        const Section *section = file.FindSectionByAddress(table);
        if (!section || !(section->flags & kSectExecute) || !InFileData(file, table))
            return false;
        match.table = table;
        match.mode = kJumpModeCode;
        match.count = static_cast<int32_t>(g->count);
        return true;
    }
    // Without a range check nothing tells where the instructions end.
    return false;
}

} // namespace

Address GotPointerOf(const BinaryFile &file)
{
    if (!file.gotFlag)
        return Address();
    if (file.processor && !std::strncmp(file.processor->name.Text(), "MIPS", 4))
        return file.gpValue;
    return Address(file.gpValue.Value() - kGpOffset);
}

namespace {

// Runs the window's instructions through the evaluator; true when the last
// one jumps.
bool RunWindow(Processor &cpu, Evaluator &eval, const std::vector<Instruction> &window)
{
    for (size_t i = 0; i < window.size(); ++i) {
        ShortLivedCode translation("walker.table.nodes", "walker.table.locs");
        translation.Translate(cpu, window[i]);
        eval.haveTarget = false;
        eval.Run(translation.code, i);
    }
    return eval.haveTarget;
}

// The table the evaluated jump reads, from its destination.
bool MatchTarget(Processor &cpu, BinaryFile &file, const Evaluator &eval, TableJumpMatch &match)
{
    const Value &t = eval.target;
    if (t.kind == Value::kLinear && !t.hasEntry)
        return RecogniseBranchTable(cpu, file, t.lin, eval.guards, match);
    if (t.kind != Value::kLinear || !t.hasEntry)
        return false;

    // The index: the unknown scaled by the entry size.
    Linear at = t.entryAt;
    int indexTerm = -1;
    for (int i = 0; i < 2; ++i)
        if (at.t[i].sym && at.t[i].k == t.entrySize)
            indexTerm = i;
    if (indexTerm < 0)
        return false;
    const Term index = at.t[indexTerm];
    const Term other = at.t[1 - indexTerm];
    // The last range check of the index before the jump: index + d runs
    // from 0, so the table starts d entries before the entry at index 0.
    match.count = 0;
    for (auto g = eval.guards.rbegin(); g != eval.guards.rend(); ++g)
        if (g->sym == index.sym) {
            at.c = WrapAdd(at.c, WrapMul(g->d, -index.k));
            match.count = static_cast<int32_t>(g->count);
            break;
        }

    const int64_t pointerSize = cpu.pointerSize == 8 ? 8 : 4;
    const Address gotPointer = GotPointerOf(file);
    Address table;
    int32_t mode = -1;
    if (other.sym) {
        // The table is addressed from an unknown base that is also added to
        // the entry: offsets from the global offset table, whose address
        // that base holds. Only 32-bit code reaches its tables so: 64-bit
        // code addresses them from the instruction pointer, and an unknown
        // base there is a table address loaded where the walk back did not
        // find it.
        // The base may hold the pointer plus a constant (a get-PC thunk's
        // answer plus the distance to the table): the table lies at the
        // entry address's distance from the base.
        Linear base = t.lin;
        base.c = 0;
        Linear expected;
        expected.AddTerm(other.sym, 1);
        if (other.k != 1 || !(base == expected) || gotPointer.Value() == 0 || t.entrySize != 4 || pointerSize != 4)
            return false;
        table = Address(Wrap(gotPointer.Value() + static_cast<uint64_t>(at.c - t.lin.c), pointerSize));
        mode = 5;
    } else {
        table = Address(Wrap(static_cast<uint64_t>(at.c), pointerSize));
        if (!t.lin.IsConstant())
            return false;
        const uint64_t base = Wrap(static_cast<uint64_t>(t.lin.c), pointerSize);
        if (base == 0 && t.entrySize == pointerSize)
            mode = pointerSize == 8 ? 1 : 0;
        else if (base == table.Value() && (t.entrySize == 2 || t.entrySize == 4 || t.entrySize == 8))
            mode = t.entrySize == 2 ? 2 : t.entrySize == 4 ? 3 : 4;
        else if (gotPointer.Value() != 0 && base == gotPointer.Value() && t.entrySize == 4)
            mode = 5;
        else
            return false;
    }
    if (!InFileData(file, table))
        return false;
    match.table = table;
    match.mode = mode;
    return true;
}

} // namespace

bool RecogniseTableJump(Processor &cpu, BinaryFile &file, const std::vector<Instruction> &window,
                        TableJumpMatch &match, const RegisterValueBefore &valueBefore)
{
    if (window.empty())
        return false;
    Evaluator eval(cpu, file);
    if (!RunWindow(cpu, eval, window))
        return false;
    const Value &t = eval.target;
    if (valueBefore && t.kind == Value::kLinear && t.hasEntry) {
        // An entry read from an unknown base plus the scaled index: the
        // base register was set before the window (a table address loaded
        // once, ahead of a loop). Its value where the window first reads
        // it, when the code before tells one, replaces the unknown. A base
        // proven so goes before the guess that an unknown base holds the
        // global-offset-table pointer.
        Evaluator known(cpu, file);
        bool preset = false;
        for (const Term &term : t.entryAt.t) {
            const int root = Evaluator::RegisterOfSymbol(term.sym);
            int64_t value = 0;
            if (root < 0 || term.k != 1)
                continue;
            const size_t first = eval.FirstRead(root);
            if (first < window.size() && valueBefore(root, window[first].address, value)) {
                known.Preset(root, value);
                preset = true;
            }
        }
        if (preset && RunWindow(cpu, known, window) && MatchTarget(cpu, file, known, match)) {
            match.baseBefore = true;
            return true;
        }
    }
    return MatchTarget(cpu, file, eval, match);
}

int RegisterEffect(Processor &cpu, BinaryFile &file, const Instruction &insn, int root, int64_t &value)
{
    Evaluator eval(cpu, file);
    ShortLivedCode translation("walker.table.nodes", "walker.table.locs");
    translation.Translate(cpu, insn);
    eval.Run(translation.code);
    if (!eval.Wrote(root))
        return 0;
    return eval.ConstantIn(root, value) ? 1 : -1;
}
