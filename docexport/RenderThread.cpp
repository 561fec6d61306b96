/*
 * Runs one preview render and keeps its outcome for the dialog. The constructor copies the
 * renderer and ties the copy to this object's stop flag; Execute then draws the copy, scales the
 * page to the size PageRect gives, and turns exceptions into state.
 */
#include "docexport/RenderThread.h"

#include <cmath>

#include "docexport/render/HighResExport.h"
#include "support/DetailedError.h"

TRenderThread::TRenderThread(const THighResExport& xHiRes) : fHighResExport(THighResExport::Copy(xHiRes))
{
  fHighResExport->SetStopFlag(&fStop);
}

TRenderThread::~TRenderThread() = default;

QRect TRenderThread::PageRect(const QSize& box, double ratio)
{
  const int w = box.width(), h = box.height();
  if (w <= 0 || h <= 0 || !(ratio > 0))
    return QRect();
  // In a 400 by 300 box, ratio 1.5 is above 0.75, so the page is 200 wide at x = 100; ratio 0.5
  // gives 400 by 200 at y = 50.
  if (ratio >= double(h) / w) {
    const int g = int(std::nearbyint(h / ratio));
    return QRect((w - g) / 2, 0, g, h);
  }
  const int g = int(std::nearbyint(w * ratio));
  return QRect(0, (h - g) / 2, w, g);
}

void TRenderThread::Execute()
{
  try {
    if (fOnExecute)
      fOnExecute(*fHighResExport);
    if (fStop.load())
      throw ERenderStopped();
    fHighResExport->DrawPreview();
    const double width = fHighResExport->PaperWidth();
    if (!fBoxSize.isEmpty() && width > 0 && !fStop.load())
      fScaled = fHighResExport->Preview().scaled(PageRect(fBoxSize, fHighResExport->PaperHeight() / width).size(),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } catch (const ERenderStopped&) {
    fStopped = true;
  } catch (const std::exception& e) {
    const QString detail = ErrorDetail(e);
    fError = QString::fromStdString(e.what()) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
  } catch (...) {
    // Failed tests for a non-empty text, so an unknown exception needs one too.
    fError = QStringLiteral("The preview could not be drawn");
  }
}
