// The stored forms of a map view: its legacy binary record and its members
// in the project's JSON.
#include "map/view/MapView.h"

#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The position matters: index 1 is the name for gctGeo and index 0 the name for gctUniform, in
// both writing and reading.
const char* const kCenterColorTypeNames[] = {"gctUniform", "gctGeo"};

// The "Show ..." members of the JSON object.
struct TShowMember {
  const char* fName;
  // A pointer to member, so one loop can fill the flags of whichever view is being read.
  bool TMapView::*fField;
};

// Each layer stored in the JSON object with its member name, in member order;
// a layer part that this build lacks is passed as null.
template <class TVisit>
void VisitStoredLayers(const TMapView& view, TVisit&& visit)
{
  // Writing and reading both pass through this list, which keeps their member names identical.
  // Renaming an entry here makes layers saved under the old name go unread.
  visit("Zip Code Layer", view.ZipcodeLayer());
  visit("Segment Layers", view.SegmentLayer());
  visit("Segment Labels", view.SegmentLabelLayer());
  visit("Territory Boundary Layer", view.TerritoryLayer());
  visit("Territory Labels", view.TerritoryLabelLayer());
  visit("District Boundary Layer", view.DistrictLayer());
  visit("District Labels", view.DistrictLabelLayer());
  visit("Region Boundary Layer", view.RegionLayer());
  visit("Region Labels", view.RegionLabelLayer());
  visit("Sales Rep Layer", view.RepLayer());
}

} // namespace

// Writes a purely positional record. An absent optional layer writes nothing and leaves no mark,
// so Get must run on a view with the same optional layers, or it will read the following fields
// from the wrong place. Any change of order here has to be made in Get too.
void TMapView::Put(TBinaryWriter& stream) const
{
  TCustomView::Put(stream);
  // The record version. Version 2 includes the segment label layer and the account label flag,
  // which Get expects only when the version is above 1.
  stream.WriteInt32(2);
  stream.WriteInt32(std::int32_t(fSeaColor));
  stream.WriteInt32(std::int32_t(fUnassignedColor));
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(fFontSize);
  fZipcodeLayer->Put(stream);
  fTerritoryLayer->Put(stream);
  if (fTerritoryLabelLayer)
    fTerritoryLabelLayer->Put(stream);
  if (fSegmentLayer)
    fSegmentLayer->Put(stream);
  if (fSegmentLabelLayer)
    fSegmentLabelLayer->Put(stream);
  stream.WriteBool(fShowAccountLabels);
  if (fRepLayer)
    fRepLayer->Put(stream);
  fDistrictLayer->Put(stream);
  if (fDistrictLabelLayer)
    fDistrictLabelLayer->Put(stream);
  if (fLegend)
    fLegend->Put(stream);
  // Get reads these flags back by position, so both lists must keep the same order. The region and
  // centre flags are not among them; WriteProperties stores those.
  for (bool flag : {fShowWorld, fShowRoads, fShowCities, fShowLocked, fShowStatic, fShowAccounts, fShowDistricts,
                    fShowTerritoryBoundary})
    stream.WriteBool(flag);
  // Static layers are stored as ids only. Their content stays with the master list, where Get
  // looks the ids up again.
  stream.WriteInt32(fStaticLayer->Count());
  for (int i = 0; i < fStaticLayer->Count(); ++i)
    StreamWriteString(stream, fStaticLayer->Items(i)->UniqueID());
}

void TMapView::Get(TBinaryReader& stream)
{
  TCustomView::Get(stream);
  const std::int32_t version = stream.ReadInt32("map view version");
  fSeaColor = TColor(stream.ReadInt32("sea colour"));
  fUnassignedColor = TColor(stream.ReadInt32("unassigned colour"));
  fFontName = StreamReadString(stream);
  fFontSize = stream.ReadInt32("font size");
  fZipcodeLayer->Get(stream);
  fTerritoryLayer->Get(stream);
  if (fTerritoryLabelLayer)
    fTerritoryLabelLayer->Get(stream);
  if (fSegmentLayer)
    fSegmentLayer->Get(stream);
  // A version 1 record has neither item, so the label layer and the flag keep their present
  // values. The flag is read even when the view has no segment label layer, because Put writes it
  // regardless.
  if (version > 1) {
    if (fSegmentLabelLayer)
      fSegmentLabelLayer->Get(stream);
    fShowAccountLabels = stream.ReadBool("show account labels");
  }
  if (fRepLayer)
    fRepLayer->Get(stream);
  fDistrictLayer->Get(stream);
  if (fDistrictLabelLayer)
    fDistrictLabelLayer->Get(stream);
  if (fLegend)
    fLegend->Get(stream);
  for (bool* flag : {&fShowWorld, &fShowRoads, &fShowCities, &fShowLocked, &fShowStatic, &fShowAccounts,
                     &fShowDistricts, &fShowTerritoryBoundary})
    *flag = stream.ReadBool("map view flag");
  // The stored list replaces the present one. Removing from the end keeps the remaining positions
  // valid.
  while (fStaticLayer->Count() > 0)
    fStaticLayer->Delete(fStaticLayer->Count() - 1);
  const std::int32_t count = stream.ReadCount("static layers", 4);
  for (std::int32_t i = 0; i < count; ++i) {
    // The id is read before the lookup and whether or not it is found, so the stream stays in
    // step. An id unknown to the master list is dropped: three stored ids with one unknown give
    // two layers.
    const QString id = StreamReadString(stream);
    if (TStaticLayer* layer = fMasterStaticLayer ? fMasterStaticLayer->Find(id) : nullptr)
      fStaticLayer->Add(layer);
  }
}

void TMapView::WriteProperties(TJsonWriter& writer) const
{
  TCustomView::WriteProperties(writer);
  JsonWriteBoolean(writer, fShowAccounts, "Show Accounts");
  JsonWriteBoolean(writer, fShowAccountLabels, "Show Account Labels");
  JsonWriteBoolean(writer, fShowBoundaries, "Show Boundaries");
  JsonWriteBoolean(writer, fShowTerritoryBoundary, "Show Territory Boundaries");
  JsonWriteBoolean(writer, fShowDistricts, "Show Districts");
  JsonWriteBoolean(writer, fShowRegions, "Show Regions");
  JsonWriteBoolean(writer, fShowLocked, "Show Locked");
  JsonWriteBoolean(writer, fShowWorld, "Show World");
  JsonWriteBoolean(writer, fShowStatic, "Show Static Layers");
  JsonWriteBoolean(writer, fShowRoads, "Show Roads");
  JsonWriteBoolean(writer, fShowCities, "Show Cities");
  JsonWriteBoolean(writer, fShowLabels, "Show Labels");
  JsonWriteBoolean(writer, fShowCenters, "Show Centers");
  JsonWriteBoolean(writer, fShowTerritoryCenters, "Show Territory Centers");
  JsonWriteBoolean(writer, fShowDistrictCenters, "Show District Centers");
  JsonWriteBoolean(writer, fShowRegionCenters, "Show Region Centers");
  // Any type other than gctGeo is stored under the uniform name, so the index stays within the two
  // names.
  JsonWriteString(writer, QString::fromLatin1(kCenterColorTypeNames[fCenterColorType == gctGeo ? 1 : 0]),
                  "Center Color Type");
  JsonWriteString(writer, fFontName, "Font");
  JsonWriteInteger(writer, fFontSize, "Font Size");
  // A layer part that this build lacks leaves its member out.
  VisitStoredLayers(*this, [&writer](const char* name, const auto* part) {
    // Key and object are written together or not at all, since a key without a value would break
    // the JSON.
    if (part) {
      writer.Key(name);
      part->WriteProperties(writer);
    }
  });
  // The array is written even when empty. On reading, an empty array clears the list, whereas a
  // missing one leaves it alone.
  writer.Key("Static Layers");
  writer.StartArray();
  for (int i = 0; i < fStaticLayer->Count(); ++i)
    writer.String(fStaticLayer->Items(i)->UniqueID());
  writer.EndArray();
}

// Reads the members and then pushes the results into the dependent layers. The flags have to come
// first, because the visible centres and the legend are derived from them.
void TMapView::ReadProperties(const TJsonValue& node)
{
  TCustomView::ReadProperties(node);
  static const TShowMember kShowMembers[] = {
      {"Show Accounts", &TMapView::fShowAccounts},
      {"Show Account Labels", &TMapView::fShowAccountLabels},
      {"Show Boundaries", &TMapView::fShowBoundaries},
      {"Show Territory Boundaries", &TMapView::fShowTerritoryBoundary},
      {"Show Districts", &TMapView::fShowDistricts},
      {"Show Regions", &TMapView::fShowRegions},
      {"Show Locked", &TMapView::fShowLocked},
      {"Show World", &TMapView::fShowWorld},
      {"Show Static Layers", &TMapView::fShowStatic},
      {"Show Roads", &TMapView::fShowRoads},
      {"Show Cities", &TMapView::fShowCities},
      {"Show Labels", &TMapView::fShowLabels},
      {"Show Centers", &TMapView::fShowCenters},
      {"Show Territory Centers", &TMapView::fShowTerritoryCenters},
      {"Show District Centers", &TMapView::fShowDistrictCenters},
      {"Show Region Centers", &TMapView::fShowRegionCenters},
  };
  // The names in the table must match those in WriteProperties; a flag added to just one of the
  // two is not restored.
  for (const TShowMember& member : kShowMembers)
    JsonReadBoolean(node, this->*member.fField, member.fName, false);

  QString colorType;
  JsonReadString(node, colorType, "Center Color Type", QString());
  // If no type name was read, the current colour type stays. Any name other than the one for
  // gctGeo selects gctUniform.
  if (!colorType.isEmpty()) {
    fCenterColorType = colorType == QLatin1String(kCenterColorTypeNames[1]) ? gctGeo : gctUniform;
    if (fGeoCentersLayer)
      fGeoCentersLayer->SetColorType(fCenterColorType);
  }

  // The set is rebuilt from the three level flags. Territory and region centres on with district
  // centres off gives cvTerritories and cvRegions.
  TCentersVisibleSet centers;
  if (fShowTerritoryCenters)
    centers.Include(cvTerritories);
  if (fShowDistrictCenters)
    centers.Include(cvDistricts);
  if (fShowRegionCenters)
    centers.Include(cvRegions);
  if (fGeoCentersLayer)
    fGeoCentersLayer->SetVisible(centers);
  // The legend also obeys the overall fShowCenters flag: when that is off it gets an empty set,
  // while the centres layer above still receives the full one.
  if (fLegend) {
    fLegend->SetDirty(true);
    fLegend->SetVisible(fShowCenters);
    fLegend->CentersLegend().SetCentersVisible(fShowCenters ? centers : TCentersVisibleSet());
  }

  JsonReadString(node, fFontName, "Font", QString());
  JsonReadInteger(node, fFontSize, "Font Size");

  // Each layer object present is read by its layer.
  VisitStoredLayers(*this, [&node](const char* name, auto* part) {
    // A layer keeps its present state when its object is missing, and an object is ignored when
    // the view has no such layer.
    if (const TJsonValue* object = JsonReadObject(node, name); object && part)
      part->ReadProperties(*object);
  });

  if (const TJsonValue* ids = JsonReadArray(node, "Static Layers")) {
    while (fStaticLayer->Count() > 0)
      fStaticLayer->Delete(fStaticLayer->Count() - 1);
    for (const TJsonValue& id : ids->GetArray()) {
      // Entries that are not strings are skipped, so one bad entry does not lose the remaining
      // ids.
      if (!id.IsString())
        continue;
      TStaticLayer* layer = fMasterStaticLayer ? fMasterStaticLayer->Find(JsonValueAsString(id)) : nullptr;
      // A repeated id adds its layer once, at its first position.
      if (layer && fStaticLayer->IndexOf(layer) < 0)
        fStaticLayer->Add(layer);
    }
  }
}
