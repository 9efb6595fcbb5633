// The stubs through which a dynamically linked ELF program calls imported
// functions (the procedure linkage table and its kin), recognised in the
// code bytes of one section: each stub's address and the slot it jumps
// through, so that the stub can be named by the function the slot imports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How a stub names what it imports.
enum class PltSlotKind : uint8_t {
    kAddress,       // it jumps through the slot at `value` (a relocation's r_offset)
    kDynamicSymbol, // it hands the dynamic symbol `value` to the lazy resolver (a MIPS stub)
};

// One stub found in code.
struct PltStub {
    uint64_t address = 0; // where callers enter it
    PltSlotKind kind = PltSlotKind::kAddress;
    uint64_t value = 0;
};

// What the matchers need to know of the file.
struct PltTarget {
    uint16_t machine = 0;       // e_machine
    bool is32 = true;           // ELFCLASS32
    bool codeBigEndian = false; // the byte order of instructions (an ARM BE8 file keeps them little-endian)
    // The values the base register of position-independent stubs may
    // hold: i386 %ebx (DT_PLTGOT); PowerPC r30 (DT_PPC_GOT, or the start
    // of .got2 plus 0x8000). A stub gets one candidate per base.
    std::vector<uint64_t> bases;
};

// Whether stubs of the machine are looked for in a code section of this
// name: every code section for the processors of fixed-size instructions
// (their stubs are sequences that nothing else contains), only the
// linkage-table sections for x86, whose stubs are single jumps that a
// tail call through a slot also makes.
bool PltSectionMayHoldStubs(uint16_t machine, const char *sectionName);

// Appends the stubs found (a stub may come more than once, once per slot
// it may jump through; the first whose slot names an import is right) in `size` bytes of code that start at `address`.
// Reads nothing outside those bytes.
void FindPltStubs(const PltTarget &target, uint64_t address, const uint8_t *bytes, size_t size,
                  std::vector<PltStub> &out);
