/*
 * Draws the legend for values above, within and below two bounds, and stores its settings in
 * binary and JSON form. Setters and both readers raise the dirty flag; Redraw then builds the
 * texts, measures them on a scratch picture, sizes the legend picture to fit and draws the title,
 * the series name and three rows. The binary reader and writer must keep the same field order,
 * while the JSON form goes by key.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "map/layers/MapLayer.h"
#include "map/layers/Symbols.h"
#include "map/layers/ThematicLegend.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TOverUnderLegend::TOverUnderLegend(TSalesForceAlignment* alignment, TDataDefinition* dataDefinition,
                                   TTerritoryDataType dataType, int dataIndex, double lowerBound, double upperBound,
                                   TColor overColor, TColor underColor, TOnGetMapHeight onGetMapHeight,
                                   std::vector<const TGeoCenter*> geoCentersList)
    : TCustomLegend(std::move(onGetMapHeight), std::move(geoCentersList)), fAlignment(alignment),
      fDataDefinition(dataDefinition), fDataType(dataType), fDataIndex(dataIndex), fLowerBound(lowerBound),
      fUpperBound(upperBound), fOverColor(overColor), fUnderColor(underColor)
{
}

bool TOverUnderLegend::IsValid() const
{
  return TCustomLegend::IsValid() && fDataType != TerritoryDataTypeInvalid;
}

// The setters can only raise fDirty: storing an equal value never clears a redraw that is already
// due.
void TOverUnderLegend::SetDataType(TTerritoryDataType type) { fDirty |= StoreChanged(fDataType, type); }
void TOverUnderLegend::SetDataIndex(int index) { fDirty |= StoreChanged(fDataIndex, std::int32_t(index)); }
void TOverUnderLegend::SetLowerBound(double value) { fDirty |= StoreChanged(fLowerBound, value); }
void TOverUnderLegend::SetUpperBound(double value) { fDirty |= StoreChanged(fUpperBound, value); }
void TOverUnderLegend::SetOverColor(TColor color) { fDirty |= StoreChanged(fOverColor, color); }
void TOverUnderLegend::SetUnderColor(TColor color) { fDirty |= StoreChanged(fUnderColor, color); }

QString TOverUnderLegend::Title() const
{
  // Read from the alignment at each redraw, so after the territories are renamed the legend must
  // be marked dirty to show it. Without an alignment the name is left out.
  return "Over & Under " + (fAlignment ? fAlignment->Territory().TerritoryNamePlural() : QString());
}

QString TOverUnderLegend::SeriesText() const
{
  return TerritorySeriesTitle(fAlignment, fDataDefinition, fDataType, fDataIndex, true);
}

std::array<QString, 3> TOverUnderLegend::LineTexts() const
{
  // Both bounds use the number mask of the series. The order is fixed: Redraw pairs entry 0 with
  // the over colour, 1 with the white box and 2 with the under colour.
  const QString mask = TerritorySeriesMask(fDataDefinition, fDataType, fDataIndex);
  return {"> " + FormatInMask(fUpperBound, mask), QStringLiteral("In Range"), "< " + FormatInMask(fLowerBound, mask)};
}

// Works in two passes, because the picture's size depends on the text widths. The layout uses
// fFontSize as it is and derives its gaps and boxes from the height H of the regular font.
void TOverUnderLegend::Redraw()
{
  const QString title = Title();
  const QString series = SeriesText();
  const std::array<QString, 3> lines = LineTexts();
  const QFont regularFont = LegendFont(fFontSize);
  const QFont boldFont = LegendFont(fFontSize, true);
  int H, width;
  {
    // The scratch picture has the same 96 dpi as the legend, so widths measured here hold for the
    // final drawing.
    TLegendMeasure scratch;
    QPainter& canvas = scratch.Canvas();
    canvas.setFont(regularFont);
    const QFontMetrics regular = canvas.fontMetrics();
    H = regular.height();
    width = regular.horizontalAdvance(series);
    // A row needs room for its box and gaps besides the text. With H = 20 that is 30 pixels here
    // plus 10 of margin below, and the text starts at x = 40, so the widest row just fits.
    for (const QString& text : lines)
      width = std::max(width, regular.horizontalAdvance(text) + H + H / 2);
    // The title is drawn in bold, so it must be measured in bold too.
    canvas.setFont(boldFont);
    width = std::max(width, canvas.fontMetrics().horizontalAdvance(title));
  }
  const int H2 = H / 2, H4 = H / 4;
  width += 2 * H4;
  // Five text lines and six quarter gaps: H = 20 gives 130 pixels. StartPicture also clears
  // fDirty, so the early return below does not leave a redraw pending.
  const std::unique_ptr<QPainter> painter = StartPicture(width, 5 * H + 6 * H4);
  if (!painter)
    return;
  QPainter& canvas = *painter;
  canvas.setFont(boldFont);
  DrawCentred(canvas, H4, title);
  canvas.setFont(regularFont);
  const int ascent = canvas.fontMetrics().ascent();
  DrawCentred(canvas, (3 * H4) / 2 + H, series);
  // With H = 20 the rows start at 55, 80 and 105; the last ends at 125, leaving one gap of 5 at
  // the bottom.
  const int tops[3] = {2 * H + 3 * H4, 3 * H + 4 * H4, 4 * H + 5 * H4};
  for (int k = 0; k < 3; ++k) {
    const int top = tops[k];
    if (k == 1) {
      // White with a black outline, since being in range has no colour of its own. Its inset is
      // one pixel smaller than that of the coloured boxes.
      canvas.setBrush(Qt::white);
      canvas.setPen(Qt::black);
      DrawBoxRectangle(canvas, H2 + 1, top + 1, H2 + H - 1, top + H - 1);
    } else {
      const QColor color = LayerColor(k == 0 ? fOverColor : fUnderColor);
      canvas.setBrush(color);
      canvas.setPen(color);
      DrawBoxRectangle(canvas, H2 + 2, top + 2, H2 + H - 2, top + H - 2);
      // The brush must be cleared first, or the white outline would fill the box and hide its
      // colour. What remains is a coloured rim, a white line and a coloured centre.
      canvas.setBrush(Qt::NoBrush);
      canvas.setPen(Qt::white);
      DrawBoxRectangle(canvas, H2 + 3, top + 3, H2 + H - 3, top + H - 3);
    }
    // Restores the black pen for the text, which would otherwise be white after a coloured box.
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(Qt::black);
    // drawText places the baseline, so the ascent is added to align the top of the text with the
    // row.
    canvas.drawText(2 * H2 + H, top + ascent, lines[std::size_t(k)]);
  }
}

void TOverUnderLegend::Put(TBinaryWriter& stream) const
{
  // This version number belongs to the legend's own fields and comes before the base record, which
  // starts with its own version.
  stream.WriteInt32(1);
  TCustomLegend::Put(stream);
  stream.WriteInt32(fDataType);
  stream.WriteInt32(fDataIndex);
  stream.WriteDouble(fLowerBound);
  stream.WriteDouble(fUpperBound);
  stream.WriteInt32(std::int32_t(fOverColor));
  stream.WriteInt32(std::int32_t(fUnderColor));
}

void TOverUnderLegend::Get(TBinaryReader& stream)
{
  // The version is read only to move past it; the fields are read the same way whatever it says.
  stream.ReadInt32("over-under legend version");
  TCustomLegend::Get(stream);
  // Only the low byte counts: a stored 0x105 is read as 5.
  fDataType = TTerritoryDataType(stream.ReadInt32("over-under legend data type") & 0xFF);
  fDataIndex = stream.ReadInt32("over-under legend data index");
  fLowerBound = stream.ReadDouble("over-under legend lower bound");
  fUpperBound = stream.ReadDouble("over-under legend upper bound");
  fOverColor = TColor(stream.ReadInt32("over-under legend over colour"));
  fUnderColor = TColor(stream.ReadInt32("over-under legend under colour"));
  // The fields were assigned directly, bypassing the setters, so the redraw is requested here even
  // if nothing changed.
  fDirty = true;
}

void TOverUnderLegend::WriteProperties(TJsonWriter& writer) const
{
  // The base adds its members to an object that is already open, so this class opens and closes it
  // around both sets.
  writer.StartObject();
  TCustomLegend::WriteProperties(writer);
  // Stored by name here but as a number in the binary record, so renaming a data type affects only
  // the JSON form.
  JsonWriteString(writer, TerritoryDataTypeName(fDataType), "Data Type");
  JsonWriteInteger(writer, fDataIndex, "Data Index");
  JsonWriteFloat(writer, fLowerBound, "Lower Bound");
  JsonWriteFloat(writer, fUpperBound, "Upper Bound");
  JsonWriteInteger(writer, std::int32_t(fUnderColor), "Under Color");
  JsonWriteInteger(writer, std::int32_t(fOverColor), "Over Color");
  writer.EndObject();
}

void TOverUnderLegend::ReadProperties(const TJsonValue& obj)
{
  // Takes the same object as the fields below, because WriteProperties puts the shared members
  // beside them and not in a nested object.
  TCustomLegend::ReadProperties(obj);
  ReadTerritoryDataType(obj, fDataType, "Data Type");
  JsonReadInteger(obj, fDataIndex, "Data Index");
  JsonReadFloat(obj, fLowerBound, "Lower Bound");
  JsonReadFloat(obj, fUpperBound, "Upper Bound");
  JsonReadColor(obj, fUnderColor, "Under Color");
  JsonReadColor(obj, fOverColor, "Over Color");
  fDirty = true;
}
