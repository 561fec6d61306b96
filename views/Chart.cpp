#include "views/Chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "map/layers/MapLayer.h"
#include "map/layers/ThematicLegend.h"
#include "support/XlsFile.h"

namespace {

QFont FontOf(const TChartFont& f)
{
  QFont font(f.fName);
  font.setPixelSize(std::max(1, int(std::lround(f.fSize * 96.0 / 72.0))));
  font.setBold(f.fBold);
  return font;
}

Qt::PenStyle PenStyleOf(TChartPenStyle style)
{
  switch (style) {
    case TChartPenStyle::Dash: return Qt::DashLine;
    case TChartPenStyle::Dot: return Qt::DotLine;
    default: return Qt::SolidLine;
  }
}

// A step of 1, 2 or 5 times a power of ten giving about the wanted count.
double NiceStep(double span, int wanted)
{
  if (!(span > 0) || wanted < 1)
    return 1;
  const double raw = span / wanted;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * mag;
}

// An empty range opens up, on the free side only when one end is fixed.
void Widen(double& lo, double& hi, bool loFixed, bool hiFixed)
{
  if (hi < lo && !loFixed && !hiFixed)
    std::swap(lo, hi);
  if (hi - lo >= 1e-12)
    return;
  const double pad = std::abs(lo) > 1e-12 ? std::abs(lo) * 0.1 : 1.0;
  if (loFixed) {
    hi = lo + pad;
  } else if (hiFixed) {
    lo = hi - pad;
  } else {
    lo -= pad;
    hi += pad;
  }
}

// Labels without decimals step by whole numbers at least.
double LabelStep(double step, const QString& format)
{
  return format.contains(QLatin1Char('.')) ? step : std::max(step, 1.0);
}

template <typename At>
void DrawHollowMarkers(QPainter& p, const TChartSeries& s, const At& at)
{
  p.setBrush(Qt::NoBrush);
  const double r = std::max(2, s.fMarkerSize);
  for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
    const TChartPoint& point = s.fPoints[i];
    if (point.fNull)
      continue;
    p.setPen(QPen(LayerColor(s.PointColor(int(i))), 1));
    const QPointF c = at(point);
    if (s.fMarker == TChartMarker::Circle)
      p.drawEllipse(c, r, r);
    else
      p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
  }
}

void DrawMarker(QPainter& p, QPointF c, TChartMarker marker, int size, const QColor& color)
{
  p.setPen(QPen(color.darker(130), 1));
  p.setBrush(color);
  const double r = size;
  switch (marker) {
    case TChartMarker::Circle: p.drawEllipse(c, r, r); break;
    case TChartMarker::Square: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    default: {
      const QPointF pts[4] = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
      p.drawPolygon(pts, 4);
    }
  }
}

}  // namespace

void TChartSeries::Add(double x, double y, const QString& label, TColor color)
{
  fPoints.push_back(TChartPoint{x, y, label, color, false});
}

void TChartSeries::AddNull(double x, double y)
{
  fPoints.push_back(TChartPoint{x, y, QString(), clSeriesColor, true});
}

std::vector<TChartHistogramBin> HistogramBins(const std::vector<double>& values, int binCount)
{
  std::vector<TChartHistogramBin> bins;
  double lo = 0, hi = 0;
  bool any = false;
  for (const double v : values) {
    if (!std::isfinite(v))
      continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any)
    return bins;
  const int n = std::max(1, binCount);
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  const double width = (hi - lo) / n;
  bins.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    bins[std::size_t(i)].fLow = lo + i * width;
    bins[std::size_t(i)].fHigh = i == n - 1 ? hi : lo + (i + 1) * width;
  }
  for (const double v : values) {
    if (!std::isfinite(v))
      continue;
    const int at = std::clamp(int(std::floor((v - lo) / width)), 0, n - 1);
    ++bins[std::size_t(at)].fCount;
  }
  return bins;
}

std::vector<TChartHistogramBin> TChartSeries::Bins() const
{
  if (fKind != TChartSeriesKind::Histogram)
    return {};
  return HistogramBins(fHistogramValues, fBinCount);
}

TColor TChartSeries::PointColor(int index) const
{
  const TColor c = fPoints.at(std::size_t(index)).fColor;
  return c == clSeriesColor || !fColorEachPoint ? fColor : c;
}

QString TChartSeries::MarkText(int index) const
{
  if (fOnGetMarkText)
    return fOnGetMarkText(*this, index);
  const TChartPoint& p = fPoints.at(std::size_t(index));
  return p.fLabel.isEmpty() ? TChart::FormatChartValue(p.fY, fValueFormat) : p.fLabel;
}

bool TChartSeries::SameData(const TChartSeries& o) const
{
  return fKind == o.fKind && fTitle == o.fTitle && fColor == o.fColor && fPoints == o.fPoints &&
         fUseOrigin == o.fUseOrigin && fOrigin == o.fOrigin && fPenWidth == o.fPenWidth &&
         fPenStyle == o.fPenStyle && fOutlineVisible == o.fOutlineVisible && fColorEachPoint == o.fColorEachPoint &&
         fColorEachLine == o.fColorEachLine &&
         fShowMarkers == o.fShowMarkers && fMarker == o.fMarker && fMarkerSize == o.fMarkerSize &&
         fActive == o.fActive && fValueFormat == o.fValueFormat && fClickable == o.fClickable &&
         fMarksStyle == o.fMarksStyle && fHistogramValues == o.fHistogramValues && fBinCount == o.fBinCount;
}

TChart::TChart()
{
  fLeftAxis.fLabelFont.fSize = 10;
  fBottomAxis.fLabelFont.fSize = 10;
}

TChart::~TChart() = default;

TChartSeries& TChart::AddSeries(TChartSeriesKind kind)
{
  fSeries.emplace_back();
  fSeries.back().fKind = kind;
  return fSeries.back();
}

void TChart::Invalidate()
{
  if (fOnInvalidate)
    fOnInvalidate();
}

QString TChart::FormatChartValue(double value, const QString& format, bool spreadsheet)
{
  if (spreadsheet)
    return FormatNumberText(TCellValue(value), format, false, nullptr, nullptr);
  // Letters outside quotes are text, as in "#,##0 miles".
  QString mask;
  bool quoted = false, word = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == QLatin1Char('\\') && i + 1 < format.size()) {
      if (word) { mask += QLatin1Char('"'); word = false; }
      mask += c;
      mask += format[++i];
      continue;
    }
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    const bool letter = !quoted && c.isLetter();
    if (letter != word) {
      mask += QLatin1Char('"');
      word = letter;
    }
    mask += c;
  }
  if (word)
    mask += QLatin1Char('"');
  return FormatInMask(value, mask);
}

QFont TChart::FontOf(const TChartFont& font) { return ::FontOf(font); }

QString TChart::FormatAxisValue(double value, const TChartAxisSpec& axis)
{
  return FormatChartValue(value, axis.fLabelFormat, !axis.fPercentLiteral);
}

void TChart::ComputeRanges(double& xMin, double& xMax, double& yMin, double& yMax) const
{
  bool any = false;
  xMin = yMin = 0;
  xMax = yMax = 1;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  auto take = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
      return;
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  };
  for (const TChartSeries& s : fSeries) {
    if (!s.fActive)
      continue;
    for (const TChartHistogramBin& b : s.Bins()) {
      take(b.fLow, 0);
      take(b.fHigh, b.fCount);
    }
    for (const TChartPoint& p : s.fPoints) {
      if (s.fKind == TChartSeriesKind::HorizBar)
        take(p.fY, p.fX);
      else
        take(p.fX, p.fY);
      if (s.fKind == TChartSeriesKind::Bar && !p.fNull)
        take(p.fX, 0);
    }
  }
  if (any) {
    xMin = x0;
    xMax = x1;
    yMin = y0;
    yMax = y1;
  }
  if (!fBottomAxis.fAutomaticMinimum)
    xMin = fBottomAxis.fMinimum;
  if (!fBottomAxis.fAutomaticMaximum)
    xMax = fBottomAxis.fMaximum;
  if (!fLeftAxis.fAutomaticMinimum)
    yMin = fLeftAxis.fMinimum;
  if (!fLeftAxis.fAutomaticMaximum)
    yMax = fLeftAxis.fMaximum;
  Widen(xMin, xMax, !fBottomAxis.fAutomaticMinimum, !fBottomAxis.fAutomaticMaximum);
  Widen(yMin, yMax, !fLeftAxis.fAutomaticMinimum, !fLeftAxis.fAutomaticMaximum);
}

namespace {

// A raised bevel two pixels wide inside the rectangle: light top and left,
// dark bottom and right.
void DrawBevel(QPainter& painter, const QRect& rect)
{
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < 2; ++i) {
    const QRect r = rect.adjusted(i, i, -i, -i);
    painter.setPen(QColor(Qt::white));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  }
  painter.restore();
}

}  // namespace

void TChart::Draw(QPainter& painter, const QRect& rect)
{
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(rect, LayerColor(fBackColor));
  if (fBevel)
    DrawBevel(painter, rect);

  double xMin, xMax, yMin, yMax;
  ComputeRanges(xMin, xMax, yMin, yMax);

  // Title and axis titles take their room first.
  const QFont titleFont = FontOf(fTitleFont);
  const QFont leftTitleFont = FontOf(fLeftAxis.fTitleFont);
  const QFont bottomTitleFont = FontOf(fBottomAxis.fTitleFont);
  const QFont leftLabelFont = FontOf(fLeftAxis.fLabelFont);
  const QFont bottomLabelFont = FontOf(fBottomAxis.fLabelFont);
  const QFontMetrics titleFm(titleFont), leftTitleFm(leftTitleFont), bottomTitleFm(bottomTitleFont),
      leftLabelFm(leftLabelFont), bottomLabelFm(bottomLabelFont);

  int top = rect.top() + 6;
  if (!fTitle.isEmpty())
    top += titleFm.height() + 4;
  int bottom = rect.bottom() - 6;
  if (!fBottomAxis.fTitle.isEmpty() && fBottomAxis.fVisible)
    bottom -= bottomTitleFm.height() + 2;
  if (fBottomAxis.fVisible)
    bottom -= bottomLabelFm.height() + 4;

  const int plotHeight = std::max(10, bottom - top);
  const double yStep = LabelStep(NiceStep(yMax - yMin, std::max(2, plotHeight / 40)), fLeftAxis.fLabelFormat);
  if (fLeftAxis.fAutomaticMinimum)
    yMin = std::floor(yMin / yStep + 1e-9) * yStep;
  if (fLeftAxis.fAutomaticMaximum)
    yMax = std::ceil(yMax / yStep - 1e-9) * yStep;
  Widen(yMin, yMax, !fLeftAxis.fAutomaticMinimum, !fLeftAxis.fAutomaticMaximum);

  int labelWidth = 0;
  for (double v = yMin; v <= yMax + yStep * 1e-6; v += yStep)
    labelWidth = std::max(labelWidth, leftLabelFm.horizontalAdvance(FormatAxisValue(v, fLeftAxis)));
  int left = rect.left() + 6;
  if (fLeftAxis.fVisible) {
    if (!fLeftAxis.fTitle.isEmpty())
      left += leftTitleFm.height() + 4;
    left += labelWidth + 6;
  }
  int right = rect.right() - 12;
  // The legend: one row per active series with a title.
  const QFont legendFont = FontOf(fLegendFont);
  const QFontMetrics legendFm(legendFont);
  std::vector<const TChartSeries*> legendSeries;
  int legendWidth = 0;
  if (fLegendVisible) {
    for (const TChartSeries& s : fSeries)
      if (s.fActive && !s.fTitle.isEmpty()) {
        legendSeries.push_back(&s);
        legendWidth = std::max(legendWidth, legendFm.horizontalAdvance(s.fTitle));
      }
    if (!legendSeries.empty()) {
      legendWidth += legendFm.height() + 18;
      right -= legendWidth + 8;
    }
  }
  QRect plot(QPoint(left, top), QPoint(std::max(left + 10, right), top + plotHeight));
  plot.adjust(0, fLeftAxis.fMaximumOffset, 0, -fLeftAxis.fMinimumOffset);
  plot.adjust(fBottomAxis.fMinimumOffset, 0, -fBottomAxis.fMaximumOffset, 0);

  fLayout = TChartLayout{plot, xMin, xMax, yMin, yMax, true};

  // A backdrop under the grid and the series.
  if (fOnBeforeDrawSeries) {
    painter.save();
    fOnBeforeDrawSeries(*this, painter);
    painter.restore();
  }

  // Title.
  if (!fTitle.isEmpty()) {
    painter.setFont(titleFont);
    painter.setPen(LayerColor(fTitleFont.fColor));
    painter.drawText(QRect(rect.left(), rect.top() + 4, rect.width(), titleFm.height()), Qt::AlignCenter, fTitle);
  }

  // Grid and axis labels.
  if (fLeftAxis.fVisible) {
    painter.setFont(leftLabelFont);
    for (double v = yMin; v <= yMax + yStep * 1e-6; v += yStep) {
      const int y = PixelOfY(v);
      if (fLeftAxis.fGridVisible) {
        painter.setPen(QPen(LayerColor(fLeftAxis.fGridColor), 1, PenStyleOf(fLeftAxis.fGridStyle)));
        painter.drawLine(plot.left(), y, plot.right(), y);
      }
      painter.setPen(LayerColor(fLeftAxis.fLabelFont.fColor));
      painter.drawText(QRect(plot.left() - labelWidth - 6, y - leftLabelFm.height() / 2, labelWidth, leftLabelFm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, FormatAxisValue(v, fLeftAxis));
    }
    if (!fLeftAxis.fTitle.isEmpty()) {
      painter.save();
      painter.setFont(leftTitleFont);
      painter.setPen(LayerColor(fLeftAxis.fTitleFont.fColor));
      painter.translate(rect.left() + 6, plot.center().y());
      painter.rotate(-90);
      painter.drawText(QRect(-plot.height() / 2 - 200, 0, plot.height() + 400, leftTitleFm.height()), Qt::AlignCenter,
                       fLeftAxis.fTitle);
      painter.restore();
    }
  }
  if (fBottomAxis.fVisible) {
    const double xStep = LabelStep(NiceStep(xMax - xMin, std::max(2, plot.width() / 80)), fBottomAxis.fLabelFormat);
    painter.setFont(bottomLabelFont);
    for (double v = std::ceil(xMin / xStep - 1e-9) * xStep; v <= xMax + xStep * 1e-6; v += xStep) {
      const int x = PixelOfX(v);
      if (fBottomAxis.fGridVisible) {
        painter.setPen(QPen(LayerColor(fBottomAxis.fGridColor), 1, PenStyleOf(fBottomAxis.fGridStyle)));
        painter.drawLine(x, plot.top(), x, plot.bottom());
      }
      painter.setPen(LayerColor(fBottomAxis.fLabelFont.fColor));
      painter.drawText(QRect(x - 60, plot.bottom() + 3, 120, bottomLabelFm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       FormatAxisValue(v, fBottomAxis));
    }
    if (!fBottomAxis.fTitle.isEmpty()) {
      painter.setFont(bottomTitleFont);
      painter.setPen(LayerColor(fBottomAxis.fTitleFont.fColor));
      painter.drawText(QRect(plot.left(), plot.bottom() + bottomLabelFm.height() + 6, plot.width(),
                             bottomTitleFm.height()),
                       Qt::AlignCenter, fBottomAxis.fTitle);
    }
  }
  if (fBackWallPen) {
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
  }

  if (!legendSeries.empty()) {
    const int row = legendFm.height() + 4;
    QRect box(plot.right() + 8, plot.top(), legendWidth, row * int(legendSeries.size()) + 6);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(LayerColor(fBackColor));
    painter.drawRect(box);
    painter.setFont(legendFont);
    int y = box.top() + 5;
    for (const TChartSeries* s : legendSeries) {
      const int swatch = legendFm.height() - 4;
      painter.setPen(QPen(QColor(0, 0, 0, 120), 1));
      painter.setBrush(LayerColor(s->fColor));
      painter.drawRect(QRect(box.left() + 6, y + 2, swatch, swatch));
      painter.setPen(LayerColor(fLegendFont.fColor));
      painter.drawText(QRect(box.left() + swatch + 12, y, box.width() - swatch - 14, legendFm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, s->fTitle);
      y += row;
    }
  }

  // Series, in list order.
  painter.setClipRect(plot.adjusted(-8, -8, 8, 8));
  for (const TChartSeries& s : fSeries) {
    if (s.fActive && s.fKind == TChartSeriesKind::Histogram) {
      painter.setPen(s.fOutlineVisible ? QPen(QColor(0, 0, 0, 120), 1) : QPen(Qt::NoPen));
      painter.setBrush(LayerColor(s.fColor));
      const double y0 = PixelOfYF(std::max(0.0, yMin));
      for (const TChartHistogramBin& b : s.Bins()) {
        if (b.fCount <= 0)
          continue;
        const double x0 = PixelOfXF(b.fLow), x1 = PixelOfXF(b.fHigh), y1 = PixelOfYF(b.fCount);
        painter.drawRect(QRectF(x0, std::min(y0, y1), std::max(1.0, x1 - x0), std::abs(y1 - y0)));
      }
      continue;
    }
    if (!s.fActive || s.fPoints.empty())
      continue;
    const QColor seriesColor = LayerColor(s.fColor);
    auto at = [&](const TChartPoint& p) { return QPointF(PixelOfXF(p.fX), PixelOfYF(p.fY)); };
    switch (s.fKind) {
      case TChartSeriesKind::Area: {
        const double base = PixelOfYF(s.fUseOrigin ? s.fOrigin : yMin);
        QPolygonF run;
        auto flush = [&] {
          if (run.size() >= 2) {
            QPolygonF poly = run;
            poly << QPointF(run.back().x(), base) << QPointF(run.front().x(), base);
            painter.setPen(s.fOutlineVisible ? QPen(seriesColor.darker(120), 1) : QPen(Qt::NoPen));
            painter.setBrush(seriesColor);
            painter.drawPolygon(poly);
          }
          run.clear();
        };
        for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
          const TChartPoint& p = s.fPoints[i];
          if (p.fNull) {
            // The segment into a null point is not filled.
            flush();
            continue;
          }
          run << at(p);
        }
        flush();
        break;
      }
      case TChartSeriesKind::Line: {
        for (std::size_t i = 1; i < s.fPoints.size(); ++i) {
          const TChartPoint& a = s.fPoints[i - 1];
          const TChartPoint& b = s.fPoints[i];
          if (a.fNull || b.fNull)
            continue;
          const bool hovered = s.fDraggableLine && fHoverLine == int(&s - fSeries.data());
          QPen pen(LayerColor(s.fColorEachLine ? s.PointColor(int(i)) : s.fColor), s.fPenWidth + (hovered ? 2 : 0),
                   PenStyleOf(s.fPenStyle));
          painter.setPen(pen);
          painter.drawLine(at(a), at(b));
        }
        if (s.fShowMarkers)
          for (std::size_t i = 0; i < s.fPoints.size(); ++i)
            if (!s.fPoints[i].fNull)
              DrawMarker(painter, at(s.fPoints[i]), s.fMarker, s.fMarkerSize, LayerColor(s.PointColor(int(i))));
        break;
      }
      case TChartSeriesKind::Point:
        if (s.fHollowMarkers) {
          DrawHollowMarkers(painter, s, at);
          break;
        }
        for (std::size_t i = 0; i < s.fPoints.size(); ++i)
          if (!s.fPoints[i].fNull)
            DrawMarker(painter, at(s.fPoints[i]), s.fMarker, std::max(2, s.fMarkerSize), LayerColor(s.PointColor(int(i))));
        break;
      case TChartSeriesKind::Bar:
      case TChartSeriesKind::Histogram:
        break;
      case TChartSeriesKind::HorizBar: {
        if (s.fStacked && s.fKind == TChartSeriesKind::HorizBar) {
          DrawStackedBars(painter, int(&s - fSeries.data()));
          break;
        }
        const bool horiz = s.fKind == TChartSeriesKind::HorizBar;
        const double count = double(s.fPoints.size());
        const double band = (horiz ? plot.height() : plot.width()) / std::max(1.0, count + 1) * 0.7;
        painter.setPen(s.fOutlineVisible ? QPen(QColor(0, 0, 0, 120), 1) : QPen(Qt::NoPen));
        for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
          const TChartPoint& p = s.fPoints[i];
          if (p.fNull)
            continue;
          painter.setBrush(LayerColor(s.PointColor(int(i))));
          if (horiz) {
            const double y = PixelOfYF(p.fY), x0 = PixelOfXF(std::max(0.0, xMin)), x1 = PixelOfXF(p.fX);
            painter.drawRect(QRectF(std::min(x0, x1), y - band / 2, std::abs(x1 - x0), band));
          } else {
            const double x = PixelOfXF(p.fX), y0 = PixelOfYF(std::max(0.0, yMin)), y1 = PixelOfYF(p.fY);
            painter.drawRect(QRectF(x - band / 2, std::min(y0, y1), band, std::abs(y1 - y0)));
          }
        }
        break;
      }
    }
  }
  for (const TChartSeries& s : fSeries)
    if (s.fActive && s.fLabelMarksVisible && s.fKind == TChartSeriesKind::Point)
      DrawLabelMarks(painter, s);
  painter.setClipping(false);
  painter.restore();

  if (fOnAfterDraw) {
    painter.save();
    fOnAfterDraw(*this, painter);
    painter.restore();
  }
}

QImage TChart::Render(const QSize& size)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(3780);  // 96 dpi
  image.setDotsPerMeterY(3780);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Draw(painter, QRect(QPoint(0, 0), size));
  painter.end();
  return image;
}

double TChart::PixelOfXF(double position) const
{
  const TChartLayout& l = fLayout;
  return l.fPlot.left() + (position - l.fXMin) / (l.fXMax - l.fXMin) * l.fPlot.width();
}

double TChart::PixelOfYF(double value) const
{
  const TChartLayout& l = fLayout;
  return l.fPlot.bottom() - (value - l.fYMin) / (l.fYMax - l.fYMin) * l.fPlot.height();
}

int TChart::PixelOfX(double position) const { return int(std::lround(PixelOfXF(position))); }
int TChart::PixelOfY(double value) const { return int(std::lround(PixelOfYF(value))); }

double TChart::LeftAxisValueAt(int pixelY) const
{
  const TChartLayout& l = fLayout;
  if (l.fPlot.height() <= 0)
    return l.fYMin;
  return l.fYMin + double(l.fPlot.bottom() - pixelY) / l.fPlot.height() * (l.fYMax - l.fYMin);
}

std::optional<std::pair<int, int>> TChart::HitTest(const QPoint& pixel, int tolerance) const
{
  if (!fLayout.fValid)
    return std::nullopt;
  for (int si = SeriesCount() - 1; si >= 0; --si) {
    const TChartSeries& s = fSeries[std::size_t(si)];
    if (!s.fActive || !s.fClickable || s.fStacked)
      continue;
    int best = -1;
    double bestD = tolerance + 0.5;
    for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
      const TChartPoint& p = s.fPoints[i];
      if (p.fNull)
        continue;
      const double dx = PixelOfXF(p.fX) - pixel.x(), dy = PixelOfYF(p.fY) - pixel.y();
      const double d = std::hypot(dx, dy);
      if (d <= bestD) {
        bestD = d;
        best = int(i);
      }
    }
    // A two-point line (a bound) is hit anywhere along it.
    if (best < 0 && s.fKind == TChartSeriesKind::Line && s.fPoints.size() == 2 && !s.fPoints[0].fNull &&
        !s.fPoints[1].fNull && s.fPoints[0].fY == s.fPoints[1].fY) {
      const double y = PixelOfYF(s.fPoints[0].fY);
      const double x0 = PixelOfXF(s.fPoints[0].fX), x1 = PixelOfXF(s.fPoints[1].fX);
      if (std::abs(y - pixel.y()) <= tolerance && pixel.x() >= std::min(x0, x1) - tolerance &&
          pixel.x() <= std::max(x0, x1) + tolerance)
        best = 0;
    }
    if (best >= 0)
      return std::make_pair(si, best);
  }
  return std::nullopt;
}

bool TChart::Click(const QPoint& pixel)
{
  // A draggable line comes before the points near it.
  const int line = HitTestLine(pixel);
  auto hit = line >= 0 ? std::make_optional(std::make_pair(line, 0)) : HitTestStackedBar(pixel);
  if (!hit)
    hit = HitTest(pixel);
  if (!hit)
    return false;
  if (fOnClickSeries)
    fOnClickSeries(*this, hit->first, hit->second);
  return true;
}

TChartAxisSpec& TChart::AxisOf(IChartPreferencesTarget::TChartAxis axis)
{
  switch (axis) {
    case caLeft: return fLeftAxis;
    case caRight: return fRightAxis;
    default: return fBottomAxis;
  }
}

void TChart::UsePlainCanvas() { fBackColor = clWhite; }
void TChart::SetTitleFont(const QString& fontName, TColor color)
{
  fTitleFont.fName = fontName;
  fTitleFont.fColor = color;
}
void TChart::SetAxisTitleFontName(IChartPreferencesTarget::TChartAxis axis, const QString& fontName)
{
  AxisOf(axis).fTitleFont.fName = fontName;
}
void TChart::SetAxisGridDotted(IChartPreferencesTarget::TChartAxis axis)
{
  AxisOf(axis).fGridStyle = TChartPenStyle::Dot;
}
void TChart::SetLegendFontName(const QString& fontName) { fLegendFont.fName = fontName; }
void TChart::SetSeriesMarksFontName(const QString& fontName) { fMarksFont.fName = fontName; }
void TChart::SetFootFont(const QString& fontName, TColor color)
{
  fFootFont.fName = fontName;
  fFootFont.fColor = color;
  fFootFont.fBold = false;
}
void TChart::SetCanvasFontName(const QString& fontName) { fCanvasFontName = fontName; }
void TChart::SetAxisTitleBold(IChartPreferencesTarget::TChartAxis axis, bool bold)
{
  AxisOf(axis).fTitleFont.fBold = bold;
}
void TChart::HideBackWallPen() { fBackWallPen = false; }

void TChart::DrawLabelMarks(QPainter& painter, const TChartSeries& series) const
{
  TChartFont font = fMarksFont;
  font.fSize = series.fLabelMarkFontSize;
  painter.setFont(FontOf(font));
  const QFontMetrics fm(painter.font());
  const QColor color = LayerColor(series.fLabelMarkColor);
  const double r = std::max(2, series.fMarkerSize);
  for (const TChartPoint& p : series.fPoints) {
    if (p.fNull || p.fLabel.isEmpty())
      continue;
    const QPointF c(PixelOfXF(p.fX), PixelOfYF(p.fY));
    // The arrow leaves the marker upwards; the label sits on its end.
    const QPointF tip(c.x(), c.y() - r - series.fLabelMarkArrowLength);
    painter.setPen(QPen(color, 1));
    painter.drawLine(QPointF(c.x(), c.y() - r), tip);
    const int width = fm.horizontalAdvance(p.fLabel) + 4;
    const QRectF box(tip.x() - width / 2.0, tip.y() - fm.height(), width, fm.height());
    painter.drawText(box, Qt::AlignCenter, p.fLabel);
  }
}

int TChart::HitTestLine(const QPoint& pixel) const
{
  if (!fLayout.fValid)
    return -1;
  for (int si = SeriesCount() - 1; si >= 0; --si) {
    const TChartSeries& s = fSeries[std::size_t(si)];
    if (!s.fActive || !s.fDraggableLine || s.fPoints.size() != 2)
      continue;
    const QPointF a(PixelOfXF(s.fPoints[0].fX), PixelOfYF(s.fPoints[0].fY));
    const QPointF b(PixelOfXF(s.fPoints[1].fX), PixelOfYF(s.fPoints[1].fY));
    const double t = s.fLineHitTolerance;
    const QRectF span = QRectF(a, b).normalized().adjusted(-t, -t, t, t);
    if (!span.contains(QPointF(pixel)))
      continue;
    // Distance from the line through both ends.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    const double d = length > 0 ? std::abs(dy * (pixel.x() - a.x()) - dx * (pixel.y() - a.y())) / length
                                : std::hypot(pixel.x() - a.x(), pixel.y() - a.y());
    if (d <= t)
      return si;
  }
  return -1;
}

double TChart::BottomAxisValueAt(int pixelX) const
{
  const TChartLayout& l = fLayout;
  if (l.fPlot.width() <= 0)
    return l.fXMin;
  return l.fXMin + double(pixelX - l.fPlot.left()) / l.fPlot.width() * (l.fXMax - l.fXMin);
}

double TChart::StackStart(int seriesIndex, int pointIndex) const
{
  double start = 0;
  for (int si = 0; si < seriesIndex && si < SeriesCount(); ++si) {
    const TChartSeries& s = fSeries[std::size_t(si)];
    if (s.fActive && s.fStacked && s.fKind == TChartSeriesKind::HorizBar && pointIndex < int(s.fPoints.size()) &&
        !s.fPoints[std::size_t(pointIndex)].fNull)
      start += s.fPoints[std::size_t(pointIndex)].fX;
  }
  return start;
}

QRectF TChart::StackedBarRect(int seriesIndex, int pointIndex) const
{
  const TChartSeries& s = fSeries[std::size_t(seriesIndex)];
  const TChartPoint& p = s.fPoints[std::size_t(pointIndex)];
  const double band = fLayout.fPlot.height() / std::max(1.0, double(s.fPoints.size()) + 1) * 0.7;
  const double start = StackStart(seriesIndex, pointIndex);
  const double x0 = PixelOfXF(start), x1 = PixelOfXF(start + p.fX), y = PixelOfYF(p.fY);
  return QRectF(std::min(x0, x1), y - band / 2, std::abs(x1 - x0), band);
}

void TChart::DrawStackedBars(QPainter& painter, int seriesIndex) const
{
  const TChartSeries& s = fSeries[std::size_t(seriesIndex)];
  if (s.fTransparent)
    return;
  QPen pen(LayerColor(s.fOutlineColor), s.fOutlineWidth, PenStyleOf(s.fOutlineStyle));
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(s.fOutlineVisible ? pen : QPen(Qt::NoPen));
  for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
    if (s.fPoints[i].fNull)
      continue;
    painter.setBrush(LayerColor(s.PointColor(int(i))));
    painter.drawRect(StackedBarRect(seriesIndex, int(i)));
  }
}

std::optional<std::pair<int, int>> TChart::HitTestStackedBar(const QPoint& pixel) const
{
  if (!fLayout.fValid)
    return std::nullopt;
  for (int si = SeriesCount() - 1; si >= 0; --si) {
    const TChartSeries& s = fSeries[std::size_t(si)];
    if (!s.fActive || !s.fClickable || !s.fStacked || s.fKind != TChartSeriesKind::HorizBar)
      continue;
    for (std::size_t i = 0; i < s.fPoints.size(); ++i)
      if (!s.fPoints[i].fNull && StackedBarRect(si, int(i)).adjusted(-1, -1, 1, 1).contains(QPointF(pixel)))
        return std::make_pair(si, int(i));
  }
  return std::nullopt;
}

bool TChart::DblClick(const QPoint& pixel)
{
  auto hit = HitTestStackedBar(pixel);
  if (!hit)
    hit = HitTest(pixel);
  if (!hit)
    return false;
  if (fOnDblClickSeries)
    fOnDblClickSeries(*this, hit->first, hit->second);
  return true;
}
