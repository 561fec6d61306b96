// Geography preparation of a loaded shapefile: neighbours, islands, point
// hosts and the neighbour file.
#include "geometry/Shapefile.h"

#include "geometry/GeoShape.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A double as an unsigned word whose order is the numeric order (-0 taken
// as +0), so the table sorts on integer compares.
std::uint64_t OrderKey(double v) {
  if (v == 0) v = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) ? ~bits : bits | 0x8000000000000000ULL;
}

double FromOrderKey(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) ? key & 0x7FFFFFFFFFFFFFFFULL : ~key;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// One edge of the edge table: its midpoint (x, then y, exact order), its
// owner and its position in the table, which makes the order of equal
// midpoints deterministic.
struct TEdgeEntry {
  std::uint64_t fX;
  std::uint64_t fY;
  std::uint32_t fOwner;
  std::uint32_t fSequence;
};

bool EdgeLess(const TEdgeEntry& a, const TEdgeEntry& b) {
  if (a.fX != b.fX) return a.fX < b.fX;
  if (a.fY != b.fY) return a.fY < b.fY;
  return a.fSequence < b.fSequence;
}

bool SameMidpoint(const TEdgeEntry& a, const TEdgeEntry& b) {
  return std::abs(FromOrderKey(a.fX) - FromOrderKey(b.fX)) <= kSHPTolerance &&
         std::abs(FromOrderKey(a.fY) - FromOrderKey(b.fY)) <= kSHPTolerance;
}

// Appends every edge of the part; edges whose midpoint is not a finite
// number match nothing and stay out of the sort.
void AddEdges(const TSHPPart& part, std::uint32_t owner, std::vector<TEdgeEntry>& table) {
  const std::vector<TSHPPoint>& p = part.Points();
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const double x = (p[k].fx + p[k + 1].fx) / 2;
    const double y = (p[k].fy + p[k + 1].fy) / 2;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    table.push_back({OrderKey(x), OrderKey(y), owner, std::uint32_t(table.size())});
  }
}

QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"')) return text;
  QString inner = text;
  inner.replace(u'"', QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

// The shape as a system shape on the raw coordinates (latitude := y).
std::unique_ptr<TGeoShape> ToGeoShape(const TSHPShape& shape) {
  auto out = std::make_unique<TGeoShape>();
  for (int k = 0; k < shape.Count(); ++k) {
    auto part = std::make_unique<TGeoPart>();
    for (const TSHPPoint& p : shape.Part(k)->Points()) part->AddPoint(p.fx, p.fy);
    out->Add(std::move(part));
  }
  return out;
}

// S and T dissolved into one new shape with S's ID and the given name.
std::unique_ptr<TSHPShape> Dissolve(const TSHPShape& s, const TSHPShape& t, const QString& name) {
  const std::unique_ptr<TGeoShape> gs = ToGeoShape(s);
  const std::unique_ptr<TGeoShape> gt = ToGeoShape(t);
  const std::unique_ptr<TGeoShape> merged = TGeoShape::Merge(TGeoShapeList{gs.get(), gt.get()}, false);
  auto out = std::make_unique<TSHPShape>();
  out->SetID(s.ID());
  out->SetName(name);
  for (int k = 0; k < merged->Count(); ++k) {
    auto part = std::make_unique<TSHPPart>();
    for (const TGeoVertex& v : merged->Part(k).Vertices()) part->Add({v.fLongitude, v.fLatitude});
    out->Add(std::move(part));
  }
  return out;
}

}  // namespace

void TSHP::MergeDuplicates(bool removeBlanks) {
  if (removeBlanks)
    std::erase_if(fList, [](const auto& shape) { return shape->ID().trimmed().isEmpty(); });
  // Each ID's shapes, in list order; every later one is dissolved into the
  // first, which keeps its position.
  QHash<QString, std::size_t> groupOf;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const auto it = groupOf.constFind(fList[i]->ID());
    if (it != groupOf.constEnd()) {
      groups[*it].push_back(i);
    } else {
      groupOf.insert(fList[i]->ID(), groups.size());
      groups.push_back({i});
    }
  }
  bool merged = false;
  for (const std::vector<std::size_t>& group : groups) {
    if (group.size() < 2) continue;
    merged = true;
    std::unique_ptr<TSHPShape>& s = fList[group.front()];
    for (std::size_t g = 1; g < group.size(); ++g) {
      std::unique_ptr<TSHPShape>& t = fList[group[g]];
      const QString& name = std::abs(t->Area()) > std::abs(s->Area()) ? t->Name() : s->Name();
      s = Dissolve(*s, *t, name);
      t.reset();
    }
  }
  if (merged) std::erase_if(fList, [](const auto& shape) { return !shape; });
}

void TSHP::CalculateAdjacents() {
  std::size_t lines = 0;
  for (const auto& shape : fList) {
    shape->Adjacent().Clear();
    for (int k = 0; k < shape->Count(); ++k) lines += std::size_t(shape->Part(k)->LineCount());
  }
  std::vector<TEdgeEntry> table;
  table.reserve(lines);
  for (std::size_t s = 0; s < fList.size(); ++s)
    for (int k = 0; k < fList[s]->Count(); ++k) AddEdges(*fList[s]->Part(k), std::uint32_t(s), table);
  std::sort(table.begin(), table.end(), EdgeLess);

  // From the end: a pair of equal midpoints links its two shapes and is
  // consumed as a pair.
  std::size_t i = table.size();
  while (i >= 2) {
    const TEdgeEntry& a = table[i - 1];
    const TEdgeEntry& b = table[i - 2];
    if (SameMidpoint(a, b)) {
      TSHPShape* sa = fList[a.fOwner].get();
      TSHPShape* sb = fList[b.fOwner].get();
      sa->Adjacent().Add(sb);
      sb->Adjacent().Add(sa);
      i -= 2;
    } else {
      i -= 1;
    }
  }
}

void TSHP::CalculateIslands() {
  std::vector<TSHPPart*> parts;
  std::size_t lines = 0;
  for (const auto& shape : fList)
    for (int k = 0; k < shape->Count(); ++k) {
      TSHPPart* part = shape->Part(k);
      part->SetIsland(true);
      parts.push_back(part);
      lines += std::size_t(part->LineCount());
    }
  std::vector<TEdgeEntry> table;
  table.reserve(lines);
  for (std::size_t p = 0; p < parts.size(); ++p) AddEdges(*parts[p], std::uint32_t(p), table);
  std::sort(table.begin(), table.end(), EdgeLess);
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    const TEdgeEntry& a = table[i];
    const TEdgeEntry& b = table[i + 1];
    if (a.fOwner != b.fOwner && SameMidpoint(a, b)) {
      parts[a.fOwner]->SetIsland(false);
      parts[b.fOwner]->SetIsland(false);
    }
  }
}

void TSHP::DeleteSmallIslands(double percentage) {
  CalculateIslands();
  for (const auto& shape : fList) shape->DeleteSmallParts(percentage);
}

void TSHP::CalculatePointHosts() {
  for (int i = Count() - 1; i >= 0; --i) {
    TSHPShape* point = fList[std::size_t(i)].get();
    if (!point->IsPoint() || point->Count() == 0 || point->Part(0)->PointCount() == 0) continue;
    const TSHPPoint where = *point->Part(0)->Point(0);
    TSHPShape* host = nullptr;
    for (int j = Count() - 1; j >= 0 && !host; --j) {
      TSHPShape* candidate = fList[std::size_t(j)].get();
      if (!candidate->IsPoint() && candidate->IsPointInside(where)) host = candidate;
    }
    if (!host) {
      // Outside every polygon: move the point to the nearest polygon centre.
      double best = 1e10;
      for (int j = Count() - 1; j >= 0; --j) {
        TSHPShape* candidate = fList[std::size_t(j)].get();
        if (candidate->IsPoint()) continue;
        const double d = candidate->Center().Distance2(where);
        if (d < best) {
          best = d;
          host = candidate;
        }
      }
      if (!host) continue;
      const TSHPPoint centre = host->Center();
      TSHPPart* part = point->Part(0);
      point->SetCenter(centre);
      part->SetCenter(centre);
      for (int k = 0; k < part->PointCount(); ++k) part->SetPoint(k, centre);
    }
    point->Adjacent().Add(host);
    host->Adjacent().Add(point);
  }
}

void TSHP::SaveAdjacency(const QString& fileName) const {
  QByteArray text;
  for (const auto& shape : fList) {
    QString line = CsvField(shape->ID()) + u',' + CsvField(shape->Name());
    for (const TSHPShape* neighbour : shape->Adjacent()) line += u',' + CsvField(neighbour->ID());
    text += line.toUtf8() + "\r\n";
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw std::runtime_error(
        QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}
