/*
 * Keeps the rendered pictures of map layers up to date and lays them over each other. A change
 * only marks a layer dirty; Render later draws the screen picture and moves the state to
 * msMainRendered, then RenderEx draws the panning picture and moves it to msRendered, so the two
 * must run in that order. The layer list drives this for a whole view: it prepares the layers that
 * will draw, renders them one by one or in parallel, and composes the results in list order.
 */
#include "map/layers/MapLayer.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/Parallel.h"

#include "geometry/GeoShape.h"
#include "map/layers/PictureStrips.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {
// 96 / 0.0254 is 3779.53, so adding 0.5 and truncating gives 3780.
constexpr int kDotsPerMeter = int(kLayerDpi / 0.0254 + 0.5);
} // namespace

// Relies on part 0 being the largest. Coordinates are compared exactly; a NaN longitude gives 1 in
// either argument order, a case MiddlePivotSort bounds its scans for.
int CompareLargestPartCentres(const TGeoShape& a, const TGeoShape& b)
{
  const TGeoPoint ca = a.Count() ? a.Part(0).Center() : TGeoPoint();
  const TGeoPoint cb = b.Count() ? b.Part(0).Center() : TGeoPoint();
  if (ca.Longitude() != cb.Longitude())
    return ca.Longitude() < cb.Longitude() ? -1 : 1;
  if (ca.Latitude() != cb.Latitude())
    return ca.Latitude() < cb.Latitude() ? -1 : 1;
  return 0;
}

QImage NewLayerPicture(int width, int height)
{
  // QImage leaves its new memory uninitialised, hence the fill below. The resolution matters for
  // text: at 96 dpi a 12-point font is 16 pixels high on each such picture, whatever the screen.
  QImage picture(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
  picture.setDotsPerMeterX(kDotsPerMeter);
  picture.setDotsPerMeterY(kDotsPerMeter);
  picture.fill(Qt::transparent);
  return picture;
}

QColor LayerColor(TColor color)
{
  // The channels are taken from the resolved value, and the resulting QColor is fully opaque.
  const TColor rgb = ResolveColor(color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

void ClearLayerPicture(QImage& picture)
{
  picture.fill(Qt::transparent);
}

// fMaxPolygonSize is declared before fPoints, so its default of 3000 is already set when it sizes
// the buffer.
TMapLayer::TMapLayer(TMapZoom* zoom, bool partialRenderRedraw)
  : fZoom(zoom), fPartialRenderRedraw(partialRenderRedraw), fMapBox(std::make_unique<TGeoBox>()),
    fPoints(std::size_t(fMaxPolygonSize))
{
  if (fZoom) {
    fZoom->AddNotify(this);
    fMap = NewLayerPicture(fZoom->Width(), fZoom->Height());
  }
  SetMapState(msDirty);
}

TMapLayer::~TMapLayer()
{
  // The zoom keeps a pointer to this layer, so it must still exist here and must forget the layer
  // before it is gone.
  if (fZoom)
    fZoom->DeleteNotify(this);
}

void TMapLayer::SetMapState(TViewState state)
{
  fMapState.store(state);
}

QImage& TMapLayer::GetMap()
{
  // Without a zoom, Render returns at once: the picture stays unsized and the state stays dirty.
  if (WillRender())
    Render();
  return fMap;
}

QImage& TMapLayer::GetExtendedMap()
{
  // In a dirty state RenderEx does nothing, so the caller then gets the panning picture of an
  // earlier rendering.
  if (MapState() != msRendered)
    RenderEx();
  return fExtendedMap;
}

void TMapLayer::OnZoomChange()
{
  // Nothing is drawn here, so several zoom steps in a row cost one redraw at the next read.
  SetMapState(msDirty);
}

bool TMapLayer::WillRender() const
{
  const TViewState state = MapState();
  // A layer without partial redraw ignores msPartiallyDirty: it keeps both its picture and that
  // state until it is marked fully dirty.
  return state == msDirty || (state == msPartiallyDirty && fPartialRenderRedraw);
}

bool TMapLayer::WillRenderEx() const
{
  const TViewState state = MapState();
  return state == msMainRendered || (state == msPartiallyRendered && fPartialRenderRedraw);
}

void TMapLayer::RenderInto(QImage& picture, int width, int height, double left, double top)
{
  // A picture whose size stays keeps its content: a partial redraw draws
  // over what is there.
  if (picture.width() != width || picture.height() != height)
    picture = NewLayerPicture(width, height);
  // After drawing, the top-left pixel is set to 0, fully transparent, whatever Draw put there. A
  // null picture has no such pixel and is skipped.
  Draw(picture, left, top);
  if (!picture.isNull())
    picture.setPixel(0, 0, 0);
}

void TMapLayer::Render()
{
  if (!WillRender() || !fZoom)
    return;
  RenderInto(fMap, fZoom->Width(), fZoom->Height(), fZoom->Minimum().Longitude(), fZoom->Maximum().Latitude());
  SetMapState(msMainRendered);
}

void TMapLayer::RenderEx()
{
  if (!WillRenderEx() || !fZoom)
    return;
  // Without panning pictures the state still moves on: there is nothing more
  // to draw for this zoom.
  if (!fLowResourceMode) {
    // Starts one window width west and one window height north, so the window is the middle of the
    // nine screens. For longitudes 10 to 14 and latitudes 40 to 43, left is 6 and top is 46, and
    // the picture reaches 18 and 37.
    const double left = 2 * fZoom->Minimum().Longitude() - fZoom->Maximum().Longitude();
    const double top = 2 * fZoom->Maximum().Latitude() - fZoom->Minimum().Latitude();
    RenderInto(fExtendedMap, 3 * fZoom->Width(), 3 * fZoom->Height(), left, top);
  }
  SetMapState(msRendered);
}

void TMapLayer::Put(TBinaryWriter&) const {}

void TMapLayer::Get(TBinaryReader&) {}

void TMapLayer::Prepare(TViewState) {}

void TMapLayer::SetLowResourceMode(bool value)
{
  fLowResourceMode = value;
  // Frees the large picture. One pixel never matches the three-by-three size, so RenderInto
  // allocates a new one when panning pictures are drawn again.
  if (value)
    fExtendedMap = NewLayerPicture(1, 1);
}

void TMapLayer::SetMapBox(const QImage& target, double left, double top, double ppd)
{
  // A scale of zero or less collapses the box to the point (top, left) instead of dividing by it.
  // At 100 pixels per degree, 800 pixels span 8 degrees.
  const double w = ppd > 0 ? target.width() / ppd : 0;
  const double h = ppd > 0 ? target.height() / ppd : 0;
  fMapBox->Minimum().SetLatitude(top - h);
  fMapBox->Minimum().SetLongitude(left);
  fMapBox->Maximum().SetLatitude(top);
  fMapBox->Maximum().SetLongitude(left + w);
}

std::vector<QPoint>& TMapLayer::PointBuffer(int count)
{
  // Growing may move the points, so a pointer into the buffer from an earlier call must not be
  // used afterwards.
  if (count > fMaxPolygonSize) {
    fMaxPolygonSize = count;
    fPoints.resize(std::size_t(count));
  }
  return fPoints;
}

int TMapLayer::ToPixels(std::span<const TGeoVertex> vertices, double left, double top, double ppd, int thin,
                        bool keepLast)
{
  std::vector<QPoint>& points = PointBuffer(int(vertices.size()));
  int n = 0;
  const int last = int(vertices.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    const QPoint p = ToPixel(vertices[std::size_t(i)].fLongitude, vertices[std::size_t(i)].fLatitude, left, top, ppd);
    if (n > 0 && !(keepLast && i == last)) {
      // The distance is measured to the last kept point, not the previous vertex, so small steps
      // add up: with thin 1, columns 0, 1, 2 in one row keep 0 and 2. With thin 0 only repeated
      // pixels are dropped.
      const QPoint& q = points[std::size_t(n - 1)];
      if (std::abs(p.x() - q.x()) <= thin && std::abs(p.y() - q.y()) <= thin)
        continue;
    }
    points[std::size_t(n++)] = p;
  }
  // Only the first n points belong to this call; those behind them are left from earlier ones.
  return n;
}

// Lays pictures over a target with SourceOver, in horizontal strips on
// worker threads; with a base of the target's size each strip is first a
// copy of it. A picture smaller than the target covers its own rows and
// columns only.
void LayInStrips(QImage& target, const QImage* base, const std::vector<const QImage*>& pictures)
{
  const int w = target.width(), h = target.height();
  if (w <= 0 || h <= 0 || (!base && pictures.empty()))
    return;
  // Rows are copied as raw bytes, which needs equal size and format. Otherwise the base is ignored
  // and the target's own content stays underneath.
  if (base && (base->size() != target.size() || base->format() != target.format()))
    base = nullptr;
  // Taken before the loop because bits() may detach shared image data, which must not happen
  // inside the workers.
  uchar* bits = target.bits();
  const qsizetype bpl = target.bytesPerLine();
  // A height of 1000 gives 15 strips, the first covering rows 0 to 65 and the last 933 to 999.
  // Each strip ends where the next begins, so no two workers write the same row.
  const int strips = std::clamp(h / 64, 1, 32);
  par::parallel_for(0, strips, [&](int s) {
    const int y0 = int(std::int64_t(h) * s / strips);
    const int y1 = int(std::int64_t(h) * (s + 1) / strips);
    if (base)
      std::memcpy(bits + y0 * bpl, base->constScanLine(y0), std::size_t(bpl) * std::size_t(y1 - y0));
    if (pictures.empty())
      return;
    // Wraps the target's own memory without copying, so each worker has its own painter on its own
    // rows.
    QImage band(bits + y0 * bpl, w, y1 - y0, bpl, target.format());
    QPainter painter(&band);
    for (const QImage* picture : pictures) {
      // Negative when the picture ends above this strip: 100 rows against a strip starting at 128
      // give -28.
      const int rows = std::min(y1, picture->height()) - y0;
      const int columns = std::min(w, picture->width());
      if (rows <= 0 || columns <= 0)
        continue;
      // Starts at row y0 of the picture, so drawing at (0, 0) of the band lines both up.
      const QImage source(picture->constScanLine(y0), columns, rows, picture->bytesPerLine(), picture->format());
      painter.drawImage(0, 0, source);
    }
  });
}

// ---------------------------------------------------------------------------

TMapLayerList::TMapLayerList(TSalesForceAlignment* alignment) : fAlignment(alignment)
{
  // Room for 30 layers without reallocating; not a limit.
  fItems.reserve(30);
}

int TMapLayerList::Add(TMapLayer* layer)
{
  fItems.push_back(layer);
  if (fOnNotify)
    fOnNotify(layer, lnAdded);
  return Count() - 1;
}

void TMapLayerList::Insert(int index, TMapLayer* layer)
{
  // An index equal to Count appends. The check comes first, so a throw leaves the list unchanged.
  if (index < 0 || index > Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  fItems.insert(fItems.begin() + index, layer);
  if (fOnNotify)
    fOnNotify(layer, lnAdded);
}

int TMapLayerList::IndexOf(const TMapLayer* layer) const
{
  const auto it = std::find(fItems.begin(), fItems.end(), layer);
  return it == fItems.end() ? -1 : int(it - fItems.begin());
}

int TMapLayerList::Remove(TMapLayer* layer)
{
  const int index = IndexOf(layer);
  if (index >= 0) {
    fItems.erase(fItems.begin() + index);
    if (fOnNotify)
      fOnNotify(layer, lnExtracted);
  }
  return index;
}

void TMapLayerList::Delete(int index)
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  // Kept before erasing because the handler still needs the pointer; the layer itself is not
  // destroyed.
  TMapLayer* layer = fItems[std::size_t(index)];
  fItems.erase(fItems.begin() + index);
  if (fOnNotify)
    fOnNotify(layer, lnDeleted);
}

void TMapLayerList::Clear()
{
  // Going from the back shifts no entries, and the handler hears lnDeleted once per layer.
  while (!fItems.empty())
    Delete(Count() - 1);
}

void TMapLayerList::Render(TViewState state, bool multiCore)
{
  if (state == msRendered)
    return;
  const bool main = state == msDirty || state == msPartiallyDirty;
  // Prepare is called only for layers whose own state will make them draw, which may differ from
  // the view state passed in.
  for (TMapLayer* layer : fItems)
    if (main ? layer->WillRender() : layer->WillRenderEx())
      layer->Prepare(state);
  auto renderOne = [&](TMapLayer* layer) {
    if (main)
      layer->Render();
    else
      layer->RenderEx();
  };
  // Layers draw without locks on their pictures and point buffers, so the entries must be distinct
  // layers. If one throws, the territory marks below stay set.
  if (multiCore && fItems.size() > 1)
    par::parallel_for(std::size_t(0), fItems.size(), [&](std::size_t i) { renderOne(fItems[i]); });
  else
    for (TMapLayer* layer : fItems)
      renderOne(layer);
  // On the calling thread, after every worker is done.
  if (!main && fAlignment)
    fAlignment->Territory().SetAllDirty(false);
}

void TMapLayerList::Compose(QImage& target, bool extended)
{
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (TMapLayer* layer : fItems) {
    // These getters render a layer that is still waiting, without Prepare, so Render should have
    // run first.
    const QImage& picture = extended ? layer->GetExtendedMap() : layer->GetMap();
    if (!picture.isNull())
      painter.drawImage(0, 0, picture);
  }
}
