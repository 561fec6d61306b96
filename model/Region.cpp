/*
 * Models a region as a set of districts and keeps the ordered, owning list of regions. Totals are
 * summed from the districts on request, while the shape and the centre are cached and rebuilt when
 * next asked for after a change of districts has marked them stale. Links run both ways: a
 * district or manager is attached through its own SetRegion, and the region's side is brought into
 * step by DistrictJoined, DistrictLeft and SetManager. The list adds what regions share, namely
 * the palette, the centre criteria and the wording, and passes a changed centre type on to each
 * region. When reading, the districts must exist already, since regions find them by ID.
 */
#include "model/Region.h"

#include <algorithm>
#include <stdexcept>

#include "model/ColorPalette.h"
#include "model/ParallelLoop.h"
#include "model/Person.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"

TRegion::TRegion(const QString& id) : TCustomRegion(id) {}

TRegion::~TRegion() = default;

void TRegion::DistrictsNotify()
{
  SetDirtyShape(true);
  fValidCenter = false;
}

void TRegion::DistrictJoined(TCustomDistrict& district)
{
  // The cast is unchecked, so whatever joins must really be a TDistrict. A district already
  // present changes nothing and leaves the cached shape and centre valid.
  auto* d = static_cast<TDistrict*>(&district);
  if (std::find(fDistricts.begin(), fDistricts.end(), d) != fDistricts.end())
    return;
  fDistricts.push_back(d);
  DistrictsNotify();
}

void TRegion::DistrictLeft(TCustomDistrict& district)
{
  const auto it = std::find(fDistricts.begin(), fDistricts.end(), static_cast<TDistrict*>(&district));
  if (it == fDistricts.end())
    return;
  fDistricts.erase(it);
  DistrictsNotify();
}

// The region does not append the district itself; the district's own SetRegion is the single way
// in, so that both sides of the link change together.
void TRegion::AddDistrict(TDistrict* district) { district->SetRegion(this); }

void TRegion::MoveDistrict(TDistrict* district, std::size_t index)
{
  // The order of the districts counts as a change too, but only when MoveMember reports that it
  // moved something.
  if (MoveMember(fDistricts, district, index))
    DistrictsNotify();
}

bool TRegion::RemoveDistrict(TDistrict* district)
{
  if (std::find(fDistricts.begin(), fDistricts.end(), district) == fDistricts.end())
    return false;
  // Normally the district drops its link itself. If it already points to another region, clearing
  // that link would tear it out of there, so only this region's entry is removed.
  if (district->Region() == this)
    district->SetRegion(nullptr);
  else
    DistrictLeft(*district);
  return true;
}

void TRegion::SetManager(TCustomRep* value)
{
  if (value == fManager)
    return;
  auto* old = static_cast<TSalesRep*>(fManager);
  // The new manager is stored before either person is told. A call back into SetManager with the
  // same value then ends at the test above instead of going round in circles.
  fManager = value;
  // The former manager is released only while still assigned here; one who has already moved to
  // another region keeps that assignment.
  if (old && old->Region() == this)
    old->SetRegion(nullptr);
  if (value)
    static_cast<TSalesRep*>(value)->SetRegion(this);
}

QString TRegion::ManagerName() const
{
  if (fManager)
    return fManager->Name();
  return QStringLiteral("Open");
}

void TRegion::SetCenterType(TCenterType value)
{
  if (value == fCenterType)
    return;
  fCenterType = value;
  fValidCenter = false;
}

double TRegion::CenterLatitude()
{
  // Both coordinates are worked out in one go and share one flag, so asking for either of them
  // refreshes the other as well.
  if (!fValidCenter) {
    CalculateCenter(fCenterType);
    fValidCenter = true;
  }
  return fCenterLatitude;
}

double TRegion::CenterLongitude()
{
  if (!fValidCenter) {
    CalculateCenter(fCenterType);
    fValidCenter = true;
  }
  return fCenterLongitude;
}

void TRegion::CalculateCenter(TCenterType type)
{
  // Zero for both coordinates is the result for other centre types, for a region without districts
  // and when no district has a location.
  fCenterLatitude = 0;
  fCenterLongitude = 0;
  if (type != ctDistricts && type != ctPeople)
    return;
  double latitude = 0, longitude = 0;
  std::int32_t count = 0;
  for (TDistrict* d : fDistricts) {
    // A manager counts only with a location of its own; otherwise the
    // district's centre stands in.
    const TCustomRep* m = d->Manager();
    if (type == ctPeople && m && CenterPresent(m->Latitude(), m->Longitude())) {
      latitude += m->Latitude();
      longitude += m->Longitude();
      ++count;
      continue;
    }
    const double lat = d->CenterLatitude(), lon = d->CenterLongitude();
    // Districts without a centre are left out of the divisor too: longitudes -90 and -80 plus one
    // district without a centre give -170 / 2 = -85. Each district weighs the same, whatever its
    // size.
    if (CenterPresent(lat, lon)) {
      latitude += lat;
      longitude += lon;
      ++count;
    }
  }
  if (count > 0) {
    fCenterLatitude = latitude / count;
    fCenterLongitude = longitude / count;
  }
}

void TRegion::GetTerritories(TSimpleTerritoryList& territories) const
{
  // The list passed in is emptied first, so a caller cannot collect the territories of several
  // regions by repeated calls.
  territories.clear();
  for (TDistrict* d : fDistricts)
    territories.insert(territories.end(), d->Territory().begin(), d->Territory().end());
}

void TRegion::FindCenter(double& longitude, double& latitude) const
{
  TSimpleTerritoryList territories;
  GetTerritories(territories);
  // Longitude comes first here but latitude comes first in ZipcodeAtCenter below. All are doubles,
  // so the compiler would not notice a swap.
  FindTerritoriesCenter(territories, longitude, latitude);
}

TZipcode* TRegion::Center()
{
  // Goes through the two getters rather than the fields, so that a stale centre is worked out
  // before the zip code is looked up.
  const double latitude = CenterLatitude(), longitude = CenterLongitude();
  TSimpleTerritoryList territories;
  GetTerritories(territories);
  return ZipcodeAtCenter(territories, latitude, longitude);
}

std::int32_t TRegion::TerritoryCount() const
{
  return SumOver(fDistricts, [](TDistrict* d) { return d->TerritoryCount(); });
}

double TRegion::Area() const
{
  return SumOver(fDistricts, [](TDistrict* d) { return d->Area(); });
}

TGeoBox& TRegion::AccountBox()
{
  if (!fAccountBox)
    fAccountBox = std::make_unique<TGeoBox>();
  // One box is kept and refilled at each call. The reference returned stays valid as long as the
  // region, but its contents are replaced by the next call.
  fAccountBox->Reset();
  for (TDistrict* d : fDistricts)
    fAccountBox->Add(d->AccountBox());
  return *fAccountBox;
}

double TRegion::GetData(std::int32_t index) const
{
  return SumOver(fDistricts, [index](TDistrict* d) { return d->GetData(index); });
}

std::int32_t TRegion::GetSegmentCount(std::int32_t index) const
{
  return SumOver(fDistricts, [index](TDistrict* d) { return d->GetSegmentCount(index); });
}

std::int32_t TRegion::TotalAccounts() const
{
  return SumOver(fDistricts, [](TDistrict* d) { return d->TotalAccounts(); });
}

std::int64_t TRegion::RebuildCost() const
{
  // Counts the points of clean districts as well. CreateShapes uses the sum to decide which region
  // starts first, so it affects the order of work and not the result.
  std::int64_t points = 0;
  for (TDistrict* d : fDistricts)
    points += d->TerritoryPointCount();
  return points;
}

void TRegion::CreateShape()
{
  if (!DirtyShape())
    return;
  SetShape(nullptr);
  // The dirty districts first, in parallel: each belongs to this region only.
  ParallelForEachLongestFirst(
      DistrictCount(),
      [&](std::int32_t i) { return fDistricts[std::size_t(i)]->DirtyShape() ? fDistricts[std::size_t(i)]->TerritoryPointCount() : 0; },
      [&](std::int32_t i) { fDistricts[std::size_t(i)]->Shape(); });
  TGeoShapeList list;
  for (TDistrict* d : fDistricts) {
    const TGeoShape* shape = d->Shape();
    // Empty district shapes are kept out of the merge. If none is left, an empty shape object is
    // stored, so a region without outlines still has a shape to return.
    if (shape->Count() > 0)
      list.Add(shape);
  }
  SetShape(list.Count() == 0 ? std::make_unique<TGeoShape>() : TGeoShape::Merge(list, false));
  // The flag is cleared last; if a step above raises, the region stays dirty and the next request
  // builds the shape again.
  SetDirtyShape(false);
}

TGeoShape* TRegion::GetShape()
{
  if (DirtyShape())
    CreateShape();
  return ShapeField();
}

TManagementLevelToggleState TRegion::GetLocked() const
{
  // The first function picks the districts that count, the second gives their state. A district
  // without territories is left out, so it cannot turn an otherwise uniform answer into a mixed
  // one.
  return CombinedState(fDistricts, [](TDistrict* d) { return d->TerritoryCount() > 0; }, [](TDistrict* d) { return d->Locked(); });
}

TManagementLevelToggleState TRegion::GetVisible() const
{
  return CombinedState(fDistricts, [](TDistrict* d) { return d->TerritoryCount() > 0; }, [](TDistrict* d) { return d->Visible(); });
}

void TRegion::DoSetLocked(TManagementLevelToggleState value)
{
  // The mixed state describes districts that differ and cannot be applied to a single one, so
  // setting it changes nothing.
  if (value == mltSome)
    return;
  for (TDistrict* d : fDistricts)
    d->SetLocked(value);
}

void TRegion::DoSetVisible(TManagementLevelToggleState value)
{
  if (value == mltSome)
    return;
  for (TDistrict* d : fDistricts)
    d->SetVisible(value);
}

void TRegion::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  // The base class writes its members into the object opened here, which is why the braces belong
  // to this method.
  TCustomRegion::WriteProperties(writer);
  writer.Key("Assigned Districts");
  writer.StartArray();
  for (TDistrict* d : fDistricts)
    writer.String(d->ID());
  writer.EndArray();
  writer.EndObject();
}

void TRegion::ReadProperties(const TJsonValue& node, const QHash<QString, TDistrict*>& districtLookup)
{
  TCustomRegion::ReadProperties(node);
  const TJsonValue* assigned = JsonReadArray(node, "Assigned Districts");
  if (!assigned)
    return;
  for (const TJsonValue& element : assigned->GetArray()) {
    if (!element.IsString())
      continue;
    // IDs not in the lookup are skipped. SetRegion moves a district, so one that is listed under
    // two regions ends up in the region read last.
    if (TDistrict* d = districtLookup.value(JsonValueAsString(element), nullptr))
      d->SetRegion(this);
  }
}

void TRegion::WriteBasicProperties(TJsonWriter& writer) const
{
  WriteBasicLevelAttributes(writer, Name(), ID(), Color(), TextColor(), LabelInPart());
}

void TRegion::ReadBasicProperties(const TJsonValue& node)
{
  // The current LabelInPart goes in as the second argument, and the result is stored back below
  // with the other attributes.
  const TBasicLevelAttributes a = ReadBasicLevelAttributes(node, LabelInPart());
  SetName(a.fName);
  SetID(a.fID);
  SetColor(a.fColor);
  SetTextColor(a.fTextColor);
  SetLabelInPart(a.fLabelInPart);
}

bool TRegion::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

// ---------------------------------------------------------------------------

TRegionList::TRegionList()
    : fColorPalettes(std::make_unique<TColorPaletteList>(QStringLiteral("Velnar Pastels"))),
      fColumnWidth(std::make_unique<TRegionColumnWidth>()),
      fCenters(std::make_unique<TGeoCenter>())
{
  // The type is set before the handler is attached, so these two calls do not reach
  // CentersChanged. The handler keeps a pointer to this list, which must therefore stay at its
  // address while fCenters lives.
  fCenters->SetDefaultType(ctDistricts);
  fCenters->SetCenterType(ctDistricts);
  fCenters->SetOnChangeCriteria([this](TGeoCenter&) { CentersChanged(); });
  fCenters->SetFillColor(RGBColor(0, 0, 0));
  fCenters->SetStrokeColor(RGBColor(255, 255, 255));
  fCenters->SetVisibleAt(5);
  fCenters->SetMaxSize(fCenters->MaxSize() * 2);
  fCenters->SetLegendText(fRegionName + QStringLiteral(" Centers"));
}

TRegionList::~TRegionList() = default;

void TRegionList::Clear() { fRegionList.Clear(); }

void TRegionList::NewColor(TRegion& region)
{
  const TColorPalette* palette = fColorPalettes->Current();
  // The test also prevents a remainder by zero. Add places the region first, so Count() includes
  // it: with four colours the fifth region gets colour 5 % 4 = 1.
  if (palette->Count() > 0)
    region.SetColor(palette->GetColor(Count() % palette->Count()));
}

void TRegionList::Add(TRegion* region, bool setNewColor)
{
  fRegionList.Place(region);
  if (setNewColor)
    NewColor(*region);
}

void TRegionList::Add(std::unique_ptr<TRegion> region, bool setNewColor)
{
  // Ownership is given up only after the region has been placed. If Place raises, the unique_ptr
  // still holds the region and frees it.
  Add(region.get(), setNewColor);
  region.release();
}

void TRegionList::Insert(TRegion* region, std::int32_t index)
{
  fRegionList.Insert(region, index);
  NewColor(*region);
  // The regions behind the new one have moved by one place and need their positions written again.
  fRegionList.ReIndex();
}

void TRegionList::Delete(std::int32_t index)
{
  TRegion* region = fRegionList.At(index);
  // Nothing may point at a freed region.
  const std::vector<TDistrict*> districts = region->Districts();
  for (TDistrict* d : districts)
    d->SetRegion(nullptr);
  // The manager's assignment is cleared while the region is still alive, since the person's side
  // of the link is changed through it.
  region->SetManager(nullptr);
  fRegionList.Take(index);
  delete region;
}

void TRegionList::Delete(TRegion* region)
{
  const std::int32_t position = fRegionList.PositionOf(region);
  if (position < 0)
    throw std::out_of_range("The region is not in the list");
  Delete(position);
}

TRegion* TRegionList::Extract(TRegion* region)
{
  const std::int32_t position = fRegionList.PositionOf(region);
  // Unlike Delete, this leaves districts and manager attached and does not free the region; the
  // caller becomes responsible for it. A region not in the list gives nullptr.
  return position < 0 ? nullptr : fRegionList.Take(position);
}

TRegion* TRegionList::GetRegion(std::int32_t index) const { return fRegionList.At(index); }

QString TRegionList::GetNewID() const { return fRegionList.NewID(fRegionName); }

void TRegionList::ReIndex() { fRegionList.ReIndex(); }

void TRegionList::Sort() { fRegionList.Sort(); }

void TRegionList::RemoveGeography()
{
  for (TRegion* r : List())
    r->RemoveGeography();
}

void TRegionList::CreateShapes()
{
  // The loop works on a reference to the live list, so no region may be added or removed until it
  // has finished.
  const std::vector<TRegion*>& list = List();
  // The costliest dirty regions start first; a clean one costs nothing.
  ParallelForEachLongestFirst(
      Count(), [&](std::int32_t i) { return list[std::size_t(i)]->DirtyShape() ? list[std::size_t(i)]->RebuildCost() : 0; },
      [&](std::int32_t i) { list[std::size_t(i)]->CreateShape(); });
}

void TRegionList::SetRegionName(const QString& value)
{
  fRegionName = value;
  fCenters->SetLegendText(value + QStringLiteral(" Centers"));
}

QString TRegionList::ColorPaletteName() const { return fColorPalettes->Current()->Name(); }

void TRegionList::SetColorPaletteName(const QString& value)
{
  if (value != ColorPaletteName())
    fColorPalettes->SetCurrentByName(value);
}

void TRegionList::CentersChanged()
{
  // SetCenterType ignores an unchanged type, so regions that already have it keep their computed
  // centre.
  for (TRegion* r : List())
    r->SetCenterType(fCenters->CenterType());
}

bool TRegionList::IsNeigborColor(const TRegion& region) const
{
  for (TDistrict* d : region.Districts())
    for (TTerritory* t : d->Territory())
      for (TZipcode* z : t->Zipcodes())
        for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k) {
          // Walks from each zip code of the region to its neighbours and goes on only where the
          // neighbour lies in another region. Neighbours without a zip code, territory, district
          // or region are passed over, and the search ends at the first equal colour.
          const TZipcode* n = z->Neighbors()[k]->Zipcode();
          const TTerritory* t2 = n ? n->Territory() : nullptr;
          if (!t2 || t2 == t)
            continue;
          const TCustomDistrict* d2 = t2->District();
          if (!d2 || d2 == d)
            continue;
          const TCustomRegion* r2 = d2->Region();
          if (!r2 || r2 == &region)
            continue;
          if (r2->Color() == region.Color())
            return true;
        }
  return false;
}

void TRegionList::SetRegionColor(TRegion& region)
{
  TColorPalette* palette = fColorPalettes->Current();
  // Tries at most as many colours as the palette has. If each one tried meets a neighbour of that
  // colour, the last one drawn stays; with an empty palette the region keeps its colour.
  for (std::int32_t round = 0; round < palette->Count() && IsNeigborColor(region); ++round)
    region.SetColor(palette->GetNext());
}

std::int32_t TRegionList::TotalDistricts() const
{
  return SumOver(List(), [](TRegion* r) { return r->DistrictCount(); });
}

std::int32_t TRegionList::TotalTerritories() const
{
  return SumOver(List(), [](TRegion* r) { return r->TerritoryCount(); });
}

std::int32_t TRegionList::EmptyCount() const
{
  return CountOver(List(), [](TRegion* r) { return r->DistrictCount() == 0; });
}

void TRegionList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fRegionName, "Region Name");
  JsonWriteString(writer, fRegionNamePlural, "Plural of Region Name");
  JsonWriteString(writer, ColorPaletteName(), "Color Palette");
  writer.Key("Column Widths");
  fColumnWidth->WriteProperties(writer);
  writer.Key("Region Center Criteria");
  fCenters->WriteProperties(writer);
  writer.Key("Region List");
  writer.StartArray();
  for (TRegion* r : List())
    r->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TRegionList::ReadProperties(const TJsonValue& node, const QHash<QString, TDistrict*>& districtLookup)
{
  QString text;
  JsonReadString(node, text, "Region Name", QString());
  // Set through the method, not the field, so that the legend text of the centres follows the
  // name.
  SetRegionName(text);
  JsonReadString(node, fRegionNamePlural, "Plural of Region Name", QString());
  JsonReadString(node, text, "Color Palette", QString());
  SetColorPaletteName(text);
  if (const TJsonValue* widths = JsonReadObject(node, "Column Widths"))
    fColumnWidth->ReadProperties(*widths);
  if (const TJsonValue* centers = JsonReadObject(node, "Region Center Criteria"))
    fCenters->ReadProperties(*centers);
  if (const TJsonValue* list = JsonReadArray(node, "Region List"))
    for (const TJsonValue& element : list->GetArray()) {
      if (!element.IsObject())
        continue;
      // A repeated ID stops the read before the region takes any district.
      QString id;
      JsonReadString(element, id, "Unique ID", QString());
      fRegionList.CheckID(id);
      auto region = std::make_unique<TRegion>(QString());
      region->ReadProperties(element, districtLookup);
      // The second argument keeps the colour just read; true would replace it with one from the
      // palette.
      Add(std::move(region), false);
    }
  // The regions were added after the centre criteria had been read, so the centre type is handed
  // to them here.
  CentersChanged();
  Sort();
}

bool TRegionList::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }
