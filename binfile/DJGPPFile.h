// DJGPPFile: the reader of DJGPP executables, an MS-DOS stub followed by a
// little-endian Intel 386 COFF image whose file positions count from the
// start of the image.
#pragma once

#include <cstdint>

#include "binfile/COFFFile.h"

// A DJGPP executable: everything is the COFF reader's, placed behind the
// stub.
class DJGPPFile : public COFFFile {
public:
    explicit DJGPPFile(const char *path);
    ~DJGPPFile() override;

    // An MZ header whose stub size lies inside the file, with the Intel
    // 386 machine word there.
    static bool Probe(BinaryFile &probeFile);
    // The stub size an MZ header gives: e_cp x 512, plus e_cblp - 512 when
    // e_cblp is non-zero (the page count and the bytes of the last page).
    // Negative for a header whose last page claims more than its pages.
    static int64_t StubSizeOf(const MzHeader &header);

    const char *GetFormatName() override;
    const char *GetModelName() override;
    // Reads the stub's header and the COFF headers behind it, and moves
    // the image's file positions by the stub size.
    void ReadHeaders() override;

    uint32_t stubSize = 0; // file offset of the COFF image
};
