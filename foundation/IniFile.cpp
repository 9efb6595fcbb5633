// Settings files: reading lines and sections, writing section and value
// lines.
#include "foundation/IniFile.h"

#include <sys/types.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/CharClass.h"

#include "foundation/RegularFile.h"

IniFile::~IniFile()
{
    // Any file still open for writing is closed before the lines held are released.
    CloseWrite();
    lines_.DeleteAll();
}

bool IniFile::Read(const char *path)
{
    // The selection and the saved ranges are dropped even when the file then fails to open.
    rangeBegin_ = -1;
    rangeEnd_ = -1;
    depth_ = 0;
    FILE *f = OpenRegularFile(path, "r");
    if (!f)
        return false;
    // Lines are read whole, however long; a NUL byte inside a line ends
    // its text there.
    char *buffer = nullptr;
    size_t size = 0;
    ssize_t n;
    // getline grows `buffer` as needed and returns the byte count; the loop ends at end of file or
    // on error.
    while ((n = getline(&buffer, &size, f)) > 0) {
        // A trailing "\n" and then a "\r" are removed, so LF and CRLF files give the same line
        // text.
        if (buffer[n - 1] == '\n')
            buffer[--n] = '\0';
        if (n > 0 && buffer[n - 1] == '\r')
            buffer[--n] = '\0';
        String *line = new String(buffer);
        // A line that cannot be stored is dropped and reading goes on, so Read still returns true.
        if (!line->HasBuffer() || !lines_.Append(line))
            delete line; // "out of memory" reported
    }
    std::free(buffer);
    std::fclose(f);
    return true;
}

bool IniFile::FindSection(const char *name)
{
    rangeBegin_ = -1;
    rangeEnd_ = -1;
    // The header must equal the whole line, so a section line with blanks inside or after its
    // brackets does not match.
    String header("[");
    header.Append(name ? name : "");
    header.Append("]");
    bool found = false;
    const int n = lines_.Count();
    for (int i = 0; i < n; ++i) {
        const String *line = lines_.At(i);
        if (*line == header) {
            // The same section line again before another section line
            // restarts the range after it.
            rangeBegin_ = i + 1;
            rangeEnd_ = n;
            found = true;
        } else if (found && line->Text()[0] == '[') {
            rangeEnd_ = i;
            break;
        }
    }
    return found;
}

const char *IniFile::FindValue(const char *key)
{
    if (rangeBegin_ < 0 || !key)
        return nullptr;
    const size_t keyLength = std::strlen(key);
    // Without a selection rangeBegin_ is -1 and the guard above returns null, so the loop only
    // runs over a selected range.
    for (int i = rangeBegin_; i < rangeEnd_; ++i) {
        const String *line = lines_.At(i);
        if (!line)
            return nullptr; // "out of bounds access" reported
        const char *text = line->Text();
        if (std::strncmp(text, key, keyLength) != 0)
            continue;
        const char *p = text + keyLength;
        // The blanks after the key, one optional "=", and the blanks after it are skipped, so
        // "width = 80" and "width 80" both yield "80".
        p = SkipBlanks(p);
        if (*p == '=')
            ++p;
        return SkipBlanks(p);
    }
    return nullptr;
}

bool IniFile::GetString(const char *key, String &value)
{
    const char *v = FindValue(key);
    if (!v)
        return false;
    value.Assign(v);
    return true;
}

bool IniFile::GetInt(const char *key, int32_t &value)
{
    const char *v = FindValue(key);
    if (!v)
        return false;
    // Leading digits, with an optional sign so that negative numbers the
    // writer wrote read back; the value saturates at the 32-bit range.
    bool negative = false;
    // A "-" sets the sign; a "+" is only skipped.
    if (*v == '-' || *v == '+')
        negative = *v++ == '-';
    int64_t n = 0;
    while (*v >= '0' && *v <= '9') {
        // Once n passes 0xFFFFFFFF, further digits are read but not added, so n stays far inside
        // 64 bits. "99999999999" therefore still clamps to INT32_MAX and "-3000000000" to
        // INT32_MIN.
        if (n <= INT64_C(0xFFFFFFFF))
            n = n * 10 + (*v - '0');
        ++v;
    }
    // A value with no digits, such as an empty one or "abc", still succeeds with 0.
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    if (n < INT32_MIN)
        n = INT32_MIN;
    value = static_cast<int32_t>(n);
    return true;
}

bool IniFile::PushSection(const char *name)
{
    if (depth_ >= kMaxDepth)
        return false;
    // The current range is saved before the search because FindSection overwrites it. On failure
    // depth_ is not raised and no section stays selected.
    savedBegins_[depth_] = rangeBegin_;
    savedEnds_[depth_] = rangeEnd_;
    if (!FindSection(name))
        return false;
    ++depth_;
    return true;
}

void IniFile::PopSection()
{
    // Without a matching push, depth_ stays 0 and the range saved in slot 0 is restored.
    if (depth_ > 0)
        --depth_;
    rangeBegin_ = savedBegins_[depth_];
    rangeEnd_ = savedEnds_[depth_];
}

bool IniFile::OpenWrite(const char *path)
{
    // Only one output file is held, so one that is already open is closed first.
    CloseWrite();
    writeFile_ = OpenRegularFile(path, "w");
    return writeFile_ != nullptr;
}

void IniFile::WriteSection(const char *name)
{
    if (writeFile_)
        std::fprintf(writeFile_, "[%s]\n", name ? name : "");
}

void IniFile::WriteString(const char *key, const String &value)
{
    if (writeFile_)
        std::fprintf(writeFile_, "%s = %s\n", key ? key : "", value.Text());
}

void IniFile::WriteInt(const char *key, int32_t value)
{
    if (writeFile_)
        std::fprintf(writeFile_, "%s = %d\n", key ? key : "", value);
}

void IniFile::CloseWrite()
{
    if (writeFile_)
        std::fclose(writeFile_);
    // Nulling the pointer lets repeated calls and the destructor run without closing the same FILE
    // twice.
    writeFile_ = nullptr;
}
