// X86VBCompiler: the "msvb6" compiler model, which recognises the native
// start-up of a Visual Basic 5/6 program and labels its run-time
// structures (project, object table, modules, forms, controls and their
// event handlers).
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/String.h"
#include "processors/CompilerInfo.h"

// Recognises "push header; call ..." at the entry with a "VB5!" header.
class X86VBCompiler : public CompilerInfo {
public:
    static const int kHeaderSize = 120;
    static const int kProjectInfoSize = 60;

    X86VBCompiler() : CompilerInfo("msvb6") {}

    // True when the start-up is recognised (its structures are then
    // labelled as far as they can be read).
    bool AnalyzeEntry(Address entry, BinaryFile *file) override;

    uint8_t header[kHeaderSize] = {};           // the start-up header
    uint8_t projectInfo[kProjectInfoSize] = {}; // the project-information block
    BinaryFile *file = nullptr;                 // the file last given; not owned

private:
    // Reads n bytes of the file at a mapped address; false when the
    // address is 0, in no section or the file ends first.
    bool ReadAt(Address address, void *buffer, uint32_t n);
    // The NUL-ended text at the address (at most 255 characters); empty
    // when it cannot be read.
    void ReadTextAt(Address address, String &out);
    // A label with the flags at a non-zero address.
    void AddLabel(Address address, const char *name, uint32_t flags);
    // Labels the object table, the modules and their controls.
    void LabelModules();
    void LabelControls(const String &module, Address controls, uint32_t count);

    // Structure reads left in the current AnalyzeEntry: hostile tables
    // cannot make it label without end.
    uint32_t readBudget_ = 0;
};
