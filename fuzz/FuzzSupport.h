// Helpers shared by the fuzz targets: the input written to a temporary
// file (the readers open files by path), a stream that drops its text, and
// standard output sent to /dev/null (the DWARF reader prints its section
// table there).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/TStream.h"

namespace fuzz {

// A temporary file holding the input, removed when it goes. The directory
// is private to the fuzzer process, so that readers looking for files
// beside it (shared libraries, program databases) find nothing else.
class TempFile {
public:
    TempFile(const uint8_t *data, size_t size, const char *name = "input")
    {
        path_ = Directory() + "/" + name;
        FILE *out = std::fopen(path_.c_str(), "wb");
        if (!out)
            std::abort();
        if (size && std::fwrite(data, 1, size, out) != size)
            std::abort();
        std::fclose(out);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const char *Path() const { return path_.c_str(); }

    // The process's own scratch directory, made on first use.
    static const std::string &Directory()
    {
        static std::string dir = [] {
            char name[] = "/tmp/zav-fuzz-XXXXXX";
            if (!mkdtemp(name))
                std::abort();
            return std::string(name);
        }();
        return dir;
    }

private:
    std::string path_;
};

// A sink that keeps only a count of the bytes written, so the dumps' work
// is done but not stored.
class NullStream : public TStream {
public:
    NullStream &Append(const char *text) override
    {
        length += std::strlen(text);
        return *this;
    }
    NullStream &Assign(const char *text) override
    {
        length = std::strlen(text);
        return *this;
    }
    size_t length = 0;
};

// Sends standard output to /dev/null once per process.
inline void SilenceStandardOutput()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::fflush(stdout);
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
    }
}

} // namespace fuzz
