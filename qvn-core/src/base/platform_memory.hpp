// The process's memory allocator, behind the platform layer. Internal to the core library.
#pragma once

#include <cstddef>

namespace qvn::platform {

// Asks the C library's allocator, for the whole process, to keep `spare` bytes beyond what a
// heap needs whenever it grows or is trimmed, and to serve blocks of less than `own_mapping`
// bytes from its heaps rather than from mappings of their own. Call it before any thread
// starts. False where the allocator has no such settings or refuses the values; what it took
// then stays set.
bool set_heap_growth(std::size_t spare, std::size_t own_mapping);

// Hands the free memory of every heap of the allocator back to the system, so that a process
// that once held a large document does not keep its size. Costs a walk over the heaps; call it
// after large work, not after every small one. Does nothing where the allocator cannot.
void release_free_memory();

}  // namespace qvn::platform
