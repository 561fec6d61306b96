#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "geometry/GeoBox.h"
#include "support/Colors.h"
#include "map/zoom/ZoomListener.h"

class TMapZoom;
class TBinaryReader;
class TBinaryWriter;
class TSalesForceAlignment;

// Render state of a layer (and of a map view), in this order.
enum TViewState {
  msDirty,             // everything must be drawn again
  msPartiallyDirty,    // only what changed must be drawn again
  msMainRendered,      // the screen picture is up to date, the panning one is not
  msPartiallyRendered, // a partial redraw of the screen picture is done
  msRendered           // both pictures are up to date
};

// Resolution of every layer picture.
constexpr int kLayerDpi = 96;

// A fresh layer picture: premultiplied ARGB at 96 dpi, cleared to transparent.
QImage NewLayerPicture(int width, int height);
// Clears a whole picture to transparent (where a layer draws nothing).
void ClearLayerPicture(QImage& picture);

// A stored colour for drawing.
QColor LayerColor(TColor color);

// Round(degrees * ppd), halves to even.
inline int GeoToPixel(double degrees, double ppd) { return int(std::lrint(degrees * ppd)); }

// One kind of map content that draws itself, at the shared zoom, into a
// picture of its own: the screen picture, and a picture of three by three
// screens for panning. Layers are composed over each other with SourceOver;
// where a layer draws nothing its picture is transparent.
class TMapLayer : public IZoomListener {
public:
  // With a zoom the layer registers for its notices and sizes its picture to
  // the zoom's window; without one (a layer used off screen) its picture stays
  // unsized and it receives no notices.
  TMapLayer(TMapZoom* zoom, bool partialRenderRedraw);
  ~TMapLayer() override;
  TMapLayer(const TMapLayer&) = delete;
  TMapLayer& operator=(const TMapLayer&) = delete;

  TViewState MapState() const { return fMapState.load(); }
  virtual void SetMapState(TViewState state);
  // The screen picture, rendered first when the state asks for it.
  virtual QImage& GetMap();
  QImage& Map() { return GetMap(); }
  // The panning picture, rendered first unless the state is msRendered (and
  // then only when the screen picture is rendered).
  virtual QImage& GetExtendedMap();
  QImage& ExtendedMap() { return GetExtendedMap(); }
  // The pictures as they stand, nothing rendered.
  const QImage& ScreenPicture() const { return fMap; }
  const QImage& PanningPicture() const { return fExtendedMap; }

  // Draws the layer into a picture whose left edge lies at a longitude and
  // whose top edge at a stored latitude, at the zoom's scale. The picture is
  // never resized: its size gives the extent.
  virtual void Draw(QImage& target, double left, double top) = 0;
  // Zoom, resize or pan: everything is drawn again.
  void OnZoomChange() override;
  virtual void Render();
  virtual void RenderEx();
  // Settings in the legacy binary project stream; nothing in the base.
  virtual void Put(TBinaryWriter& stream) const;
  virtual void Get(TBinaryReader& stream);

  // Runs on the calling thread before a render list draws for a state:
  // whatever a drawing reads from the model is made valid here, so that no
  // lazy model computation runs inside the parallel loop.
  virtual void Prepare(TViewState state);
  // True when a Render call in the current state would draw.
  bool WillRender() const;
  bool WillRenderEx() const;

  bool PartialRenderRedraw() const { return fPartialRenderRedraw; }
  void SetPartialRenderRedraw(bool value) { fPartialRenderRedraw = value; }
  bool LowResourceMode() const { return fLowResourceMode; }
  // Turning it on shrinks the panning picture to one pixel.
  void SetLowResourceMode(bool value);

  TMapZoom* Zoom() const { return fZoom; }
  // The box the picture being drawn covers, set by each drawing.
  const TGeoBox& MapBox() const { return *fMapBox; }
  int MaxPolygonSize() const { return fMaxPolygonSize; }

protected:
  // Stores a setting and marks the layer dirty when the value changed, or
  // whenever it is set with always.
  template <class T> void StoreSetting(T& field, const T& value, bool always = false)
  {
    const bool changed = !(field == value);
    field = value;
    if (changed || always)
      SetMapState(msDirty);
  }
  // Sets MapBox to what a picture covers: (top - height / PPD, left) to
  // (top, left + width / PPD) as (latitude, longitude).
  void SetMapBox(const QImage& target, double left, double top, double ppd);
  // The point buffer, grown to hold at least count points, never shrunk.
  std::vector<QPoint>& PointBuffer(int count);
  // Converts vertices into the point buffer, skipping a point that lands
  // within thin pixels in both column and row of the previous kept one (with
  // keepLast, never the last vertex). Returns the number kept.
  int ToPixels(std::span<const TGeoVertex> vertices, double left, double top, double ppd, int thin = 0,
               bool keepLast = false);
  QPoint ToPixel(double longitude, double latitude, double left, double top, double ppd) const
  {
    return QPoint(GeoToPixel(longitude - left, ppd), GeoToPixel(top - latitude, ppd));
  }

private:
  void RenderInto(QImage& picture, int width, int height, double left, double top);

  bool fLowResourceMode = false;
  QImage fMap;
  QImage fExtendedMap;
  std::atomic<TViewState> fMapState{msDirty};
  TMapZoom* fZoom = nullptr;
  bool fPartialRenderRedraw = false;
  std::unique_ptr<TGeoBox> fMapBox;
  int fMaxPolygonSize = 3000;
  std::vector<QPoint> fPoints;
};

class TGeoShape;
// Order of outlines by the centre of their largest part: longitude, then
// latitude (an outline without parts counts as (0, 0)); <0, 0 or >0.
int CompareLargestPartCentres(const TGeoShape& a, const TGeoShape& b);

// In-place quicksort with the middle element as pivot; compare gives <0, 0
// or >0. Elements equal under compare keep no defined order. The scans stop
// at the ends of the range, so an inconsistent comparison (a NaN key) leaves
// the order undefined but never reads outside the vector.
template <class T, class Compare> void MiddlePivotSort(std::vector<T>& items, Compare compare)
{
  if (items.size() < 2)
    return;
  auto sort = [&](auto& self, int l, int r) -> void {
    int i;
    do {
      i = l;
      int j = r;
      int p = (l + r) / 2;
      do {
        while (i < r && compare(items[std::size_t(i)], items[std::size_t(p)]) < 0)
          ++i;
        while (j > l && compare(items[std::size_t(j)], items[std::size_t(p)]) > 0)
          --j;
        if (i <= j) {
          if (i != j)
            std::swap(items[std::size_t(i)], items[std::size_t(j)]);
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j)
        self(self, l, j);
      l = i;
    } while (i < r);
  };
  sort(sort, 0, int(items.size()) - 1);
}

// The rectangle of a composed panning picture shown while the map is dragged
// by (dx, dy) pixels in a window of width by height.
inline QRect PanningRect(int width, int height, int dx, int dy)
{
  return QRect(width - dx, height - dy, width, height);
}

// The layers a map view renders, in drawing order; it does not own them.
class TMapLayerList {
public:
  enum TListNotification { lnAdded, lnExtracted, lnDeleted };
  using TOnNotify = std::function<void(TMapLayer* layer, TListNotification action)>;

  explicit TMapLayerList(TSalesForceAlignment* alignment = nullptr);

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  void SetAlignment(TSalesForceAlignment* alignment) { fAlignment = alignment; }

  int Count() const { return int(fItems.size()); }
  int Capacity() const { return int(fItems.capacity()); }
  TMapLayer* Items(int index) const { return fItems.at(std::size_t(index)); }
  TMapLayer* operator[](int index) const { return Items(index); }
  int Add(TMapLayer* layer);
  void Insert(int index, TMapLayer* layer);
  // Removes the first entry of the layer; -1 when absent.
  int Remove(TMapLayer* layer);
  void Delete(int index);
  void Clear();
  int IndexOf(const TMapLayer* layer) const;

  void SetOnNotify(TOnNotify handler) { fOnNotify = std::move(handler); }

  // Renders every layer for a view state: the screen pictures for the dirty
  // states, the panning pictures for the main-rendered ones (then the
  // alignment's territory change marks are cleared), nothing for msRendered. Each layer's
  // Prepare runs first on the calling thread; with multiCore the layers then
  // draw at once on worker threads, and the call returns when all are done
  // (the first failure is rethrown).
  void Render(TViewState state, bool multiCore);

  // Composes the layers' screen (or panning) pictures, in list order, over
  // the target with SourceOver.
  void Compose(QImage& target, bool extended);

private:
  std::vector<TMapLayer*> fItems;
  TSalesForceAlignment* fAlignment = nullptr;
  TOnNotify fOnNotify;
};
