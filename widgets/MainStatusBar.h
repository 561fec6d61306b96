#pragma once
#include <QStatusBar>
#include <functional>

class QAction;
class QLabel;
class QSlider;
class QToolButton;

// The main window's status bar: two panels (at least 305 and 84 pixels, wider
// for a longer text), a stretch, the count label after its caption, and the zoom label with the
// zoom slider (0 to 190) between the zoom-out and zoom-in buttons. Every
// label keeps a margin on both sides of its text.
class TMainStatusBar : public QStatusBar {
  Q_OBJECT
public:
  static constexpr int kZoomMaximum = 190;
  static constexpr int kPanelMargin = 6;

  explicit TMainStatusBar(QWidget* parent = nullptr);

  QLabel* Panel(int index) const;  // 0 or 1
  QLabel* CountLabel() const { return fCount; }
  // What the count counts, shown before it.
  QLabel* CountCaption() const { return fCountCaption; }
  QLabel* ZoomLabel() const { return fZoomLabel; }
  QSlider* ZoomSlider() const { return fZoom; }

  void SetPanelText(int index, const QString& text);
  void SetCountText(const QString& text);
  void SetCountCaption(const QString& text);
  void SetZoomText(const QString& text);
  // Moves the slider without reporting it.
  void SetZoomPosition(int position);
  int ZoomPosition() const;
  void SetZoomActions(QAction* zoomOut, QAction* zoomIn);

  // The user moved the slider.
  std::function<void(int position)> fOnZoomChange;

private:
  QLabel* fPanels[2];
  QLabel* fCountCaption;
  QLabel* fCount;
  QLabel* fZoomLabel;
  QSlider* fZoom;
  QToolButton* fZoomOut;
  QToolButton* fZoomIn;
};
