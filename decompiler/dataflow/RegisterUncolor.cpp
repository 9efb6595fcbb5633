// Register uncoloring, part one: the scan of the procedure, the parameter
// copies, the driver, a register's reference list, its clean-up and its
// trace dump. The webs themselves are numbered, joined and renamed in
// RegisterWebs.cpp.
//
// A register carries unrelated values over a procedure's life; each web
// (the writes and the reads they reach) becomes a temporary of its own:
//   eax = 1; f(eax); eax = 2; g(eax)  =>  t1 = 1; f(t1); t2 = 2; g(t2)
// Only registers that no other register contains are split. A part read
// from a renamed web is read out of its temporary ("(unsigned char)(t >>
// 8)" for x86's ah); a part written keeps the register whole. A web keeps
// the register's name when it holds the value the register has on entry, a
// value a call or an assembly statement leaves in it, or a read that names
// no node (a call's register input, a bare return, assembly).
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "decompiler/dataflow/RegisterUncolor.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// A location node on a register, not a memory reference through it.
bool IsPlainRegisterNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocRegister && !(node->payload.location->flags & kLocMemory);
}

// The register written by the statement's root: the destination of an
// assignment or pop; none otherwise.
ExprNode *RootWriteNode(ExprNode *root)
{
    if (root && (root->kind == kExprAssign || root->kind == kExprPop) && root->left != root &&
        IsPlainRegisterNode(root->left))
        return root->left;
    return nullptr;
}

// A load of an import slot ("__imp__NAME", under casts and one address-of)
// or the imported function it already became.
bool LoadsImportSlot(const ExprNode *value)
{
    if (value && value->kind == kExprSymbol && value->payload.symbol)
        return value->payload.symbol->kind == kSymFunction;
    if (!value || value->kind != kExprDeref || value->left == value)
        return false;
    const ExprNode *operand = value->left;
    for (int guard = 0; operand && guard < 8; ++guard) {
        if (operand->kind != kExprCast && operand->kind != kExprAddressOf)
            break;
        operand = operand->left != operand ? operand->left : nullptr;
    }
    if (!operand || operand->kind != kExprSymbol || !operand->payload.symbol)
        return false;
    const char *name = operand->payload.symbol->NameText();
    return name && std::strncmp(name, "__imp__", 7) == 0;
}

// The register a call goes through (under dereferences and casts); none
// for a call of a symbol.
const ExprNode *CalleeRegister(const ExprNode *call)
{
    const ExprNode *callee = call->left != call ? call->left : nullptr;
    for (int guard = 0; callee && guard < 8; ++guard) {
        if (IsPlainRegisterNode(callee))
            return callee;
        if (callee->kind != kExprDeref && callee->kind != kExprCast)
            return nullptr;
        callee = callee->left != callee ? callee->left : nullptr;
    }
    return nullptr;
}

// Calls `visit` for each leading register parameter's register number.
template <typename Visit>
void LeadingRegisterParams(const GrowableArray<Variable *> &params, Visit visit)
{
    for (Variable *param : params) {
        const VarLocation *first = param && !param->locations.IsEmpty() ? param->locations.Items()[0] : nullptr;
        if (!first || !first->location || first->location->kind != kLocRegister)
            return;
        visit(static_cast<int>(first->location->reg));
    }
}

} // namespace

// --- The scan ---

RegisterScan::RegisterScan(Proc &proc, Processor *cpu) : proc_(proc), cpu_(cpu)
{
    nRegs = cpu ? std::max(cpu->GetRegisterCount(), 0) : 0;
    roots_.resize(static_cast<size_t>(nRegs));
    for (int r = 0; r < nRegs; ++r) {
        int root = cpu->GetRootRegister(r);
        roots_[static_cast<size_t>(r)] = root >= 0 && root < nRegs ? root : r;
    }
    unsafe.assign(static_cast<size_t>(nRegs), 0);
    importLoads_.assign(static_cast<size_t>(nRegs), 0);
    callsThrough_.assign(static_cast<size_t>(nRegs), 0);
    sharedReads.assign(static_cast<size_t>(nRegs), {});
}

void RegisterScan::ScanProcedure(const std::unordered_set<const Statement *> *paramCopies)
{
    Proc &proc = proc_;
    byRegister.assign(static_cast<size_t>(nRegs), {});
    const int blockCount = proc.Analysis().blocks.Count();
    controlByBlock.resize(static_cast<size_t>(blockCount));

    std::unordered_map<int, int> byNumber; // label number -> block position (the first)
    std::unordered_map<const BasicBlock *, int> position;
    for (int b = 0; b < blockCount; ++b)
        if (BasicBlock *block = proc.Analysis().blocks.Items()[b]) {
            byNumber.emplace(block->number, b);
            position.emplace(block, b);
        }
    // The block position a jump target names: a label of a block, or the
    // procedure itself (its entry); -1 for anything else.
    auto targetBlock = [&](const ExprNode *target) -> int {
        if (!target)
            return -1;
        if (target->kind == kExprLabel) {
            auto at = byNumber.find(target->payload.label);
            return at == byNumber.end() ? -1 : at->second;
        }
        if (target->kind == kExprSymbol && target->payload.symbol == &proc)
            return blockCount > 0 ? 0 : -1;
        return -1;
    };

    std::vector<uint16_t> flags(static_cast<size_t>(nRegs), 0);
    std::vector<int> touched;
    for (int b = 0; b < blockCount; ++b) {
        BasicBlock *block = proc.Analysis().blocks.Items()[b];
        if (!block)
            continue;
        bool fallsThrough = true;
        bool afterCall = false;
        for (Statement *s : block->statements) {
            if (!s)
                continue;
            if (s->kind == kStmtAssembly && s->expr) {
                // An instruction left as assembly text may read and write
                // any register under its own name: every web that reaches
                // it, and the one it starts, keeps the register.
                onlyExpressions = false;
                fallsThrough = true;
                afterCall = false;
                ScannedStatement entry;
                entry.block = block;
                entry.statement = s;
                entry.blockIndex = b;
                entry.rootKind = kExprAssembly;
                const int32_t index = static_cast<int32_t>(entries.size());
                entries.push_back(entry);
                std::vector<uint8_t> named;
                const bool known = AssemblyRegisters(s, named);
                for (int r = 0; r < nRegs; ++r)
                    if (Root(r) == r && (!known || named[static_cast<size_t>(r)]))
                        byRegister[static_cast<size_t>(r)].push_back(
                            {index, static_cast<uint16_t>(kRefRead | kRefWrite | kRefKeepUse | kRefKeepDef)});
                continue;
            }
            if (s->kind != kStmtExpression) {
                // Nested statements hide their flow from the reference list.
                if (s->kind != kStmtNone && s->kind != kStmtComment)
                    splittable = onlyExpressions = false;
                continue;
            }
            ExprNode *root = s->expr ? s->expr->root : nullptr;
            if (!root)
                continue;
            ScannedStatement entry;
            entry.block = block;
            entry.statement = s;
            entry.blockIndex = b;
            entry.rootKind = static_cast<uint8_t>(root->kind < 256 ? root->kind : 0);
            entry.paramCopy = paramCopies && paramCopies->count(s) != 0;
            fallsThrough = true;
            if (root->kind == kExprReturn) {
                entry.control = kRefJump;
                fallsThrough = false;
            } else if (root->kind == kExprGoto || root->kind == kExprCondGoto) {
                entry.control = kRefJump;
                entry.firstTarget = static_cast<int32_t>(targets.size());
                if (root->kind == kExprCondGoto) {
                    int t = targetBlock(root->payload.target);
                    if (t < 0)
                        splittable = false;
                    else
                        targets.push_back(t);
                } else if (root->right && root->right != root) {
                    // A jump table: the targets chained through their right operands.
                    NodeSet seen;
                    for (const ExprNode *t = root->right; t && seen.Insert(t); t = t->right) {
                        int position = targetBlock(t);
                        if (position < 0)
                            splittable = false;
                        else
                            targets.push_back(position);
                    }
                    fallsThrough = false;
                } else {
                    int t = targetBlock(root->left);
                    if (t < 0)
                        splittable = false;
                    else
                        targets.push_back(t);
                    fallsThrough = false;
                }
                entry.targetCount = static_cast<int32_t>(targets.size()) - entry.firstTarget;
            }
            const int32_t index = static_cast<int32_t>(entries.size());
            ScanTree(root, flags, touched, index);
            // A pop right after a call is the caller's clean-up of the
            // argument slot: the call's argument collection knows it by
            // its register, which therefore stays.
            if (afterCall && root->kind == kExprPop && root->left != root && IsPlainRegisterNode(root->left)) {
                const int r = Root(root->left->payload.location->reg);
                if (r >= 0 && r < nRegs && flags[static_cast<size_t>(r)])
                    flags[static_cast<size_t>(r)] |= kRefKeepDef;
            }
            afterCall = root->kind == kExprCall ||
                        (root->kind == kExprAssign && root->right && root->right->kind == kExprCall);
            if (!entry.control && touched.empty())
                continue;
            entries.push_back(entry);
            for (int r : touched) {
                byRegister[static_cast<size_t>(r)].push_back({index, flags[static_cast<size_t>(r)]});
                flags[static_cast<size_t>(r)] = 0;
            }
            touched.clear();
            if (entry.control)
                controlByBlock[static_cast<size_t>(b)].push_back(index);
        }
        // The reference list falls from a block into the next one of the
        // list: a block that falls anywhere else (code a tail jump brought
        // in from below the entry, say) ends in a jump there that no
        // statement makes, with no statement of its own.
        if (fallsThrough && !block->successors.IsEmpty()) {
            BasicBlock *next = b + 1 < blockCount ? proc.Analysis().blocks.Items()[b + 1] : nullptr;
            BasicBlock *falls = block->successors.Items()[block->successors.Count() - 1];
            if (falls != next) {
                auto at = falls ? position.find(falls) : position.end();
                if (at == position.end()) {
                    splittable = false;
                } else {
                    ScannedStatement jump;
                    jump.block = block;
                    jump.blockIndex = b;
                    jump.control = kRefJump;
                    jump.rootKind = kExprGoto;
                    jump.firstTarget = static_cast<int32_t>(targets.size());
                    jump.targetCount = 1;
                    targets.push_back(at->second);
                    controlByBlock[static_cast<size_t>(b)].push_back(static_cast<int32_t>(entries.size()));
                    entries.push_back(jump);
                }
            }
        }
    }
    registerNodes_.Clear();
    // The data flow carries an imported function loaded into a register
    // across the calls made through it, which a split at each call would
    // cut. A load no call goes through (its calls already name the
    // function) is an ordinary value.
    for (int r = 0; r < nRegs; ++r)
        if (importLoads_[static_cast<size_t>(r)] && callsThrough_[static_cast<size_t>(r)])
            MarkUnsafe(r);
}

namespace {

// x86 instructions whose registers are all named in their text (besides
// the flags and, for the x87 ones, the floating-point stack): no string
// instruction, no implicit accumulator. (The string form of movsd is not
// told from the SSE one by its name: neither is taken.)
bool NamesAllItsRegisters(const std::string &mnemonic)
{
    static const char *const kExplicit[] = {
        "adc", "sbb", "shld", "shrd", "bsf", "bsr", "bt", "btc", "btr", "bts", "bswap", "popcnt", "lzcnt",
        "tzcnt", "rol", "ror", "rcl", "rcr", "sar", "shl", "shr", "sal", "wait", "fwait", "xchg", "xadd",
        "movupd", "movapd", "movups", "movaps", "xorpd", "xorps", "andpd", "andps", "orpd", "orps", "pxor",
        "punpckldq", "punpcklqdq", "unpcklpd", "unpcklps",
    };
    for (const char *name : kExplicit)
        if (mnemonic == name)
            return true;
    // cmovCC, setCC; the x87 instructions (fnstsw and fstsw name ax).
    return mnemonic.compare(0, 4, "cmov") == 0 || mnemonic.compare(0, 3, "set") == 0 ||
           (mnemonic.size() > 1 && mnemonic[0] == 'f');
}

} // namespace

bool RegisterScan::AssemblyRegisters(const Statement *s, std::vector<uint8_t> &named) const
{
    named.assign(static_cast<size_t>(nRegs), 0);
    const char *processor = cpu_ ? cpu_->name.Text() : nullptr;
    BinaryFile *file = proc_.file;
    const ExprNode *root = s && s->expr ? s->expr->root : nullptr;
    if (!processor || std::strncmp(processor, "x86", 3) != 0 || !file || !root)
        return false;
    const Address at = root->kind == kExprAssembly ? Address(root->payload.address) : s->address;
    Section *section = file->FindSectionByAddress(at);
    if (!section || !section->ContainsAddress(at) || !file->Seek(section->FileOffsetOf(at)))
        return false;
    Instruction insn;
    insn.address = at;
    insn.mode = cpu_->pointerSize == 8 ? 64 : 32;
    const int length = std::min(std::max(cpu_->GetMaxInsnLength(), 1), static_cast<int>(Instruction::kByteCount));
    file->Read(insn.bytes, static_cast<uint32_t>(length));
    cpu_->DecodeInsn(insn); // (its answer tells a jump, not success)
    insn.text[Instruction::kTextSize - 1] = '\0';
    // The words of the text: the mnemonic, then register names, numbers
    // and size words.
    std::vector<std::string> words;
    std::string word;
    for (const char *c = insn.text;; ++c) {
        if (*c && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_')) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            continue;
        }
        if (!word.empty())
            words.push_back(word);
        word.clear();
        if (!*c)
            break;
    }
    // The multiplications and divisions also read and write the
    // accumulator and the data register, named or not.
    const bool multiplies = !words.empty() && (words[0] == "mul" || words[0] == "imul" || words[0] == "div" ||
                                               words[0] == "idiv");
    if (words.empty() || (!multiplies && !NamesAllItsRegisters(words[0])))
        return false;
    const bool x87 = words[0][0] == 'f' || words[0] == "wait" || words[0] == "fwait";
    auto mark = [&](int number) {
        const int r = Root(number);
        if (r >= 0 && r < nRegs)
            named[static_cast<size_t>(r)] = 1;
    };
    for (int r = 0; r < nRegs; ++r) {
        const Register *reg = cpu_->GetRegister(r);
        const char *name = reg ? reg->name.Text() : nullptr;
        if (!reg || !name)
            continue;
        if ((reg->flags & kRegFlags) || (x87 && name[0] == 'f' && name[1] == 'p' && name[2] >= '0' && name[2] <= '7'))
            mark(r);
        for (size_t w = 1; w < words.size(); ++w)
            if (words[w] == name)
                mark(r);
        if (multiplies && (std::strcmp(name, "eax") == 0 || std::strcmp(name, "edx") == 0 ||
                           std::strcmp(name, "rax") == 0 || std::strcmp(name, "rdx") == 0))
            mark(r);
    }
    return true;
}

int RegisterScan::Root(int number) const
{
    return number >= 0 && number < nRegs ? roots_[static_cast<size_t>(number)] : number;
}

bool RegisterScan::HoldsWholeRoot(int number) const
{
    if (!cpu_ || number < 0 || number >= nRegs)
        return false;
    const Register *reg = cpu_->GetRegister(number);
    const Register *root = reg ? reg->alias : nullptr;
    return root && (reg->flags & kRegZeroExtends) && root->number == Root(number) &&
           reg->bitOffset + reg->width == root->width;
}

bool RegisterScan::IsWritablePart(int number) const
{
    if (!cpu_ || number < 0 || number >= nRegs)
        return false;
    const Register *reg = cpu_->GetRegister(number);
    const Register *root = cpu_->GetRegister(Root(number));
    if (!reg || !root || reg == root || root->width > 64)
        return false;
    const int width = reg->width;
    const int low = RegisterLowBit(reg);
    return (width == 8 || width == 16 || width == 32) && low >= 0 && low % 8 == 0 &&
           low + width <= static_cast<int>(root->width);
}

void RegisterScan::MarkUnsafe(int number)
{
    int root = Root(number);
    if (root >= 0 && root < nRegs)
        unsafe[static_cast<size_t>(root)] = 1;
}

void RegisterScan::Add(int root, uint16_t flags, std::vector<uint16_t> &out, std::vector<int> &touched)
{
    if (root < 0 || root >= nRegs)
        return;
    uint16_t &f = out[static_cast<size_t>(root)];
    if (!f)
        touched.push_back(root);
    f |= flags;
}

void RegisterScan::ScanCall(const ExprNode *call, std::vector<uint16_t> &out, std::vector<int> &touched)
{
    const ExprNode *callee = call->left != call ? call->left : nullptr;
    Symbol *symbol = callee && callee->kind == kExprSymbol ? callee->payload.symbol : nullptr;
    Proc *target = symbol && symbol->kind == kSymProc ? dynamic_cast<Proc *>(symbol) : nullptr;
    auto keepRead = [&](int number) { Add(Root(number), kRefRead | kRefKeepUse, out, touched); };
    if (target && nRegs > 0) {
        BitSet set(static_cast<uint32_t>(nRegs));
        target->GetInputRegs(set);
        for (int r = 0; r < nRegs; ++r)
            if (set.Test(static_cast<uint32_t>(r)))
                keepRead(r);
        LeadingRegisterParams(target->Params(), keepRead);
        // It writes what it changes and what it returns in (a register it
        // reads first and returns in is an output, not changed).
        target->GetChangedRegs(set);
        BitSet outputs(static_cast<uint32_t>(nRegs));
        target->GetOutputRegs(outputs);
        set.UnionWith(outputs);
        for (int r = 0; r < nRegs; ++r)
            if (set.Test(static_cast<uint32_t>(r)))
                Add(Root(r), kRefWrite | kRefKeepDef, out, touched);
        return;
    }
    const Function *function = symbol && symbol->kind == kSymFunction ? static_cast<Function *>(symbol) : nullptr;
    if (function) {
        // A parameter register the argument chain already names is read
        // through that node, which is renamed with its web; only one the
        // chain leaves out is read by the call itself.
        std::vector<int> passed;
        NodeSet seen;
        const ExprNode *link = call->right != call ? call->right : nullptr;
        for (; link && link->kind == kExprSequence && seen.Insert(link); link = link->right != link ? link->right : nullptr)
            if (link->left != link && IsPlainRegisterNode(link->left))
                passed.push_back(Root(link->left->payload.location->reg));
        LeadingRegisterParams(function->parameters, [&](int number) {
            if (std::find(passed.begin(), passed.end(), Root(number)) == passed.end())
                keepRead(number);
        });
    }
    // A declared function of the program's own code changes what its
    // procedure does.
    if (const Proc *own = Proc::Describing(function, proc_.file); own && nRegs > 0) {
        BitSet changed(static_cast<uint32_t>(nRegs));
        own->GetChangedRegs(changed);
        BitSet outputs(static_cast<uint32_t>(nRegs));
        own->GetOutputRegs(outputs);
        changed.UnionWith(outputs);
        for (int r = 0; r < nRegs; ++r)
            if (changed.Test(static_cast<uint32_t>(r)))
                Add(Root(r), kRefWrite | kRefKeepDef, out, touched);
        return;
    }
    // A callee whose registers are not known changes those of its own
    // convention, else of the processor's default one; any of them on a
    // processor without one.
    const CallingConvention *cc = function && function->convention && function->convention->changedRegs
                                      ? function->convention
                                      : cpu_ ? cpu_->GetDefaultCallingConvention(proc_.file) : nullptr;
    if (cc && cc->changedRegs && nRegs > 0) {
        BitSet changed(static_cast<uint32_t>(nRegs));
        cc->GetChangedRegisters(changed);
        if (const Proc *described = DescribedProc(function, proc_.file))
            DropUntouchedRegisters(*described, changed);
        BitSet outputs(static_cast<uint32_t>(nRegs));
        cc->GetOutputRegisters(outputs);
        changed.UnionWith(outputs);
        for (int r = 0; r < nRegs; ++r)
            if (changed.Test(static_cast<uint32_t>(r)))
                Add(Root(r), kRefWrite | kRefKeepDef, out, touched);
        return;
    }
    for (int r = 0; r < nRegs; ++r)
        if (Root(r) == r)
            Add(r, kRefWrite | kRefKeepDef, out, touched);
}

void RegisterScan::ScanTree(ExprNode *root, std::vector<uint16_t> &out, std::vector<int> &touched, int entry)
{
    if (!root)
        return;
    // A register node met in two statements takes one name for both: a
    // node written in one of them cannot be split; one read in both is
    // noted, and the register is split only when both reads fall in one
    // web (as with the dead copies the propagation of temporaries leaves
    // beside the statement that took their value).
    auto noteNode = [&](const ExprNode *node, int reg, bool write) {
        if (entry < 0)
            return;
        const auto inserted = registerNodes_.Insert(node, std::make_pair(static_cast<int32_t>(entry), write));
        const std::pair<int32_t, bool> first = *inserted.first;
        if (inserted.second || first.first == entry)
            return;
        const int root = Root(reg);
        if (write || first.second || root < 0 || root >= nRegs)
            MarkUnsafe(reg);
        else
            sharedReads[static_cast<size_t>(root)].emplace_back(first.first, entry);
    };
    ExprNode *writeNode = RootWriteNode(root);
    ExprNode *walkFrom = root;
    int writeRoot = -1;
    if (writeNode) {
        int reg = writeNode->payload.location->reg;
        if (reg < nRegs) {
            writeRoot = Root(reg);
            const bool narrow = writeRoot != reg;
            uint16_t write = narrow ? kRefWrite | kRefNarrowWrite : kRefWrite;
            if (narrow && !HoldsWholeRoot(reg)) {
                // A part written alone keeps the rest of the register: the
                // statement reads it. A call in the value would change the
                // rest before the part is written.
                const bool value = root->kind == kExprAssign && root->right && root->right != root;
                if (value && IsWritablePart(reg) && !ExprNode::FirstCall(root->right))
                    write = kRefWrite | kRefRead | kRefPartWrite;
                else
                    MarkUnsafe(reg);
            }
            Add(writeRoot, write, out, touched);
            noteNode(writeNode, reg, true);
            if (root->kind == kExprAssign && LoadsImportSlot(root->right))
                importLoads_[static_cast<size_t>(writeRoot)] = 1;
        }
        // The rest of the statement is the assigned value (a pop has none).
        walkFrom = root->kind == kExprAssign && root->right && root->right != root ? root->right : nullptr;
    }
    if (root->kind == kExprReturn) {
        // A bare return reads the procedure's outputs without a node to
        // rename; one with a value reads what its value names. The result
        // register of a procedure whose callers read no result is no
        // output: its value at the end joins no web of the body.
        const bool bare = !root->left || root->left == root;
        const uint16_t read = kRefRead | kRefKeepUse;
        if (bare && nRegs > 0) {
            BitSet outputs(static_cast<uint32_t>(nRegs));
            proc_.GetOwnOutputRegs(outputs);
            for (int r = 0; r < nRegs; ++r)
                if (outputs.Test(static_cast<uint32_t>(r)))
                    Add(Root(r), read, out, touched);
        }
    }
    ExprNode::VisitPreOrder(walkFrom, [&](ExprNode *n) {
        if (n == writeNode) {
            // One node both read and written.
            MarkUnsafe(writeRoot);
            return ExprNode::Walk::kSkip;
        }
        switch (n->kind) {
        case kExprLocation: {
            const Location *loc = n->payload.location;
            if (!loc || loc->reg >= nRegs)
                return ExprNode::Walk::kSkip;
            if (loc->kind == kLocRegister) {
                int r = Root(loc->reg);
                const bool narrow = r != loc->reg;
                // A part the writes do not fill whole is read out of the
                // web's value when it is renamed.
                const uint16_t part = !narrow ? 0 : HoldsWholeRoot(loc->reg) ? kRefNarrowRead : kRefPartRead;
                Add(r, static_cast<uint16_t>(kRefRead | part), out, touched);
                noteNode(n, r, false);
            } else if (loc->kind == kLocRegOffset) {
                MarkUnsafe(loc->reg);
            }
            return ExprNode::Walk::kSkip;
        }
        case kExprParamLocation: // the parameter's incoming value: never renamed
        case kExprTemp:
        case kExprLabel:
        case kExprSymbol:
        case kExprConstant:
            return ExprNode::Walk::kSkip;
        case kExprAssign:
        case kExprPop:
            // A register written inside a statement: its write cannot be
            // ordered against the statement's other references.
            if (n->left != n && IsPlainRegisterNode(n->left))
                MarkUnsafe(n->left->payload.location->reg);
            return ExprNode::Walk::kDescend;
        case kExprCall:
            // Its operands are read as well (a symbol callee names none).
            ScanCall(n, out, touched);
            if (const ExprNode *through = CalleeRegister(n))
                if (through->payload.location->reg < nRegs)
                    callsThrough_[static_cast<size_t>(Root(through->payload.location->reg))] = 1;
            return ExprNode::Walk::kDescend;
        default:
            // A goto's targets (labels, the procedure, places outside it)
            // name no register; a computed target is read.
            return ExprNode::Walk::kDescend;
        }
    });
    // A call inside "reg = f()" changes reg before the assignment writes it.
    if (writeRoot >= 0)
        out[static_cast<size_t>(writeRoot)] &= static_cast<uint16_t>(~kRefKeepDef);
}

// --- The driver ---

int DataFlow::UncolorRegisters()
{
    if (!proc || !processor_)
        return 0;
    // New temporaries are numbered above every one the statements hold,
    // whatever the procedure noted.
    if (hasTemps_ && highTemp_ > proc->Analysis().maxTemp)
        proc->Analysis().maxTemp = highTemp_ < INT32_MAX ? static_cast<int32_t>(highTemp_) : INT32_MAX;
    return RegisterUncolorer(*proc, *processor_).Run();
}

int RegisterUncolorer::Run()
{
    prototype_ = !proc_.inferring && DescribedByPrototype(proc_);
    AddParameterCopies();
    scan_.ScanProcedure(&paramCopies_);
    int split = 0;
    if (scan_.splittable) {
        const int sp = scan_.Root(cpu_.GetSPRegister());
        for (int r = 0; r < scan_.nRegs; ++r)
            if (r != sp && scan_.IsRoot(r))
                split += UncolorRegister(r);
    }
    DropIdentityCopies();
    proc_.TraceDump("------- Output from Register Uncoloring --------\n");
    return split;
}

void RegisterUncolorer::AddParameterCopies()
{
    BasicBlock *entry = !proc_.Analysis().blocks.IsEmpty() ? proc_.Analysis().blocks.Items()[0] : nullptr;
    if (!entry)
        return;
    for (Variable *param : proc_.Params()) {
        const VarLocation *first = param && !param->locations.IsEmpty() ? param->locations.Items()[0] : nullptr;
        Location *place = first ? first->location : nullptr;
        if (!place || place->kind != kLocRegister)
            continue;
        ExprNode *target = proc_.NewExprNode(kExprLocation);
        target->payload.location = place->CopyTo(proc_.NewLocation(kLocRegister));
        target->size = place->size;
        ExprNode *incoming = proc_.NewExprNode(kExprParamLocation);
        incoming->payload.location = place;
        incoming->size = place->size;
        ExprNode *assign = proc_.NewExprNode(kExprAssign);
        assign->left = target;
        assign->right = incoming;
        assign->size = place->size;
        Statement *copy = proc_.NewStatement(kStmtExpression);
        copy->address = proc_.Entry();
        copy->expr = proc_.NewExprTree(assign);
        entry->statements.InsertAt(0, copy);
        paramCopies_.insert(copy);
    }
}

// A parameter copy whose register kept its name assigns the register its
// own incoming value: it does nothing and would print as "r = r".
void RegisterUncolorer::DropIdentityCopies()
{
    for (const Statement *copy : paramCopies_) {
        ExprTree *tree = copy ? copy->expr : nullptr;
        ExprNode *root = tree ? tree->root : nullptr;
        if (!root || root->kind != kExprAssign || !IsPlainRegisterNode(root->left) || !root->right ||
            root->right->kind != kExprParamLocation || !root->right->payload.location)
            continue;
        if (root->left->payload.location->reg == root->right->payload.location->reg)
            tree->root = nullptr;
    }
}

int RegisterUncolorer::UncolorRegister(int reg)
{
    if (reg < 0 || reg >= scan_.nRegs)
        return 0;
    // A register nothing refers to has no web to split: unless its
    // references are traced, its pass is skipped.
    if (scan_.byRegister[static_cast<size_t>(reg)].empty() && !IsTracing())
        return 0;
    // Nor has a register whose every write keeps it (a call's): each web
    // it could have keeps its name, so the renaming would change nothing.
    if (!IsTracing() && KeepsEveryWeb(reg))
        return 0;
    CollectRegisterRefs(reg);
    DumpRegisterRefs("Found register references\n");
    if (scan_.unsafe[static_cast<size_t>(reg)] || scan_.byRegister[static_cast<size_t>(reg)].empty())
        return 0;
    CleanupJumps();
    webCounter_ = 1;
    joins_.clear();
    visited_.Clear();
    PrepareVisitedLabels();
    if (!refs_.empty())
        NumberRegisterWebs(0, 1);
    visited_.Clear();
    DumpRegisterRefs("After DFOtraversal\n");
    JoinRegisterWebs();
    namedWeb_ = NamePrototypeParameterWeb(reg);
    return RenameRegisterWebs(reg);
}

// Every web starts at the entry (web 1, kept) or at a write; the webs that
// joining merges are named after the lowest, which is one of those, and
// that write still carries it. With every write flagged kRefKeepDef, each
// web in use keeps the register whatever reads it, so no web is renamed
// and RenameRegisterWebs answers 0 (the steps before its answer only add
// webs that keep the register). A parameter copy is left out, as a
// prototype may name its web.
bool RegisterUncolorer::KeepsEveryWeb(int reg) const
{
    for (const RegisterAccess &access : scan_.byRegister[static_cast<size_t>(reg)]) {
        if (((access.flags & kRefWrite) && !(access.flags & kRefKeepDef)) ||
            scan_.entries[static_cast<size_t>(access.entry)].paramCopy)
            return false;
    }
    return true;
}

int32_t RegisterUncolorer::NamePrototypeParameterWeb(int reg)
{
    if (!prototype_)
        return 0;
    Variable *parameter = PrototypeRegisterParameter(proc_, reg);
    if (!parameter)
        return 0;
    // The web the parameter copy starts.
    int32_t web = 0;
    for (const RegRef &ref : Accesses())
        if ((ref.flags & kRefWrite) && ref.entry >= 0 && scan_.entries[static_cast<size_t>(ref.entry)].paramCopy)
            web = ref.defWeb;
    if (web <= 0)
        return 0;
    // Only a value the code never writes again, read through nodes of the
    // register itself, is the parameter throughout.
    std::vector<ExprNode *> nodes;
    for (const RegRef &ref : Accesses()) {
        const bool copy = ref.entry >= 0 && scan_.entries[static_cast<size_t>(ref.entry)].paramCopy;
        if ((ref.flags & kRefWrite) && ref.defWeb == web && !copy)
            return 0;
        if (!(ref.flags & kRefRead) || ref.useWeb != web)
            continue;
        if (ref.flags & kRefPartWrite)
            return 0;
        bool plain = true;
        ExprNode::VisitPreOrder(ReadPart(ref), [&](ExprNode *n) {
            if (!plain || n->kind == kExprParamLocation)
                return ExprNode::Walk::kSkip;
            if (n->kind != kExprLocation)
                return ExprNode::Walk::kDescend;
            const Location *loc = n->payload.location;
            if (!loc || (loc->kind != kLocRegister && loc->kind != kLocRegOffset) || scan_.Root(loc->reg) != reg)
                return ExprNode::Walk::kSkip;
            if (loc->kind != kLocRegister || (loc->flags & kLocMemory))
                plain = false;
            else
                nodes.push_back(n);
            return ExprNode::Walk::kSkip;
        });
        if (!plain)
            return 0;
    }
    if (nodes.empty())
        return 0;
    for (ExprNode *n : nodes) {
        const int16_t size = n->size;
        n->Init(kExprSymbol);
        n->payload.symbol = parameter;
        n->size = size;
        n->type = parameter->type;
    }
    return web;
}

void RegisterUncolorer::MakeControlRefs()
{
    const RegisterScan &scan = scan_;
    controlRefs_.clear();
    controlPos_.assign(scan.entries.size(), 0);
    const int blockCount = static_cast<int>(scan.controlByBlock.size());
    size_t entry = 0;
    for (int b = 0; b < blockCount; ++b) {
        RegRef label;
        label.block = proc_.Analysis().blocks.Items()[b];
        label.flags = kRefLabel;
        label.blockIndex = b;
        controlRefs_.push_back(label);
        for (; entry < scan.entries.size() && scan.entries[entry].blockIndex == b; ++entry) {
            const ScannedStatement &s = scan.entries[entry];
            controlPos_[entry] = static_cast<int32_t>(controlRefs_.size());
            if (!s.control)
                continue;
            RegRef jump;
            jump.block = s.block;
            jump.statement = s.statement;
            jump.tree = s.statement ? s.statement->expr : nullptr;
            jump.flags = kRefJump;
            jump.entry = static_cast<int32_t>(entry);
            jump.blockIndex = s.blockIndex;
            controlRefs_.push_back(jump);
        }
    }
}

void RegisterUncolorer::CollectRegisterRefs(int reg)
{
    refs_.clear();
    const RegisterScan &scan = scan_;
    if (reg < 0 || reg >= scan.nRegs)
        return;
    if (!controlRefsMade_) {
        MakeControlRefs();
        controlRefsMade_ = true;
    }
    const std::vector<RegisterAccess> &accesses = scan.byRegister[static_cast<size_t>(reg)];
    auto emit = [&](int32_t entry, uint16_t flags) {
        const ScannedStatement &s = scan.entries[static_cast<size_t>(entry)];
        RegRef ref;
        ref.block = s.block;
        ref.statement = s.statement;
        ref.tree = s.statement ? s.statement->expr : nullptr;
        ref.reg = static_cast<int16_t>(reg);
        ref.flags = flags;
        ref.entry = entry;
        ref.blockIndex = s.blockIndex;
        refs_.push_back(ref);
    };
    size_t cursor = 0;
    // The parameter copies stand before the entry label: a jump back to
    // the entry does not run them again.
    if (!controlRefs_.empty())
        for (; cursor < accesses.size() && scan.entries[static_cast<size_t>(accesses[cursor].entry)].paramCopy;
             ++cursor)
            emit(accesses[cursor].entry, accesses[cursor].flags);
    // The labels and jumps between one access and the next go over as they
    // are; an access that jumps takes the place of its jump.
    size_t done = 0;
    for (; cursor < accesses.size(); ++cursor) {
        const int32_t entry = accesses[cursor].entry;
        const size_t at = static_cast<size_t>(controlPos_[static_cast<size_t>(entry)]);
        refs_.insert(refs_.end(), controlRefs_.begin() + static_cast<std::ptrdiff_t>(done),
                     controlRefs_.begin() + static_cast<std::ptrdiff_t>(at));
        if (scan.entries[static_cast<size_t>(entry)].control) {
            emit(entry, static_cast<uint16_t>(accesses[cursor].flags | kRefJump));
            done = at + 1;
        } else {
            emit(entry, accesses[cursor].flags);
            done = at;
        }
    }
    refs_.insert(refs_.end(), controlRefs_.begin() + static_cast<std::ptrdiff_t>(done), controlRefs_.end());
}

namespace {

bool IsReturnRef(const RegRef &ref, const RegisterScan &scan)
{
    return ref.entry >= 0 && (ref.flags & kRefJump) &&
           scan.entries[static_cast<size_t>(ref.entry)].rootKind == kExprReturn;
}

// Takes the jump out of a reference: a reference that also reads or writes
// stays, the others go (marked by clearing all flags).
void DropJump(RegRef &ref)
{
    ref.flags = (ref.flags & (kRefRead | kRefWrite)) ? static_cast<uint16_t>(ref.flags & ~kRefJump) : 0;
}

// Removes the references whose flags were cleared; whether any went.
bool Compact(std::vector<RegRef> &refs)
{
    auto end = std::remove_if(refs.begin(), refs.end(), [](const RegRef &r) { return r.flags == 0; });
    bool removed = end != refs.end();
    refs.erase(end, refs.end());
    return removed;
}

} // namespace

// Clean-up of the reference list before the webs are numbered:
//   1. returns and jumps before the first label go;
//   2. a jump directly followed by labels, one of them its only target,
//      goes (falling through reaches the same place).
// A jump back to the entry label stays: the parameter copies stand before
// that label, so the walk follows the loop without running them again.
void RegisterUncolorer::CleanupJumps()
{
    std::vector<RegRef> &refs = refs_;
    const RegisterScan &scan = scan_;
    bool changed = false;
    for (RegRef &ref : refs) {
        if (ref.flags & kRefLabel)
            break;
        if (ref.flags & kRefJump) {
            DropJump(ref);
            changed = true;
        }
    }
    if (changed && Compact(refs))
        DumpRegisterRefs("------- After Remove Jumps To Entry Label --------\n");
    changed = false;
    for (size_t i = 0; i < refs.size(); ++i) {
        RegRef &ref = refs[i];
        if (!(ref.flags & kRefJump) || IsReturnRef(ref, scan))
            continue;
        const ScannedStatement &s = scan.entries[static_cast<size_t>(ref.entry)];
        if (s.targetCount != 1)
            continue;
        const int32_t target = scan.targets[static_cast<size_t>(s.firstTarget)];
        for (size_t j = i + 1; j < refs.size() && (refs[j].flags & kRefLabel); ++j)
            if (refs[j].blockIndex == target) {
                DropJump(ref);
                changed = true;
                break;
            }
    }
    if (changed) {
        Compact(refs);
        DumpRegisterRefs("------- After Remove Null Jumps -------\n");
    }
    labelRef_.assign(scan.controlByBlock.size(), -1);
    accessRefs_.clear();
    for (size_t i = 0; i < refs.size(); ++i) {
        if (refs[i].flags & kRefLabel)
            labelRef_[static_cast<size_t>(refs[i].blockIndex)] = static_cast<int32_t>(i);
        else if (refs[i].flags & ~kRefJump)
            accessRefs_.push_back(static_cast<int32_t>(i));
    }
}

bool RegisterUncolorer::RemoveJumpsToWrittenLabel()
{
    std::vector<RegRef> &refs = refs_;
    const RegisterScan &scan = scan_;
    // Labels whose first reference writes the register or returns without
    // reading it: a jump there carries no value.
    std::vector<uint8_t> written(scan.controlByBlock.size(), 0);
    for (size_t i = 0; i + 1 < refs.size(); ++i) {
        const RegRef &next = refs[i + 1];
        if ((refs[i].flags & kRefLabel) &&
            (((next.flags & kRefWrite) && !(next.flags & kRefRead)) ||
             (IsReturnRef(next, scan) && !(next.flags & kRefRead))))
            written[static_cast<size_t>(refs[i].blockIndex)] = 1;
    }
    bool changed = false;
    for (RegRef &ref : refs) {
        if (!(ref.flags & kRefJump) || IsReturnRef(ref, scan))
            continue;
        const ScannedStatement &s = scan.entries[static_cast<size_t>(ref.entry)];
        bool all = s.targetCount > 0;
        for (int32_t k = 0; k < s.targetCount; ++k)
            all = all && written[static_cast<size_t>(scan.targets[static_cast<size_t>(s.firstTarget + k)])];
        if (all) {
            DropJump(ref);
            changed = true;
        }
    }
    return changed && Compact(refs);
}

int RegisterUncolorer::FindStatementRef(const Statement *statement) const
{
    for (size_t i = 0; i < refs_.size(); ++i)
        if (refs_[i].statement == statement)
            return static_cast<int>(i);
    return -1;
}

int RegisterUncolorer::FallTargetNumber(int32_t entry) const
{
    const ScannedStatement &s = scan_.entries[static_cast<size_t>(entry)];
    if (s.targetCount < 1)
        return -1;
    const int32_t position = scan_.targets[static_cast<size_t>(s.firstTarget)];
    const BasicBlock *target = position >= 0 && position < proc_.Analysis().blocks.Count()
                                   ? proc_.Analysis().blocks.Items()[position]
                                   : nullptr;
    return target ? target->number : -1;
}

void RegisterUncolorer::DumpRegisterRefs(const char *heading) const
{
    Trace(heading);
    if (!IsTracing())
        return;
    String text;
    for (const RegRef &ref : refs_) {
        if (ref.flags & kRefLabel) {
            text.Printf("label: %d\n", ref.block ? ref.block->number : 0);
            continue;
        }
        text.Printf("             rw: %2d, def: %d,   use: %d   -- ", ref.flags, ref.defWeb, ref.useWeb);
        if (ref.statement)
            ref.statement->Print(text, 0);
        else if (ref.entry >= 0)
            text.Printf("falls to label: %d\n", FallTargetNumber(ref.entry));
    }
    Trace(text.Text());
}

bool DataFlow::ReferencesRegister(int reg, ExprNode *tree, uint16_t &flags)
{
    if (!proc || !processor_ || !tree)
        return false;
    RegisterScan scan(*proc, processor_);
    const int root = scan.Root(reg);
    if (root < 0 || root >= scan.nRegs)
        return false;
    std::vector<uint16_t> out(static_cast<size_t>(scan.nRegs), 0);
    std::vector<int> touched;
    scan.ScanTree(tree, out, touched, -1);
    const uint16_t found = out[static_cast<size_t>(root)] & (kRefRead | kRefWrite);
    flags |= found;
    return found != 0;
}
