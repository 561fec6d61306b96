#pragma once
#include <QSize>
#include <QString>

class TChart;

// The chart picture formats by their stored numbers. The two metafile
// entries are written as SVG: there is no metafile writer here.
enum TChartPictureFormat { cpfEnhancedMetafile, cpfMetafile, cpfJPEG, cpfBitmap, cpfPNG, cpfPDF };
constexpr int kChartPictureFormats = 6;

// The list text and the file extension (".svg", ".jpg", ...) of a format;
// a number outside 0..5 counts as PNG.
QString ChartPictureCaption(int format);
QString ChartPictureExtension(int format);
// A picture size both of whose sides lie in 16..10,000 pixels.
QSize ClampChartPictureSize(int width, int height);

// The JPEG quality of the chart export dialog.
constexpr int kChartJpegQuality = 60;

// Draws the chart at the size (clamped) into the file, through a temporary
// file: SVG, JPEG at the quality, BMP, PNG, or a PDF of one page of that many
// pixels at 96 dpi. False when the file could not be written.
bool SaveChartPicture(TChart& chart, int format, const QString& fileName, QSize size,
                      int jpegQuality = kChartJpegQuality);
// Empties the clipboard and puts the picture on it: SVG as image/svg+xml
// with a PNG picture beside it, JPEG at the quality, a bitmap or a PNG; PDF
// puts nothing. False when nothing was placed or the clipboard refused it.
bool CopyChartPicture(TChart& chart, int format, QSize size, int jpegQuality = kChartJpegQuality);
