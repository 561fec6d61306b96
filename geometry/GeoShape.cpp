#include "geometry/GeoShape.h"

#include <QLocale>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <stdexcept>
#include <utility>
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/DissolveSort.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// One input segment of the dissolve, linked to its ring neighbours by index
// into the record array. The segment's end point is start[1].
struct TEdgeRecord {
  const TGeoVertex* fStart;
  double fLength;
  std::int32_t fNext;
  std::int32_t fPrevious;
};

// Working arrays of the dissolve, kept per thread between calls so that a
// brush step does not allocate and first-touch megabytes each time.
struct TMergeScratch {
  std::vector<TEdgeRecord> fRecords;
  std::vector<TEdgeKey> fKeys;
  std::vector<std::uint8_t> fUsed;
  std::vector<TGeoVertex> fPoints;
  std::vector<double> fLengths;
  std::vector<std::size_t> fRings;
  std::vector<TPackedKey> fPackedA;
  std::vector<TPackedKey> fPackedB;

  // Large arrays of a one-off national dissolve are not kept.
  void Trim()
  {
    constexpr std::size_t kKeep = std::size_t(1) << 21;
    if (fRecords.capacity() > kKeep) {
      fRecords = {};
      fKeys = {};
      fUsed = {};
      fPackedA = {};
      fPackedB = {};
    }
    if (fPoints.capacity() > kKeep) {
      fPoints = {};
      fLengths = {};
    }
  }
};

struct TScratchLease {
  TMergeScratch& fScratch;
  ~TScratchLease() { fScratch.Trim(); }
};

// The midpoint in units of 1e-8, halves to even. The conversion instruction
// rounds so in the default rounding mode, as lrint does, without the library
// call that keeps the floating-point state as nearbyint does.
std::int64_t MidKey(double a, double b)
{
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd((a + b) / 2 * 1e8));
#else
  return std::int64_t(std::llrint((a + b) / 2 * 1e8));
#endif
}

// Whether two midpoint keys lie further apart than the point tolerance once
// turned back into degrees. Equal keys never do, and keys two or more units
// apart always do (the rounding of either quotient is far below a unit at
// any magnitude under 2^50 units); only neighbouring keys need the division.
bool MidpointsApart(std::int64_t a, std::int64_t b)
{
  if (a == b)
    return false;
  constexpr std::int64_t kExact = std::int64_t(1) << 50;
  const bool small = a > -kExact && a < kExact && b > -kExact && b < kExact;
  if (small && (a - b > 1 || b - a > 1))
    return true;
  return std::fabs(double(a) / 1e8 - double(b) / 1e8) > kPointTolerance;
}

[[noreturn]] void IndexError(std::size_t index, std::size_t count)
{
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + "), count " +
                          std::to_string(count));
}

void HoleCheck(TGeoPartList& parts)
{
  if (parts.empty())
    return;
  parts[0]->SetIsHole(false);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    TGeoPart& p = *parts[i];
    if (p.PointCount() < 2)
      continue;
    const TGeoVertex a = p.Vertex(0), b = p.Vertex(1);
    for (std::size_t j = i; j-- > 0;) {
      const TGeoPart& container = *parts[j];
      if (container.IsPointInPart(a.fLongitude, a.fLatitude) && container.IsPointInPart(b.fLongitude, b.fLatitude)) {
        p.SetIsHole(!container.IsHole());
        break;
      }
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------
// TGeoPartList

TGeoPartList::value_type& TGeoPartList::at(std::size_t i)
{
  if (i >= fSize)
    IndexError(i, fSize);
  return data()[i];
}

const TGeoPartList::value_type& TGeoPartList::at(std::size_t i) const
{
  if (i >= fSize)
    IndexError(i, fSize);
  return data()[i];
}

void TGeoPartList::reserve(std::size_t n)
{
  if (n <= capacity())
    return;
  if (n > UINT32_MAX)
    throw std::length_error("Too many parts in a shape");
  auto* many = new value_type[n];
  std::move(begin(), end(), many);
  delete[] fMany;
  fMany = many;
  fCapacity = std::uint32_t(n);
}

TGeoPartList::iterator TGeoPartList::insert(const_iterator at, value_type part)
{
  const std::size_t i = std::size_t(at - begin());
  if (fSize == capacity())
    reserve(std::max<std::size_t>(2, 2 * std::size_t(fSize)));
  value_type* d = data();
  std::move_backward(d + i, d + fSize, d + fSize + 1);
  d[i] = std::move(part);
  ++fSize;
  return d + i;
}

TGeoPartList::iterator TGeoPartList::erase(const_iterator at)
{
  const std::size_t i = std::size_t(at - begin());
  value_type* d = data();
  std::move(d + i + 1, d + fSize, d + i);
  --fSize;
  d[fSize].reset();
  return d + i;
}

void TGeoPartList::clear()
{
  for (value_type& part : *this)
    part.reset();
  fSize = 0;
}

void TGeoPartList::Free()
{
  clear();
  delete[] fMany;
  fMany = nullptr;
  fCapacity = 0;
}

void TGeoPartList::Take(TGeoPartList& o)
{
  fOne = std::move(o.fOne);
  fMany = std::exchange(o.fMany, nullptr);
  fSize = std::exchange(o.fSize, 0);
  fCapacity = std::exchange(o.fCapacity, 0);
}

// ---------------------------------------------------------------------------
// TGeoShape

TGeoShape::TGeoShape(double latitude, double longitude)
{
  fCenter = TGeoPoint(longitude, latitude);
  fBox.Reset();
  fBox.Add(fCenter);
}

TGeoShape::~TGeoShape() { THandlerTable<TOnCenterAreaChanged>::Remove(this); }

std::unique_ptr<TGeoShape> TGeoShape::Merge(const TGeoShapeList& list, bool holeCheck)
{
  return Dissolve(list, holeCheck, nullptr);
}

std::unique_ptr<TGeoShape> TGeoShape::Dissolve(const TGeoShapeList& list, bool holeCheck, TGeoPartList* reuse)
{
  // 1-2. Every segment of every part, each part a circular list of records.
  thread_local TMergeScratch scratch;
  const TScratchLease lease{scratch};
  std::vector<TEdgeRecord>& records = scratch.fRecords;
  std::vector<TEdgeKey>& keys = scratch.fKeys;
  records.clear();
  keys.clear();
  // The shapes, their part arrays, the parts and their points lie scattered
  // over the heap: each is fetched some shapes ahead of its use, one level of
  // the chain at a time.
  const std::size_t count = std::size_t(list.Count());
  const TGeoShape* const* shapes = count ? &*list.begin() : nullptr;
  auto fetch = [&](std::size_t i) {
    if (i + 32 < count && shapes[i + 32])
      __builtin_prefetch(&shapes[i + 32]->fList);
    if (i + 24 < count && shapes[i + 24])
      __builtin_prefetch(shapes[i + 24]->fList.data());
    if (i + 16 < count && shapes[i + 16])
      for (const auto& part : shapes[i + 16]->fList)
        __builtin_prefetch(part.get());
    if (i + 8 < count && shapes[i + 8])
      for (const auto& part : shapes[i + 8]->fList) {
        __builtin_prefetch(part->Vertices().data());
        __builtin_prefetch(part->Lengths().data());
      }
  };
  for (std::size_t at = 0; at < count; ++at) {
    fetch(at);
    const TGeoShape* shape = shapes[at];
    if (!shape)
      continue;
    for (const auto& part : shape->fList) {
      const int m = part->LineCount();
      if (m == 0)
        continue;
      if (records.size() + std::size_t(m) > std::size_t(INT32_MAX))
        throw std::length_error("Too many segments to merge");
      const auto base = std::int32_t(records.size());
      const std::span<const TGeoVertex> pts = part->Vertices();
      const std::span<const double> lengths = part->Lengths();
      for (int i = 0; i < m; ++i) {
        const TGeoVertex &s = pts[std::size_t(i)], &e = pts[std::size_t(i) + 1];
        records.push_back({&s, lengths[std::size_t(i)], base + i + 1, base + i - 1});
        keys.push_back({MidKey(s.fLongitude, e.fLongitude), MidKey(s.fLatitude, e.fLatitude),
                        std::uint32_t(base + i)});
      }
      records[std::size_t(base)].fPrevious = base + m - 1;
      records.back().fNext = base;
    }
  }

  // 3. Sort by midpoint (longitude, then latitude).
  SortEdgeKeys(keys, scratch.fPackedA, scratch.fPackedB);

  // 4. Cancel neighbours in the order that are the same edge traversed in
  // opposite directions, and splice their rings together.
  std::vector<std::uint8_t>& used = scratch.fUsed;
  used.assign(records.size(), 0);
  // The records, and then their start points, are fetched ahead: the sorted
  // order visits them at random.
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = keys.size(); k-- > 1;) {
    if (k >= 2 * kAhead) {
      __builtin_prefetch(&records[keys[k - 2 * kAhead].fIndex]);
      __builtin_prefetch(records[keys[k - kAhead].fIndex].fStart);
    }
    const TEdgeKey &ka = keys[k], &kb = keys[k - 1];
    if (MidpointsApart(ka.fX, kb.fX) || MidpointsApart(ka.fY, kb.fY))
      continue;
    TEdgeRecord &a = records[ka.fIndex], &b = records[kb.fIndex];
    if (!a.fStart->Agrees(b.fStart[1]))
      continue;
    const std::int32_t pa = a.fPrevious, na = a.fNext, pb = b.fPrevious, nb = b.fNext;
    records[std::size_t(pa)].fNext = nb;
    records[std::size_t(na)].fPrevious = pb;
    records[std::size_t(pb)].fNext = na;
    records[std::size_t(nb)].fPrevious = pa;
    used[ka.fIndex] = used[kb.fIndex] = 1;
    --k;
  }

  // 5. Walk what is left into rings, from the last sorted entry down; the
  // rings are gathered first, as the inputs must stay intact until the end.
  std::vector<TGeoVertex>& points = scratch.fPoints;
  std::vector<double>& lengths = scratch.fLengths;
  std::vector<std::size_t>& rings = scratch.fRings;
  points.clear();
  lengths.clear();
  rings.clear();
  for (std::size_t pos = keys.size(); pos-- > 0;) {
    const std::uint32_t first = keys[pos].fIndex;
    if (used[first])
      continue;
    rings.push_back(points.size());
    points.push_back(*records[first].fStart);
    std::uint32_t cur = first;
    // A consistent ring returns to its first record; the step bound guards
    // against links that never do.
    for (std::size_t steps = 0; steps < records.size(); ++steps) {
      const TEdgeRecord& r = records[cur];
      points.push_back(r.fStart[1]);
      lengths.push_back(r.fLength);
      used[cur] = 1;
      cur = std::uint32_t(r.fNext);
      if (cur == first || used[cur])
        break;
    }
  }
  rings.push_back(points.size());

  // 6. Each ring into a part of the result, in arrays of exact size or in
  // the arrays of a part in reuse with room enough.
  std::vector<TGeoPart*> spare;
  if (reuse)
    for (auto& part : *reuse)
      spare.push_back(part.get());
  auto result = std::make_unique<TGeoShape>();
  for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
    const std::size_t from = rings[r], to = rings[r + 1], n = to - from;
    std::size_t best = spare.size();
    for (std::size_t k = 0; k < spare.size(); ++k) {
      const std::size_t cap = std::size_t(spare[k]->Capacity());
      if (cap >= n && cap <= n + n / 4 + 16 &&
          (best == spare.size() || cap < std::size_t(spare[best]->Capacity())))
        best = k;
    }
    auto part = std::make_unique<TGeoPart>();
    if (best < spare.size()) {
      part->TakeArrays(*spare[best]);
      spare.erase(spare.begin() + std::ptrdiff_t(best));
    }
    const std::size_t lfrom = from - r;
    part->AssignRing(std::span(points).subspan(from, n), std::span(lengths).subspan(lfrom, n - 1));
    result->Add(std::move(part));
  }

  // 7.
  if (holeCheck)
    HoleCheck(result->fList);
  return result;
}

void TGeoShape::Add(std::unique_ptr<TGeoPart> part)
{
  if (!part)
    return;
  part->Clean();
  if (part->PointCount() <= 3)
    return;
  const double area = part->Area();
  std::size_t at;
  if (fList.empty()) {
    at = 0;
  } else if (fList.size() == 1) {
    at = area > fList[0]->Area() ? 0 : 1;
  } else {
    std::ptrdiff_t lo = 0, hi = std::ptrdiff_t(fList.size()) - 1;
    at = std::size_t(-1);
    while (lo <= hi) {
      const std::ptrdiff_t mid = (lo + hi) / 2;
      const double m = fList[std::size_t(mid)]->Area();
      if (area < m) {
        lo = mid + 1;
      } else if (area > m) {
        hi = mid - 1;
      } else {
        at = std::size_t(mid);
        break;
      }
    }
    if (at == std::size_t(-1))
      at = std::size_t(lo);
  }
  fPerimiter += part->Perimiter();
  fArea += part->IsHole() ? -area : area;
  TGeoPart& p = *part;
  fList.insert(fList.begin() + std::ptrdiff_t(at), std::move(part));
  if (at == 0)
    THandlerTable<TOnCenterAreaChanged>::Call(this, *this, fCenter, fArea);
  fBox.Add(p.Box());
  if (at == 0)
    fCenter.Copy(p.Center());
}

void TGeoShape::Delete(int index)
{
  const auto i = std::size_t(index);
  if (i >= fList.size())
    IndexError(i, fList.size());
  const TGeoPart& p = *fList[i];
  fArea += p.IsHole() ? p.Area() : -p.Area();
  fPerimiter -= p.Perimiter();
  fList.erase(fList.begin() + std::ptrdiff_t(i));
  fBox.Reset();
  fBox.Add(fCenter);
  for (const auto& part : fList)
    fBox.Add(part->Box());
}

void TGeoShape::Delete(const TGeoPart* part)
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i].get() == part)
      return Delete(int(i));
}

void TGeoShape::Clear()
{
  fList.clear();
  fArea = 0;
  fPerimiter = 0;
  fBox.Reset();
}

void TGeoShape::Copy(const TGeoShape& other)
{
  if (&other == this)
    return;
  Clear();
  for (const auto& part : other.fList)
    Add(std::make_unique<TGeoPart>(*part));
}

void TGeoShape::TakeParts(TGeoShape& from)
{
  Clear();
  TGeoPartList parts = std::move(from.fList);
  for (auto& part : parts)
    Add(std::move(part));
}

void TGeoShape::MergeShapeList(const TGeoShapeList& list)
{
  TGeoShapeList all = list;
  all.Add(this);
  auto merged = Dissolve(all, false, &fList);
  TakeParts(*merged);
}

void TGeoShape::MergeShape(const TGeoShape& shape) { MergeShapeList(TGeoShapeList{&shape}); }

void TGeoShape::MergePart(const TGeoPart& part, const TGeoPart* hole)
{
  TGeoShape piece;
  piece.Add(std::make_unique<TGeoPart>(part));
  if (hole)
    piece.Add(std::make_unique<TGeoPart>(*hole));
  MergeShape(piece);
}

void TGeoShape::DeMerge(const TGeoShapeList& list)
{
  auto removed = Merge(list, false);
  removed->Reverse();
  auto rest = Dissolve(TGeoShapeList{removed.get(), this}, false, &fList);
  TakeParts(*rest);
}

void TGeoShape::DeMerge(const TGeoShape& shape) { DeMerge(TGeoShapeList{&shape}); }

void TGeoShape::Reverse()
{
  for (std::size_t i = fList.size(); i-- > 0;)
    fList[i]->ReversePoints();
}

void TGeoShape::RemoveArtifacts()
{
  for (auto& part : fList)
    part->RemoveSpikes();
  if (fList.size() > 1)
    for (std::size_t i = fList.size(); i-- > 0;)
      if (fList[i]->Area() < 0.01)
        Delete(int(i));
  fBox.Reset();
  fArea = 0;
  fPerimiter = 0;
  for (const auto& part : fList) {
    fBox.Add(part->Box());
    fArea += part->IsHole() ? -part->Area() : part->Area();
    fPerimiter += part->Perimiter();
  }
}

void TGeoShape::Sort()
{
  std::stable_sort(fList.begin(), fList.end(), [](const auto& a, const auto& b) { return a->Area() > b->Area(); });
}

void TGeoShape::TransferPart(TGeoShape& other, int index)
{
  const auto i = std::size_t(index);
  if (i >= other.fList.size())
    IndexError(i, other.fList.size());
  std::unique_ptr<TGeoPart> part = std::move(other.fList[i]);
  other.fList.erase(other.fList.begin() + std::ptrdiff_t(i));
  Add(std::move(part));
}

bool TGeoShape::GetPartWithHole(const TGeoPart*& part, const TGeoPart*& hole) const
{
  for (std::size_t i = 0; i < fList.size(); ++i) {
    if (fList[i]->IsHole())
      continue;
    for (std::size_t j = i + 1; j < fList.size(); ++j)
      if (fList[j]->IsHole() && fList[i]->IsPointInPart(fList[j]->Center())) {
        part = fList[i].get();
        hole = fList[j].get();
        return true;
      }
  }
  return false;
}

bool TGeoShape::IsPointInShape(double latitude, double longitude) const
{
  if (!fBox.PointInBox(longitude, latitude))
    return false;
  bool inside = false;
  for (const auto& part : fList)
    if (part->IsPointInPart(longitude, latitude))
      inside = !inside;
  return inside;
}

double TGeoShape::MilesToShape(double latitude, double longitude) const
{
  if (IsPointInShape(latitude, longitude))
    return 0;
  double best = 1e40;
  for (const auto& part : fList)
    best = std::min(best, part->MilesToBorder(latitude, longitude));
  return best;
}

bool TGeoShape::IsNeighbor(const TGeoShape& other) const
{
  if (!fBox.Intersect(other.fBox))
    return false;
  for (const auto& part : fList)
    if (other.IsNeighbor(*part))
      return true;
  return false;
}

bool TGeoShape::IsNeighbor(const TGeoPart& part) const
{
  if (!fBox.Intersect(part.Box()))
    return false;
  for (const auto& p : fList)
    if (p->IsNeighbor(part))
      return true;
  return false;
}

double TGeoShape::CommonBorder(const TGeoPart& part) const
{
  double sum = 0;
  for (const auto& p : fList)
    sum += p->CommonBorder(part);
  return sum;
}

double TGeoShape::Compactness() const
{
  if (std::fabs(fPerimiter) <= kZeroTolerance)
    return 0;
  return std::min(1.0, 4 * M_PI * fArea / (fPerimiter * fPerimiter));
}

bool TGeoShape::ContainsBigHole(double threshold) const
{
  for (std::size_t i = 1; i < fList.size(); ++i) {
    const TGeoPart& p = *fList[i];
    if (p.IsHole() && (p.Box().Width() >= threshold || p.Box().Height() >= threshold))
      return true;
  }
  return false;
}

bool TGeoShape::IsPoint() const
{
  for (const auto& part : fList)
    if (part->PointCount() >= 2)
      return false;
  return true;
}

int TGeoShape::SolidCount() const
{
  return int(std::count_if(fList.begin(), fList.end(), [](const auto& p) { return !p->IsHole(); }));
}

void TGeoShape::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

namespace {
void WriteText(const QString& fileName, const QString& text)
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error("Cannot write file " + fileName.toStdString());
}
QString Fixed8(double v) { return QString::number(v, 'f', 8); }
} // namespace

void TGeoShape::ExportCSV(const QString& fileName) const
{
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  auto num = [&locale](double v) { return locale.toString(v, 'g', 15); };
  QString text = "\"Latitude\",\"Longitude\",\"Area\",\"Points\",\"Hole\"\n";
  for (const auto& part : fList) {
    text += num(part->Center().Latitude()) + ',' + num(part->Center().Longitude()) + ',' + num(part->Area()) + ',' +
            QString::number(part->PointCount()) + ',' + (part->IsHole() ? '1' : '0');
    if (part->PointCount() < 10)
      for (const TGeoVertex& v : part->Vertices())
        text += ',' + num(v.fLatitude) + ',' + num(v.fLongitude);
    text += '\n';
  }
  WriteText(fileName, text);
}

void TGeoShape::SaveToFile(const QString& fileName, const TGeoPoint* point) const
{
  QString text;
  for (std::size_t i = 0; i < fList.size(); ++i)
    for (const TGeoVertex& v : fList[i]->Vertices())
      text += Fixed8(v.fLongitude) + QString(int(i) + 1, ',') + Fixed8(v.fLatitude) + '\n';
  if (point)
    text += Fixed8(point->Longitude()) + QString(int(fList.size()) + 1, ',') + Fixed8(point->Latitude()) + '\n';
  WriteText(fileName, text);
}

void TGeoShape::Put(TBinaryWriter& stream) const
{
  fCenter.Put(stream);
  stream.WriteDouble(fArea);
  fBox.Put(stream);
  stream.WriteInt32(std::int32_t(fList.size()));
  for (const auto& part : fList)
    part->Put(stream);
}

void TGeoShape::Get(TBinaryReader& stream)
{
  Clear();
  fCenter.Get(stream);
  stream.ReadDouble("shape area");
  fBox.Get(stream);
  // A part record takes at least 61 bytes.
  const std::int32_t n = stream.ReadCount("shape part count", 61);
  fList.reserve(std::size_t(n));
  for (std::int32_t i = 0; i < n; ++i) {
    auto part = std::make_unique<TGeoPart>();
    part->Get(stream);
    Add(std::move(part));
  }
}

void TGeoShape::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key("Parts");
  writer.StartArray();
  for (const auto& part : fList)
    part->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TGeoShape::ReadProperties(const TJsonValue& obj)
{
  Clear();
  const TJsonValue* parts = JsonReadArray(obj, "Parts");
  if (!parts)
    return;
  for (const TJsonValue& element : parts->GetArray()) {
    if (!element.IsObject())
      continue;
    auto part = std::make_unique<TGeoPart>();
    part->ReadProperties(element);
    Add(std::move(part));
  }
}

void TGeoShapeList::Add(const TGeoShape* shape)
{
  fList.push_back(shape);
  if (fList.size() == fList.capacity())
    fList.reserve(fList.capacity() * 2);
}

void TGeoShapeList::SaveToFile(const QString& fileName) const
{
  QString text;
  for (const TGeoShape* shape : fList)
    for (int p = 0; shape && p < shape->Count(); ++p)
      for (const TGeoVertex& v : shape->Part(p).Vertices())
        text += Fixed8(v.fLongitude) + ',' + Fixed8(v.fLatitude) + '\n';
  WriteText(fileName, text);
}

bool TGeoShapeList::Integrity(bool) const
{
  if (fList.empty())
    return true;
  fList.back()->Integrity();
}
