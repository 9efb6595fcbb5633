// The fill shared by the processors' InitRegisters.
#include "processors/RegisterRow.h"

#include "processors/Register.h"

bool FillRegisters(GrowableArray<Register *> &list, const RegisterRow *rows, int count, Register *store)
{
    // Zero or negative count: nothing is filled, and that is not a failure.
    if (count <= 0)
        return true;
    // Without this check a second fill would append the same registers again.
    if (list.Count() > 0 && list.At(0) == &store[0])
        return true;
    for (int i = 0; i < count; ++i) {
        Register &reg = store[i];
        reg.name.Assign(rows[i].name);
        reg.width = rows[i].width;
        reg.flags = rows[i].flags;
        reg.kind = (reg.flags & kRegFloat) ? 3 : 2;
        reg.bitOffset = 0;
        reg.number = i;
        reg.alias = nullptr;
        // Numbers 64 apart share a bit: register 70 gets 1 << 6, the same as register 6.
        reg.mask = uint64_t(1) << (i % 64);
        if (!list.Append(&reg))
            return false;
    }
    return true;
}
