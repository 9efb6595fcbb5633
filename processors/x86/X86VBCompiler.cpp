// X86VBCompiler: recognition of the Visual Basic native start-up and the
// labels of its run-time structures. Every structure field is a
// little-endian 32-bit address; a field of 0 labels nothing.
#include "processors/x86/X86VBCompiler.h"

#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"

namespace {

// Structure sizes and field offsets.
const uint32_t kEntryBytes = 32;
// Sizes give how many bytes one read takes. Offsets are byte positions from the start of each
// structure.
const uint32_t kHeaderProjectInfo = 48;
const uint32_t kObjectTableSize = 84;
const uint32_t kObjectTableArray = 48;
const uint32_t kDescriptorSize = 48;
const uint32_t kDescriptorName = 24;
const uint32_t kObjectInfoSize = 56;
const uint32_t kObjectInfoPrivate = 12;
const uint32_t kOptionalInfoSize = 120;
const uint32_t kOptionalControlCount = 88;
const uint32_t kOptionalControls = 92;
const uint32_t kControlSize = 40;
const uint32_t kControlEvents = 24;
const uint32_t kControlName = 32;
const uint32_t kEventTableSize = 120;
// Event slots 6 through 19 inclusive are fourteen handler addresses at byte offsets 24 to 76, all
// inside the 120 bytes read.
const int kFirstEvent = 6;
const int kLastEvent = 19;

// Longest module or control name read.
const uint32_t kNameBytes = 256;

// Structure reads one recognition may make: far above any real program's
// modules and controls, small enough that a table of hostile counts and
// self-referencing addresses ends soon.
const uint32_t kReadBudget = 200000;

// Builds the value from four bytes in little-endian order whatever the host order is, so bytes 78
// 56 34 12 give 0x12345678. The caller must supply four readable bytes.
uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// Maps a virtual address through its section to a file offset and reads exactly n bytes. It fails
// on a missing file, a zero address, an unmapped address, a failed seek, a short read, or a spent
// budget.
bool X86VBCompiler::ReadAt(Address address, void *buffer, uint32_t n)
{
    if (!file || address.IsZero() || readBudget_ == 0)
        return false;
    // The budget is charged before the section lookup, so reads that fail on an unmapped address
    // still use it up.
    --readBudget_;
    Section *section = file->FindSectionByAddress(address);
    if (!section || !section->ContainsAddress(address))
        return false;
    return file->Seek(section->FileOffsetOf(address)) && file->Read(buffer, n) == n;
}

// The output is cleared first, so a zero or unmapped address yields an empty name and never
// leftover text.
void X86VBCompiler::ReadTextAt(Address address, String &out)
{
    out.Assign("");
    if (!file || address.IsZero())
        return;
    Section *section = file->FindSectionByAddress(address);
    if (!section || !section->ContainsAddress(address) || !file->Seek(section->FileOffsetOf(address)))
        return;
    char text[kNameBytes];
    file->ReadString(text, kNameBytes);
    out.Assign(text);
}

// Zero fields mean no structure and get no label. Flags are OR'd onto whatever label the symbol
// table returns, so flags it already had are kept.
void X86VBCompiler::AddLabel(Address address, const char *name, uint32_t flags)
{
    if (address.IsZero())
        return;
    if (Label *label = file->symbols.AddLabel(address, name))
        label->flags |= flags;
}

// The file is set and the budget refilled before any other step, so each recognition starts with
// the full allowance. It returns true only when the entry is a push/call stub whose pushed address
// holds a header beginning with VB5!, and the project information that header points to can be
// read.
bool X86VBCompiler::AnalyzeEntry(Address entry, BinaryFile *binary)
{
    file = binary;
    readBudget_ = kReadBudget;
    if (!file)
        return false;
    Section *section = file->FindSectionByAddress(entry);
    if (!section || !section->ContainsAddress(entry) || !(section->flags & kSectExecute))
        return false;

    // push header; call ThunRTMain. The push and the call's opcode are all
    // that is looked at, so an entry near the end of the file needs only
    // those six bytes.
    uint8_t code[kEntryBytes] = {};
    if (!file->Seek(section->FileOffsetOf(entry)) || file->Read(code, kEntryBytes) < 6)
        return false;
    // Byte 0 is the push opcode and byte 5 the call opcode. Bytes 1 to 4 are the pushed header
    // address.
    if (code[0] != 0x68 || code[5] != 0xE8)
        return false;
    if (!ReadAt(U32(code + 1), header, kHeaderSize) || memcmp(header, "VB5!", 4) != 0)
        return false;
    if (!ReadAt(U32(header + kHeaderProjectInfo), projectInfo, kProjectInfoSize))
        return false;

    // The entry is the start-up stub, not code to walk.
    if (AddrLocation *at = file->symbols.FindSymbolAt(entry)) {
        // Walks every symbol chained at the entry address and marks only labels as data.
        for (AddrLocation *record = at; record; record = record->chain) {
            Symbol *symbol = static_cast<Symbol *>(record->data);
            if (symbol && symbol->kind == kSymLabel)
                static_cast<Label *>(symbol)->flags |= kLabelData;
        }
    }

    uint32_t codeStart = U32(projectInfo + 12);
    // The label goes 16 bytes past the stored code start. The zero test is done here because
    // Address(0) + 16 is not zero, so AddLabel's own check would not catch it.
    if (codeStart != 0)
        AddLabel(Address(codeStart) + 16, "_vb_code_start_", kLabelProcEntry);
    AddLabel(U32(projectInfo + 16), "_vb_code_end_", kLabelData);
    AddLabel(U32(projectInfo + 28), "_vb_exc_handler_", kLabelData);
    AddLabel(U32(projectInfo + 32), "_vb_data_start_", kLabelData);
    AddLabel(U32(projectInfo + 52), "_vb_extern_struct_", kLabelData);
    AddLabel(U32(projectInfo + 4), "_vb_project_root_", kLabelData);

    LabelModules();
    return true;
}

void X86VBCompiler::LabelModules()
{
    // This is the same field that AnalyzeEntry labels as the project root, and here it is read as
    // the object table.
    Address tableAddress = U32(projectInfo + 4);
    uint8_t table[kObjectTableSize];
    if (!ReadAt(tableAddress, table, kObjectTableSize))
        return;
    AddLabel(tableAddress, "_vb_tree_root_", kLabelData);

    Address descriptorAddress = U32(table + kObjectTableArray);
    uint8_t descriptor[kDescriptorSize];
    // The descriptor array carries no count. It ends at the first descriptor whose first field,
    // the object information address, is zero, or at the first one that cannot be read.
    for (; ReadAt(descriptorAddress, descriptor, kDescriptorSize) && U32(descriptor) != 0;
         descriptorAddress += kDescriptorSize) {
        String module;
        ReadTextAt(U32(descriptor + kDescriptorName), module);
        String label;
        label.Printf("_vb_Module_Info_%s_", module.Text());
        AddLabel(descriptorAddress, label.Text(), kLabelData);

        Address infoAddress = U32(descriptor);
        uint8_t info[kOptionalInfoSize];
        // Only the base part is read first, so a module without the optional part still gets its
        // descriptor label.
        if (!ReadAt(infoAddress, info, kObjectInfoSize))
            continue;
        label.Assign("");
        label.Printf("_vb_Module_Descr_%s_", module.Text());
        AddLabel(infoAddress, label.Text(), kLabelData);
        // A private field of all ones marks a module whose controls are not walked.
        if (U32(info + kObjectInfoPrivate) == 0xFFFFFFFFu)
            continue;

        // The object information followed by its optional part (forms).
        if (!ReadAt(infoAddress, info, kOptionalInfoSize))
            continue;
        label.Assign("");
        label.Printf("_vb_For_Descr_%s_", module.Text());
        AddLabel(infoAddress, label.Text(), kLabelData);
        // The count comes straight from the file. LabelControls also stops at the first unreadable
        // control or when the budget runs out.
        LabelControls(module, U32(info + kOptionalControls), U32(info + kOptionalControlCount));
    }
}

// Controls lie in a packed array of 40-byte entries starting at controls.
void X86VBCompiler::LabelControls(const String &module, Address controls, uint32_t count)
{
    uint8_t control[kControlSize];
    Address controlAddress = controls;
    for (uint32_t index = 0; index < count && ReadAt(controlAddress, control, kControlSize);
         ++index, controlAddress += kControlSize) {
        String name;
        ReadTextAt(U32(control + kControlName), name);
        String label;
        // An unnamed control is labelled by its index, so index 2 in Form1 becomes _vb_Form1._2_.
        if (!name.IsEmpty())
            label.Printf("_vb_%s.%s_", module.Text(), name.Text());
        else
            label.Printf("_vb_%s._%u_", module.Text(), index);
        AddLabel(controlAddress, label.Text(), kLabelData);

        Address eventsAddress = U32(control + kControlEvents);
        uint8_t events[kEventTableSize];
        if (eventsAddress.IsZero() || !ReadAt(eventsAddress, events, kEventTableSize))
            continue;
        for (int entry = kFirstEvent; entry <= kLastEvent; ++entry) {
            uint32_t handler = U32(events + 4 * entry);
            if (handler == 0)
                continue;
            String handlerLabel;
            // Handler labels extend the control's label, so slot 7 of _vb_Form1.Command1_ becomes
            // _vb_Form1.Command1_._7_.
            handlerLabel.Printf("%s._%d_", label.Text(), entry);
            AddLabel(handler, handlerLabel.Text(), kLabelProcEntry);
        }
    }
}
