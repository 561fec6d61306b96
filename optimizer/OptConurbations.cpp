/*
 * Holds a graph of conurbations joined by valued links, keeps it in a JSON file and tags zip codes
 * with the conurbation they belong to. Loading adds the conurbations first, then the links that
 * name them, and sorts at the end, because Find searches a list ordered by center. SetIndex uses
 * Find and then fills the gaps from the nearest tagged zip code. The set owns conurbations and
 * links, while both ends of a link also point to it. Index values serve as array positions in
 * TSearch, so they must match the lists. Clusters are lent from a pool and reused.
 */
#include "optimizer/OptConurbations.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "geometry/ConvexHull.h"
#include "model/CustomDistrict.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/OptCluster.h"
#include "optimizer/OptConurbationSearch.h"
#include "support/JsonHelpers.h"

namespace {

[[noreturn]] void Duplicate() { throw std::invalid_argument("Duplicates not allowed"); }
[[noreturn]] void NotFound() { throw std::invalid_argument("Item not found"); }

const QString kCaption = QStringLiteral("Conurbations");

// The bounding box one hundredth of a degree wider on every side.
void WidenBox(TGeoShape& shape)
{
  // The margin serves the last pass of Find, which accepts a point by its box alone. A shape
  // without parts is left as it is.
  if (shape.Count() == 0)
    return;
  TGeoBox& box = shape.EditBox();
  box.Maximum().SetLatitude(box.Maximum().Latitude() + 0.01);
  box.Maximum().SetLongitude(box.Maximum().Longitude() + 0.01);
  box.Minimum().SetLatitude(box.Minimum().Latitude() - 0.01);
  box.Minimum().SetLongitude(box.Minimum().Longitude() - 0.01);
}

// Rounded to that many decimals, halves to even.
double Rounded(double value, double scale) { return std::nearbyint(value * scale) / scale; }

// Turns the Mercator latitudes held in memory back into true ones, the reverse of what
// LoadConurbationFile does. With a scale of 1e4, a longitude of 12.34567 becomes 123456.7, rounds
// to 123457 and is written as 12.3457.
void WritePart(TJsonWriter& writer, const TGeoPart& part, double scale)
{
  writer.StartArray();
  for (int i = 0; i < part.PointCount(); ++i) {
    const TGeoVertex& v = part.Vertex(i);
    writer.StartArray();
    writer.Double(Rounded(v.fLongitude, scale));
    writer.Double(Rounded(MercatorToLatitude(v.fLatitude), scale));
    writer.EndArray();
  }
  writer.EndArray();
}

void WriteLink(TJsonWriter& writer, const QString& id1, const QString& id2, std::int32_t value)
{
  writer.StartObject();
  JsonWriteString(writer, id1, "Conurbation 1");
  JsonWriteString(writer, id2, "Conurbation 2");
  JsonWriteInteger(writer, value, "Link Value");
  writer.EndObject();
}

// Through a temporary file: a failure raises naming the file and the reason
// and leaves the old file as it was.
void WriteFileText(const QString& fileName, const QByteArray& text)
{
  QSaveFile file(fileName);
  // Captures the file by reference, so the message carries the error of the step that has just
  // failed.
  const auto fail = [&]() {
    throw std::runtime_error("Cannot write " + fileName.toStdString() + ": " + file.errorString().toStdString());
  };
  if (!file.open(QIODevice::WriteOnly))
    fail();
  // The text is preceded by the UTF-8 byte order mark. A short write counts as a failure, and
  // throwing before commit discards the temporary file.
  if (file.write("\xEF\xBB\xBF", 3) != 3 || file.write(text) != text.size())
    fail();
  if (!file.commit())
    fail();
}

// Part j of a shape is a sliver below this share of the shape's area.
double SliverShare(int j) { return j > 100 ? 0.01 : j > 50 ? 0.005 : 1e-4; }

bool IsNumber(const TJsonValue& v) { return v.IsNumber(); }

}  // namespace

// --- TOptConurbation ---------------------------------------------------------

std::unique_ptr<TOptConurbation> TOptConurbation::Clone(const TOptConurbation& xConurbation)
{
  // Links are not copied, as they would point to conurbations of the source.
  // TOptConurbations::Clone adds new ones once all the copies exist.
  auto c = std::make_unique<TOptConurbation>(xConurbation.fID);
  c->fZipCount = xConurbation.fZipCount;
  c->fState = xConurbation.fState;
  c->fIndex = xConurbation.fIndex;
  c->fIslandIndex = xConurbation.fIslandIndex;
  c->fShape.Copy(xConurbation.fShape);
  WidenBox(c->fShape);
  if (xConurbation.fConvexHull)
    c->fConvexHull = std::make_unique<TGeoPart>(*xConurbation.fConvexHull);
  return c;
}

void TOptConurbation::AddLink(TOptLink* xLink)
{
  // The link must have this conurbation at one end: when it is not the first end, it is taken to
  // be the second. Links are filed under the ID of the far end, which allows one link for each
  // pair.
  const TOptConurbation* other = xLink->Conurbation1() == this ? xLink->Conurbation2() : xLink->Conurbation1();
  if (fLinkDict.contains(other->ID()))
    Duplicate();
  fLinkDict.insert(other->ID(), xLink);
  fLinkList.push_back(xLink);
}

bool TOptConurbation::TryGetLink(const QString& xID, TOptLink*& xLink) const
{
  const auto at = fLinkDict.constFind(xID);
  // A miss leaves xLink untouched, so callers set it to null beforehand.
  if (at == fLinkDict.constEnd())
    return false;
  xLink = at.value();
  return true;
}

// --- TOptConurbations: model and file -----------------------------------------

TOptConurbations::TOptConurbations(const QString& xConurbationFile, const TOnTaskProgress& xOnProgress)
{
  if (xOnProgress)
    xOnProgress(this, kCaption, 0);
  // A blank name gives an empty set, which Clone then fills itself.
  if (!xConurbationFile.trimmed().isEmpty())
    LoadConurbationFile(xConurbationFile);
  if (xOnProgress)
    xOnProgress(this, kCaption, 1);
}

TOptConurbation* TOptConurbations::AddConurbation(std::unique_ptr<TOptConurbation> xConurbation)
{
  if (fConurbationLookup.contains(xConurbation->ID()))
    Duplicate();
  // Fetched before the move below, which leaves xConurbation null.
  TOptConurbation* c = xConurbation.get();
  fConurbationLookup.insert(c->ID(), c);
  fConurbationList.push_back(std::move(xConurbation));
  c->SetIndex(std::int32_t(fConurbationList.size()) - 1);
  return c;
}

TOptLink* TOptConurbations::AddLink(TOptConurbation* xConurbation1, TOptConurbation* xConurbation2,
                                    std::int32_t xLinkValue)
{
  auto link = std::make_unique<TOptLink>(xConurbation1, xConurbation2);
  link->SetLinkValue(xLinkValue);
  TOptLink* l = link.get();
  // Everything that can be refused is checked before either end is changed. Otherwise a duplicate
  // found at the second end would leave the first one holding a link that is about to be
  // destroyed. A link from a conurbation to itself is refused as well.
  TOptLink* existing = nullptr;
  if (xConurbation1 == xConurbation2 || xConurbation1->TryGetLink(xConurbation2->ID(), existing) ||
      xConurbation2->TryGetLink(xConurbation1->ID(), existing))
    Duplicate();
  xConurbation1->AddLink(l);
  xConurbation2->AddLink(l);
  // A new link goes to the end of the list and takes that position as its index, until Sort
  // numbers the links again.
  l->SetIndex(std::int32_t(fLinkList.size()));
  fLinkList.push_back(std::move(link));
  xConurbation1->AddNeighbor(xConurbation2, l);
  xConurbation2->AddNeighbor(xConurbation1, l);
  return l;
}

void TOptConurbations::LoadConurbationFile(const QString& fileName)
{
  fFileName = fileName;
  // The old contents go before the file is opened, so a failed load leaves the set empty or partly
  // filled, not as it was.
  fConurbationList.clear();
  fConurbationLookup.clear();
  fLinkList.clear();
  fSortedConurbationList.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EJsonError(QStringLiteral("It cannot be opened: %1").arg(file.errorString()).toStdString());
  const TJsonDocument root = JsonParse(file.readAll(), fileName);
  if (!root.IsObject())
    throw EJsonError("It holds no JSON object.");
  TConvexHull hull;
  if (const TJsonValue* list = JsonReadArray(root, "Conurbations"))
    for (const TJsonValue& node : list->GetArray()) {
      if (!node.IsObject())
        continue;
      QString id, state;
      JsonReadString(node, id, "ID", QString());
      JsonReadString(node, state, "State", QString());
      auto c = std::make_unique<TOptConurbation>(id);
      // Without a state a conurbation counts as its own state, named by its ID. Since IDs are
      // unique, two such conurbations in one cluster make SameState false.
      c->SetState(state.isEmpty() ? id : state);
      if (const TJsonValue* shape = JsonReadArray(node, "Shape"))
        for (const TJsonValue& partNode : shape->GetArray()) {
          if (!partNode.IsArray())
            continue;
          auto part = std::make_unique<TGeoPart>();
          // A point that is not a pair of finite numbers is dropped and the rest of the part is
          // kept.
          for (const TJsonValue& point : partNode.GetArray())
            if (point.IsArray() && point.Size() == 2 && IsNumber(point[0]) && IsNumber(point[1]) &&
                std::isfinite(point[0].GetDouble()) && std::isfinite(point[1].GetDouble()))
              part->AddPoint(point[0].GetDouble(), LatitudeToMercator(point[1].GetDouble()));
          c->Shape().Add(std::move(part));
        }
      c->SetConvexHull(hull.CreateConvexHull(c->Shape()));
      TOptConurbation* added = AddConurbation(std::move(c));
      WidenBox(added->Shape());
    }
  // Read after all the conurbations, because both ends are looked up by ID. An ID that is not
  // among them ends the load with an exception.
  if (const TJsonValue* links = JsonReadArray(root, "Links"))
    for (const TJsonValue& node : links->GetArray()) {
      if (!node.IsObject())
        continue;
      QString id1, id2;
      JsonReadString(node, id1, "Conurbation 1", QString());
      JsonReadString(node, id2, "Conurbation 2", QString());
      TOptConurbation* c1 = Conurbation(id1);
      TOptConurbation* c2 = Conurbation(id2);
      if (!c1 || !c2)
        NotFound();
      // A link with no value, or one that is not a number, counts as 1; a stored 0 stays 0.
      std::int32_t value = 1;
      const TJsonValue* v = JsonMember(node, "Link Value");
      if (v && v->IsNumber())
        JsonReadInteger(node, value, "Link Value");
      AddLink(c1, c2, value);
    }
  // The sorted list holds plain pointers to the owned conurbations. It is a second ordering for
  // Find, and must be filled and sorted before Find is used.
  for (const auto& c : fConurbationList)
    fSortedConurbationList.push_back(c.get());
  Sort();
}

std::unique_ptr<TOptConurbations> TOptConurbations::Clone(const TOptConurbations& xConurbations, bool RemoveZeroLinks)
{
  auto copy = std::make_unique<TOptConurbations>();
  copy->fFileName = xConurbations.fFileName;
  for (const auto& c : xConurbations.fConurbationList) {
    TOptConurbation* added = copy->AddConurbation(TOptConurbation::Clone(*c));
    // AddConurbation numbers by position; putting the source's index back keeps zip codes tagged
    // from the source valid for the copy.
    added->SetIndex(c->Index());
  }
  for (const auto& c : copy->fConurbationList)
    copy->fSortedConurbationList.push_back(c.get());
  copy->Sort();
  // Links follow after Sort, in the source's order, and are numbered afresh. With values 2, 0 and
  // 5 and zero links removed, the first and third get the indexes 0 and 1.
  for (const auto& link : xConurbations.fLinkList) {
    if (RemoveZeroLinks && link->LinkValue() == 0)
      continue;
    // The ends are looked up by ID in the copy, so that no link of the copy refers to the source.
    copy->AddLink(copy->Conurbation(link->Conurbation1()->ID()), copy->Conurbation(link->Conurbation2()->ID()),
                  link->LinkValue());
  }
  return copy;
}

void TOptConurbations::Sort()
{
  std::stable_sort(fLinkList.begin(), fLinkList.end(), [](const auto& a, const auto& b) {
    // Compares by character code and not by locale, so the order of the links is the same on every
    // machine.
    const int first = QString::compare(a->Conurbation1()->ID(), b->Conurbation1()->ID(), Qt::CaseSensitive);
    if (first != 0)
      return first < 0;
    return QString::compare(a->Conurbation2()->ID(), b->Conurbation2()->ID(), Qt::CaseSensitive) < 0;
  });
  // TSearch stores link data by position but reaches it through Index, so the two must agree after
  // reordering. A search built before a sort that moves links no longer matches them.
  for (std::size_t i = 0; i < fLinkList.size(); ++i)
    fLinkList[i]->SetIndex(std::int32_t(i));
  // Only this list is reordered. The owning list keeps its order, as conurbation indexes refer to
  // it. Latitude decides between equal longitudes.
  std::stable_sort(fSortedConurbationList.begin(), fSortedConurbationList.end(),
                   [](const TOptConurbation* a, const TOptConurbation* b) {
                     const TGeoPoint& ca = a->Shape().Center();
                     const TGeoPoint& cb = b->Shape().Center();
                     if (ca.Longitude() != cb.Longitude())
                       return ca.Longitude() < cb.Longitude();
                     return ca.Latitude() < cb.Latitude();
                   });
}

bool TOptConurbations::TryGetLink(const QString& xCon1, const QString& xCon2, TOptLink*& xLink) const
{
  const TOptConurbation* c1 = Conurbation(xCon1);
  return c1 && Conurbation(xCon2) && c1->TryGetLink(xCon2, xLink);
}

// The binary search by center longitude only picks a good place to start, since a wide conurbation
// may hold a point far from its center. With centers at 10, 20, 30, 40 and 50 and a longitude of
// 34, it looks at 30, then 40, and stops there. The shapes are then tested in the order 40, 50,
// 30, 20, 10.
TOptConurbation* TOptConurbations::Find(double longitude, double latitude) const
{
  const auto& list = fSortedConurbationList;
  const std::int32_t n = std::int32_t(list.size());
  if (n == 0)
    return nullptr;
  // The bounds may cross when the loop ends, but mid remains the last position looked at and so a
  // valid one. With a single conurbation the loop does not run and mid is 0.
  std::int32_t lo = 0, hi = n - 1, mid = hi / 2;
  while (lo < hi) {
    mid = (lo + hi) / 2;
    const double at = list[std::size_t(mid)]->Shape().Center().Longitude();
    if (at == longitude)
      break;
    if (longitude > at)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // Mind the argument order: IsPointInShape takes the latitude first, PointInBox the longitude.
  const auto inside = [&](std::int32_t i) { return list[std::size_t(i)]->Shape().IsPointInShape(latitude, longitude); };
  if (inside(mid))
    return list[std::size_t(mid)];
  // Goes on until both sides are exhausted, so every shape is tested before the boxes are. At
  // equal distance in the list the right side wins.
  for (std::int32_t step = 1; mid + step < n || mid - step >= 0; ++step) {
    if (mid + step < n && inside(mid + step))
      return list[std::size_t(mid + step)];
    if (mid - step >= 0 && inside(mid - step))
      return list[std::size_t(mid - step)];
  }
  // For points that no shape contains, such as those just off a border. Boxes can overlap, so this
  // rougher test comes last, and the first match in sorted order is taken.
  for (TOptConurbation* c : list)
    if (c->Shape().Box().PointInBox(longitude, latitude))
      return c;
  return nullptr;
}

namespace {

// The tagged zip codes in a grid of cells over the zip codes' extent, for
// the nearest tagged zip code of an untagged one; grows as zip codes are
// tagged. Ties go to the earliest position in the list.
class TTaggedGrid {
public:
  explicit TTaggedGrid(const std::vector<TZipcode*>& zips) : fZips(zips)
  {
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const TZipcode* z : zips) {
      x0 = std::min(x0, z->Location().Longitude());
      x1 = std::max(x1, z->Location().Longitude());
      y0 = std::min(y0, z->Location().Latitude());
      y1 = std::max(y1, z->Location().Latitude());
    }
    fX0 = x0;
    fY0 = y0;
    // Aims at about two zip codes per cell: 20000 of them give 100 columns and 100 rows. The lower
    // limit covers very short lists, where the root rounds down to 0, and the upper one bounds the
    // number of cells.
    fColumns = fRows = std::clamp(std::int32_t(std::sqrt(double(zips.size()) / 2)), 1, 2048);
    // The minimum extent avoids a division by zero when all zip codes share one longitude or
    // latitude.
    fCellWidth = std::max(x1 - x0, 1e-9) / fColumns;
    fCellHeight = std::max(y1 - y0, 1e-9) / fRows;
    fCells.resize(std::size_t(fColumns) * std::size_t(fRows));
  }

  void Add(std::int32_t position)
  {
    const TZipcode* z = fZips[std::size_t(position)];
    fCells[Cell(Column(z->Location().Longitude()), Row(z->Location().Latitude()))].push_back(position);
    ++fCount;
  }
  bool Empty() const { return fCount == 0; }

  // The position of the nearest tagged zip code other than the one given,
  // or -1.
  std::int32_t Nearest(std::int32_t position) const
  {
    const TZipcode* z = fZips[std::size_t(position)];
    const double x = z->Location().Longitude(), y = z->Location().Latitude();
    const std::int32_t cx = Column(x), cy = Row(y);
    // Distances are compared squared, which spares the root. A zip code this far away or farther
    // is not found.
    double best = 1e10;
    std::int32_t found = -1;
    // Searches square rings of cells around the zip code's own cell, from the inside out. The last
    // ring is large enough to cover the whole grid from any starting cell.
    for (std::int32_t ring = 0; ring <= std::max(fColumns, fRows); ++ring) {
      // Every point outside the rings searched so far lies at least this far.
      if (found >= 0 && ring > 0) {
        // With cells of 0.5 by 0.8, before ring 3 the reach is 1.0. A find at squared distance
        // 0.64 ends the search, but one at exactly 1.0 does not, because an equally near zip code
        // with an earlier position may still follow.
        const double reach = (ring - 1) * std::min(fCellWidth, fCellHeight);
        if (reach * reach > best)
          break;
      }
      for (std::int32_t gy = cy - ring; gy <= cy + ring; ++gy) {
        if (gy < 0 || gy >= fRows)
          continue;
        const bool edgeRow = gy == cy - ring || gy == cy + ring;
        // The top and bottom rows of a ring visit each column, the rows between only the two ends.
        // For ring 2 around column 5 that means columns 3 to 7, or just 3 and 7.
        for (std::int32_t gx = cx - ring; gx <= cx + ring; gx += (edgeRow ? 1 : 2 * ring)) {
          if (gx >= 0 && gx < fColumns)
            for (std::int32_t other : fCells[Cell(gx, gy)]) {
              if (other == position)
                continue;
              const TZipcode* o = fZips[std::size_t(other)];
              const double dx = o->Location().Longitude() - x, dy = o->Location().Latitude() - y;
              const double d = dx * dx + dy * dy;
              // The explicit tie rule makes the result independent of the order in which cells are
              // visited and filled.
              if (d < best || (d == best && found >= 0 && other < found)) {
                best = d;
                found = other;
              }
            }
          if (ring == 0)
            break;
        }
      }
    }
    return found;
  }

private:
  // A zip code on the far edge would come out one past the end, 100 with 100 columns; the clamp
  // puts it in column 99.
  std::int32_t Column(double x) const { return std::clamp(std::int32_t((x - fX0) / fCellWidth), 0, fColumns - 1); }
  std::int32_t Row(double y) const { return std::clamp(std::int32_t((y - fY0) / fCellHeight), 0, fRows - 1); }
  std::size_t Cell(std::int32_t x, std::int32_t y) const { return std::size_t(y) * std::size_t(fColumns) + std::size_t(x); }

  // Held by reference, so the list must outlive the grid and keep its order: the cells store
  // positions in it.
  const std::vector<TZipcode*>& fZips;
  double fX0 = 0, fY0 = 0, fCellWidth = 1, fCellHeight = 1;
  std::int32_t fColumns = 1, fRows = 1;
  std::int64_t fCount = 0;
  std::vector<std::vector<std::int32_t>> fCells;
};

}  // namespace

void TOptConurbations::SetIndex(const std::vector<TZipcode*>& xZipList) const
{
  // A zip code that no conurbation claims keeps the index it had before the call. If that is 0 or
  // more, it serves below as a source for others.
  for (TZipcode* z : xZipList)
    if (const TOptConurbation* c = Find(z->Location().Longitude(), z->Location().Latitude()))
      z->SetConurbationIndex(c->Index());
  if (xZipList.empty())
    return;
  TTaggedGrid grid(xZipList);
  for (std::size_t i = 0; i < xZipList.size(); ++i)
    if (xZipList[i]->ConurbationIndex() >= 0)
      grid.Add(std::int32_t(i));
  if (grid.Empty())
    return;
  // Works in list order, and a zip code filled here can pass its index on. Take longitudes 0, 3, 5
  // and 9 on one latitude, with 0 tagged 1 and 9 tagged 2. 3 takes 1 from 0, and 5 then takes 1
  // from 3 at distance 2, although 9 is nearer to it than 0. A different list order may therefore
  // give different tags.
  for (std::size_t i = 0; i < xZipList.size(); ++i) {
    TZipcode* z = xZipList[i];
    if (z->ConurbationIndex() != -1)
      continue;
    const std::int32_t nearest = grid.Nearest(std::int32_t(i));
    if (nearest < 0)
      continue;
    z->SetConurbationIndex(xZipList[std::size_t(nearest)]->ConurbationIndex());
    grid.Add(std::int32_t(i));
  }
}

std::unique_ptr<TOptConurbations> TOptConurbations::Generate(const TTerritoryList& xTerritoryList,
                                                             const QString& xFileName)
{
  std::unique_ptr<TOptConurbations> old;
  // The old file is read before it is replaced, to carry its link values over. If it cannot be
  // read, the exception leaves it in place, with nothing written.
  if (QFileInfo::exists(xFileName))
    try {
      old = std::make_unique<TOptConurbations>(xFileName);
    } catch (const std::exception& e) {
      throw std::runtime_error(xFileName.toStdString() + ": " + e.what());
    }
  TJsonWriter writer(true);
  writer.StartObject();
  writer.Key("Conurbations");
  writer.StartArray();
  for (const TTerritory* t : xTerritoryList.List()) {
    writer.StartObject();
    JsonWriteString(writer, t->ID(), "ID");
    // Left out for a territory without a district; loading then uses the ID as the state.
    if (t->District())
      JsonWriteString(writer, t->District()->ID(), "State");
    writer.Key("Shape");
    writer.StartArray();
    if (const TGeoShape* shape = t->Shape()) {
      const double area = std::fabs(shape->Area());
      for (int j = 0; j < shape->Count(); ++j) {
        const TGeoPart& part = shape->Part(j);
        // The limit depends on the part's position, not on the number of parts. For a shape of
        // area 1000, part 10 needs an area of 0.1, part 60 needs 5 and part 120 needs 10. Absolute
        // values make the sign of an area irrelevant.
        if (std::fabs(part.Area()) < SliverShare(j) * area)
          continue;
        WritePart(writer, part, 1e4);
      }
    }
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("Links");
  writer.StartArray();
  const auto& list = xTerritoryList.List();
  // Neighbors are found from both sides, and this set lets each pair be written once. If A, B and
  // C all touch, A writes A-B and A-C, and B writes B-C. The last territory has nothing left to
  // add, so the loop stops short of it; the i + 1 form also handles an empty list.
  std::unordered_set<const TTerritory*> done;
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const TTerritory* t = list[i];
    done.insert(t);
    TDictTerritoryValue neighbors;
    t->FindNeighbors(neighbors);
    for (const auto& [neighbor, border] : neighbors.Items()) {
      if (done.count(neighbor) || neighbor == t)
        continue;
      // A new border starts at 1. A known one keeps its value whichever territory comes first now,
      // since a link is filed at both of its ends.
      std::int32_t value = 1;
      TOptLink* existing = nullptr;
      if (old && old->TryGetLink(t->ID(), neighbor->ID(), existing))
        value = existing->LinkValue();
      WriteLink(writer, t->ID(), neighbor->ID(), value);
    }
  }
  writer.EndArray();
  writer.EndObject();
  WriteFileText(xFileName, writer.Text());
  // The result carries the file name alone and has no conurbations or links until the file is
  // loaded.
  auto result = std::make_unique<TOptConurbations>();
  result->fFileName = xFileName;
  return result;
}

void TOptConurbations::Save()
{
  // Puts the links in ID order, so the same links give the same file text however they were added.
  // This also renumbers them.
  Sort();
  TJsonWriter writer(true);
  writer.StartObject();
  writer.Key("Conurbations");
  writer.StartArray();
  for (const auto& c : fConurbationList) {
    writer.StartObject();
    JsonWriteString(writer, c->ID(), "ID");
    writer.Key("Shape");
    writer.StartArray();
    // Keeps five decimals, one more than Generate writes, so saving does not coarsen coordinates
    // that came from there.
    for (int j = 0; j < c->Shape().Count(); ++j)
      WritePart(writer, c->Shape().Part(j), 1e5);
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("Links");
  writer.StartArray();
  for (const auto& link : fLinkList)
    WriteLink(writer, link->Conurbation1()->ID(), link->Conurbation2()->ID(), link->LinkValue());
  writer.EndArray();
  writer.EndObject();
  WriteFileText(fFileName, writer.Text());
}

// Takes a released cluster if there is one and creates one otherwise. After three were released, a
// request for four reuses those three and makes one. The store owns them all through separate
// allocations, so pointers stay valid as it grows. The caller must put the cluster into
// fClusterList itself, or ReleaseClusters will not give it back.
TOptCluster* TOptConurbations::NewCluster()
{
  TOptCluster* cluster = nullptr;
  if (!fClusterStack.empty()) {
    cluster = fClusterStack.back();
    fClusterStack.pop_back();
  } else {
    fClusterStore.push_back(std::make_unique<TOptCluster>());
    cluster = fClusterStore.back().get();
  }
  // A released cluster still holds its former members up to this point.
  cluster->Clear();
  return cluster;
}

void TOptConurbations::ReleaseClusters()
{
  // The clusters are only lent back, not destroyed. Pointers to them should be dropped here, as
  // NewCluster may hand the same objects out again.
  for (TOptCluster* c : fClusterList)
    fClusterStack.push_back(c);
  fClusterList.clear();
}
