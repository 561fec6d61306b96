#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QPageLayout>
#include <QSizeF>

// The PDF writer states every page's size in whole points (A4 595 x 842).
// This device stands between the writer and the file and gives each page
// the exact size (A4 595.28 x 841.89, to the hundredth of a point) as the
// text passes: every media box is rewritten with the same number of bytes,
// so the file's cross-reference offsets stay right, and keeps its top edge,
// where the writer puts the top of the drawing.
class TPdfPageSizeFilter : public QIODevice {
public:
  // Opens itself for writing; the target must be open.
  TPdfPageSizeFilter(QIODevice& target, const QSizeF& points);
  // The size of the pages written from now on.
  void SetPageSize(const QSizeF& points) { fPoints = points; }
  // Writes what is held back; false when the target failed.
  bool Finish();

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

private:
  // Rewrites the boxes complete in the held text and passes on what can no
  // longer be part of one.
  bool Pass(bool all);

  QIODevice& fTarget;
  QSizeF fPoints;
  QByteArray fHeld;
  bool fFailed = false;
};

// The exact page size of the layout in points (its orientation applied),
// from the size as defined: the layout itself gives whole points.
QSizeF PdfPagePoints(const QPageLayout& layout);
