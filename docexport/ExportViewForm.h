#pragma once
#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/GeoBox.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;
class THighResExport;
class TMapView;
class TRenderThread;

// The window that lays out one page of a map view and saves it as a PDF or
// PNG file or copies it, while a preview of the page renders on a worker
// thread. At most one render runs and one waits; a change while one runs
// replaces the waiting one and asks the running one to stop, and only the
// newest render is taken over. The window is modal, so the model stays as
// it is while renders read it.
class TExportViewForm : public QDialog {
public:
  explicit TExportViewForm(QWidget* parent = nullptr);
  ~TExportViewForm() override;

  // Sets the dialog up for the map view, shows it modally and returns when
  // it has closed and every render has ended.
  void Execute(TMapView* xMapView, const TGeoBox& xView, const TGeoBox& xDefaultView);
  // The set-up part of Execute, for showing the window without blocking.
  void Setup(TMapView* xMapView, const TGeoBox& xView, const TGeoBox& xDefaultView);

  THighResExport& HiDef() { return *fHiDef; }
  bool Inches() const { return fInches; }
  // Renders running or waiting.
  int RendersInSet() const { return int(fRenders.size()); }
  int RendersStarted() const { return fRendersStarted; }
  // Why the newest render failed, empty when it did not.
  const QString& RenderError() const { return fRenderError; }
  // The resolution the resolution list stands for.
  int ListResolution() const;
  // Returns once no render runs or waits (messages are processed meanwhile).
  void WaitForRenders();

  // Given to every render (runs on its worker) and called when a render is
  // taken over (on the GUI thread); for tests.
  std::function<void(THighResExport&)> fOnRenderExecute;
  std::function<void(const THighResExport&)> fOnRenderTaken;

  // The window's actions, also for tests.
  void Save();
  void CopyToClipboard(bool wholePage);
  void StartRender();
  // Paints the fitted page into an image of the preview box's size.
  QImage PaintPreview(const QSize& size) const;

protected:
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

private:
  struct TMagnificationBar;
  void BuildControls();
  void FillControls();
  void FillPaperSize();
  void FillMagnifications();
  void UpdateMemoryStatus();
  void RenderFinished(TRenderThread* render);
  void Launch(TRenderThread* render);
  void WaitUntilEmpty();
  void StopRenders();
  void ApplyView();
  void PaperSizeChanged();
  void CustomSizeChanged(bool width);
  void MagnificationTimer(TMagnificationBar& bar);
  void ChooseTitleColor();
  void UpdateColorSwatch();
  bool SavePNG(const QString& fileName);
  double ToDisplay(double inches) const;
  double FromDisplay(double value) const;

  TMapView* fMapView = nullptr;
  std::unique_ptr<TGeoBox> fView;
  std::unique_ptr<TGeoBox> fDefaultView;
  bool fInches = true;
  std::unique_ptr<THighResExport> fHiDef;
  // The set of renders: the running one and the waiting one.
  std::vector<std::unique_ptr<TRenderThread>> fRenders;
  TRenderThread* fRunning = nullptr;
  TRenderThread* fPending = nullptr;
  TRenderThread* fLastRender = nullptr;
  // Why the newest render failed; empty after a page was taken over.
  QString fRenderError;
  // The last page taken over, scaled to the preview box by its render.
  QImage fScaledPreview;
  // Resolution of the last page taken over (0 before the first).
  int fPreviewResolution = 0;
  int fRendersStarted = 0;
  std::function<void()> fOnSetEmpty;
  bool fFontHandlerAttached = false;

  // Controls.
  QComboBox* cbView = nullptr;
  QLineEdit* teTitle = nullptr;
  QDoubleSpinBox* seTitleFontSize = nullptr;
  QToolButton* shColor = nullptr;
  QFontComboBox* fnComboBox = nullptr;
  QComboBox* cbPaperSize = nullptr;
  QDoubleSpinBox* seCustomWidth = nullptr;
  QDoubleSpinBox* seCustomHeight = nullptr;
  QComboBox* cbPaperOrientation = nullptr;
  QComboBox* cbMargins = nullptr;
  QComboBox* cbResolution = nullptr;
  QComboBox* cbTextDensity = nullptr;
  QCheckBox* cbxClipToScreen = nullptr;
  QCheckBox* cbOpenAfterSaving = nullptr;
  std::vector<std::pair<QCheckBox*, std::pair<bool (THighResExport::*)() const, void (THighResExport::*)(bool)>>>
      fLayerBoxes;
  std::vector<std::unique_ptr<TMagnificationBar>> fBars;
  QWidget* fPreviewBox = nullptr;
  QLabel* fAvailableMemory = nullptr;
  QLabel* fImageSize = nullptr;
  QProgressBar* fProgress = nullptr;
  QTimer* fMemoryTimer = nullptr;
};
