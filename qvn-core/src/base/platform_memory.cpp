#include "base/platform_memory.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/worker_pool.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qvn::platform {

bool set_heap_growth(std::size_t spare, std::size_t own_mapping) {
#if defined(__GLIBC__)
  if (spare > INT_MAX || own_mapping > INT_MAX) return false;
  // glibc stops adjusting its mapping threshold to the blocks freed once either is set, so
  // both are.
  return mallopt(M_TOP_PAD, static_cast<int>(spare)) == 1 &&
         mallopt(M_MMAP_THRESHOLD, static_cast<int>(own_mapping)) == 1;
#else
  (void)spare;
  (void)own_mapping;
  return false;
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void prefault(char* at, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // The system takes whole pages: those that lie wholly inside the block.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(at) + size) / page * page;
  if (end > begin) {
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }
#else
  (void)at;
  (void)size;
#endif
}

void prefault_on(WorkerPool& pool, char* at, std::size_t size) {
  const std::size_t shares = std::max<std::size_t>(1, pool.threads());
  const std::size_t share = (size + shares - 1) / shares;
  // A share left undone only costs its faults later.
  (void)pool.run(shares, [&](std::size_t i) {
    const std::size_t from = std::min(size, i * share);
    prefault(at + from, std::min(size, from + share) - from);
  });
}

}  // namespace qvn::platform
