/*
 * Manages the districts as one list, which may own them or merely refer to them, together with the
 * palette, column widths and centre criteria they share. Adding places a district first and
 * colours it afterwards; deleting from an owning list unlinks territories, region and manager
 * before freeing. A change of the centre criteria runs CentersChanged, which passes the type to
 * each district. The list is stored as JSON, with territories matched by ID on reading, or as a
 * binary stream.
 */
#include "model/DistrictList.h"

#include <QSaveFile>
#include <cmath>
#include <stdexcept>

#include "model/ColorPalette.h"
#include "model/CustomRegion.h"
#include "model/ParallelLoop.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {
const QString kDefaultPalette = QStringLiteral("Velnar Pastels");
}

TDistrictList::TDistrictList(bool listOwner)
    : fList(listOwner),
      fColorPalettes(std::make_unique<TColorPaletteList>(kDefaultPalette)),
      fColumnWidth(std::make_unique<TDistrictColumnWidth>()),
      fCenters(std::make_unique<TGeoCenter>())
{
  fCenters->SetDefaultType(ctTerritories);
  // The callback captures this, so the list must stay at its address. If the SetCenterType call
  // below triggers it, the list is still empty and nothing happens.
  fCenters->SetOnChangeCriteria([this](TGeoCenter&) { CentersChanged(); });
  fCenters->SetCenterType(ctTerritories);
  fCenters->SetFillColor(RGBColor(255, 255, 0));
  fCenters->SetStrokeColor(RGBColor(0, 0, 0));
  fCenters->SetVisibleAt(5);
  // nearbyint rounds halves to the even number in the default mode: a size of 5 becomes 8 (from
  // 7.5), a size of 3 becomes 4 (from 4.5).
  fCenters->SetMaxSize(std::int32_t(std::nearbyint(fCenters->MaxSize() * 1.5)));
  fCenters->SetLegendText(fDistrictName + QStringLiteral(" Centers"));
}

TDistrictList::~TDistrictList() = default;

void TDistrictList::Clear() { fList.Clear(); }

void TDistrictList::NewColor(TDistrict& district)
{
  const TColorPalette* palette = fColorPalettes->Current();
  // Callers place the district first, so Count() already includes it: with five colours the first
  // district takes colour 1 and the fifth colour 0. An empty palette leaves the colour alone and
  // avoids a modulo by zero.
  if (palette->Count() > 0)
    district.SetColor(palette->GetColor(Count() % palette->Count()));
}

void TDistrictList::Add(TDistrict* district, bool setNewColor)
{
  fList.Place(district);
  if (setNewColor)
    NewColor(*district);
}

void TDistrictList::Add(std::unique_ptr<TDistrict> district, bool setNewColor)
{
  if (!fList.Owner())
    throw std::logic_error("A district list that does not own its districts cannot take one over");
  Add(district.get(), setNewColor);
  // Released only after the list has it, so a throw while placing still frees the district.
  district.release();
}

void TDistrictList::Insert(TDistrict* district, std::int32_t index)
{
  fList.Insert(district, index);
  NewColor(*district);
  if (fList.Owner())
    fList.ReIndex();
}

void TDistrictList::Delete(std::int32_t index)
{
  TDistrict* district = fList.At(index);
  if (fList.Owner()) {
    // Nothing may point at a freed district.
    const TSimpleTerritoryList territories = district->Territory();
    // The loop runs over a copy because a territory that leaves can call TerritoryLeft, which
    // erases from the district's own list. The District test spares a territory that was linked
    // here but belongs elsewhere.
    for (TTerritory* t : territories)
      if (t->District() == district)
        t->SetDistrict(nullptr);
    district->SetRegion(nullptr);
    district->SetManager(nullptr);
  }
  // Taken out before the delete, so the list does not hold a freed pointer. A list that does not
  // own the district leaves its links intact.
  fList.Take(index);
  if (fList.Owner())
    delete district;
}

void TDistrictList::Delete(TDistrict* district)
{
  const std::int32_t position = fList.PositionOf(district);
  if (position < 0)
    throw std::out_of_range("The district is not in the list");
  Delete(position);
}

TDistrict* TDistrictList::Extract(TDistrict* district)
{
  const std::int32_t position = fList.PositionOf(district);
  // Unlike Delete, this leaves territories, region and manager linked, and with an owning list the
  // caller becomes responsible for freeing the result.
  return position < 0 ? nullptr : fList.Take(position);
}

TDistrict* TDistrictList::GetDistrict(std::int32_t index) const { return fList.At(index); }

QString TDistrictList::GetNewID() const { return fList.NewID(fDistrictName); }

void TDistrictList::ReIndex() { fList.ReIndex(); }

void TDistrictList::Sort() { fList.Sort(); }

void TDistrictList::RemoveGeography()
{
  for (TDistrict* d : List())
    d->RemoveGeography();
}

void TDistrictList::CreateShapes()
{
  const std::vector<TDistrict*>& list = List();
  // The costliest dirty districts start first; a clean one costs nothing.
  ParallelForEachLongestFirst(
      Count(),
      [&](std::int32_t i) { return list[std::size_t(i)]->DirtyShape() ? list[std::size_t(i)]->TerritoryPointCount() : 0; },
      [&](std::int32_t i) { list[std::size_t(i)]->CreateShape(); });
}

void TDistrictList::DeleteTerritory(TTerritory* territory)
{
  if (!territory->District())
    return;
  // Matched by ID, so the district found here may be a different object from the territory's own.
  // The territory's District is left unchanged.
  if (TDistrict* d = Find(territory->District()->ID()))
    d->RemoveTerritory(territory);
}

bool TDistrictList::IsNeigborColor(const TDistrict& district) const
{
  for (TTerritory* t : district.Territory())
    for (TZipcode* z : t->Zipcodes())
      for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k) {
        const TZipcode* n = z->Neighbors()[k]->Zipcode();
        const TTerritory* t2 = n ? n->Territory() : nullptr;
        // Neighbours in the same territory are passed over before the district is looked up;
        // unassigned ones and those of this district cannot clash either.
        if (!t2 || t2 == t)
          continue;
        const TCustomDistrict* d2 = t2->District();
        if (!d2 || d2 == &district)
          continue;
        if (d2->Color() == district.Color())
          return true;
      }
  return false;
}

void TDistrictList::SetDistrictName(const QString& value)
{
  fDistrictName = value;
  fCenters->SetLegendText(value + QStringLiteral(" Centers"));
}

QString TDistrictList::GetColorPaletteName() const { return fColorPalettes->Current()->Name(); }

void TDistrictList::SetColorPaletteName(const QString& value)
{
  if (value != GetColorPaletteName())
    fColorPalettes->SetCurrentByName(value);
}

void TDistrictList::CentersChanged()
{
  // SetCenterType ignores an unchanged type, so such districts keep their cached centre.
  for (TDistrict* d : List())
    d->SetCenterType(fCenters->CenterType());
}

std::int32_t TDistrictList::TotalTerritories() const
{
  return SumOver(List(), [](TDistrict* d) { return d->TerritoryCount(); });
}

std::int32_t TDistrictList::EmptyCount() const
{
  return CountOver(List(), [](TDistrict* d) { return d->TerritoryCount() == 0; });
}

std::int32_t TDistrictList::UnassignedCount() const
{
  return CountOver(List(), [](TDistrict* d) { return d->Region() == nullptr; });
}

void TDistrictList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fDistrictName, "District Name");
  JsonWriteString(writer, fDistrictNamePlural, "Plural of District Name");
  JsonWriteString(writer, GetColorPaletteName(), "Color Palette");
  writer.Key("Column Widths");
  fColumnWidth->WriteProperties(writer);
  writer.Key("District Center Criteria");
  fCenters->WriteProperties(writer);
  writer.Key("District List");
  writer.StartArray();
  for (TDistrict* d : List())
    d->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TDistrictList::ReadProperties(const TJsonValue& node, const QHash<QString, TTerritory*>& territoryLookup)
{
  QString text;
  JsonReadString(node, text, "District Name", QString());
  SetDistrictName(text);
  JsonReadString(node, fDistrictNamePlural, "Plural of District Name", QString());
  JsonReadString(node, text, "Color Palette", QString());
  SetColorPaletteName(text);
  if (const TJsonValue* widths = JsonReadObject(node, "Column Widths"))
    fColumnWidth->ReadProperties(*widths);
  if (const TJsonValue* centers = JsonReadObject(node, "District Center Criteria"))
    fCenters->ReadProperties(*centers);
  if (const TJsonValue* list = JsonReadArray(node, "District List"))
    for (const TJsonValue& element : list->GetArray()) {
      if (!element.IsObject())
        continue;
      // A repeated ID stops the read before the district takes any territory.
      QString id;
      JsonReadString(element, id, "Unique ID", QString());
      fList.CheckID(id);
      auto district = std::make_unique<TDistrict>(QString());
      district->ReadProperties(element, territoryLookup);
      // False keeps the colour read from the file instead of drawing one from the palette.
      Add(district.get(), false);
      district.release();
    }
  // The criteria are read before the new districts exist, so the type has to be passed on again
  // here.
  CentersChanged();
  Sort();
}

void TDistrictList::Put(TBinaryWriter& stream) const
{
  // Get reads these fields in the same order, so a change here must be made there too.
  stream.WriteInt32(1);
  StreamWriteString(stream, fDistrictName);
  StreamWriteString(stream, fDistrictNamePlural);
  StreamWriteString(stream, GetColorPaletteName());
  fColumnWidth->Put(stream);
  stream.WriteInt32(Count());
  for (TDistrict* d : List())
    d->Put(stream);
}

void TDistrictList::Get(TBinaryReader& stream)
{
  stream.ReadInt32("district list version");
  Clear();
  fDistrictName = StreamReadString(stream);
  fDistrictNamePlural = StreamReadString(stream);
  SetColorPaletteName(StreamReadString(stream));
  fColumnWidth->Get(stream);
  // The smallest record: version, an empty name and three integers.
  const std::int32_t count = stream.ReadCount("district count", 20);
  for (std::int32_t i = 0; i < count; ++i) {
    auto district = std::make_unique<TDistrict>(QString());
    // The record carries its own index. With three districts already read, index 3 is accepted and
    // index 4 fails.
    district->Get(stream);
    // A record placed beyond the districts read so far is damaged.
    if (district->Index() > Count())
      stream.Fail("district index " + std::to_string(district->Index()) + " beyond the " + std::to_string(Count()) +
                  " districts before it");
    // This overload throws on a list that does not own its districts, so reading any record needs
    // an owning list.
    Add(std::move(district), false);
  }
}

bool TDistrictList::Write(const QString& fileName) const
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  QString text;
  for (TDistrict* d : List()) {
    // One line per district: North with T1 and T2 gives North, tab, T1, tab, T2; an empty district
    // gives its name alone.
    text += d->Name();
    for (TTerritory* t : d->Territory())
      text += QLatin1Char('\t') + t->ID();
    text += QLatin1Char('\n');
  }
  const QByteArray bytes = text.toUtf8();
  // QSaveFile replaces the target only on commit; a short write skips that, so an existing file
  // survives and false is returned.
  return file.write(bytes) == bytes.size() && file.commit();
}

bool TDistrictList::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }
