/*
 * Draws lines of text under the accounts of a segment on a map picture, and stores and restores
 * the settings behind them. An element turns one account into one line of text; a layer holds the
 * elements with their font, size and zoom settings, and its Draw places the lines of the visible
 * accounts before painting them. The list passes reconfiguring, font changes and storage on to its
 * layers. Settings travel in two forms: a binary one that relies on order alone, and a JSON one
 * whose layers are found by segment name. Changes to a layer's settings mark it dirty so that it
 * is drawn again.
 */
#include "map/layers/SegmentLabelLayer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "map/layers/HaloGlyphs.h"
#include "map/layers/LabelRecord.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "support/BundledFonts.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Indexed by TSegmentLabelElementType, so the order must follow the enum. The JSON form stores
// these words as "Type"; a changed word would no longer be recognised in settings written earlier.
const char* const kElementTypeNames[] = {"altID", "altName", "altNumericData", "altTextData"};

std::string IndexText(int index) { return "List index out of bounds (" + std::to_string(index) + ")"; }

} // namespace

// A value above altTextData gives an empty string instead of reading past the table.
QString SegmentLabelElementTypeName(TSegmentLabelElementType value)
{
  return value <= altTextData ? QString::fromLatin1(kElementTypeNames[value]) : QString();
}

// The comparison is exact, including case. On false the value is left as it was, so a caller
// wanting a default must set it.
bool SegmentLabelElementTypeFromName(const QString& name, TSegmentLabelElementType& value)
{
  for (int i = 0; i <= altTextData; ++i)
    if (name == QLatin1String(kElementTypeNames[i])) {
      value = TSegmentLabelElementType(i);
      return true;
    }
  return false;
}

// --- TSegmentLabelElement ------------------------------------------------------

TSegmentLabelElement::TSegmentLabelElement(TSegmentLabelElementType labelType, TDataDefinition* dataDefinition)
    : fLabelType(labelType), fDataDefinition(dataDefinition)
{
}

// The caption, one space, then the value. The space is there even when one of the two is empty:
// caption "Sales" with value "12" gives "Sales 12", and an empty caption gives " 12".
QString TSegmentLabelElement::FormattedLabel(const TCustomAccount& account) const
{
  QString value;
  switch (fLabelType) {
  case altID:
    value = account.ID();
    break;
  case altName:
    value = account.Name();
    break;
  case altNumericData:
    // The definition supplies both the column count and the number format. Without a definition,
    // or with an index outside its columns, the value stays empty and only the caption shows.
    if (fDataDefinition && fIndex >= 0 && fIndex < fDataDefinition->NumericCount())
      value = fDataDefinition->GetData(fIndex)->Format(account.GetData(fIndex), true, true, false);
    break;
  case altTextData:
    // An index beyond the account's values shows nothing.
    if (fIndex >= 0 && fIndex < account.TextData().size())
      value = account.TextData().at(fIndex);
    break;
  }
  return fCaption + QLatin1Char(' ') + value;
}

void TSegmentLabelElement::Put(TBinaryWriter& stream) const
{
  PutLabelLine(stream, {fColor, fCaption, fIndex, std::int32_t(fLabelType)});
}

// Reads the fields in the form Put wrote them. The index is taken as stored, since FormattedLabel
// checks it against the data on each use.
void TSegmentLabelElement::Get(TBinaryReader& stream)
{
  const TLabelLineRecord line = GetLabelLine(stream, "account label");
  fColor = line.fColor;
  fCaption = line.fCaption;
  fIndex = line.fIndex;
  // The stored number is checked before the cast: 0..altTextData is kept, while for example -1
  // becomes altName, so the switch in FormattedLabel meets only types it knows.
  fLabelType = line.fType >= 0 && line.fType <= altTextData ? TSegmentLabelElementType(line.fType) : altName;
}

void TSegmentLabelElement::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, SegmentLabelElementTypeName(fLabelType), "Type");
  JsonWriteInteger(writer, fIndex, "Index");
  JsonWriteInteger(writer, std::int32_t(fColor), "Color");
  JsonWriteString(writer, fCaption, "Caption");
  writer.EndObject();
}

void TSegmentLabelElement::ReadProperties(const TJsonValue& obj)
{
  // A type name that is present but unknown becomes altName. Without a "Type" member the element
  // keeps the type it was constructed with.
  if (const TJsonValue* type = JsonMember(obj, "Type"))
    if (!SegmentLabelElementTypeFromName(JsonValueAsString(*type), fLabelType))
      fLabelType = altName;
  JsonReadInteger(obj, fIndex, "Index");
  JsonReadColor(obj, fColor, "Color");
  JsonReadString(obj, fCaption, "Caption", QString());
}

// --- TSegmentLabelLayer --------------------------------------------------------

TSegmentLabelLayer::TSegmentLabelLayer(TSalesForceAlignment* alignment, TSegment* segment, TMapZoom* zoom)
    : TMapLayer(zoom, true), fSegment(segment), fAlignment(alignment)
{
  RegisterBundledFonts();
  // A new layer starts with one line showing the account name. fAlignment is already set by the
  // initializer list, which Definition() needs.
  Add(std::make_unique<TSegmentLabelElement>(altName, Definition()));
}

TSegmentLabelLayer::~TSegmentLabelLayer() = default;

// The elements keep this plain pointer, so the alignment must outlive the layer. Without an
// alignment it is null, and numeric lines then show no value.
TDataDefinition* TSegmentLabelLayer::Definition() const
{
  return fAlignment ? &fAlignment->DataDefinition() : nullptr;
}

// A layer without a segment answers with an empty name; the list uses that name to find the layer
// of the unassigned accounts.
QString TSegmentLabelLayer::SegmentName() const { return fSegment ? fSegment->Name() : QString(); }

// The bounds check for Delete and Exchange as well, which call it and ignore the result.
TSegmentLabelElement* TSegmentLabelLayer::Element(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range(IndexText(index));
  return fElements[std::size_t(index)].get();
}

// Takes ownership and overwrites the element's colour with the layer's font colour. A colour of
// its own must therefore be set after adding, as Get and ReadProperties do. The layer is not
// marked dirty here.
TSegmentLabelElement* TSegmentLabelLayer::Add(std::unique_ptr<TSegmentLabelElement> element)
{
  element->SetColor(fFontColor);
  fElements.push_back(std::move(element));
  return fElements.back().get();
}

void TSegmentLabelLayer::Delete(int index)
{
  Element(index);
  fElements.erase(fElements.begin() + index);
}

void TSegmentLabelLayer::Exchange(int index1, int index2)
{
  // Both positions are checked before the swap, so a bad index throws with the order unchanged.
  Element(index1);
  Element(index2);
  std::swap(fElements[std::size_t(index1)], fElements[std::size_t(index2)]);
}

void TSegmentLabelLayer::ClearElements() { fElements.clear(); }

// Generates setters that mark the layer dirty only when the value differs, so that setting the
// same value again causes no redraw. SetFontColor changes the colour given to elements added
// later; those already present keep theirs.
#define TV_CHANGE_SETTER(Name, field, Type)                                                                           \
  void TSegmentLabelLayer::Set##Name(Type value)                                                                     \
  {                                                                                                                  \
    if (value != field) {                                                                                            \
      field = value;                                                                                                 \
      MarkDirty();                                                                                                   \
    }                                                                                                                \
  }
TV_CHANGE_SETTER(ShowLabelsAt, fShowLabelAt, std::int32_t)
TV_CHANGE_SETTER(MaxLabelAt, fMaxLabelAt, std::int32_t)
TV_CHANGE_SETTER(MaxSizeOfLabel, fMaxSizeOfLabel, std::int32_t)
TV_CHANGE_SETTER(MinSizeOfLabel, fMinSizeOfLabel, std::int32_t)
TV_CHANGE_SETTER(FontName, fFontName, const QString&)
TV_CHANGE_SETTER(FontColor, fFontColor, TColor)
TV_CHANGE_SETTER(FontQuality, fFontQuality, TFontQuality)
TV_CHANGE_SETTER(FontStrokeColor, fFontStrokeColor, TColor)
TV_CHANGE_SETTER(FontShowStroke, fFontShowStroke, bool)
TV_CHANGE_SETTER(Visible, fVisible, bool)
#undef TV_CHANGE_SETTER

int TSegmentLabelLayer::LabelSizeAt(double ppd) const
{
  // The size grows linearly between the two scales and is then constant. With labels from 100,
  // full size at 300 and sizes 8 to 16, a scale of 200 gives 8 + 8 * 100 / 200 = 12, and 300 or
  // more gives 16. When the first scale is not below the second, the full size applies at once,
  // which also avoids a division by zero.
  if (ppd < fMaxLabelAt && fShowLabelAt < fMaxLabelAt)
    return fMinSizeOfLabel + int(std::lrint(double(fMaxSizeOfLabel - fMinSizeOfLabel) * (ppd - fShowLabelAt) /
                                            double(fMaxLabelAt - fShowLabelAt)));
  return fMaxSizeOfLabel;
}

void TSegmentLabelLayer::Draw(QImage& target, double left, double top)
{
  const TViewState state = MapState();
  // In the partial states the picture is left exactly as it is, so this must come before the
  // clearing.
  if (state == msPartiallyDirty || state == msPartiallyRendered)
    return;
  // Cleared before the visibility tests below, so a layer that is hidden or out of its zoom range
  // leaves an empty picture and not its former labels.
  ClearLayerPicture(target);
  if (!Zoom() || !fSegment || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  if (ppd < fShowLabelAt || !fVisible || fElements.empty())
    return;
  QFont font(fFontName);
  // Qt accepts only point sizes above zero, hence the lower limit of 1.
  font.setPointSize(std::max(LabelSizeAt(ppd), 1));
  font.setStyleStrategy(FontQualityStrategy(fFontQuality));
  // Each segment has its own lines: a smaller share of memory than the
  // level labels.
  if (!fLines)
    fLines = std::make_unique<THaloLineCache>(THaloLineCache::kBudget / 3);
  // The cache must be given the font and target before Line is asked for widths below; the metrics
  // use the same pair so that heights and widths agree.
  fLines->Use(font, target);
  const QFontMetrics metrics(font, &target);
  const int H = metrics.height();
  SetMapBox(target, left, top, ppd);
  // Offsets in pixels from the account's point down to the top of each line. With 5 account pixels
  // and a font height of 14, the lines start at 6, 21 and 36. They depend on the font height and
  // are set anew by each drawing.
  std::int32_t delta = fAccountPixels + 1;
  for (auto& element : fElements) {
    element->SetyDelta(delta);
    delta += H + 1;
  }

  // Every line's text and place (its top-left corner), computed once for
  // both passes.
  struct TPlaced {
    QString fText;
    int fX, fY;
    // Points into fElements, which must not change while this drawing runs.
    const TSegmentLabelElement* fElement;
  };
  std::vector<TPlaced> placed;
  const TGeoBox& box = MapBox();
  const double south = box.Minimum().Latitude(), north = box.Maximum().Latitude();
  const double west = box.Minimum().Longitude(), east = box.Maximum().Longitude();
  for (TAccount* a = fSegment->FirstAccount(); a; a = a->Next()) {
    // An account without a territory is still labelled; only a territory that is switched off
    // hides its accounts.
    const TTerritory* t = a->Territory();
    if (t && !t->Visible())
      continue;
    const double lat = a->Latitude(), lon = a->Longitude();
    // The account's point decides, with the box edges included, and not the extent of its text.
    if (lat < south || lat > north || lon < west || lon > east)
      continue;
    // Latitude is subtracted from the top edge because pixel rows count downwards while latitude
    // grows northwards.
    const int px = GeoToPixel(lon - left, ppd), py = GeoToPixel(top - lat, ppd);
    for (const auto& element : fElements) {
      QString text = element->FormattedLabel(*a);
      // Centres the line on the account: a width of 41 starts 20 pixels to the left. The width
      // must be taken before the text is moved into the list.
      const int x = px - fLines->Line(text).fWidth / 2;
      placed.push_back({std::move(text), x, py + element->yDelta(), element.get()});
    }
  }
  const QRgb stroke = LayerColor(fFontStrokeColor).rgb();
  if (HaloLineSupports(target)) {
    // All halos under all texts.
    if (fFontShowStroke)
      for (const TPlaced& p : placed)
        WriteHaloLine(target, fLines->Line(p.fText), p.fX, p.fY, stroke, stroke, THaloPart::hpHalo);
    for (const TPlaced& p : placed) {
      const QRgb color = LayerColor(p.fElement->Color()).rgb();
      WriteHaloLine(target, fLines->Line(p.fText), p.fX, p.fY, color, color, THaloPart::hpText);
    }
    return;
  }
  // A picture of another format gets the glyphs written.
  QPainter canvas(&target);
  canvas.setFont(font);
  canvas.setBrush(Qt::NoBrush);
  // The places hold the top of a line, but drawText expects the baseline, so the ascent is added
  // to reach the same position as the other path.
  const int ascent = canvas.fontMetrics().ascent();
  if (fFontShowStroke) {
    canvas.setPen(QColor(stroke));
    for (const TPlaced& p : placed)
      WriteHaloCopies(canvas, p.fText, p.fX, p.fY + ascent);
  }
  for (const TPlaced& p : placed) {
    canvas.setPen(LayerColor(p.fElement->Color()));
    canvas.drawText(p.fX, p.fY + ascent, p.fText);
  }
}

// Adapts the lines of one type to rearranged data columns: configuration holds, at each new
// position, the old index. With {2, 0}, a line on index 2 moves to 0, one on 0 moves to 1, and one
// on 1 is deleted. It must run once per change, as a second run would map the new indexes again.
void TSegmentLabelLayer::Configure(TSegmentLabelElementType type, const TDataDefinitionArray& configuration)
{
  bool changed = false;
  // Runs backwards because Delete shifts the elements behind i, which have already been handled.
  for (int i = Count() - 1; i >= 0; --i) {
    TSegmentLabelElement* element = fElements[std::size_t(i)].get();
    if (element->LabelType() != type)
      continue;
    const auto it = std::find(configuration.begin(), configuration.end(), element->Index());
    if (it == configuration.end())
      Delete(i);
    else
      element->SetIndex(std::int32_t(it - configuration.begin()));
    changed = true;
  }
  // A layer left without lines gets an account name line, but is hidden until it is made visible
  // again.
  if (fElements.empty()) {
    Add(std::make_unique<TSegmentLabelElement>(altName, Definition()));
    SetVisible(false);
  }
  if (changed)
    MarkDirty();
}

void TSegmentLabelLayer::ConfigureNumericData(TDataDefinition*, const TDataDefinitionArray& configuration)
{
  Configure(altNumericData, configuration);
}

void TSegmentLabelLayer::ConfigureTextData(TDataDefinition*, const TDataDefinitionArray& configuration)
{
  Configure(altTextData, configuration);
}

void TSegmentLabelLayer::Put(TBinaryWriter& stream) const
{
  // The order of the tied fields must match that in Get. The stroke settings and the font quality
  // are not among them, so Get leaves them unchanged.
  PutLabelRecord(stream,
                 std::tie(fFontName, fFontColor, fShowLabelAt, fMaxSizeOfLabel, fMinSizeOfLabel, fMaxLabelAt, fVisible),
                 Count());
  for (const auto& element : fElements)
    element->Put(stream);
}

void TSegmentLabelLayer::Get(TBinaryReader& stream)
{
  std::int32_t count = 0;
  std::tie(fFontName, fFontColor, fShowLabelAt, fMaxSizeOfLabel, fMinSizeOfLabel, fMaxLabelAt, fVisible) =
      GetLabelRecord(stream, "account label", count);
  // The old lines go only after the record's head has been read, which also supplies the number of
  // lines that follow.
  ClearElements();
  // Added first and read second, so that the stored colour replaces the one Add sets.
  for (std::int32_t i = 0; i < count; ++i)
    Add(std::make_unique<TSegmentLabelElement>(altName, Definition()))->Get(stream);
  MarkDirty();
}

void TSegmentLabelLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteBoolean(writer, fVisible, "Visible");
  JsonWriteInteger(writer, fShowLabelAt, "Show Label At");
  JsonWriteInteger(writer, fMaxLabelAt, "Maximum Size At");
  JsonWriteInteger(writer, fMaxSizeOfLabel, "Maximum Size");
  JsonWriteInteger(writer, fMinSizeOfLabel, "Minimum Size");
  JsonWriteString(writer, fFontName, "Font");
  JsonWriteInteger(writer, std::int32_t(fFontColor), "Font Color");
  JsonWriteBoolean(writer, fFontShowStroke, "Font Show Stroke");
  JsonWriteInteger(writer, std::int32_t(fFontStrokeColor), "Font Stroke Color");
  JsonWriteString(writer, FontQualityName(fFontQuality), "Font Quality");
  writer.Key("Elements");
  writer.StartArray();
  for (const auto& element : fElements)
    element->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TSegmentLabelLayer::ReadProperties(const TJsonValue& obj)
{
  ClearElements();
  JsonReadBoolean(obj, fVisible, "Visible", false);
  JsonReadInteger(obj, fShowLabelAt, "Show Label At");
  JsonReadInteger(obj, fMaxLabelAt, "Maximum Size At");
  JsonReadInteger(obj, fMaxSizeOfLabel, "Maximum Size");
  JsonReadInteger(obj, fMinSizeOfLabel, "Minimum Size");
  JsonReadString(obj, fFontName, "Font", QString());
  // Must be read before the elements below, because Add colours each new one with it.
  JsonReadColor(obj, fFontColor, "Font Color");
  JsonReadBoolean(obj, fFontShowStroke, "Font Show Stroke", true);
  JsonReadColor(obj, fFontStrokeColor, "Font Stroke Color");
  if (const TJsonValue* quality = JsonMember(obj, "Font Quality"))
    if (!FontQualityFromName(JsonValueAsString(*quality), fFontQuality))
      fFontQuality = fqDefault;
  if (const TJsonValue* elements = JsonReadArray(obj, "Elements")) {
    ClearElements();
    for (const TJsonValue& item : elements->GetArray()) {
      if (!item.IsObject())
        continue;
      // Entries that are not objects are skipped. The element starts as altID, which stays its
      // type when the entry names none.
      TSegmentLabelElement* element = Add(std::make_unique<TSegmentLabelElement>(altID, Definition()));
      element->ReadProperties(item);
    }
    // An array that yields no element still gives the layer one altID line.
    if (fElements.empty())
      Add(std::make_unique<TSegmentLabelElement>(altID, Definition()));
  }
  MarkDirty();
}

// --- TSegmentLabelLayerList ----------------------------------------------------

TSegmentLabelLayerList::TSegmentLabelLayerList(TSalesForceAlignment* alignment, TMapZoom* zoom)
    : TSegmentLayerItems(alignment, zoom)
{
  AddSegments();
}

TSegmentLabelLayerList::~TSegmentLabelLayerList() = default;

// Compares names exactly and returns the first match, or nullptr. An empty name finds the layer
// without a segment.
TSegmentLabelLayer* TSegmentLabelLayerList::GetLayer(const QString& segmentName) const
{
  for (const auto& layer : fItems)
    if (layer->SegmentName() == segmentName)
      return layer.get();
  return nullptr;
}

// Passes on the font name, colours, quality and stroke only; sizes, zoom limits and visibility
// stay with each layer.
void TSegmentLabelLayerList::CopyFontSettings(const TSegmentLabelLayer& source)
{
  // A copy: the source may be one of the layers.
  const QString fontName = source.FontName();
  const TColor fontColor = source.FontColor(), strokeColor = source.FontStrokeColor();
  const TFontQuality quality = source.FontQuality();
  const bool showStroke = source.FontShowStroke();
  for (const auto& layer : fItems) {
    layer->SetFontName(fontName);
    layer->SetFontColor(fontColor);
    layer->SetFontStrokeColor(strokeColor);
    layer->SetFontQuality(quality);
    layer->SetFontShowStroke(showStroke);
  }
}

void TSegmentLabelLayerList::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  for (const auto& layer : fItems)
    layer->ConfigureNumericData(sender, configuration);
}

void TSegmentLabelLayerList::ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  for (const auto& layer : fItems)
    layer->ConfigureTextData(sender, configuration);
}

void TSegmentLabelLayerList::SortIndex()
{
  // A layer without a segment counts as -1 and so comes before segments numbered from 0. The
  // stable sort keeps the order of layers with equal indexes.
  auto index = [](const auto& layer) { return layer->Segment() ? layer->Segment()->Index() : -1; };
  std::stable_sort(fItems.begin(), fItems.end(),
                   [&](const auto& a, const auto& b) { return index(a) < index(b); });
}

// Writes neither a count nor names, so Get needs the same number of layers in the same order.
void TSegmentLabelLayerList::Put(TBinaryWriter& stream) const
{
  for (const auto& layer : fItems)
    layer->Put(stream);
}

void TSegmentLabelLayerList::Get(TBinaryReader& stream)
{
  for (const auto& layer : fItems)
    layer->Get(stream);
}

void TSegmentLabelLayerList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  // The layer without a segment name gets a key of its own, since an empty name would make no
  // usable key in the list below, which skips it.
  if (const TSegmentLabelLayer* unassigned = GetLayer(QString())) {
    writer.Key("Unassigned Segment");
    unassigned->WriteProperties(writer);
  }
  writer.Key("Segment Label List");
  writer.StartObject();
  for (const auto& layer : fItems) {
    const QString name = layer->SegmentName();
    if (name.isEmpty())
      continue;
    writer.Key(name);
    layer->WriteProperties(writer);
  }
  writer.EndObject();
  writer.EndObject();
}

// Fills existing layers and creates none: a name without a layer is ignored, and a layer missing
// from the settings keeps its values. Since names do the matching, the order of the stored entries
// does not matter.
void TSegmentLabelLayerList::ReadProperties(const TJsonValue& obj)
{
  if (const TJsonValue* unassigned = JsonReadObject(obj, "Unassigned Segment"))
    if (TSegmentLabelLayer* layer = GetLayer(QString()))
      layer->ReadProperties(*unassigned);
  if (const TJsonValue* list = JsonReadObject(obj, "Segment Label List"))
    for (auto it = list->MemberBegin(); it != list->MemberEnd(); ++it) {
      if (!it->value.IsObject())
        continue;
      if (TSegmentLabelLayer* layer = GetLayer(JsonValueAsString(it->name)))
        layer->ReadProperties(it->value);
    }
  SortIndex();
}
