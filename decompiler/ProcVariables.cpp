// ProcVariables: making, sweeping and deleting a procedure's variables;
// the procedure's own operations on them.
#include "decompiler/ProcVariables.h"

#include "decompiler/Proc.h"

ProcVariables::~ProcVariables()
{
    // Deleting here invalidates any pointer to these variables that a list still holds, so the
    // lists must not be used after this.
    for (FrameVariable *variable : owned_)
        delete variable;
}

Variable *ProcVariables::Make(const char *name, const Location &place)
{
    FrameVariable *variable = new FrameVariable(name, place);
    // The owner stamp lets Owns tell these variables apart from the describing function's
    // variables, which the same lists also hold.
    variable->owner_ = this;
    owned_.push_back(variable);
    return variable;
}

bool ProcVariables::Owns(const Variable *variable) const
{
    const FrameVariable *made = dynamic_cast<const FrameVariable *>(variable);
    return made && made->owner_ == this;
}

int ProcVariables::Sweep(std::initializer_list<const GrowableArray<Variable *> *> lists)
{
    // First pass: mark each variable of ours that any list holds; repeats only set the mark again.
    for (const GrowableArray<Variable *> *list : lists)
        for (Variable *variable : *list)
            if (Owns(variable))
                static_cast<FrameVariable *>(variable)->listed_ = true;
    size_t kept = 0;
    int gone = 0;
    // Second pass compacts in place, keeping order and clearing marks for the next sweep. For
    // owned [a, b, c] with only c listed, a and b are deleted, c moves to slot 0, and the result
    // is 2.
    for (FrameVariable *variable : owned_) {
        if (variable->listed_) {
            variable->listed_ = false;
            owned_[kept++] = variable;
            continue;
        }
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
    // Removes only the last match; the variable stays owned until a sweep.
    for (int i = locals.Count() - 1; i >= 0; --i) {
        if (locals.Items()[i] == variable) {
            locals.RemoveAt(i);
            return;
        }
    }
}

// Sweeping inferredLocals_ too keeps alive the variables that KeepInferredLocals saved, even after
// they leave locals.
void Proc::SweepVariables() { variables_.Sweep({&params, &locals, &inferredLocals_}); }

void Proc::KeepInferredLocals()
{
    inferredLocals_.Clear();
    for (Variable *local : locals)
        inferredLocals_.Append(local);
    localsInferred_ = true;
}
