/*
 * Keeps a district's ordered list of territories and derives its totals, lock and visibility
 * states, merged shape and centre from them. Whichever way a territory enters, leaves or moves,
 * the change ends in TerritoryNotify, which marks the shape dirty and the centre invalid. GetShape
 * and the centre getters then recompute on the next request, while sums and counts are worked out
 * afresh on each call. The list holds plain pointers, so a territory must leave it before being
 * destroyed.
 */
#include "model/District.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/CustomRegion.h"
#include "model/Person.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"

TDistrict::TDistrict(const QString& id) : TCustomDistrict(id) {}

TDistrict::~TDistrict() = default;

void TDistrict::TerritoryNotify()
{
  SetDirtyShape(true);
  InvalidateCenter();
}

void TDistrict::TerritoryJoined(TTerritory& territory)
{
  // A territory may already be here through LinkTerritory; a second entry would count it twice in
  // the sums, the area and the centre mean.
  if (std::find(fTerritory.begin(), fTerritory.end(), &territory) != fTerritory.end())
    return;
  fTerritory.push_back(&territory);
  TerritoryNotify();
}

void TDistrict::TerritoryLeft(TTerritory& territory) { RemoveTerritory(&territory); }

void TDistrict::LinkTerritory(TTerritory* territory)
{
  fTerritory.push_back(territory);
  TerritoryNotify();
}

bool TDistrict::RemoveTerritory(TTerritory* territory)
{
  const auto it = std::find(fTerritory.begin(), fTerritory.end(), territory);
  if (it == fTerritory.end())
    return false;
  fTerritory.erase(it);
  TerritoryNotify();
  return true;
}

void TDistrict::MoveTerritory(TTerritory* territory, std::size_t index)
{
  if (MoveMember(fTerritory, territory, index))
    TerritoryNotify();
}

void TDistrict::SetManager(TCustomRep* value)
{
  if (value == fManager)
    return;
  // The casts require every manager to be a TSalesRep. fManager is changed before either
  // SetDistrict call, so a nested SetManager with the same value stops at the test above.
  auto* old = static_cast<TSalesRep*>(fManager);
  fManager = value;
  // The old manager is detached only while still pointing here; one already moved to another
  // district keeps that link.
  if (old && old->District() == this)
    old->SetDistrict(nullptr);
  if (value)
    static_cast<TSalesRep*>(value)->SetDistrict(this);
  if (Region())
    Region()->InvalidateCenter();
}

QString TDistrict::ManagerName() const
{
  if (fManager)
    return fManager->Name();
  return QStringLiteral("Open");
}

void TDistrict::SetCenterType(TCenterType value)
{
  if (value == fCenterType)
    return;
  fCenterType = value;
  fValidCenter = false;
}

void TDistrict::InvalidateCenter()
{
  fValidCenter = false;
  if (Region())
    Region()->InvalidateCenter();
}

double TDistrict::CenterLatitude()
{
  // Either getter fills both coordinates, so the second one called finds them ready. The flag is
  // set even when no centre was found, which caches (0, 0) instead of repeating the search.
  if (!fValidCenter) {
    CalculateCenter(fCenterType);
    fValidCenter = true;
  }
  return fCenterLatitude;
}

double TDistrict::CenterLongitude()
{
  if (!fValidCenter) {
    CalculateCenter(fCenterType);
    fValidCenter = true;
  }
  return fCenterLongitude;
}

void TDistrict::CalculateCenter(TCenterType type)
{
  fCenterLatitude = 0;
  fCenterLongitude = 0;
  double latitude = 0, longitude = 0;
  std::int32_t count = 0;
  auto add = [&](double lat, double lon) {
    latitude += lat;
    longitude += lon;
    ++count;
  };
  for (TTerritory* t : fTerritory) {
    // Any other centre type leaves the loop at the first territory, so the result stays (0, 0).
    if (type != ctTerritories && type != ctPeople)
      break;
    // A representative counts only with a location of its own; otherwise the
    // territory's centre stands in.
    if (type == ctPeople && t->Rep() && CenterPresent(t->Rep()->Latitude(), t->Rep()->Longitude())) {
      add(t->Rep()->Latitude(), t->Rep()->Longitude());
      continue;
    }
    // Absent centres are left out of the divisor as well as the sum: (40, -90), (42, -94) and (0,
    // 0) give (41, -92).
    const double lat = t->CenterLatitude(), lon = t->CenterLongitude();
    if (CenterPresent(lat, lon))
      add(lat, lon);
  }
  if (count > 0) {
    fCenterLatitude = latitude / count;
    fCenterLongitude = longitude / count;
  }
}

// Longitude comes before latitude here, the reverse of ZipcodeAtCenter; both are doubles, so
// swapped arguments would still compile.
void FindTerritoriesCenter(const TSimpleTerritoryList& territories, double& longitude, double& latitude)
{
  double sumLat = 0, sumLon = 0;
  std::int32_t count = 0;
  for (TTerritory* t : territories) {
    const double lat = t->CenterLatitude(), lon = t->CenterLongitude();
    if (CenterPresent(lat, lon)) {
      sumLat += lat;
      sumLon += lon;
      ++count;
    }
  }
  // The second test looks at the sums rather than at each centre: latitudes 10 and -10 add up to 0
  // and give (0, 0), though both were present.
  if (count == 0 || std::fabs(sumLat * sumLon) <= 1e-6) {
    longitude = 0;
    latitude = 0;
    return;
  }
  latitude = sumLat / count;
  longitude = sumLon / count;
}

void TDistrict::FindCenter(double& longitude, double& latitude) const
{
  FindTerritoriesCenter(fTerritory, longitude, latitude);
}

TZipcode* ZipcodeAtCenter(const TSimpleTerritoryList& territories, double latitude, double longitude)
{
  if (!CenterPresent(latitude, longitude))
    return nullptr;
  TZipcode* nearest = nullptr;
  double best = 1e30;
  for (TTerritory* t : territories)
    for (TZipcode* z : t->Zipcodes()) {
      // A zip code whose shape holds the point ends the search at once, even if an earlier one lay
      // nearer by location. Point zip codes and those without a shape compete by distance alone.
      if (!z->IsPoint() && z->Shape() && z->Shape()->IsPointInShape(latitude, longitude))
        return z;
      const double d = z->Location().Distance2(latitude, longitude);
      if (d < best) {
        best = d;
        nearest = z;
      }
    }
  return nearest;
}

TZipcode* TDistrict::Center()
{
  const double latitude = CenterLatitude(), longitude = CenterLongitude();
  return ZipcodeAtCenter(fTerritory, latitude, longitude);
}

std::int64_t TDistrict::TerritoryPointCount() const
{
  std::int64_t points = 0;
  for (TTerritory* t : fTerritory)
    if (const TGeoShape* shape = t->Shape())
      for (int p = 0; p < shape->Count(); ++p)
        points += shape->Part(p).PointCount();
  return points;
}

void TDistrict::CreateShape()
{
  if (!DirtyShape())
    return;
  SetShape(nullptr);
  TGeoShapeList list;
  double latitude = 0, longitude = 0;
  std::int32_t points = 0;
  for (TTerritory* t : fTerritory) {
    const TGeoShape* shape = t->Shape();
    // Territories without parts matter only when no territory has any: points at (40, -90) and
    // (42, -92) become one point at (41, -91), but a single real outline beside them makes the
    // merge ignore both.
    if (shape->Count() > 0) {
      list.Add(shape);
    } else {
      latitude += shape->Center().Latitude();
      longitude += shape->Center().Longitude();
      ++points;
    }
  }
  // Testing points first avoids dividing by zero for a district without territories, which gets a
  // point at (0, 0).
  if (list.Count() == 0)
    SetShape(points > 0 ? std::make_unique<TGeoShape>(latitude / points, longitude / points)
                        : std::make_unique<TGeoShape>(0.0, 0.0));
  else
    SetShape(TGeoShape::Merge(list, false));
  SetDirtyShapeField(false);
}

TGeoShape* TDistrict::GetShape()
{
  if (DirtyShape())
    CreateShape();
  return ShapeField();
}

double TDistrict::Area() const
{
  double area = 0;
  for (TTerritory* t : fTerritory)
    area += t->Area();
  return area;
}

TGeoBox& TDistrict::AccountBox()
{
  if (!fAccountBox)
    fAccountBox = std::make_unique<TGeoBox>();
  // The same box object is refilled on each call, so a reference held by a caller changes with the
  // next call.
  fAccountBox->Reset();
  for (TTerritory* t : fTerritory)
    fAccountBox->Add(t->AccountBox());
  return *fAccountBox;
}

bool TDistrict::SameAssignments(const TDistrict& district) const
{
  // Order is ignored. Equal sizes plus a one-way search prove equal sets only while neither list
  // holds a territory twice.
  if (fManager != district.fManager || fTerritory.size() != district.fTerritory.size())
    return false;
  for (TTerritory* t : fTerritory)
    if (std::find(district.fTerritory.begin(), district.fTerritory.end(), t) == district.fTerritory.end())
      return false;
  return true;
}

double TDistrict::GetData(std::int32_t index) const
{
  double sum = 0;
  for (TTerritory* t : fTerritory)
    sum += t->GetData(index);
  return sum;
}

std::int32_t TDistrict::GetSegmentCount(std::int32_t index) const
{
  std::int32_t sum = 0;
  for (TTerritory* t : fTerritory)
    sum += t->GetSegmentCount(index);
  return sum;
}

std::int32_t TDistrict::TotalAccounts() const
{
  std::int32_t sum = 0;
  for (TTerritory* t : fTerritory)
    sum += t->Accounts().Count();
  return sum;
}

TManagementLevelToggleState TDistrict::GetLocked() const
{
  const auto locked = std::count_if(fTerritory.begin(), fTerritory.end(), [](TTerritory* t) { return t->Locked(); });
  return ToggleStateOfFlags(TerritoryCount(), std::int32_t(locked));
}

TManagementLevelToggleState TDistrict::GetVisible() const
{
  const auto visible = std::count_if(fTerritory.begin(), fTerritory.end(), [](TTerritory* t) { return t->Visible(); });
  return ToggleStateOfFlags(TerritoryCount(), std::int32_t(visible));
}

void TDistrict::DoSetLocked(TManagementLevelToggleState value)
{
  // A mixed state does not say which territories to change, so it changes none.
  if (value == mltSome)
    return;
  for (TTerritory* t : fTerritory)
    t->SetLocked(value == mltAll);
}

void TDistrict::DoSetVisible(TManagementLevelToggleState value)
{
  if (value == mltSome)
    return;
  for (TTerritory* t : fTerritory)
    t->SetVisible(value == mltAll);
}

void TDistrict::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TCustomDistrict::WriteProperties(writer);
  writer.Key("Assigned Territories");
  writer.StartArray();
  for (TTerritory* t : fTerritory)
    writer.String(t->ID());
  writer.EndArray();
  writer.EndObject();
}

void TDistrict::ReadProperties(const TJsonValue& node, const QHash<QString, TTerritory*>& territoryLookup)
{
  TCustomDistrict::ReadProperties(node);
  const TJsonValue* assigned = JsonReadArray(node, "Assigned Territories");
  if (!assigned)
    return;
  // Entries that are not strings and IDs missing from the lookup are skipped: with only T1 known,
  // ["T1", 7, "T9"] assigns T1. The territories must therefore be in the lookup before this runs.
  for (const TJsonValue& element : assigned->GetArray()) {
    if (!element.IsString())
      continue;
    if (TTerritory* t = territoryLookup.value(JsonValueAsString(element), nullptr))
      t->SetDistrict(this);
  }
}

void TDistrict::WriteBasicProperties(TJsonWriter& writer) const
{
  WriteBasicLevelAttributes(writer, Name(), ID(), Color(), TextColor(), LabelInPart());
}

void TDistrict::ReadBasicProperties(const TJsonValue& node)
{
  TBasicLevelAttributes a = ReadBasicLevelAttributes(node, LabelInPart());
  SetName(a.fName);
  SetID(a.fID);
  SetColor(a.fColor);
  SetTextColor(a.fTextColor);
  SetLabelInPart(a.fLabelInPart);
}

bool TDistrict::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }
