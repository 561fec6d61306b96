#pragma once
// Marks a hand-over between threads for ThreadSanitizer; no code otherwise.
// Work handed to a thread of Qt's pool (QtConcurrent::run, QThreadPool) or
// through a queued or blocking queued call is ordered by Qt's own mutexes,
// wait conditions and event queue, which the sanitizer cannot see in an
// uninstrumented Qt (they are built on futexes): without these marks every
// read of the handed data on the other side is reported as a race. The giving
// side calls SanitizerRelease(key) just before the hand-over, the receiving
// side SanitizerAcquire(key) first thing, both with the same address.

#include <QMetaObject>
#include <QObject>
#include <utility>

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

// The task for Qt's pool (QtConcurrent::run): the hand-over to it is
// released now and acquired when it starts; its end is released for the
// acquire of whoever takes its result (the watcher's finished slot, a wait).
template <class F> auto SanitizerHandedOver(const void* key, F task)
{
  SanitizerRelease(key);
  return [key, task = std::move(task)] {
    SanitizerAcquire(key);
    task();
    SanitizerRelease(key);
  };
}

// Runs call on the receiver's thread by a blocking queued call, both ways of
// the hand-over marked. Qt frees the closure it was given on the calling
// thread before the call returns, after the receiving thread has read it: the
// closure acquires when it is destroyed, so that the free comes after the
// receiver's release.
template <class F> void SanitizedBlockingCall(QObject* receiver, F&& call)
{
  struct TAcquireAtEnd {
    const void* fKey;
    ~TAcquireAtEnd() { SanitizerAcquire(fKey); }
  };
  SanitizerRelease(&call);
  QMetaObject::invokeMethod(
      receiver,
      [&call, atEnd = TAcquireAtEnd{&call}] {
        SanitizerAcquire(&call);
        call();
        SanitizerRelease(&call);
      },
      Qt::BlockingQueuedConnection);
  SanitizerAcquire(&call);
}
