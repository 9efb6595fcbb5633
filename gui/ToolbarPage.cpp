// Reading back the page commands of the toolbar windows.
#include "gui/ToolbarPage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "foundation/ParseNumber.h"
#include "foundation/String.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char *SkipBlanks(const char *p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// An unsigned number with the C library's base detection (0x hex, a
// leading 0 octal, else decimal); `*p` moves past it, or stays when no
// digits stand there.
uint64_t ReadNumber(const char *&p)
{
    char *end = nullptr;
    const uint64_t value = std::strtoull(p, &end, 0);
    if (end && end != p)
        p = end;
    return value;
}

} // namespace

void StripLineOption(const char *text, String &out)
{
    std::string kept;
    const char *p = text ? text : "";
    while (*p) {
        if (p[0] == ' ' && p[1] == '-' && p[2] == 'l') {
            p += 3;
            while (*p == ' ')
                ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
            continue;
        }
        kept += *p++;
    }
    out.Assign(kept.c_str());
}

void ParsePageCommand(PageCommandForm form, const char *text, BinaryFile *mainFile, ToolbarPageState &state)
{
    const bool hexDump = form == PageCommandForm::HexDump;
    state.mainFile = mainFile;
    state.addressValid = false;
    if (hexDump) {
        state.bigEndian = mainFile && mainFile->bigEndian ? 1 : 0;
    } else {
        state.showOffsets = state.showOpcodes = state.showA = state.showSrcLines = true;
    }

    const char *p = text ? text : "";
    state.noPage = !*p;
    const char *word = hexDump ? "hd" : "dis";
    if (std::strncmp(p, word, std::strlen(word)) == 0)
        p += std::strlen(word);
    p = SkipBlanks(p);

    while (*p == '-') {
        const char letter = p[1];
        p += letter ? 2 : 1;
        switch (letter) {
        case 'a': {
            const char *end = p;
            state.address = Address(static_cast<uint64_t>(ParseNumber(p, &end, 0)));
            p = end;
            const Section *section = mainFile ? mainFile->FindSectionByAddress(state.address) : nullptr;
            if (!section)
                return;
            state.offset = section->FileOffsetOf(state.address);
            state.addressValid = true;
            break;
        }
        case 'c': state.optionC = ReadNumber(p) != 0; break;
        case 's': state.optionS = ReadNumber(p) != 0; break;
        case 'o':
            state.offset = ReadNumber(p);
            state.addressValid = false;
            break;
        case 'e':
            if (!hexDump) {
                --p;
                break;
            }
            p = SkipBlanks(p);
            if (!*p) {
                state.bigEndian = 0;
                return;
            }
            state.bigEndian = *p == 'b' || *p == 'B';
            ++p;
            break;
        case 'w':
        case 'x':
            if (!hexDump) {
                --p;
                break;
            }
            (letter == 'w' ? state.wordsPerLine : state.wordSize) = static_cast<int>(ReadNumber(p));
            break;
        case 'n':
            if (hexDump) {
                --p;
                break;
            }
            switch (*p) {
            case '\0': return;
            case 'a': state.showA = false; break;
            case 'b': state.showOpcodes = false; break;
            case 'o': state.showOffsets = false; break;
            case 's': state.showSrcLines = false; break;
            default: break;
            }
            ++p;
            break;
        default:
            // A letter that names no option is read again below, as a
            // bare number.
            if (letter)
                --p;
            break;
        }
        // After an option: blanks, then the next option; anything else
        // (also a "-" right after the option) is a bare number.
        if (!*p)
            return;
        if (!IsBlank(*p))
            break;
        p = SkipBlanks(p);
        if (!*p)
            return;
    }
    if (!*p)
        return;
    // A bare number: the page's offset.
    state.offset = ReadNumber(p);
    state.addressValid = false;
}
