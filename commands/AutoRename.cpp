/*
 * Renumbers the IDs of tagged regions, districts and territories, makes new territory names, and
 * applies or reverts the result as one step. DoRename collects one action per tagged item, then
 * numbers regions, districts and territories in that order, because a lower level builds its IDs
 * from the parts stored by the level above. Until then only the actions and the digit counts
 * change. Redo and Undo then run the same action list over the model in three passes: take the IDs
 * out of the dictionaries, change the items, put the IDs back. The settings also travel as JSON,
 * which is how one instance copies another.
 */
#include "commands/AutoRename.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "map/layers/TownLayer.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"

namespace {

// Both arrays are indexed by the enumerator value when written and searched by text when read, so
// their order must match TRenameDirection and TNamingApproach. The texts are stored in saved
// settings; changing one makes an older value read as the first member.
const char* const kDirectionNames[] = {"rdEastWest", "rdWestEast", "rdNorthSouth", "rdSouthNorth"};
const char* const kNamingNames[] = {"naZipCodeNames", "naBiggestCity"};

QString FirstLetter(const QString& word, const char* fallback)
{
  return word.isEmpty() ? QString::fromLatin1(fallback) : word.left(1);
}

// Inserts the key; a key present raises the list's duplicate error.
template <class T> void AddUnique(QHash<QString, T*>& dictionary, const QString& key, T* item)
{
  // The check has to come first, since QHash::insert would silently replace the item stored under
  // that key.
  if (dictionary.contains(key))
    throw std::invalid_argument("Duplicates not allowed");
  dictionary.insert(key, item);
}

// The order of a level's actions by the direction (not stable for equal
// coordinates; a stable sort keeps them in list order).
template <class A> void SortByDirection(std::vector<std::unique_ptr<A>>& actions, TRenameDirection direction)
{
  // The greater longitude comes first for east to west and the smaller for west to east; latitude
  // works the same way for north and south. Sorting moves the owning pointers only, so raw
  // pointers to the actions held elsewhere stay valid.
  std::stable_sort(actions.begin(), actions.end(), [direction](const auto& a, const auto& b) {
    switch (direction) {
    case rdEastWest:
      return a->Longitude() > b->Longitude();
    case rdWestEast:
      return a->Longitude() < b->Longitude();
    case rdNorthSouth:
      return a->Latitude() > b->Latitude();
    case rdSouthNorth:
      return a->Latitude() < b->Latitude();
    }
    // Reached only for a value outside the four directions; all items then compare equal and keep
    // their order.
    return false;
  });
}

// The first number from start for which the candidate is free. Numbers are
// tried in order and a number once refused for a base stays refused (the
// dictionaries only grow while a level is numbered), so each base resumes
// where it stopped: the same numbers as counting up from start every time.
class TRunningCounter {
public:
  explicit TRunningCounter(std::int32_t start) : fStart(start) {}
  template <class Free> std::int32_t Next(const QString& base, Free free)
  {
    // With start 1 and 2 refused for a base, the first call gives 1 and stores 2, and the second
    // call skips 2, gives 3 and stores 4. Another base still begins at 1.
    auto it = fNext.find(base);
    std::int32_t k = it == fNext.end() ? fStart : it.value();
    while (!free(k))
      ++k;
    fNext.insert(base, k + 1);
    return k;
  }

private:
  std::int32_t fStart;
  QHash<QString, std::int32_t> fNext;
};

// Numbers used once per level: the first unused number from start whose
// candidate is free. The search begins at the lowest unused number.
class TUsedNumbers {
public:
  // Differs from TRunningCounter in that one number serves the whole level, whatever the base. A
  // number refused for one base may be free for another, so it is not skipped for good. Example
  // from 1: the first item finds 1 taken and gets 2, and the lowest stays 1; the next item, with
  // another base, can get 1, after which the lowest moves to 3.
  explicit TUsedNumbers(std::int32_t start) : fLowest(start) {}
  template <class Free> std::int32_t Next(Free free)
  {
    std::int32_t k = fLowest;
    while (fUsed.contains(k) || !free(k))
      ++k;
    fUsed.insert(k);
    // Moves only over numbers handed out, not over refused ones, so those are offered again to the
    // next item.
    while (fUsed.contains(fLowest))
      ++fLowest;
    return k;
  }

private:
  std::int32_t fLowest;
  QSet<std::int32_t> fUsed;
};

}  // namespace

// --- actions ---------------------------------------------------------------

TRenameAction::TRenameAction(TSalesForceAlignment* alignment, const QString& id, const QString& name,
                             double latitude, double longitude)
    : fAlignment(alignment), fLatitude(latitude), fLongitude(longitude), fOldID(id), fNewName(name),
      fOldName(name), fNewID(id)
{
}

TTerritoryRenameAction::TTerritoryRenameAction(TSalesForceAlignment* alignment, TTerritory* territory)
    : TRenameAction(alignment, territory->ID(), territory->Name(), territory->CenterLatitude(),
                    territory->CenterLongitude()),
      fTerritory(territory)
{
}

void TTerritoryRenameAction::SetParts(const QString& regionID, const QString& districtID,
                                      const QString& territoryID)
{
  fRegionID = regionID;
  fDistrictID = districtID;
  fTerritoryID = territoryID;
}

// Looks the territory up by the ID it has now, so the same code serves both directions. It must
// run before the ID changes, or the dictionary would be asked for a key it does not hold.
void TTerritoryRenameAction::Remove()
{
  fAlignment->Territory().ExtractID(fTerritory->ID());
}

void TTerritoryRenameAction::Redo()
{
  fTerritory->SetID(fNewID);
  fTerritory->SetName(fNewName);
  // Set in both directions, and also when the batch leaves this territory's ID and name as they
  // were.
  fTerritory->SetDirty(true);
}

void TTerritoryRenameAction::Undo()
{
  fTerritory->SetID(fOldID);
  fTerritory->SetName(fOldName);
  fTerritory->SetDirty(true);
}

// Must follow Redo or Undo of the whole batch, because the key entered is the ID the territory has
// at this moment.
void TTerritoryRenameAction::Add()
{
  fAlignment->Territory().AddID(fTerritory->ID(), fTerritory);
}

TDistrictRenameAction::TDistrictRenameAction(TSalesForceAlignment* alignment, TDistrict* district)
    : TRenameAction(alignment, district->ID(), district->Name(), district->CenterLatitude(),
                    district->CenterLongitude()),
      fDistrict(district)
{
}

void TDistrictRenameAction::SetParts(const QString& regionID, const QString& districtID)
{
  fRegionID = regionID;
  fDistrictID = districtID;
}

// As for territories, the key is the current ID, so this has to come before Redo or Undo changes
// it.
void TDistrictRenameAction::Remove()
{
  fAlignment->District().ExtractID(fDistrict->ID());
}

void TDistrictRenameAction::Redo()
{
  fDistrict->SetID(fNewID);
  fDistrict->SetName(fNewName);
}

void TDistrictRenameAction::Undo()
{
  fDistrict->SetID(fOldID);
  fDistrict->SetName(fOldName);
}

void TDistrictRenameAction::Add()
{
  fAlignment->District().AddID(fDistrict->ID(), fDistrict);
}

TRegionRenameAction::TRegionRenameAction(TSalesForceAlignment* alignment, TRegion* region)
    : TRenameAction(alignment, region->ID(), region->Name(), region->CenterLatitude(), region->CenterLongitude()),
      fRegion(region)
{
}

// Uses the current ID as the key, with the same need to run ahead of the ID change.
void TRegionRenameAction::Remove()
{
  fAlignment->Region().ExtractID(fRegion->ID());
}

void TRegionRenameAction::Redo()
{
  fRegion->SetID(fNewID);
  fRegion->SetName(fNewName);
}

void TRegionRenameAction::Undo()
{
  fRegion->SetID(fOldID);
  fRegion->SetName(fOldName);
}

void TRegionRenameAction::Add()
{
  fAlignment->Region().AddID(fRegion->ID(), fRegion);
}

// --- settings --------------------------------------------------------------

TAutoRename::TAutoRename(TSalesForceAlignment* alignment) : fAlignment(alignment)
{
  // The words are read once, here; a later change of a level's word does not alter the prefix.
  fTerritoryPrefix = FirstLetter(alignment->Territory().TerritoryName(), "T");
  fDistrictPrefix = FirstLetter(alignment->District().DistrictName(), "D");
  fRegionPrefix = FirstLetter(alignment->Region().RegionName(), "R");
}

TAutoRename::~TAutoRename() = default;

// Goes through WriteProperties and ReadProperties, so a setting missing from either is not copied.
// The alignment, the town list and a computed batch stay those of this object.
void TAutoRename::Copy(const TAutoRename& other)
{
  TJsonWriter writer(false);
  other.WriteProperties(writer);
  const TJsonDocument document = JsonParse(writer.Text(), QStringLiteral("Auto Rename"));
  ReadProperties(document);
}

// The keys must stay identical to those in ReadProperties. The rename scope is written as one
// switch per member, so the stored form does not depend on the bit positions in TRenameScopeSet.
void TAutoRename::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fTerritoryPrefix, "Territory Prefix");
  JsonWriteInteger(writer, fTerritoryDigits, "Territory Digits");
  JsonWriteBoolean(writer, fTerritoryResetCount, "Territory Reset Count");
  JsonWriteBoolean(writer, fTerritoryIncDistricts, "Territory Include Districts");
  JsonWriteInteger(writer, fTerritoryStartNumber, "Territory Start Number");
  JsonWriteString(writer, fDistrictPrefix, "District Prefix");
  JsonWriteInteger(writer, fDistrictDigits, "District Digits");
  JsonWriteBoolean(writer, fDistrictResetCount, "District Reset Count");
  JsonWriteBoolean(writer, fDistrictsIncRegions, "District Include Regions");
  JsonWriteInteger(writer, fDistrictStartNumber, "District Start Number");
  JsonWriteString(writer, fRegionPrefix, "Region Prefix");
  JsonWriteInteger(writer, fRegionDigits, "Region Digits");
  JsonWriteInteger(writer, fRegionStartNumber, "Region Start Number");
  JsonWriteBoolean(writer, fRenameScope.Contains(rsTerritoryName), "Rename Territory Names");
  JsonWriteBoolean(writer, fRenameScope.Contains(rsTerritoryID), "Rename Territory IDs");
  JsonWriteBoolean(writer, fRenameScope.Contains(rsDistrictID), "Rename District IDs");
  JsonWriteBoolean(writer, fRenameScope.Contains(rsRegionID), "Rename Region IDs");
  JsonWriteString(writer, QString::fromLatin1(kDirectionNames[fDirection]), "Direction");
  JsonWriteString(writer, QString::fromLatin1(kNamingNames[fNamingApproach]), "Naming Approach");
  writer.EndObject();
}

void TAutoRename::ReadProperties(const TJsonValue& node)
{
  JsonReadString(node, fTerritoryPrefix, "Territory Prefix", QString());
  JsonReadInteger(node, fTerritoryDigits, "Territory Digits");
  JsonReadBoolean(node, fTerritoryResetCount, "Territory Reset Count", false);
  JsonReadBoolean(node, fTerritoryIncDistricts, "Territory Include Districts", false);
  JsonReadInteger(node, fTerritoryStartNumber, "Territory Start Number");
  JsonReadString(node, fDistrictPrefix, "District Prefix", QString());
  JsonReadInteger(node, fDistrictDigits, "District Digits");
  JsonReadBoolean(node, fDistrictResetCount, "District Reset Count", false);
  JsonReadBoolean(node, fDistrictsIncRegions, "District Include Regions", false);
  JsonReadInteger(node, fDistrictStartNumber, "District Start Number");
  JsonReadString(node, fRegionPrefix, "Region Prefix", QString());
  JsonReadInteger(node, fRegionDigits, "Region Digits");
  JsonReadInteger(node, fRegionStartNumber, "Region Start Number");
  // Starts from the empty set, so a member that was on before the read is dropped unless its key
  // is true.
  fRenameScope = TRenameScopeSet();
  const std::pair<const char*, TRenameScope> scopeKeys[] = {{"Rename Territory Names", rsTerritoryName},
                                                            {"Rename Territory IDs", rsTerritoryID},
                                                            {"Rename District IDs", rsDistrictID},
                                                            {"Rename Region IDs", rsRegionID}};
  for (const auto& [key, member] : scopeKeys) {
    bool on = false;
    JsonReadBoolean(node, on, key, false);
    if (on)
      fRenameScope.Include(member);
  }
  // A missing or non-text value leaves the present direction alone; only a text that matches no
  // name falls back to rdEastWest. The naming approach below follows the same rule.
  if (const TJsonValue* m = JsonMember(node, "Direction"); m && m->IsString()) {
    const QString name = JsonValueAsString(*m);
    fDirection = rdEastWest;
    for (int i = 0; i < 4; ++i)
      if (name == QLatin1String(kDirectionNames[i]))
        fDirection = TRenameDirection(i);
  }
  if (const TJsonValue* m = JsonMember(node, "Naming Approach"); m && m->IsString()) {
    const QString name = JsonValueAsString(*m);
    fNamingApproach = naZipCodeNames;
    for (int i = 0; i < 2; ++i)
      if (name == QLatin1String(kNamingNames[i]))
        fNamingApproach = TNamingApproach(i);
  }
}

// --- numbers ---------------------------------------------------------------

std::int32_t TAutoRename::DigitsFor(std::int32_t m)
{
  // The common logarithm plus one, cut to a whole number: 250 gives 2.39 + 1 = 3.39, so 3 digits.
  // Raising m to at least 1 keeps zero and negative input out of the logarithm and yields 1 digit.
  const double d = std::log(double(std::max<std::int32_t>(1, m))) / std::log(10.0) + 1;
  return std::int32_t(std::trunc(d));
}

QString TAutoRename::FormatNumber(std::int32_t number, std::int32_t digits)
{
  // Without a positive digit count the number is written unpadded. The count is a minimum width
  // and nothing is cut off: with 3 digits, 7 becomes "007" and 1234 stays "1234".
  if (digits <= 0)
    return QString::number(number);
  return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

// The size of the largest group that shares one number sequence, counting tagged and untagged
// territories. It is at least 1, even when there are no territories.
std::int32_t TAutoRename::MostTerritoriesPerDistrict() const
{
  std::int32_t most = 1;
  for (TDistrict* d : fAlignment->District().List())
    most = std::max(most, d->TerritoryCount());
  // Territories without a district form a group of their own, since they all receive the same
  // unassigned district part.
  std::int32_t without = 0;
  for (TTerritory* t : fAlignment->Territory().List())
    without += t->District() == nullptr;
  return std::max(most, without);
}

std::int32_t TAutoRename::MostDistrictsPerRegion() const
{
  std::int32_t most = 1;
  for (TRegion* r : fAlignment->Region().List())
    most = std::max(most, r->DistrictCount());
  // Districts without a region share the unassigned region part, so they count as one more group.
  std::int32_t without = 0;
  for (TDistrict* d : fAlignment->District().List())
    without += d->Region() == nullptr;
  return std::max(most, without);
}

std::int32_t TAutoRename::MinimumTerritoryDigits() const
{
  // The smaller group count is enough only when numbering restarts per district and the ID
  // includes the district; otherwise the whole level is counted.
  const std::int32_t n = fTerritoryResetCount && fTerritoryIncDistricts ? MostTerritoriesPerDistrict()
                                                                        : fAlignment->Territory().Count();
  // Counting n items from the start number ends at n + start - 1: 95 territories from 10 end at
  // 104, which needs 3 digits. IDs already taken can push the real numbers higher; FormatNumber
  // then simply writes more digits.
  return DigitsFor(n + fTerritoryStartNumber - 1);
}

std::int32_t TAutoRename::MinimumDistrictDigits() const
{
  // With no districts there is no last number to compute, so the start number itself sets the
  // width.
  if (fAlignment->District().Count() == 0)
    return DigitsFor(fDistrictStartNumber);
  const std::int32_t n = fDistrictResetCount && fDistrictsIncRegions ? MostDistrictsPerRegion()
                                                                     : fAlignment->District().Count();
  return DigitsFor(n + fDistrictStartNumber - 1);
}

std::int32_t TAutoRename::MinimumRegionDigits() const
{
  if (fAlignment->Region().Count() == 0)
    return DigitsFor(fRegionStartNumber);
  return DigitsFor(fAlignment->Region().Count() + fRegionStartNumber - 1);
}

QString TAutoRename::RemoveRegionPrefix(const QString& id) const
{
  // Removes the prefix once and compares case: with prefix "R", "R01" gives "01", while "r01"
  // comes back whole. The empty test makes an empty prefix leave the ID untouched.
  if (!fRegionPrefix.isEmpty() && id.startsWith(fRegionPrefix))
    return id.mid(fRegionPrefix.size());
  return id;
}

QString TAutoRename::RemoveDistrictPrefix(const QString& id) const
{
  if (!fDistrictPrefix.isEmpty() && id.startsWith(fDistrictPrefix))
    return id.mid(fDistrictPrefix.size());
  return id;
}

QString TAutoRename::UnassignedRegionID() const
{
  if (fAlignment->Region().Count() == 0)
    return QString();
  // The number 0 padded like a real region number, "00" with 2 digits. It follows fRegionDigits,
  // which NumberRegions may raise, so the batch asks for it only after the regions are numbered.
  return FormatNumber(0, fRegionDigits);
}

QString TAutoRename::UnassignedDistrictID() const
{
  if (fAlignment->District().Count() == 0)
    return UnassignedRegionID();
  // With 2 digits on both levels this gives "0000". If there are no regions, only the district
  // zeros remain; if there are no districts, only the region zeros.
  return UnassignedRegionID() + FormatNumber(0, fDistrictDigits);
}

// --- the batch -------------------------------------------------------------

void TAutoRename::BuildActions()
{
  // The list and the lookups hold plain pointers to actions owned by the three level vectors, so
  // all are emptied together and none is used in between.
  fRenameList.clear();
  fTerritoryRename.clear();
  fDistrictRename.clear();
  fRegionRename.clear();
  fRegionRenameLookup.clear();
  fDistrictRenameLookup.clear();
  fRegionDictInScope.clear();
  fRegionDictOutScope.clear();
  fRegionNamed.clear();
  fDistrictDictInScope.clear();
  fDistrictDictOutScope.clear();
  fDistrictsNamed.clear();
  fTerritoryDictInScope.clear();
  fTerritoryDictOutScope.clear();
  fTerritoryNamed.clear();

  for (TRegion* r : fAlignment->Region().List()) {
    if (r->Tag() != 1)
      continue;
    // Raises on a second tagged region with the same ID, before an action is made for it. Untagged
    // regions are not checked here.
    AddUnique(fRegionDictInScope, r->ID(), r);
    auto action = std::make_unique<TRegionRenameAction>(fAlignment, r);
    action->SetPrefix(fRegionPrefix);
    // The plain pointer is taken before ownership moves into the level vector; the action itself
    // does not move. This list keeps creation order, while the level vectors are sorted later.
    fRenameList.push_back(action.get());
    fRegionRenameLookup.insert(r, action.get());
    fRegionRename.push_back(std::move(action));
  }
  for (TDistrict* d : fAlignment->District().List()) {
    if (d->Tag() != 1)
      continue;
    AddUnique(fDistrictDictInScope, d->ID(), d);
    auto action = std::make_unique<TDistrictRenameAction>(fAlignment, d);
    action->SetPrefix(fDistrictPrefix);
    fRenameList.push_back(action.get());
    fDistrictRenameLookup.insert(d, action.get());
    fDistrictRename.push_back(std::move(action));
  }
  for (TTerritory* t : fAlignment->Territory().List()) {
    if (t->Tag() != 1)
      continue;
    AddUnique(fTerritoryDictInScope, t->ID(), t);
    auto action = std::make_unique<TTerritoryRenameAction>(fAlignment, t);
    action->SetPrefix(fTerritoryPrefix);
    fRenameList.push_back(action.get());
    fTerritoryRename.push_back(std::move(action));
  }
}

void TAutoRename::NumberRegions()
{
  // Only ever raises the width, so a larger chosen count is kept. The raised value remains in the
  // settings of this object after the batch.
  fRegionDigits = std::max(fRegionDigits, DigitsFor(fAlignment->Region().Count() + fRegionStartNumber - 1));
  // IDs of regions outside the batch are reserved. Old IDs inside the batch are not, because Redo
  // frees them all before any new one is entered, so tagged regions may trade IDs.
  for (TRegion* r : fAlignment->Region().List())
    if (!fRegionRenameLookup.contains(r))
      fRegionDictOutScope.insert(r->ID(), r);
  SortByDirection(fRegionRename, fDirection);
  // The actions then keep their old ID as the new one, and their region part stays empty;
  // NumberDistricts therefore tests the scope before using that part.
  if (!fRenameScope.Contains(rsRegionID))
    return;
  TRunningCounter counter(fRegionStartNumber);
  for (const auto& action : fRegionRename) {
    // Regions have a single sequence, hence the empty base. With prefix "R", 2 digits, start 1 and
    // an untagged "R02", the tagged regions become R01, R03, R04.
    const std::int32_t k = counter.Next(QString(), [&](std::int32_t n) {
      const QString id = fRegionPrefix + FormatNumber(n, fRegionDigits);
      return !fRegionDictOutScope.contains(id) && !fRegionNamed.contains(id);
    });
    const QString number = FormatNumber(k, fRegionDigits);
    action->SetRegionID(number);
    action->SetNewID(fRegionPrefix + number);
    fRegionNamed.insert(action->NewID(), action->Region());
  }
}

void TAutoRename::NumberDistricts()
{
  // Also decides the width: restarting per region needs room for the fullest region only, not for
  // all districts.
  const bool perRegion = fDistrictResetCount && fDistrictsIncRegions;
  const std::int32_t n = perRegion ? MostDistrictsPerRegion() : fAlignment->District().Count();
  fDistrictDigits = std::max(fDistrictDigits, DigitsFor(n + fDistrictStartNumber - 1));
  for (TDistrict* d : fAlignment->District().List())
    if (!fDistrictRenameLookup.contains(d))
      fDistrictDictOutScope.insert(d->ID(), d);
  SortByDirection(fDistrictRename, fDirection);
  if (!fRenameScope.Contains(rsDistrictID))
    return;
  TRunningCounter counter(fDistrictStartNumber);
  TUsedNumbers used(fDistrictStartNumber);
  for (const auto& action : fDistrictRename) {
    // The region part: the region's new number when the batch renumbers
    // it, else its current ID without the prefix.
    QString regionPart;
    // Three sources, in order: zeros for a district without a region, the number NumberRegions has
    // just stored, or the region's present ID. The last also covers a region in the batch whose ID
    // is not being renamed.
    auto* region = static_cast<TRegion*>(action->District()->Region());
    if (!region)
      regionPart = UnassignedRegionID();
    else if (TRegionRenameAction* ra = fRegionRenameLookup.value(region); ra && fRenameScope.Contains(rsRegionID))
      regionPart = ra->RegionID();
    else
      regionPart = RemoveRegionPrefix(region->ID());
    std::int32_t k;
    QString id;
    // With a restart, each region part has its own sequence: D0101, D0102, then D0201 for the next
    // region. The full candidate is tested against reserved IDs and those already given.
    if (fDistrictResetCount) {
      const QString base = fDistrictPrefix + regionPart;
      k = counter.Next(base, [&](std::int32_t m) {
        const QString candidate = base + FormatNumber(m, fDistrictDigits);
        return !fDistrictDictOutScope.contains(candidate) && !fDistrictsNamed.contains(candidate);
      });
      id = base + FormatNumber(k, fDistrictDigits);
      fDistrictsNamed.insert(id, action->District());
    } else {
      // Without a restart, a number is used once in the whole level, so the region part is
      // optional: D0101 then D0202 with it, D01 then D02 without it. Since numbers do not recur,
      // only IDs outside the batch are tested here.
      const QString base = fDistrictsIncRegions ? fDistrictPrefix + regionPart : fDistrictPrefix;
      k = used.Next([&](std::int32_t m) { return !fDistrictDictOutScope.contains(base + FormatNumber(m, fDistrictDigits)); });
      id = base + FormatNumber(k, fDistrictDigits);
    }
    // The parts are kept separately because NumberTerritories builds its IDs from them.
    action->SetParts(regionPart, FormatNumber(k, fDistrictDigits));
    action->SetNewID(id);
  }
}

void TAutoRename::NumberTerritories()
{
  const bool perDistrict = fTerritoryResetCount && fTerritoryIncDistricts;
  const std::int32_t n = perDistrict ? MostTerritoriesPerDistrict() : fAlignment->Territory().Count();
  fTerritoryDigits = std::max(fTerritoryDigits, DigitsFor(n + fTerritoryStartNumber - 1));
  for (TTerritory* t : fAlignment->Territory().List())
    if (fTerritoryDictInScope.value(t->ID()) != t)
      fTerritoryDictOutScope.insert(t->ID(), t);
  SortByDirection(fTerritoryRename, fDirection);
  TRunningCounter counter(fTerritoryStartNumber);
  TUsedNumbers used(fTerritoryStartNumber);
  for (const auto& action : fTerritoryRename) {
    TTerritory* territory = action->Territory();
    // Tested inside the loop, unlike on the other levels, because names can be renamed while the
    // IDs stay.
    if (fRenameScope.Contains(rsTerritoryID)) {
      // The parts: the district's new numbers when the batch renumbers it,
      // else its current ID without the prefix.
      QString regionPart, districtPart;
      // The region part is filled only from a district that is being renumbered. Otherwise it
      // stays empty and the district part carries the rest: an untouched "D0102" gives "0102", so
      // with prefix "T" the first territory is T010201, the same as from the parts "01" and "02".
      auto* district = static_cast<TDistrict*>(territory->District());
      if (!district)
        districtPart = UnassignedDistrictID();
      else if (TDistrictRenameAction* da = fDistrictRenameLookup.value(district);
               da && fRenameScope.Contains(rsDistrictID)) {
        regionPart = da->RegionID();
        districtPart = da->DistrictID();
      } else
        districtPart = RemoveDistrictPrefix(district->ID());
      std::int32_t k;
      QString id;
      // Restarts the count for each combination of region and district part, testing complete IDs.
      if (fTerritoryResetCount) {
        const QString base = fTerritoryPrefix + regionPart + districtPart;
        k = counter.Next(base, [&](std::int32_t m) {
          const QString candidate = base + FormatNumber(m, fTerritoryDigits);
          return !fTerritoryDictOutScope.contains(candidate) && !fTerritoryNamed.contains(candidate);
        });
        id = base + FormatNumber(k, fTerritoryDigits);
        fTerritoryNamed.insert(id, territory);
      } else {
        const QString base = fTerritoryIncDistricts ? fTerritoryPrefix + regionPart + districtPart : fTerritoryPrefix;
        k = used.Next([&](std::int32_t m) {
          return !fTerritoryNamed.contains(FormatNumber(m, fTerritoryDigits)) &&
                 !fTerritoryDictOutScope.contains(base + FormatNumber(m, fTerritoryDigits));
        });
        id = base + FormatNumber(k, fTerritoryDigits);
        // Keyed here by the number alone, in the branch above by the full ID. The reset switch
        // does not change during the loop, so one batch holds only one kind of key.
        fTerritoryNamed.insert(FormatNumber(k, fTerritoryDigits), territory);
      }
      action->SetParts(regionPart, districtPart, FormatNumber(k, fTerritoryDigits));
      action->SetNewID(id);
    }
    if (fRenameScope.Contains(rsTerritoryName))
      action->SetNewName(TerritoryName(territory));
  }
}

// Returns the most populous town inside the territory's shape. The fixed fallback name is used
// without a town list, without a shape, with an empty list, or when no town qualifies.
QString TAutoRename::BiggestCityName(TTerritory* territory) const
{
  const TGeoShape* shape = territory->Shape();
  if (!fCities || !shape || fCities->Count() == 0)
    return QStringLiteral("Timbuktu");
  const TGeoBox& box = shape->Box();
  const TCity* winner = nullptr;
  // Walks the towns in longitude order from the western edge of the bounding box and stops past
  // its eastern edge, so towns farther east are not examined. A negative start index is raised to
  // 0.
  for (int i = std::max(0, fCities->FindIndex(box.Minimum().Longitude())); i < fCities->Count(); ++i) {
    const TCity* town = fCities->GetCity(i, tiLongitude);
    if (town->Longitude > box.Maximum().Longitude())
      break;
    // The cheap population test runs before the shape test. A town without population cannot win,
    // and of equal populations the first met stays.
    if (town->Population <= (winner ? winner->Population : 0))
      continue;
    // The box test spares most of the costlier shape tests. Mind the argument order: longitude
    // first for the box, latitude first for the shape.
    if (box.PointInBox(town->Longitude, town->Latitude) && shape->IsPointInShape(town->Latitude, town->Longitude))
      winner = town;
  }
  return winner ? winner->Name : QStringLiteral("Timbuktu");
}

QString TAutoRename::TerritoryName(TTerritory* territory) const
{
  if (fNamingApproach == naBiggestCity)
    return BiggestCityName(territory);
  // Under zip-code naming, a territory without zip codes gets an empty name and does not fall back
  // to a town.
  if (territory->Zipcodes().Empty())
    return QString();
  // The most frequent zip-code name; of equal counts the first met.
  QHash<QString, std::int32_t> counts;
  QString best;
  std::int32_t bestCount = 0;
  // Remembers the names in the order met, because QHash has no defined iteration order and ties
  // would otherwise be settled unpredictably.
  std::vector<QString> order;
  for (TZipcode* z : territory->Zipcodes()) {
    auto it = counts.find(z->Name());
    if (it == counts.end()) {
      counts.insert(z->Name(), 1);
      order.push_back(z->Name());
    } else
      ++it.value();
  }
  for (const QString& name : order)
    if (counts.value(name) > bestCount) {
      best = name;
      bestCount = counts.value(name);
    }
  // When no name occurs twice, none represents the territory and the biggest town is used instead:
  // names A, B, B give B, while A, B, C give the town.
  if (bestCount <= 1)
    return BiggestCityName(territory);
  return best;
}

void TAutoRename::DoRename()
{
  // Starts afresh, so repeated calls do not pile up actions. A level without tagged items is
  // skipped and keeps its digit count.
  BuildActions();
  if (!fRegionRename.empty())
    NumberRegions();
  if (!fDistrictRename.empty())
    NumberDistricts();
  if (!fTerritoryRename.empty())
    NumberTerritories();
}

void TAutoRename::Redo()
{
  // Each pass covers the whole batch before the next begins. If A takes the ID that B gives up,
  // renaming one item at a time would enter A while B still holds that key.
  for (TRenameAction* a : fRenameList)
    a->Remove();
  for (TRenameAction* a : fRenameList)
    a->Redo();
  for (TRenameAction* a : fRenameList)
    a->Add();
}

void TAutoRename::Undo()
{
  // Expects the state left by Redo: the first pass finds the new IDs as current ones, then the old
  // values return and are entered again.
  for (TRenameAction* a : fRenameList)
    a->Remove();
  for (TRenameAction* a : fRenameList)
    a->Undo();
  for (TRenameAction* a : fRenameList)
    a->Add();
}

// --- undo task -------------------------------------------------------------

TBatchRenameTask::TBatchRenameTask(std::unique_ptr<TAutoRename> autoRename) : fAutoRename(std::move(autoRename)) {}

TBatchRenameTask::~TBatchRenameTask() = default;

// Computes nothing itself: if DoRename has not run on the owned object, the action list is empty
// and nothing changes. The actions point directly at model items, so those must still exist
// whenever the task is applied or reverted.
void TBatchRenameTask::Redo()
{
  fAutoRename->Redo();
}

void TBatchRenameTask::Undo()
{
  fAutoRename->Undo();
}
