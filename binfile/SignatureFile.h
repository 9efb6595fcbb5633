// SignatureFile: the signatures of library routines read from signature
// files, and the scan that recognises them in the code of a file and labels
// the routines and the targets of their named fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "binfile/Signature.h"
#include "foundation/GrowableArray.h"

class BinaryFile;
class Section;
struct SignatureIndex;

// The signatures of every signature file loaded, in the order read.
class SignatureFile {
public:
    // Most signatures one list takes; the rest of a file past it is skipped.
    static constexpr int kMaxSignatures = 200000;
    // Bytes read at a place where a signature is tried.
    static constexpr uint32_t kMatchWindow = 256;

    SignatureFile();
    SignatureFile(const SignatureFile &) = delete;
    SignatureFile &operator=(const SignatureFile &) = delete;
    // Deletes every signature.
    ~SignatureFile();

    // Read of the path.
    bool Load(const char *path) { return Read(path); }
    // Appends the signatures of a signature file; false (after a trace
    // message) when it cannot be opened.
    bool Read(const char *path);
    // Appends the signatures of an open text stream.
    void ReadStream(FILE *stream);
    // Deletes every signature and empties the list.
    void Clear();

    // Tries the signatures over the bytes of every executable section, in
    // section order, labelling what matches.
    void Scan(BinaryFile &file);
    // Tries one signature at the file's current position. On a match it
    // makes the labels and leaves the position after the bytes it read
    // (at most 256); otherwise the position is one byte further on.
    bool MatchAt(BinaryFile &file, const Signature &signature);

    int Count() const { return signatures.Count(); }
    Signature *At(int index) const { return signatures.At(index); }

    GrowableArray<Signature *> signatures; // owned, in the order read

private:
    // Adds a finished signature to the list, or drops it when it did not fit.
    void Finish(Signature *signature);

    std::unique_ptr<SignatureIndex> index_; // built by Scan, dropped when the list changes
};
