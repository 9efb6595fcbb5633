// The PE records: the optional header with its data directories, import
// descriptors, the export directory, debug directory entries and CodeView
// records, with the fixed table of the data directories.
#pragma once

#include <cstdint>

// Bytes of each record in the file.
enum : uint32_t {
    kImportDescriptorSize = 20,
    kExportDirectorySize = 40,
    kDebugDirectoryEntrySize = 28,
};

// The optional-header magic of a PE32 file; any other is read as PE32+.
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;

// Data directories read at most (the sixteenth, reserved, never is).
constexpr int kPeDirectoryCount = 15;

// Data directory indices the reader acts on.
enum : int {
    kPeDirExport = 0,
    kPeDirImport = 1,
    kPeDirResource = 2,
    kPeDirCertificate = 4,
    kPeDirBaseRelocation = 5,
    kPeDirDebug = 6,
    kPeDirLoadConfig = 10,
};

// One data directory: {RVA, size}.
struct DataDirectory {
    uint32_t rva;
    uint32_t size;
};

// The optional header, as kept. All zero when the file has none.
struct PeOptionalHeader {
    uint16_t magic;
    uint8_t majorLinkerVersion, minorLinkerVersion;
    uint32_t sizeOfCode;
    uint32_t sizeOfInitializedData;
    uint32_t sizeOfUninitializedData;
    uint32_t entryPoint; // RVA
    uint32_t baseOfCode;
    uint32_t baseOfData; // PE32 only
    uint64_t imageBase;
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    uint16_t majorOsVersion, minorOsVersion;
    uint16_t majorImageVersion, minorImageVersion;
    uint16_t majorSubsystemVersion, minorSubsystemVersion;
    uint32_t win32VersionValue;
    uint32_t sizeOfImage;
    uint32_t sizeOfHeaders;
    uint32_t checksum;
    uint16_t subsystem;
    uint16_t dllCharacteristics;
    uint64_t stackReserve, stackCommit, heapReserve, heapCommit;
    uint32_t loaderFlags;
    uint32_t rvaCount; // number of RVAs and sizes, as declared
    DataDirectory directories[kPeDirectoryCount];

    bool IsPe32() const { return magic == kPe32Magic; }
    // Directories present: min(declared count, 15).
    int DirectoryCount() const { return rvaCount < kPeDirectoryCount ? static_cast<int>(rvaCount) : kPeDirectoryCount; }
};

// One import directory entry.
struct ImportDescriptor {
    uint32_t lookupTableRva;
    uint32_t timestamp;
    uint32_t forwarderChain;
    uint32_t nameRva;
    uint32_t addressTableRva;
};

// The export directory.
struct ExportDirectory {
    uint32_t flags;
    uint32_t timestamp;
    uint16_t majorVersion, minorVersion;
    uint32_t nameRva;
    uint32_t ordinalBase;
    uint32_t addressTableEntries;
    uint32_t namePointerCount;
    uint32_t addressTableRva;
    uint32_t namePointerRva;
    uint32_t ordinalTableRva;
};

// One debug directory entry.
struct DebugDirectoryEntry {
    uint32_t characteristics;
    uint32_t timestamp;
    uint16_t majorVersion, minorVersion;
    uint32_t type;
    uint32_t sizeOfData;
    uint32_t addressOfRawData; // RVA
    uint32_t pointerToRawData; // file offset
};

// Debug directory entry type of a CodeView record.
constexpr uint32_t kDebugTypeCodeView = 2;

// A CodeView record. Owns its path.
struct CodeViewRecord {
    CodeViewRecord() = default;
    CodeViewRecord(const CodeViewRecord &) = delete;
    CodeViewRecord &operator=(const CodeViewRecord &) = delete;
    ~CodeViewRecord() { delete[] path; }

    char signature[4] = {};
    uint32_t offset = 0;
    uint32_t timeSignature = 0;
    uint32_t age = 0;
    char *path = nullptr; // the program database's path; none when empty
};

// One row of the fixed data-directory table.
struct PeDirectoryRow {
    const char *regionName;
    const char *command; // the command that shows the directory
    uint32_t extraFlags; // or-ed to the holding section's flags
};

// The rows, in directory order.
extern const PeDirectoryRow kPeDirectoryRows[kPeDirectoryCount];

// Name of a debug directory entry type ("CODEVIEW" ...); "?" when unknown.
const char *CodeName(uint32_t type);
