// ProcessHeap: how the console program's heap is set up for long analyses.
#pragma once

// Tunes the C library's heap for a process that makes and frees the pools
// of one procedure after another and walks large procedures' records over
// and over:
//   - the heap keeps its top rather than giving it back to the system
//     after each procedure (every return and regrowth costs system calls,
//     page faults and a flush of the address translations);
//   - where the system gives transparent huge pages to memory that asks
//     for them, the first part of the heap asks for them, so that the walks
//     over a large procedure's records miss the address translations far
//     less often (2 MB pages instead of 4 KB ones). The part is address
//     space only until the heap grows into it.
// Does nothing beyond the C library's defaults where the library is not
// glibc or the address sanitizer keeps the heap.
void TuneProcessHeap();
