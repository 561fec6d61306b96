/*
 * Reads, writes, searches and draws country outlines, in one layer for a whole world with labels
 * and in another for a single country. Outline files hold degrees, which are projected on reading
 * and turned back on writing. In the world layer, CalculateLabelPlaces gives each country a label
 * point and the scale from which its label shows, and Draw works from both. Lookups by position
 * start from a binary search that expects the countries ordered by longitude. The country matched
 * to a loaded outline takes over that shape and is then left out of the world picture.
 */
#include "map/layers/WorldLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "geometry/LabelBox.h"
#include "geometry/GeoPoint.h"
#include "geometry/Projection.h"
#include "map/zoom/MapZoom.h"
#include "model/ParallelLoop.h"
#include "support/Random.h"
#include "support/Streams.h"

// ---------------------------------------------------------------------------

TCountryShape::TCountryShape(const QString& name)
  : fShape(std::make_unique<TGeoShape>()), fLabelPoint(std::make_unique<TGeoPoint>()), fName(name)
{
}

// The order of the fields must match Get.
void TCountryShape::Put(TBinaryWriter& stream) const
{
  StreamWriteString(stream, fName);
  stream.WriteDouble(fAppearAt);
  fShape->Put(stream);
  fLabelPoint->Put(stream);
}

// Reads into a new shape, so no parts of the former one remain. An error midway leaves the country
// partly read, which is why TWorldLayer::LoadFromFile reads into new countries.
void TCountryShape::Get(TBinaryReader& stream)
{
  fName = StreamReadString(stream);
  fAppearAt = stream.ReadDouble("country AppearAt");
  fShape = std::make_unique<TGeoShape>();
  fShape->Get(stream);
  fLabelPoint->Get(stream);
}

bool TCountryShape::IsAntartica() const
{
  // Without this test an empty shape would pass, since no vertex could fail the check below.
  if (fShape->Count() == 0)
    return false;
  // One vertex north of 60 degrees south is enough to say no. Vertices are stored projected, so
  // they are turned back into degrees first.
  for (int i = 0; i < fShape->Count(); ++i)
    for (const TGeoVertex& v : fShape->Part(i).Vertices())
      if (MercatorToLatitude(v.fLatitude) > -60)
        return false;
  return true;
}

std::unique_ptr<TGeoShape> ReadCountryOutline(const QString& fileName, QString* countryName)
{
  auto shape = std::make_unique<TGeoShape>();
  ReadLayerStream(fileName, [&](TBinaryReader& stream) {
    const QString name = StreamReadString(stream);
    // Set before the outline is read, so the caller's name may have changed even when a later read
    // raises an error.
    if (countryName)
      *countryName = name;
    const int parts = stream.ReadCount("part count", 4);
    for (int p = 0; p < parts; ++p) {
      const int points = stream.ReadCount("point count", 16);
      auto part = std::make_unique<TGeoPart>();
      part->SetCapacity(points);
      for (int i = 0; i < points; ++i) {
        const double latitude = ReadFiniteDouble(stream, "latitude");
        const double longitude = ReadFiniteDouble(stream, "longitude");
        // The file stores latitude first, while AddPoint takes longitude first.
        part->AddPoint(longitude, LatitudeToMercator(latitude));
      }
      shape->Add(std::move(part));
    }
  });
  return shape;
}

// Writes the layout ReadCountryOutline reads, with the latitudes turned back into degrees.
void WriteCountryOutline(const QString& fileName, const QString& countryName, const TGeoShape& shape)
{
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  StreamWriteString(stream, countryName);
  stream.WriteInt32(shape.Count());
  for (int p = 0; p < shape.Count(); ++p) {
    const TGeoPart& part = shape.Part(p);
    stream.WriteInt32(part.PointCount());
    for (const TGeoVertex& v : part.Vertices()) {
      stream.WriteDouble(MercatorToLatitude(v.fLatitude));
      stream.WriteDouble(v.fLongitude);
    }
  }
  WriteLayerFile(fileName, bytes);
}

// ---------------------------------------------------------------------------

TWorldLayer::TWorldLayer(TMapZoom* zoom) : TMapLayer(zoom, false)
{
  InstallLayerFontSubstitutions();
}

TWorldLayer::~TWorldLayer() = default;

// Only appends: neither the label place nor the longitude order that FindClosest relies on is
// brought up to date.
void TWorldLayer::Add(std::unique_ptr<TCountryShape> country)
{
  fList.push_back(std::move(country));
}

TCountryShape& TWorldLayer::GetCountry(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *fList[std::size_t(index)];
}

// Font setters leave the labels alone during an update, so the places are worked out here once for
// all the changes.
void TWorldLayer::EndUpdate()
{
  CalculateLabelPlaces();
  fUpdating = false;
}

// Shared by setters of colours: an unchanged value causes no redraw.
void TWorldLayer::SetDirtyValue(TColor& field, TColor value)
{
  if (field != value) {
    field = value;
    SetMapState(msDirty);
  }
}

void TWorldLayer::SetAppearAt(double value)
{
  if (fAppearAt != value) {
    fAppearAt = value;
    SetMapState(msDirty);
  }
}

void TWorldLayer::SetFontName(const QString& name)
{
  fFontName = name;
  if (!fUpdating)
    CalculateLabelPlaces();
}

void TWorldLayer::SetMinFontSize(int size)
{
  if (fMinFontSize != size) {
    // Label places are measured at the smallest size, so a change to it makes them out of date.
    fMinFontSize = size;
    if (!fUpdating)
      CalculateLabelPlaces();
    SetMapState(msDirty);
  }
}

void TWorldLayer::SetMaxFontSize(int size)
{
  if (fMaxFontSize != size) {
    fMaxFontSize = size;
    if (!fUpdating)
      CalculateLabelPlaces();
    SetMapState(msDirty);
  }
}

namespace {

// The label searches run in this many steps, each reported before it runs.
constexpr int kLabelSteps = 8;
// The seed of the label searches' draws.
constexpr std::uint64_t kLabelSeed = TRandomSource::kDefaultSeed;

}  // namespace

// Centres each label in the largest box of the label's proportions that the search finds inside
// the country's first part, and derives from that box the scale at which the label starts to show.
// Countries without parts keep their former values.
void TWorldLayer::CalculateLabelPlaces()
{
  // Names are measured here, on the calling thread; the searches then run on
  // the pool, each reading only its country's first ring and writing only
  // that country's label point and AppearAt.
  const QFont font = LayerFont(fFontName, fMinFontSize);
  const int n = Count();
  std::vector<QSize> sizes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TCountryShape& country = *fList[std::size_t(i)];
    if (country.Shape().Count() > 0)
      sizes[std::size_t(i)] = LayerTextSize(font, country.Name());
  }
  const auto place = [&](int i) {
    TCountryShape& country = *fList[std::size_t(i)];
    const QSize size = sizes[std::size_t(i)];
    // A name of 90 by 15 pixels asks for a box six times as wide as high. A text without height or
    // width falls back to a square.
    const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
    // A stream of the country's own, from the layer's seed and the country's
    // place in the list: the same places whatever the threads or their order.
    TRandomSource random(kLabelSeed + std::uint64_t(i) * 0x9E3779B97F4A7C15ULL);
    TGeoBox box;
    FindLargestInternalBox(country.Shape().Part(0), box, ratio > 0 ? ratio : 1.0, random);
    const TGeoPoint centre = box.Center();
    country.LabelPoint().SetLongitude(centre.Longitude());
    country.LabelPoint().SetLatitude(centre.Latitude());
    const double w = box.Width();
    // The label shows once the box is one and a half times its width. For 90 pixels and a box 4.5
    // degrees wide that is 30 pixels per degree, where the box measures 135. Boxes of almost no
    // width get a fixed 40, which avoids dividing by next to nothing.
    country.SetAppearAt(w > 0.0001 ? size.width() * 1.5 / w : 40);
  };
  // Rounded up, so there are at most eight rounds: 20 countries give steps of 3 and seven rounds.
  const int step = std::max(1, (n + kLabelSteps - 1) / kLabelSteps);
  std::vector<int> shaped;
  for (int from = 0; from < n; from += step) {
    const int to = std::min(n, from + step);
    shaped.clear();
    for (int i = from; i < to; ++i) {
      const TCountryShape& country = *fList[std::size_t(i)];
      // The handler is called on the calling thread, for countries without a shape as well; only
      // those with a shape go on to the search, which needs a first part.
      if (fOnWorldUpdate)
        fOnWorldUpdate(this, country.Name(), double(i) / n);
      if (country.Shape().Count() > 0)
        shaped.push_back(i);
    }
    // The point count stands for the cost of a search. The order of the searches affects only the
    // time taken, since each country has its own random stream.
    const auto points = [&](int k) { return fList[std::size_t(shaped[std::size_t(k)])]->Shape().Part(0).PointCount(); };
    ParallelForEachLongestFirst(int(shaped.size()), points, [&](int k) { place(shaped[std::size_t(k)]); });
  }
}

// Header values go into a scratch layer and countries into a separate list, so an error leaves
// this layer as it was. Label points and scales come from the file and are not worked out again.
void TWorldLayer::LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress)
{
  std::vector<std::unique_ptr<TCountryShape>> list;
  TWorldLayer loaded(nullptr);
  ReadLayerStream(fileName, [&](TBinaryReader& stream) {
    loaded.fName = StreamReadString(stream);
    loaded.fFontName = StreamReadString(stream);
    loaded.fMinFontSize = stream.ReadInt32("MinFontSize");
    loaded.fMaxFontSize = stream.ReadInt32("MaxFontSize");
    loaded.fFontColor = stream.ReadUInt32("FontColor");
    loaded.fWorldColor = stream.ReadUInt32("WorldColor");
    loaded.fUnassignedColor = stream.ReadUInt32("UnassignedColor");
    loaded.fSeaColor = stream.ReadUInt32("SeaColor");
    loaded.fBoundaryColor = stream.ReadUInt32("BoundaryColor");
    // A country record holds at least a name, AppearAt, an empty shape and
    // the label point.
    const int count = stream.ReadCount("country count", 4 + 8 + 60 + 16);
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
      // A file of one country reports nothing, which also avoids a division by zero. With 33
      // countries the reports are 0, 0.5 and 1, at i = 0, 16 and 32.
      if (onLoadProgress && count > 1 && i % 16 == 0)
        onLoadProgress(this, "World", double(i) / (count - 1));
      auto country = std::make_unique<TCountryShape>();
      country->Get(stream);
      list.push_back(std::move(country));
    }
  });
  // Only a file read in full replaces the world.
  fName = loaded.fName;
  fFontName = loaded.fFontName;
  fMinFontSize = loaded.fMinFontSize;
  fMaxFontSize = loaded.fMaxFontSize;
  fFontColor = loaded.fFontColor;
  fWorldColor = loaded.fWorldColor;
  fUnassignedColor = loaded.fUnassignedColor;
  fSeaColor = loaded.fSeaColor;
  fBoundaryColor = loaded.fBoundaryColor;
  // This points into the old list, whose countries are destroyed by the next assignment.
  fAlignmentCountry = nullptr;
  fList = std::move(list);
  SetMapState(msDirty);
}

// Only the owning pointers change places, so pointers to countries stay valid while indexes do
// not.
void TWorldLayer::SortCountries()
{
  MiddlePivotSort(fList, [](const auto& a, const auto& b) { return CompareLargestPartCentres(a->Shape(), b->Shape()); });
}

// Sorts the layer's own list before writing, so an index obtained earlier may mean another country
// afterwards. The header order must match LoadFromFile.
void TWorldLayer::SaveToFile(const QString& fileName)
{
  SortCountries();
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  StreamWriteString(stream, fName);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(fMinFontSize);
  stream.WriteInt32(fMaxFontSize);
  stream.WriteUInt32(fFontColor);
  stream.WriteUInt32(fWorldColor);
  stream.WriteUInt32(fUnassignedColor);
  stream.WriteUInt32(fSeaColor);
  stream.WriteUInt32(fBoundaryColor);
  stream.WriteInt32(Count());
  for (const auto& country : fList)
    country->Put(stream);
  WriteLayerFile(fileName, bytes);
}

// Gives the index of the country whose first part's centre is nearest the point, or -1 for an
// empty list. A binary search by longitude finds a starting place, then the list is walked both
// ways from there. The result is right only if the centres' longitudes rise through the list.
int TWorldLayer::FindClosest(const TGeoPoint& point) const
{
  const int n = Count();
  if (n == 0)
    return -1;
  auto centre = [&](int i) {
    const TGeoShape& s = fList[std::size_t(i)]->Shape();
    // A country without parts is treated as lying at a default-constructed point.
    return s.Count() ? s.Part(0).Center() : TGeoPoint();
  };
  int lo = 0, hi = n - 1, m = 0;
  // Without an exact match, m ends as the last index probed, which may lie on either side of the
  // point; the walk therefore has to go both ways.
  while (lo <= hi) {
    m = (lo + hi) / 2;
    const double lon = centre(m).Longitude();
    if (lon < point.Longitude())
      lo = m + 1;
    else if (lon > point.Longitude())
      hi = m - 1;
    else
      break;
  }
  // Distances stay squared, as they are only compared. The longitude part is handed back
  // separately because it decides when a walk may stop.
  auto dist = [&](int i, double& dlon2) {
    const TGeoPoint c = centre(i);
    const double dx = c.Longitude() - point.Longitude(), dy = c.Latitude() - point.Latitude();
    dlon2 = dx * dx;
    return dx * dx + dy * dy;
  };
  double dlon2;
  double best = dist(m, dlon2);
  int result = m;
  int up = m + 1, down = m - 1;
  bool goUp = true, goDown = true;
  while (goUp || goDown) {
    if (goUp) {
      if (up >= n) {
        goUp = false;
      } else {
        const double d = dist(up, dlon2);
        if (d < best) {
          best = d;
          result = up;
        }
        // Further out the longitude gap only grows. If the best squared distance is 9, a centre 3
        // degrees away in longitude cannot beat it, nor can those beyond it.
        if (dlon2 >= best)
          goUp = false;
        ++up;
      }
    }
    if (goDown) {
      if (down < 0) {
        goDown = false;
      } else {
        const double d = dist(down, dlon2);
        if (d < best) {
          best = d;
          result = down;
        }
        if (dlon2 >= best)
          goDown = false;
        --down;
      }
    }
  }
  return result;
}

// The nearest centre need not belong to the country holding the point, as a large neighbour may
// reach over it. The nearest is tried first, then the others outward in both directions until the
// whole list has been tested. Without a hit the country argument is left unchanged.
bool TWorldLayer::ItemAtPoint(const TGeoPoint& point, TCountryShape*& country) const
{
  const int start = FindClosest(point);
  if (start < 0)
    return false;
  auto test = [&](int i) {
    if (fList[std::size_t(i)]->Shape().IsPointInShape(point)) {
      country = fList[std::size_t(i)].get();
      return true;
    }
    return false;
  };
  if (test(start))
    return true;
  for (int up = start + 1, down = start - 1; up < Count() || down >= 0; ++up, --down) {
    if (up < Count() && test(up))
      return true;
    if (down >= 0 && test(down))
      return true;
  }
  return false;
}

bool TWorldLayer::ItemAtPoint(const TGeoPoint& point, QString& name) const
{
  TCountryShape* country = nullptr;
  if (!ItemAtPoint(point, country))
    return false;
  name = country->Name();
  return true;
}

// Finds the country the outline belongs to by looking up the centre of each of its parts until one
// falls inside a country, then gives that country the new shape. A missing file changes nothing.
void TWorldLayer::LoadCountryOutline(const QString& fileName)
{
  if (fileName.isEmpty() || !QFileInfo::exists(fileName))
    return;
  std::unique_ptr<TGeoShape> shape = ReadCountryOutline(fileName);
  TCountryShape* found = nullptr;
  for (int i = 0; i < shape->Count() && !found; ++i)
    ItemAtPoint(shape->Part(i).Center(), found);
  // Without a match no country is set apart any longer, and the one set apart before is drawn
  // again.
  fAlignmentCountry = nullptr;
  if (found) {
    found->SetShape(std::move(shape));
    // Keeps the label hidden below 20000 pixels per degree, which matters once another outline is
    // loaded and this country is drawn again.
    found->SetAppearAt(20000);
    fAlignmentCountry = found;
  }
  SetMapState(msDirty);
}

// Draws either the solid parts or the holes of the visible countries, with the pen and brush the
// caller has set. MapBox must already match the picture, since countries and parts outside it are
// skipped.
void TWorldLayer::DrawParts(QPainter& painter, const QRect& bounds, double left, double top, double ppd, bool holes)
{
  const QColor border = LayerColor(fBoundaryColor);
  for (const auto& country : fList) {
    if (country.get() == fAlignmentCountry || !country->Shape().Box().Intersect(MapBox()))
      continue;
    const TGeoShape& shape = country->Shape();
    for (int p = 0; p < shape.Count(); ++p) {
      const TGeoPart& part = shape.Part(p);
      if (part.IsHole() != holes || !part.Box().Intersect(MapBox()))
        continue;
      const double w = part.Box().Width() * ppd, h = part.Box().Height() * ppd;
      const TGeoPoint c = part.Box().Center();
      const QPoint centre = ToPixel(c.Longitude(), c.Latitude(), left, top, ppd);
      const bool inside = bounds.contains(centre);
      // Small parts are not drawn as polygons: one of 1.5 by 1.8 pixels becomes a dot, while one
      // of 0.8 by 5 is dropped.
      if (w < 2 || h < 2) {
        if (w > 1 && h > 1 && inside)
          painter.fillRect(QRect(centre, QSize(1, 1)), border);
        continue;
      }
      // The pixels land in the shared buffer that drawPolygon reads below, so no other conversion
      // into that buffer may come between.
      const int n = ToPixels(part.Vertices(), left, top, ppd, 1);
      if (n < 4) {
        if (inside)
          painter.fillRect(QRect(centre, QSize(1, 1)), Qt::white);
        continue;
      }
      painter.drawPolygon(PointBuffer(0).data(), n, Qt::OddEvenFill);
    }
  }
}

void TWorldLayer::Draw(QImage& target, double left, double top)
{
  const double ppd = Zoom() ? Zoom()->PixelsPerDegree() : 0;
  target.fill(LayerColor(fSeaColor));
  // At this range of zoom the picture is plain sea.
  if (!Zoom() || Zoom()->MinPixelsPerDegree() < 9.9)
    return;
  SetMapBox(target, left, top, ppd);
  QPainter painter(&target);
  // A pen of width 0 is cosmetic in Qt: one pixel wide under any transformation.
  painter.setPen(QPen(LayerColor(fBoundaryColor), 0));
  painter.setBrush(LayerColor(fWorldColor));
  // Solid parts come first and holes second, in the sea colour, because a hole shows only by being
  // painted over the land.
  DrawParts(painter, target.rect(), left, top, ppd, false);
  painter.setBrush(LayerColor(fSeaColor));
  DrawParts(painter, target.rect(), left, top, ppd, true);
  if (!fShowLabels)
    return;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(LayerColor(fFontColor));
  for (const auto& country : fList) {
    // A label shows only above its own scale; the negated comparison also skips a scale that is
    // not a number.
    if (country.get() == fAlignmentCountry || !country->Shape().Box().Intersect(MapBox()) ||
        !(country->AppearAt() < ppd))
      continue;
    // The text grows with the zoom from the smallest size: with a minimum of 8 and a scale of 30,
    // 60 pixels per degree give 16, capped at the maximum.
    const int size = std::min(fMaxFontSize, int(std::lrint(fMinFontSize * ppd / country->AppearAt())));
    const QFont font = LayerFont(fFontName, size);
    painter.setFont(font);
    const QFontMetrics metrics(font, &target);
    const QString& name = country->Name();
    const QPoint at = ToPixel(country->LabelPoint().Longitude(), country->LabelPoint().Latitude(), left, top, ppd);
    const int x = at.x() - metrics.horizontalAdvance(name) / 2;
    const int y = at.y() - metrics.height() / 2;
    // drawText takes the baseline, so the ascent is added to the top of the centred text.
    painter.drawText(x, y + metrics.ascent(), name);
  }
}

// ---------------------------------------------------------------------------

TCountryLayer::TCountryLayer(TMapZoom* zoom) : TMapLayer(zoom, false), fCountry(std::make_unique<TCountryShape>("Country"))
{
}

void TCountryLayer::LoadCountryOutline(const QString& fileName, TColor unassignedColor, TColor seaColor,
                                       TColor boundaryColor)
{
  if (fileName.isEmpty() || !QFileInfo::exists(fileName))
    return;
  QString name;
  // Read before anything is changed, so an error leaves the former outline and colours in place.
  std::unique_ptr<TGeoShape> shape = ReadCountryOutline(fileName, &name);
  fUnassignedColor = unassignedColor;
  fSeaColor = seaColor;
  fBoundaryColor = boundaryColor;
  fCountry->SetShape(std::move(shape));
  fCountry->SetName(name);
}

// The outline lies beside the geography file under the same base name. Only the last suffix is
// replaced, so "a.b.x" leads to "a.b.cbf". An empty name is passed on as empty, which leaves the
// layer unchanged.
void TCountryLayer::Update(const QString& baseGeographyFileName)
{
  const QFileInfo info(baseGeographyFileName);
  const QString cbf = info.path() + "/" + info.completeBaseName() + ".cbf";
  LoadCountryOutline(baseGeographyFileName.isEmpty() ? QString() : cbf, fUnassignedColor, fSeaColor, fBoundaryColor);
}

void TCountryLayer::SetUnassignedColor(TColor c)
{
  if (fUnassignedColor != c) {
    fUnassignedColor = c;
    SetMapState(msDirty);
  }
}

void TCountryLayer::SetBoundaryColor(TColor c)
{
  if (fBoundaryColor != c) {
    fBoundaryColor = c;
    SetMapState(msDirty);
  }
}

void TCountryLayer::SetSeaColor(TColor c)
{
  if (fSeaColor != c) {
    fSeaColor = c;
    SetMapState(msDirty);
  }
}

void TCountryLayer::Draw(QImage& target, double left, double top)
{
  ClearLayerPicture(target);
  if (!Zoom())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  SetMapBox(target, left, top, ppd);
  const TGeoShape& shape = fCountry->Shape();
  if (!shape.Box().Intersect(MapBox()))
    return;
  QPainter painter(&target);
  painter.setPen(QPen(LayerColor(fBoundaryColor), 0));
  const QRect bounds = target.rect();
  // Solid parts first, then the holes over them in the sea colour.
  for (const bool holes : {false, true}) {
    const QColor fill = LayerColor(holes ? fSeaColor : fUnassignedColor);
    painter.setBrush(fill);
    for (int p = 0; p < shape.Count(); ++p) {
      const TGeoPart& part = shape.Part(p);
      if (part.IsHole() != holes || !part.Box().Intersect(MapBox()))
        continue;
      const int n = ToPixels(part.Vertices(), left, top, ppd, 0);
      // A part reduced to fewer than four points becomes one pixel in the fill colour, so small
      // islands stay visible when zoomed out.
      if (n < 4) {
        const TGeoPoint c = part.Box().Center();
        const QPoint centre = ToPixel(c.Longitude(), c.Latitude(), left, top, ppd);
        if (bounds.contains(centre))
          painter.fillRect(QRect(centre, QSize(1, 1)), fill);
        continue;
      }
      painter.drawPolygon(PointBuffer(0).data(), n, Qt::OddEvenFill);
    }
  }
}
