/*
 * Clears and reports the upper halves of the vector registers on x86-64 with GCC-style compilers;
 * elsewhere clearing does nothing and both queries return false. Two flags, probed once during
 * static initialisation, decide whether the special instructions may run. The macro at the end
 * builds the hash wrappers, which call the real hash, keep its result and then clear.
 */
#include "support/VectorState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Must stay above kHasXinUse: constants of one file are initialised in order of definition, and
// ProbeXinUse reads this one.
const bool kHasAvx = __builtin_cpu_supports("avx");

// XGETBV with ECX = 1 reads XINUSE where CPUID.(EAX=0DH,ECX=1):EAX bit 2 says so.
bool ProbeXinUse()
{
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The cpuid call gives 0 when the processor has no leaf 0xD, and the registers then hold nothing
  // to test.
  if (!kHasAvx || !__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx))
    return false;
  return (eax & 4u) != 0;
}
const bool kHasXinUse = ProbeXinUse();
#endif

} // namespace

void ClearUpperVectorState() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
  // Without AVX the instruction is invalid and would end the program.
  if (kHasAvx)
    asm volatile("vzeroupper" ::: "memory");
#endif
}

bool UpperVectorStateVisible() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
  return kHasXinUse;
#else
  return false;
#endif
}

bool UpperVectorStateDirty() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
  if (!kHasXinUse)
    return false;
  unsigned lo = 0, hi = 0;
  // The low half of the state mask arrives in eax: 7 has bit 2 set and means dirty, 3 does not.
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo & 4u) != 0; // bit 2: the upper halves of YMM0-15
#else
  return false;
#endif
}

// The wrappers of Qt's seeded hashes the linker routes this program's calls
// through: the real hash, then the upper halves cleared. The names are the
// hashes' symbols with the linker's __real_ and __wrap_ prefixes.
#define TV_WRAP_HASH(symbol, params, args)                                                                             \
  size_t Real_##symbol params noexcept asm("__real_" #symbol);                                                        \
  size_t Wrap_##symbol params noexcept asm("__wrap_" #symbol);                                                        \
  size_t Wrap_##symbol params noexcept                                                                                \
  {                                                                                                                    \
    const size_t h = Real_##symbol args;                                                                               \
    ClearUpperVectorState();                                                                                           \
    return h;                                                                                                          \
  }

// The asm names bypass type checking, so each parameter list must agree with its mangled symbol:
// PKvmm is a const void pointer and two unsigned longs. An overload added here also needs its
// --wrap option, or its __real_ name stays unresolved at link time.
TV_WRAP_HASH(_Z9qHashBitsPKvmm, (const void* p, size_t size, size_t seed), (p, size, seed))
TV_WRAP_HASH(_Z5qHash11QStringViewm, (QStringView key, size_t seed), (key, seed))
TV_WRAP_HASH(_Z5qHash13QLatin1Stringm, (QLatin1String key, size_t seed), (key, seed))
TV_WRAP_HASH(_Z5qHash14QByteArrayViewm, (QByteArrayView key, size_t seed), (key, seed))
TV_WRAP_HASH(_Z5qHashRK10QByteArraym, (const QByteArray& key, size_t seed), (key, seed))
TV_WRAP_HASH(_Z5qHashRK14QByteArrayViewm, (const QByteArrayView& key, size_t seed), (key, seed))

#undef TV_WRAP_HASH
