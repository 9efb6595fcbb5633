// CallArgumentCollector: the stack arguments of a procedure's calls. The
// pushes or stores that pass them before a call become the call's argument
// links, the caller's clean-up after it is removed or shrunk, and the byte
// counts tell how many stack arguments a callee takes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class BasicBlock;
class DataFlow;
class ExprNode;
class Function;
class Proc;
class Processor;
class Statement;
class Variable;

// The statement a call stands in and what became of it.
struct CallSite {
    ExprNode *call;
    Statement *statement;
    BasicBlock *block;
    int index;
    bool rightOfAssignment;
    bool converted;
    // Bytes of the arguments the callee removes itself when it leaves the
    // rest to the caller (a structure return on i386 System V removes the
    // hidden result address only): the caller's clean-up is the others.
    int32_t popped = 0;
};

// The collectors work on the statements of the data-flow object's
// procedure; a call whose arguments they collect goes into its
// processed-calls list and gets `converted` set on its site. Each answers
// whether it collected; when it does not, nothing has changed.
class CallArgumentCollector {
public:
    explicit CallArgumentCollector(DataFlow &dataFlow);

    // --- Byte counts ---
    // Bytes of stack arguments of the function: by its convention the
    // parameters it does not place in registers, else its own count,
    // else its parameters' sizes in whole stack slots. `base`: where the
    // first lies above the caller's stack pointer at the call.
    int32_t StackArgumentBytes(Function *function, int32_t *base = nullptr) const;
    // Bytes of one stack slot (the processor's pointer size; 4 unknown).
    int32_t SlotSize() const;
    // Where the default convention puts a procedure's first stack
    // argument above the caller's stack pointer at the call (past what
    // the call itself pushes); 0 without a convention or such a place.
    int32_t DefaultStackArgumentBase() const;
    // The stack bytes a call to a callee that takes further arguments
    // after its named ones ("...") gets: its named bytes, or more when the
    // pushes and stores since the previous call fill the slots from the
    // call's first stack argument on further.
    int32_t VariadicArgumentBytes(const CallSite &site, int32_t named, int32_t base) const;

    // --- Collectors ---
    // A call of a function that has a prototype of its name in another
    // file of the project: the prototype is copied into the function, and
    // one push before the call per parameter becomes an argument when the
    // caller's clean-up after it matches.
    bool CollectPrototypeArguments(CallSite &site, Function *function);
    // A call taking `bytes` of stack arguments: the pushes or stores next
    // to it (CollectAdjacentArguments), else the latest write into each
    // of its slots (CollectSlotArguments).
    bool CollectStackArguments(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known, Function *function);
    // A tail call (a jump to another procedure made a call and a return):
    // the callee finds its stack arguments, those past the ones its
    // convention puts in registers, in this procedure's own argument
    // slots. Each slot from the first to the last of `bytes` (the callee's
    // stack arguments, 0 when not known; where registers come first, it
    // must be known and bounds the slots) and of the slots written before
    // the call holds what the latest store put there, else this
    // procedure's own argument:
    //   _a8 = 7; _a4 = t + 1; f()     f(t + 1, 7)
    //   _a4 = _a4 + 1; g()            g(_a4 + 1, _a8)   g takes 8 bytes
    //   h()                           h(_a4)            h takes 4 bytes
    // A store whose slot something nearer the call reads, or whose value
    // reads what is written since, ends the stores taken.
    bool CollectTailCallArguments(CallSite &site, int32_t bytes, Function *function);
    // A call whose callee does not tell what it reads, on a processor
    // that passes arguments on the stack: the pushes right before it, as
    // many as the caller's clean-up after it removes (all of them when
    // no clean-up follows before anything else touches the stack);
    // without pushes, the stores into its argument slots
    // (CollectUnknownStoredArguments).
    bool CollectUnknownPushedArguments(CallSite &site);
    // A bare call of a procedure whose pop count is known (the
    // calls-parameters step): a callee that removes its arguments by its
    // declaration only gets that count; otherwise one slot per push until
    // the count is covered, when the caller's clean-up follows.
    bool CollectCalleePopArguments(CallSite &site, Proc *callee);

private:
    // A stack adjustment after a call: its statement and the constant it
    // is to add instead (0: the statement goes).
    struct Adjustment {
        int index;
        int64_t remaining;
    };
    // A push or store passing an argument: its statement, the offset of
    // its slot from the stack pointer at entry and the bytes it covers.
    struct Slot {
        int index;
        int64_t offset;
        int64_t size;
        bool store;
    };
    struct SlotLookBack;
    struct PushLookBack;
    // An argument of a tail call: the statement storing its slot, or none
    // (-1) and this procedure's own parameter passed on.
    struct TailArgument {
        int statement;
        Variable *passed;
    };
    // What a look back from a call makes of a store into a stack slot.
    enum class SlotStoreStep {
        kOther, // an assignment like any other
        kNext,  // dealt with: the look goes on
        kStop,  // the look ends
    };

    // Whether the call's arguments were collected in this step.
    bool IsProcessed(const ExprNode *call) const;
    // Gives the call its arguments: the argument statements (in argument
    // order) become its links (those in `kept` stay, the call reading
    // their slot), the stack adjustments are removed or shrunk, the call
    // goes into the processed-calls list and the site counts as converted.
    void Commit(CallSite &site, const std::vector<int> &arguments, const std::vector<Adjustment> &adjustments,
                const std::vector<int> &kept = {});
    // Removes or shrinks the stack adjustments.
    static void ApplyAdjustments(BasicBlock *block, const std::vector<Adjustment> &adjustments);
    // The statements after the call: assignments of the stack pointer
    // until one adds at least `wanted`, which is removed when it adds
    // that much, else reduced by it; false at any other statement.
    bool AdjustmentAfterCall(const CallSite &site, int64_t wanted, std::vector<Adjustment> &adjustments) const;
    // Whether the statements' stack offsets before the call hold: no
    // assignment of the stack pointer before it that is no step by a
    // constant (an alignment counts as a step with `alignOk`, a restore
    // from the frame pointer with `frameRestoreOk`).
    bool StackOffsetsHold(const CallSite &site, int sp, bool alignOk, bool frameRestoreOk) const;
    // The stack depth the entry's prologue leaves (the first statement past
    // its saves, frame pointer and allocation): slots at or above it are
    // the procedure's own frame.
    bool FrameFloor(int sp, int64_t &depth) const;

    // The pushes or stores next to the call, its clean-up right after it.
    bool CollectAdjacentArguments(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                  Function *function);
    // The stores into the outgoing area right before a call without
    // pushes, by offset; with a known callee that cleans (`cleansKnown`),
    // the caller's lowering of the stack after it goes too.
    bool AdjacentStores(const CallSite &site, int32_t bytes, bool cleansKnown, Function *function,
                        std::vector<int> &arguments, std::vector<Adjustment> &adjustments) const;
    // The caller's clean-up of `cleaned` bytes after the call: a pop of a
    // slot, an addition to the stack pointer, or the stack pointer set
    // from the frame pointer.
    bool CallerCleanUp(const CallSite &site, int64_t cleaned, std::vector<Adjustment> &adjustments) const;
    // The arguments by their stack slots: the latest push or store into
    // each slot of the argument area before the call, in the block, past
    // statements that change nothing the arguments read; a clean-up
    // shared with later calls stays where it is.
    bool CollectSlotArguments(CallSite &site, int32_t bytes, Function *function);
    // One statement `j` of that look back; false when the look fails.
    bool LookAtSlotWrite(const CallSite &site, SlotLookBack &look, int j) const;
    // A store met by that look back (into a slot or through an address).
    bool LookAtSlotStore(const CallSite &site, SlotLookBack &look, int j) const;
    // The slot a store at statement `j` of the block writes through a copy
    // of the stack pointer ("movel %sp,%d0; moveal %d0,%a1; movel %a0@,
    // %a1@; addql #4,%a1", m68k copying a structure argument): its offset
    // from the stack pointer at entry, as StoreOffset gives it.
    bool CopiedStackAddress(const BasicBlock *block, int j, const ExprNode *address, int64_t &offset,
                            int depth = 0) const;
    // A clean-up of `cleaned` bytes right after the call, when there is one.
    void CleanUpRightAfter(const CallSite &site, int64_t cleaned, std::vector<Adjustment> &adjustments) const;
    // The pops from statement `first` on that release exactly `cleaned`
    // bytes, one slot each, every one a clean-up pop: added to
    // `adjustments` (to be removed) when they do, else nothing.
    // gcc -O2 releases two pushed arguments of x86-64 with "pop %rdx;
    // pop %rcx", MSVC eight bytes of i386 with "pop ecx; pop ecx".
    bool CleanUpPops(const CallSite &site, int first, int64_t cleaned, std::vector<Adjustment> &adjustments) const;
    // Whether the statement pops one slot into a register nothing reads
    // before writing it again: the caller's clean-up of an argument it
    // pushed (gcc's "pop %eax" after a call of one argument, MSVC's "pop
    // ecx").
    bool IsCleanUpPop(Statement *statement) const;

    // The end of the entry block's prologue (pushes of registers, stack
    // adjustments, the frame pointer set): -1 for any other block.
    int PrologueEnd(const BasicBlock *block, int sp) const;
    // The pushes (and stores continuing them) before a call whose callee
    // is not known, back to the prologue's end.
    void FindUnknownCallPushes(const CallSite &site, int prologueEnd, PushLookBack &look) const;
    // One push met by that look back; false when the pushes end there.
    bool TakeUnknownCallPush(const Statement *s, int j, PushLookBack &look) const;
    // The first stack adjustment after the call that removes bytes (the
    // caller's clean-up), with what it removes; -1 for none.
    int UnknownCallCleanUp(const CallSite &site, int sp, int64_t &removed) const;
    // Turns "push v" into "t = v" for a new temporary t, which the call's
    // link then reads.
    void PinPushedValue(Statement *statement) const;
    // The same call without pushes before it: the stores into the
    // argument slots at its stack pointer, from the first slot on without
    // a gap, made since the last statement before it that touches the
    // stack (a call among them), the latest store into each slot.
    bool CollectUnknownStoredArguments(CallSite &site);

    // The stores a tail call's arguments may come from: those into the
    // slots from `first` on, nearest the call first.
    void TailCallStores(const CallSite &site, int64_t first, std::vector<Slot> &stores);
    // The tail call's arguments from `first` up to `end`; false when
    // there are none or a store is left out.
    bool TailCallArguments(int64_t first, int64_t end, const std::vector<Slot> &stores,
                           std::vector<TailArgument> &arguments) const;
    // The argument links of those arguments (the stores lose their trees).
    ExprNode *TailCallLinks(const CallSite &site, const std::vector<TailArgument> &arguments) const;

    // Looks back from the call over the assignments before it (empty
    // statements passed over, at most 64 looked at): each store into a
    // stack slot goes to `store` with its statement's index and its offset
    // from the stack pointer at entry; every other assignment goes to
    // `other`, and what it writes into `written` and `memoryWritten`. The
    // look ends at any other statement, at one that moves the stack
    // pointer and at a value with effects of its own.
    void LookBackForSlotStores(const CallSite &site, int sp, std::vector<int> &written, bool &memoryWritten,
                               const std::function<SlotStoreStep(int, ExprNode *, int64_t)> &store,
                               const std::function<void(ExprNode *)> &other);
    // Whether an argument's value may move to its call past statements
    // that write the indices `written` (and memory, with `memoryWritten`):
    // it has no effects of its own and reads none of it.
    bool MovesPast(const ExprNode *value, const std::vector<int> &written, bool memoryWritten) const;
    // Whether computing the value has effects of its own (a call, a
    // write): it cannot be carried past them.
    bool ValueHasEffects(ExprNode *value) const;
    // Records what a statement assigning `target` writes: its place's
    // index, or memory.
    void NoteWrite(const ExprNode *target, std::vector<int> &written, bool &memoryWritten) const;

    DataFlow &df_;         // whose procedure and processed calls
    Proc *proc_;           // the procedure analysed; may be none
    Processor *processor_; // of the procedure's file; may be none
};
