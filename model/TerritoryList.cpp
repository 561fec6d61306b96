#include "model/TerritoryList.h"

#include <QSaveFile>
#include <stdexcept>

#include "model/ColorPalette.h"
#include "model/ParallelLoop.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

void TTerritoryColumnWidth::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(fID);
  stream.WriteInt32(fName);
  stream.WriteInt32(fZipcodes);
  stream.WriteInt32(fDistrict);
  stream.WriteInt32(fRepID);
}

void TTerritoryColumnWidth::Get(TBinaryReader& stream)
{
  stream.ReadInt32("territory column widths version");
  fID = stream.ReadInt32("ID column width");
  fName = stream.ReadInt32("Name column width");
  fZipcodes = stream.ReadInt32("Zipcodes column width");
  fDistrict = stream.ReadInt32("District column width");
  fRepID = stream.ReadInt32("RepID column width");
}

void TTerritoryColumnWidth::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, fID, "ID");
  JsonWriteInteger(writer, fName, "Name");
  JsonWriteInteger(writer, fZipcodes, "Zip Code");
  JsonWriteInteger(writer, fDistrict, "District");
  JsonWriteInteger(writer, fRepID, "Rep ID");
  writer.EndObject();
}

void TTerritoryColumnWidth::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, fID, "ID");
  JsonReadInteger(node, fName, "Name");
  JsonReadInteger(node, fZipcodes, "Zip Code");
  JsonReadInteger(node, fDistrict, "District");
  JsonReadInteger(node, fRepID, "Rep ID");
}

// ---------------------------------------------------------------------------

TTerritoryList::TTerritoryList(bool listOwner)
    : fList(listOwner),
      fColorPalettes(std::make_unique<TColorPaletteList>(QStringLiteral("Velnar Pastels"))),
      fColumnWidth(std::make_unique<TTerritoryColumnWidth>()),
      fCenters(std::make_unique<TGeoCenter>())
{
  // A file's unknown centre type falls back to one a territory computes
  // (for ctTerritories a territory would have no centre at all).
  fCenters->SetDefaultType(ctZipCentroids);
  fCenters->SetOnChangeCriteria([this](TGeoCenter&) { CentersChanged(); });
  fCenters->SetLegendText(fTerritoryName + QStringLiteral(" Centers"));
}

TTerritoryList::~TTerritoryList() = default;

void TTerritoryList::SetCapacity(std::int32_t value)
{
  while (Count() > std::max<std::int32_t>(value, 0)) {
    TTerritory* t = fList.Take(Count() - 1);
    if (fList.Owner())
      delete t;
  }
  if (value > 0)
    fList.Storage().reserve(std::size_t(value));
}

void TTerritoryList::Clear() { fList.Clear(); }

QString TTerritoryList::GetUniqueID(const QString& wanted) const
{
  if (!wanted.isEmpty() && !Find(wanted))
    return wanted;
  const QString stem = wanted.isEmpty() ? fTerritoryName : wanted;
  return fList.NewID(stem);
}

void TTerritoryList::TakeSettings(TTerritory& territory) const
{
  territory.SetCenterType(fCenters->CenterType());
  territory.SetCenterIndex(fCenters->CenterIndex());
  territory.SetCenterLargestArea(fCenters->LargestContiguousArea());
}

void TTerritoryList::Add(TTerritory* territory, bool updateColor)
{
  if (fList.PositionOf(territory) >= 0)
    throw std::invalid_argument("Duplicates not allowed");
  const bool insert = fList.Owner() && territory->Index() >= 0;
  if (insert)
    fList.CheckPosition(territory->Index());
  territory->SetID(GetUniqueID(territory->ID()));
  if (territory->Name().isEmpty())
    territory->SetName(territory->ID());
  fList.Place(territory);
  if (updateColor)
    territory->SetColor(fColorPalettes->Current()->GetNext());
  TakeSettings(*territory);
  territory->SetOnGetClosestZipcode(fOnGetClosestZipcode);
  territory->SetUpdating(fUpdating);
}

void TTerritoryList::Add(std::unique_ptr<TTerritory> territory, bool updateColor)
{
  if (!fList.Owner())
    throw std::logic_error("A territory list that does not own its territories cannot take one over");
  Add(territory.get(), updateColor);
  territory.release();
}

void TTerritoryList::Delete(std::int32_t index)
{
  TTerritory* territory = fList.At(index);
  if (fOnDeleteTerritory)
    fOnDeleteTerritory(this, territory);
  const std::int32_t position = fList.PositionOf(territory);
  if (position < 0)
    return;
  fList.Take(position);
  if (fList.Owner())
    delete territory;
}

void TTerritoryList::Delete(TTerritory* territory)
{
  const std::int32_t position = fList.PositionOf(territory);
  if (position < 0)
    throw std::out_of_range("The territory is not in the list");
  Delete(position);
}

TTerritory* TTerritoryList::Extract(TTerritory* territory)
{
  const std::int32_t position = fList.PositionOf(territory);
  if (position < 0)
    return nullptr;
  fList.Take(position);
  if (fOnDeleteTerritory)
    fOnDeleteTerritory(this, territory);
  return territory;
}

TTerritory* TTerritoryList::GetTerritory(std::int32_t index) const { return fList.At(index); }

void TTerritoryList::ReIndex() { fList.ReIndex(); }

void TTerritoryList::SetUpdating(bool value)
{
  fUpdating = value;
  const std::vector<TTerritory*>& list = List();
  ParallelForEach(Count(), [&](std::int32_t i) { list[std::size_t(i)]->SetUpdating(value); });
}

void TTerritoryList::CalculateCenters()
{
  const std::vector<TTerritory*>& list = List();
  ParallelForEach(Count(), [&](std::int32_t i) {
    TTerritory* t = list[std::size_t(i)];
    t->CalculateCenter(t->CenterType());
  });
}

void TTerritoryList::InvalidateCenters()
{
  for (TTerritory* t : List())
    t->InvalidateCenter();
}

void TTerritoryList::ConfigureData(const TDataDefinitionArray& dataConfiguration)
{
  for (TTerritory* t : List())
    t->ConfigureData(dataConfiguration);
  fCenters->ConfigureData(dataConfiguration);
  InvalidateCenters();
}

void TTerritoryList::AddSegment()
{
  for (TTerritory* t : List())
    t->AddSegment();
}

void TTerritoryList::DeleteSegment(std::int32_t segment)
{
  for (TTerritory* t : List())
    t->DeleteSegment(segment);
  fCenters->DeleteSegment(segment);
}

void TTerritoryList::ExchangeSegments(std::int32_t a, std::int32_t b)
{
  for (TTerritory* t : List())
    t->ExchangeSegments(a, b);
  fCenters->ExchangeSegments(a, b);
}

void TTerritoryList::RemoveGeography()
{
  for (TTerritory* t : List())
    t->RemoveGeography();
}

void TTerritoryList::RemoveColorClashes(const TSimpleTerritoryList* territories)
{
  const TSimpleTerritoryList work = territories ? *territories : List();
  TColorPalette* palette = fColorPalettes->Current();
  for (TTerritory* t : work)
    for (std::int32_t tries = 0; tries < palette->Count() && t->IsNeighborColor(t->Color()); ++tries)
      t->SetColor(palette->GetNext());
}

bool TTerritoryList::AllDirty() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Dirty(); }) == Count();
}

void TTerritoryList::SetAllDirty(bool value)
{
  for (TTerritory* t : List())
    t->SetDirty(value);
}

void TTerritoryList::SetTerritoryName(const QString& value)
{
  fTerritoryName = value;
  fCenters->SetLegendText(value + QStringLiteral(" Centers"));
}

QString TTerritoryList::ColorPaletteName() const { return fColorPalettes->Current()->Name(); }

void TTerritoryList::SetColorPaletteName(const QString& value) { fColorPalettes->SetCurrentByName(value); }

void TTerritoryList::CentersChanged()
{
  for (TTerritory* t : List())
    TakeSettings(*t);
}

TManagementLevelToggleState TTerritoryList::Visible() const
{
  return ToggleStateOfFlags(Count(), TotalVisible());
}

void TTerritoryList::SetVisible(TManagementLevelToggleState value)
{
  for (TTerritory* t : List())
    t->SetVisible(value != mltNone);
}

TManagementLevelToggleState TTerritoryList::Locked() const { return ToggleStateOfFlags(Count(), TotalLocked()); }

void TTerritoryList::SetLocked(TManagementLevelToggleState value)
{
  for (TTerritory* t : List())
    t->SetLocked(value != mltNone);
}

void TTerritoryList::SetOnGetClosestZipcode(TOnGetClosestZipcode handler)
{
  fOnGetClosestZipcode = std::move(handler);
  for (TTerritory* t : List())
    t->SetOnGetClosestZipcode(fOnGetClosestZipcode);
}

std::int32_t TTerritoryList::TotalAccounts() const
{
  return SumOver(List(), [](TTerritory* t) { return t->Accounts().Count(); });
}

std::int32_t TTerritoryList::TotalZipcount() const
{
  return SumOver(List(), [](TTerritory* t) { return t->Zipcodes().Count(); });
}

double TTerritoryList::TotalArea() const
{
  return SumOver(List(), [](TTerritory* t) { return t->Area(); });
}

double TTerritoryList::TotalData(std::int32_t index) const
{
  return SumOver(List(), [index](TTerritory* t) { return t->GetData(index); });
}

std::int32_t TTerritoryList::TotalSegmentCount(std::int32_t index) const
{
  return SumOver(List(), [index](TTerritory* t) { return t->GetSegmentCount(index); });
}

std::int32_t TTerritoryList::TotalVisibleAccounts(const std::vector<std::int32_t>& visibleSet) const
{
  std::int32_t sum = 0;
  for (std::int32_t s : visibleSet)
    sum += TotalSegmentCount(s);
  return sum;
}

std::int32_t TTerritoryList::TotalOverrides() const
{
  return SumOver(List(), [](TTerritory* t) { return t->Overrides(nullptr); });
}

std::int32_t TTerritoryList::TotalContiguous() const
{
  return CountOver(List(), [](TTerritory* t) { return t->IsContiguous(nullptr); });
}

std::int32_t TTerritoryList::TotalLocked() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Locked(); });
}

std::int32_t TTerritoryList::TotalVisible() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Visible(); });
}

std::int32_t TTerritoryList::UnassignedCount() const
{
  return CountOver(List(), [](TTerritory* t) { return t->District() == nullptr; });
}

std::int32_t TTerritoryList::NoRepCount() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Rep() == nullptr; });
}

std::int32_t TTerritoryList::EmptyCount() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Zipcodes().Empty() && t->Accounts().Empty(); });
}

double TTerritoryList::AverageCompactness() const
{
  if (Count() == 0)
    return 0;
  return SumOver(List(), [](TTerritory* t) { return t->Compactness(); }) / Count();
}

bool TTerritoryList::AllChecked() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Checked(); }) == Count();
}

bool TTerritoryList::NoneChecked() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Checked(); }) == 0;
}

bool TTerritoryList::SomeChecked() const { return !NoneChecked(); }

void TTerritoryList::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  StreamWriteString(stream, ColorPaletteName());
  StreamWriteString(stream, fTerritoryName);
  StreamWriteString(stream, fTerritoryNamePlural);
  fColumnWidth->Put(stream);
  stream.WriteInt32(Count());
  for (TTerritory* t : List())
    t->Put(stream);
}

void TTerritoryList::Get(TBinaryReader& stream, const TOnTaskProgress& onLoadProgress)
{
  if (!fList.Owner())
    throw std::logic_error("Only a territory list that owns its territories reads them");
  stream.ReadInt32("territory list version");
  SetColorPaletteName(StreamReadString(stream));
  fTerritoryName = StreamReadString(stream);
  fTerritoryNamePlural = StreamReadString(stream);
  const QString word = fTerritoryName + QStringLiteral(": ");
  if (onLoadProgress)
    onLoadProgress(nullptr, fTerritoryNamePlural + QStringLiteral(": "), 0);
  fColumnWidth->Get(stream);
  // The smallest record: a version 1 record with four empty strings.
  const std::int32_t count = stream.ReadCount("territory count", 52);
  for (std::int32_t i = 0; i < count; ++i) {
    auto territory = std::make_unique<TTerritory>(QString(), 0, 0);
    territory->Get(stream);
    fList.Insert(territory.get(), -1);
    TTerritory* t = territory.release();
    if (onLoadProgress && i % 32 == 0)
      onLoadProgress(nullptr, word + t->Name(), double(i) / count);
  }
  if (onLoadProgress)
    onLoadProgress(nullptr, fTerritoryNamePlural + QStringLiteral(": "), 1);
  fList.ReIndex();
  for (TTerritory* t : List())
    t->SetOnGetClosestZipcode(fOnGetClosestZipcode);
  CentersChanged();
}

void TTerritoryList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fTerritoryName, "Territory Name");
  JsonWriteString(writer, fTerritoryNamePlural, "Plural of Territory Name");
  JsonWriteString(writer, ColorPaletteName(), "Color Palette");
  writer.Key("Column Widths");
  fColumnWidth->WriteProperties(writer);
  writer.Key("Territory Center Criteria");
  fCenters->WriteProperties(writer);
  writer.Key("Territory List");
  writer.StartArray();
  for (TTerritory* t : List())
    t->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TTerritoryList::ReadProperties(const TJsonValue& node, const QHash<QString, TZipcode*>& zipLookup,
                                    const QHash<QString, TAccount*>& accountLookup,
                                    const TOnTaskProgress& onLoadProgress)
{
  if (!fList.Owner())
    throw std::logic_error("Only a territory list that owns its territories reads them");
  Clear();
  QString text;
  JsonReadString(node, text, "Territory Name", QString());
  SetTerritoryName(text);
  JsonReadString(node, fTerritoryNamePlural, "Plural of Territory Name", QString());
  JsonReadString(node, text, "Color Palette", QString());
  SetColorPaletteName(text);
  if (const TJsonValue* widths = JsonReadObject(node, "Column Widths"))
    fColumnWidth->ReadProperties(*widths);
  if (const TJsonValue* centers = JsonReadObject(node, "Territory Center Criteria"))
    fCenters->ReadProperties(*centers);
  if (const TJsonValue* list = JsonReadArray(node, "Territory List")) {
    const std::int32_t n = std::int32_t(list->Size());
    const QString word = fTerritoryName + QStringLiteral(": ");
    for (std::int32_t i = 0; i < n; ++i) {
      const TJsonValue& element = (*list)[rapidjson::SizeType(i)];
      if (!element.IsObject())
        continue;
      // A repeated ID stops the read before that territory takes any zip code.
      QString id;
      JsonReadString(element, id, "ID", QString());
      CheckReadID(id);
      auto territory = std::make_unique<TTerritory>(QString(), 0, 0);
      try {
        territory->ReadProperties(element, zipLookup, accountLookup);
      } catch (...) {
        // Nothing may keep pointing at the territory that is dropped.
        TTerritoryAccounts accounts;
        for (TAccount* a : territory->Accounts())
          accounts.TryAdd(a);
        territory->UnassignAccounts(accounts);
        TTerritoryZips zips;
        for (TZipcode* z : territory->Zipcodes())
          zips.TryAdd(z);
        territory->UnassignZips(zips, false);
        throw;
      }
      territory->SetOnGetClosestZipcode(fOnGetClosestZipcode);
      fList.Insert(territory.get(), -1);
      TTerritory* t = territory.release();
      if (onLoadProgress && i % 16 == 0)
        onLoadProgress(this, word + t->Name(), double(i) / n);
    }
  }
  CentersChanged();
  fList.ReIndex();
}

bool TTerritoryList::Write(const QString& fileName) const
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  QString text;
  for (TTerritory* t : List())
    text += t->ID() + QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();
  return file.write(bytes) == bytes.size() && file.commit();
}

bool TTerritoryList::Integrity() const
{
  bool result = bool(fOnDeleteTerritory);
  for (std::int32_t i = 0; i < Count(); ++i)
    result = result && List()[std::size_t(i)]->Index() == i && List()[std::size_t(i)]->Integrity();
  return result;
}
