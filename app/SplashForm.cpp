/*
 * Keeps one splash window for the process behind a guarded pointer, with free functions to create,
 * show, hide and free it. CreateSplashForm comes first, Execute then sets the opening text and may
 * show the window, UpDateProgress changes the label, and CloseSplashForm ends it. TSplashAside
 * counts nested modal windows and uses the same hide and show functions.
 */
#include "app/SplashForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <utility>

namespace {
// Turns null by itself when the widget is deleted by other means, so the functions below don't
// meet a dangling pointer.
QPointer<TSplashForm> gSplash;
}

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_ShowWithoutActivating);
  fProgress = new QLabel(this);
  fProgress->setObjectName(QStringLiteral("lbProgress"));
  fProgress->setGeometry(24, kHeight - 40, kWidth - 48, 24);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TSplashForm::Execute(const QStringList& parameters)
{
  QPalette palette = fProgress->palette();
  palette.setColor(QPalette::WindowText, QColor(64, 64, 64));
  fProgress->setPalette(palette);
  fProgress->setText(QStringLiteral("Initializing"));
  if (HasSwitch(parameters, QStringLiteral("/S")))
    return;
  show();
  // Paints at once, since start-up calls this before the event loop runs.
  repaint();
}

void TSplashForm::UpDateProgress(const void* sender, const QString& caption, double fraction)
{
  (void)sender;
  // For example, "Loading" with 0.426 gives "Loading: 43%", as 42.6 rounds to 43.
  if (fraction < 0)
    fProgress->setText(caption);
  else
    fProgress->setText(caption + QStringLiteral(": ") + QString::number(std::lrint(fraction * 100)) +
                       QLatin1Char('%'));
  if (isVisible())
    fProgress->repaint();
}

void TSplashForm::paintEvent(QPaintEvent* event)
{
  (void)event;
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(250, 250, 252));
  gradient.setColorAt(1, QColor(214, 226, 240));
  painter.fillRect(rect(), gradient);
  painter.setPen(QColor(40, 70, 120));
  QFont font = painter.font();
  font.setPointSize(36);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 120, width(), 80), Qt::AlignCenter, QStringLiteral("Terivane"));
  font.setPointSize(12);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(0, 200, width(), 30), Qt::AlignCenter, QStringLiteral("Sales territory design"));
  painter.setPen(QColor(180, 190, 205));
  // A one-pixel outline reaches one pixel past the rectangle's width and height; without the -1
  // the right and bottom edges would fall outside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool HasSwitch(const QStringList& parameters, const QString& name)
{
  for (const QString& p : parameters)
    if (p.compare(name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

TSplashForm* SplashForm()
{
  return gSplash.data();
}

TSplashForm* CreateSplashForm()
{
  CloseSplashForm();
  gSplash = new TSplashForm;
  return gSplash.data();
}

void CloseSplashForm()
{
  TSplashForm* splash = gSplash.data();
  if (!splash)
    return;
  // Cleared before the delete, so SplashForm() already returns null while the widget is hidden and
  // destroyed.
  gSplash = nullptr;
  if (splash->isVisible())
    splash->hide();
  delete splash;
}

void HideSplashForm()
{
  if (gSplash && gSplash->isVisible())
    gSplash->hide();
}

void ShowSplashForm()
{
  if (gSplash) {
    gSplash->show();
    gSplash->repaint();
  }
}

void TSplashAside::Before()
{
  if (fDepth++ > 0)
    return;
  // Remembers whether the splash was on screen, so one kept hidden by "/S" isn't brought up by
  // After.
  fHidden = gSplash && gSplash->isVisible();
  HideSplashForm();
}

void TSplashAside::After()
{
  // Two nested pairs take the depth through 1, 2, 1, 0, and only the last step shows the splash. A
  // surplus After at depth 0 changes nothing.
  if (fDepth == 0 || --fDepth > 0)
    return;
  if (std::exchange(fHidden, false))
    ShowSplashForm();
}
