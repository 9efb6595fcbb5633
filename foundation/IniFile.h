// Reader and writer of the sectioned key-value settings files (the debug
// options file, the graphical program's settings file).
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/GrowableArray.h"
#include "foundation/String.h"

// Reads a whole settings file into memory as lines and answers lookups
// inside a selected section; separately writes a new file line by line.
class IniFile {
public:
    // Saved section ranges PushSection can hold.
    static constexpr int kMaxDepth = 40;

    IniFile() = default;
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;
    ~IniFile();

    // Appends the file's lines (without their line ends) to the lines held;
    // deselects the section. False when the file cannot be opened.
    bool Read(const char *path);
    // Selects the lines after "[name]" up to the next section line. False,
    // with no section selected, when the section is absent.
    bool FindSection(const char *name);
    // The value of the first line of the section that begins with `key`.
    // False, with `value` unchanged, when there is none.
    bool GetString(const char *key, String &value);
    // As GetString, the value read as a decimal integer.
    bool GetInt(const char *key, int32_t &value);
    // Saves the selected range and selects the section; false when 40
    // ranges are saved already or the section is absent.
    bool PushSection(const char *name);
    // Selects the range saved by the matching PushSection.
    void PopSection();

    // Creates (or replaces) the file to write; false when it cannot be made.
    bool OpenWrite(const char *path);
    void WriteSection(const char *name);
    void WriteString(const char *key, const String &value);
    void WriteInt(const char *key, int32_t value);
    void CloseWrite();

    int LineCount() const { return lines_.Count(); }
    // The line at `index`, or null after "out of bounds access".
    const String *Line(int index) const { return lines_.At(index); }
    int32_t RangeBegin() const { return rangeBegin_; }
    int32_t RangeEnd() const { return rangeEnd_; }
    int32_t Depth() const { return depth_; }

private:
    // The first line of the range that begins with `key`; its value part.
    const char *FindValue(const char *key);

    GrowableArray<String *> lines_; // owned lines, in file order
    FILE *writeFile_ = nullptr;
    int32_t rangeBegin_ = -1; // first line of the selected section
    int32_t rangeEnd_ = -1;   // one past its last line
    int32_t depth_ = 0;       // saved ranges
    int32_t savedBegins_[kMaxDepth] = {};
    int32_t savedEnds_[kMaxDepth] = {};
};
