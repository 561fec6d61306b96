/*
 * Holds roads as point lists, draws them as lines whose width follows the zoom, and stacks several
 * road layers into one picture. A TRoad keeps its length and bounding box up to date as points are
 * added. A TRoadsLayer keeps its roads sorted from east to west, and Draw uses that order with a
 * lazily built index to stop early. Changing the road list must therefore clear fIndexValid. A
 * TRoadsLayerList owns its layers or, as a view, borrows them, and composes their pictures on
 * demand by moving fMapState from dirty to main rendered to rendered.
 */
#include "map/layers/RoadLayer.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "geometry/Projection.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/WideLines.h"
#include "map/zoom/MapZoom.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Name count, length, point count.
constexpr std::size_t kMinRoadRecord = 4 + 8 + 4;
constexpr std::size_t kPointRecord = 16;

} // namespace

TRoad::TRoad(const QString& name) : fName(name) {}

// The length is taken as stored, while the bounding box is not in the file and is rebuilt from the
// points.
std::unique_ptr<TRoad> TRoad::Get(TBinaryReader& stream)
{
  auto road = std::make_unique<TRoad>(StreamReadString(stream));
  road->fLength = stream.ReadDouble("road length");
  const int n = stream.ReadCount("road point count", kPointRecord);
  road->fList.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    const TGeoVertex v = GetVertex(stream, "road point");
    road->fList.push_back(v);
    road->fBox.Add(v);
  }
  return road;
}

void TRoad::Put(TBinaryWriter& stream) const
{
  StreamWriteString(stream, fName);
  stream.WriteDouble(fLength);
  stream.WriteInt32(std::int32_t(fList.size()));
  for (const TGeoVertex& v : fList)
    PutVertex(stream, v);
}

// Each point after the first adds the distance from its predecessor, so length and box match the
// list without a separate pass. The first point adds no length.
void TRoad::Add(const TGeoVertex& point)
{
  if (!fList.empty()) {
    const TGeoVertex& last = fList.back();
    fLength += StoredMiles(last.fLatitude, last.fLongitude, point.fLatitude, point.fLongitude);
  }
  fList.push_back(point);
  fBox.Add(point);
}

TGeoPoint TRoad::GetPoint(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Road point index " + std::to_string(index) + " out of range");
  return TGeoPoint(fList[std::size_t(index)]);
}

// Compares ends only, in all four pairings, so roads that cross or touch midway do not count as
// joined. An empty road joins nothing.
bool TRoad::IsJoined(const TRoad& road) const
{
  if (fList.empty() || road.fList.empty())
    return false;
  const TGeoVertex &first = fList.front(), &last = fList.back();
  const TGeoVertex &otherFirst = road.fList.front(), &otherLast = road.fList.back();
  return last.Agrees(otherFirst) || last.Agrees(otherLast) || first.Agrees(otherFirst) || first.Agrees(otherLast);
}

// Length and box do not depend on direction, so they stay valid.
void TRoad::Reverse()
{
  std::reverse(fList.begin(), fList.end());
}

// Appends the other road at whichever end matches and leaves out the shared point. Points go
// through Add(point), so the length is measured again and the other road's stored length is not
// used. If no ends agree, nothing changes.
void TRoad::Add(const TRoad& road)
{
  if (fList.empty() || road.fList.empty())
    return;
  // A copy, so that joining a road to itself reads what it was.
  const std::vector<TGeoVertex> other = road.fList;
  const TGeoVertex first = fList.front(), last = fList.back();
  auto forward = [&] {
    for (std::size_t i = 1; i < other.size(); ++i)
      Add(other[i]);
  };
  auto backward = [&] {
    // Starts at the last point but one, since the last is the shared point. Appending D-C to A-B-C
    // adds just D and gives A-B-C-D.
    for (std::size_t i = other.size() - 1; i-- > 0;)
      Add(other[i]);
  };
  if (last.Agrees(other.front())) {
    forward();
  } else if (last.Agrees(other.back())) {
    backward();
  } else if (first.Agrees(other.back())) {
    // Points can only be appended at the back, so the road is turned round, extended and turned
    // back. C-D with A-B-C becomes D-C, then D-C-B-A, then A-B-C-D, which keeps its original
    // direction.
    Reverse();
    backward();
    Reverse();
  } else if (first.Agrees(other.front())) {
    Reverse();
    forward();
    Reverse();
  }
}

// ---------------------------------------------------------------------------

TRoadsLayer::TRoadsLayer(const QString& roadType, TMapZoom* zoom) : TMapLayer(zoom, false), fRoadType(roadType) {}

TRoadsLayer::~TRoadsLayer() = default;

std::unique_ptr<TRoadsLayer> TRoadsLayer::LoadFromFile(const QString& fileName, TMapZoom* zoom,
                                                       const TOnTaskProgress& onLoadProgress)
{
  auto layer = std::make_unique<TRoadsLayer>(QString(), zoom);
  TRoadsLayer& l = *layer;
  l.fFileName = fileName;
  ReadLayerStream(fileName, [&](TBinaryReader& stream) {
    l.fRoadType = StreamReadString(stream);
    l.fMaxwidth = stream.ReadInt32("road MaxWidth");
    l.fMaxWidthAt = stream.ReadInt32("road MaxWidthAt");
    l.fAppearAt = stream.ReadInt32("road AppearAt");
    l.fZOrder = stream.ReadInt32("road ZOrder");
    l.fColor = TColor(stream.ReadInt32("road Color"));
    l.fSpeed = stream.ReadInt32("road Speed");
    const int n = stream.ReadCount("road count", kMinRoadRecord);
    l.fRoadList.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      // Reports once per 1024 roads. The test n > 1 avoids dividing by zero for a single road;
      // with 2049 roads the fractions are 0, 0.5 and 1.
      if (i % 1024 == 0 && n > 1 && onLoadProgress)
        onLoadProgress(layer.get(), l.fRoadType, double(i) / (n - 1));
      l.fRoadList.push_back(TRoad::Get(stream));
    }
  });
  l.SortRoads();
  const QString ini = LayerIniName(fileName);
  // The settings file beside the road file takes precedence. The values just read from the road
  // file serve as the fallbacks.
  if (QFileInfo(ini).isFile()) {
    const TIniFile settings(ini);
    l.fMaxwidth = settings.ReadInteger("General", "Max Width", l.fMaxwidth);
    l.fMaxWidthAt = settings.ReadInteger("General", "Max Width At", l.fMaxWidthAt);
    l.fAppearAt = settings.ReadInteger("General", "Visible At", l.fAppearAt);
    l.fZOrder = settings.ReadInteger("General", "Z-Order", l.fZOrder);
    l.fColor = TColor(settings.ReadInteger("General", "Color", int(l.fColor)));
    l.fSpeed = settings.ReadInteger("General", "Speed", l.fSpeed);
  }
  return layer;
}

void TRoadsLayer::SaveToFile(const QString& fileName)
{
  SaveRoadFile(fileName);
  SaveParameters(fileName);
}

void TRoadsLayer::SaveRoadFile(const QString& fileName)
{
  // Sorting first means the file holds the roads in drawing order.
  SortRoads();
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  StreamWriteString(stream, fRoadType);
  stream.WriteInt32(fMaxwidth);
  stream.WriteInt32(fMaxWidthAt);
  stream.WriteInt32(fAppearAt);
  stream.WriteInt32(fZOrder);
  stream.WriteInt32(std::int32_t(fColor));
  stream.WriteInt32(fSpeed);
  stream.WriteInt32(std::int32_t(fRoadList.size()));
  for (const auto& road : fRoadList)
    road->Put(stream);
  WriteLayerFile(fileName, bytes);
}

// Picks the settings file from the given name or, if that is blank, from the file the layer was
// loaded from. If that file does not exist there is nowhere to save, which counts as success. On
// failure the error text names the file and the reason.
bool TRoadsLayer::TrySaveParameters(const QString& fileName, QString* error)
{
  QString ini;
  if (!fileName.trimmed().isEmpty())
    ini = LayerIniName(fileName);
  else if (!fFileName.isEmpty() && QFileInfo(fFileName).isFile())
    ini = LayerIniName(fFileName);
  else
    return true;
  TIniFile settings(ini);
  settings.WriteInteger("General", "Max Width", fMaxwidth);
  settings.WriteInteger("General", "Max Width At", fMaxWidthAt);
  settings.WriteInteger("General", "Visible At", fAppearAt);
  settings.WriteInteger("General", "Z-Order", fZOrder);
  settings.WriteInteger("General", "Color", int(fColor));
  settings.WriteInteger("General", "Speed", fSpeed);
  QString reason;
  if (settings.TryUpdateFile(&reason))
    return true;
  if (error)
    *error = ini + ": " + reason;
  return false;
}

void TRoadsLayer::SaveParameters(const QString& fileName)
{
  QString error;
  if (!TrySaveParameters(fileName, &error))
    Prompts().Message(TPromptKind::pkWarning, "Roads", "The road settings could not be saved to " + error);
}

void TRoadsLayer::Add(std::unique_ptr<TRoad> road)
{
  // An empty road has no points to draw or measure, so it is dropped without notice, as in Merge.
  if (!road || road->Count() == 0)
    return;
  fRoadList.push_back(std::move(road));
  fIndexValid = false;
}

void TRoadsLayer::Merge(const TRoadsLayer& other)
{
  for (const auto& road : other.fRoadList) {
    if (road->Count() == 0)
      continue;
    // Copies point by point, so the other layer keeps its roads and the copy gets its own length
    // and box.
    auto copy = std::make_unique<TRoad>(road->Name());
    for (const TGeoVertex& v : road->Points())
      copy->Add(v);
    fRoadList.push_back(std::move(copy));
  }
  SortRoads();
}

// Puts the road with the easternmost eastern edge first. Draw relies on this: once a road's
// eastern edge is not beyond the western side of the view, the rest cannot reach the view either.
// The index refers to positions, so it is invalid after a sort.
void TRoadsLayer::SortRoads()
{
  std::stable_sort(fRoadList.begin(), fRoadList.end(), [](const std::unique_ptr<TRoad>& a, const std::unique_ptr<TRoad>& b) {
    return a->Box().Maximum().Longitude() > b->Box().Maximum().Longitude();
  });
  fIndexValid = false;
}

// Joins roads of the same name that meet end to end. Sorting by name makes equal names adjacent,
// so a road needs comparing only with its own group. Absorbed roads become null entries until the
// end, which keeps the indices in group valid.
void TRoadsLayer::Simplify()
{
  std::stable_sort(fRoadList.begin(), fRoadList.end(),
                   [](const std::unique_ptr<TRoad>& a, const std::unique_ptr<TRoad>& b) { return a->Name() > b->Name(); });
  const std::size_t n = fRoadList.size();
  int live = int(n);
  int position = 0;  // the road's position among the roads left
  std::vector<std::size_t> group; // the roads of the current name after the one at hand
  std::size_t groupStart = 0;
  // Stops at the last road left, which has nothing after it to join.
  for (std::size_t k = 0; k < n && position < live - 1; ++k) {
    if (!fRoadList[k])
      continue;
    if (position % 50 == 0 && fSimplifyProgress)
      fSimplifyProgress(this, "Simplifying", position * 100 / live);
    TRoad& road = *fRoadList[k];
    if (k >= groupStart) {
      // A new name: the roads of that name that follow.
      group.clear();
      std::size_t j = k + 1;
      // Safe to dereference: so far only members of earlier groups have been reset, and those lie
      // before k.
      while (j < n && fRoadList[j]->Name() == road.Name())
        group.push_back(j++);
      groupStart = j;
    } else {
      // Absorbed roads have already left the group, so its first entry is the next live road,
      // which is k. For three equal names at 0, 1 and 2 where 0 absorbs 2, the group holds just 1
      // when k reaches 1.
      group.erase(group.begin()); // the road at hand itself
    }
    for (std::size_t g = 0; g < group.size();) {
      TRoad& other = *fRoadList[group[g]];
      if (road.IsJoined(other)) {
        road.Add(other);
        fRoadList[group[g]].reset();
        group.erase(group.begin() + std::ptrdiff_t(g));
        --live;
        // The road now has a new end, so roads that were rejected earlier may fit and are tried
        // again from the start.
        g = 0;
      } else {
        ++g;
      }
    }
    ++position;
  }
  // The null entries must go before SortRoads, whose comparison dereferences each pointer.
  std::erase_if(fRoadList, [](const std::unique_ptr<TRoad>& r) { return !r; });
  SortRoads();
}

TRoad& TRoadsLayer::GetRoad(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Road index " + std::to_string(index) + " out of range");
  return *fRoadList[std::size_t(index)];
}

// An unchanged value returns early and so does not force the layer to be drawn again.
void TRoadsLayer::SetDirtyValue(int& field, int value)
{
  if (field == value)
    return;
  field = value;
  SetMapState(msDirty);
}

void TRoadsLayer::SetColor(TColor value)
{
  if (fColor == value)
    return;
  fColor = value;
  SetMapState(msDirty);
}

// Returns 0 for a hidden layer. The zoom is rounded before the test, so with fAppearAt 100 a zoom
// of 100.4 hides the roads and 100.6 shows them.
int TRoadsLayer::LineWidth(double ppd) const
{
  if (!(std::lrint(ppd) > fAppearAt))
    return 0;
  // Without a range to grow over, the full width applies at once; this also keeps the divisor
  // below positive.
  if (fAppearAt >= fMaxWidthAt)
    return fMaxwidth;
  // Grows from 1 pixel to fMaxwidth and is capped there. With limits 100 and 500 and a greatest
  // width of 9, a zoom of 300 gives 0.5 * 8 + 1 = 5.
  const double t = (ppd - fAppearAt) / (fMaxWidthAt - fAppearAt);
  return std::min(fMaxwidth, int(std::lrint(t * (fMaxwidth - 1) + 1)));
}

void TRoadsLayer::BuildIndex()
{
  // The flag is tested under the lock, so of several callers one builds the index and the others
  // find it ready.
  const std::lock_guard lock(fIndexMutex);
  if (fIndexValid)
    return;
  const std::size_t n = fRoadList.size();
  fIndex.resize(n);
  fWestFrom.resize(n + 1);
  // An entry past the end, larger than any longitude, starts the running minimum from the back.
  // fWestFrom[i] is the smallest western edge from road i onwards: western edges of -80, -95 and
  // -90 give -95, -95 and -90.
  fWestFrom[n] = HUGE_VAL;
  for (std::size_t i = 0; i < n; ++i) {
    const TGeoBox& b = fRoadList[i]->Box();
    fIndex[i] = {b.Minimum().Longitude(), b.Maximum().Longitude(), b.Minimum().Latitude(), b.Maximum().Latitude()};
  }
  for (std::size_t i = n; i-- > 0;)
    fWestFrom[i] = std::min(fWestFrom[i + 1], fIndex[i].fWest);
  fIndexValid = true;
}

void TRoadsLayer::Draw(QImage& target, double left, double top)
{
  ClearLayerPicture(target);
  const double ppd = Zoom() ? Zoom()->PixelsPerDegree() : 0;
  SetMapBox(target, left, top, ppd);
  // Reset before the early return, so the count is zero when nothing is drawn.
  fDrawnCount = 0;
  const int w = LineWidth(ppd);
  if (w <= 0 || fRoadList.empty())
    return;
  BuildIndex();
  const TGeoBox& box = MapBox();
  const double west = box.Minimum().Longitude(), east = box.Maximum().Longitude();
  const double south = box.Minimum().Latitude(), north = box.Maximum().Latitude();

  // One-pixel lines through the painter; wider ones filled directly.
  std::unique_ptr<QPainter> painter;
  if (w == 1) {
    painter = std::make_unique<QPainter>(&target);
    painter->setPen(QPen(LayerColor(fColor), 1));
  }
  const QColor color = LayerColor(fColor);
  const QColor inner = LayerColor(LightenColor(fColor, 0.5));
  const std::size_t n = fRoadList.size();
  for (std::size_t i = 0; i < n; ++i) {
    // No road from here on reaches the view.
    if (fWestFrom[i] > east)
      break;
    const TIndexBox& b = fIndex[i];
    // Compares bounding boxes, and boxes that merely touch count as meeting. A road counted here
    // may thus still have no pixel inside the view.
    const bool meets = !(b.fWest > east || b.fEast < west || b.fSouth > north || b.fNorth < south);
    if (meets) {
      ++fDrawnCount;
      const int count = ToPixels(fRoadList[i]->Points(), left, top, ppd, w, true);
      const QPoint* points = PointBuffer(count).data();
      if (painter) {
        painter->drawPolyline(points, count);
      } else {
        FillWidePolyline(target, points, count, w, color);
        // From 4 pixels up, a lighter core two pixels narrower is laid on top, leaving a darker
        // rim of about one pixel on either side.
        if (w >= 4)
          FillWidePolyline(target, points, count, w - 2, inner);
      }
    }
    // The roads that follow lie further west.
    if (!(b.fEast > west))
      break;
  }
}

// ---------------------------------------------------------------------------

TRoadsLayerList::TRoadsLayerList(TMapZoom* zoom) : fZoom(zoom)
{
  // Registers for OnZoomChange; the destructor takes the registration back.
  if (fZoom)
    fZoom->AddNotify(this);
}

TRoadsLayerList::TRoadsLayerList(const QString& folder, TMapZoom* zoom, const TOnTaskProgress& onLoadProgress)
  : TRoadsLayerList(zoom)
{
  LoadFromFolder(folder, onLoadProgress);
}

// Shares the master's layers without owning them, so they must outlive this list. The order is the
// view's own: sorting or exchanging here does not move the master's items.
TRoadsLayerList::TRoadsLayerList(const TRoadsLayerList* master)
  : fItems(master->fItems), fOwnsObjects(false), fZoom(master->fZoom), fMapState(master->fMapState)
{
  SortByZOrder();
  if (fZoom)
    fZoom->AddNotify(this);
}

TRoadsLayerList::~TRoadsLayerList()
{
  // Deregisters first, so that no zoom notification reaches a list that is being taken apart.
  if (fZoom)
    fZoom->DeleteNotify(this);
  Clear();
}

void TRoadsLayerList::LoadFromFolder(const QString& folder, const TOnTaskProgress& onLoadProgress)
{
  QStringList files;
  FindFiles(folder, "*.trd", false, files);
  ReportDamagedEntries(folder, QStringLiteral("*.trd"));
  std::vector<std::unique_ptr<TRoadsLayer>> loaded;
  // A road file that cannot be read is reported and left out.
  for (const QString& file : files)
    ReadInstalledFile(file, [&] { loaded.push_back(TRoadsLayer::LoadFromFile(file, fZoom, onLoadProgress)); });
  // Layers are handed over after the reading is done. Add takes ownership and throws on a list
  // that does not own its layers.
  for (auto& layer : loaded)
    Add(std::move(layer));
  SortByZOrder();
}

void TRoadsLayerList::SortByZOrder()
{
  MiddlePivotSort(fItems, [](const TRoadsLayer* a, const TRoadsLayer* b) {
    return a->ZOrder() < b->ZOrder() ? -1 : a->ZOrder() > b->ZOrder() ? 1 : 0;
  });
}

// Swaps positions only; the layers' own Z-order values change when ReZOrder runs. An index out of
// range throws from at().
void TRoadsLayerList::Exchange(int index1, int index2)
{
  std::swap(fItems.at(std::size_t(index1)), fItems.at(std::size_t(index2)));
}

// Makes each layer's Z-order equal its position and saves it beside the layer's own file. Failures
// are collected, so the user gets one message however many files fail.
void TRoadsLayerList::ReZOrder()
{
  QStringList failed;
  for (int i = 0; i < Count(); ++i) {
    fItems[std::size_t(i)]->SetZOrder(i);
    QString error;
    if (!fItems[std::size_t(i)]->TrySaveParameters(QString(), &error))
      failed << error;
  }
  if (!failed.isEmpty())
    Prompts().Message(TPromptKind::pkWarning, "Roads",
                      "The road settings could not be saved to " + failed.join("\n"));
}

int TRoadsLayerList::IndexOf(const TRoadsLayer* layer) const
{
  const auto it = std::find(fItems.begin(), fItems.end(), layer);
  return it == fItems.end() ? -1 : int(it - fItems.begin());
}

// Ownership follows the overload: an owning list takes a unique_ptr, a view takes a plain pointer.
// Mixing them would lead to double deletion or a leak, so the wrong one throws.
void TRoadsLayerList::Add(std::unique_ptr<TRoadsLayer> layer)
{
  if (!fOwnsObjects)
    throw std::logic_error("A view's road list does not own layers");
  fItems.push_back(layer.release());
}

void TRoadsLayerList::Add(TRoadsLayer* layer)
{
  if (fOwnsObjects)
    throw std::logic_error("An owning road list takes layers by ownership");
  fItems.push_back(layer);
}

void TRoadsLayerList::Delete(int index)
{
  // The local pointer destroys the layer as it goes out of scope; for a view it is null and the
  // layer lives on.
  std::unique_ptr<TRoadsLayer> layer = Extract(index);
}

// Removes the entry in either case but returns null from a view, because the layer belongs to
// another list.
std::unique_ptr<TRoadsLayer> TRoadsLayerList::Extract(int index)
{
  TRoadsLayer* layer = Items(index);
  fItems.erase(fItems.begin() + index);
  return std::unique_ptr<TRoadsLayer>(fOwnsObjects ? layer : nullptr);
}

void TRoadsLayerList::Clear()
{
  // Removing from the back means no entries have to be moved.
  while (!fItems.empty())
    Delete(Count() - 1);
}

// Only marks the picture as outdated; the drawing waits until Map, ExtendedMap or Render is
// called.
void TRoadsLayerList::OnZoomChange()
{
  fMapState = msDirty;
}

void TRoadsLayerList::Compose(QImage& target, int width, int height, bool extended)
{
  if (target.width() != width || target.height() != height)
    target = NewLayerPicture(width, height);
  else
    ClearLayerPicture(target);
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Painted from last to first, so the layer at index 0, the lowest Z-order after sorting, ends up
  // on top. A layer picture of another size is skipped and not scaled.
  for (std::size_t i = fItems.size(); i-- > 0;) {
    const QImage& picture = extended ? fItems[i]->ExtendedMap() : fItems[i]->Map();
    if (picture.width() == width && picture.height() == height)
      painter.drawImage(0, 0, picture);
  }
}

// Does nothing unless the list is dirty. The layers render first, since Compose reads their
// finished pictures.
void TRoadsLayerList::Render()
{
  if (fMapState != msDirty || !fZoom)
    return;
  for (TRoadsLayer* layer : fItems)
    layer->Render();
  Compose(fMap, fZoom->Width(), fZoom->Height(), false);
  fMapState = msMainRendered;
}

// Runs only when the main picture is done and the extended one is not. The extended picture is
// three times as wide and high: a view of 800 by 600 gives 2400 by 1800.
void TRoadsLayerList::RenderEx()
{
  if (fMapState != msMainRendered || !fZoom)
    return;
  for (TRoadsLayer* layer : fItems)
    layer->RenderEx();
  Compose(fExtendedMap, 3 * fZoom->Width(), 3 * fZoom->Height(), true);
  fMapState = msRendered;
}

QImage& TRoadsLayerList::Map()
{
  if (fMapState == msDirty)
    Render();
  return fMap;
}

// Brings the state forward in two steps, because RenderEx refuses to start from a dirty list. The
// returned reference is to the member, so a later render changes its content.
QImage& TRoadsLayerList::ExtendedMap()
{
  if (fMapState == msDirty)
    Render();
  if (fMapState != msRendered)
    RenderEx();
  return fExtendedMap;
}
