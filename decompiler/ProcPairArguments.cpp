// Proc: joining the two register links of an 8-byte argument that the
// convention passes in a pair of integer registers (ARM's soft-float
// doubles and long longs, o32's doubles after another argument) into one
// argument, once the values are known:
//   printf("%f", 0, 0x40000000)      printf("%f", 2.0)
//   printf("%f", _v8, *(&_v8 + 4))   printf("%f", *(double *)&_v8)
//   printf("%f", v, (unsigned long long)v >> 32)   printf("%f", v)
//   printf("%lld", lo, hi)           printf("%lld", __quad(hi, lo))
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "ir/ExprNode.h"
#include "ircore/Intrinsic.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"

namespace {

// Longest argument chain looked at.
constexpr size_t kMaxPairLinks = 64;

} // namespace

ExprNode *Proc::PairValue(ExprNode *first, ExprNode *second, bool isDouble)
{
    if (!file || !first || !second)
        return nullptr;
    // The word at the lower address is the low half on a little-endian
    // machine, the high half on a big-endian one.
    ExprNode *low = file->bigEndian ? second : first;
    ExprNode *high = file->bigEndian ? first : second;
    // The two halves of one 8-byte value v (o32's mfc1 and mfhc1 of a
    // double register): "v" and "(unsigned long long)v >> 32".
    const ExprNode *shifted = high->kind == kExprShr && ExprNode::IsConstantValue(high->right) &&
                                      ExprNode::ConstantValue(high->right) == 32
                                  ? high->left
                                  : nullptr;
    while (shifted && shifted->kind == kExprCast && shifted->left != shifted)
        shifted = shifted->left;
    if (shifted && ExprNode::SameTree(shifted, low))
        return low;
    if (ExprNode *joined = JoinWords(first, second, isDouble, !isDouble))
        return joined;
    if (!isDouble)
        if (ExprNode *product = ProductValue(low, high))
            return product;
    // Any other two words: the value they make, "__quad(high, low)".
    ExprNode *value = NewExprNode(kExprIntrinsic);
    if (!value)
        return nullptr;
    value->payload.value = kIntrinsicQuad;
    value->left = high;
    value->right = low;
    value->size = 8;
    return value;
}

namespace {

// The value of the one assignment of the temporary in the procedure;
// none when it has another or none.
const ExprNode *OnlyAssignedValueIn(const ProcAnalysis &analysis, const ExprNode *temp)
{
    const ExprNode *value = nullptr;
    for (const BasicBlock *block : analysis.blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            const ExprNode *root = ExpressionOrConditionRoot(s);
            if (!root || root->kind != kExprAssign || !root->left || root->left == root ||
                !ExprNode::SameTree(root->left, temp))
                continue;
            if (value)
                return nullptr;
            value = root->right;
        }
    }
    return value;
}

} // namespace

int Proc::JoinPairResults()
{
    auto OnlyAssignedValue = [this](const ExprNode *temp) { return OnlyAssignedValueIn(analysis_, temp); };
    int joined = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            ExprNode *pair = root && root->kind == kExprReturn ? root->left : nullptr;
            if (!pair || pair == root || pair->kind != kExprIntrinsic || pair->payload.value != kIntrinsicQuad ||
                !pair->left || !pair->right || pair->left == pair || pair->right == pair)
                continue;
            const bool isUnsigned =
                pair->left->kind == kExprIntrinsic && pair->left->payload.value == kIntrinsicMulHighUnsigned;
            ExprNode *product = file->bigEndian ? PairValue(pair->left, pair->right, false) : nullptr;
            // The high word kept in a temporary of its own (read by a
            // compare too): "t = (unsigned long long)v >> 32" with v the
            // low word is v.
            if (product && product->kind == kExprIntrinsic && product->payload.value == kIntrinsicQuad &&
                IsTempNode(pair->left))
                if (const ExprNode *high = OnlyAssignedValue(pair->left)) {
                    const ExprNode *shifted = high->kind == kExprShr && high->left && high->left != high &&
                                                      ExprNode::IsConstantValue(high->right) &&
                                                      ExprNode::ConstantValue(high->right) == 32
                                                  ? high->left
                                                  : nullptr;
                    for (int casts = 0; shifted && shifted->kind == kExprCast && shifted->left != shifted && casts < 8;
                         ++casts)
                        shifted = shifted->left;
                    if (shifted && ExprNode::SameTree(shifted, pair->right))
                        product = pair->right;
                }
            if (!product || product == pair || (product->kind == kExprIntrinsic && product->payload.value == kIntrinsicQuad))
                continue;
            // umul's product is unsigned: "(unsigned long long)a * b".
            for (ExprNode *operand : {product->left, product->right})
                if (isUnsigned && operand && operand != product && operand->kind == kExprCast && operand->size == 8)
                    if (Type *wide = file->symbols.FindType("unsigned long long"))
                        operand->type = wide;
            root->left = product;
            ++joined;
        }
    }
    return joined;
}

int Proc::JoinRegisterPairArguments()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || cpu->pointerSize != 4)
        return 0;
    // The registers an 8-byte argument may start in: those the convention
    // gives one after any number of word arguments (ARM's r0 and r2).
    uint32_t pairStarts = 0;
    if (CallingConvention *cc = cpu->GetDefaultCallingConvention(file))
        pairStarts = PairStartRegisters(*cc, [](int reg) { return reg; });
    int joined = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        int index = 0;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            ExprNode *call = root ? ExprNode::FirstCall(root) : nullptr;
            if (call && call->right)
                joined += JoinMarkedPairs(call, block, index) + JoinPairedFormatArguments(call) +
                          JoinResultPairs(call, block, index, pairStarts);
            ++index;
        }
    }
    return joined;
}

int Proc::JoinResultPairs(ExprNode *call, const BasicBlock *block, int index, uint32_t pairStarts)
{
    // A callee whose prototype places its arguments is left to it.
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
    if (!callee || callee->function || callee->variadic)
        return 0;
    int joined = 0;
    size_t seen = 0;
    for (ExprNode *link = call->right; link && link != call && link->kind == kExprSequence &&
                                       (link->flags & ExprNode::kConventionLink) && seen < kMaxPairLinks;
         link = link->right, ++seen) {
        ExprNode *next = link->right;
        const int reg = ConventionLinkRegister(link);
        if (reg < 0 || reg >= 31 || !(pairStarts & (1u << reg)) || !next || next == link || next == call ||
            ConventionLinkRegister(next) != reg + 1 || !link->left || !next->left)
            continue;
        // The two result registers of an earlier call that returns 8
        // bytes, passed on in a pair of argument registers, or the two
        // words of one 8-byte value (o32's "mfhc1 a2,$f0; mfc1 a3,$f0":
        // "(unsigned long long)v >> 32" and "v"): that value.
        if (IsResultPair(link->left, next->left, block, index)) {
            link->right = next->right;
            ++joined;
            continue;
        }
        ExprNode *low = file->bigEndian ? next->left : link->left;
        const ExprNode *high = file->bigEndian ? link->left : next->left;
        const ExprNode *shifted = high->kind == kExprShr && high->right && high->right != high &&
                                          ExprNode::IsConstantValue(high->right) &&
                                          ExprNode::ConstantValue(high->right) == 32
                                      ? high->left
                                      : nullptr;
        for (int casts = 0; shifted && shifted->kind == kExprCast && shifted->left != shifted && casts < 8; ++casts)
            shifted = shifted->left;
        if (!shifted || shifted == high)
            continue;
        // The low word read on its own (4 bytes of the 8-byte place) or
        // the same value.
        const bool samePlace = ExprNode::IsLocationNode(shifted) && ExprNode::IsLocationNode(low) &&
                               shifted->payload.location && low->payload.location &&
                               shifted->payload.location->Equals(low->payload.location);
        const int wide = shifted->size ? shifted->size
                         : ExprNode::IsLocationNode(shifted) && shifted->payload.location
                             ? shifted->payload.location->size
                             : 0;
        if (wide != 8 || !(samePlace || ExprNode::SameTree(shifted, low)))
            continue;
        link->left = const_cast<ExprNode *>(shifted);
        link->right = next->right;
        ++joined;
    }
    return joined;
}

namespace {

// The tree of statement j of the block, or null.
ExprNode *TreeAt(const BasicBlock *block, int j)
{
    const Statement *s = block->statements.At(j);
    return ExpressionOrConditionRoot(s);
}

bool IsTemp(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location && node->payload.location->kind == kLocTemp;
}

// Whether the called procedure or function leaves a value of 8 bytes (a
// double or a long long) in the two result registers.
bool ReturnsPair(const ExprNode *call)
{
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Function *declared = nullptr;
    if (symbol && symbol->kind == kSymFunction)
        declared = dynamic_cast<const Function *>(symbol);
    else if (symbol && symbol->kind == kSymProc)
        if (const Proc *callee = dynamic_cast<const Proc *>(symbol)) {
            if (callee->pairResult)
                return true;
            declared = callee->function;
        }
    const Type *type = declared ? Type::ResolveAlias(declared->returnType) : nullptr;
    return type && type->size == 8 && (type->kind == kTypeFloat || type->kind == kTypeInteger);
}

// Looked back from a call for the call whose result a pair passes.
constexpr int kMaxResultLookBack = 32;

} // namespace

bool Proc::IsResultPair(const ExprNode *first, const ExprNode *second, const BasicBlock *block, int index) const
{
    Processor *cpu = file ? file->processor : nullptr;
    Location returned;
    if (!cpu || !block || !first || !second || index > block->statements.Count() ||
        !cpu->GetReturnLocation(returned) || returned.kind != kLocRegister)
        return false;
    // The two result registers (r0:r1, r3:r4, v0:v1): the word at the
    // lower address in the first, as the pair's first argument register.
    const int result = returned.reg;
    const int other = returned.reg + 1;
    // Each word followed back through copies: a temporary or a register.
    struct Tracked {
        bool temp = false;
        int64_t number = -1;
        bool Matches(const ExprNode *node) const
        {
            if (temp)
                return IsTemp(node) && node->payload.location->value == number;
            return node && ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node) &&
                   ExprNode::RegisterNumber(node) == number;
        }
        bool Take(const ExprNode *node)
        {
            if (IsTemp(node)) {
                temp = true;
                number = node->payload.location->value;
                return true;
            }
            if (node && ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node)) {
                temp = false;
                number = ExprNode::RegisterNumber(node);
                return true;
            }
            return false;
        }
    } words[2];
    if (!words[0].Take(first) || !words[1].Take(second))
        return false;
    for (int j = index - 1, looked = 0; j >= 0 && looked < kMaxResultLookBack; --j, ++looked) {
        ExprNode *tree = TreeAt(block, j);
        if (!tree)
            continue;
        const ExprNode *inner = tree->kind == kExprAssign && tree->left != tree ? tree->left : nullptr;
        const ExprNode *call = tree->kind == kExprCall ? tree
                               : inner && tree->right && tree->right->kind == kExprCall ? tree->right
                                                                                        : nullptr;
        if (call) {
            // The call that left both: its value assigned to the first
            // word's place, or left in the result register, and the other
            // word still in the other result register.
            const bool firstHere = inner ? words[0].Matches(inner)
                                         : !words[0].temp && words[0].number == result;
            if (firstHere)
                return !words[1].temp && words[1].number == other && ReturnsPair(call);
            // Any other call: the registers do not keep their words.
            if (!words[0].temp || !words[1].temp)
                return false;
            continue;
        }
        for (Tracked &word : words)
            // A copy is followed on; any other value is no result.
            if (inner && word.Matches(inner) && !word.Take(tree->right))
                return false;
    }
    return false;
}

bool Proc::IsEntryPair(const ExprNode *first, const ExprNode *second, const BasicBlock *block, int index) const
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || !block || !analysis_.entryBlock || !first || !second || ExprNode::IsMemoryReference(first) ||
        ExprNode::IsMemoryReference(second) || !ExprNode::IsRegister(first) || !ExprNode::IsRegister(second))
        return false;
    const int reg = ExprNode::RegisterNumber(first);
    if (reg < 0 || reg >= 31 || !(pairParams & (1u << reg)) || ExprNode::RegisterNumber(second) != reg + 1)
        return false;
    const int roots[2] = {cpu->GetRootRegister(reg), cpu->GetRootRegister(reg + 1)};
    // A call leaves its result in the result registers; the renaming gives
    // any other value of the two registers a name of its own, so past a
    // call the names still stand for what came in there.
    Location returned;
    const int result = cpu->GetReturnLocation(returned) && returned.kind == kLocRegister
                           ? cpu->GetRootRegister(returned.reg)
                           : -1;
    const bool callsBreak = result < 0 || roots[0] == result || roots[1] == result ||
                            roots[0] == result + 1 || roots[1] == result + 1;
    // Back to the entry through single predecessors: no write of either
    // register (nor a call, for the result registers) and nothing else in
    // between.
    int looked = 0;
    for (int j = std::min(index, block->statements.Count()) - 1;; --j) {
        if (j < 0) {
            if (block == analysis_.entryBlock)
                return true;
            if (block->predecessors.Count() != 1 || block->predecessors.At(0) == block)
                return false;
            block = block->predecessors.At(0);
            j = block->statements.Count();
            continue;
        }
        if (++looked > kMaxResultLookBack * 8)
            return false;
        const Statement *s = block->statements.At(j);
        if (!s || s->kind == kStmtLabel || s->kind == kStmtNone || s->kind == kStmtComment)
            continue;
        if (s->kind != kStmtExpression && s->kind != kStmtIf)
            return false;
        ExprNode *tree = TreeAt(block, j);
        bool breaks = false;
        ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
            if ((node->kind == kExprCall && callsBreak) || node->kind == kExprAssembly)
                breaks = true;
            if ((node->kind == kExprAssign || node->kind == kExprPop) && node->left && node->left != node &&
                ExprNode::IsRegister(node->left)) {
                const int root = cpu->GetRootRegister(ExprNode::RegisterNumber(node->left));
                breaks = breaks || root == roots[0] || root == roots[1];
            }
            return breaks ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        if (breaks)
            return false;
    }
}

int Proc::JoinMarkedPairs(ExprNode *call, const BasicBlock *block, int index)
{
    constexpr int16_t kPair = ExprNode::kPairWide | ExprNode::kPairDouble;
    int joined = 0;
    size_t seen = 0;
    for (ExprNode *link = call->right; link && link != call && link->kind == kExprSequence &&
                                       (link->flags & ExprNode::kConventionLink) && seen < kMaxPairLinks;
         link = link->right, ++seen) {
        if (!(link->flags & kPair))
            continue;
        const bool isDouble = (link->flags & ExprNode::kPairDouble) != 0;
        link->flags = static_cast<int16_t>(link->flags & ~kPair);
        ExprNode *next = link->right;
        if (!next || next == link || next == call || next->kind != kExprSequence ||
            !(next->flags & ExprNode::kConventionLink) || !link->left || !next->left)
            continue;
        // The two result registers of an earlier call passed on: the
        // call's value. The procedure's own pair parameter passed on as
        // it came: that parameter.
        ExprNode *value = IsResultPair(link->left, next->left, block, index) ||
                                  IsEntryPair(link->left, next->left, block, index)
                              ? link->left
                              : PairValue(link->left, next->left, isDouble);
        if (value) {
            link->left = value;
            link->right = next->right;
            ++joined;
        }
    }
    return joined;
}

int Proc::JoinPairedFormatArguments(ExprNode *call)
{
    // A callee declared with "..." after named parameters, the last one
    // the format.
    const Function *declared = DeclaredCallee(call);
    if (!declared || !declared->variadic || declared->parameters.IsEmpty())
        return 0;
    CallingConvention *cc = declared->convention ? declared->convention : file->processor->GetDefaultCallingConvention(file);
    if (!cc)
        return 0;
    std::vector<ExprNode *> links;
    for (ExprNode *link = call->right; link && link != call && link->kind == kExprSequence &&
                                       (link->flags & ExprNode::kConventionLink) && links.size() < kMaxPairLinks;
         link = link->right)
        links.push_back(link);
    const size_t named = static_cast<size_t>(declared->parameters.Count());
    if (links.size() < named || !links[named - 1]->left)
        return 0;
    const int64_t address = FormatArgumentAddress(links[named - 1]->left);
    std::string kinds;
    if (address == ExprNode::kNoConstant || !FormatKinds(file, address, kinds))
        return 0;
    // The convention's places: the named parameters, then one per kind.
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    Location first;
    Location second;
    for (const Variable *p : declared->parameters)
        if (!p || !cc->NextArgLocation(state, p->type, &first) || first.kind != kLocRegister)
            return 0;
    int joined = 0;
    for (char kind : kinds) {
        Type *type = FormatKindType(kind);
        if (!cc->NextRegisterPair(state, type, &first, &second)) {
            if (!cc->NextArgLocation(state, type, &first) || first.kind != kLocRegister)
                break;
            continue;
        }
        // The links of the two registers, next to each other.
        for (ExprNode *link : links) {
            ExprNode *next = link->right;
            if (ConventionLinkRegister(link) != first.reg || !next || next == link ||
                ConventionLinkRegister(next) != second.reg)
                continue;
            if (ExprNode *value = PairValue(link->left, next->left, kind == kFormatDouble)) {
                link->left = value;
                link->right = next->right;
                // The one link is now of the low register, the pair's value.
                ++joined;
            }
            break;
        }
    }
    return joined;
}
