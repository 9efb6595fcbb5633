// Fingerprints of what a procedure's calling-convention inference reads
// and of what it gives, so that the whole-file analysis infers a
// procedure again only when something it depends on changed.
#pragma once

#include <cstdint>

class Proc;

// What the inference of `proc` reads: its entry, its walker blocks (their
// extents and the branches that end them), its declared function and
// convention, the call-tree flags, its own facts (an inference starts
// from them) and each callee with the facts it has now. `run` tells one whole-file analysis from the next, so that no
// fingerprint outlives the analysis that made it.
uint64_t FingerprintInferenceInputs(const Proc &proc, uint64_t run);

// What the inference gave: the parameters and locals (names and places),
// the stack sizes, the flags, the convention and the register sets.
uint64_t FingerprintInferredFacts(const Proc &proc);
