#pragma once
// The chart layer: a chart is a plain description (series of points with
// labels, colours and null flags, axes, title and hooks) drawn by a QPainter
// renderer onto any paint device - a QImage at 96 dpi, a QPdfWriter or a
// QSvgGenerator. The chart keeps the layout of its last drawing, so callers
// can map between pixels and values and hit-test series points. Copying a
// chart copies its description with its hooks.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "support/Colors.h"
#include "support/Preferences.h"

class QPaintDevice;
class QPainter;

// A point colour that stands for the colour of its series.
constexpr TColor clSeriesColor = 0x20000000;

// A histogram series draws its bins as adjacent bars from a list of values.
enum class TChartSeriesKind : std::uint8_t { Line, Area, Point, Bar, HorizBar, Histogram };
enum class TChartPenStyle : std::uint8_t { Solid, Dash, Dot };
enum class TChartMarker : std::uint8_t { Diamond, Circle, Square };

struct TChartPoint {
  double fX = 0;
  double fY = 0;
  QString fLabel;
  TColor fColor = clSeriesColor;
  bool fNull = false;  // a gap: neither drawn nor filled
  bool operator==(const TChartPoint&) const = default;
};

struct TChartFont {
  QString fName = QStringLiteral("Oswald");
  int fSize = 10;
  bool fBold = false;
  TColor fColor = clBlack;
  bool operator==(const TChartFont&) const = default;
};

// One bin of a histogram: the values v with fLow <= v < fHigh (the last bin
// takes fHigh too) and how many there are.
struct TChartHistogramBin {
  double fLow = 0;
  double fHigh = 0;
  int fCount = 0;
  bool operator==(const TChartHistogramBin&) const = default;
};

// Equal-width bins from the smallest to the largest finite value (not
// cumulative); values that are not finite are left out. No values give no
// bins; equal values share the middle of a range one wide around them.
std::vector<TChartHistogramBin> HistogramBins(const std::vector<double>& values, int binCount);

class TChartSeries;
// The text shown for a point's mark (marks tip and mark labels).
using TChartMarkText = std::function<QString(const TChartSeries& series, int pointIndex)>;

class TChartSeries {
public:
  TChartSeriesKind fKind = TChartSeriesKind::Line;
  QString fTitle;
  TColor fColor = 0x0000FF;
  std::vector<TChartPoint> fPoints;
  // Areas fill towards the origin when it is used, else to the axis bottom.
  bool fUseOrigin = false;
  double fOrigin = 0;
  int fPenWidth = 1;
  TChartPenStyle fPenStyle = TChartPenStyle::Solid;
  bool fOutlineVisible = true;  // area outline and area lines
  bool fColorEachPoint = false;  // each point in its own colour
  bool fColorEachLine = false;   // each line segment in the colour of its end point
  bool fShowMarkers = false;
  TChartMarker fMarker = TChartMarker::Diamond;
  int fMarkerSize = 4;
  bool fActive = true;
  QString fValueFormat = QStringLiteral("#,##0");
  bool fClickable = true;
  bool fVerticalResizeCursor = false;
  QString fMarksStyle;  // kept for copies; marks are not drawn
  TChartMarkText fOnGetMarkText;
  // A histogram's values and bin count (at least 1).
  std::vector<double> fHistogramValues;
  int fBinCount = 10;

  // Point series: hollow markers (the outline in the point's colour).
  bool fHollowMarkers = false;
  // Point series: each point's label beside it, joined by a short arrow.
  bool fLabelMarksVisible = false;
  int fLabelMarkArrowLength = 5;
  TColor fLabelMarkColor = 0x808080;
  int fLabelMarkFontSize = 10;
  // A straight two-point line the user drags: hit anywhere along it within
  // fLineHitTolerance pixels, drawn wider while the mouse is over it, with
  // fLineCursor shown over it.
  bool fDraggableLine = false;
  int fLineHitTolerance = 3;
  Qt::CursorShape fLineCursor = Qt::ArrowCursor;
  // Horizontal bars: stacked end to end in series order at each position;
  // a transparent bar takes its room without being drawn. The outline is
  // drawn in its own colour, width and style.
  bool fStacked = false;
  bool fTransparent = false;
  TColor fOutlineColor = clBlack;
  int fOutlineWidth = 1;
  TChartPenStyle fOutlineStyle = TChartPenStyle::Solid;

  void Clear() { fPoints.clear(); }
  void Add(double x, double y, const QString& label = QString(), TColor color = clSeriesColor);
  void AddNull(double x, double y);
  // A histogram's bins (none for another kind).
  std::vector<TChartHistogramBin> Bins() const;
  // The colour a point is drawn in.
  TColor PointColor(int index) const;
  // The point's mark text: the hook's, else the value in the value format.
  QString MarkText(int index) const;
  bool SameData(const TChartSeries& o) const;
};

struct TChartAxisSpec {
  QString fTitle;
  TChartFont fTitleFont{QStringLiteral("Oswald"), 14, true};
  TChartFont fLabelFont{QStringLiteral("Oswald"), 10, false};
  // Label format; with fPercentLiteral a '%' is a literal sign, otherwise
  // the spreadsheet meaning (times 100).
  QString fLabelFormat = QStringLiteral("#,##0");
  bool fPercentLiteral = true;
  bool fAutomaticMinimum = true;
  bool fAutomaticMaximum = true;
  double fMinimum = 0;
  double fMaximum = 0;
  int fMinimumOffset = 0;
  int fMaximumOffset = 0;
  bool fVisible = true;
  bool fGridVisible = true;
  TColor fGridColor = 0xC0C0C0;
  TChartPenStyle fGridStyle = TChartPenStyle::Dot;
  bool Automatic() const { return fAutomaticMinimum && fAutomaticMaximum; }
  void SetAutomatic(bool value) { fAutomaticMinimum = fAutomaticMaximum = value; }
  bool operator==(const TChartAxisSpec&) const = default;
};

// Where the plot lies after a drawing, and the value range of each axis.
struct TChartLayout {
  QRect fPlot;
  double fXMin = 0, fXMax = 1;
  double fYMin = 0, fYMax = 1;
  bool fValid = false;
};

class TChart : public IChartPreferencesTarget {
public:
  TChart();
  ~TChart() override;
  TChart(const TChart&) = default;
  TChart& operator=(const TChart&) = default;

  // --- description ------------------------------------------------------
  QString fTitle;
  TChartFont fTitleFont{QStringLiteral("Oswald"), 18, true, 0x808080};
  QString fCanvasFontName = QStringLiteral("Oswald");
  TChartFont fLegendFont;
  TChartFont fFootFont;
  // A legend of the active series' titles right of the plot.
  bool fLegendVisible = false;
  // A raised bevel inside the chart's border.
  bool fBevel = false;
  bool fBackWallPen = true;
  TColor fBackColor = clWhite;
  TChartAxisSpec fLeftAxis;
  TChartAxisSpec fBottomAxis;
  TChartAxisSpec fRightAxis;
  std::vector<TChartSeries> fSeries;
  // The series whose point a hover tip names (-1: none).
  int fMarksTipSeries = -1;
  // A click on a point of a clickable series.
  std::function<void(TChart& chart, int seriesIndex, int pointIndex)> fOnClickSeries;
  // Painting after the series, with the painter and the layout.
  std::function<void(TChart& chart, QPainter& painter)> fOnAfterDraw;
  // Asked to repaint (the widget that shows the chart sets it).
  std::function<void()> fOnInvalidate;

  int SeriesCount() const { return int(fSeries.size()); }
  TChartSeries& Series(int index) { return fSeries.at(std::size_t(index)); }
  const TChartSeries& Series(int index) const { return fSeries.at(std::size_t(index)); }
  TChartSeries& AddSeries(TChartSeriesKind kind);
  void Invalidate();

  // --- drawing ----------------------------------------------------------
  // Draws into the rectangle of the painter's device and keeps the layout.
  void Draw(QPainter& painter, const QRect& rect);
  // A picture at 96 dpi.
  QImage Render(const QSize& size);
  const TChartLayout& Layout() const { return fLayout; }
  // The value ranges the axes would take now, before any drawing.
  void ComputeRanges(double& xMin, double& xMax, double& yMin, double& yMax) const;

  // --- after a drawing --------------------------------------------------
  double LeftAxisValueAt(int pixelY) const;
  int PixelOfY(double value) const;
  int PixelOfX(double position) const;
  // The topmost active series point within a few pixels: series and point.
  std::optional<std::pair<int, int>> HitTest(const QPoint& pixel, int tolerance = 5) const;
  // Hit-tests and calls fOnClickSeries; true when a point was hit.
  bool Click(const QPoint& pixel);

  // --- backdrops and draggable lines ------------------------------------
  // Painting under the grid and the series, once the layout is known.
  std::function<void(TChart& chart, QPainter& painter)> fOnBeforeDrawSeries;
  // The draggable line under the mouse, drawn highlighted (-1: none).
  int fHoverLine = -1;
  // The topmost draggable line within its tolerance of the pixel (-1: none).
  int HitTestLine(const QPoint& pixel) const;
  double BottomAxisValueAt(int pixelX) const;

  // --- stacked bars -----------------------------------------------------
  // A double click on a point of a clickable series.
  std::function<void(TChart& chart, int seriesIndex, int pointIndex)> fOnDblClickSeries;
  // Where a stacked bar starts: the lengths of the stacked bars before it.
  double StackStart(int seriesIndex, int pointIndex) const;
  // The clickable stacked bar under the pixel: series and point.
  std::optional<std::pair<int, int>> HitTestStackedBar(const QPoint& pixel) const;
  // Hit-tests and calls fOnDblClickSeries; true when something was hit.
  bool DblClick(const QPoint& pixel);

  // --- IChartPreferencesTarget ------------------------------------------
  void UsePlainCanvas() override;
  void SetTitleFont(const QString& fontName, TColor color) override;
  void SetAxisTitleFontName(TChartAxis axis, const QString& fontName) override;
  void SetAxisGridDotted(TChartAxis axis) override;
  void SetLegendFontName(const QString& fontName) override;
  void SetSeriesMarksFontName(const QString& fontName) override;
  void SetFootFont(const QString& fontName, TColor color) override;
  void SetCanvasFontName(const QString& fontName) override;
  void SetAxisTitleBold(TChartAxis axis, bool bold) override;
  void HideBackWallPen() override;

  // The text of a value in a chart format: a '%' is a literal sign unless
  // spreadsheet is set, and words such as " miles" are plain text.
  static QString FormatChartValue(double value, const QString& format, bool spreadsheet = false);
  // The axis label of a value.
  static QString FormatAxisValue(double value, const TChartAxisSpec& axis);
  // The font a chart font draws with (its size in points at 96 dpi).
  static QFont FontOf(const TChartFont& font);

private:
  double PixelOfXF(double position) const;
  double PixelOfYF(double value) const;
  TChartAxisSpec& AxisOf(IChartPreferencesTarget::TChartAxis axis);
  TChartLayout fLayout;
  TChartFont fMarksFont;
  void DrawLabelMarks(QPainter& painter, const TChartSeries& series) const;
  QRectF StackedBarRect(int seriesIndex, int pointIndex) const;
  void DrawStackedBars(QPainter& painter, int seriesIndex) const;
};
