#pragma once
// Answers a dialog running its own modal loop: once a modal dialog shows,
// act runs on it and the dialog is closed unless act closed it. Gives up
// after five seconds.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "dialogs/RenameForm.h"

inline void WhenModalShows(std::function<void(QDialog&)> act)
{
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog && clock->elapsed() < 5000)
      return;
    if (dialog) {
      act(*dialog);
      if (dialog->isVisible())
        dialog->reject();
    }
    poll->stop();
    poll->deleteLater();
    delete clock;
  });
  poll->start(10);
}

// The rename dialog takes the name and OK.
inline void AnswerRename(const QString& name)
{
  WhenModalShows([name](QDialog& dialog) {
    if (auto* form = qobject_cast<TRenameForm*>(&dialog)) {
      form->teName->setText(name);
      form->btnOK->click();
    }
  });
}
