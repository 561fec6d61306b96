/*
 * Builds the main window's status bar and passes slider movements on to a callback. The
 * constructor creates all labels, buttons and the slider from left to right, and the setters then
 * only change their contents. The zoom buttons stay hidden until SetZoomActions gives them
 * actions, which also supply their icon, tip and behaviour.
 */
#include "widgets/MainStatusBar.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent)
{
  setSizeGripEnabled(false);
  // Each panel is at least its width and grows to its whole text.
  const int widths[2] = {305, 84};
  for (int i = 0; i < 2; ++i) {
    fPanels[i] = new QLabel(this);
    fPanels[i]->setMinimumWidth(widths[i]);
    fPanels[i]->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    addWidget(fPanels[i]);
  }
  // This empty widget has the only stretch factor, so it takes the spare width and the panels stay
  // as wide as their text needs.
  addWidget(new QWidget(this), 1);
  fCountCaption = new QLabel(this);
  fCountCaption->setContentsMargins(kPanelMargin, 0, 0, 0);
  // The caption gives way before the window would have to grow.
  fCountCaption->setMinimumWidth(1);
  addPermanentWidget(fCountCaption);
  fCount = new QLabel(this);
  fCount->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
  fCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  addPermanentWidget(fCount);
  fZoomLabel = new QLabel(this);
  fZoomLabel->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
  addPermanentWidget(fZoomLabel);
  fZoomOut = new QToolButton(this);
  fZoomOut->setAutoRaise(true);
  addPermanentWidget(fZoomOut);
  fZoom = new QSlider(Qt::Horizontal, this);
  fZoom->setRange(0, kZoomMaximum);
  fZoom->setFixedWidth(150);
  addPermanentWidget(fZoom);
  fZoomIn = new QToolButton(this);
  fZoomIn->setAutoRaise(true);
  addPermanentWidget(fZoomIn);
  fZoomOut->hide();
  fZoomIn->hide();
  connect(fZoom, &QSlider::valueChanged, this, [this](int position) {
    // Fires for any change of value, by mouse, keyboard or code, unless the slider's signals are
    // blocked.
    if (fOnZoomChange)
      fOnZoomChange(position);
  });
}

// Any other index gives null, which SetPanelText relies on to ignore it.
QLabel* TMainStatusBar::Panel(int index) const { return index == 0 || index == 1 ? fPanels[index] : nullptr; }

void TMainStatusBar::SetPanelText(int index, const QString& text)
{
  if (QLabel* panel = Panel(index))
    panel->setText(text);
}

void TMainStatusBar::SetCountText(const QString& text) { fCount->setText(text); }

void TMainStatusBar::SetCountCaption(const QString& text) { fCountCaption->setText(text); }

void TMainStatusBar::SetZoomText(const QString& text) { fZoomLabel->setText(text); }

void TMainStatusBar::SetZoomPosition(int position)
{
  // Keeps valueChanged from reaching fOnZoomChange, so showing a zoom set elsewhere does not set
  // it again. The slider limits the value to its range: 250 becomes 190.
  const QSignalBlocker block(fZoom);
  fZoom->setValue(position);
}

int TMainStatusBar::ZoomPosition() const { return fZoom->value(); }

void TMainStatusBar::SetZoomActions(QAction* zoomOut, QAction* zoomIn)
{
  fZoomOut->setDefaultAction(zoomOut);
  fZoomIn->setDefaultAction(zoomIn);
  fZoomOut->setVisible(zoomOut != nullptr);
  fZoomIn->setVisible(zoomIn != nullptr);
}
