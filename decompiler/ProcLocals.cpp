// The last step of the pipeline at every level: the temporaries still in
// use become local variables named "_t" and their number.
//
//   1. one walk over every expression notes the location nodes of each
//      temporary, in the order they are met
//   2. declared: the temporaries of `locations` with uses, in its order,
//      then every other temporary the walk met (a temporary left in the
//      body is always declared, whatever its use count says)
//   3. a local of the name, when there is one, takes the temporary's
//      Location (when it has exactly one); otherwise a new local is made
//   4. the noted nodes of the temporary name the local
#include <string>
#include <unordered_map>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "ir/StatementRoots.h"

namespace {

// The location nodes of one temporary found in the body.
struct TempNodes {
    const Location *location = nullptr; // the first one met
    std::vector<ExprNode *> nodes;
};

} // namespace

void Proc::TempsToLocalVars()
{
    ProcScope current(this);
    // Temporary number -> its nodes; `order` the numbers as first met.
    std::unordered_map<int64_t, TempNodes> found;
    std::vector<int64_t> order;
    ForEachExpression(*this, [&](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
            if (IsTempPlaceNode(n)) {
                TempNodes &entry = found[n->payload.location->value];
                if (!entry.location) {
                    entry.location = n->payload.location;
                    order.push_back(n->payload.location->value);
                }
                entry.nodes.push_back(n);
                return ExprNode::Walk::kSkip;
            }
            return ExprNode::Walk::kDescend;
        });
        return root;
    });

    std::vector<const Location *> declared;
    std::unordered_map<int64_t, bool> listed;
    for (int i = 0; i < analysis_.locations.Count(); ++i) {
        const ProcLocation entry = analysis_.locations.At(i);
        if (!entry.location || entry.location->kind != kLocTemp || entry.uses == 0)
            continue;
        if (listed.emplace(entry.location->value, true).second)
            declared.push_back(entry.location);
    }
    for (int64_t number : order)
        if (listed.emplace(number, true).second)
            declared.push_back(found[number].location);

    // The locals by name, the first of a name as a search in list order
    // finds it.
    std::unordered_map<std::string, Variable *> localsByName;
    for (int l = 0; l < locals.Count(); ++l) {
        Variable *local = locals.At(l);
        if (local && local->NameText())
            localsByName.emplace(local->NameText(), local);
    }
    for (const Location *temp : declared) {
        const std::string name = "_t" + std::to_string(static_cast<long long>(temp->value));
        auto known = localsByName.find(name);
        Variable *variable = known == localsByName.end() ? nullptr : known->second;
        if (variable) {
            if (variable->locations.Count() == 1 && variable->locations.At(0)->location)
                temp->CopyTo(variable->locations.At(0)->location);
        } else {
            variable = NewVariable(name.c_str(), *temp);
            locals.Append(variable);
            localsByName.emplace(name, variable);
        }
        const Location *storage =
            variable->locations.Count() ? variable->locations.At(0)->location : nullptr;
        if (!storage)
            continue;
        if (storage->kind != kLocTemp) {
            // A local of the name stored elsewhere: its own place is bound.
            ForEachExpression(*this, [variable](ExprNode *root) {
                ExprNode::BindSymbol(variable, root);
                return root;
            });
            continue;
        }
        auto at = found.find(storage->value);
        if (at == found.end())
            continue;
        for (ExprNode *n : at->second.nodes) {
            if (!IsTempPlaceNode(n))
                continue; // bound already (a node shared by two trees)
            n->kind = kExprSymbol;
            n->payload.symbol = variable;
        }
    }
}
