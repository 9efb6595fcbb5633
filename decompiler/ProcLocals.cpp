// The last step of the pipeline at every level: the temporaries still in
// use become local variables named "_t" and their number.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"

namespace {

// The expression visitor that names the variable where a tree uses its
// first location.
ExprNode *BindSymbolCallback(Variable *variable, ExprNode *root)
{
    ExprNode::BindSymbol(variable, root);
    return root;
}

} // namespace

void Proc::TempsToLocalVars()
{
    ProcScope current(this);
    // Every temporary the statements still name is printed, so it is
    // declared: one that nothing reads may still be written by a statement
    // the dead-code step keeps (a select), and one made after the list of
    // locations was filled has no entry there.
    std::map<int64_t, const Location *> named;
    ForEachExpression(*this, [&named](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&named](ExprNode *n) {
            if (n->kind == kExprLocation && n->payload.location && n->payload.location->kind == kLocTemp)
                named.emplace(n->payload.location->value, n->payload.location);
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
    std::vector<const Location *> temps;
    for (int i = 0; i < locations.Count(); ++i) {
        const ProcLocation entry = locations.At(i);
        const Location *temp = entry.location;
        if (!temp || temp->kind != kLocTemp)
            continue;
        auto it = named.find(temp->value);
        if (entry.uses == 0 && it == named.end())
            continue;
        temps.push_back(temp);
        if (it != named.end())
            named.erase(it);
    }
    for (const auto &rest : named)
        temps.push_back(rest.second);
    for (const Location *temp : temps) {
        const std::string name = "_t" + std::to_string(static_cast<long long>(temp->value));

        Variable *variable = nullptr;
        for (int l = 0; l < locals.Count() && !variable; ++l) {
            Variable *local = locals.At(l);
            if (local && std::strcmp(local->NameText(), name.c_str()) == 0)
                variable = local;
        }
        if (variable) {
            if (variable->locations.Count() == 1 && variable->locations.At(0)->location)
                temp->CopyTo(variable->locations.At(0)->location);
        } else {
            variable = NewVariable(name.c_str(), *temp);
            locals.Append(variable);
        }
        ForEachExpression(*this, [variable](ExprNode *root) { return BindSymbolCallback(variable, root); });
    }
}
