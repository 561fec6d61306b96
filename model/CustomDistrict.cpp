/*
 * Implements the part of a district that needs no knowledge of its territories: the link to its
 * region, the display attributes, the stored shape with its dirty flag, and the binary and JSON
 * forms. Changes travel upwards: a district tells its region when it joins, leaves or gets a dirty
 * shape. The binary record holds no shape, so a district read from one is marked dirty.
 */
#include "model/CustomDistrict.h"

#include "model/CustomRegion.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TCustomDistrict::TCustomDistrict(const QString& id)
    : fID(id), fName(id), fShape(std::make_unique<TGeoShape>())
{
}

TCustomDistrict::~TCustomDistrict() = default;

// The field changes before either region is told, so both callbacks already see the new Region().
// The old region is told before the new one; null just detaches the district.
void TCustomDistrict::SetRegion(TCustomRegion* value)
{
  if (value == fRegion)
    return;
  TCustomRegion* old = fRegion;
  fRegion = value;
  if (old)
    old->DistrictLeft(*this);
  if (value)
    value->DistrictJoined(*this);
}

// The early return also keeps a text colour chosen through SetTextColor. A real change overwrites
// it, so a custom text colour has to be set last.
void TCustomDistrict::SetColor(TColor value)
{
  if (value == fColor)
    return;
  fColor = value;
  fTextColor = TextColorForFill(value);
}

// Only true travels up: one clean district does not prove that the region's shape is up to date.
void TCustomDistrict::SetDirtyShape(bool value)
{
  SetDirtyShapeField(value);
  if (value && fRegion)
    fRegion->SetDirtyShape(true);
}

void TCustomDistrict::TerritoryJoined(TTerritory&) {}

void TCustomDistrict::TerritoryLeft(TTerritory&) {}

void TCustomDistrict::InvalidateCenter() {}

QString TCustomDistrict::FullName() const { return LevelFullName(fName, fID); }

void TCustomDistrict::CopyAttributes(const TCustomDistrict& district)
{
  fName = district.fName;
  fColor = district.fColor;
  fTextColor = district.fTextColor;
  fLabelInPart = district.fLabelInPart;
}

bool TCustomDistrict::SameAttributes(const TCustomDistrict& district) const
{
  return fName == district.fName && fColor == district.fColor && fTextColor == district.fTextColor;
}

// The box widened by radius rejects far points before the costlier shape test. A point outside the
// shape is then measured against the centre, not the nearest edge: with radius 5, offsets of 3 and
// 4 degrees give 9 + 16 = 25, which still matches.
bool TCustomDistrict::InRadius(const TGeoPoint& point, double radius)
{
  const TGeoShape* shape = GetShape();
  if (!shape || shape->Count() == 0)
    return false;
  const TGeoBox& box = shape->Box();
  const double lat = point.Latitude(), lon = point.Longitude();
  if (box.Minimum().Latitude() > lat + radius || lat - radius > box.Maximum().Latitude() ||
      box.Minimum().Longitude() > lon + radius || lon - radius > box.Maximum().Longitude())
    return false;
  if (shape->IsPointInShape(lat, lon))
    return true;
  const double dLat = lat - shape->Center().Latitude(), dLon = lon - shape->Center().Longitude();
  return dLat * dLat + dLon * dLon <= radius * radius;
}

void TCustomDistrict::RemoveGeography()
{
  if (fShape)
    fShape->Clear();
  SetDirtyShapeField(true);
}

void TCustomDistrict::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(2);
  StreamWriteString(stream, fName);
  stream.WriteInt32(std::int32_t(fColor));
  stream.WriteInt32(std::int32_t(fTextColor));
  stream.WriteInt32(fIndex);
  stream.WriteInt32(fLabelInPart);
}

void TCustomDistrict::Get(TBinaryReader& stream)
{
  const std::int32_t version = stream.ReadInt32("district record version");
  fName = StreamReadString(stream);
  fColor = TColor(stream.ReadInt32("district colour"));
  fTextColor = TColor(stream.ReadInt32("district text colour"));
  fIndex = stream.ReadInt32("district index");
  // For a version 1 record reading stops at the index, and the label part keeps its current value.
  if (version >= 2)
    fLabelInPart = stream.ReadInt32("district label part");
  fID = fName;
  fTagValue = 0;
  fChecked = false;
  SetDirtyShape(true);
}

void TCustomDistrict::WriteProperties(TJsonWriter& writer) const
{
  WriteLevelAttributes(writer, fName, fID, fColor, fTextColor, fLabelInPart);
}

void TCustomDistrict::ReadProperties(const TJsonValue& node)
{
  ReadLevelAttributes(node, {fName, fID, fColor, fTextColor, fLabelInPart});
}

bool TCustomDistrict::Integrity() const { return fShape != nullptr; }

void TDistrictColumnWidth::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(fName);
  stream.WriteInt32(fManager);
  stream.WriteInt32(fTerritoryCount);
}

// The record carries no ID width, so fID keeps its value here.
void TDistrictColumnWidth::Get(TBinaryReader& stream)
{
  stream.ReadInt32("district column widths version");
  fName = stream.ReadInt32("district name column width");
  fManager = stream.ReadInt32("district manager column width");
  fTerritoryCount = stream.ReadInt32("district territory count column width");
}

void TDistrictColumnWidth::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, fID, "ID");
  JsonWriteInteger(writer, fName, "Name");
  JsonWriteInteger(writer, fManager, "Manager");
  JsonWriteInteger(writer, fTerritoryCount, "Territory Count");
  writer.EndObject();
}

void TDistrictColumnWidth::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, fID, "ID");
  JsonReadInteger(node, fName, "Name");
  JsonReadInteger(node, fManager, "Manager");
  JsonReadInteger(node, fTerritoryCount, "Territory Count");
}
