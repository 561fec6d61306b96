/*
 * Shows a small frameless progress window with a caption and a bar. Execute resets, centres and
 * shows it, after which ProgressUpdate changes it; both repaint directly, so the window stays
 * current while the caller's work keeps the event loop from running.
 */
#include "widgets/ProgressWindow.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

TProgressForm::TProgressForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("ProgressForm"));
  // Keeps the keyboard focus in the window the user was working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(254, 91);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel1->setGeometry(rect());

  lbTask = new QLabel(Panel1);
  lbTask->setObjectName(QStringLiteral("lbTask"));
  lbTask->setAttribute(Qt::WA_TranslucentBackground);
  lbTask->setGeometry(15, 26, 224, 16);

  ProgressBar = new QProgressBar(Panel1);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  ProgressBar->setGeometry(15, 45, 218, 17);

  ProgressUpdate(nullptr, QString(), 0);
}

void TProgressForm::Execute()
{
  lbTask->clear();
  ProgressBar->setValue(0);
  // Centres the form on its owner in screen coordinates; without an owner the position is left
  // alone.
  if (QWidget* owner = parentWidget())
    move(owner->mapToGlobal(owner->rect().center()) - QPoint(width() / 2, height() / 2));
  show();
  raise();
  repaint();
  QThread::msleep(1);
}

void TProgressForm::ProgressUpdate(const void*, const QString& caption, double fraction)
{
  lbTask->setText(caption);
  lbTask->repaint();
  // Positions outside 0 to 100 leave the bar unchanged.
  ProgressBar->setValue(ProgressPosition(fraction));
  ProgressBar->repaint();
}

TProgressWindowFactory TProgressForm::Factory(QWidget* owner)
{
  // The factory may outlive the owner; the guard then turns null and the form is created without a
  // parent.
  QPointer<QWidget> guard(owner);
  return [guard]() -> std::unique_ptr<IProgressWindow> {
    return std::make_unique<TProgressForm>(guard.data());
  };
}
