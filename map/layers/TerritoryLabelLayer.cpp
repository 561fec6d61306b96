/*
 * Supplies the territory side of the map labels: which territories are labelled, where a label
 * sits, what its lines say, and how the settings are stored. The overrides answer questions about
 * one territory at a time, while FormattedLabel turns one configured element into a line of text.
 * Territories without zip codes are placed by their own centre, the others by a part of their
 * shape. Put and Get must keep the same field order, since the stream holds no field names.
 */
#include "map/layers/TerritoryLabelLayer.h"

#include <cmath>

#include "geometry/GeoShape.h"
#include "model/CustomDistrict.h"
#include "model/Person.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Streams.h"

namespace {

// Indexed by the enum value, so the order must follow TTerritoryLabelElementType, and a new member
// needs its name at the same position.
const char* const kTypeNames[] = {"etID", "etName", "etRepID", "etRepName", "etDistrict", "etAccounts", "etData"};

}  // namespace

QString LabelElementTypeName(TTerritoryLabelElementType type)
{
  // There is no range check, so the type must be a member of the enumeration.
  return QString::fromLatin1(kTypeNames[int(type)]);
}

bool LabelElementTypeFromName(const QString& name, TTerritoryLabelElementType& type)
{
  // etData serves as the last member here; one added after it would not be found until this bound
  // moves. Without a match the caller's type stays unchanged.
  for (int i = 0; i <= etData; ++i)
    if (name == QLatin1String(kTypeNames[i])) {
      type = TTerritoryLabelElementType(i);
      return true;
    }
  return false;
}

bool IsAccountLine(TTerritoryLabelElementType type) { return type == etAccounts; }
bool IsDataLine(TTerritoryLabelElementType type) { return type == etData; }
bool IsCountedLine(TTerritoryLabelElementType type) { return type == etAccounts || type == etData; }

// A case that finds nothing leaves the value empty, and the caption is still applied. The
// territory must not be null.
QString TTerritoryLabelElement::FormattedLabel(TTerritory* territory) const
{
  QString value;
  switch (LabelType()) {
  case etID:
    value = territory->ID();
    break;
  case etName:
    value = territory->Name();
    break;
  case etRepID:
    if (territory->Rep())
      value = territory->Rep()->ID();
    break;
  case etRepName:
    if (territory->Rep())
      value = territory->Rep()->Name();
    break;
  case etDistrict:
    value = territory->District() ? territory->District()->Name() : QStringLiteral("Not Assigned");
    break;
  case etAccounts:
    // Index -1 stands for all accounts, 0 and up for one segment. With a segment length of 3,
    // indexes 0 to 2 give a count and 3 leaves the value empty.
    if (Index() == -1)
      value = FormatLabelCount(territory->Accounts().Count());
    else if (Index() >= 0 && Index() < territory->SegmentCountLength())
      value = FormatLabelCount(territory->GetSegmentCount(Index()));
    break;
  case etData:
    // Here -1 has no special meaning; it fails the range check like any other index outside the
    // columns.
    if (Index() >= 0 && Index() < territory->DataCount())
      value = FormatData(territory->GetData(Index()));
    break;
  }
  return WithCaption(value);
}

TTerritoryLabelLayer::TTerritoryLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom)
  : TLabelLayer(alignment, zoom, {30, 800, 12, 36, 0xFF0000}, etID, etID)
{
}

void TTerritoryLabelLayer::SetTerritoryColor(bool v) { StoreSetting(fTerritoryColor, v); }

std::span<TTerritory* const> TTerritoryLabelLayer::Objects() const
{
  // The span owns nothing, so it must not be kept across changes to the territory list.
  if (!fAlignment)
    return {};
  return fAlignment->Territory().List();
}

bool TTerritoryLabelLayer::ObjectVisible(TTerritory* object) const { return object->Visible(); }

// Returns false when the territory has no usable place, and then leaves the point untouched.
bool TTerritoryLabelLayer::PlacementPoint(TTerritory* object, TGeoPoint& at) const
{
  if (object->Zipcodes().Empty()) {
    if (object->Accounts().Empty())
      return false;
    const double latitude = object->CenterLatitude();
    const double longitude = object->CenterLongitude();
    // A product this close to zero counts as no centre: 40 and -75 give 3000 and pass, 0 and 0 do
    // not.
    if (std::abs(latitude * longitude) <= 1e-6)
      return false;
    // TGeoPoint takes the longitude first.
    at = TGeoPoint(longitude, latitude);
    return true;
  }
  const TGeoShape* shape = object->Shape();
  // The part number is kept apart from the shape, so it is checked against the current part count
  // before Part is called.
  const int k = object->LabelInPart();
  if (!shape || k < 0 || k >= shape->Count())
    return false;
  at = shape->Part(k).Center();
  return true;
}

TColor TTerritoryLabelLayer::ObjectColor(TTerritory* object) const { return object->Color(); }

void TTerritoryLabelLayer::PrepareObjects()
{
  // The returned value is dropped; the call is made for the work it does inside the territory. The
  // condition picks the visible territories for which PlacementPoint reads the centre.
  for (TTerritory* t : Objects())
    if (t->Visible() && t->Zipcodes().Empty() && !t->Accounts().Empty())
      t->CenterLatitude();
}

void TTerritoryLabelLayer::Put(TBinaryWriter& stream) const
{
  // The territory colour flag is not part of this record, so Get leaves it as it was.
  stream.WriteInt32(1);
  stream.WriteBool(fVisible);
  stream.WriteInt32(fShowLabelAt);
  stream.WriteInt32(fMaxLabelAt);
  stream.WriteInt32(fMinSizeOfLabel);
  stream.WriteInt32(fMaxSizeOfLabel);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(std::int32_t(fFontColor));
  // The count comes before the elements because Get sizes its loop by it.
  stream.WriteInt32(Count());
  for (const auto& e : fElements) {
    stream.WriteInt32(1);
    stream.WriteUInt8(std::uint8_t(e->LabelType()));
    stream.WriteInt32(e->Index());
    stream.WriteInt32(std::int32_t(e->Color()));
    StreamWriteString(stream, e->Caption());
  }
}

void TTerritoryLabelLayer::Get(TBinaryReader& stream)
{
  // The version is read to move the stream on; its value selects nothing.
  stream.ReadInt32("territory label version");
  fVisible = stream.ReadBool("territory label visibility");
  fShowLabelAt = stream.ReadInt32("territory label zoom");
  fMaxLabelAt = stream.ReadInt32("territory label largest zoom");
  fMinSizeOfLabel = stream.ReadInt32("territory label smallest size");
  fMaxSizeOfLabel = stream.ReadInt32("territory label largest size");
  fFontName = StreamReadString(stream);
  fFontColor = TColor(stream.ReadInt32("territory label font colour"));
  // Each element takes at least 17 bytes.
  const std::int32_t n = stream.ReadCount("territory label elements", 17);
  fElements.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    // The element is added with a provisional type and then filled in stream order. An unknown
    // type still has its remaining fields read, which keeps the next element aligned.
    TTerritoryLabelElement* e = Add(etID);
    stream.ReadInt32("territory label element version");
    const std::uint8_t type = stream.ReadUInt8("territory label element type");
    // A type outside the enumeration reads as the first member.
    e->SetLabelType(type <= etData ? TTerritoryLabelElementType(type) : etID);
    e->SetIndex(stream.ReadInt32("territory label element index"));
    e->SetColor(TColor(stream.ReadInt32("territory label element colour")));
    e->SetCaption(StreamReadString(stream));
  }
}
