#pragma once
// The offscreen GUI application that fonts and pictures need, made once.

#include <QGuiApplication>
#include <memory>

inline void EnsureApplication()
{
  static std::unique_ptr<QGuiApplication> app;
  if (!app && !QGuiApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
}
