// A small processor for the tests of the base behaviour: three registers
// "eax" > "ax" > "al" and a convention list given by the test.
#pragma once

#include "foundation/GrowableArray.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

// eax, ax and al form one alias chain with bit offsets 0, 16 and 24; the convention list is served
// only when listsConventions is set.
class TestProcessor : public Processor {
public:
    // A null name leaves the base name untouched; passing false for fillRegisters leaves the list
    // empty for the lazy-fill test.
    explicit TestProcessor(const char *processorName = "test", bool fillRegisters = true)
    {
        if (processorName)
            name.Assign(processorName);
        ax.alias = &eax;
        al.alias = &ax;
        al.bitOffset = 24;
        ax.bitOffset = 16;
        if (fillRegisters)
            InitRegisters(registers);
    }
    // Deletes the conventions the tests allocate with new and append.
    ~TestProcessor() override { conventions.DeleteAll(); }

    // Numbers the three registers by position with one mask bit each and appends them on every
    // call; initCalls counts the calls.
    bool InitRegisters(GrowableArray<Register *> &list) override
    {
        ++initCalls;
        Register *regs[] = {&eax, &ax, &al};
        for (int i = 0; i < 3; ++i) {
            regs[i]->number = i;
            regs[i]->mask = uint64_t(1) << i;
            list.Append(regs[i]);
        }
        return true;
    }
    int GetPCRegister() override { return 2; }
    int GetSPRegister() override { return 1; }
    int GetFPRegister() override { return 0; }
    // Emits no micro-code and answers false; it only records the pools the New* helpers draw from.
    bool GenerateCode(InsnCode &, const uint8_t *, uint16_t, PoolAllocator *nodes, PoolAllocator *locs) override
    {
        nodePool = nodes;
        locPool = locs;
        return false;
    }
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override
    {
        if (!listsConventions)
            return false;
        // Empties the caller's list first so that it holds only these entries, which stay owned by
        // conventions.
        list.RemoveAll();
        for (CallingConvention *cc : conventions)
            list.Append(cc);
        return true;
    }

    using Processor::SetProperties;

    Register eax{"eax", 32};
    Register ax{"ax", 16};
    Register al{"al", 8};
    int initCalls = 0;
    bool listsConventions = false;
    GrowableArray<CallingConvention *> conventions; // owned
};
