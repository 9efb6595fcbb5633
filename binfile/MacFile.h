// MacFile: the reader of single-architecture Mach-O files (32-bit and
// 64-bit, either byte order): the sections of the segment commands, the
// external symbols of LC_SYMTAB, the file map, and the "mac-dump" views of
// the header, the load commands and the symbol table.
#pragma once

#include <cstdint>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/MachRecords.h"
#include "foundation/String.h"

class Project;
class TStream;
class PageSink;

// A Mach-O file. Every count, offset and size it takes from the file is
// checked against the file's size before it drives a loop, an allocation
// or an index: a load command whose size is 0, wraps or steps outside the
// file ends the walk of the load commands; section counts are bounded by
// the bytes of their command, symbol counts and string tables by the bytes
// of the file.
class MacFile : public BinaryFile {
public:
    explicit MacFile(const char *path);
    ~MacFile() override;

    // True when the probe file opens and begins with a Mach-O magic.
    static bool Probe(BinaryFile &probeFile);
    // Reads the header of `file` from offset 0 and sets its byte order;
    // false (nothing else read) when the magic is not a Mach-O magic.
    static bool ReadHeader(BinaryFile &file, MachHeader &header, bool &is32Bit);

    bool Open() override;
    const char *GetCpuName() override;
    const char *GetModelName() override;
    void CreateSections() override;
    void BuildFileMap() override;

    // Gives a section the flags and view command of its section record's
    // type and attributes; answers the flags.
    uint32_t SetSectionKind(Section &section, const MachSection &record);
    // The address as text ("0x%08lX"), cut to 32 bits in a 32-bit file.
    void FormatAddress(uint64_t address, String &text) const;

    // The "mac-dump -h" and "mac-dump -t" pages.
    void DumpHeader(PageSink &view);
    void DumpSymbolTable(PageSink &view);

    // Record readers: one record at the current position, in the file's
    // byte order and word size.
    void ReadSegmentCommand(MachSegmentCommand &out);
    void ReadSection(MachSection &out);
    void ReadSymtabCommand(MachSymtabCommand &out);
    void ReadDysymtabCommand(MachDysymtabCommand &out);
    void ReadNlist(MachNlist &out);

    // Bytes of a segment command, a section record and a symbol in this file.
    uint32_t SegmentSize() const { return is32Bit ? kMachSegmentSize32 : kMachSegmentSize64; }
    uint32_t SectionSize() const { return is32Bit ? kMachSectionSize32 : kMachSectionSize64; }
    uint32_t NlistSize() const { return is32Bit ? kMachNlistSize32 : kMachNlistSize64; }
    // The section records of a segment command that its command can hold.
    uint32_t SectionCountOf(const MachSegmentCommand &segment) const;
    // The symbols of a symbol-table command that the file can hold.
    uint32_t SymbolCountOf(const MachSymtabCommand &symtab) const;
    // The address where the program starts: LC_MAIN's entry offset taken
    // into the segment that maps it, or the program counter of
    // LC_UNIXTHREAD's thread state (for the processors whose state layout
    // is known). False when the file names none.
    bool FindEntryPoint(uint64_t &address);

    bool is32Bit = true;               // set from the magic
    MachSymtabCommand symtabCommand{}; // stored by "mac-dump -h"; read by "mac-dump -t"
    uint32_t loadCommandStart = 0;     // file offset behind the header (28 or 32)
    MachHeader header{};
    Project *project = nullptr;        // the owning project, stored by format detection

    // One step of the walk of the load commands.
    struct LoadCommand {
        uint32_t position; // file offset of the command
        uint32_t cmd;
        uint32_t cmdsize;
    };
    enum class WalkStep {
        kCommand, // a command that lies inside the file
        kBroken,  // cmd or cmdsize 0, or a size that wraps or leaves the file: the walk ends
        kDone,    // all ncmds commands seen
    };
    // The walk of the load commands from a file offset: Next until it
    // answers something other than kCommand. Each step moves to the
    // command's position + cmdsize.
    class Walk {
    public:
        explicit Walk(MacFile &file, uint32_t start);
        WalkStep Next(LoadCommand &out);

    private:
        MacFile &file_;
        uint64_t position_;
        uint32_t remaining_;
    };

private:
    // Reads the header and the load-command start.
    void ReadHeaders();
    // Loads the string table of a symbol-table command (cut to the file)
    // with a NUL behind it.
    void LoadStrings(const MachSymtabCommand &symtab, std::vector<char> &out) const;
    // Reads a 16-byte name field at the current position: its bytes up to
    // the first NUL, 16 characters at most.
    void ReadName(char name[17]);
    // Places a file-map region, dropping one of size 0.
    void AddRegion(Section *region);
    // Names what the indirect symbol table says each entry of the stub and
    // pointer sections stands for: a stub gets a procedure label of its
    // import's name (calls of it print that name and take its prototype),
    // a lazy or non-lazy pointer a variable "__imp__" + the name (a read
    // through it is a read of the import, not of the word in the file).
    // `strings` is the loaded string table of `symtab`.
    void NameImports(const MachSymtabCommand &symtab, const MachDysymtabCommand &dysymtab,
                     const std::vector<MachSection> &records, const std::vector<char> &strings);
    // The program counter of an LC_UNIXTHREAD command's thread states.
    bool ThreadStatePc(const LoadCommand &command, uint64_t &pc);
    // Steps of the "mac-dump -h" page: the file header, then each load
    // command the page shows (read from the command's position).
    void DumpFileHeader(PageSink &view);
    // LC_SEGMENT and LC_SEGMENT_64 with their section records.
    void DumpSegmentCommand(PageSink &view, const LoadCommand &command);
    // One section record at a file offset.
    void DumpSectionRecord(PageSink &view, unsigned long offset);
    // LC_SYMTAB (stored for "mac-dump -t") and LC_DYSYMTAB.
    void DumpSymtabCommands(PageSink &view, const LoadCommand &command);
    // LC_LOAD_DYLIB and LC_LOAD_DYLINKER: the name, and a library's versions.
    void DumpDylibCommand(PageSink &view, const LoadCommand &command);
};

// The "mac-dump" command's work: writes into `out` (a view, or any text
// sink) the page the arguments ask for, for the active file. False on the
// failures the command reports.
bool RunMacDump(const char *arguments, BinaryFile *activeFile, TStream &out);
