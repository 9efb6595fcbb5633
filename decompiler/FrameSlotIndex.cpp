// Which statements of a procedure name each symbol, and which may read
// each temporary.
#include "decompiler/FrameSlotIndex.h"

#include <algorithm>

#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/FrameStatements.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"

// Each statement with a tree is walked once in pre-order, and blocks or statements that are null
// or have no root are passed over. Any symbol node goes into naming_ with its block and index, and
// any temporary place node's number goes into temporaries_.
FrameSlotIndex::FrameSlotIndex(const GrowableArray<BasicBlock *> &blocks)
{
    std::vector<const Symbol *> symbols;
    std::vector<int64_t> temporaries;
    for (BasicBlock *block : blocks)
        for (int i = 0; block && i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            ExprNode *root = statement && statement->expr ? statement->expr->root : nullptr;
            if (!root)
                continue;
            // The two vectors are reused across statements and hold only the current statement's
            // names.
            symbols.clear();
            temporaries.clear();
            ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                if (n->kind == kExprSymbol)
                    symbols.push_back(n->GetSymbol());
                else if (IsTempPlaceNode(n))
                    temporaries.push_back(n->payload.location->value);
                return ExprNode::Walk::kDescend;
            });
            // Sorting and removing repeats lists a statement once per symbol, so "v = v + 1" adds
            // one occurrence for v, not two.
            std::sort(symbols.begin(), symbols.end());
            symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
            for (const Symbol *symbol : symbols)
                naming_[symbol].push_back({block, i, statement});
            std::sort(temporaries.begin(), temporaries.end());
            temporaries.erase(std::unique(temporaries.begin(), temporaries.end()), temporaries.end());
            for (int64_t temporary : temporaries)
                temporaries_[temporary].push_back(statement);
        }
}

const std::vector<FrameSlotIndex::Occurrence> &FrameSlotIndex::Naming(const Symbol *symbol) const
{
    // A symbol that was never seen gets this shared empty list, so the returned reference stays
    // valid for every caller.
    static const std::vector<Occurrence> kNone;
    auto found = naming_.find(symbol);
    return found != naming_.end() ? found->second : kNone;
}

int FrameSlotIndex::StatementsNaming(const Variable *variable) const
{
    int count = 0;
    for (const Occurrence &occurrence : Naming(variable)) {
        ExprNode *root = occurrence.statement->expr->root;
        // The one statement left out is "t = &variable", with casts skipped, where no other
        // statement reads t. Any other statement naming the variable, including such an assignment
        // whose t is read, adds one to the count.
        if (root->kind == kExprAssign && root->left != root && IsTempNode(root->left)) {
            const ExprNode *value = frame_statements::SkipCasts(root->right);
            if (value && value->kind == kExprAddressOf && value->left && value->left->kind == kExprSymbol &&
                value->left->GetSymbol() == variable && !PlaceReadElsewhere(root->left, occurrence.statement))
                continue;
        }
        ++count;
    }
    return count;
}

bool FrameSlotIndex::PlaceReadElsewhere(const ExprNode *place, const Statement *except) const
{
    // A node reading the place is the same tree as it: a location node of
    // the same temporary.
    if (!IsTempPlaceNode(place))
        return false;
    // temporaries_ lists every statement holding a node of the temporary, including ones that only
    // write it. ReadsPlace then separates reads from writes.
    auto found = temporaries_.find(place->payload.location->value);
    if (found == temporaries_.end())
        return false;
    for (const Statement *statement : found->second)
        if (statement != except && frame_statements::ReadsPlace(statement->expr->root, place))
            return true;
    return false;
}
