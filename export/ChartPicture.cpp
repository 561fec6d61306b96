/*
 * Draws a chart into one of six picture formats and delivers it either to a file or to the
 * clipboard. Both public entry points first normalise the format number and clamp the size, then
 * go through the same helpers: Picture paints a raster image that WriteImage encodes, while
 * WriteSvg and WritePdf let the chart paint straight onto a vector generator. Each writer takes a
 * QIODevice, so WriteImage and WriteSvg serve a file and a memory buffer alike. PDF goes only to
 * files.
 */
#include "export/ChartPicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

#include "support/Clipboard.h"
#include "support/PdfPageBox.h"
#include "support/XmlText.h"
#include "views/Chart.h"

namespace {

constexpr int kMinimumSide = 16;
// A picture at the upper limit on both sides takes 10000 * 10000 * 4 bytes, 400 million, in the
// 32-bit image that Picture allocates.
constexpr int kMaximumSide = 10000;
constexpr int kDpi = 96;

// The result indexes the caption and extension tables, so every format number has to pass through
// here first; -1 or 6 becomes cpfPNG.
int Normalised(int format) { return format >= 0 && format < kChartPictureFormats ? format : cpfPNG; }

bool IsSvg(int format) { return format == cpfEnhancedMetafile || format == cpfMetafile; }

QByteArray ImageFormatName(int format)
{
  switch (format) {
  case cpfJPEG: return "jpeg";
  case cpfBitmap: return "bmp";
  default: return "png";
  }
}

QImage Picture(TChart& chart, const QSize& size)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // Qt wants dots per metre: 96 / 0.0254 is 3779.53, and adding 0.5 before the cut to int gives
  // 3780.
  image.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
  image.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
  // A new QImage holds undefined pixels, so the fill must come before the chart is drawn.
  image.fill(Qt::white);
  QPainter painter(&image);
  chart.Draw(painter, QRect(QPoint(0, 0), size));
  painter.end();
  return image;
}

bool WriteImage(const QImage& image, int format, QIODevice& device, int jpegQuality)
{
  // The format is named outright because the device may be a buffer, which has no file extension
  // to tell it from.
  QImageWriter writer(&device, ImageFormatName(format));
  if (format == cpfJPEG)
    writer.setQuality(jpegQuality);
  // JPEG and BMP hold no alpha.
  return writer.write(format == cpfPNG ? image : image.convertToFormat(QImage::Format_RGB32));
}

// The generator states the size in rounded millimetres, which readers turn
// into one pixel more; the root element gets the size in pixels instead.
QByteArray PixelSizedSvg(QByteArray svg, const QSize& size)
{
  const qsizetype root = svg.indexOf("<svg");
  const qsizetype end = root < 0 ? -1 : svg.indexOf('>', root);
  if (end < 0)
    return svg;
  // Only the text of the root tag is edited, since shapes further down have width and height
  // attributes of their own. The space that starts each pattern keeps attributes such as
  // stroke-width from matching.
  QByteArray head = svg.mid(root, end - root);
  static const QRegularExpression width(QStringLiteral(" width=\"[^\"]*\"")), height(QStringLiteral(" height=\"[^\"]*\""));
  QString text = QString::fromUtf8(head);
  text.replace(width, QStringLiteral(" width=\"%1\"").arg(size.width()));
  text.replace(height, QStringLiteral(" height=\"%1\"").arg(size.height()));
  return svg.left(root) + text.toUtf8() + svg.mid(end);
}

bool WriteSvg(TChart& chart, const QSize& size, QIODevice& device)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(kDpi);
  QPainter painter;
  if (!painter.begin(&svg))
    return false;
  chart.Draw(painter, QRect(QPoint(0, 0), size));
  // The generator completes the document when painting ends, so bytes may be read only after this.
  if (!painter.end())
    return false;
  // The generator writes text as drawn, control characters included.
  const QByteArray fixed = PixelSizedSvg(XmlSafeUtf8(bytes), size);
  return device.write(fixed) == fixed.size();
}

bool WritePdf(TChart& chart, const QSize& size, QIODevice& device)
{
  const QSizeF points(size.width() * 72.0 / kDpi, size.height() * 72.0 / kDpi);
  // Through the filter: the page is the chart's size to the hundredth of a
  // point (850 pixels are 637.5 points), not rounded to whole points.
  TPdfPageSizeFilter exact(device, points);
  {
    // The inner block destroys the painter and then the writer before Finish is called, so that
    // the filter has received the whole PDF by then.
    QPdfWriter pdf(&exact);
    pdf.setResolution(kDpi);
    const QPageSize page(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
    pdf.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&pdf))
      return false;
    chart.Draw(painter, QRect(QPoint(0, 0), size));
    if (!painter.end())
      return false;
  }
  return exact.Finish();
}

}  // namespace

QString ChartPictureCaption(int format)
{
  static const char* const kCaptions[] = {"Enhanced Metafile (SVG)", "Metafile (SVG)", "JPEG", "Bitmap",
                                          "Portable Network Graphics (PNG)", "Adobe PDF"};
  return QString::fromLatin1(kCaptions[Normalised(format)]);
}

QString ChartPictureExtension(int format)
{
  static const char* const kExtensions[] = {".svg", ".svg", ".jpg", ".bmp", ".png", ".pdf"};
  return QString::fromLatin1(kExtensions[Normalised(format)]);
}

QSize ClampChartPictureSize(int width, int height)
{
  return QSize(std::clamp(width, kMinimumSide, kMaximumSide), std::clamp(height, kMinimumSide, kMaximumSide));
}

bool SaveChartPicture(TChart& chart, int format, const QString& fileName, QSize size, int jpegQuality)
{
  format = Normalised(format);
  size = ClampChartPictureSize(size.width(), size.height());
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves an existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  bool written = false;
  if (IsSvg(format))
    written = WriteSvg(chart, size, file);
  else if (format == cpfPDF)
    written = WritePdf(chart, size, file);
  else
    written = WriteImage(Picture(chart, size), format, file, jpegQuality);
  if (!written) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool CopyChartPicture(TChart& chart, int format, QSize size, int jpegQuality)
{
  format = Normalised(format);
  size = ClampChartPictureSize(size.width(), size.height());
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The old contents go even when the format is PDF and nothing takes their place.
  clipboard->clear();
  if (format == cpfPDF)
    return false;
  const QImage image = Picture(chart, size);
  auto* data = new QMimeData;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // For SVG the chart is drawn twice, once as the raster image above and once as vectors; if the
  // vector drawing fails, the raster image is still offered.
  if (IsSvg(format)) {
    if (WriteSvg(chart, size, buffer))
      data->setData(QStringLiteral("image/svg+xml"), bytes);
    data->setImageData(image);
  } else if (format == cpfBitmap) {
    data->setImageData(image.convertToFormat(QImage::Format_RGB32));
  } else {
    if (WriteImage(image, format, buffer, jpegQuality))
      data->setData(format == cpfJPEG ? QStringLiteral("image/jpeg") : QStringLiteral("image/png"), bytes);
    // The JPEG is decoded again from its encoded bytes, so the plain image shows the same
    // compression losses as the image/jpeg entry.
    data->setImageData(format == cpfJPEG ? QImage::fromData(bytes, "JPEG") : image);
  }
  return PutOnClipboard(data);
}
