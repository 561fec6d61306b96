/*
 * Draws one block of haloed text lines per map object and keeps the lines' settings. Draw derives
 * the font size from the zoom, selects that font in the glyph cache, works out the vertical
 * offsets of the lines once, then walks the objects and passes each line of text to DrawLine. The
 * cache outlives a single drawing, while the rest of the drawing state lives in a pass made for
 * that call. The element list also follows changes of the data columns and segments its lines
 * point to, and is saved and restored as JSON.
 */
#include "map/layers/LabelLayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "geometry/GeoPoint.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/HaloGlyphs.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "support/BundledFonts.h"
#include "support/JsonHelpers.h"

QString FormatLabelCount(double value)
{
  return FormatNumber(value, 0, true);
}

QString FormatLabelPercent(double percent)
{
  return FormatNumber(percent, 1, true) + QLatin1Char('%');
}

// An account line starts at index -1, which matches no segment until SetIndex gives it one; other
// lines start at the first data column.
template <class TType>
TLabelElement<TType>::TLabelElement(TType type, TDataDefinition* dataDefinition)
  : fIndex(IsAccountLine(type) ? -1 : 0), fLabelType(type), fDataDefinition(dataDefinition)
{
}

// Gives an empty string when there is no data definition or the index lies outside its numeric
// columns, so a line whose column is gone shows no number instead of reading past the end.
template <class TType> QString TLabelElement<TType>::FormatData(double value) const
{
  if (!fDataDefinition || fIndex < 0 || fIndex >= fDataDefinition->NumericCount())
    return QString();
  return fDataDefinition->GetData(fIndex)->Format(value, true, true, false);
}

// ---------------------------------------------------------------------------

// What one drawing works with.
struct TCustomLabelLayer::TLabelPass {
  QImage* fTarget = nullptr;
  bool fObjectColor = false;
  THaloLineCache* fLines = nullptr;
  // Without composing (a picture of another format) the glyphs are written
  // five times.
  std::unique_ptr<QPainter> fCanvas;
};

TCustomLabelLayer::TCustomLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom, const TDefaults& defaults)
  : TMapLayer(zoom, true), fAlignment(alignment), fShowLabelAt(defaults.fShowLabelAt),
    fMaxSizeOfLabel(defaults.fMaxSizeOfLabel), fMaxLabelAt(defaults.fMaxLabelAt),
    fMinSizeOfLabel(defaults.fMinSizeOfLabel), fFontColor(defaults.fFontColor)
{
  RegisterBundledFonts();
}

TCustomLabelLayer::~TCustomLabelLayer() = default;

void TCustomLabelLayer::SetShowLabelsAt(std::int32_t v) { StoreSetting(fShowLabelAt, v); }

void TCustomLabelLayer::SetFontName(const QString& v) { StoreSetting(fFontName, v); }

void TCustomLabelLayer::SetMaxSizeOfLabel(std::int32_t v) { StoreSetting(fMaxSizeOfLabel, v); }

void TCustomLabelLayer::SetVisible(bool v) { StoreSetting(fVisible, v); }

void TCustomLabelLayer::SetMaxLabelAt(std::int32_t v) { StoreSetting(fMaxLabelAt, v); }

void TCustomLabelLayer::SetMinSizeOfLabel(std::int32_t v) { StoreSetting(fMinSizeOfLabel, v); }

void TCustomLabelLayer::SetFontColor(TColor v) { StoreSetting(fFontColor, v); }

std::int32_t TCustomLabelLayer::FontSizeAt(double ppd) const
{
  // Between the two zoom limits the size grows linearly. With labels shown from 10, full size at
  // 50, and sizes 8 to 16, a zoom of 20 gives 8 + 8 * 10 / 40 = 10. The second condition keeps the
  // divisor above zero when the limits coincide or are reversed. Below fShowLabelAt the formula
  // would fall under the minimum size, but Draw returns before asking.
  if (ppd < fMaxLabelAt && fShowLabelAt < fMaxLabelAt)
    return fMinSizeOfLabel + std::int32_t(std::lrint(double(fMaxSizeOfLabel - fMinSizeOfLabel) * (ppd - fShowLabelAt) /
                                                     double(fMaxLabelAt - fShowLabelAt)));
  return fMaxSizeOfLabel;
}

// Tops of the lines relative to the object's point, with one pixel between lines and the block
// centred on the point. Three lines of height 10 make a block of 3 * 11 - 1 = 32 pixels, so the
// offsets are -16, -5 and 6.
std::vector<std::int32_t> TCustomLabelLayer::LineOffsets(int count, int h)
{
  // A negative count is raised to zero first, because converted to size_t it would ask for a huge
  // vector.
  std::vector<std::int32_t> offsets(std::size_t(std::max(count, 0)));
  if (count <= 0)
    return offsets;
  const int block = count * (h + 1) - 1;
  offsets[0] = -(block / 2);
  for (std::size_t i = 1; i < offsets.size(); ++i)
    offsets[i] = offsets[i - 1] + h + 1;
  return offsets;
}

void TCustomLabelLayer::DrawLine(TLabelPass& pass, const QString& text, int px, int py, std::int32_t yDelta,
                                 TColor color)
{
  // The reference holds only until the cache's next Line, Use or Clear, so it is used up within
  // this call. The painter path needs it too, for the width that centres the text.
  const THaloLine& line = pass.fLines->Line(text);
  // The line's top lies yDelta below the point.
  const int x = px - line.fWidth / 2;
  const int y = py + yDelta;
  // Lines in the object's colour get a black halo, lines in their own colour a white one.
  const QColor halo = pass.fObjectColor ? Qt::black : Qt::white;
  const QColor ink = LayerColor(color);
  if (!pass.fCanvas) {
    WriteHaloLine(*pass.fTarget, line, x, y, halo.rgb(), ink.rgb());
    return;
  }
  QPainter& canvas = *pass.fCanvas;
  // drawText and WriteHaloCopies expect the baseline while y is the top of the line, hence the
  // added ascent. The halo goes first so that the text covers it.
  const int ascent = canvas.fontMetrics().ascent();
  canvas.setPen(halo);
  WriteHaloCopies(canvas, text, x, y + ascent);
  canvas.setPen(ink);
  canvas.drawText(QPoint(x, y + ascent), text);
}

// The keys must stay equal to those in ReadCommon, or a saved setting is not found again.
void TCustomLabelLayer::WriteCommon(TJsonWriter& writer) const
{
  JsonWriteBoolean(writer, fVisible, "Visible");
  JsonWriteInteger(writer, fShowLabelAt, "Show Label At");
  JsonWriteInteger(writer, fMaxLabelAt, "Maximum Size At");
  JsonWriteInteger(writer, fMinSizeOfLabel, "Minimum Size");
  JsonWriteInteger(writer, fMaxSizeOfLabel, "Maximum Size");
  JsonWriteString(writer, fFontName, "Font");
  JsonWriteInteger(writer, std::int32_t(fFontColor), "Font Color");
}

void TCustomLabelLayer::ReadCommon(const TJsonValue& node)
{
  JsonReadBoolean(node, fVisible, "Visible", false);
  JsonReadInteger(node, fShowLabelAt, "Show Label At");
  JsonReadInteger(node, fMaxLabelAt, "Maximum Size At");
  JsonReadInteger(node, fMinSizeOfLabel, "Minimum Size");
  JsonReadInteger(node, fMaxSizeOfLabel, "Maximum Size");
  JsonReadString(node, fFontName, "Font", QString());
  JsonReadColor(node, fFontColor, "Font Color");
}

// ---------------------------------------------------------------------------

template <class TElement, class TObject>
TLabelLayer<TElement, TObject>::TLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom, const TDefaults& defaults,
                                            TType firstType, TType readingType)
  : TCustomLabelLayer(alignment, zoom, defaults), fFirstType(firstType), fReadingType(readingType)
{
  Add(firstType);
}

template <class TElement, class TObject> TLabelLayer<TElement, TObject>::~TLabelLayer() = default;

template <class TElement, class TObject>
std::unique_ptr<TElement> TLabelLayer<TElement, TObject>::NewElement(TType type) const
{
  // The element keeps this pointer and reads through it in FormatData, so the alignment's data
  // definition has to outlive the element.
  return std::make_unique<TElement>(type, fAlignment ? &fAlignment->DataDefinition() : nullptr);
}

// Takes ownership and overwrites the element's colour with the layer's font colour, so a colour of
// its own must be set afterwards. The returned pointer survives growth of the list, since the list
// holds pointers, and ends when the element is erased.
template <class TElement, class TObject>
TElement* TLabelLayer<TElement, TObject>::Add(std::unique_ptr<TElement> element)
{
  element->SetColor(fFontColor);
  fElements.push_back(std::move(element));
  return fElements.back().get();
}

template <class TElement, class TObject> TElement* TLabelLayer<TElement, TObject>::Add(TType type)
{
  return Add(NewElement(type));
}

// Can leave the list empty, unlike ConfigureData and DeleteSegment; Prepare and Draw check for
// that.
template <class TElement, class TObject> void TLabelLayer<TElement, TObject>::Delete(int index)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  fElements.erase(fElements.begin() + index);
}

template <class TElement, class TObject> void TLabelLayer<TElement, TObject>::Exchange(int a, int b)
{
  if (a < 0 || a >= Count() || b < 0 || b >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(std::max(a, b)) + ")");
  std::swap(fElements[std::size_t(a)], fElements[std::size_t(b)]);
}

// The configuration lists old column indices in their new order, and each data line follows its
// column. With {2, 0}, a line on column 2 moves to 0, one on column 0 moves to 1, and one on
// column 1 is removed.
template <class TElement, class TObject>
void TLabelLayer<TElement, TObject>::ConfigureData(TDataDefinition*, const TDataDefinitionArray& dataConfiguration)
{
  // Runs backwards so that erasing an element does not shift those still to be visited.
  for (int i = Count() - 1; i >= 0; --i) {
    TElement& e = *fElements[std::size_t(i)];
    if (!IsDataLine(e.LabelType()))
      continue;
    const auto it = std::find(dataConfiguration.begin(), dataConfiguration.end(), e.Index());
    if (it == dataConfiguration.end())
      fElements.erase(fElements.begin() + i);
    else
      e.SetIndex(std::int32_t(it - dataConfiguration.begin()));
  }
  // The list is refilled with one default line, but the layer is hidden, as nothing the user had
  // chosen is left to show.
  if (fElements.empty()) {
    Add(fReadingType);
    SetVisible(false);
  }
}

// Removes the account lines of the deleted segment and closes the gap in the indices. Deleting
// segment 2 drops lines on 2, turns 3 into 2 and leaves 1 alone.
template <class TElement, class TObject> void TLabelLayer<TElement, TObject>::DeleteSegment(std::int32_t index)
{
  for (int i = Count() - 1; i >= 0; --i) {
    TElement& e = *fElements[std::size_t(i)];
    if (!IsAccountLine(e.LabelType()))
      continue;
    if (e.Index() == index)
      fElements.erase(fElements.begin() + i);
    else if (e.Index() > index)
      e.SetIndex(e.Index() - 1);
  }
  if (fElements.empty()) {
    Add(fFirstType);
    SetVisible(false);
  }
}

template <class TElement, class TObject>
void TLabelLayer<TElement, TObject>::ExchangeSegments(std::int32_t s1, std::int32_t s2)
{
  for (auto& e : fElements) {
    if (!IsAccountLine(e->LabelType()))
      continue;
    // The else matters: with two separate tests a line just moved from s1 to s2 would be moved
    // straight back.
    if (e->Index() == s1)
      e->SetIndex(s2);
    else if (e->Index() == s2)
      e->SetIndex(s1);
  }
}

template <class TElement, class TObject> int TLabelLayer<TElement, TObject>::SelectLabelCount() const
{
  return int(std::count_if(fElements.begin(), fElements.end(),
                           [](const auto& e) { return IsCountedLine(e->LabelType()); }));
}

template <class TElement, class TObject> void TLabelLayer<TElement, TObject>::Prepare(TViewState)
{
  // Tests the same zoom, visibility and element conditions as Draw, so objects are not prepared
  // for labels that will not be drawn.
  if (fVisible && !fElements.empty() && Zoom() && fShowLabelAt <= Zoom()->PixelsPerDegree())
    PrepareObjects();
}

template <class TElement, class TObject>
void TLabelLayer<TElement, TObject>::Draw(QImage& target, double left, double top)
{
  // Cleared before the early returns, so a hidden or zoomed-out layer leaves no old labels in the
  // picture.
  ClearLayerPicture(target);
  if (!Zoom() || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  if (fShowLabelAt > ppd || !fVisible || fElements.empty())
    return;
  const QFont font = LayerFont(fFontName, FontSizeAt(ppd));
  if (!fLines)
    fLines = std::make_unique<THaloLineCache>();
  // Must come before the first Line of this drawing, since it fixes the font and resolution the
  // lines are made for.
  fLines->Use(font, target);
  TLabelPass pass;
  pass.fTarget = &target;
  pass.fObjectColor = ObjectColorFlag();
  pass.fLines = fLines.get();
  // The painter exists only for formats WriteHaloLine cannot compose onto; DrawLine chooses its
  // path by whether it is set. It gets the same font as the cache, so measured widths fit the
  // drawn text.
  if (!HaloLineSupports(target)) {
    pass.fCanvas = std::make_unique<QPainter>(&target);
    pass.fCanvas->setFont(font);
  }
  // Measured against the target, so the line height follows the picture's resolution and not the
  // screen's.
  const QFontMetrics metrics(font, &target);
  const std::vector<std::int32_t> offsets = LineOffsets(Count(), metrics.height());
  for (std::size_t i = 0; i < fElements.size(); ++i)
    fElements[i]->SetyDelta(offsets[i]);
  SetMapBox(target, left, top, ppd);
  const TGeoBox& box = MapBox();

  TGeoPoint at;
  for (TObject* object : Objects()) {
    // The order of the tests counts: PlacementPoint fills in the point that PointInBox then reads.
    if (!ObjectVisible(object) || !PlacementPoint(object, at) || !box.PointInBox(at))
      continue;
    const int px = GeoToPixel(at.Longitude() - left, ppd);
    // Latitude grows upwards while pixel rows grow downwards, so it is subtracted from the top
    // edge. With top 50, a point at 49.8 lies 0.2 degrees down the picture.
    const int py = GeoToPixel(top - at.Latitude(), ppd);
    const TColor objectColor = pass.fObjectColor ? ObjectColor(object) : TColor(0);
    for (const auto& e : fElements)
      DrawLine(pass, e->FormattedLabel(object), px, py, e->yDelta(), pass.fObjectColor ? objectColor : e->Color());
  }
}

template <class TElement, class TObject>
void TLabelLayer<TElement, TObject>::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  WriteCommon(writer);
  JsonWriteBoolean(writer, ObjectColorFlag(), ObjectColorKey());
  writer.Key("Elements");
  writer.StartArray();
  for (const auto& e : fElements) {
    writer.StartObject();
    JsonWriteString(writer, LabelElementTypeName(e->LabelType()), "Type");
    JsonWriteInteger(writer, e->Index(), "Index");
    JsonWriteInteger(writer, std::int32_t(e->Color()), "Color");
    JsonWriteString(writer, e->Caption(), "Caption");
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

template <class TElement, class TObject>
void TLabelLayer<TElement, TObject>::ReadProperties(const TJsonValue& node)
{
  // Has to precede the elements, because Add gives each of them the font colour read here as its
  // starting colour.
  ReadCommon(node);
  bool flag = false;
  JsonReadBoolean(node, flag, ObjectColorKey(), false);
  SetObjectColorFlag(flag);
  const TJsonValue* elements = JsonReadArray(node, "Elements");
  // Without an "Elements" array the present lines stay, though the common settings have already
  // been replaced.
  if (!elements)
    return;
  fElements.clear();
  for (const TJsonValue& item : elements->GetArray()) {
    if (!item.IsObject())
      continue;
    TElement* e = Add(fReadingType);
    if (item.HasMember("Type") && item["Type"].IsString()) {
      TType type{};
      // An unknown type name falls back to the type with value 0, so the line is kept instead of
      // dropped.
      if (!LabelElementTypeFromName(QString::fromUtf8(item["Type"].GetString()), type))
        type = TType(0);
      e->SetLabelType(type);
    }
    std::int32_t index = e->Index();
    JsonReadInteger(item, index, "Index");
    e->SetIndex(index);
    TColor color = e->Color();
    JsonReadColor(item, color, "Color");
    e->SetColor(color);
    QString caption;
    JsonReadString(item, caption, "Caption", QString());
    e->SetCaption(caption);
  }
  if (fElements.empty())
    Add(fReadingType);
}

// The template bodies are in this source file, so a further kind of label layer needs its own
// instantiations here, or its users fail to link.
template class TLabelElement<TTerritoryLabelElementType>;
template class TLabelElement<TDistrictLabelElementType>;
template class TLabelElement<TRegionLabelElementType>;
template class TLabelLayer<TTerritoryLabelElement, TTerritory>;
template class TLabelLayer<TDistrictLabelElement, TDistrict>;
template class TLabelLayer<TRegionLabelElement, TRegion>;
