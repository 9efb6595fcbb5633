// The disassembly listing of one instruction: symbol, source and label
// lines, the instruction line with its columns, and the links and
// annotations of the addresses it names.
#include "decompiler/discovery/Disassembler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/LineTable.h"
#include "binfile/Module.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/discovery/CodeWalker.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ircore/TempCounter.h"
#include "processors/Processor.h"
#include "processors/TranslationPools.h"

namespace {

// Bytes read for one instruction: no processor asks for more than 64, and
// the decoders may look a little past what they were asked for.
constexpr int kMaxRead = 64;
constexpr int kReadBuffer = 128;
// The instruction text a processor may write, with its NUL.
constexpr int kTextSize = 256;
// The printed micro-code of one instruction.
constexpr int kMicrocodeChars = 511;
// Past this length the list of jump-table targets is cut off.
constexpr size_t kTargetsCut = 488;
// Characters of a string shown in an annotation.
constexpr int kStringChars = 200;
// The indentation of symbol lines and reference continuation lines.
const char kIndent[] = "               ";

// `text` appended with MakePrintable's rules.
void AppendPrintable(std::string &out, const char *text)
{
    if (!text)
        return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '@')
            out += "@@";
        else if (*p == '\t')
            out += ' ';
        else if (*p >= 32 && *p <= 126)
            out += static_cast<char>(*p);
        else
            out += '.';
    }
}

std::string AddressText(Address address)
{
    String text;
    address.ToString(text);
    return text.Text();
}

// The address text without its "0x".
std::string BareAddress(Address address) { return AddressText(address).substr(2); }

// Counts lines and writes them, each ended by "\n" while the page has room
// for more.
class LineWriter {
public:
    LineWriter(TStream &out, int limit) : out_(out), limit_(limit) {}

    // Writes the line; true when the page is full after it.
    bool Write(std::string line)
    {
        ++count_;
        if (count_ < limit_)
            line += '\n';
        out_ << line.c_str();
        return count_ >= limit_;
    }
    int Count() const { return count_; }
    int Limit() const { return limit_; }

private:
    TStream &out_;
    int limit_;
    int count_ = 0;
};

std::string TypeText(const Type *type)
{
    if (!type)
        return "_unknown_type_ ";
    String text;
    Type::Print(type, text, false, false);
    return std::string(text.Text()) + " ";
}

// "//" and the function's prototype.
std::string PrototypeLine(const Function &function)
{
    std::string text = TypeText(function.returnType);
    text += function.NameText();
    text += "(";
    for (int i = 0; i < function.parameters.Count(); ++i) {
        const Variable *parameter = function.parameters[i];
        if (i > 0)
            text += ", ";
        if (!parameter) {
            text += "_unknown_type_ ";
            continue;
        }
        text += TypeText(parameter->type);
        text += parameter->NameText();
    }
    text += ");";
    std::string line = "//";
    AppendPrintable(line, text.c_str());
    return line;
}

// The address the byte at the file offset is loaded at. A file-map region
// that is loaded nowhere (the ELF header, the section headers) may cover
// bytes that a loaded section covers too: that section gives the address.
Address LoadAddressOf(const BinaryFile &file, const Section &found, uint32_t offset)
{
    const uint32_t loaded = kSectRead | kSectWrite | kSectExecute;
    if (found.flags & loaded)
        return found.AddressOf(offset);
    for (int i = file.SectionCount() - 1; i >= 0; --i) {
        const Section *section = file.SectionAt(i);
        if (section && (section->flags & loaded) && !(section->flags & kSectZeroFill) &&
            section->ContainsOffset(offset))
            return section->AddressOf(offset);
    }
    return found.AddressOf(offset);
}

// The symbol lines of the address; true when the page filled up.
bool WriteSymbolLines(BinaryFile &file, Address address, LineWriter &lines)
{
    bool unnamedShown = false;
    // A name has one label line: the symbol table and the debug
    // information each enter a label for the same function.
    std::vector<std::string> labelsShown;
    for (const AddrLocation *at = file.symbols.FindSymbolAt(address); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (!symbol)
            continue;
        std::string line;
        if (symbol->kind == kSymComment) {
            // The comment's text is doubled like every other listed text:
            // typed by the user or read from a project file, an "@" in it
            // must not turn it into a link.
            line = "//   ";
            AppendPrintable(line, symbol->NameText());
        } else if (symbol->kind == kSymProc) {
            line = "//";
            if (symbol->NameText()[0]) {
                AppendPrintable(line, symbol->NameText());
                line += "()";
            } else {
                line += " L" + BareAddress(address) + "()";
            }
        } else if (symbol->kind == kSymFunction) {
            const Function *function = dynamic_cast<const Function *>(symbol);
            if (!function)
                continue;
            line = PrototypeLine(*function);
        } else if (symbol->name) {
            line = kIndent;
            if (symbol->NameText()[0]) {
                if (std::find(labelsShown.begin(), labelsShown.end(), symbol->NameText()) != labelsShown.end())
                    continue;
                labelsShown.emplace_back(symbol->NameText());
                AppendPrintable(line, symbol->NameText());
                line += ":";
            } else {
                if (unnamedShown)
                    continue;
                unnamedShown = true;
                line += "// L" + BareAddress(address);
            }
        } else {
            continue;
        }
        if (lines.Write(line))
            return true;
    }
    return false;
}

// The source lines of the address from every file's line tables; true when
// the page filled up.
bool WriteSourceLines(const GrowableArray<BinaryFile *> &files, Address address, int &lastSourceLine,
                      LineWriter &lines)
{
    for (const BinaryFile *file : files) {
        if (!file)
            continue;
        for (const Module *module : file->symbols.modules) {
            if (!module)
                continue;
            for (const SourceFile *source : module->files) {
                if (!source)
                    continue;
                GrowableArray<LineInfo *> found;
                if (!source->lines.FindByAddress(address, found) || found.IsEmpty() || !found[0])
                    continue;
                if (found[0]->line == lastSourceLine)
                    continue;
                lastSourceLine = found[0]->line;
                for (const LineInfo *info : found) {
                    if (!info)
                        continue;
                    // Build directories holding "@" are common: the name is
                    // doubled like every other listed text.
                    std::string line = "//  File: '";
                    AppendPrintable(line, source->path.Text());
                    line += "', line " + std::to_string(info->line);
                    if (lines.Write(line))
                        return true;
                }
            }
        }
    }
    return false;
}

// The label line with the addresses that branch here, four a line; true
// when the page filled up.
bool WriteLabelLines(const CodeWalker &walker, Address address, const char *options, LineWriter &lines)
{
    if (!walker.FindLabel(address))
        return false;
    std::string line = "L" + BareAddress(address) + ":     // Refs: ";
    if (const GrowableArray<Address> *refs = walker.FindXRefs(address)) {
        int onLine = 0;
        for (const Address &from : *refs) {
            line += "@dis " + std::string(options) + " " + AddressText(from) + "@L" + BareAddress(from) + "@  ";
            if (++onLine == 4) {
                onLine = 0;
                if (lines.Write(line))
                    return true;
                line = std::string(kIndent) + "//       ";
            }
        }
    }
    return lines.Write(line);
}

// Reads `count` bytes at the address from the file bytes of the section
// that holds it; bytes past the section or the file read as 0. False when
// no section holds the address.
bool ReadAt(BinaryFile &file, Address address, uint8_t *buffer, uint32_t count)
{
    std::memset(buffer, 0, count);
    const Section *section = file.FindSectionByAddress(address);
    if (!section || !section->ContainsAddress(address))
        return false;
    const uint32_t offset = section->FileOffsetOf(address);
    const uint32_t inSection = section->size - (offset - section->fileOffset);
    const uint32_t want = count < inSection ? count : inSection;
    if (!file.Seek(offset))
        return false;
    file.Read(buffer, want);
    return true;
}

uint64_t Unpack(const uint8_t *bytes, int size, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[bigEndian ? i : size - 1 - i];
    return value;
}

// The value of the data range at the address: a string, a float or a
// double; empty for other kinds.
std::string RangeValue(BinaryFile &file, const AddrRange &range)
{
    char text[64];
    switch (range.kind) {
    case AddrRange::kString: {
        uint8_t bytes[kStringChars + 1];
        if (!ReadAt(file, range.start, bytes, kStringChars))
            return "";
        std::string value = " {\"";
        for (int i = 0; i < kStringChars && bytes[i]; ++i) {
            switch (bytes[i]) {
            case '"': value += "\\\""; break;
            case '\r': value += "\\r"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            default: value += static_cast<char>(bytes[i]); break;
            }
        }
        return value + "\"}";
    }
    case AddrRange::kFloat4: {
        uint8_t bytes[4];
        if (!ReadAt(file, range.start, bytes, 4))
            return "";
        const uint32_t bits = static_cast<uint32_t>(Unpack(bytes, 4, file.bigEndian != 0));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        std::string result = " {";
        String number;
        number.Printf("%f", static_cast<double>(value));
        return result + number.Text() + "}";
    }
    case AddrRange::kFloat8: {
        uint8_t bytes[8];
        if (!ReadAt(file, range.start, bytes, 8))
            return "";
        const uint64_t bits = Unpack(bytes, 8, file.bigEndian != 0);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        std::snprintf(text, sizeof text, " {%g}", value);
        return text;
    }
    default: return "";
    }
}

// The annotation of an address named by an instruction: the name of the
// symbol there, or the value of the data range that holds it.
std::string Annotation(BinaryFile &file, Address address)
{
    const AddrLocation *at = file.symbols.FindSymbolAt(address);
    const Symbol *symbol = at ? static_cast<const Symbol *>(at->data) : nullptr;
    if (!symbol)
        return "";
    std::string text;
    if (symbol->NameText()[0]) {
        text = std::string("  {") + symbol->NameText() + "}";
    } else if (const AddrRange *range = file.symbols.FindRange(address)) {
        text = RangeValue(file, *range);
    }
    std::string printable;
    AppendPrintable(printable, text.c_str());
    return printable;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Copies the text, every "0x" number in it made a link to the listing or
// the hex dump at that address, with its annotation.
std::string LinkNumbers(BinaryFile &file, const std::string &text, const char *options)
{
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        if (!(text[i] == '0' && i + 2 < text.size() && text[i + 1] == 'x' && IsHexDigit(text[i + 2]))) {
            line += text[i++];
            continue;
        }
        uint64_t value = 0;
        size_t end = i + 2;
        for (; end < text.size() && IsHexDigit(text[end]); ++end) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            value = (value << 4) | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        i = end;
        const Address address(value);
        const std::string shown = AddressText(address);
        const Section *section = file.FindSectionByAddress(address);
        if (section && !section->ContainsAddress(address))
            section = nullptr;
        if (section && (section->flags & kSectExecute))
            line += "@dis " + std::string(options) + " -a " + shown + "@L" + shown.substr(2) + "@";
        else if (section && (section->flags & (kSectRead | kSectWrite)))
            line += "@hd -a " + shown + "@M" + shown.substr(2) + "@";
        else
            line += shown;
        line += Annotation(file, address);
    }
    return line;
}

// The instruction's micro-code printed as one expression, or the assembly
// statement of an instruction the processor does not translate.
std::string MicrocodeText(BinaryFile &file, Processor &cpu, Address address, const uint8_t *bytes, int length,
                          const char *disassembly)
{
    TranslationPools micro("disasm.microinstr", "disasm.micro.loc1");
    PoolAllocator nodes("disasm.nodes", sizeof(ExprNode));
    PoolAllocator locs("disasm.locs", sizeof(Location));
    std::string result;
    {
        // The tree's named locations are remembered by this context, which
        // frees their names when it goes.
        ProcContext context;
        context.file = &file;
        context.processor = &cpu;
        ProcContextScope scope(&context);
        // Each line numbers its temporaries from 1, whatever ran before.
        TempCounterScope temps;
        InsnCode code;
        code.address = address;
        code.length = length;
        PoolAllocator *oldNodes = cpu.nodePool;
        PoolAllocator *oldLocs = cpu.locPool;
        code.translated =
            cpu.GenerateCode(code, bytes, static_cast<uint16_t>(length), &micro.nodes, &micro.locs) ? 1 : 0;
        cpu.nodePool = oldNodes;
        cpu.locPool = oldLocs;
        if (code.Count() == 0) {
            result = std::string("asm(\" ") + disassembly + " \");";
        } else {
            ExprTree tree;
            tree.Build(code, &nodes, &locs);
            String printed;
            tree.Print(printed);
            result = printed.Text();
            if (result.size() > static_cast<size_t>(kMicrocodeChars))
                result.resize(kMicrocodeChars);
        }
        code.items.Clear();
    }
    // The context has let go of the names; the locations themselves go now.
    locs.ForEachRecord([](void *record) { static_cast<Location *>(record)->~Location(); });
    return result;
}

} // namespace

int MakePrintable(char *target, const char *text)
{
    if (!text)
        return 0;
    std::string printable;
    AppendPrintable(printable, text);
    std::memcpy(target, printable.c_str(), printable.size() + 1);
    return static_cast<int>(printable.size());
}

int Disassembler::Disassemble(BinaryFile *file, const DisasmSources &sources, uint32_t offset, Address &address,
                              int linesLeft, TStream &out, int &length, int &lastSourceLine, const char *options,
                              const DisasmSwitches &switches)
{
    // Whatever happens below, the caller moves on by at least one byte.
    length = 1;
    if (!options)
        options = "";
    const Section *section = file ? file->FindSectionByOffset(offset) : nullptr;
    if (!section) {
        out << "Offset not mapped to a section.\n";
        return 1;
    }
    Processor *cpu = file->processor;
    const int maxLength = cpu ? cpu->GetMaxInsnLength() : 0;
    if (maxLength <= 0) {
        out << "No max instruction length. Is Cpu defined?\n";
        return 1;
    }
    const int readLength = maxLength < kMaxRead ? maxLength : kMaxRead;
    uint8_t bytes[kReadBuffer] = {};
    if (file->Seek(offset))
        file->Read(bytes, static_cast<uint32_t>(readLength));
    address = LoadAddressOf(*file, *section, offset);

    LineWriter lines(out, linesLeft);
    // A page that fills up before the instruction line: its lines are all
    // the caller gets for this instruction.
    if (WriteSymbolLines(*file, address, lines))
        return lines.Count() - 1;
    if (switches.source && sources.files && WriteSourceLines(*sources.files, address, lastSourceLine, lines))
        return lines.Count() - 1;
    // The walker's labels are those of the file it walked.
    if (sources.walker && sources.walker->File() == file &&
        WriteLabelLines(*sources.walker, address, options, lines))
        return lines.Count() - 1;

    char text[kTextSize] = {};
    Address decodeAt = address;
    int decoded = cpu->Disassemble(bytes, decodeAt, text, kTextSize);
    text[kTextSize - 1] = '\0';
    if (decoded <= 0)
        decoded = 1;
    // The columns show only the bytes that were read.
    if (decoded > readLength)
        decoded = readLength;
    length = decoded;

    std::string line;
    char column[32];
    if (switches.offsets) {
        std::snprintf(column, sizeof column, " %08X: ", offset);
        line += column;
    }
    if (switches.addresses)
        line += " " + AddressText(address) + ": ";
    if (switches.bytes) {
        for (int i = 0; i < decoded; ++i) {
            std::snprintf(column, sizeof column, "%02X", bytes[i]);
            line += column;
        }
        for (int i = decoded; i < maxLength + 1; ++i)
            line += "  ";
    }

    std::string instruction;
    if (switches.microcode)
        AppendPrintable(instruction, MicrocodeText(*file, *cpu, address, bytes, decoded, text).c_str());
    else
        AppendPrintable(instruction, text);

    if (const IndirectJump *jump = file->symbols.indirectJumps.FindJump(address)) {
        if (jump->targets.Count() > 0) {
            instruction += "  // to ";
            for (int i = 0; i < jump->targets.Count(); ++i) {
                if (instruction.size() > kTargetsCut) {
                    instruction += "...";
                    break;
                }
                if (i > 0)
                    instruction += ", ";
                instruction += AddressText(jump->targets[i]);
            }
        }
    }

    line += LinkNumbers(*file, instruction, options);
    if (lines.Count() + 1 < lines.Limit())
        line += '\n';
    out << line.c_str();
    return lines.Count();
}
