/*
 * Compares the calling thread with the application object's thread and, in debug builds, turns a
 * mismatch into a fatal stop.
 */
#include "commands/GuiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

bool OnGuiThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

#ifndef QT_NO_DEBUG
void AssertGuiThread(const char* where)
{
  if (!OnGuiThread())
    qFatal("%s: the document is changed only on the GUI thread", where);
}
#endif
