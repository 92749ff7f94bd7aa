// The engine tests' counting allocator, linked into this binary too: the
// module tests count what the audio thread allocates.
#include "tests/engine/support/alloc_counter.cpp"
