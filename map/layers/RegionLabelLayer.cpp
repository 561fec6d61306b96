/*
 * Turns a region's properties into label text and supplies regions to the shared label layer. Line
 * kinds travel as names through a table indexed by the enum, and FormattedLabel turns one kind
 * plus an index into a captioned value. The layer class answers the base class's questions about
 * which regions exist, which are visible, where a label goes and in what colour. PrepareObjects
 * creates the shapes that the visibility loop and the area and compactness lines read.
 */
#include "map/layers/RegionLabelLayer.h"

#include <stdexcept>

#include "geometry/GeoShape.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"

namespace {

// Indexed by the numeric value of TRegionLabelElementType, so the entries must stay in enum order.
const char* const kTypeNames[] = {"retID",           "retName",           "retManagerID", "retManagerName",
                                  "retDistrictCount", "retTerritoryCount", "retArea",      "retCompactness",
                                  "retAccounts",      "retData"};

}  // namespace

QString LabelElementTypeName(TRegionLabelElementType type)
{
  return QString::fromLatin1(kTypeNames[int(type)]);
}

// Exact, case-sensitive match; an unknown name returns false and leaves type untouched.
bool LabelElementTypeFromName(const QString& name, TRegionLabelElementType& type)
{
  for (int i = 0; i <= retData; ++i)
    if (name == QLatin1String(kTypeNames[i])) {
      type = TRegionLabelElementType(i);
      return true;
    }
  return false;
}

bool IsAccountLine(TRegionLabelElementType type) { return type == retAccounts; }
bool IsDataLine(TRegionLabelElementType type) { return type == retData; }
bool IsCountedLine(TRegionLabelElementType type)
{
  return type == retDistrictCount || type == retAccounts || type == retData;
}

QString TRegionLabelElement::FormattedLabel(TRegion* region) const
{
  QString value;
  // A segment or column some territory does not hold gives an empty value.
  try {
    switch (LabelType()) {
    case retID:
      value = region->ID();
      break;
    case retName:
      value = region->Name();
      break;
    case retManagerID:
      if (region->Manager())
        value = region->Manager()->ID();
      break;
    case retManagerName:
      if (region->Manager())
        value = region->Manager()->Name();
      break;
    case retDistrictCount:
      value = FormatLabelCount(region->DistrictCount());
      break;
    case retTerritoryCount:
      value = FormatLabelCount(region->TerritoryCount());
      break;
    case retArea:
      // A region without a shape shows a formatted zero here, not an empty value.
      value = FormatLabelCount(region->Shape() ? region->Shape()->Area() : 0.0);
      break;
    case retCompactness:
      value = FormatLabelPercent(region->Shape() ? region->Shape()->Compactness() * 100 : 0.0);
      break;
    case retAccounts:
      // Index -1 asks for the total over the accounts, 0 and up for one segment; a lower index
      // leaves the value empty.
      if (Index() == -1)
        value = FormatLabelCount(region->TotalAccounts());
      else if (Index() >= 0)
        value = FormatLabelCount(region->GetSegmentCount(Index()));
      break;
    case retData:
      if (Index() >= 0)
        value = FormatData(region->GetData(Index()));
      break;
    }
  } catch (const std::out_of_range&) {
    value.clear();
  }
  // An empty value still passes through WithCaption, so a missing manager or segment does not skip
  // the caption step.
  return WithCaption(value);
}

TRegionLabelLayer::TRegionLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom)
  : TLabelLayer(alignment, zoom, {20, 600, 16, 144, 0x0080FF}, retDistrictCount, retName)
{
}

std::span<TRegion* const> TRegionLabelLayer::Objects() const
{
  if (!fAlignment)
    return {};
  return fAlignment->Region().List();
}

bool TRegionLabelLayer::ObjectVisible(TRegion* object) const { return object->Visible() != mltNone; }

bool TRegionLabelLayer::PlacementPoint(TRegion* object, TGeoPoint& at) const
{
  return LevelPlacementPoint(object, at);
}

TColor TRegionLabelLayer::ObjectColor(TRegion* object) const { return object->Color(); }

void TRegionLabelLayer::PrepareObjects()
{
  if (!fAlignment)
    return;
  // Shapes come first because the loop below tests them. For a visible region whose shape is
  // absent or empty, CenterLatitude is called with its result dropped.
  fAlignment->District().CreateShapes();
  fAlignment->Region().CreateShapes();
  for (TRegion* r : Objects())
    if (r->Visible() != mltNone && (!r->Shape() || r->Shape()->Count() == 0))
      r->CenterLatitude();
}
