#include "support/VectorState.h"

void ClearUpperVectorState()
{
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool kHasAvx = __builtin_cpu_supports("avx");
  if (kHasAvx)
    asm volatile("vzeroupper" ::: "memory");
#endif
}
