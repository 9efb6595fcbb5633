// Declared parameters placed in a register (see RegisterParameters.h).
#include "decompiler/RegisterParameters.h"

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/Proc.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

namespace {

// Whether register node `reg` stands for `parameter`, whose first location
// is a register.
bool NamesParameter(Processor &cpu, const Variable *parameter, int reg)
{
    if (!parameter || parameter->locations.IsEmpty())
        return false;
    const VarLocation *first = parameter->locations.Items()[0];
    if (!first || !first->location || first->location->kind != kLocRegister)
        return false;
    const int own = first->location->reg;
    if (own == reg)
        return true;
    if (cpu.GetRootRegister(own) != cpu.GetRootRegister(reg))
        return false;
    // Another register of the same family: only one exactly as wide as the
    // parameter (edi for an int that DWARF places in rdi).
    const Register *r = cpu.GetRegister(reg);
    const Type *type = parameter->type ? Type::ResolveAlias(parameter->type) : nullptr;
    return r && type && type->size > 0 && r->width == type->size * 8u;
}

} // namespace

Variable *DeclaredRegisterParameter(const Proc &proc, int reg)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!cpu || !proc.function)
        return nullptr;
    // A prototype of a library (no address of its own) tells where the
    // arguments come in, not that the register keeps them: the code may
    // use it for anything after.
    if (proc.function->location.kind == kLocNowhere)
        return nullptr;
    for (Variable *parameter : proc.function->parameters)
        if (NamesParameter(*cpu, parameter, reg))
            return parameter;
    return nullptr;
}

Variable *ListedRegisterParameter(const Proc &proc, int reg)
{
    Variable *declared = DeclaredRegisterParameter(proc, reg);
    if (!declared)
        return nullptr;
    for (Variable *parameter : proc.Params())
        if (parameter == declared)
            return declared;
    return nullptr;
}

std::vector<Variable *> ArgumentParameters(const Proc &proc)
{
    std::vector<Variable *> taken;
    const Location *previous = nullptr;
    const Type *previousType = nullptr;
    for (Variable *parameter : proc.Params()) {
        const Location *place = FirstLocation(parameter);
        // The register after the first of a pair: the pair's high word.
        if (place && previous && place->kind == kLocRegister && previous->kind == kLocRegister &&
            place->reg == previous->reg + 1 && previous->reg < 31) {
            const bool paired = (proc.pairParams & (1u << previous->reg)) != 0;
            const bool wide = previousType && previousType->size == 8 && previous->size > 0 && previous->size < 8;
            if (paired || wide) {
                previous = nullptr;
                continue;
            }
        }
        taken.push_back(parameter);
        previous = place;
        previousType = parameter ? Type::ResolveAlias(parameter->type) : nullptr;
    }
    return taken;
}
