#pragma once
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "map/view/MapSelection.h"
#include "model/Segment.h"
#include "support/Colors.h"

class QPainter;
class TGeoShape;
class TMapZoom;
class TZipcodeSet;

// The tool overlays and selection highlights a map view draws on its
// window-sized display picture (never on the panning picture). Each takes the
// picture, the zoom and what it draws; none needs the view itself.

constexpr TColor kOverlayGrey = RGBColor(128, 128, 128);
constexpr TColor kSelectionRed = RGBColor(204, 0, 0);
constexpr TColor kDarkRed = RGBColor(153, 0, 0);
// Constant alpha of the translucent fill of the lasso, circle and zoom box.
constexpr int kOverlayAlpha = 80;

// --- selection highlights ---------------------------------------------------

// The outline of the highlight: each ring thinned to points more than 3
// pixels apart in x or y, rings of 3 used points or fewer skipped, a white
// halo at the four diagonal offsets, then the ring in the colour, 2 pixels
// wide. The buffer grows to the largest ring.
void DrawSelectedShape(QImage& bitmap, const TGeoShape& shape, const TMapZoom& zoom, TColor color,
                       std::vector<QPoint>& polygonBuffer);
// The same with a painter already open on the picture (its state is kept).
void DrawSelectedShape(QPainter& canvas, const TGeoShape& shape, const TMapZoom& zoom, TColor color,
                       std::vector<QPoint>& polygonBuffer);

// Frames round the selected point zip codes of half-size pointZipSize (the
// zip layer's PointZipSize); nothing below showPointZipsAt or at size 0.
void DrawSelectedPointZips(QImage& bitmap, const TZipcodeSet& zips, const TMapZoom& zoom, TColor color,
                           double showPointZipsAt, std::int32_t pointZipSize);
void DrawSelectedPointZips(QPainter& canvas, const TZipcodeSet& zips, const TMapZoom& zoom, TColor color,
                           double showPointZipsAt, std::int32_t pointZipSize);

// How one segment's accounts are highlighted: its layer's visibility and
// symbol half-size, and the segment's own threshold and shape.
struct TSelectedAccountSymbol {
  bool fVisible = false;
  std::int32_t fAccountPixels = 0;
  double fAppearsAt = 0;
  TSegmentShape fShape = ssRectangle;
};
// The symbols of the selected accounts by their segment (entry i for
// SegmentIndex i; a missing entry draws nothing): a single pixel below the
// segment's AppearsAt, else the shape filled in the colour and, with
// outline, edged in white when the half-size is above 1.
void DrawSelectedAccounts(QImage& bitmap, const TSelectedAccountList& accounts, const TMapZoom& zoom, TColor color,
                          bool outline, const std::vector<TSelectedAccountSymbol>& segments);
void DrawSelectedAccounts(QPainter& canvas, const TSelectedAccountList& accounts, const TMapZoom& zoom, TColor color,
                          bool outline, const std::vector<TSelectedAccountSymbol>& segments);
// The entries from a segment layer list (Count(), Items(i)->Visible(),
// Items(i)->AccountPixels()) and the alignment's segments.
template <class TLayerList>
std::vector<TSelectedAccountSymbol> SelectedAccountSymbols(const TLayerList& layers, const TSegmentList& segments)
{
  std::vector<TSelectedAccountSymbol> symbols(std::size_t(segments.Count()));
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const TSegment* segment = segments.GetSegment(i);
    TSelectedAccountSymbol& s = symbols[std::size_t(i)];
    s.fAppearsAt = segment->AppearsAt();
    s.fShape = segment->Shape();
    if (i < std::int32_t(layers.Count())) {
      s.fVisible = layers.Items(i)->Visible();
      s.fAccountPixels = layers.Items(i)->AccountPixels();
    }
  }
  return symbols;
}

// --- tool overlays ------------------------------------------------------------

// The caption font of a view (its FontName and FontSize).
QFont OverlayFont(const QString& fontName, int fontSize);
// Text centred on x with a white halo at the four diagonal offsets, then in
// black: above P its top at P.y - 3h/2, else at P.y + h/2.
void DrawCaption(QPainter& canvas, const QString& text, const QPoint& p, bool above);
void DrawCaption(const QString& text, QImage& bitmap, const QPoint& p, bool above, const QFont& font);

// Great-circle distance between two pixels of the map, rows turned into true
// latitudes, in miles or kilometres; and its caption text: "#,##0 miles" or
// "#,##0 km".
double PixelDistance(const TMapZoom& zoom, const QPoint& a, const QPoint& b, bool miles);
QString DistanceText(double distance, bool miles);

// The measuring line of the distance tool from O to C, with the end names
// (the items under the ends) and the distance.
void DrawDistance(QImage& bitmap, const QPoint& o, const QPoint& c, const QString& nameO, const QString& nameC,
                  const TMapZoom& zoom, bool miles, const QFont& font);
// The zoom rectangle with corners O and C and its width and height.
void DrawZoomRectangle(QImage& bitmap, const QPoint& o, const QPoint& c, const TMapZoom& zoom, bool miles,
                       const QFont& font);
// The lasso: its ring (closed by the first point) filled translucent grey and
// outlined. Nothing without points.
void DrawQueryPolygon(QImage& bitmap, const QPolygon& points);
// The query circle about O through C with its radius line, its arrow and
// centre dot when wider than 20 pixels, and the radius caption. Returns the
// circle's box (O - r to O + r), which the caller makes the gesture's
// Minimum and Maximum so that the summary is centred in the circle.
struct TPixelBox {
  QPoint fMinimum;
  QPoint fMaximum;
};
TPixelBox DrawQueryCircle(QImage& bitmap, const QPoint& o, const QPoint& c, const TMapZoom& zoom, bool miles,
                          const QFont& font);

// --- selection summary -------------------------------------------------------

// What a summary reads of its label layer.
struct TSummaryLabel {
  QString fFontName;
  double fShowLabelAt = 0;
  double fMaxLabelAt = 0;
  std::int32_t fMinSizeOfLabel = 8;
  std::int32_t fMaxSizeOfLabel = 8;
};
// The label size at a scale: growing from MinSizeOfLabel at ShowLabelAt to
// MaxSizeOfLabel at MaxLabelAt, MaxSizeOfLabel from there on.
std::int32_t SummaryLabelSize(const TSummaryLabel& label, double ppd);
// The lines centred on the gesture's centre, shrunk to fit its box; nothing
// when that would go below 8 points. Returns the font size drawn, 0 for none.
std::int32_t DrawSelectionSummary(QImage& bitmap, const QStringList& lines, const TSummaryLabel& label, double ppd,
                                  int boxWidth, int boxHeight, const QPoint& center);

// The sums the summaries show (an account index below 0: all segments).
std::int32_t SelectedAccountCount(const TMapSelection& selection, std::int32_t index);
double SelectedZipData(const TMapSelection& selection, std::int32_t column);
std::int32_t SelectedTerritoryAccounts(const TMapSelection& selection, std::int32_t index);
double SelectedTerritoryData(const TMapSelection& selection, std::int32_t column);
std::int32_t SelectedDistrictAccounts(const TMapSelection& selection, std::int32_t index);
double SelectedDistrictData(const TMapSelection& selection, std::int32_t column);
// "#,##0" of a count or a value.
QString FormatCount(double value);
