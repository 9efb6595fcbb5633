// The engine's global single-object allocator: every object made with the
// ordinary `new` starts with every byte 0, so constructors set only what
// differs from 0. Arrays (`new T[]`) are not guaranteed to be cleared.
#pragma once

#include <cstddef>
#include <cstdint>

// While 0 (the default; nothing in the engine sets it) the allocator is a
// thin layer over the platform's allocation, clearing what it hands out;
// outside sanitizer builds, released blocks of up to BlockCache's largest
// class wait in a per-thread cache for the next request of their class.
// While not 0 it keeps released blocks in per-size lists and hands them out
// again, cleared.
extern unsigned char gTrackAllocations;

// Bytes handed out and not given back by the tracking allocator.
int64_t TrackedAllocationBytes();
// Counts of blocks of exactly `size` bytes in use and kept free by the
// tracking allocator (0 and 0 when it has no class of that size).
void TrackedAllocationCounts(size_t size, int *used, int *free);
