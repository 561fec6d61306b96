/*
 * Turns the categories of a thematic style into a legend picture, and provides the naming and mask
 * helpers for territory values. Redraw fetches the headings, has BuildLines group the categories
 * into coloured range lines, measures everything on a scratch canvas, shrinks the font if needed
 * and then paints. Setters and loaders mark the legend dirty instead of painting. The alignment,
 * data definition and style are plain pointers that the legend does not delete, so they must
 * outlive its use of them.
 */
#include "map/layers/ThematicLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "map/layers/MapLayer.h"
#include "map/layers/Symbols.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"
#include "support/XlsFile.h"

namespace {
const QString kCountMask = QStringLiteral("#,##0");

// Null stands for a missing definition or an index outside the numeric columns, and callers test
// it to fall back to a default mask or an empty name.
const TDataDefinitionElement* ColumnOf(const TDataDefinition* definition, int index)
{
  return definition && index >= 0 && index < definition->NumericCount() ? definition->GetData(index) : nullptr;
}

QString SegmentName(const TSalesForceAlignment* alignment, int index)
{
  if (!alignment)
    return QString();
  // The cast is there to reach the segment list; nothing is modified through it.
  const TSegmentList& segments = const_cast<TSalesForceAlignment*>(alignment)->Account().Segment();
  return index >= 0 && index < segments.Count() ? segments.GetSegment(index)->Name() : QString();
}

}  // namespace

QString TerritorySeriesMask(const TDataDefinition* definition, TTerritoryDataType type, int index)
{
  // A data series whose column is missing falls through to the count mask.
  if (type == tdtData)
    if (const TDataDefinitionElement* column = ColumnOf(definition, index))
      return column->SimpleMask();
  return kCountMask;
}

QString TerritorySeriesTitle(const TSalesForceAlignment* alignment, const TDataDefinition* definition,
                             TTerritoryDataType type, int index, bool pluralZipName)
{
  auto* a = const_cast<TSalesForceAlignment*>(alignment);
  switch (type) {
    case tdtData: {
      const TDataDefinitionElement* column = ColumnOf(definition, index);
      return column ? column->Name() : QString();
    }
    case tdtZipCount:
      if (!a)
        return QString();
      return (pluralZipName ? a->Zipcode().ShapeNamePlural() : a->Zipcode().ShapeName()) + " Count";
    case tdtAccountCount:
      return a ? "Total " + a->Account().AccountPlural() : QString();
    case tdtSegmentCount:
      // Index 0 is the group of accounts without a segment and has a fixed title, so the segment
      // list is not asked for it.
      return index == 0 ? QStringLiteral("Unassigned Segment Count") : SegmentName(alignment, index) + " Count";
    default:
      return QString();
  }
}

void ReadTerritoryDataType(const TJsonValue& obj, TTerritoryDataType& var, const char* name)
{
  const TJsonValue* member = JsonMember(obj, name);
  if (!member)
    return;
  const TTerritoryDataType type = TerritoryDataTypeFromName(JsonValueAsString(*member));
  var = IsTerritoryDataType(type) ? type : tdtZipCount;
}

void TextOutAngle(QPainter& canvas, int angle, int x, int y, const QString& text)
{
  canvas.save();
  // Moving the origin before rotating makes the text turn about (x, y). QPainter turns clockwise
  // for positive angles, hence the minus sign, and the ascent brings the baseline down from the
  // top edge.
  canvas.translate(x, y);
  canvas.rotate(-angle);
  canvas.drawText(0, canvas.fontMetrics().ascent(), text);
  canvas.restore();
}

QString ThematicLegendTypeName(TThematicLegendType type)
{
  switch (type) {
    case ltZipcode:
      return QStringLiteral("ltZipcode");
    case ltTerritory:
      return QStringLiteral("ltTerritory");
  }
  // Reached for a value outside the enumeration, which Get can store because it casts the byte
  // unchecked; IsValid reports false for it.
  return QString();
}

// --- TThematicLegend ---------------------------------------------------------

TThematicLegend::TThematicLegend(TThematicLegendType type, TSalesForceAlignment* alignment, TThematicStyle* style,
                                 TDataDefinition* dataDefinition, TOnGetMapHeight onGetMapHeight,
                                 std::vector<const TGeoCenter*> geoCentersList)
    : TCustomLegend(std::move(onGetMapHeight), std::move(geoCentersList)), fAlignment(alignment),
      fDataDefinition(dataDefinition), fStyle(style), fType(type)
{
}

bool TThematicLegend::IsValid() const { return fType == ltZipcode || fType == ltTerritory; }

void TThematicLegend::SetMaximumLines(int value)
{
  if (value == fMaxLines)
    return;
  // Two is the lower limit wherever the line count is set or loaded, and BuildLines applies it
  // once more.
  fMaxLines = std::max(2, value);
  fDirty = true;
}

void TThematicLegend::SetStyle(TThematicStyle* style)
{
  // Pointers are compared, so editing the categories of the style already held does not mark the
  // legend dirty here.
  if (style == fStyle)
    return;
  fStyle = style;
  fDirty = true;
}

// Replaces all lines, so pointers taken from Lines() earlier become invalid. Without a style the
// list stays empty.
void TThematicLegend::BuildLines()
{
  fLines.clear();
  if (!fStyle)
    return;
  const int count = fStyle->Count();
  const int maxLines = std::max(2, fMaxLines);
  // g is the number of categories merged into one line. With 10 lines allowed, 10 categories give
  // 10 / 11 + 1 = 1, and 25 give 25 / 11 + 1 = 3, which makes nine lines.
  const int g = count / (maxLines + 1) + 1;
  const bool countStyle = fStyle->DataType() == zdtSegmentCount;
  for (int i = 0; i < count; i += g) {
    auto line = std::make_unique<TThematicLegendLine>();
    line->fFromIndex = i;
    // The last run may be shorter: with 25 categories in threes it starts at 24 and also ends
    // there.
    line->fToIndex = std::min(i + g - 1, count - 1);
    const TThematicStyleElement& first = fStyle->GetElement(line->fFromIndex);
    const TThematicStyleElement& last = fStyle->GetElement(line->fToIndex);
    line->fFromValue = first.StartValue();
    line->fToValue = last.EndValue();
    const double from = line->fFromValue, to = line->fToValue;
    // True when rounding to one decimal gives the value's own whole part: 5.04 rounds to 5.0 and
    // passes, 4.96 also rounds to 5.0 but its whole part is 4.
    auto wholeAtOneDecimal = [](double v) { return std::nearbyint(v * 10) / 10 == std::trunc(v); };
    QString mask = kCountMask;
    // Decimals are dropped for segment counts, and for ranges whose ends are practically whole and
    // differ in their whole parts. So 10.02 to 20 uses the count mask, while 10.5 to 20 asks the
    // column for a mask suited to a span of 9.5. Without a column the count mask stays.
    if (!countStyle && !(std::trunc(from) != std::trunc(to) && wholeAtOneDecimal(from) && wholeAtOneDecimal(to))) {
      const TDataDefinitionElement* column = ColumnOf(fDataDefinition, fStyle->DataIndex());
      if (column)
        mask = column->RangeMask(to - from);
    }
    // A merged line takes its colour from the first and last category; those in between have no
    // influence.
    line->fColor = line->fFromIndex == line->fToIndex ? first.Color() : BlendColors(first.Color(), last.Color(), 0.5);
    // Ends closer than 1e-6 are printed as a single value instead of a range.
    line->fText = std::abs(to - from) < 1e-6 ? FormatInMask(to, mask)
                                              : FormatInMask(from, mask) + " to " + FormatInMask(to, mask);
    fLines.push_back(std::move(line));
  }
}

QString TThematicLegend::Title() const
{
  QString word;
  if (fAlignment)
    word = fType == ltTerritory ? fAlignment->Territory().TerritoryName() : fAlignment->Zipcode().ShapeName();
  return "Thematic " + word + " Analysis";
}

QString TThematicLegend::SeriesText() const
{
  if (!fStyle)
    return QString();
  const int index = fStyle->DataIndex();
  switch (fStyle->DataType()) {
    case zdtSegmentCount:
      // For segment counts, -1 means all accounts and 0 the accounts without a segment; other
      // indexes are looked up by name.
      if (index == -1)
        return fAlignment ? "Total " + fAlignment->Account().AccountPlural() : QString();
      if (index == 0)
        return QStringLiteral("No Segment Count");
      return SegmentName(fAlignment, index) + " Count";
    case zdtData: {
      const TDataDefinitionElement* column = ColumnOf(fDataDefinition, index);
      return column ? column->Name() : QString();
    }
    default:
      return QString();
  }
}

void TThematicLegend::Redraw()
{
  const QString title = Title();
  const QString series = SeriesText();
  // The lines must exist before measuring, as their number and texts decide the size.
  BuildLines();
  const int n = int(fLines.size());
  int s = fFontSize;
  int H = 0, b = 0, h = 0, f = 0, width = 0, height = 0;
  // The picture's size must be known before StartPicture, so texts are measured on a scratch
  // canvas. The lambda writes the outer variables, and the painting below uses the values of its
  // last run.
  auto measure = [&] {
    TLegendMeasure scratch;
    QPainter& canvas = scratch.Canvas();
    canvas.setFont(LegendFont(s, true));
    QFontMetrics bold = canvas.fontMetrics();
    H = bold.height();
    b = H / 3;
    h = H / 5;
    width = std::max(2 * b + bold.horizontalAdvance(title), 2 * b + bold.horizontalAdvance(series));
    canvas.setFont(LegendFont(s - 3));
    QFontMetrics regular = canvas.fontMetrics();
    f = regular.height();
    // A line needs a colour box as wide as the text is high, the text, and three margins: left,
    // between and right.
    for (const auto& line : fLines)
      width = std::max(width, f + regular.horizontalAdvance(line->fText) + 3 * b);
    // Two heading rows, three gaps, then a row and a gap per line. With H = 20, h = 4, f = 15 and
    // five lines this is 40 + 12 + 95 = 147.
    height = 2 * H + 3 * h + (h + f) * n;
  };
  measure();
  const int mapHeight = MapHeight();
  // Shrinks one step at a time until the legend fits the map or the line font, three below s,
  // reaches the minimum. With a minimum of 6 the last s is 9, and the legend may then still be
  // taller than the map.
  while (height > mapHeight && fAutoSize && s - 3 > fMinFontSize) {
    --s;
    measure();
  }
  const std::unique_ptr<QPainter> painter = StartPicture(width, height);
  if (!painter)
    return;
  QPainter& canvas = *painter;
  canvas.setFont(LegendFont(s, true));
  DrawCentred(canvas, h, title);
  canvas.setFont(LegendFont(s));
  DrawCentred(canvas, H + 2 * h, series);
  canvas.setFont(LegendFont(s - 3));
  const int ascent = canvas.fontMetrics().ascent();
  for (int k = 0; k < n; ++k) {
    const TThematicLegendLine& line = *fLines[std::size_t(k)];
    // Uses the same row arithmetic as the height in measure; change both together.
    const int y = 2 * H + 3 * h + k * (f + h);
    canvas.setBrush(LayerColor(line.fColor));
    canvas.setPen(LayerColor(DarkenColor(line.fColor, 0.5)));
    DrawBoxRectangle(canvas, b + 2, y + 2, b + f - 2, y + f - 2);
    // The brush is cleared so that the white box adds a frame one pixel further in and leaves the
    // colour visible inside it.
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(Qt::white);
    DrawBoxRectangle(canvas, b + 3, y + 3, b + f - 3, y + f - 3);
    canvas.setPen(Qt::black);
    // drawText expects a baseline, so the ascent is added to the row's top.
    canvas.drawText(f + 2 * b, y + ascent, line.fText);
  }
}

void TThematicLegend::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  // The base record sits between the version and this class's own fields, and Get reads it at the
  // same place.
  TCustomLegend::Put(stream);
  stream.WriteUInt8(fType);
  stream.WriteInt32(fMaxLines);
}

void TThematicLegend::Get(TBinaryReader& stream)
{
  stream.ReadInt32("thematic legend version");
  TCustomLegend::Get(stream);
  fType = TThematicLegendType(stream.ReadUInt8("thematic legend type"));
  fMaxLines = std::max(2, stream.ReadInt32("thematic legend maximum lines"));
  // Loading does not rebuild the lines, so Lines() shows the old ones until BuildLines runs.
  fDirty = true;
}

void TThematicLegend::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  // The base members are written into the object opened here, next to this class's own two.
  TCustomLegend::WriteProperties(writer);
  JsonWriteString(writer, ThematicLegendTypeName(fType), "Type");
  JsonWriteInteger(writer, fMaxLines, "Maximum Number of Lines");
  writer.EndObject();
}

void TThematicLegend::ReadProperties(const TJsonValue& obj)
{
  TCustomLegend::ReadProperties(obj);
  QString type;
  JsonReadString(obj, type, "Type", QString());
  // A missing or unknown name matches neither type, so the legend keeps the type it had.
  for (TThematicLegendType t : {ltZipcode, ltTerritory})
    if (type == ThematicLegendTypeName(t))
      fType = t;
  JsonReadInteger(obj, fMaxLines, "Maximum Number of Lines");
  fMaxLines = std::max(2, fMaxLines);
  fDirty = true;
}
