#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/ParallelWorkers.h"

#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

// QProcess starts its child with a vfork-like clone: the child runs in the
// parent's memory until it execs, and ThreadSanitizer's handling of the fork
// in the child then changes the parent's own state (it takes the parent for
// a forked child: every later thread it starts is refused, its own
// synchronisation ignored). Under the sanitizer the child gets memory of its
// own, as with fork.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
  va_list rest;
  va_start(rest, arg);
  pid_t* parentTid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* childTid = va_arg(rest, pid_t*);
  va_end(rest);
  using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const auto next = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
  if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
    flags &= ~(CLONE_VM | CLONE_VFORK);
  return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

int main(int argc, char** argv)
{
  // Headless before any Qt application object exists.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Terivane"));
  ::testing::AddGlobalTestEnvironment(new TTestDataRootEnvironment);
  // Documents the code under test opens go to an opener that opens nothing,
  // never to the machine's programs; tests of a failing opener put their own
  // in front.
  QTemporaryDir opener;
  {
    QFile script(opener.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexit 0\n") < 0)
      return 2;
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  qputenv("PATH", QFile::encodeName(opener.path()) + ':' + qgetenv("PATH"));
  const TParallelWorkersScope workers;
  return RUN_ALL_TESTS();
}
