// TranslationPools: the node and location pools of short-lived translations
// (GenerateCode calls whose micro-code is looked at and dropped), and the one
// path that releases what their records own.
#pragma once

#include <type_traits>

#include "foundation/PoolAllocator.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"

// Micro-instructions die with their pool without being destroyed.
static_assert(std::is_trivially_destructible<MicroInstruction>::value,
              "a pooled micro-instruction must own nothing");

// Owns a pair of pools that GenerateCode draws from. A location keeps the
// text of a named place outside its pool, so every location the pool
// handed out is destroyed before its record is dropped: by Reset, or when
// the pools go. Every record of the location pool must be a Location (the
// processors' location helpers make them so).
class TranslationPools {
public:
    // The names are constant texts (the pools keep the pointers).
    TranslationPools(const char *nodesName, const char *locsName)
        : nodes(nodesName, sizeof(MicroInstruction)), locs(locsName, sizeof(Location))
    {
    }
    ~TranslationPools() { Reset(); }
    TranslationPools(const TranslationPools &) = delete;
    TranslationPools &operator=(const TranslationPools &) = delete;

    // Destroys every location made, then drops the records of both pools;
    // micro-code made from them must not be read afterwards.
    void Reset()
    {
        locs.ForEachRecord([](void *record) { static_cast<Location *>(record)->~Location(); });
        locs.FreeAll();
        nodes.FreeAll();
    }

    PoolAllocator nodes;  // MicroInstruction records
    PoolAllocator locs;   // Location records
};
