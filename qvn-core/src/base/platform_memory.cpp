#include "base/platform_memory.hpp"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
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

}  // namespace qvn::platform
