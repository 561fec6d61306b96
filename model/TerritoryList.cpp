/*
 * Keeps the territories of one level together with their shared settings: colours, column widths
 * and centre criteria. A territory that joins gets a unique ID and the list's centre settings,
 * closest-zip handler and update state, and later changes to these are passed on to all members.
 * Totals and states are worked out from the members on each call. The list reads and writes itself
 * as a binary stream or as JSON, and only an owning list may read. The JSON read creates the
 * territories first and hands out zip codes and accounts afterwards.
 */
#include "model/TerritoryList.h"

#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/Parallel.h"

#include "model/ColorPalette.h"
#include "model/ParallelLoop.h"
#include "model/Account.h"
#include "model/Zipcode.h"
#include "model/ZipcodeIndex.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

// The leading 1 is the format version. Get reads the five widths back by position, so the order
// here and there must stay the same.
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
  // The version is read to move the stream on to the widths; its value is not used.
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

// The keys must match those of WriteProperties, including "Zip Code" and "Rep ID", which differ
// from the field names.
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
  // A change of the criteria reaches the territories through this handler, which copies the
  // settings to each of them.
  fCenters->SetOnChangeCriteria([this](TGeoCenter&) { CentersChanged(); });
  fCenters->SetLegendText(fTerritoryName + QStringLiteral(" Centers"));
}

TTerritoryList::~TTerritoryList() = default;

// Shrinks from the end: with 5 territories and a value of 3, positions 4 and 3 go. They are
// deleted only if the list owns them, and the delete handler is not called. A negative value
// empties the list like 0 does.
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

// A wanted ID that is free is returned unchanged. A taken one serves as the stem of a new ID, and
// an empty one is replaced by the territory name as the stem.
QString TTerritoryList::GetUniqueID(const QString& wanted) const
{
  if (!wanted.isEmpty() && !Find(wanted))
    return wanted;
  const QString stem = wanted.isEmpty() ? fTerritoryName : wanted;
  return fList.NewID(stem);
}

// Add and CentersChanged both go through here, so new and existing territories get the same three
// settings.
void TTerritoryList::TakeSettings(TTerritory& territory) const
{
  territory.SetCenterType(fCenters->CenterType());
  territory.SetCenterIndex(fCenters->CenterIndex());
  territory.SetCenterLargestArea(fCenters->LargestContiguousArea());
}

// The duplicate and position checks come before the first change to the territory, so one refused
// there keeps its ID and name.
void TTerritoryList::Add(TTerritory* territory, bool updateColor)
{
  if (fList.PositionOf(territory) >= 0)
    throw std::invalid_argument("Duplicates not allowed");
  // The territory's own index is its wanted position only in an owning list; a negative index asks
  // for none.
  const bool insert = fList.Owner() && territory->Index() >= 0;
  if (insert)
    fList.CheckPosition(territory->Index());
  territory->SetID(GetUniqueID(territory->ID()));
  // Must follow SetID, as an empty name takes over the ID made unique just above.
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
  // Ownership is given up only after Add has returned; if it throws, the unique_ptr still holds
  // the territory.
  Add(territory.get(), updateColor);
  territory.release();
}

void TTerritoryList::Delete(std::int32_t index)
{
  TTerritory* territory = fList.At(index);
  // The handler runs while the territory is still in the list and alive, so it can still look at
  // both.
  if (fOnDeleteTerritory)
    fOnDeleteTerritory(this, territory);
  // The handler may have changed the list, so the position is looked up again. If the territory is
  // gone from the list by now, there is nothing left to take out or delete here.
  const std::int32_t position = fList.PositionOf(territory);
  if (position < 0)
    return;
  fList.Take(position);
  if (fList.Owner())
    delete territory;
}

// A territory that is not in the list is an error here, whereas Extract answers it with null.
void TTerritoryList::Delete(TTerritory* territory)
{
  const std::int32_t position = fList.PositionOf(territory);
  if (position < 0)
    throw std::out_of_range("The territory is not in the list");
  Delete(position);
}

// Takes a territory out without deleting it, even from an owning list, so the caller must look
// after it. Unlike in Delete, the handler runs after the removal and no longer finds it in the
// list.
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

// The value is also kept in the list, so that territories added or read later start in the same
// state.
void TTerritoryList::SetUpdating(bool value)
{
  fUpdating = value;
  const std::vector<TTerritory*>& list = List();
  // Each step works on a different territory, as every index occurs once.
  ParallelForEach(Count(), [&](std::int32_t i) { list[std::size_t(i)]->SetUpdating(value); });
}

// Recalculates each centre, even one still valid, so that later reads of the coordinates find them
// ready.
void TTerritoryList::CalculateCenters()
{
  const std::vector<TTerritory*>& list = List();
  ParallelForEach(Count(), [&](std::int32_t i) {
    TTerritory* t = list[std::size_t(i)];
    t->CalculateCenter(t->CenterType());
  });
}

// Does no calculation itself; the next read of a centre does it.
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
  // A centre weighted by a data column may rest on columns that have just changed.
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
  // The centre criteria get the same change as the territories, so both keep to one numbering of
  // the segments. ExchangeSegments does likewise.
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

// Gives new colours to territories that share one with a neighbour; null means the whole list.
// They are handled in turn, so a later territory is checked against the new colours of the earlier
// ones.
void TTerritoryList::RemoveColorClashes(const TSimpleTerritoryList* territories)
{
  const TSimpleTerritoryList work = territories ? *territories : List();
  TColorPalette* palette = fColorPalettes->Current();
  for (TTerritory* t : work)
    for (std::int32_t tries = 0; tries < palette->Count() && t->IsNeighborColor(t->Color()); ++tries)
      t->SetColor(palette->GetNext());
}

// An empty list counts as all dirty, since 0 equals 0. AllChecked and NoneChecked are both true
// for it in the same way.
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
  // The legend text is built from the name, so it has to be renewed with it.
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

// Any state other than mltNone shows all territories, so a mixed state does not bring back a mixed
// list. SetLocked follows the same rule.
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

// The handler is kept for territories that join later and copied to those already here.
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

// Adds up whole segments, so a segment named twice in the set counts twice.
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

// A territory is empty only if it has neither zip codes nor accounts.
std::int32_t TTerritoryList::EmptyCount() const
{
  return CountOver(List(), [](TTerritory* t) { return t->Zipcodes().Empty() && t->Accounts().Empty(); });
}

// A plain mean in which each territory counts the same whatever its size: 0.5 and 0.7 give 0.6.
// The check avoids a division by zero for an empty list.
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

// The order is the format and must match Get. The count goes before the records because Get needs
// it to know how many follow. The centre criteria are not part of this stream.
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
  // The territories are created here, and a list that does not own them would never delete them.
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
    // The unique_ptr holds the territory until Insert has returned, so a record that fails to read
    // is freed.
    auto territory = std::make_unique<TTerritory>(QString(), 0, 0);
    territory->Get(stream);
    fList.Insert(territory.get(), -1);
    TTerritory* t = territory.release();
    // Progress is reported for every 32nd record: of 256 records, number 64 reports 0.25.
    if (onLoadProgress && i % 32 == 0)
      onLoadProgress(nullptr, word + t->Name(), double(i) / count);
  }
  if (onLoadProgress)
    onLoadProgress(nullptr, fTerritoryNamePlural + QStringLiteral(": "), 1);
  fList.ReIndex();
  // The records were inserted directly rather than through Add, so the handler and, below, the
  // centre settings are handed out here.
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
  const std::vector<TTerritory*>& list = List();
  // Indented text goes through the one writer, and for fewer than two records there is nothing to
  // share out.
  if (writer.IsPretty() || list.size() < 2) {
    for (TTerritory* t : list)
      t->WriteProperties(writer);
  } else {
    // Compact text: the records (each sorting its codes) are written in
    // parallel, then copied in order.
    std::vector<QByteArray> text(list.size());
    // Each record has its own writer and its own slot, so the threads share no output and the slot
    // number keeps the list order.
    ParallelForEach(std::int32_t(list.size()), [&](std::int32_t i) {
      TJsonWriter part(false);
      list[std::size_t(i)]->WriteProperties(part);
      text[std::size_t(i)] = part.Text();
    });
    std::size_t bytes = 0;
    // One byte more per record leaves room for the comma: three records of 200 bytes give 603, to
    // which the fixed reserve is added.
    for (const QByteArray& t : text)
      bytes += std::size_t(t.size()) + 1;
    writer.Reserve(bytes + 4096);
    for (const QByteArray& t : text)
      writer.RawValue(t.constData(), std::size_t(t.size()));
  }
  writer.EndArray();
  writer.EndObject();
}

// Replaces the contents of the list in stages: look up the codes of all records, create the
// territories, note left-out and moved zip codes, then assign. An error in one record does not
// discard the territories before it; they are completed first and the exception goes to the caller
// afterwards.
void TTerritoryList::ReadProperties(const TJsonValue& node, const TZipcodeIndex& zipLookup,
                                    const TAccountIndex& accountLookup,
                                    const TOnTaskProgress& onLoadProgress)
{
  if (!fList.Owner())
    throw std::logic_error("Only a territory list that owns its territories reads them");
  Clear();
  // The notes describe the latest read only, so those of an earlier one are dropped.
  fReadNotes = TReadNotes();
  QString text;
  JsonReadString(node, text, "Territory Name", QString());
  SetTerritoryName(text);
  JsonReadString(node, fTerritoryNamePlural, "Plural of Territory Name", QString());
  JsonReadString(node, text, "Color Palette", QString());
  SetColorPaletteName(text);
  // Without this object the column widths stay as they are, and the same goes for the centre
  // criteria.
  if (const TJsonValue* widths = JsonReadObject(node, "Column Widths"))
    fColumnWidth->ReadProperties(*widths);
  if (const TJsonValue* centers = JsonReadObject(node, "Territory Center Criteria"))
    fCenters->ReadProperties(*centers);
  if (const TJsonValue* list = JsonReadArray(node, "Territory List")) {
    const std::int32_t n = std::int32_t(list->Size());
    const QString word = fTerritoryName + QStringLiteral(": ");
    // The codes each record names are looked up in parallel.
    std::vector<TTerritory::TAssignments> assigned(static_cast<std::size_t>(n));
    // Each record writes to its own slot. One that is not an object keeps an empty slot and is
    // skipped again below.
    ParallelForEach(n, [&](std::int32_t i) {
      const TJsonValue& element = (*list)[rapidjson::SizeType(i)];
      if (element.IsObject())
        assigned[std::size_t(i)] = TTerritory::ReadAssignments(element, zipLookup, accountLookup);
    });
    // The records join the list in file order; a repeated ID or a damaged
    // record stops the read there, with the territories before it complete.
    struct TPending {
      // Ties a territory to its record number, because skipped records make the two counts differ:
      // if record 1 is no object, the second pending territory belongs to record 2.
      TTerritory* fTerritory;
      std::int32_t fRecord;
    };
    std::vector<TPending> pending;
    std::exception_ptr stop;
    try {
      for (std::int32_t i = 0; i < n; ++i) {
        const TJsonValue& element = (*list)[rapidjson::SizeType(i)];
        if (!element.IsObject())
          continue;
        // A repeated ID stops the read before that territory takes any zip code.
        QString id;
        JsonReadString(element, id, "ID", QString());
        CheckReadID(id);
        auto territory = std::make_unique<TTerritory>(QString(), 0, 0);
        // In update mode the shape is built once, when the list leaves it.
        territory->SetUpdating(fUpdating);
        territory->ReadRecordProperties(element, fReadDataLimit, fReadSegmentLimit);
        territory->SetOnGetClosestZipcode(fOnGetClosestZipcode);
        fList.Insert(territory.get(), -1);
        // The list owns the territory from Insert on, so the unique_ptr lets go only now.
        pending.push_back({territory.release(), i});
        if (onLoadProgress && i % 16 == 0)
          onLoadProgress(this, word + pending.back().fTerritory->Name(), double(i) / n);
      }
    } catch (...) {
      // Held back rather than thrown on, as the territories read so far still have to take their
      // zip codes and accounts.
      stop = std::current_exception();
    }
    // Zip codes the geography lacks are left out, and one listed in two
    // territories goes to the later: both are noted for the user.
    {
      // Holds, for each zip code, the last territory seen so far that lists it.
      QHash<const TZipcode*, const TTerritory*> first;
      for (const TPending& p : pending) {
        const TTerritory::TAssignments& a = assigned[std::size_t(p.fRecord)];
        fReadNotes.fLeftOut += a.fUnknownZips;
        for (const QString& code : a.fFirstUnknownZips)
          if (fReadNotes.fFirstLeftOut.size() < TTerritory::kNamedInNotes)
            fReadNotes.fFirstLeftOut.append(code);
        for (TZipcode* z : a.fZips) {
          // A reference into the map, null for a zip code seen for the first time; the assignment
          // at the end of the loop updates the entry itself. A zip code repeated within one
          // territory is not a move.
          const TTerritory*& earlier = first[z];
          if (earlier && earlier != p.fTerritory) {
            // The count goes on past the limit while the names stop there. A zip code listed by A,
            // B and C counts as two moves, A to B and B to C.
            if (++fReadNotes.fMoved <= TTerritory::kNamedInNotes)
              fReadNotes.fFirstMoved.append(z->ID() + QStringLiteral(" (") + earlier->ID() + QStringLiteral(" to ") +
                                            p.fTerritory->ID() + QLatin1Char(')'));
          }
          earlier = p.fTerritory;
        }
      }
    }
    // Territories that share no zip code and no account with another, of
    // which none is assigned yet, take theirs in parallel; otherwise one by
    // one in file order, as a later record takes over from an earlier one.
    std::vector<const void*> items;
    bool independent = true;
    for (const TPending& p : pending) {
      const TTerritory::TAssignments& a = assigned[std::size_t(p.fRecord)];
      for (TZipcode* z : a.fZips) {
        // A zip code or account that already has a territory would have to be taken from it, so
        // its presence alone rules out the parallel way.
        independent = independent && !z->Territory();
        items.push_back(z);
      }
      for (TAccount* acc : a.fAccounts) {
        independent = independent && !acc->Territory();
        items.push_back(acc);
      }
    }
    if (independent) {
      // Sorting puts equal pointers side by side, so one pass over neighbours finds anything
      // listed twice. std::less gives a total order even for pointers to unrelated objects.
      par::parallel_sort(items.begin(), items.end(), std::less<const void*>());
      independent = std::adjacent_find(items.begin(), items.end()) == items.end();
    }
    std::vector<std::exception_ptr> failed(pending.size());
    const auto take = [&](std::int32_t k) {
      // The exception is kept by position, so the caller can tell which territory failed and the
      // parallel loop does not see it.
      try {
        pending[std::size_t(k)].fTerritory->TakeAssignments(assigned[std::size_t(pending[std::size_t(k)].fRecord)]);
      } catch (...) {
        failed[std::size_t(k)] = std::current_exception();
      }
    };
    const auto count = std::int32_t(pending.size());
    std::int32_t firstFailed = count;
    if (independent) {
      ParallelForEach(count, take);
      // All have run by now and several may have failed; the lowest position counts, as it would
      // in file order.
      for (std::int32_t k = 0; k < count && firstFailed == count; ++k)
        if (failed[std::size_t(k)])
          firstFailed = k;
    } else {
      // Here the loop ends at the first failure, so the later territories take nothing.
      for (std::int32_t k = 0; k < count && firstFailed == count; ++k) {
        take(k);
        if (failed[std::size_t(k)])
          firstFailed = k;
      }
    }
    if (firstFailed < count) {
      // The failed territory and all after it go again, leaving nothing
      // pointing at them.
      for (std::int32_t k = count; k-- > firstFailed;) {
        TTerritory* territory = pending[std::size_t(k)].fTerritory;
        // The accounts, and below the zip codes, are collected in a set of their own first, so
        // that the unassign call is not given the list it works on.
        TTerritoryAccounts accounts;
        for (TAccount* a : territory->Accounts())
          accounts.TryAdd(a);
        territory->UnassignAccounts(accounts);
        TTerritoryZips zips;
        for (TZipcode* z : territory->Zipcodes())
          zips.TryAdd(z);
        territory->UnassignZips(zips, false);
        // Deleted only after its accounts and zip codes have been unassigned. The list is known to
        // be an owner here, and Take itself does not delete.
        delete fList.Take(fList.PositionOf(territory));
      }
      // Replaces an error kept from reading the records: the pending territories all come before
      // the record that stopped the read, so this failure is the earlier one in the file.
      stop = failed[std::size_t(firstFailed)];
    }
    if (stop)
      std::rethrow_exception(stop);
  }
  CentersChanged();
  fList.ReIndex();
}

// Builds up to two lines, one for left-out and one for moved zip codes; the text is empty if the
// last read noted neither.
QString TTerritoryList::ReadNotesText(const QString& plural) const
{
  // Lists the names held and adds how many are missing: 3 names for a count of 7 end in "and 4
  // more".
  const auto named = [](std::int32_t count, const QStringList& first) {
    return first.join(QStringLiteral(", ")) +
           (count > first.size() ? QStringLiteral(" and %1 more").arg(count - first.size()) : QString());
  };
  QStringList lines;
  if (fReadNotes.fLeftOut > 0)
    lines.append(QStringLiteral("%1 %2 of the file are not in its geography and were left out: %3.")
                     .arg(fReadNotes.fLeftOut)
                     .arg(plural, named(fReadNotes.fLeftOut, fReadNotes.fFirstLeftOut)));
  if (fReadNotes.fMoved > 0)
    lines.append(QStringLiteral("%1 %2 were listed in two %3 and went to the later one: %4.")
                     .arg(fReadNotes.fMoved)
                     .arg(plural,
                          TerritoryNamePlural().isEmpty() ? QStringLiteral("territories") : TerritoryNamePlural(),
                          named(fReadNotes.fMoved, fReadNotes.fFirstMoved)));
  return lines.join(QLatin1Char('\n'));
}

// Writes one ID per line as UTF-8. QSaveFile replaces the target only on commit, so after a failed
// or short write a file already there keeps its contents.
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

// Holds only if a delete handler is set, each territory's index equals its position and each
// passes its own check. After the first failure the remaining territories are not examined.
bool TTerritoryList::Integrity() const
{
  bool result = bool(fOnDeleteTerritory);
  for (std::int32_t i = 0; i < Count(); ++i)
    result = result && List()[std::size_t(i)]->Index() == i && List()[std::size_t(i)]->Integrity();
  return result;
}
