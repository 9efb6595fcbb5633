// ProcVariables: making, sweeping and deleting a procedure's variables;
// the procedure's own operations on them.
#include "decompiler/ProcVariables.h"

#include "decompiler/Proc.h"

ProcVariables::~ProcVariables()
{
    for (FrameVariable *variable : owned_)
        delete variable;
}

Variable *ProcVariables::Make(const char *name, const Location &place)
{
    FrameVariable *variable = new FrameVariable(name, place);
    owned_.push_back(variable);
    index_.insert(variable);
    return variable;
}

int ProcVariables::Sweep(const std::function<bool(const Variable *)> &listed)
{
    size_t kept = 0;
    int gone = 0;
    for (FrameVariable *variable : owned_) {
        if (listed(variable)) {
            owned_[kept++] = variable;
            continue;
        }
        index_.erase(variable);
        delete variable;
        ++gone;
    }
    owned_.resize(kept);
    return gone;
}

void ProcVariables::ForEach(const std::function<void(Variable *)> &visit) const
{
    for (FrameVariable *variable : owned_)
        visit(variable);
}

Variable *Proc::NewVariable(const char *name, const Location &place) { return variables_.Make(name, place); }

void Proc::RemoveLocal(Variable *variable)
{
    for (int i = locals.Count() - 1; i >= 0; --i) {
        if (locals.Items()[i] == variable) {
            locals.RemoveAt(i);
            return;
        }
    }
}

void Proc::SweepVariables()
{
    std::unordered_set<const Variable *> listed;
    for (const GrowableArray<Variable *> *list : {&params, &locals})
        for (const Variable *variable : *list)
            listed.insert(variable);
    variables_.Sweep([&listed](const Variable *variable) { return listed.count(variable) != 0; });
}
