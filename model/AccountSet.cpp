/*
 * Owns the accounts of an alignment and keeps four views of them in step: the owning list, an
 * index by ID, a list sorted by location and the chains of the segments. Joining enters an account
 * in the views and extraction takes it out; deletion first detaches it from its territory and
 * host. While updating is on, new accounts are only appended to the sorted list, which is sorted
 * once when updating ends. A JSON load parses records and looks up their hosts in parallel, then
 * joins the hosts one thread per zip code, so that no total is changed by two threads.
 */
#include "model/AccountSet.h"

#include <QSet>

#include "model/UnitIndexImpl.h"

#include "model/ParallelLoop.h"
#include "model/Zipcode.h"
#include "model/ModelInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>

#include "support/Parallel.h"
#include <stdexcept>
#include <string>

#include "support/Collation.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Longitude comes first because FindClosest bisects and walks along it; latitude only breaks ties.
// Two accounts at one location compare as equal, so a newcomer is inserted behind those already
// there.
bool LocationLess(const TAccount* a, const TAccount* b)
{
  if (a->Longitude() != b->Longitude())
    return a->Longitude() < b->Longitude();
  return a->Latitude() < b->Latitude();
}

bool IsAscii(const QString& s)
{
  // Any unit of 0x80 or more leaves a high bit in the union, so one comparison settles the whole
  // text. An empty text counts as ASCII.
  char16_t any = 0;
  for (QChar c : s)
    any |= c.unicode();
  return any < 0x80;
}

// Whether the upper-case ASCII key occurs in the text with its letters
// compared without case; a unit outside ASCII matches no key unit.
bool ContainsAsciiUpper(const QString& text, const char16_t* key, qsizetype keyLength)
{
  const qsizetype n = text.size();
  if (keyLength > n)
    return false;
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  // The key must hold at least one unit; Search returns early for an empty text. Preparing both
  // cases of the first unit lets a position be rejected without converting anything. For "Old
  // Mill" and the key "MIL" the start runs from 0 to 5 and the match is at 4.
  const char16_t first = key[0];
  const char16_t firstLower = first >= u'A' && first <= u'Z' ? char16_t(first + 32) : first;
  for (qsizetype i = 0, last = n - keyLength; i <= last; ++i) {
    if (s[i] != first && s[i] != firstLower)
      continue;
    qsizetype j = 1;
    while (j < keyLength && upper(s[i + j]) == key[j])
      ++j;
    if (j == keyLength)
      return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// TAccountColumnWidths

void TAccountColumnWidths::Put(TBinaryWriter& s) const
{
  // Segment stands before Territory here, the reverse of the JSON order. The values are untagged,
  // so Get has to list the members in the same sequence.
  s.WriteInt32(1);
  for (const std::int32_t v : {Name, ID, Street1, Street2, City, State, Zipcode, Latitude, Longitude, Segment, Territory})
    s.WriteInt32(v);
}

void TAccountColumnWidths::Get(TBinaryReader& s)
{
  s.ReadInt32("column widths version");
  for (std::int32_t* v :
       {&Name, &ID, &Street1, &Street2, &City, &State, &Zipcode, &Latitude, &Longitude, &Segment, &Territory})
    *v = s.ReadInt32("column width");
}

void TAccountColumnWidths::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  JsonWriteInteger(w, Name, "Name");
  JsonWriteInteger(w, ID, "ID");
  JsonWriteInteger(w, Street1, "Street");
  JsonWriteInteger(w, Street2, "Street 2");
  JsonWriteInteger(w, City, "City");
  JsonWriteInteger(w, State, "State");
  JsonWriteInteger(w, Zipcode, "Zip Code");
  JsonWriteInteger(w, Latitude, "Latitude");
  JsonWriteInteger(w, Longitude, "Longitude");
  JsonWriteInteger(w, Territory, "Territory");
  JsonWriteInteger(w, Segment, "Segment");
  w.EndObject();
}

void TAccountColumnWidths::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, Name, "Name");
  JsonReadInteger(node, ID, "ID");
  JsonReadInteger(node, Street1, "Street");
  JsonReadInteger(node, Street2, "Street 2");
  JsonReadInteger(node, City, "City");
  JsonReadInteger(node, State, "State");
  JsonReadInteger(node, Zipcode, "Zip Code");
  JsonReadInteger(node, Latitude, "Latitude");
  JsonReadInteger(node, Longitude, "Longitude");
  JsonReadInteger(node, Territory, "Territory");
  JsonReadInteger(node, Segment, "Segment");
}

// ---------------------------------------------------------------------------
// TAlignmentAccounts

TAlignmentAccounts::TAlignmentAccounts() : fSegment(std::make_unique<TSegmentList>()) {}

TAlignmentAccounts::~TAlignmentAccounts()
{
  // The views holding plain pointers are emptied before the list destroys the accounts they point
  // to.
  fSortedList.clear();
  fDictionary.clear();
  fList.clear();
  fSegment.reset();
}

template class TUnitIndex<TAccount>;

TAccount* TAlignmentAccounts::Add(std::unique_ptr<TAccount>&& xAccount)
{
  // When the ID is already taken nothing has been moved yet, so the caller's pointer still owns
  // the account after the null result.
  if (!xAccount || !fDictionary.insertNew(xAccount.get()))
    return nullptr;
  TAccount* a = xAccount.get();
  try {
    fList.push_back(std::move(xAccount));
  } catch (...) {
    // Without this the index would point to an account that the list never took over.
    fDictionary.remove(a->ID());
    throw;
  }
  return Join(a);
}

TAccount* TAlignmentAccounts::Join(TAccount* a)
{
  // Expects an account that is already in the list and the index. The flag marks the cached
  // coordinates as outdated, because positions in the sorted list are about to shift.
  fLocationsDirty = true;
  if (fUpdating) {
    fSortedList.push_back(a);
    fSortedDirty = true;
  } else {
    // The same order as sorting the whole list again.
    fSortedList.insert(std::upper_bound(fSortedList.begin(), fSortedList.end(), a, LocationLess), a);
  }
  // From now on SetSegment on this account reports here, and the set moves it between the chains.
  a->SetOnChangeSegment([this](TCustomAccount* s, const QString& o, const QString& n) { DoChangeSegment(s, o, n); });
  TSegment* segment = fSegment->GetSegment(a->Segment());
  // A name not seen before gets its own segment, the empty name included.
  if (!segment) {
    segment = fSegment->Add(std::make_unique<TSegment>(a->Segment()));
    if (fOnAddSegment)
      fOnAddSegment(this, segment);
  }
  segment->PushAccount(a);
  a->SetSegmentIndex(segment->Index());
  return a;
}

TSegment* TAlignmentAccounts::SegmentOf(const TAccount* a) const
{
  // The stored index is a shortcut and is believed only when the segment there bears the account's
  // segment name. Otherwise the name decides, and the result may be null.
  const std::int32_t i = a->SegmentIndex();
  if (i >= 0 && i < fSegment->Count()) {
    TSegment* s = fSegment->GetSegment(i);
    if (s->Name() == a->Segment())
      return s;
  }
  return fSegment->GetSegment(a->Segment());
}

void TAlignmentAccounts::DoChangeSegment(TCustomAccount* sender, const QString& oldName, const QString& newName)
{
  if (oldName == newName)
    return;
  auto* a = static_cast<TAccount*>(sender);
  const TAccountTerritoryLinks& links = TAccount::TerritoryLinks();
  if (TSegment* old = fSegment->GetSegment(oldName)) {
    // An account has a single pair of chain links, so it must leave the old chain before it is
    // pushed onto the new one. A territory counting 5 accounts in the old segment and 2 in the new
    // one ends with 4 and 3.
    old->UnlinkAccount(a);
    if (a->Territory() && links.fSegmentCount)
      links.fSegmentCount(a->Territory(), old->Index(), -1);
  }
  TSegment* segment = fSegment->GetSegment(newName);
  if (!segment)
    segment = fSegment->Add(std::make_unique<TSegment>(newName));
  segment->PushAccount(a);
  a->SetSegmentIndex(segment->Index());
  if (a->Territory() && links.fSegmentCount)
    links.fSegmentCount(a->Territory(), segment->Index(), +1);
}

std::size_t TAlignmentAccounts::SortedPosition(const TAccount* a) const
{
  if (!fSortedDirty) {
    // Bisection finds the run of accounts at the same location, and the pointer then picks the
    // right one among them.
    auto [lo, hi] = std::equal_range(fSortedList.begin(), fSortedList.end(), a, LocationLess);
    for (auto it = lo; it != hi; ++it)
      if (*it == a)
        return std::size_t(it - fSortedList.begin());
  }
  // Unsorted, or the account moved since the last sort. The account added
  // last (one a load takes out again) is found at once.
  if (!fSortedList.empty() && fSortedList.back() == a)
    return fSortedList.size() - 1;
  // A linear search as the last resort. An absent account gives the size of the list, which
  // Extract tests before erasing.
  const auto it = std::find(fSortedList.begin(), fSortedList.end(), a);
  return std::size_t(it - fSortedList.begin());
}

std::unique_ptr<TAccount> TAlignmentAccounts::Extract(TAccount* a)
{
  // The pointer must match as well as the ID: another account that merely bears the same ID is
  // refused.
  if (!a || fDictionary.value(a->ID(), nullptr) != a)
    throw std::invalid_argument("Item not found: " + model_internal::AccountText(a ? a->ID() : QString()) + " is not in the set");
  // The chain is found through the account's segment name and index, so both must still be those
  // it was linked under. Territory and host are left alone.
  if (TSegment* s = SegmentOf(a))
    s->UnlinkAccount(a);
  const std::size_t sp = SortedPosition(a);
  if (sp < fSortedList.size())
    fSortedList.erase(fSortedList.begin() + std::ptrdiff_t(sp));
  fLocationsDirty = true;
  fDictionary.remove(a->ID());
  // Trying the last entry first makes it cheap to take back an account just added; the others need
  // a search.
  const auto it = !fList.empty() && fList.back().get() == a
                      ? fList.end() - 1
                      : std::find_if(fList.begin(), fList.end(), [a](const auto& p) { return p.get() == a; });
  std::unique_ptr<TAccount> owned = std::move(*it);
  fList.erase(it);
  return owned;
}

std::vector<std::unique_ptr<TAccount>> TAlignmentAccounts::Extract(const std::vector<TAccount*>& accounts)
{
  // Position in the given order of every marked account.
  QHash<const TAccount*, std::size_t> marked;
  marked.reserve(qsizetype(accounts.size()));
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    TAccount* a = accounts[i];
    // All accounts are checked before the first change, so a foreign, null or repeated one leaves
    // the set as it was.
    if (!a || fDictionary.value(a->ID(), nullptr) != a || marked.contains(a))
      throw std::invalid_argument("Item not found: " + model_internal::AccountText(a ? a->ID() : QString()) + " is not in the set");
    marked.insert(a, i);
  }
  for (TAccount* a : accounts) {
    if (TSegment* s = SegmentOf(a))
      s->UnlinkAccount(a);
    fDictionary.remove(a->ID());
  }
  // One pass over the list for the whole batch, where extracting singly would search and shift it
  // for each account.
  std::erase_if(fSortedList, [&marked](const TAccount* a) { return marked.contains(a); });
  fLocationsDirty = true;
  // The result follows the caller's order: extracting {C, A} from the list {A, B, C} returns {C,
  // A}. The moved entries stay behind as null pointers until the erase below, which leaves {B}.
  std::vector<std::unique_ptr<TAccount>> owned(accounts.size());
  for (std::unique_ptr<TAccount>& p : fList)
    if (const auto it = marked.constFind(p.get()); it != marked.constEnd())
      owned[it.value()] = std::move(p);
  std::erase(fList, nullptr);
  return owned;
}

void TAlignmentAccounts::Delete(TAccount* a)
{
  if (!a || fDictionary.value(a->ID(), nullptr) != a)
    throw std::invalid_argument("Item not found: " + model_internal::AccountText(a ? a->ID() : QString()) + " is not in the set");
  // The territory lets go first, while the account still has its values and segment index to
  // subtract. Without a registered hook only the pointer is reset.
  if (TTerritory* t = a->Territory()) {
    if (TAccount::TerritoryLinks().fUnassign)
      TAccount::TerritoryLinks().fUnassign(t, a);
    a->SetTerritory(nullptr);
  }
  // The host refers to the account's values, so it has to release them before the account is
  // destroyed.
  a->SetHostZip(nullptr);
  // The returned owner is a temporary, so the account is destroyed at the end of this statement.
  Extract(a);
}

void TAlignmentAccounts::Delete(std::int32_t xIndex) { Delete(GetAccount(xIndex)); }

void TAlignmentAccounts::Clear()
{
  fSortedList.clear();
  fLocationsDirty = true;
  fDictionary.clear();
  fList.clear();
  fSortedDirty = false;
  // The segments themselves stay; their chains pointed to accounts that no longer exist.
  fSegment->ResetChains();
}

TAccount* TAlignmentAccounts::GetAccount(std::int32_t xIndex) const
{
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range("Account index " + std::to_string(xIndex) + " out of range (" + std::to_string(Count()) +
                            " accounts)");
  return fList[std::size_t(xIndex)].get();
}

TAccount* TAlignmentAccounts::GetSortedAccount(std::int32_t xIndex)
{
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range("Account index " + std::to_string(xIndex) + " out of range (" + std::to_string(Count()) +
                            " accounts)");
  // Accounts appended while updating is on are put in order only when a sorted position is asked
  // for.
  if (fSortedDirty)
    SortLocations();
  return fSortedList[std::size_t(xIndex)];
}

TAccount* TAlignmentAccounts::Search(const QString& aText) const
{
  if (aText.isEmpty())
    return nullptr;
  const QString text = aText.toUpper();
  // A key outside ASCII needs full Unicode upper-casing of each name, so the list is searched in
  // order and the first match returned.
  if (!IsAscii(aText)) {
    for (const auto& a : fList)
      if (a->Name().toUpper().contains(text))
        return a.get();
    return nullptr;
  }
  // An ASCII key: a match among a name's ASCII letters, compared without
  // case, is a match of the upper-case texts too. Only a name outside ASCII
  // without such a match is upper-cased and searched again (its upper case
  // may bring new ASCII letters: U+017F is an S).
  const char16_t* key = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype keyLength = text.size();
  const auto holds = [&](const TAccount& a) {
    const QString& name = a.Name();
    return ContainsAsciiUpper(name, key, keyLength) || (!IsAscii(name) && name.toUpper().contains(text));
  };
  // The time goes in fetching the accounts and their names: blocks of the
  // list are searched in parallel, each fetching ahead, and the lowest
  // position found wins.
  constexpr std::int32_t kBlock = 8192;
  // Two stages: the account 16 places ahead is fetched so that, 8 steps later, its name pointer
  // can be read without waiting and the text itself fetched. While account 100 is tested, account
  // 116 and the name of account 108 are requested.
  constexpr std::size_t kAhead = 8;
  const std::int32_t count = Count();
  // The count serves as "nothing found", since it is higher than every valid position.
  std::atomic<std::int32_t> found{count};
  // Rounded up: 20000 accounts give 3 blocks, the last one shorter.
  ParallelForEach((count + kBlock - 1) / kBlock, [&](std::int32_t block) {
    const std::int32_t begin = block * kBlock, end = std::min(count, begin + kBlock);
    // A block stops as soon as a lower match is known. A relaxed read will do, because an outdated
    // value only costs a few more tests.
    for (std::int32_t i = begin; i < end && i < found.load(std::memory_order_relaxed); ++i) {
      const std::size_t at = std::size_t(i);
      if (i + 2 * std::int32_t(kAhead) < end)
        __builtin_prefetch(fList[at + 2 * kAhead].get());
      if (i + std::int32_t(kAhead) < end)
        __builtin_prefetch(fList[at + kAhead]->Name().constData());
      if (holds(*fList[at])) {
        // An atomic minimum: a failed exchange reloads the stored position and the loop ends once
        // that is lower. If one block stored 9000 and this one found 700, 700 replaces it; in the
        // opposite order 700 stays.
        std::int32_t lowest = found.load();
        while (i < lowest && !found.compare_exchange_weak(lowest, i)) {
        }
        return;
      }
    }
  });
  return found.load() < count ? fList[std::size_t(found.load())].get() : nullptr;
}

void TAlignmentAccounts::SortLocations()
{
  // A stable sort by location: the keys are sorted with the position as the
  // last key, in parallel, away from the accounts themselves.
  struct TKey {
    // Plain copies of the coordinates, so that comparing keys never has to follow an account
    // pointer.
    double fLongitude, fLatitude;
    std::uint32_t fPosition;
  };
  const std::size_t n = fSortedList.size();
  std::vector<TKey> keys(n);
  ParallelForEach(std::int32_t(n), [&](std::int32_t i) {
    const TAccount* a = fSortedList[std::size_t(i)];
    keys[std::size_t(i)] = {a->Longitude(), a->Latitude(), std::uint32_t(i)};
  });
  // A missing (NaN) coordinate sorts last, keeping the order total.
  const auto before = [](double x, double y) { return x < y || (std::isnan(y) && !std::isnan(x)); };
  par::parallel_sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
    if (before(a.fLongitude, b.fLongitude))
      return true;
    if (before(b.fLongitude, a.fLongitude))
      return false;
    if (before(a.fLatitude, b.fLatitude))
      return true;
    if (before(b.fLatitude, a.fLatitude))
      return false;
    // The former position as last key makes equal locations keep their order, although the
    // parallel sort itself does not promise that.
    return a.fPosition < b.fPosition;
  });
  std::vector<TAccount*> sorted(n);
  // The coordinate cache is filled from the same keys, so both flags can be cleared together.
  fSortedLocations.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    sorted[k] = fSortedList[keys[k].fPosition];
    fSortedLocations[k] = {keys[k].fLongitude, keys[k].fLatitude};
  }
  fSortedList.swap(sorted);
  fSortedDirty = false;
  fLocationsDirty = false;
}

void TAlignmentAccounts::SetUpdating(bool value)
{
  if (value == fUpdating)
    return;
  fUpdating = value;
  // Ending an update sorts once for everything appended. A list of one account or none is in order
  // already and only needs its flag cleared.
  if (!value && fSortedList.size() > 1)
    SortLocations();
  else if (!value)
    fSortedDirty = false;
}

void TAlignmentAccounts::SetCapacity(std::int32_t value)
{
  // A capacity below the present count is ignored; nothing is ever shrunk or removed here.
  if (value < Count())
    return;
  fList.reserve(std::size_t(value));
  fSortedList.reserve(std::size_t(value));
  fDictionary.reserve(std::size_t(value));
}

TAccount* TAlignmentAccounts::FindClosest(double lat, double lon, double radius)
{
  // A search ends a running update, because the bisection needs a sorted list. The latitude is
  // compared with the stored Mercator form, so it has to be passed in that form.
  SetUpdating(false);
  if (fSortedDirty)
    SortLocations();
  const auto n = std::ptrdiff_t(fSortedList.size());
  if (n == 0)
    return nullptr;
  // Single insertions and removals keep the list sorted but shift its positions, so the cached
  // coordinates are copied again before they are used.
  if (fLocationsDirty) {
    fSortedLocations.resize(fSortedList.size());
    for (std::size_t k = 0; k < fSortedList.size(); ++k)
      fSortedLocations[k] = {fSortedList[k]->Longitude(), fSortedList[k]->Latitude()};
    fLocationsDirty = false;
  }
  const TLocation* loc = fSortedLocations.data();
  // The walks start from the last index probed, not from lo. For longitudes 1, 3, 5, 7 and a point
  // at 4 the probes are 3 and then 5, leaving i at 2.
  std::ptrdiff_t lo = 0, hi = n - 1, i = 0;
  while (lo < hi) {
    i = (lo + hi) / 2;
    const double x = loc[i].fLongitude;
    if (x == lon)
      break;
    if (lon > x)
      lo = i + 1;
    else
      hi = i - 1;
  }
  auto dist = [&](std::ptrdiff_t k) {
    const double dx = loc[k].fLongitude - lon, dy = loc[k].fLatitude - lat;
    return dx * dx + dy * dy;
  };
  std::ptrdiff_t best = -1;
  // Squared distances avoid the roots, and the comparison is strict: with radius 5 an account 3
  // across and 4 up has 25 < 25 and is not found.
  double bestD = radius * radius;
  if (const double d = dist(i); d < bestD) {
    best = i;
    bestD = d;
  }
  // Each walk ends once the longitude difference alone reaches the best
  // distance; accounts on the near side of the point (the search can stop
  // one short of it) never end a walk, so the result is the true nearest.
  std::ptrdiff_t up = i + 1, down = i - 1;
  bool goingUp = up < n, goingDown = down >= 0;
  // The walks take turns, so a close account on one side lowers the limit that ends the other.
  while (goingUp || goingDown) {
    if (goingUp) {
      const double dx = loc[up].fLongitude - lon;
      if (dx * dx < bestD || dx < 0) {
        if (const double e = dist(up); e < bestD) {
          best = up;
          bestD = e;
        }
        goingUp = ++up < n;
      } else {
        goingUp = false;
      }
    }
    if (goingDown) {
      const double dx = loc[down].fLongitude - lon;
      if (dx * dx < bestD || dx > 0) {
        if (const double e = dist(down); e < bestD) {
          best = down;
          bestD = e;
        }
        goingDown = --down >= 0;
      } else {
        goingDown = false;
      }
    }
  }
  return best < 0 ? nullptr : fSortedList[std::size_t(best)];
}

void TAlignmentAccounts::GetAccountIDs(QStringList& s) const
{
  s.clear();
  s.reserve(Count());
  for (const auto& a : fList)
    s.append(a->ID());
}

void TAlignmentAccounts::ConfigureNumericData(const TDataDefinitionArray& order)
{
  for (const auto& a : fList)
    a->ConfigureNumericData(order);
}

void TAlignmentAccounts::ConfigureTextData(const TDataDefinitionArray& order)
{
  // Checked on every account first, so a bad order changes none.
  std::int32_t largest = -1;
  // With order {0, 3} the largest index is 3, which an account with three text columns, 0 to 2,
  // cannot supply.
  for (const std::int32_t old : order)
    largest = std::max(largest, old);
  for (const auto& a : fList)
    if (largest >= a->TextData().size())
      throw std::out_of_range("Account text: old column " + std::to_string(largest) + " out of range for " +
                              model_internal::AccountText(a->ID()));
  for (const auto& a : fList)
    a->ConfigureTextData(order);
}

bool TAlignmentAccounts::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

void TAlignmentAccounts::Report(const TOnTaskProgress& progress, std::int32_t position, std::int32_t total,
                                const TAccount* account) const
{
  if (!progress)
    return;
  // Without an account the message reports completion. A total of 0 gives progress 0 instead of a
  // division by zero.
  if (account)
    progress(nullptr, fAccountName + QStringLiteral(": ") + account->Name(), total > 0 ? double(position) / total : 0);
  else
    progress(nullptr, fAccountName + QStringLiteral(": Completed"), 1);
}

void TAlignmentAccounts::Put(TBinaryWriter& s) const
{
  s.WriteInt32(1);
  StreamWriteString(s, fAccountName);
  StreamWriteString(s, fAccountPlural);
  // The first account speaks for the set: Get works out the smallest record size from this number,
  // so the accounts should agree in their data columns.
  s.WriteInt32(fList.empty() ? 0 : fList.front()->DataCount());
  fSegment->Put(s);
  s.WriteInt32(Count());
  for (const auto& a : fList)
    a->Put(s);
  fColumnWidth.Put(s);
}

void TAlignmentAccounts::Get(TBinaryReader& s, const TOnTaskProgress& onLoadProgress)
{
  s.ReadInt32("account set version");
  fAccountName = StreamReadString(s);
  fAccountPlural = StreamReadString(s);
  if (onLoadProgress)
    onLoadProgress(this, fAccountName, 0);
  const std::int32_t columns = s.ReadInt32("account data column count");
  if (columns < 0)
    s.Fail("Negative account data column count " + std::to_string(columns));
  // The segments are read before the accounts, so that Join can find them by name.
  fSegment->Get(s);
  SetUpdating(true);
  // An account record holds at least 8 bytes per data column and 77 more.
  const std::int32_t n = s.ReadCount("account count", 77 + 8 * std::size_t(columns));
  SetCapacity(n);
  for (std::int32_t i = 0; i < n; ++i) {
    auto a = std::make_unique<TAccount>(QString(), columns, 0);
    a->Get(s);
    if (i % 1024 == 0)
      Report(onLoadProgress, i, n, a.get());
    // A record whose ID is already present is refused by Add and destroyed at the end of the pass.
    Add(std::move(a));
  }
  fColumnWidth.Get(s);
  Report(onLoadProgress, n, n, nullptr);
  SetUpdating(false);
}

void TAlignmentAccounts::WriteProperties(TJsonWriter& w, bool includeData)
{
  // A list written before is in order already: that is checked in parallel
  // blocks (each with the first record of the next), and a sort made only
  // when it is not.
  constexpr std::size_t kOrderBlock = 8192;
  const auto blocks = std::int32_t((fList.size() + kOrderBlock - 1) / kOrderBlock);
  // Bytes rather than a vector of bool, whose packed bits could not be written by several threads
  // at once.
  std::vector<char> inOrder(std::size_t(blocks), 1);
  ParallelForEach(blocks, [&](std::int32_t b) {
    const std::size_t from = std::size_t(b) * kOrderBlock;
    // The extra record makes each block check the seam to the next: block 0 covers records 0 to
    // 8192 and so compares 8192 with 8191.
    const std::size_t to = std::min(fList.size(), from + kOrderBlock + 1);
    for (std::size_t i = from + 1; i < to; ++i)
      if (CollateLess(fList[i]->ID(), fList[i - 1]->ID())) {
        inOrder[std::size_t(b)] = 0;
        return;
      }
  });
  // Sorts the owning list itself, so the positions GetAccount uses can change when the set is
  // written.
  if (std::find(inOrder.begin(), inOrder.end(), 0) != inOrder.end())
    CollateStableSort(fList.begin(), fList.end(), [](const auto& a) -> const QString& { return a->ID(); });
  w.StartObject();
  JsonWriteString(w, fAccountName, "Account Name");
  JsonWriteString(w, fAccountPlural, "Account Name Plural");
  w.Key("Account List");
  w.StartArray();
  constexpr std::size_t kChunk = 4096;
  // Indented text depends on the nesting depth, which a separate writer would not know, so it is
  // written in sequence. Short lists are not worth splitting.
  if (w.IsPretty() || fList.size() <= kChunk) {
    for (const auto& a : fList)
      a->WriteProperties(w, includeData);
  } else {
    // Compact text: blocks of records are written in parallel, each as an
    // array whose inside is then copied in order.
    const std::size_t chunks = (fList.size() + kChunk - 1) / kChunk;
    std::vector<QByteArray> text(chunks);
    ParallelForEach(std::int32_t(chunks), [&](std::int32_t c) {
      TJsonWriter part(false);
      part.StartArray();
      const std::size_t end = std::min(fList.size(), (std::size_t(c) + 1) * kChunk);
      for (std::size_t i = std::size_t(c) * kChunk; i < end; ++i)
        fList[i]->WriteProperties(part, includeData);
      part.EndArray();
      text[std::size_t(c)] = part.Text();
    });
    std::size_t bytes = 0;
    for (const QByteArray& t : text)
      bytes += std::size_t(t.size());
    // Room for the record text and some more for the members that follow.
    w.Reserve(bytes + 4096);
    // Each block is a complete array, so its first and last bytes are the brackets. Dropping them
    // turns [{..},{..}] into {..},{..}, and no block is empty.
    for (const QByteArray& t : text)
      w.RawValue(t.constData() + 1, std::size_t(t.size()) - 2);
  }
  w.EndArray();
  w.Key("Segments");
  fSegment->WriteProperties(w);
  w.Key("Column Widths");
  fColumnWidth.WriteProperties(w);
  w.EndObject();
}

TAlignmentAccounts::TAccountRecords TAlignmentAccounts::ReadAccountRecords(const TJsonValue& node)
{
  TAccountRecords records;
  const TJsonValue* list = JsonReadArray(node, "Account List");
  if (!list)
    return records;
  const auto n = std::int32_t(list->Size());
  records.fAccounts.resize(std::size_t(n));
  // The records are independent: they are read in parallel.
  ParallelForEach(n, [&](std::int32_t i) {
    const TJsonValue& item = (*list)[rapidjson::SizeType(i)];
    // An item that is no object leaves its slot null, so positions in the records still match
    // those in the JSON list.
    if (!item.IsObject())
      return;
    auto a = std::make_unique<TAccount>(QString(), 0, 0);
    // The qualified call reads the account's own members only; no zip code is touched, which keeps
    // the parallel records independent.
    a->TCustomAccount::ReadProperties(item);
    records.fAccounts[std::size_t(i)] = std::move(a);
  });
  return records;
}

void TAlignmentAccounts::ReadProperties(const TJsonValue& node, const TZipLookup& zipLookup,
                                        const TOnTaskProgress& onLoadProgress)
{
  ReadProperties(node, ReadAccountRecords(node), zipLookup, onLoadProgress);
}

void TAlignmentAccounts::ReadProperties(const TJsonValue& node, TAccountRecords records,
                                        const TZipLookup& zipLookup, const TOnTaskProgress& onLoadProgress)
{
  Clear();
  SetUpdating(true);
  if (onLoadProgress)
    onLoadProgress(this, fAccountPlural + QStringLiteral(":"), 0);
  JsonReadString(node, fAccountName, "Account Name", QString());
  JsonReadString(node, fAccountPlural, "Account Name Plural", QString());
  if (const TJsonValue* list = JsonReadArray(node, "Account List")) {
    const auto n = std::int32_t(list->Size());
    // Records and hosts are matched by position, so the two lists must have the same length.
    if (records.fAccounts.size() != std::size_t(n))
      throw std::logic_error("The account records were read from another list");
    SetCapacity(n);
    // The host codes are looked up in parallel on the thread pool while the
    // records join the set and the segments here, in file order.
    std::vector<char> kept(static_cast<std::size_t>(n));
    // Noted before the lookups start, because the loop below moves the records out while the
    // lookup task is still running and must not read them.
    for (std::int32_t i = 0; i < n; ++i)
      kept[std::size_t(i)] = records.fAccounts[std::size_t(i)] != nullptr;
    std::vector<TZipcode*> hosts(std::size_t(n), nullptr);
    par::task_group lookups;
    lookups.run([&] {
      ParallelForEach(n, [&](std::int32_t i) {
        if (kept[std::size_t(i)])
          hosts[std::size_t(i)] = TAccount::ReadHostZipOf((*list)[rapidjson::SizeType(i)], zipLookup);
      });
    });
    // The first account of each ID is indexed in parallel; a repeated ID
    // is dropped before it can join a zip code.
    std::vector<TAccount*> added(std::size_t(n), nullptr);
    for (std::int32_t i = 0; i < n; ++i)
      added[std::size_t(i)] = records.fAccounts[std::size_t(i)].get();
    std::vector<char> taken;
    try {
      // An entry is set where the account was the first with its ID and went into the index.
      taken = fDictionary.insertFirsts(added);
      for (std::int32_t i = 0; i < n; ++i) {
        std::unique_ptr<TAccount>& read = records.fAccounts[std::size_t(i)];
        if (!read)
          continue;
        if (i % 1024 == 0)
          Report(onLoadProgress, i, n, read.get());
        if (!taken[std::size_t(i)]) {
          // Clearing the entry keeps the repeated account away from the host join; the record
          // itself is destroyed with the others when they are cleared.
          added[std::size_t(i)] = nullptr;
          continue;
        }
        // Moving empties the record's slot. If something fails later, a slot still filled tells
        // the handler that this account never reached the list.
        fList.push_back(std::move(read));
        Join(added[std::size_t(i)]);
      }
    } catch (...) {
      // The task works on local variables by reference, so it has to finish before they are
      // unwound.
      lookups.wait();
      // The index keeps the accounts of the list only.
      for (std::size_t i = 0; i < taken.size(); ++i)
        if (taken[i] && records.fAccounts[i])
          fDictionary.remove(records.fAccounts[i]->ID());
      throw;
    }
    // The hosts may be read only after this point.
    lookups.wait();
    // (host, account) in file order of the accounts kept.
    std::vector<std::pair<TZipcode*, TAccount*>> hosted;
    hosted.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i)
      if (added[std::size_t(i)] && hosts[std::size_t(i)])
        hosted.emplace_back(hosts[std::size_t(i)], added[std::size_t(i)]);
    records.fAccounts.clear();
    JoinHostZips(hosted);
  }
  // Sorts all the joined accounts by location in one go.
  SetUpdating(false);
  Report(onLoadProgress, 1, 1, nullptr);
  // Here the segments follow the accounts, unlike in the binary form: by now Join has made sure
  // that each segment name in use has its segment.
  if (const TJsonValue* segments = JsonReadObject(node, "Segments"))
    fSegment->ReadProperties(*segments);
  if (const TJsonValue* widths = JsonReadObject(node, "Column Widths"))
    fColumnWidth.ReadProperties(*widths);
}

void TAlignmentAccounts::JoinHostZips(std::vector<std::pair<TZipcode*, TAccount*>>& hosted)
{
  // Each zip code takes its accounts in file order, so its totals add up in
  // the same order as joining one by one; zip codes are independent.
  std::stable_sort(hosted.begin(), hosted.end(),
                   [](const auto& a, const auto& b) { return std::less<TZipcode*>()(a.first, b.first); });
  // Start of each zip code's run, closed by the total: hosts {A, A, B} give {0, 2, 3}, which is
  // two groups. An empty list gives {0} and no group.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < hosted.size(); ++i)
    if (i == 0 || hosted[i].first != hosted[i - 1].first)
      starts.push_back(i);
  starts.push_back(hosted.size());
  ParallelForEach(std::int32_t(starts.size()) - 1, [&](std::int32_t g) {
    const std::size_t from = starts[std::size_t(g)], to = starts[std::size_t(g) + 1];
    TZipcode* zip = hosted[from].first;
    // Room for the whole group is made once, before its accounts are added.
    zip->Accounts().Reserve(zip->Accounts().Count() + std::int32_t(to - from));
    // One thread handles all accounts of a zip code, because SetHostZip changes its account index
    // and totals without a lock. These accounts come without a former host, so no other zip code
    // is touched.
    for (std::size_t k = from; k < to; ++k)
      hosted[k].second->SetHostZip(zip);
  });
}
