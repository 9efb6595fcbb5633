// X86Compiler: the "msvc6" prologue scan.
#include "processors/x86/X86Compiler.h"

#include <cstring>

#include "binfile/BinaryFile.h"

namespace {

const uint8_t kNopsMovEdi[9] = {0x90, 0x90, 0x90, 0x90, 0x8B, 0xFF, 0x55, 0x8B, 0xEC};
const uint8_t kFrameAddEsp[4] = {0x8B, 0xEC, 0x83, 0xC4};
const uint8_t kFrameSubEsp[4] = {0x8B, 0xEC, 0x81, 0xEC};
const uint8_t kInt3Frame[4] = {0xCC, 0x55, 0x8B, 0xEC};

// Bytes read after a candidate byte.
const uint32_t kLookAhead = 32;

} // namespace

bool X86Compiler::FindNextProcStart(Address &address, BinaryFile *file)
{
    if (!file)
        return false;
    address += 1;
    Section *section = file->FindSectionByAddress(address);
    if (!section || !section->ContainsAddress(address))
        return false;
    uint32_t offset = section->FileOffsetOf(address);
    if (!file->Seek(offset))
        return false;
    uint8_t after[kLookAhead];
    // The scan stops at the end of the section or of the file, whichever
    // comes first: a section may claim more bytes than the file holds.
    while (section->ContainsOffset(offset) && offset < file->fileSize) {
        uint8_t b = file->ReadByte();
        ++offset;
        address += 1;
        if (b == 0x90) {
            if (file->Read(after, kLookAhead) < sizeof kNopsMovEdi)
                return false;
            if (memcmp(after, kNopsMovEdi, sizeof kNopsMovEdi) == 0) {
                address += 4;
                return true;
            }
            file->Seek(offset);
        } else if (b == 0x55) {
            if (file->Read(after, kLookAhead) < 5)
                return false;
            if (memcmp(after, kFrameAddEsp, 4) == 0 || memcmp(after, kFrameSubEsp, 4) == 0) {
                address -= 1;
                return true;
            }
            file->Seek(offset);
        } else if (b == 0xCC) {
            if (file->Read(after, kLookAhead) < 5)
                return false;
            if (memcmp(after, kInt3Frame, 4) == 0) {
                address += 1;
                return true;
            }
            file->Seek(offset);
        }
    }
    return false;
}
