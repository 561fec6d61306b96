/*
 * Keeps the owned people of an alignment in two structures that must agree: a vector that gives
 * the order and a hash that finds a person by ID. Add and Delete change both, and they write Index
 * and NameIsID into the person, so a change of ID made on a person has to be followed by
 * ChangeRepID. Switching NameIsID on rebuilds the hash from the IDs that NameIDs works out. The
 * counts and the rating variance walk the vector anew at each call. Binary and JSON reading both
 * fill a person outside the list and then hand it to Add.
 */
#include "model/PersonnelList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

[[noreturn]] void DuplicateID(const QString& id)
{
  throw std::invalid_argument("Duplicates not allowed: person ID \"" + id.toStdString() + "\"");
}

// Version, ID, name, flag, five address strings, location, status, male,
// rating, manager, full time, e-mail and index with empty strings.
constexpr std::size_t kMinPersonRecord = 4 + 4 + 4 + 1 + 5 * 4 + 8 + 8 + 1 + 1 + 8 + 1 + 8 + 4 + 4;

}  // namespace

TSalesRepList::TSalesRepList() = default;

TSalesRepList::~TSalesRepList() { Clear(); }

void TSalesRepList::Clear()
{
  // The hash is emptied before the first person is freed, so it holds no pointer to a dead person
  // while the loop runs.
  fDictionary.clear();
  while (!fList.empty()) {
    delete fList.back();
    fList.pop_back();
  }
}

TSalesRep* TSalesRepList::Add(std::unique_ptr<TSalesRep>&& xSalesRep)
{
  if (!xSalesRep)
    throw std::invalid_argument("No person to add");
  // Both tests come before release(), so when one raises, the caller's pointer still owns the
  // person.
  if (fDictionary.contains(xSalesRep->ID()))
    DuplicateID(xSalesRep->ID());
  TSalesRep* rep = xSalesRep.release();
  // Count() is read before push_back and so equals the position about to be taken: with three
  // people present the new one gets index 3. An index the person brought along is overwritten.
  rep->SetIndex(Count());
  rep->SetNameIsID(fNameIsID);
  fList.push_back(rep);
  fDictionary.insert(rep->ID(), rep);
  return rep;
}

std::unique_ptr<TSalesRep> TSalesRepList::Delete(TSalesRep* xSalesRep)
{
  const auto it = std::find(fList.begin(), fList.end(), xSalesRep);
  // The search compares addresses only; the person is dereferenced only after this test has shown
  // that it is in the list.
  if (!xSalesRep || it == fList.end())
    throw std::out_of_range("List index out of bounds: the person is not in the list");
  // The entry goes only if it belongs to this person. After a change of ID without ChangeRepID the
  // key could lead to somebody else, who must stay findable.
  if (fDictionary.value(xSalesRep->ID(), nullptr) == xSalesRep)
    fDictionary.remove(xSalesRep->ID());
  fList.erase(it);
  // Everyone behind the gap moved up one place, so Index is written again. The territory, district
  // and region of the person taken out are left as they are.
  ReIndex();
  return std::unique_ptr<TSalesRep>(xSalesRep);
}

std::unique_ptr<TSalesRep> TSalesRepList::Extract(const QString& xID)
{
  TSalesRep* rep = GetSalesRep(xID);
  if (!rep)
    return nullptr;
  return Delete(rep);
}

void TSalesRepList::ReIndex()
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    fList[i]->SetIndex(std::int32_t(i));
}

TSalesRep* TSalesRepList::GetSalesRep(std::int32_t xIndex) const
{
  if (xIndex < 0 || std::size_t(xIndex) >= fList.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(xIndex) + ")");
  return fList[std::size_t(xIndex)];
}

TSalesRep* TSalesRepList::GetSalesRep(const TTerritory* territory) const
{
  for (TSalesRep* rep : fList)
    if (rep->Territory() == territory)
      return rep;
  return nullptr;
}

QString TSalesRepList::GetNewRepID() const
{
  // Gaps are used again: with "Sales Rep 1" and "Sales Rep 3" present the result is "Sales Rep 2".
  // Nothing is reserved, so two calls without an Add between them give the same ID.
  for (std::int32_t n = 1;; ++n) {
    const QString id = fRepsCalled + QLatin1Char(' ') + QString::number(n);
    if (!fDictionary.contains(id))
      return id;
  }
}

void TSalesRepList::ChangeRepID(TSalesRep* sender, const QString& oldID, const QString& newID)
{
  // The sender may already hold newID. Removing the old key before inserting the new one keeps the
  // entry when both IDs are equal.
  if (fDictionary.contains(newID) && fDictionary.value(newID) != sender)
    DuplicateID(newID);
  fDictionary.remove(oldID);
  fDictionary.insert(newID, sender);
}

std::vector<QString> TSalesRepList::NameIDs() const
{
  // The IDs not yet given out: each person gives up its own before its turn.
  QHash<QString, const TSalesRep*> taken;
  // Starting with all current IDs keeps a person from getting an ID that someone later in the list
  // still holds. With IDs R1 and R2, both named Ann Lee, the first gives up R1 and gets "Ann Lee";
  // the second gives up R2, finds the name taken and gets "Ann Lee2".
  for (auto it = fDictionary.cbegin(); it != fDictionary.cend(); ++it)
    taken.insert(it.key(), it.value());
  std::vector<QString> ids;
  ids.reserve(fList.size());
  for (const TSalesRep* rep : fList) {
    if (taken.value(rep->ID(), nullptr) == rep)
      taken.remove(rep->ID());
    QString id = rep->Name();
    for (std::int32_t n = 2; taken.contains(id); ++n)
      id = rep->Name() + QString::number(n);
    taken.insert(id, rep);
    ids.push_back(id);
  }
  return ids;
}

void TSalesRepList::CheckNameIDs() const
{
  const std::vector<QString> ids = NameIDs();
  QHash<QString, const TSalesRep*> byName;
  // Of several people with one name the last stays in the map; that is enough to tell that the
  // name is in use.
  for (const TSalesRep* rep : fList)
    byName.insert(rep->Name(), rep);
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const TSalesRep* rep = fList[i];
    const TSalesRep* other = byName.value(ids[i], nullptr);
    // Only a numbered ID can clash here. For the names Ann Lee, Ann Lee and Ann Lee2 in that
    // order, the second person would get "Ann Lee2", the name of the third, and the call raises.
    if (ids[i] != rep->Name() && other && other != rep)
      throw std::invalid_argument(("Duplicates not allowed: the ID \"" + ids[i] + "\" would name both " +
                                   rep->Name() + " (ID " + rep->ID() + ") and " + other->Name() + " (ID " +
                                   other->ID() + ")")
                                      .toStdString());
  }
}

void TSalesRepList::SetNameIsID(bool value)
{
  if (value == fNameIsID)
    return;
  if (value) {
    // The check raises before anything is changed, and NameIDs must run before the hash is cleared
    // because it reads the current IDs from it.
    CheckNameIDs();
    const std::vector<QString> ids = NameIDs();
    fDictionary.clear();
    for (std::size_t i = 0; i < fList.size(); ++i) {
      // The people's own NameIsID is still off at this point. Were it on already, SetID would
      // carry a numbered ID such as "Ann Lee2" over into the name.
      fList[i]->SetID(ids[i]);
      fDictionary.insert(ids[i], fList[i]);
    }
  }
  fNameIsID = value;
  for (TSalesRep* rep : fList)
    rep->SetNameIsID(value);
}

// The parameter is a plain function pointer, so a test passed in cannot capture anything.
std::int32_t TSalesRepList::CountIf(bool (*test)(const TSalesRep&)) const
{
  std::int32_t n = 0;
  for (const TSalesRep* rep : fList)
    if (test(*rep))
      ++n;
  return n;
}

std::int32_t TSalesRepList::RepCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsRep(); });
}

std::int32_t TSalesRepList::DMCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsDistrictManager(); });
}

std::int32_t TSalesRepList::RMCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsRegionalManager(); });
}

std::int32_t TSalesRepList::UnassignedRepCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsRep() && !r.Territory(); });
}

std::int32_t TSalesRepList::UnassignedDMCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsDistrictManager() && !r.District(); });
}

std::int32_t TSalesRepList::UnassignedRMCount() const
{
  return CountIf([](const TSalesRep& r) { return r.IsRegionalManager() && !r.Region(); });
}

std::int32_t TSalesRepList::UnassignedCount() const
{
  return CountIf([](const TSalesRep& r) {
    // One filled role is enough to count as placed, and a person without roles counts as
    // unassigned. The result can therefore differ from the sum of the three counts above.
    const bool placed = (r.IsRep() && r.Territory()) || (r.IsDistrictManager() && r.District()) ||
                        (r.IsRegionalManager() && r.Region());
    return !placed;
  });
}

std::int32_t TSalesRepList::RepsOutsideTerritory() const
{
  // A representative without a territory is not counted here but in UnassignedRepCount.
  return CountIf([](const TSalesRep& r) { return r.IsRep() && r.Territory() && !r.LivesInTerritory(); });
}

double TSalesRepList::PerformanceRatingVariance() const
{
  double sum = 0;
  std::int32_t n = 0;
  for (const TSalesRep* rep : fList)
    if (rep->IsRep()) {
      sum += rep->PerformanceRating();
      ++n;
    }
  if (n == 0)
    return 0;
  const double mean = sum / n;
  double squares = 0;
  for (const TSalesRep* rep : fList)
    if (rep->IsRep()) {
      const double d = rep->PerformanceRating() - mean;
      squares += d * d;
    }
  // Divides by n, not n - 1: ratings 1 and 3 have the mean 2, squares summing to 2 and a variance
  // of 1.
  return squares / n;
}

bool TSalesRepList::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

void TSalesRepList::Put(TBinaryWriter& s) const
{
  // Get reads these fields in the same order, so both must change together. The words for the two
  // manager roles and the gender flag are written only by WriteProperties.
  s.WriteInt32(1);
  s.WriteBool(fNameIsID);
  StreamWriteString(s, fRepsCalled);
  StreamWriteString(s, fRepsCalledPlural);
  s.WriteInt32(Count());
  for (const TSalesRep* rep : fList)
    rep->Put(s);
}

void TSalesRepList::Get(TBinaryReader& s, const TOnTaskProgress&)
{
  s.ReadInt32("people list version");
  fNameIsID = s.ReadBool("people name-is-ID flag");
  fRepsCalled = StreamReadString(s);
  fRepsCalledPlural = StreamReadString(s);
  // The second argument is the smallest size of one person's record, 76 bytes by the sum above.
  const std::int32_t n = s.ReadCount("person count", kMinPersonRecord);
  fList.reserve(std::size_t(n));
  for (std::int32_t i = 0; i < n; ++i) {
    auto rep = std::make_unique<TSalesRep>(QString(), nullptr);
    rep->Get(s);
    // Add raises on a repeated ID; the people read before it then remain in the list.
    Add(std::move(rep));
  }
}

void TSalesRepList::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  JsonWriteBoolean(w, fNameIsID, "Name is ID");
  JsonWriteBoolean(w, fIgnoreGender, "Ignore Gender");
  JsonWriteString(w, fRepsCalled, "Reps Called");
  JsonWriteString(w, fRepsCalledPlural, "Plural of Reps");
  JsonWriteString(w, fDMsCalled, "District Manager Called");
  JsonWriteString(w, fDMsCalledPlural, "Plural of District Manager");
  JsonWriteString(w, fRMsCalled, "Regional Manager Called");
  JsonWriteString(w, fRMsCalledPlural, "Plural of Regional Manager");
  w.Key("People");
  w.StartArray();
  for (const TSalesRep* rep : fList)
    rep->WriteProperties(w);
  w.EndArray();
  w.EndObject();
}

void TSalesRepList::ReadProperties(const TJsonValue& node, TZipcode* xDefaultHost, const TZipLookup& zipLookup,
                                   const TTerritoryLookup& territoryLookup, const TDistrictLookup& districtLookup,
                                   const TRegionLookup& regionLookup)
{
  // The old people are freed before the node is read, so they are gone even when "People" is
  // missing.
  Clear();
  JsonReadBoolean(node, fNameIsID, "Name is ID", false);
  JsonReadBoolean(node, fIgnoreGender, "Ignore Gender", false);
  JsonReadString(node, fRepsCalled, "Reps Called", QString());
  JsonReadString(node, fRepsCalledPlural, "Plural of Reps", QString());
  JsonReadString(node, fDMsCalled, "District Manager Called", QString());
  JsonReadString(node, fDMsCalledPlural, "Plural of District Manager", QString());
  JsonReadString(node, fRMsCalled, "Regional Manager Called", QString());
  JsonReadString(node, fRMsCalledPlural, "Plural of Regional Manager", QString());
  const TJsonValue* people = JsonReadArray(node, "People");
  if (!people)
    return;
  fList.reserve(people->Size());
  for (const TJsonValue& element : people->GetArray()) {
    if (!element.IsObject())
      continue;
    // A second person of an ID is dropped before its host and assignments
    // are set, so the first keeps its territory, district and region.
    QString id;
    JsonReadString(element, id, "ID", QString());
    if (fDictionary.contains(id))
      continue;
    auto rep = std::make_unique<TSalesRep>(QString(), nullptr);
    rep->ReadProperties(element, xDefaultHost, zipLookup, territoryLookup, districtLookup, regionLookup);
    // Add also gives the person the list's NameIsID, which is why that flag is read before the
    // people.
    Add(std::move(rep));
  }
}
