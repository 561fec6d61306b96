/*
 * Sorts territories into four quadrants by comparing two data values with two break points, and
 * draws the legend with the quadrant colours, the territory counts and the break points. Redraw
 * drives the drawing: it recounts, measures the texts, opens a picture of the resulting size and
 * then paints. Changes to the series, break points or colours set fDirty, and TBivariateMembers
 * carries the same settings to and from JSON.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "map/layers/MapLayer.h"
#include "map/layers/ThematicLegend.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"

namespace {
constexpr int kCell = 70;
constexpr TColor kGrayText = 0xFF000011;  // the system's grey text colour
}  // namespace

// A value equal to its break point counts as high. With breaks 10 and 8, x = 10 and y = 5 give
// bcHighLow: the first word stands for x, the second for y.
TBivariateCell BivariateCellOf(double x, double y, double xDivide, double yDivide)
{
  const bool highX = x >= xDivide, highY = y >= yDivide;
  if (highX && highY)
    return bcHighHigh;
  if (highX)
    return bcHighLow;
  if (highY)
    return bcLowHigh;
  return bcLowLow;
}

TBivariateLegend::TBivariateLegend(TSalesForceAlignment* alignment, TDataDefinition* dataDefinition,
                                   TTerritoryDataType xSeries, TTerritoryDataType ySeries, int xIndex, int yIndex,
                                   double xDivide, double yDivide, TColor hiHi, TColor hiLo, TColor loHi, TColor loLo,
                                   TOnGetMapHeight onGetMapHeight, std::vector<const TGeoCenter*> geoCentersList)
    : TCustomLegend(std::move(onGetMapHeight), std::move(geoCentersList)), fAlignment(alignment),
      fDataDefinition(dataDefinition), fXIndex(xIndex), fYIndex(yIndex), fXSeries(xSeries), fYSeries(ySeries),
      fHiHi(hiHi), fLoHi(loHi), fHiLo(hiLo), fXDivide(xDivide), fYDivide(yDivide), fLoLo(loLo)
{
}

bool TBivariateLegend::IsValid() const
{
  return TCustomLegend::IsValid() && fXSeries != TerritoryDataTypeInvalid && fYSeries != TerritoryDataTypeInvalid;
}

void TBivariateLegend::SetXDataType(TTerritoryDataType series, int index)
{
  fXSeries = series;
  fXIndex = index;
  fDirty = true;
}

void TBivariateLegend::SetYDataType(TTerritoryDataType series, int index)
{
  fYSeries = series;
  fYIndex = index;
  fDirty = true;
}

// The |= keeps a flag that is already set; a plain assignment would let an unchanged value cancel
// a redraw still owed to an earlier change.
void TBivariateLegend::SetXDivide(double value) { fDirty |= StoreChanged(fXDivide, value); }
void TBivariateLegend::SetYDivide(double value) { fDirty |= StoreChanged(fYDivide, value); }
void TBivariateLegend::SetHiHiColor(TColor color) { fDirty |= StoreChanged(fHiHi, color); }
void TBivariateLegend::SetHiLoColor(TColor color) { fDirty |= StoreChanged(fHiLo, color); }
void TBivariateLegend::SetLoHiColor(TColor color) { fDirty |= StoreChanged(fLoHi, color); }
void TBivariateLegend::SetLoLoColor(TColor color) { fDirty |= StoreChanged(fLoLo, color); }

TColor BivariateCellColor(TBivariateCell cell, TColor hiHi, TColor hiLo, TColor loHi, TColor loLo)
{
  switch (cell) {
    case bcHighHigh:
      return hiHi;
    case bcHighLow:
      return hiLo;
    case bcLowHigh:
      return loHi;
    default:
      return loLo;
  }
}

TColor TBivariateLegend::CellColor(TBivariateCell cell) const
{
  return BivariateCellColor(cell, fHiHi, fHiLo, fLoHi, fLoLo);
}

QString TBivariateLegend::SeriesTitle(TTerritoryDataType series, int index) const
{
  return TerritorySeriesTitle(fAlignment, fDataDefinition, series, index, false);
}

QString TBivariateLegend::XMask() const { return TerritorySeriesMask(fDataDefinition, fXSeries, fXIndex); }
QString TBivariateLegend::YMask() const { return TerritorySeriesMask(fDataDefinition, fYSeries, fYIndex); }

QString TBivariateLegend::Title() const
{
  return "Bivariate " + (fAlignment ? fAlignment->Territory().TerritoryName() : QString()) + " Analysis";
}

void TBivariateLegend::CountQuadrants()
{
  if (fXSeries == tdtNone || fYSeries == tdtNone)
    return;
  fBucketCount.fill(0);
  if (!fAlignment)
    return;
  // The cell value itself is the index into fBucketCount, and each territory adds to exactly one
  // count.
  for (const TTerritory* t : fAlignment->Territory().List())
    ++fBucketCount[BivariateCellOf(TerritoryValue(*t, fXSeries, fXIndex), TerritoryValue(*t, fYSeries, fYIndex),
                                   fXDivide, fYDivide)];
}

// x and y are the centre of the square. The text colour derives from the cell colour, lighter on a
// dark cell and darker on a light one, so the number stands out from its background.
void TBivariateLegend::DrawCount(QPainter& canvas, int x, int y, std::int32_t count, TColor cellColor)
{
  if (count == 0)
    return;
  const QString text = FormatInMask(count, QStringLiteral("#,##0"));
  TColor color;
  if (ResolveColor(cellColor) == clWhite)
    color = kGrayText;
  else
    color = IsDarkColor(cellColor) ? LightenColor(cellColor, 0.5) : DarkenColor(cellColor, 0.5);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LayerColor(color));
  const QFontMetrics metrics = canvas.fontMetrics();
  // drawText expects the baseline: half the height up from the centre is the top of the text, and
  // adding the ascent goes down to the baseline.
  canvas.drawText(x - metrics.horizontalAdvance(text) / 2, y - metrics.height() / 2 + metrics.ascent(), text);
}

void TBivariateLegend::Redraw()
{
  CountQuadrants();
  const QFont regularFont = LegendFont(fFontSize);
  const QFont boldFont = LegendFont(fFontSize, true);
  const QString title = Title();
  const QString xTitle = SeriesTitle(fXSeries, fXIndex);
  const QString yTitle = SeriesTitle(fYSeries, fYIndex);
  const QString xText = FormatInMask(fXDivide, XMask());
  const QString yText = FormatInMask(fYDivide, YMask());
  int H, width, yTitleBold, xTitleBold, yTitleRegular;
  {
    TLegendMeasure scratch;
    QPainter& canvas = scratch.Canvas();
    canvas.setFont(regularFont);
    H = canvas.fontMetrics().height();
    yTitleRegular = canvas.fontMetrics().horizontalAdvance(yTitle);
    canvas.setFont(boldFont);
    const QFontMetrics bold = canvas.fontMetrics();
    const int H2 = H / 2, g = H / 6;
    // The width covers "Split Values" while "Break Points:" is drawn.
    width = std::max({bold.horizontalAdvance(title) + 2 * H2, 2 * H2 + 2 * H + g,
                      2 * H2 + bold.horizontalAdvance(QStringLiteral("Split Values")),
                      2 * H2 + bold.horizontalAdvance(xTitle + "  " + xText),
                      2 * H2 + bold.horizontalAdvance(yTitle + "  " + yText)});
    yTitleBold = bold.horizontalAdvance(yTitle);
    xTitleBold = bold.horizontalAdvance(xTitle);
  }
  // Margins and gaps are fractions of the regular line height: H = 12 gives H2 = 6, H4 = 3, g = 2
  // and D = 1, where g separates the squares and D is half of it.
  const int H2 = H / 2, H4 = H / 4, g = H / 6, D = H / 12;
  // r is the height of everything but the squares and their gap: five text rows and four margins
  // of H4. With H = 12 it is 12 + 60 = 72, and the height is at least 72 + 2 + 140 = 214.
  const int r = 4 * H4 + 5 * H;
  const int height = std::max(r + g + 2 * kCell, r + yTitleBold);
  const std::unique_ptr<QPainter> painter = StartPicture(width, height);
  if (!painter)
    return;
  QPainter& canvas = *painter;
  canvas.setFont(boldFont);
  DrawCentred(canvas, H4, title);
  int E = 2 * H4 + H;
  // A y title longer than the two squares pushes them down, so that it stays centred beside them
  // without reaching the title row. With H = 12 and a length of 200, E is 18 + 100 - 1 - 70 = 47,
  // and the middle of the squares, 47 + 70 + 1 = 118, lies 100 below 18.
  if (g + 2 * kCell < yTitleBold)
    E = 2 * H4 + H + yTitleBold / 2 - D - kCell;
  // C is the left edge of the gap between the columns, which start at C - kCell and C + g; high x
  // values lie on the right and high y values on top.
  const int C = (width - g) / 2;
  const struct {
    TBivariateCell cell;
    int left, top;
  } cells[] = {{bcLowHigh, C - kCell, E},
               {bcHighHigh, C + g, E},
               {bcHighLow, C + g, E + g + kCell},
               {bcLowLow, C - kCell, E + g + kCell}};
  for (const auto& c : cells)
    canvas.fillRect(QRect(c.left, c.top, kCell, kCell), LayerColor(CellColor(c.cell)));
  for (const auto& c : cells)
    DrawCount(canvas, c.left + kCell / 2, c.top + kCell / 2, fBucketCount[c.cell], CellColor(c.cell));

  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);
  canvas.setFont(regularFont);
  const int ascent = canvas.fontMetrics().ascent();
  canvas.drawText(C + D - xTitleBold / 2, E + g + 2 * kCell + ascent, xTitle);
  // Turned by 90 degrees the text runs upwards, so it starts half its length below the middle of
  // the squares.
  TextOutAngle(canvas, 90, C - kCell - H, E + kCell + D + yTitleRegular / 2, yTitle);

  const int y0 = E + g + 2 * kCell + H + H4;
  canvas.setFont(boldFont);
  canvas.drawText(H2, y0 + canvas.fontMetrics().ascent(), QStringLiteral("Break Points:"));
  canvas.setFont(regularFont);
  const QFontMetrics metrics = canvas.fontMetrics();
  canvas.drawText(H2, y0 + H + ascent, xTitle);
  canvas.drawText(width - H2 - metrics.horizontalAdvance(xText), y0 + H + ascent, xText);
  canvas.drawText(H2, y0 + 2 * H + ascent, yTitle);
  canvas.drawText(width - H2 - metrics.horizontalAdvance(yText), y0 + 2 * H + ascent, yText);
}

void TBivariateMembers::Write(TJsonWriter& writer) const
{
  JsonWriteString(writer, TerritoryDataTypeName(fXSeries), "X Data Series");
  JsonWriteInteger(writer, fXIndex, "X Data Index");
  JsonWriteString(writer, TerritoryDataTypeName(fYSeries), "Y Data Series");
  JsonWriteInteger(writer, fYIndex, "Y Data Index");
  JsonWriteFloat(writer, fXDivide, "X Break Point");
  JsonWriteFloat(writer, fYDivide, "Y Break Point");
  // The cast makes a colour with its top bit set a negative number: 0xFF000011 is written as
  // -16777199.
  JsonWriteInteger(writer, std::int32_t(fHiHi), "Color High-High");
  JsonWriteInteger(writer, std::int32_t(fHiLo), "Color High-Low");
  JsonWriteInteger(writer, std::int32_t(fLoHi), "Color Low-High");
  JsonWriteInteger(writer, std::int32_t(fLoLo), "Color Low-Low");
}

// Const although it changes the settings: the members refer to the owner's fields, so writing
// through them leaves this object itself unchanged. The keys must match those in Write.
void TBivariateMembers::Read(const TJsonValue& obj) const
{
  ReadTerritoryDataType(obj, fXSeries, "X Data Series");
  JsonReadInteger(obj, fXIndex, "X Data Index");
  ReadTerritoryDataType(obj, fYSeries, "Y Data Series");
  JsonReadInteger(obj, fYIndex, "Y Data Index");
  JsonReadFloat(obj, fXDivide, "X Break Point");
  JsonReadFloat(obj, fYDivide, "Y Break Point");
  JsonReadColor(obj, fHiHi, "Color High-High");
  JsonReadColor(obj, fHiLo, "Color High-Low");
  JsonReadColor(obj, fLoHi, "Color Low-High");
  JsonReadColor(obj, fLoLo, "Color Low-Low");
}

void TBivariateLegend::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TCustomLegend::WriteProperties(writer);
  // The members need non-const references for the sake of Read; Write only reads through them, so
  // the const_cast changes nothing here.
  auto* self = const_cast<TBivariateLegend*>(this);
  // The initialisers go by position and the four colours share a type, so a swapped pair would
  // compile and be stored under the wrong key.
  TBivariateMembers{self->fXSeries, self->fXIndex, self->fYSeries, self->fYIndex, self->fXDivide,
                    self->fYDivide,  self->fHiHi,  self->fHiLo,    self->fLoHi,   self->fLoLo}
      .Write(writer);
  writer.EndObject();
}

void TBivariateLegend::ReadProperties(const TJsonValue& obj)
{
  TCustomLegend::ReadProperties(obj);
  TBivariateMembers{fXSeries, fXIndex, fYSeries, fYIndex, fXDivide, fYDivide, fHiHi, fHiLo, fLoHi, fLoLo}.Read(obj);
  // Read fills the fields directly, past the setters, so the flag has to be set here.
  fDirty = true;
}
