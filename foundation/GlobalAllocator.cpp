// The engine's global single-object allocator.
