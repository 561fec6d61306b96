/*
 * Implements the part of a region that does not depend on its districts: the display attributes,
 * the stored shape with its dirty flag and the JSON form, plus the JSON form of the region table's
 * column widths. The district callbacks do nothing here; a derived class overrides them to keep
 * its list.
 */
#include "model/CustomRegion.h"

#include "support/JsonHelpers.h"

TCustomRegion::TCustomRegion(const QString& id)
    : fName(id), fShape(std::make_unique<TGeoShape>()), fID(id)
{
}

TCustomRegion::~TCustomRegion() = default;

void TCustomRegion::SetColor(TColor value)
{
  if (value == fColor)
    return;
  fColor = value;
  fTextColor = TextColorForFill(value);
}

QString TCustomRegion::FullName() const { return LevelFullName(fName, fID); }

// The fields are copied directly, because SetColor would recompute the text colour and lose one
// that was set by hand. ID and index stay.
void TCustomRegion::CopyAttributes(const TCustomRegion& region)
{
  fName = region.fName;
  fColor = region.fColor;
  fTextColor = region.fTextColor;
  fLabelInPart = region.fLabelInPart;
}

void TCustomRegion::RemoveGeography()
{
  // SetShape can store null, hence the test.
  if (fShape)
    fShape->Clear();
  SetDirtyShape(true);
}

void TCustomRegion::WriteProperties(TJsonWriter& writer) const
{
  WriteLevelAttributes(writer, fName, fID, fColor, fTextColor, fLabelInPart);
}

void TCustomRegion::ReadProperties(const TJsonValue& node)
{
  ReadLevelAttributes(node, {fName, fID, fColor, fTextColor, fLabelInPart});
}

void TCustomRegion::DistrictJoined(TCustomDistrict&) {}

void TCustomRegion::DistrictLeft(TCustomDistrict&) {}

void TCustomRegion::InvalidateCenter() {}

// Opens and closes its own object, unlike TCustomRegion::WriteProperties, which writes into the
// caller's.
void TRegionColumnWidth::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, fID, "ID");
  JsonWriteInteger(writer, fName, "Name");
  JsonWriteInteger(writer, fManager, "Manager");
  JsonWriteInteger(writer, fTerritoryCount, "Territory Count");
  JsonWriteInteger(writer, fDistrictCount, "District Count");
  writer.EndObject();
}

void TRegionColumnWidth::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, fID, "ID");
  JsonReadInteger(node, fName, "Name");
  JsonReadInteger(node, fManager, "Manager");
  JsonReadInteger(node, fTerritoryCount, "Territory Count");
  JsonReadInteger(node, fDistrictCount, "District Count");
}
