#pragma once
// Marks a hand-over between threads for ThreadSanitizer; no code otherwise.
// Work handed to a thread of Qt's pool (QtConcurrent::run, QThreadPool) or
// through a queued or blocking queued call is ordered by Qt's own mutexes,
// wait conditions and event queue, which the sanitizer cannot see in an
// uninstrumented Qt (they are built on futexes): without these marks every
// read of the handed data on the other side is reported as a race. The giving
// side calls SanitizerRelease(key) just before the hand-over, the receiving
// side SanitizerAcquire(key) first thing, both with the same address.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

inline void SanitizerRelease([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(key));
#endif
}

inline void SanitizerAcquire([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(key));
#endif
}

// Acquires when destroyed. A closure handed to a blocking queued call is
// freed inside Qt on the calling thread before the call returns, after the
// receiving thread has read it: the closure holds one of these, so that the
// free comes after the receiver's release.
struct TSanitizerAcquireAtEnd {
  const void* fKey;
  ~TSanitizerAcquireAtEnd() { SanitizerAcquire(fKey); }
};
