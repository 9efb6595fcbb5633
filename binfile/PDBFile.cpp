// The program database reader: header, stream directory and streams of the
// version 2.00 multi-stream format, and the CodeView records of its symbol
// streams (modules, labels, procedures, frame variables).
//
// Every value of the header and the directory is checked before it drives
// an allocation, a read or a loop: the page size must be a power of two,
// every page of every stream must lie in the file, the directory must hold
// what it claims, and the streams together may not hold more bytes than
// the file (pages are not shared between streams). A database that breaks
// one of these is left out whole, before any of its symbols are added.
#include "binfile/PDBFile.h"

#include <cstring>

#include "binfile/FormatDetection.h"
#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/PECoffFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "ircore/Location.h"

namespace {

// Offsets of the header fields and the root stream's page list.
constexpr uint32_t kHeaderFieldsOffset = 40;
constexpr uint32_t kRootPageListOffset = 60;
// Signature word at the start of a symbol stream.
constexpr uint32_t kSymbolStreamSignature = 2;
// Longest path tried beside the executable.
constexpr int kLongestPath = 255;

// Pages of a stream of `size` bytes: size / page size, rounded up.
uint32_t PagesFor(uint32_t size, uint32_t pageSize)
{
    if (size == PdbStream::kAbsent)
        return 0;
    return static_cast<uint32_t>((uint64_t(size) + pageSize - 1) / pageSize);
}

// True when the stream's pages (whole ones, except the last, which holds
// what remains of the size) all lie in a file of `fileSize` bytes.
bool PagesInFile(const PdbStream &stream, uint32_t pageSize, uint32_t fileSize)
{
    for (uint32_t i = 0; i < stream.pageCount; ++i) {
        uint64_t bytes = uint64_t(stream.size) - uint64_t(i) * pageSize;
        if (bytes > pageSize)
            bytes = pageSize;
        if (uint64_t(stream.pages[i]) * pageSize + bytes > fileSize)
            return false;
    }
    return true;
}

} // namespace

uint32_t ReadLE32(const uint8_t *&cursor, const uint8_t *end)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (cursor < end)
            value |= uint32_t(*cursor++) << (8 * i);
    }
    return value;
}

uint16_t ReadLE16(const uint8_t *&cursor, const uint8_t *end)
{
    uint16_t value = 0;
    for (int i = 0; i < 2; ++i) {
        if (cursor < end)
            value = static_cast<uint16_t>(value | (*cursor++ << (8 * i)));
    }
    return value;
}

PDBFile::~PDBFile() = default;

bool PDBFile::ReadHeader()
{
    if (!Seek(kHeaderFieldsOffset) || fileSize < kRootPageListOffset)
        return false;
    header.unused = ReadU32();
    header.pageSize = ReadU32();
    header.startPage = ReadU16();
    header.filePages = ReadU16();
    header.rootSize = ReadU32();
    header.reserved = ReadU32();
    uint32_t pageSize = header.pageSize;
    if (pageSize == 0 || (pageSize & (pageSize - 1)) != 0)
        return false;
    // The directory cannot hold more than the file.
    return header.rootSize != 0 && header.rootSize <= fileSize;
}

bool PDBFile::ReadStreamPageList(PdbStream &stream)
{
    stream.pageCount = PagesFor(stream.size, header.pageSize);
    if (uint64_t(stream.pageListOffset) + 2 * uint64_t(stream.pageCount) > fileSize)
        return false;
    stream.pages.assign(size_t(stream.pageCount) + 1, 0);
    Seek(stream.pageListOffset);
    for (uint32_t i = 0; i < stream.pageCount; ++i)
        stream.pages[i] = ReadU16();
    return PagesInFile(stream, header.pageSize, fileSize);
}

bool PDBFile::ReadStream(PdbStream &stream)
{
    // The page list was checked against the file: the size is at most the
    // file's, and every page lies in it.
    if (!stream.Exists() || stream.pages.size() < stream.pageCount)
        return false;
    stream.data.assign(size_t(stream.size) + 8, 0);
    uint32_t pageSize = header.pageSize;
    for (uint32_t i = 0; i < stream.pageCount; ++i) {
        uint64_t at = uint64_t(i) * pageSize;
        uint64_t bytes = uint64_t(stream.size) - at;
        if (bytes > pageSize)
            bytes = pageSize;
        if (!Seek(static_cast<uint32_t>(uint64_t(stream.pages[i]) * pageSize)))
            return false;
        Read(stream.data.data() + at, static_cast<uint32_t>(bytes)); // a short read leaves zeros
    }
    return true;
}

bool PDBFile::ReadStreamDirectory()
{
    const uint8_t *cursor = rootStream.data.data();
    const uint8_t *end = cursor + rootStream.size;
    uint32_t count = ReadLE16(cursor, end);
    ReadLE16(cursor, end);
    // Every stream's size and reserved word must lie in the directory.
    if (4 + 8 * uint64_t(count) > rootStream.size)
        return false;
    streamCount = count;
    streams.assign(count, PdbStream());
    uint64_t totalBytes = 0;
    for (PdbStream &stream : streams) {
        stream.size = ReadLE32(cursor, end);
        stream.reserved = ReadLE32(cursor, end);
        if (stream.Exists())
            totalBytes += stream.size;
    }
    if (totalBytes > fileSize)
        return false;
    for (PdbStream &stream : streams) {
        stream.pageCount = PagesFor(stream.size, header.pageSize);
        if (2 * uint64_t(stream.pageCount) > uint64_t(end - cursor))
            return false;
        stream.pages.assign(size_t(stream.pageCount) + 1, 0);
        for (uint32_t i = 0; i < stream.pageCount; ++i)
            stream.pages[i] = ReadLE16(cursor, end);
        if (!PagesInFile(stream, header.pageSize, fileSize))
            return false;
    }
    return true;
}

uint8_t PDBFile::Byte()
{
    if (!currentStream || position >= recordEnd_)
        return 0;
    return currentStream->data[position++];
}

uint16_t PDBFile::U16()
{
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t PDBFile::U32()
{
    uint32_t low = U16();
    return low | (uint32_t(U16()) << 16);
}

void PDBFile::Name(char (&out)[256])
{
    uint8_t length = Byte();
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<char>(Byte());
    out[length] = 0;
}

void PDBFile::ReadSymbolStream(PdbStream &stream)
{
    currentStream = &stream;
    position = 4;
    currentFunction = nullptr;
    // A local variable before the stream's first procedure record belongs
    // to no procedure of this module.
    currentScope = nullptr;
    uint32_t size = stream.size;
    while (position < size) {
        uint32_t length = size - position == 1 ? stream.data[position] : stream.data[position] | (stream.data[position + 1] << 8);
        if (length < 2)
            break;
        uint64_t start = uint64_t(position) + 2;
        uint64_t end = start + length;
        position = static_cast<uint32_t>(start);
        ReadSymbolRecords(static_cast<uint32_t>(end < size ? end : size));
        if (end >= size)
            break;
        position = static_cast<uint32_t>(end);
    }
    currentStream = nullptr;
}

void PDBFile::ReadSymbolRecords(uint32_t recordEnd)
{
    recordEnd_ = recordEnd;
    uint16_t type = U16();
    uint64_t codeBase = executable->ImageBase() + executable->optionalHeader.baseOfCode;
    char name[256];
    switch (type) {
    case kRecCompile:
        U32();
        break;
    case kRecObjName: {
        U32(); // signature
        Name(name);
        symbolTable->AddModule(new Module(executable, name));
        break;
    }
    case kRecLabel32: {
        int32_t offset = static_cast<int32_t>(U32());
        U16(); // segment: every address is taken relative to the base of code
        Byte(); // flags
        Name(name);
        executable->AddLabel(Address(codeBase + static_cast<uint64_t>(int64_t(offset))), name);
        break;
    }
    case kRecRegister:
        U32();
        Name(name);
        break;
    case kRecBpRel32: {
        int32_t frameOffset = static_cast<int32_t>(U32());
        U32(); // type index
        Name(name);
        // Parameters lie at or above the frame pointer, locals below it.
        bool parameter = !currentScope || frameOffset >= 0;
        if (parameter && !currentFunction)
            break;
        Variable *variable = new Variable;
        symbolTable->Adopt(variable);
        variable->name = symbolTable->AddName(name, variable);
        Location *where = new Location(kLocRegOffset, Address());
        where->reg = kFrameRegister;
        where->value = frameOffset;
        symbolTable->Adopt(where);
        variable->AddLocation(where, Address(), -1);
        if (parameter) {
            currentFunction->AddParameter(variable);
        } else {
            currentScope->AddItem(variable);
            variable->scope = currentScope;
        }
        break;
    }
    case kRecLocalData32:
        U32();
        U32();
        U16();
        Name(name);
        break;
    case kRecProc32: {
        U32(); // parent
        U32(); // end
        U32(); // next
        uint32_t length = U32();
        U32(); // debug start
        U32(); // debug end
        U32(); // type index
        uint32_t offset = U32();
        U16(); // segment
        Byte(); // flags
        Name(name);
        Address address(codeBase + offset);
        Function *function = new Function(address);
        NameEntry *entry = symbolTable->AddName(name, function);
        function->name = entry;
        function->linkageName = entry;
        // AddProc also enters the function by its address.
        symbolTable->AddProc(function);
        Scope *scope = new Scope;
        scope->start = address;
        scope->length = static_cast<int32_t>(length);
        symbolTable->Adopt(scope);
        function->AddScope(scope);
        currentFunction = function;
        currentScope = scope;
        break;
    }
    default:
        break;
    }
}

bool LoadPdb(PECoffFile *executable, const char *path)
{
    if (!executable || !path || !*path)
        return false;
    // As recorded, when that names a regular file (never a FIFO, device or
    // directory); else by its bare name beside the executable.
    PDBFile *pdb = nullptr;
    if (IsRegularFile(path)) {
        pdb = new PDBFile(path);
        if (!pdb->Open()) {
            delete pdb;
            pdb = nullptr;
        }
    }
    String beside;
    if (!pdb && FindFileBeside(executable->path.Text(), path, beside) && beside.Length() <= kLongestPath) {
        pdb = new PDBFile(beside.Text());
        if (!pdb->Open()) {
            delete pdb;
            return false;
        }
    }
    if (!pdb)
        return false;

    bool loaded = false;
    char line[256];
    pdb->Seek(0);
    uint32_t lineLength = pdb->BinaryFile::ReadString(line, sizeof line);
    if (lineLength >= uint32_t(PDBFile::kSignatureLength) &&
        memcmp(line, PDBFile::kSignature, PDBFile::kSignatureLength) == 0 && pdb->ReadHeader()) {
        memcpy(pdb->header.signature, line, sizeof pdb->header.signature - 1);
        pdb->executable = executable;
        pdb->symbolTable = &executable->symbols;
        PdbStream &root = pdb->rootStream;
        root.size = pdb->header.rootSize;
        root.pageListOffset = kRootPageListOffset;
        if (pdb->ReadStreamPageList(root) && pdb->ReadStream(root) && pdb->ReadStreamDirectory()) {
            // Everything that drives the reads below is checked now.
            for (PdbStream &stream : pdb->streams) {
                if (!stream.Exists() || !pdb->ReadStream(stream))
                    continue;
                const uint8_t *cursor = stream.data.data();
                if (stream.size >= 4 && ReadLE32(cursor, cursor + 4) == kSymbolStreamSignature)
                    pdb->ReadSymbolStream(stream);
                std::vector<uint8_t>().swap(stream.data);
            }
            loaded = true;
        }
    }
    pdb->Close();
    delete pdb;
    return loaded;
}
