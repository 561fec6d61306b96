#include "support/PdfPageBox.h"

#include <QList>
#include <cmath>

namespace {

const QByteArray kKey = QByteArrayLiteral("/MediaBox");
// Room after the key for its box: "/MediaBox [0 0 2384 3370]" and blanks.
constexpr qsizetype kBoxRoom = 64;

// A number to the hundredth, without trailing zeros.
QByteArray Hundredths(double v)
{
  QByteArray text = QByteArray::number(std::nearbyint(v * 100) / 100, 'f', 2);
  while (text.endsWith('0'))
    text.chop(1);
  if (text.endsWith('.'))
    text.chop(1);
  return text == "-0" ? QByteArray("0") : text;
}

// The box text "[x0 y0 x1 y1]" for the exact size in as many bytes as the
// writer's, padded with blanks; empty when the box is not the writer's form
// or the text does not fit.
QByteArray ExactBox(const QByteArray& box, const QSizeF& points)
{
  const QList<QByteArray> parts = box.mid(1, box.size() - 2).simplified().split(' ');
  if (parts.size() != 4 || points.isEmpty())
    return {};
  bool ok[4];
  double v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = parts[i].toDouble(&ok[i]);
  if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || v[0] != 0 || v[1] != 0)
    return {};
  // The page as written runs from 0 to its height; its top stays.
  const double top = v[3];
  QByteArray text = "[0 " + Hundredths(top - points.height()) + ' ' + Hundredths(points.width()) + ' ' +
                    Hundredths(top) + ']';
  if (text.size() > box.size())
    return {};
  text.insert(text.size() - 1, QByteArray(box.size() - text.size(), ' '));
  return text;
}

} // namespace

TPdfPageSizeFilter::TPdfPageSizeFilter(QIODevice& target, const QSizeF& points) : fTarget(target), fPoints(points)
{
  open(QIODevice::WriteOnly);
}

qint64 TPdfPageSizeFilter::writeData(const char* data, qint64 size)
{
  if (fFailed)
    return -1;
  fHeld.append(data, qsizetype(size));
  return Pass(false) ? size : -1;
}

bool TPdfPageSizeFilter::Finish() { return !fFailed && Pass(true); }

bool TPdfPageSizeFilter::Pass(bool all)
{
  qsizetype keep = fHeld.size(); // first byte held back
  if (!all)
    keep = std::max<qsizetype>(0, fHeld.size() - (kKey.size() - 1));
  for (qsizetype k = fHeld.indexOf(kKey); k >= 0; k = fHeld.indexOf(kKey, k + 1)) {
    const qsizetype open = fHeld.indexOf('[', k);
    const qsizetype close = open < 0 ? -1 : fHeld.indexOf(']', open);
    if (close < 0 || close - k > kBoxRoom) {
      if (!all && fHeld.size() - k <= kBoxRoom) {
        keep = std::min(keep, k); // the box may still come
        break;
      }
      continue;
    }
    if (open - k <= kKey.size() + 2) {
      const QByteArray exact = ExactBox(fHeld.mid(open, close - open + 1), fPoints);
      if (!exact.isEmpty())
        fHeld.replace(open, exact.size(), exact);
    }
  }
  if (keep > 0) {
    if (fTarget.write(fHeld.constData(), keep) != keep) {
      fFailed = true;
      return false;
    }
    fHeld.remove(0, keep);
  }
  return true;
}

QSizeF PdfPagePoints(const QPageLayout& layout)
{
  const QPageSize& page = layout.pageSize();
  QSizeF size = page.definitionSize();
  switch (page.definitionUnits()) {
  case QPageSize::Millimeter:
    size *= 72.0 / 25.4;
    break;
  case QPageSize::Inch:
    size *= 72.0;
    break;
  case QPageSize::Point:
    break;
  default:
    size = page.size(QPageSize::Point);
  }
  if (layout.orientation() == QPageLayout::Landscape)
    size.transpose();
  return size;
}
