/*
 * Keeps one zip code's data together: numeric and text columns, totals of its accounts, shape,
 * centre and neighbour links. Columns and account lists are allocated on first need, and readers
 * get a shared empty object until then. Taking an account out of the list calls back into the
 * owning zip code, which lowers its totals. Column values and account totals share one column
 * count, so whatever resizes one array must resize the other. Streams store neighbours as
 * positions in the zip code list, so that list must be filled before links are read.
 */
#include "model/Zipcode.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "geometry/GeoShape.h"
#include "model/ModelInternal.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Streams.h"

// Hooks shared by all zip codes. While one is null its feature is off: SegmentCount gives 0, value
// changes are not passed on to a territory, and Integrity answers true.
TCustomZipcode::TAccountSegment TCustomZipcode::sAccountSegment = nullptr;
TZipcode::TTerritoryDataChange TZipcode::sTerritoryDataChange = nullptr;
TZipcode::TAccountHostCheck TZipcode::sAccountHostCheck = nullptr;

namespace {

using model_internal::kZero;

std::string ZipText(const QString& id) { return "zip code \"" + id.toStdString() + "\""; }

}  // namespace

// ---------------------------------------------------------------------------
// TZipAccounts

const std::vector<TZipAccounts::TEntry>& TZipAccounts::Entries() const
{
  // One shared empty list lets callers loop over the entries without a null test and without
  // allocating a body.
  static const std::vector<TEntry> none;
  return fBody ? fBody->fList : none;
}

TZipAccounts::TBody& TZipAccounts::Body()
{
  if (!fBody)
    fBody = std::make_unique<TBody>();
  return *fBody;
}

void TZipAccounts::Reserve(std::int32_t n)
{
  // A count of zero or less must not create the body, or empty zip codes would pay for one.
  if (n > 0)
    Body().fList.reserve(std::size_t(n));
}

std::size_t TZipAccounts::Position(const QString& id) const
{
  if (!fBody)
    return kAbsent;
  const auto& index = fBody->fIndex;
  const auto& list = fBody->fList;
  // An index that is not empty covers the whole list, so a miss here is final and needs no scan.
  // Add and Remove keep it that way; short lists have no index and are scanned.
  if (!index.isEmpty()) {
    const auto it = index.constFind(id);
    return it == index.cend() ? kAbsent : *it;
  }
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].fID == id)
      return i;
  return kAbsent;
}

TCustomAccount* TZipAccounts::Find(const QString& id) const
{
  const std::size_t pos = Position(id);
  return pos == kAbsent ? nullptr : fBody->fList[pos].fAccount;
}

void TZipAccounts::Add(const QString& id, TCustomAccount* account, const TDataArray* data)
{
  // Tested before anything changes, so a refused account leaves list and index as they were.
  if (Contains(id))
    throw std::invalid_argument("Duplicate account \"" + id.toStdString() + "\" in a zip code");
  auto& list = Body().fList;
  auto& index = fBody->fIndex;
  // Only the entry is stored. The totals are not raised here, although Remove and Clear lower them
  // by the same data.
  list.push_back({id, account, data});
  if (!index.isEmpty()) {
    index.insert(id, list.size() - 1);
  } else if (list.size() >= kIndexFrom) {
    // The list has just reached the threshold, so all entries are indexed at once, not only the
    // new one. Room for twice the entries puts off the next growth.
    index.reserve(qsizetype(list.size()) * 2);
    for (std::size_t i = 0; i < list.size(); ++i)
      index.insert(list[i].fID, i);
  }
}

bool TZipAccounts::Remove(const QString& id)
{
  const std::size_t pos = Position(id);
  if (pos == kAbsent)
    return false;
  auto& list = fBody->fList;
  auto& index = fBody->fIndex;
  // Copied because the erase below overwrites this place, while Removed still needs the entry's
  // data afterwards.
  const TEntry entry = list[pos];
  list.erase(list.begin() + std::ptrdiff_t(pos));
  // Below the threshold the index is dropped and scanning takes over. Otherwise the entries behind
  // the gap have moved down by one and are renumbered: after removing position 2, the entry from 3
  // is stored as 2.
  if (list.size() < kIndexFrom) {
    index.clear();
  } else if (!index.isEmpty()) {
    index.remove(id);
    for (std::size_t i = pos; i < list.size(); ++i)
      index[list[i].fID] = i;
  }
  Removed(entry);
  return true;
}

void TZipAccounts::Clear()
{
  if (!fBody)
    return;
  std::vector<TEntry> old;
  // The list is emptied before the owner is told, so a look at the accounts during the callbacks
  // finds none of the old entries.
  old.swap(fBody->fList);
  fBody->fIndex.clear();
  for (const TEntry& e : old)
    Removed(e);
}

void TZipAccounts::Removed(const TEntry& entry) const
{
  if (fOwner)
    fOwner->AccountRemoved(entry);
}

// ---------------------------------------------------------------------------
// TCustomZipcode

TCustomZipcode::TCustomZipcode(const QString& xID, std::int32_t dataCount, std::int32_t textCount)
    : fShape(std::make_unique<TGeoShape>()), fID(xID)
{
  // Counts of zero or less allocate nothing; unlike the SetDataCount methods, the constructor does
  // not throw on a negative one.
  if (dataCount > 0) {
    Columns().fNumeric.assign(std::size_t(dataCount), 0.0);
    Columns().fAccount.assign(std::size_t(dataCount), 0.0);
  }
  for (std::int32_t i = 0; i < textCount; ++i)
    Columns().fText.append(QString());
}

const TCustomZipcode::TColumns& TCustomZipcode::ReadColumns() const
{
  // Gives readers empty columns to look at, so reading never allocates; writers go through Columns
  // instead.
  static const TColumns none;
  return fColumns ? *fColumns : none;
}

TCustomZipcode::TColumns& TCustomZipcode::Columns()
{
  if (!fColumns)
    fColumns = std::make_unique<TColumns>();
  return *fColumns;
}

TCustomZipcode::~TCustomZipcode()
{
  // The accounts are not ours; leaving quietly.
  fAccounts.Detach();
}

// A shape without parts makes a point. No shape at all does not, so after RemoveGeography or
// ExtractShape this is false.
bool TCustomZipcode::IsPoint() const { return fShape && fShape->Count() == 0; }

void TCustomZipcode::AccountRemoved(const TZipAccounts::TEntry& entry)
{
  // An account entered without data has nothing to take off.
  if (!entry.fData)
    return;
  if (!fColumns)
    return;
  TDataArray& totals = fColumns->fAccount;
  // The account's data may be longer or shorter than the totals, so only the shared columns are
  // lowered: totals 10, 4 less data 3, 1, 7 leave 7, 3.
  const std::size_t n = std::min(totals.size(), entry.fData->size());
  for (std::size_t i = 0; i < n; ++i)
    totals[i] -= (*entry.fData)[i];
}

void TCustomZipcode::SetNumericDataCount(std::int32_t n)
{
  if (n < 0)
    throw std::out_of_range("Negative data column count for " + ZipText(fID));
  // Leaving early also keeps a zip code without columns from allocating them for a count of 0.
  if (n == NumericDataCount())
    return;
  TColumns& columns = Columns();
  // Both arrays change together. Shrinking cuts columns off the end, and growing adds zeros.
  columns.fNumeric.resize(std::size_t(n), 0.0);
  columns.fAccount.resize(std::size_t(n), 0.0);
}

void TCustomZipcode::SetTextDataCount(std::int32_t n)
{
  if (n < 0)
    throw std::out_of_range("Negative text column count for " + ZipText(fID));
  if (n == TextDataCount())
    return;
  QStringList& texts = Columns().fText;
  // One of the two loops runs at most: the first pads with empty texts, the second cuts from the
  // end.
  while (texts.size() < n)
    texts.append(QString());
  while (texts.size() > n)
    texts.removeLast();
}

void TCustomZipcode::CheckColumn(std::int32_t xIndex, const char* what) const
{
  // Callers use fColumns without a null test right after this, relying on a count above zero
  // meaning that the columns exist.
  if (xIndex < 0 || xIndex >= NumericDataCount())
    throw std::out_of_range(std::string(what) + ": column " + std::to_string(xIndex) + " out of range (" +
                            std::to_string(NumericDataCount()) + " columns) for " + ZipText(fID));
}

double TCustomZipcode::GetNumbericData(std::int32_t xIndex) const
{
  // Reading a column that does not exist gives 0, whereas writing one throws.
  if (xIndex < 0 || xIndex >= NumericDataCount())
    return 0;
  return fColumns->fNumeric[std::size_t(xIndex)];
}

void TCustomZipcode::SetNumbericData(std::int32_t xIndex, double value)
{
  CheckColumn(xIndex, "Zip code data");
  double& v = fColumns->fNumeric[std::size_t(xIndex)];
  if (v != value)
    v = value;
}

double TCustomZipcode::GetAccountData(std::int32_t xIndex) const
{
  if (xIndex < 0 || xIndex >= NumericDataCount())
    return 0;
  // Bounded by the numeric column count, which holds for this array only because both have the
  // same length.
  return fColumns->fAccount[std::size_t(xIndex)];
}

void TCustomZipcode::SetAccountData(std::int32_t xIndex, double value)
{
  CheckColumn(xIndex, "Zip code account total");
  fColumns->fAccount[std::size_t(xIndex)] = value;
}

QString TCustomZipcode::GetTextData(std::int32_t xIndex) const
{
  // Unlike the numeric getters, a bad text column throws instead of giving an empty value.
  if (xIndex < 0 || xIndex >= TextDataCount())
    throw std::out_of_range("Zip code text: column " + std::to_string(xIndex) + " out of range for " + ZipText(fID));
  return fColumns->fText[xIndex];
}

void TCustomZipcode::SetTextData(std::int32_t xIndex, const QString& value)
{
  if (xIndex < 0 || xIndex >= TextDataCount())
    throw std::out_of_range("Zip code text: column " + std::to_string(xIndex) + " out of range for " + ZipText(fID));
  fColumns->fText[xIndex] = value;
}

void TCustomZipcode::ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration)
{
  // Entry j names the old column that moves to place j, or -1 for a new one. All entries are
  // checked first, so a bad order changes nothing.
  for (std::int32_t k : xDataConfiguration)
    if (k < -1 || (k >= 0 && k >= NumericDataCount()))
      throw std::out_of_range("Data column order names column " + std::to_string(k) + " of " +
                              std::to_string(NumericDataCount()) + " for " + ZipText(fID));
  const std::size_t n = xDataConfiguration.size();
  if (n == 0 && NumericDataCount() == 0)
    return;
  TColumns& columns = Columns();
  // Columns kept in place with new ones after them (a column added): the
  // arrays grow where they are.
  std::size_t kept = 0;
  // Counts the leading columns that stay where they are; with the order 0, 1, -1 this gives 2.
  while (kept < n && xDataConfiguration[kept] == std::int32_t(kept))
    ++kept;
  std::size_t added = kept;
  while (added < n && xDataConfiguration[added] == -1)
    ++added;
  // Reached when only new columns follow the kept ones, as in 0, 1, -1, or when nothing follows,
  // which just cuts the rest.
  if (added == n && kept <= columns.fNumeric.size() && kept <= columns.fAccount.size()) {
    // Cut to the kept columns first, or a dropped column's value would show up in a new one: 5, 8,
    // 9 with the order 0, 1, -1 must become 5, 8, 0.
    columns.fNumeric.resize(kept);
    columns.fNumeric.resize(n, 0.0);
    columns.fAccount.resize(kept);
    columns.fAccount.resize(n, 0.0);
    return;
  }
  // Copies are needed because a reordering would overwrite values still to be read. With 5, 8, 9
  // and the order 2, -1, 0 the result is 9, 0, 5, and the 8 is dropped.
  const TDataArray oldData = columns.fNumeric;
  const TDataArray oldAccounts = columns.fAccount;
  columns.fNumeric.assign(n, 0.0);
  columns.fAccount.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t k = xDataConfiguration[j];
    if (k >= 0) {
      columns.fNumeric[j] = oldData[std::size_t(k)];
      columns.fAccount[j] = oldAccounts[std::size_t(k)];
    }
  }
}

void TCustomZipcode::ConfigureTextData(const TDataDefinitionArray& xDataConfiguration)
{
  for (std::int32_t k : xDataConfiguration)
    if (k < -1 || (k >= 0 && k >= TextDataCount()))
      throw std::out_of_range("Text column order names column " + std::to_string(k) + " of " +
                              std::to_string(TextDataCount()) + " for " + ZipText(fID));
  if (xDataConfiguration.empty() && TextDataCount() == 0)
    return;
  // Built aside and then swapped in, since texts may move in either direction. Entries of -1
  // become empty texts.
  QStringList texts;
  texts.reserve(qsizetype(xDataConfiguration.size()));
  for (std::int32_t k : xDataConfiguration)
    texts.append(k >= 0 ? fColumns->fText[k] : QString());
  Columns().fText = std::move(texts);
}

double TCustomZipcode::Area() const { return fShape ? fShape->Area() : 0; }

namespace {

// A uniform point in the box of the shape's first part.
void DrawInFirstBox(const TGeoShape& shape, double& latitude, double& longitude)
{
  // The shape must have at least one part; both callers rule out the empty shape beforehand.
  const TGeoBox& box = shape.Part(0).Box();
  // Longitude takes the first number and latitude the second. Changing the order or number of
  // draws changes every later result from the same random sequence.
  const double r1 = ModelRandom().NextDouble();
  const double r2 = ModelRandom().NextDouble();
  longitude = r1 * (box.Maximum().Longitude() - box.Minimum().Longitude()) + box.Minimum().Longitude();
  latitude = r2 * (box.Maximum().Latitude() - box.Minimum().Latitude()) + box.Minimum().Latitude();
}

}  // namespace

void TCustomZipcode::DefineCenter()
{
  // Without an outline the location stays as it was, which for a point is its only position.
  if (!fShape || fShape->Count() == 0)
    return;
  fLocation.Copy(fShape->Part(0).Center());
  // The centre of a part can lie outside it, for instance in a crescent. Then up to 100 random
  // points are tried; if all miss, the last one stays although it is outside.
  for (int i = 0; i < 100 && !fShape->IsPointInShape(fLocation.Latitude(), fLocation.Longitude()); ++i) {
    double latitude = 0, longitude = 0;
    DrawInFirstBox(*fShape, latitude, longitude);
    fLocation.SetLongitude(longitude);
    fLocation.SetLatitude(latitude);
  }
}

bool TCustomZipcode::IsPointInZip(const TGeoPoint& point, double pointZipTolerance) const
{
  if (!IsPoint())
    return fShape && fShape->IsPointInShape(point.Latitude(), point.Longitude());
  // For a point zip code, a tolerance of practically zero means that it contains nothing, not even
  // its own location.
  if (std::fabs(pointZipTolerance) <= kZero)
    return false;
  // The tolerance spans a square around the location, not a circle: both differences are tested
  // separately.
  return std::fabs(point.Longitude() - fLocation.Longitude()) <= pointZipTolerance &&
         std::fabs(point.Latitude() - fLocation.Latitude()) <= pointZipTolerance;
}

bool TCustomZipcode::InRadius(const TGeoPoint& point, double radius) const
{
  // A cheap rejection before the outline is tested. With a box from latitude 40 to 41, a point at
  // 38.5 and radius 1, 40 is above 39.5 and the answer is false.
  if (fShape) {
    const TGeoBox& box = fShape->Box();
    if (box.Minimum().Latitude() > point.Latitude() + radius || point.Latitude() - radius > box.Maximum().Latitude() ||
        box.Minimum().Longitude() > point.Longitude() + radius ||
        point.Longitude() - radius > box.Maximum().Longitude())
      return false;
  }
  // Zero tolerance makes point zip codes fail here, so the distance below decides for them.
  if (IsPointInZip(point, 0))
    return true;
  // Measured to the location, not to the border: a shape that reaches into the circle counts only
  // if its location is inside or it holds the point.
  return fLocation.Distance2(point) <= radius * radius;
}

void TCustomZipcode::RandomPoint(double& latitude, double& longitude) const
{
  if (!fShape || IsPoint()) {
    latitude = fLocation.Latitude();
    longitude = fLocation.Longitude();
    return;
  }
  // Larger areas get more tries, up to 10. Area 2 allows 4 tested draws, while an area of 0.1
  // rounds to none.
  const double n = std::min(10.0, std::nearbyint(Area() / 0.5));
  int tries = 0;
  for (;;) {
    DrawInFirstBox(*fShape, latitude, longitude);
    ++tries;
    // Once the tries are used up, this draw is returned untested, so the point can lie outside the
    // part. That bounds the loop for thin shapes that fill little of their box.
    if (tries > n)
      return;
    if (fShape->Part(0).IsPointInPart(longitude, latitude))
      return;
  }
}

std::int32_t TCustomZipcode::TravelTime(const TCustomZipcode* other, std::int32_t speed) const
{
  // Returns -1 when there is no answer; this also keeps a speed of 0 out of the division below.
  if (speed < 1 || !other)
    return -1;
  const double miles = StoredMiles(fLocation.Latitude(), fLocation.Longitude(), other->fLocation.Latitude(),
                                   other->fLocation.Longitude());
  // Minutes from miles and miles per hour: 30 miles at 45 give 40.
  return std::int32_t(std::nearbyint(miles * 60.0 / speed));
}

std::int32_t TCustomZipcode::SegmentCount(std::int32_t segmentIndex) const
{
  // Without the hook no account can be assigned to a segment, so each segment counts 0.
  if (!sAccountSegment)
    return 0;
  std::int32_t n = 0;
  for (const auto& e : fAccounts.Entries())
    if (e.fAccount && sAccountSegment(e.fAccount) == segmentIndex)
      ++n;
  return n;
}

void TCustomZipcode::RemoveGeography() { fShape.reset(); }

// Hands ownership to the caller and leaves this zip code without a shape until SetShape or
// EnsureShape.
std::unique_ptr<TGeoShape> TCustomZipcode::ExtractShape() { return std::move(fShape); }

void TCustomZipcode::SetShape(std::unique_ptr<TGeoShape> shape) { fShape = std::move(shape); }

TGeoShape& TCustomZipcode::EnsureShape()
{
  if (!fShape)
    fShape = std::make_unique<TGeoShape>();
  return *fShape;
}

void TCustomZipcode::Put(TBinaryWriter& stream) const
{
  // Get reads the fields in exactly this order, so both must change together. Text columns and
  // account totals are not part of the record.
  stream.WriteInt32(1);
  StreamWriteString(stream, fID);
  StreamWriteString(stream, fName);
  stream.WriteInt32(fIndex);
  stream.WriteInt32(fVisibleIndex);
  stream.WriteInt32(NumericDataCount());
  for (double v : NumericData())
    stream.WriteDouble(v);
  fLocation.Put(stream);
  // A missing shape is written as an empty one, so the record has the same layout either way.
  if (fShape)
    fShape->Put(stream);
  else
    TGeoShape().Put(stream);
}

void TCustomZipcode::Get(TBinaryReader& stream)
{
  stream.ReadInt32("zip code record version");
  fID = StreamReadString(stream);
  fName = StreamReadString(stream);
  fIndex = stream.ReadInt32("zip code index");
  fVisibleIndex = stream.ReadInt32("zip code visible index");
  const std::int32_t n = stream.ReadCount("zip code value count", 8);
  // The totals are zeroed along with the new values because the record holds none; they have to be
  // built up again from the accounts.
  if (n > 0 || NumericDataCount() > 0) {
    TColumns& columns = Columns();
    columns.fNumeric.assign(std::size_t(n), 0.0);
    columns.fAccount.assign(std::size_t(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i)
      columns.fNumeric[std::size_t(i)] = stream.ReadDouble("zip code value");
  }
  fLocation.Get(stream);
  // The shape may have been removed or extracted before, so it is created if needed, and old parts
  // are cleared.
  EnsureShape().Clear();
  fShape->Get(stream);
}

void TCustomZipcode::PutStreamData(TBinaryWriter& stream) const
{
  stream.WriteInt32(NumericDataCount());
  for (double v : NumericData())
    stream.WriteDouble(v);
}

void TCustomZipcode::GetStreamData(TBinaryReader& stream)
{
  const std::int32_t n = stream.ReadCount("zip code value count", 8);
  // Fits the columns to the stream: surplus ones are cut and missing ones start at 0.
  SetNumericDataCount(n);
  // Adds to the values held instead of replacing them: 4 held and 3 read give 7. Zero the columns
  // first for a plain load. No territory is told of the change.
  for (std::int32_t i = 0; i < n; ++i)
    fColumns->fNumeric[std::size_t(i)] += stream.ReadDouble("zip code value");
}

// ---------------------------------------------------------------------------
// TNeighborList

TNeighborList::TNeighborList(const TNeighborList& o) { *this = o; }

TNeighborList& TNeighborList::operator=(const TNeighborList& o)
{
  // Assigning a list to itself must do nothing, since the count is set to 0 before the copying.
  if (&o != this) {
    // With the count at 0, Reserve does not bother to carry over links that are about to be
    // overwritten.
    fCount = 0;
    Reserve(std::int32_t(o.fCount));
    std::copy(o.fLinks.get(), o.fLinks.get() + o.fCount, fLinks.get());
    fCount = o.fCount;
  }
  return *this;
}

TNeighborList::TNeighborList(TNeighborList&& o) noexcept
    : fLinks(std::move(o.fLinks)), fCount(std::exchange(o.fCount, 0)), fCapacity(std::exchange(o.fCapacity, 0))
{
}

TNeighborList& TNeighborList::operator=(TNeighborList&& o) noexcept
{
  // The source gives up its array, so its count and capacity must drop to 0 too, or it would go on
  // to read links it no longer has.
  fLinks = std::move(o.fLinks);
  fCount = std::exchange(o.fCount, 0);
  fCapacity = std::exchange(o.fCapacity, 0);
  return *this;
}

void TNeighborList::Reserve(std::int32_t count)
{
  // Only grows, never shrinks. Growing moves the links to a new array, so pointers from Add or
  // GetNeighbor are no longer valid afterwards.
  if (count <= 0 || std::uint32_t(count) <= fCapacity)
    return;
  auto links = std::make_unique<TNeighbor[]>(std::size_t(count));
  std::copy(fLinks.get(), fLinks.get() + fCount, links.get());
  fLinks = std::move(links);
  fCapacity = std::uint32_t(count);
}

void TNeighborList::Add(std::unique_ptr<TNeighbor> link)
{
  if (!link)
    throw std::invalid_argument("No neighbour link given");
  // The values are copied into the list's own array and the passed object is freed on return, so
  // pointers to it must not be kept.
  Add(link->Zipcode(), link->TravelTime(), link->Border());
}

TNeighbor* TNeighborList::Add(TZipcode* zip, std::int32_t travelTime, double border)
{
  if (Contains(zip))
    throw std::invalid_argument("Duplicate neighbour link to " +
                                (zip ? ZipText(zip->ID()) : std::string("no zip code")));
  // Doubles the room, 1, 2, 4, 8, so that adding many links copies each only a few times on
  // average.
  if (fCount == fCapacity)
    Reserve(std::int32_t(fCapacity == 0 ? 1 : 2 * fCapacity));
  TNeighbor* link = &fLinks[fCount++];
  *link = TNeighbor(zip, travelTime, border);
  return link;
}

void TNeighborList::Erase(std::uint32_t index)
{
  // Later links move down one place, which keeps their order. A pointer to one of them then shows
  // its successor.
  std::copy(fLinks.get() + index + 1, fLinks.get() + fCount, fLinks.get() + index);
  --fCount;
}

void TNeighborList::Delete(TNeighbor* link)
{
  // Compared by address, not by content: a pointer to a link outside this list removes nothing.
  for (std::uint32_t i = 0; i < fCount; ++i)
    if (&fLinks[i] == link)
      return Erase(i);
}

void TNeighborList::Delete(std::int32_t index)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Neighbour index " + std::to_string(index) + " out of range");
  Erase(std::uint32_t(index));
}

void TNeighborList::Delete(const TZipcode* zip)
{
  TNeighbor* link = GetNeighbor(zip);
  // Throws when there is no such link; TZipcode::DeleteNeighbor is the variant that passes over
  // it.
  if (!link)
    throw std::out_of_range("No neighbour link to " + (zip ? ZipText(zip->ID()) : std::string("no zip code")));
  Delete(link);
}

TNeighbor* TNeighborList::GetNeighbor(const TZipcode* zip) const
{
  for (std::uint32_t i = 0; i < fCount; ++i)
    if (fLinks[i].Zipcode() == zip)
      return &fLinks[i];
  return nullptr;
}

TNeighbor* TNeighborList::GetNeighbor(std::int32_t index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Neighbour index " + std::to_string(index) + " out of range");
  return &fLinks[std::size_t(index)];
}

// ---------------------------------------------------------------------------
// TZipcode

TZipcode::TZipcode(const QString& xID, std::int32_t dataCount, std::int32_t textCount)
    : TCustomZipcode(xID, dataCount, textCount)
{
}

TZipcode::~TZipcode() = default;

const TZipcode::TOnGetHostEvent& TZipcode::OnGetHost() const
{
  static const TOnGetHostEvent none;
  return fOnGetHost ? *fOnGetHost : none;
}

void TZipcode::SetOnGetHost(TOnGetHostEvent v)
{
  // An empty handler is stored as no handler, so HostZipcode can call whatever it finds after a
  // null test.
  if (v)
    fOnGetHost = std::make_shared<const TOnGetHostEvent>(std::move(v));
  else
    fOnGetHost.reset();
}

TZipcode* TZipcode::HostZipcode()
{
  // Whatever is not a point is its own host, and this replaces a host remembered from before.
  if (!IsPoint()) {
    fHostZipcode = this;
    return this;
  }
  // A point asks the handler once and keeps the answer. If the answer was null, the next call asks
  // again.
  if (!fHostZipcode && fOnGetHost)
    fHostZipcode = (*fOnGetHost)(this);
  return fHostZipcode;
}

void TZipcode::SetNumbericData(std::int32_t xIndex, double value)
{
  // Checked before the hook runs, so a bad column throws without the territory having heard of a
  // change.
  CheckColumn(xIndex, "Zip code data");
  // Must come before the value is stored, because the hook gets both old and new: for a change
  // from 4 to 7 it receives 4 and 7.
  if (fTerritory && sTerritoryDataChange)
    sTerritoryDataChange(fTerritory, xIndex, GetNumbericData(xIndex), value);
  TCustomZipcode::SetNumbericData(xIndex, value);
}

void TZipcode::RemoveGeography()
{
  TCustomZipcode::RemoveGeography();
  // Only this side's links go; links from the neighbours to this zip code stay in their lists.
  fNeighbors.Clear();
}

void TZipcode::DeleteNeighbor(const TZipcode* xZip)
{
  if (TNeighbor* link = fNeighbors.GetNeighbor(xZip))
    fNeighbors.Delete(link);
}

bool TZipcode::IsPseudoZip() const
{
  // Five characters with a capital suffix, so 123MX matches while 1234MX and 123mx do not.
  return ID().size() == 5 && (ID().endsWith(QLatin1String("MX")) || ID().endsWith(QLatin1String("MH")));
}

bool TZipcode::IsIsland() const
{
  for (std::int32_t i = 0; i < fNeighbors.Count(); ++i) {
    const TZipcode* z = fNeighbors.GetNeighbor(i)->Zipcode();
    // A neighbour that is missing, has no territory or shares this one's rules out an island.
    // Without any neighbours the answer is true.
    if (!z || !z->Territory() || z->Territory() == fTerritory)
      return false;
  }
  return true;
}

// A zip code with a single neighbour is treated like a point even if it has an outline.
bool TZipcode::IsPseudoPoint() const { return IsPoint() || fNeighbors.Count() == 1; }

bool TZipcode::Integrity() const
{
  if (!sAccountHostCheck)
    return true;
  // The first account that fails the check settles the answer; a zip code without accounts passes.
  for (const auto& e : Accounts().Entries())
    if (!sAccountHostCheck(e.fAccount, this))
      return false;
  return true;
}

void TZipcode::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  TCustomZipcode::Put(stream);
  stream.WriteInt32(fNeighbors.Count());
  for (std::int32_t i = 0; i < fNeighbors.Count(); ++i) {
    const TNeighbor* n = fNeighbors.GetNeighbor(i);
    // Written as the neighbour's index, which must equal its position in the list later given to
    // Get. The border is not written.
    stream.WriteInt32(n->Zipcode() ? n->Zipcode()->Index() : -1);
    stream.WriteInt32(n->TravelTime());
  }
}

void TZipcode::Get(TBinaryReader& stream, const std::vector<std::unique_ptr<TZipcode>>& zipList)
{
  stream.ReadInt32("zip code record version");
  TCustomZipcode::Get(stream);
  // The links read replace the old ones, which also avoids the duplicate error in Add.
  fNeighbors.Clear();
  const std::int32_t m = stream.ReadCount("neighbour count", 8);
  for (std::int32_t i = 0; i < m; ++i) {
    const std::int32_t index = stream.ReadInt32("neighbour index");
    const std::int32_t minutes = stream.ReadInt32("neighbour travel time");
    // The list must already hold its zip codes at their final positions, since the links store
    // pointers to them.
    if (index < 0 || std::size_t(index) >= zipList.size())
      throw std::out_of_range("Neighbour index " + std::to_string(index) + " of " + ZipText(ID()) +
                              " out of range (" + std::to_string(zipList.size()) + " zip codes)");
    // The border is set to 0 because the stream carries none.
    fNeighbors.Add(zipList[std::size_t(index)].get(), minutes, 0);
  }
}

void TZipcode::WriteProperties(TJsonWriter& writer) const
{
  // Gives an object such as {"Data":[1.5,2],"Text Data":["a"]}. Array order is column order, as
  // ReadProperties expects.
  writer.StartObject();
  writer.Key("Data");
  writer.StartArray();
  for (double v : NumericData())
    writer.Double(v);
  writer.EndArray();
  writer.Key("Text Data");
  writer.StartArray();
  for (const QString& t : TextData())
    writer.String(t);
  writer.EndArray();
  writer.EndObject();
}

void TZipcode::ReadProperties(const TJsonValue& object)
{
  // Without this array the numeric columns keep their count and values, whereas text columns are
  // always reset.
  if (const TJsonValue* data = JsonReadArray(object, "Data")) {
    const auto array = data->GetArray();
    SetNumericDataCount(std::int32_t(array.Size()));
    // An element that is not a number leaves its column as it was, or 0 if the column is new. The
    // base setter is called by name, so the territory hook is not run.
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i)
      if (array[i].IsNumber())
        TCustomZipcode::SetNumbericData(std::int32_t(i), array[i].GetDouble());
  }
  // Dropping all texts first means that an object without the text array ends up with no text
  // columns.
  SetTextDataCount(0);
  if (const TJsonValue* texts = JsonReadArray(object, "Text Data")) {
    QStringList list;
    for (const TJsonValue& t : texts->GetArray())
      list.append(JsonValueAsString(t));
    SetTextDataCount(std::int32_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
      SetTextData(std::int32_t(i), list[i]);
  }
}
