/*
 * Rounds a buffer inward to 2 MB boundaries and passes that range to madvise, whose result is
 * ignored.
 */
#include "support/JsonMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseHugePages(void* data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
  if (!data || bytes < qsizetype(4 * kHuge))
    return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // A 9 MB buffer beginning at 3 MB gives 4 MB to 12 MB.
  const std::uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (begin + std::uintptr_t(bytes)) & ~(kHuge - 1);
  if (to > from)
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}
