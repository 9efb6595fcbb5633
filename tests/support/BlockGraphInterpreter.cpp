// The block-graph interpreter of the data-flow tests.
#include "BlockGraphInterpreter.h"

#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/Statement.h"
#include "ircore/BitSet.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

#include <algorithm>
#include <cstdio>

namespace {

class Machine {
public:
    Machine(Processor &cpu, BlockGraphRun &run) : cpu_(cpu), run_(run)
    {
        // The default convention's argument registers, in order.
        defaultConvention_ = cpu_.GetDefaultCallingConvention(nullptr);
        if (!defaultConvention_)
            return;
        Type integer;
        integer.kind = kTypeInteger;
        integer.size = 4;
        ParamState state;
        defaultConvention_->NextArgLocation(state, nullptr, nullptr);
        for (int i = 0; i < 16; ++i) {
            Location where;
            if (!defaultConvention_->NextArgLocation(state, &integer, &where) || where.kind != kLocRegister)
                break;
            argumentRoots_.push_back(Root(where.reg));
        }
    }

    // The argument registers written since the last call and not read
    // since: what a callee that tells nothing of its inputs reads (the
    // registers up to the last of them). A statement's reads come before
    // its writes; a link the convention placed in a call is not a read.
    void NoteReads(const ExprNode *root)
    {
        Walk(root, [&](const ExprNode *n) {
            if (n->kind == kExprLocation && n->payload.location && n->payload.location->kind == kLocRegister)
                argumentsSet_ &= ~ArgumentBit(n->payload.location->reg);
        });
    }
    // A call's result is no argument set up for the next call.
    void NoteWrites(const ExprNode *root)
    {
        if (root && root->kind == kExprAssign && root->right && root->right->kind == kExprCall)
            return;
        if (root && (root->kind == kExprAssign || root->kind == kExprPop) && root->left &&
            root->left->kind == kExprLocation && root->left->payload.location &&
            root->left->payload.location->kind == kLocRegister && !(root->left->payload.location->flags & kLocMemory))
            argumentsSet_ |= ArgumentBit(root->left->payload.location->reg);
    }

    std::map<int, uint64_t> roots;      // by alias root
    std::map<int64_t, uint64_t> temps;
    std::map<uint64_t, uint64_t> stack; // memory the pushes write, by address

    uint64_t Mask(int reg) const
    {
        Register *r = cpu_.GetRegister(reg);
        unsigned width = r ? r->width : 64;
        return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
    }
    int Root(int reg) const { return cpu_.GetRootRegister(reg); }
    // The position of a part's lowest bit in its root (each register's
    // offset counts from its container's most significant end).
    unsigned Shift(int reg) const
    {
        unsigned shift = 0;
        const Register *r = cpu_.GetRegister(reg);
        for (int depth = 0; r && r->alias && depth < Register::kMaxAliasDepth; ++depth, r = r->alias)
            if (r->alias->width >= r->bitOffset + r->width)
                shift += r->alias->width - r->bitOffset - r->width;
        return shift < 64 ? shift : 0;
    }
    uint64_t ReadReg(int reg) { return (roots[Root(reg)] >> Shift(reg)) & Mask(reg); }
    void WriteReg(int reg, uint64_t v)
    {
        uint64_t &whole = roots[Root(reg)];
        Register *r = cpu_.GetRegister(reg);
        const unsigned shift = Shift(reg);
        if (r && (r->flags & kRegZeroExtends))
            whole = (v & Mask(reg)) << shift;
        else
            whole = (whole & ~(Mask(reg) << shift)) | ((v & Mask(reg)) << shift);
    }

    bool Read(const ExprNode *n, uint64_t &v, int depth = 0)
    {
        if (!n || depth > 2000)
            return Fail("missing operand");
        switch (n->kind) {
        case kExprConstant:
            v = static_cast<uint64_t>(n->payload.value);
            return true;
        case kExprLocation: {
            const Location *loc = n->payload.location;
            if (!loc)
                return Fail("location");
            if (loc->flags & kLocMemory) {
                uint64_t address;
                if (!ReferenceAddress(loc, address))
                    return false;
                v = Load(address, n->size > 0 ? n->size : loc->size);
                return true;
            }
            if (loc->kind == kLocRegister) {
                v = ReadReg(loc->reg);
                return true;
            }
            if (loc->kind == kLocTemp) {
                v = temps[loc->value];
                return true;
            }
            if (loc->kind == kLocName) {
                v = run_.memory[loc->name.Text() ? loc->name.Text() : ""];
                return true;
            }
            if (loc->kind == kLocConstant) {
                v = static_cast<uint64_t>(loc->value);
                return true;
            }
            return Fail("location");
        }
        case kExprCall:
            return DoCall(n, v, depth);
        case kExprCast:
            if (!Read(n->left, v, depth + 1))
                return false;
            // A cast to an integer narrower than 8 bytes keeps its low
            // bytes: zero-extended when unsigned, sign-extended when signed.
            if (n->type && n->type->kind == kTypeInteger && n->type->size > 0 && n->type->size < 8) {
                if (n->type->signedness == kTypeUnsigned)
                    v = Low(v, n->type->size);
                else if (n->type->signedness == kTypeSigned)
                    v = InWidth(v, n->type->size);
            }
            return true;
        case kExprDeref: {
            uint64_t address;
            if (!Read(n->left, address, depth + 1))
                return false;
            v = Load(address, n->size);
            return true;
        }
        case kExprIntrinsic: {
            // A value of the intrinsic and its operands (none, one or two).
            uint64_t a = 0, b = 0;
            if ((n->left && !Read(n->left, a, depth + 1)) || (n->right && !Read(n->right, b, depth + 1)))
                return false;
            v = InWidth(Intrinsic(n, a, b), n->size);
            return true;
        }
        default:
            break;
        }
        uint64_t a, b;
        if (!Read(n->left, a, depth + 1) || !Read(n->right, b, depth + 1))
            return false;
        switch (n->kind) {
        case kExprAdd: v = InWidth(a + b, n->size); return true;
        case kExprSub: v = InWidth(a - b, n->size); return true;
        case kExprMul: v = InWidth(a * b, n->size); return true;
        case kExprAnd: v = InWidth(a & b, n->size); return true;
        case kExprOr: v = InWidth(a | b, n->size); return true;
        case kExprXor: v = InWidth(a ^ b, n->size); return true;
        // Shifts by the count's low six bits; a right shift moves in zeros
        // above the operand's width.
        case kExprShl: v = InWidth(a << (b & 63), n->size); return true;
        case kExprShr: v = InWidth(Low(a, n->size) >> (b & 63), n->size); return true;
        case kExprEq: v = a == b; return true;
        case kExprNe: v = a != b; return true;
        case kExprGt: v = a > b; return true;
        case kExprLt: v = a < b; return true;
        case kExprGe: v = a >= b; return true;
        case kExprLe: v = a <= b; return true;
        case kExprUGt: v = static_cast<uint64_t>(a) > static_cast<uint64_t>(b); return true;
        case kExprULt: v = static_cast<uint64_t>(a) < static_cast<uint64_t>(b); return true;
        case kExprUGe: v = static_cast<uint64_t>(a) >= static_cast<uint64_t>(b); return true;
        case kExprULe: v = static_cast<uint64_t>(a) <= static_cast<uint64_t>(b); return true;
        default: return Fail("operator");
        }
    }

    static uint64_t Intrinsic(const ExprNode *n, uint64_t a, uint64_t b)
    {
        const uint64_t k = static_cast<uint64_t>(n->payload.value);
        return (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull * (k + 1)) ^ (a >> 29);
    }
    // An intrinsic that is a statement of its own (a port write, a halt):
    // its kind and operands are recorded (unlike a call, it changes no
    // memory).
    bool Effect(const ExprNode *n)
    {
        uint64_t a = 0, b = 0;
        if ((n->left && !Read(n->left, a)) || (n->right && !Read(n->right, b)))
            return false;
        run_.effects.push_back({static_cast<uint64_t>(n->payload.value), a, b});
        return true;
    }

    // Memory by address: the cell a store wrote (the low bytes of its
    // width), else a value of the address and of the calls made so far.
    static std::string CellName(uint64_t address)
    {
        char text[32];
        snprintf(text, sizeof text, "*%llx", static_cast<unsigned long long>(address));
        return text;
    }
    static uint64_t Low(uint64_t v, int size)
    {
        return size > 0 && size < 8 ? v & ((uint64_t(1) << (8 * size)) - 1) : v;
    }
    uint64_t Load(uint64_t address, int size)
    {
        auto at = run_.memory.find(CellName(address));
        if (at != run_.memory.end())
            return Low(at->second, size);
        return Low((address ^ 0xA5A5A5A5A5A5A5A5ull) * 0x9E3779B97F4A7C15ull + run_.calls.size() * 0x51ED27ull, size);
    }
    void Store(uint64_t address, uint64_t v, int size) { run_.memory[CellName(address)] = Low(v, size); }
    // The address a memory reference (register, temporary, register plus
    // offset, constant) stands for.
    bool ReferenceAddress(const Location *loc, uint64_t &address)
    {
        switch (loc->kind) {
        case kLocRegister: address = ReadReg(loc->reg); return true;
        case kLocRegOffset: address = ReadReg(loc->reg) + static_cast<uint64_t>(loc->value); return true;
        case kLocTemp: address = temps[loc->value]; return true;
        case kLocConstant: address = static_cast<uint64_t>(loc->value); return true;
        default: return Fail("memory reference");
        }
    }

    uint32_t ArgumentBit(int reg) const
    {
        const int root = Root(reg);
        for (size_t i = 0; i < argumentRoots_.size(); ++i)
            if (argumentRoots_[i] == root)
                return uint32_t(1) << i;
        return 0;
    }

    // Visits the register reads of the tree: not a register an assignment
    // or pop writes, not the links a convention placed.
    template <typename Visit>
    void Walk(const ExprNode *n, Visit visit, int depth = 0)
    {
        if (!n || depth > 2000)
            return;
        if (n->kind == kExprSequence && (n->flags & ExprNode::kConventionLink)) {
            Walk(n->right, visit, depth + 1);
            return;
        }
        visit(n);
        const bool writes = (n->kind == kExprAssign || n->kind == kExprPop) && n->left &&
                            n->left->kind == kExprLocation && n->left->payload.location &&
                            !(n->left->payload.location->flags & kLocMemory);
        if (!writes && n->left != n)
            Walk(n->left, visit, depth + 1);
        if (n->right != n)
            Walk(n->right, visit, depth + 1);
    }

    // An operation of 1, 2 or 4 bytes: its result's low bytes with their
    // sign; any other size keeps 64 bits.
    static uint64_t InWidth(uint64_t v, int size)
    {
        switch (size) {
        case 1: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(v)));
        case 2: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(v)));
        case 4: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
        default: return v;
        }
    }

    // Bytes of a stack slot.
    uint64_t Slot() const { return cpu_.pointerSize > 0 ? static_cast<uint64_t>(cpu_.pointerSize) : 4; }
    int Sp() { return cpu_.GetSPRegister(); }

    void Push(uint64_t bytes, uint64_t v)
    {
        const uint64_t sp = ReadReg(Sp()) - bytes;
        WriteReg(Sp(), sp);
        stack[sp] = v;
    }
    uint64_t Pop(uint64_t bytes)
    {
        const uint64_t sp = ReadReg(Sp());
        WriteReg(Sp(), sp + bytes);
        return stack[sp];
    }

    // What the callee is: its stack arguments, whether it removes them,
    // and the registers it writes (numbers; none: every register).
    struct Callee {
        uint64_t stackBytes = 0;
        uint64_t popBytes = 0; // what its return removes of them
        bool pops = false;
        bool known = false;
        bool unknown = false; // no symbol: what it reads and writes is the default convention's
        bool stub = false;    // a procedure that jumps on: it reads what the default convention passes
        std::vector<int> writes;
        std::vector<int> inputs; // the registers a known procedure reads, by number
        // The argument registers set before the call that it leaves set: a
        // known procedure's that it neither reads, changes nor returns in.
        uint32_t leaves = 0;
    };
    Callee Describe(const ExprNode *callee)
    {
        Callee c;
        c.unknown = !callee || callee->kind != kExprSymbol;
        const Symbol *symbol = callee && callee->kind == kExprSymbol ? callee->payload.symbol : nullptr;
        const int count = cpu_.GetRegisterCount();
        BitSet numbers(static_cast<uint32_t>(count > 0 ? count : 1));
        auto add = [&] {
            for (int r = 0; r < count; ++r)
                if (numbers.Test(static_cast<uint32_t>(r)))
                    c.writes.push_back(r);
        };
        if (symbol && symbol->kind == kSymProc) {
            const Proc *p = dynamic_cast<const Proc *>(symbol);
            if (!p)
                return c;
            c.known = true;
            c.stub = p->jumpsOut != 0;
            c.stackBytes = (p->flags & kProcCallKnown) ? static_cast<uint64_t>(p->paramStackSize) : 0;
            c.pops = p->function ? p->function->convention && p->function->convention->CalleeCleansStack()
                                 : (p->flags & kProcCalleePops) != 0;
            c.popBytes = p->function ? c.stackBytes
                                     : static_cast<uint64_t>(std::max<int32_t>(p->returnPopBytes, 0));
            c.stackBytes = std::max(c.stackBytes, c.pops ? c.popBytes : 0);
            p->GetChangedRegs(numbers);
            add();
            p->GetOutputRegs(numbers);
            add();
            if (!p->jumpsOut && (p->convention || (p->inputRegs && p->changedRegs))) {
                c.leaves = argumentRoots_.size() >= 32 ? ~uint32_t(0) : (uint32_t(1) << argumentRoots_.size()) - 1;
                for (int r : c.writes)
                    c.leaves &= ~ArgumentBit(r);
                p->GetInputRegs(numbers);
                for (int r = 0; r < count; ++r)
                    if (numbers.Test(static_cast<uint32_t>(r))) {
                        c.leaves &= ~ArgumentBit(r);
                        c.inputs.push_back(r);
                    }
            }
        } else if (symbol && symbol->kind == kSymFunction) {
            const Function *f = dynamic_cast<const Function *>(symbol);
            if (!f)
                return c;
            c.stackBytes = f->calleePopBytes;
            c.popBytes = c.stackBytes;
            c.pops = f->convention && f->convention->CalleeCleansStack();
            if (f->convention && f->convention->changedRegs) {
                c.known = true;
                f->convention->GetChangedRegisters(numbers);
                add();
                numbers.ClearAll();
                f->convention->GetOutputRegisters(numbers);
                add();
            }
        } else if (c.unknown && defaultConvention_ && defaultConvention_->changedRegs) {
            c.known = true;
            defaultConvention_->GetChangedRegisters(numbers);
            add();
            numbers.ClearAll();
            defaultConvention_->GetOutputRegisters(numbers);
            add();
        }
        return c;
    }

    bool DoCall(const ExprNode *n, uint64_t &v, int depth)
    {
        Callee callee = Describe(n->left);
        std::vector<uint64_t> args;
        // A known procedure's input registers come first, in register
        // order: each from the argument its convention placed in that
        // register, else from the register itself.
        std::vector<uint64_t> inputs(callee.inputs.size());
        std::vector<bool> placed(callee.inputs.size(), false);
        const ExprNode *chain = n->right;
        for (int guard = 0; chain && guard < 64; ++guard) {
            const ExprNode *arg = chain->kind == kExprSequence ? chain->left : chain;
            uint64_t a;
            if (!Read(arg, a, depth + 1))
                return false;
            int input = -1;
            if (chain->kind == kExprSequence && (chain->flags & ExprNode::kConventionLink))
                for (size_t i = 0; i < callee.inputs.size() && input < 0; ++i)
                    if (Root(callee.inputs[i]) == Root(static_cast<int>(chain->payload.value)))
                        input = static_cast<int>(i);
            if (input >= 0) {
                inputs[static_cast<size_t>(input)] = a;
                placed[static_cast<size_t>(input)] = true;
            } else if (callee.inputs.empty() || !(chain->kind == kExprSequence &&
                                                   (chain->flags & ExprNode::kConventionLink))) {
                args.push_back(a);
            }
            chain = chain->kind == kExprSequence ? chain->right : nullptr;
        }
        for (size_t i = 0; i < callee.inputs.size(); ++i)
            if (!placed[i])
                inputs[i] = ReadReg(callee.inputs[i]);
        args.insert(args.begin(), inputs.begin(), inputs.end());
        // Stack arguments the call does not carry are read from the stack,
        // the first at the stack pointer.
        const bool byDefault = (callee.unknown || callee.stub) && defaultConvention_;
        if (byDefault && args.empty()) {
            // The argument registers up to the last one set, read from the
            // machine; a call that carries its arguments passes those.
            int last = -1;
            for (size_t i = 0; i < argumentRoots_.size(); ++i)
                if (argumentsSet_ & (uint32_t(1) << i))
                    last = static_cast<int>(i);
            for (int i = 0; i <= last; ++i)
                args.push_back(roots[argumentRoots_[static_cast<size_t>(i)]] & Mask(argumentRoots_[static_cast<size_t>(i)]));
        }
        run_.byDefault.push_back(byDefault);
        argumentsSet_ &= callee.leaves;
        const uint64_t slots = callee.stackBytes / Slot();
        const uint64_t carried = args.size();
        const uint64_t fromStack = slots > carried ? slots - carried : 0;
        const uint64_t sp = ReadReg(Sp());
        for (uint64_t k = 0; k < fromStack; ++k)
            args.push_back(stack[sp + k * Slot()]);
        if (callee.pops)
            WriteReg(Sp(), sp + std::min(fromStack * Slot(), callee.popBytes));
        run_.calls.push_back(args);
        uint64_t seed = 0x9E3779B97F4A7C15ull * (run_.calls.size() + 1);
        // Arguments a run through other paths also set are compared
        // apart (byDefault): they do not feed what the call does.
        if (!byDefault)
            for (uint64_t a : args)
                seed = (seed ^ a) * 0x100000001B3ull;
        v = seed >> 3;
        Location returned;
        int result = -1;
        if (cpu_.GetReturnLocation(returned) && returned.kind == kLocRegister)
            result = returned.reg;
        if (callee.known) {
            for (int r : callee.writes)
                WriteReg(r, r == result ? v : seed + static_cast<uint64_t>(Root(r)) * 7919);
        } else {
            for (int r = 0; r < cpu_.GetRegisterCount(); ++r)
                if (Root(r) == r)
                    roots[r] = seed + static_cast<uint64_t>(r) * 7919;
            if (result >= 0)
                WriteReg(result, v);
        }
        for (auto &cell : run_.memory)
            cell.second = cell.second * 3 + seed;
        return true;
    }

    bool Assign(const ExprNode *target, uint64_t v)
    {
        if (target && target->kind == kExprDeref) {
            uint64_t address;
            if (!Read(target->left, address))
                return false;
            Store(address, v, target->size);
            return true;
        }
        const Location *loc = target && target->kind == kExprLocation ? target->payload.location : nullptr;
        if (!loc)
            return Fail("target");
        if (loc->flags & kLocMemory) {
            uint64_t address;
            if (!ReferenceAddress(loc, address))
                return false;
            Store(address, v, target->size > 0 ? target->size : loc->size);
            return true;
        }
        if (loc->kind == kLocRegister)
            WriteReg(loc->reg, v);
        else if (loc->kind == kLocTemp)
            // A temporary of a given size below eight bytes keeps that many.
            temps[loc->value] = loc->size > 0 && loc->size < 8 ? v & ((uint64_t(1) << (8 * loc->size)) - 1) : v;
        else if (loc->kind == kLocName)
            run_.memory[loc->name.Text() ? loc->name.Text() : ""] = v;
        else
            return Fail("target kind");
        return true;
    }

    bool Fail(const char *what)
    {
        if (run_.error.empty())
            run_.error = what;
        return false;
    }

    // An instruction left as assembly text: it reads every root register
    // but the stack pointer (recorded as a call's arguments) and writes
    // each with a value of how many calls ran.
    void Assembly()
    {
        const int sp = Root(cpu_.GetSPRegister());
        std::vector<uint64_t> seen;
        for (int r = 0; r < cpu_.GetRegisterCount(); ++r)
            if (Root(r) == r && r != sp)
                seen.push_back(roots[r]);
        run_.calls.push_back(seen);
        run_.byDefault.push_back(false);
        argumentsSet_ = 0;
        const uint64_t seed = 0x9e3779b97f4a7c15ull * run_.calls.size();
        for (int r = 0; r < cpu_.GetRegisterCount(); ++r)
            if (Root(r) == r && r != sp)
                roots[r] = seed + static_cast<uint64_t>(r) * 7919;
    }

private:
    Processor &cpu_;
    BlockGraphRun &run_;
    CallingConvention *defaultConvention_ = nullptr;
    std::vector<int> argumentRoots_; // alias roots, in argument order
    uint32_t argumentsSet_ = 0;      // bit i: argument register i set since the last call
};

} // namespace

BlockGraphRun RunBlockGraph(const Proc &proc, Processor &cpu, const std::map<int, uint64_t> &registers,
                            const std::map<std::string, uint64_t> &memory, int resultRegister, int maxBlocks)
{
    BlockGraphRun run;
    run.memory = memory;
    Machine m(cpu, run);
    for (const auto &r : registers)
        m.WriteReg(r.first, r.second);
    BasicBlock *block = proc.Analysis().blocks.IsEmpty() ? nullptr : proc.Analysis().blocks.Items()[0];
    for (int steps = 0; block && steps < maxBlocks; ++steps) {
        BasicBlock *next = block->successors.IsEmpty() ? nullptr : block->successors.Items()[0];
        for (Statement *s : block->statements) {
            if (s && s->kind == kStmtAssembly) {
                m.Assembly();
                continue;
            }
            if (!s || s->kind != kStmtExpression) {
                run.error = "statement kind";
                return run;
            }
            const ExprNode *root = s->expr ? s->expr->root : nullptr;
            if (!root)
                continue;
            m.NoteReads(root);
            uint64_t v = 0;
            bool ok = true;
            switch (root->kind) {
            case kExprAssign:
                ok = m.Read(root->right, v) && m.Assign(root->left, v);
                break;
            case kExprCall:
                ok = m.Read(root, v);
                break;
            case kExprIntrinsic:
                ok = m.Effect(root);
                break;
            case kExprPush: {
                const uint64_t bytes = root->size > 0 ? static_cast<uint64_t>(root->size) : m.Slot();
                ok = m.Read(root->left, v);
                if (ok)
                    m.Push(bytes, v);
                break;
            }
            case kExprPop: {
                const uint64_t bytes = root->size > 0 ? static_cast<uint64_t>(root->size) : m.Slot();
                ok = m.Assign(root->left, m.Pop(bytes));
                break;
            }
            case kExprReturn:
                if (root->left)
                    ok = m.Read(root->left, v);
                else
                    v = m.ReadReg(resultRegister);
                run.returned = v;
                run.finished = ok;
                run.registers = m.roots;
                return run;
            case kExprCondGoto:
                ok = m.Read(root->right, v);
                if (ok && block->successors.Count() == 2)
                    next = block->successors.Items()[v ? 0 : 1];
                break;
            default:
                ok = m.Fail("root kind");
                break;
            }
            if (!ok)
                return run;
            m.NoteWrites(root);
        }
        if (!next) {
            run.returned = m.ReadReg(resultRegister);
            run.finished = true;
            run.registers = m.roots;
            return run;
        }
        block = next;
    }
    return run;
}
