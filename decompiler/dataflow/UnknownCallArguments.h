// The register arguments of calls whose callee does not tell what it
// reads: a call through a pointer, an unresolved label, an import slot, a
// stub that jumps on through memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/GlobalAllocator.h"

class BasicBlock;
class CallingConvention;
class ExprNode;
class Proc;
class Processor;
class Statement;

// The calls and register accesses of a procedure's statement trees (those
// of its expression and if statements), found in one walk of each tree for
// the passes of the register usage that each look for them: per
// statement, in the order of the procedure's blocks (none for a missing
// block) and their statements, its call nodes, the assignments and pops
// of a register (not of memory through one) and the register nodes read,
// in pre-order, the left operand first, without looking into place nodes
// nor at the register such an assignment or pop writes.
// Beside them, the assignments of a temporary (not through memory), in
// the same order, with their statements.
struct StatementEvents {
    struct TempWrite {
        ExprNode *node;
        const Statement *statement;
    };
    // (Every entry is made by a push: the room reserved is not cleared.)
    template <typename T>
    using List = std::vector<T, UnclearedAllocator<T>>;
    using NodeList = List<ExprNode *>;
    NodeList nodes;
    List<TempWrite> tempWrites;
    List<uint32_t> starts;      // per statement: its first entry of `nodes`; one more at the end
    List<uint32_t> blockStarts; // per entry of the block list: its first statement; one more at the end
    // Per statement: its first entry of `nodes` that is a call, its start
    // of the next statement without one (found once by Collect: several
    // passes ask for each statement's first call).
    List<uint32_t> firstCalls;
    // Whether some tree holds a node that may write a register the nodes
    // above leave out: untranslated code, an intrinsic, an increment or
    // decrement, an assignment or pop of a register through memory.
    bool otherWrites = false;
    // Whether some tree holds a place node with an operand link (whose
    // operands the walk does not look into).
    bool placeOperands = false;

    void Collect(const Proc &proc);
    // Appends the calls and register writes of one tree to `out`, in the
    // order above; `stack` is the walk's room.
    // (Without `temps`, no assignments of temporaries are collected;
    // with `otherWrites` and `placeOperands`, each is set when the tree
    // holds such a node; with `firstCall`, SIZE_MAX before the walk, the
    // entry of `out` taken by the tree's first call, when it has one.)
    static void CollectTree(ExprNode *root, NodeList &out, std::vector<ExprNode *> &stack,
                            const Statement *statement = nullptr, List<TempWrite> *temps = nullptr,
                            bool *otherWrites = nullptr, bool *placeOperands = nullptr,
                            size_t *firstCall = nullptr);
    // The statement's first call (as ExprNode::FirstCall finds it); none
    // without one.
    ExprNode *FirstCall(size_t statement) const
    {
        if (statement + 1 >= starts.size() || statement >= firstCalls.size())
            return nullptr;
        const uint32_t at = firstCalls[statement];
        return at < starts[statement + 1] ? nodes[at] : nullptr;
    }
};

// Whether a call of `callee` (a call node's left operand) may read
// registers that nothing in the program describes: no symbol (a register,
// a loaded pointer), a label, a variable (an import slot), a function
// without a prototype, or a procedure without one that leaves through a
// jump to a computed place (Proc::jumpsOut).
bool CalleeInputsUnknown(const ExprNode *callee);

// The procedure a call of `callee` goes to when it is variadic under a
// convention whose callers pass the number of vector registers used
// (Proc::variadicRegisters); none otherwise.
const Proc *VariadicCallee(const ExprNode *callee);

// The procedure of the program that call node `call` names; none when it
// names anything else.
const Proc *CalledProc(const ExprNode *call);

// Whether statement tree `tree` writes the register whose root is `root`
// (an assignment or pop of it, or anything left untranslated); `call` is
// the tree's first call, none without one.
bool TreeWritesRegister(ExprNode *tree, Processor &cpu, int root, const ExprNode *&call);

// Whether procedure `known` may leave the register whose root is `root`
// other than it was: it changes it or returns in it (with `reads`, also
// when it reads it).
bool ProcTouchesRegister(const Proc &known, Processor &cpu, int root, bool reads = false);

// The constant last assigned to register `reg` (as a whole, or its low
// part) before statement `index` of `block` in the block: none
// (ExprNode::kNoConstant) after a call of a procedure that changes it or
// is not known, any other write, or when the block does not say.
int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, int reg);

// The number of vector registers the call of statement `index` of `block`
// passes: the constant last assigned to the convention's count register
// before it in the block (a call of a procedure that changes the register
// or is not known, any other write, or none found: -1).
int VectorCountBefore(const BasicBlock *block, int index, Processor &cpu, CallingConvention &cc);

// The argument registers of the convention, in order: where it places
// successive integer arguments (of `pointerSize` bytes), up to the first
// it places elsewhere; at most 16.
std::vector<int> ArgumentRegisters(CallingConvention &cc, int pointerSize);

// Whether the convention passes a first integer argument on the stack
// (the calls above then take the pushes before them, see DataFlow).
bool FirstArgumentOnStack(CallingConvention &cc, int pointerSize);

// Gives every such call that carries no arguments yet the argument
// registers of the processor's default convention that were written
// after the previous call on some path to it and not read since (a value
// read again was scratch), nor read by the callee expression (a previous
// call of a known procedure ends only the registers it reads, changes or
// returns in), with the
// convention's registers ordered before the last of them (an argument the
// caller passes on unchanged is such a register), as argument links
// marked as placed by the convention:
//   rdi = a + 1; rsi = 7; (*rax)()      (*rax)(rdi, rsi)
//   rsi = 3; f()                        f(rdi, rsi)
//   rdx = a + 1; rdi = rdx; (*rax)()    (*rax)(rdi)
//   g(); f()                            g(); f()
//   rdx = b; h(rdi); f()                f(rdi, rsi, rdx)   h uses rdi only
// A variadic procedure of the program (VariadicCallee) takes its arguments
// the same way; under a convention with a vector count, such calls take
// after the integers as many vector registers as the count says:
//   rdi = s; xmm0 = d; al = 1; printf()  printf(rdi, xmm0)
// Answers how many calls got arguments. Nothing without a default
// convention or when it places no argument in a register. `events`, when
// given, holds what StatementEvents::Collect found in the procedure.
int AddUnknownCallArguments(Proc &proc, const StatementEvents *events = nullptr);
