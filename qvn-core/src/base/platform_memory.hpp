// The process's memory allocator, behind the platform layer. Internal to the core library.
#pragma once

#include <cstddef>

namespace qvn {
class WorkerPool;
}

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

// Has the system give the pages of [at, at + size) their memory now, as writing to them would,
// without writing. Where first touching a page is costly, several threads can share the cost of
// a large block this way. Does nothing where the system cannot.
void prefault(char* at, std::size_t size);

// The same, the block cut into one share for each of `pool`'s threads.
void prefault_on(WorkerPool& pool, char* at, std::size_t size);

}  // namespace qvn::platform
