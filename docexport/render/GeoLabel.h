#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "support/Colors.h"

class QPainter;

// One line of a page label.
class TLabelLine {
public:
  TLabelLine(const QString& xText, TColor xColor) : fColor(xColor), fText(xText) {}
  TColor Color() const { return fColor; }
  void SetColor(TColor v) { fColor = v; }
  const QString& Text() const { return fText; }
  void SetText(const QString& v) { fText = v; }

private:
  TColor fColor;
  QString fText;
};

// A multi-line label of a page: centred on its anchor (or starting at it
// with Top), each line with a one-pixel halo. A label whose anchor lies
// outside the paper view is not drawn; a line that would cross the paper
// view's edge ends the label there.
class TGeoLabel {
public:
  bool Top() const { return fTop; }
  void SetTop(bool v) { fTop = v; }
  bool CoordinatesTop() const { return fTop; }
  double Latitude() const { return fLatitude; }
  void SetLatitude(double v) { fLatitude = v; }
  double Longitude() const { return fLongitude; }
  void SetLongitude(double v) { fLongitude = v; }
  // Nominal size; on the page it takes 96/72 page pixels per unit, as every
  // page text.
  int FontSize() const { return fFontSize; }
  void SetFontSize(int v) { fFontSize = v; }
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& v) { fFontName = v; }
  TColor StrokeColor() const { return fStrokeColor; }
  void SetStrokeColor(TColor v) { fStrokeColor = v; }
  std::vector<std::unique_ptr<TLabelLine>>& Lines() { return fLines; }
  const std::vector<std::unique_ptr<TLabelLine>>& Lines() const { return fLines; }

  // The paper view's right and bottom are exclusive. The block is moved
  // down by xOffSet pixels.
  void DrawLabels(QPainter& xCanvas, const QRect& xPaperView, double xPPD, double xMinLong, double xMaxLat,
                  int xOffSet);

private:
  double fPPD = 0;
  double fMinLong = 0;
  double fMaxLat = 0;
  QRect fPaperView;
  bool fTop = false;
  double fLatitude = 0;
  double fLongitude = 0;
  int fFontSize = 12;
  QString fFontName = QStringLiteral("Oswald");
  std::vector<std::unique_ptr<TLabelLine>> fLines;
  TColor fStrokeColor = clWhite;
  // The page font of the last draw, by name, size and resolution.
  QFont fFont;
  std::optional<QFontMetrics> fMetrics;
  QString fFontKeyName;
  int fFontKeySize = -1;
  int fFontKeyResolution = -1;
};

// The font of a page text of a nominal size on a page device: the size
// measured in 1/96 inch of the device's resolution, so a bitmap and a PDF
// page at the same resolution get the same pixels.
class QFont PageFont(const QString& family, double nominalSize, int resolution);
