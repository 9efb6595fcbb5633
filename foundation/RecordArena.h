// RecordArena: bump allocation of many small records that live and die
// together (the names and labels of a large symbol table), without a
// header per record.
#pragma once

#include <cstddef>

// Hands out zero-filled blocks from chunks that grow fourfold from 16 KiB
// (or the first size given) to 2 MiB;
// everything is given back at once when the arena is destroyed (the arena
// runs no destructors: its owner destroys the objects it placed in it).
// The 2 MiB chunks are mapped on their own, aligned and advised for large
// pages where the host has them, so that filling a table of a hundred
// thousand symbols does not take a page fault per 4 KiB.
class RecordArena {
public:
    RecordArena() = default;
    // An arena whose first chunk is `firstChunkBytes` (at least 1 KiB, at
    // most 2 MiB), for owners that often hold only a few records.
    explicit RecordArena(size_t firstChunkBytes);
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;

    // `size` zero bytes aligned to `align` (a power of two, at most 16);
    // null when no memory could be had.
    void *Allocate(size_t size, size_t align = alignof(std::max_align_t));

    // Gives back every chunk: every block handed out is gone. The arena
    // starts again from its first chunk size.
    void Release();

    // Bytes of the chunks taken so far.
    size_t ReservedBytes() const { return reserved_; }

    static constexpr size_t kFirstChunkBytes = 16 * 1024;
    static constexpr size_t kLargeChunkBytes = 2 * 1024 * 1024;

private:
    struct Chunk {
        Chunk *next;
        size_t bytes;
        bool mapped; // from the host's page mapping, else from calloc
    };

    // A chunk that holds at least `need` bytes after its header.
    bool NewChunk(size_t need);

    Chunk *chunks_ = nullptr; // newest first
    char *cursor_ = nullptr;  // next free byte of the newest chunk
    char *limit_ = nullptr;   // end of the newest chunk
    size_t firstBytes_ = kFirstChunkBytes;
    size_t nextBytes_ = kFirstChunkBytes;
    size_t reserved_ = 0;
};
