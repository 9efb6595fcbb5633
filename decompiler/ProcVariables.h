// ProcVariables: the one owner of the variables a procedure makes. The
// procedure's parameter and local lists only point at them (and at the
// describing function's variables, which the function owns); a variable
// is deleted here alone: by a sweep once no list holds it, or with the
// procedure.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "decompiler/FrameVariable.h"
#include "foundation/GrowableArray.h"

class ProcVariables {
public:
    ProcVariables() = default;
    ~ProcVariables();
    ProcVariables(const ProcVariables &) = delete;
    ProcVariables &operator=(const ProcVariables &) = delete;

    // A new variable named `name` at a copy of `place`.
    Variable *Make(const char *name, const Location &place);
    // Whether the variable is one of these.
    bool Owns(const Variable *variable) const;
    // Deletes each variable that none of the lists holds; answers how many
    // went. Allocates nothing.
    int Sweep(std::initializer_list<const GrowableArray<Variable *> *> lists);
    // Calls `visit` on every variable held, oldest first.
    void ForEach(const std::function<void(Variable *)> &visit) const;
    int Count() const { return static_cast<int>(owned_.size()); }

private:
    std::vector<FrameVariable *> owned_;
};
