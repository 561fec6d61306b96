/*
 * Turns a district's data into label text and supplies the shared label layer with what it needs
 * to know about districts: their list, which of them show, where a label goes and in what colour.
 * PrepareObjects is where shapes and missing centres get created, ahead of their use for
 * placement. The elements in fElements define the label's lines, and Put and Get carry them and
 * the layer's settings through the binary stream in matching order.
 */
#include "map/layers/DistrictLabelLayer.h"

#include <cmath>
#include <stdexcept>
#include <tuple>

#include "geometry/GeoShape.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "map/layers/LabelRecord.h"
#include "model/SalesForceAlignment.h"
#include "support/Streams.h"

namespace {

// Indexed by the enumeration's value, so the names must stay in the order of
// TDistrictLabelElementType.
const char* const kTypeNames[] = {"detID",           "detName",     "detManagerID", "detManagerName",
                                  "detTerritoryCount", "detAccounts", "detData"};

}  // namespace

QString LabelElementTypeName(TDistrictLabelElementType type)
{
  return QString::fromLatin1(kTypeNames[int(type)]);
}

// Writes type only on a match; an unknown name leaves the caller's value as it was.
bool LabelElementTypeFromName(const QString& name, TDistrictLabelElementType& type)
{
  for (int i = 0; i <= detData; ++i)
    if (name == QLatin1String(kTypeNames[i])) {
      type = TDistrictLabelElementType(i);
      return true;
    }
  return false;
}

bool IsAccountLine(TDistrictLabelElementType type) { return type == detAccounts; }
bool IsDataLine(TDistrictLabelElementType type) { return type == detData; }
bool IsCountedLine(TDistrictLabelElementType type)
{
  return type == detTerritoryCount || type == detAccounts || type == detData;
}

QString TDistrictLabelElement::FormattedLabel(TDistrict* district) const
{
  QString value;
  // A segment or column some territory does not hold gives an empty value.
  try {
    switch (LabelType()) {
    case detID:
      value = district->ID();
      break;
    case detName:
      value = district->Name();
      break;
    case detManagerID:
      if (district->Manager())
        value = district->Manager()->ID();
      break;
    case detManagerName:
      if (district->Manager())
        value = district->Manager()->Name();
      break;
    case detTerritoryCount:
      value = FormatLabelCount(district->TerritoryCount());
      break;
    case detAccounts:
      // Index -1 selects the total and 0 or more a single segment; anything lower leaves the value
      // empty.
      if (Index() == -1)
        value = FormatLabelCount(district->TotalAccounts());
      else if (Index() >= 0)
        value = FormatLabelCount(district->GetSegmentCount(Index()));
      break;
    case detData:
      if (Index() >= 0)
        value = FormatData(district->GetData(Index()));
      break;
    }
  } catch (const std::out_of_range&) {
    // The caption step below still runs, now with an empty value.
    value.clear();
  }
  return WithCaption(value);
}

TDistrictLabelLayer::TDistrictLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom)
  : TLabelLayer(alignment, zoom, {20, 600, 14, 96, 0x0000CC}, detTerritoryCount, detName)
{
}

std::span<TDistrict* const> TDistrictLabelLayer::Objects() const
{
  if (!fAlignment)
    return {};
  return fAlignment->District().List();
}

bool TDistrictLabelLayer::ObjectVisible(TDistrict* object) const { return object->Visible() != mltNone; }

bool TDistrictLabelLayer::PlacementPoint(TDistrict* object, TGeoPoint& at) const
{
  return LevelPlacementPoint(object, at);
}

TColor TDistrictLabelLayer::ObjectColor(TDistrict* object) const { return object->Color(); }

void TDistrictLabelLayer::PrepareObjects()
{
  if (!fAlignment)
    return;
  // Shapes come first because the loop tests them: a visible district whose shape is missing or
  // has no parts falls back on its own centre. The value CenterLatitude returns is dropped; the
  // call is made so that the centre is computed here.
  fAlignment->District().CreateShapes();
  for (TDistrict* d : Objects())
    if (d->Visible() != mltNone && (!d->Shape() || d->Shape()->Count() == 0))
      d->CenterLatitude();
}

void TDistrictLabelLayer::Put(TBinaryWriter& stream) const
{
  // This tuple must list the same fields in the same order as the one in Get, or settings would
  // load into the wrong members.
  PutLabelRecord(stream,
                 std::tie(fFontName, fFontColor, fShowLabelAt, fMaxSizeOfLabel, fMinSizeOfLabel, fMaxLabelAt, fVisible),
                 Count());
  for (const auto& e : fElements)
    PutLabelLine(stream, {e->Color(), e->Caption(), e->Index(), std::int32_t(e->LabelType())});
}

void TDistrictLabelLayer::Get(TBinaryReader& stream)
{
  std::int32_t n = 0;
  std::tie(fFontName, fFontColor, fShowLabelAt, fMaxSizeOfLabel, fMinSizeOfLabel, fMaxLabelAt, fVisible) =
      GetLabelRecord(stream, "district label", n);
  fElements.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    // The type given here is a placeholder, replaced once the line has been read.
    TDistrictLabelElement* e = Add(detName);
    const TLabelLineRecord line = GetLabelLine(stream, "district label");
    e->SetColor(line.fColor);
    e->SetCaption(line.fCaption);
    e->SetIndex(line.fIndex);
    // The type is the field's low byte; one outside the enumeration reads as
    // the first member.
    const std::uint8_t type = std::uint8_t(line.fType & 0xFF);
    // For example, a field of 0x0102 has low byte 2 and gives detManagerID, while 0x0107 has low
    // byte 7, past detData at 6, and gives detID.
    e->SetLabelType(type <= detData ? TDistrictLabelElementType(type) : detID);
  }
}
