/*
 * Checks when a map layer draws, into which of its pictures, and how a layer list renders and
 * stacks several layers. A recording layer fills one colour and logs its Draw and Prepare calls. A
 * layer keeps a screen-sized picture and a panning picture of three by three screens; its view
 * state says which is due, and GetMap and GetExtendedMap draw what is due before returning it. The
 * list prepares its layers on the calling thread, draws them there or in parallel, and clears the
 * territories' change marks after the extended pass. The last test feeds inconsistent comparisons
 * to the sort helper.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "map/layers/MapLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// Fills a geographic rectangle in its own colour; records its calls.
class TColourLayer : public TMapLayer {
public:
  // An empty area stands for the whole picture. The zoom may be null only as long as nothing
  // draws, since Draw uses it unchecked.
  TColourLayer(TMapZoom* zoom, bool partial, QRgb colour, TGeoBox area = {})
    : TMapLayer(zoom, partial), fColour(colour), fArea(area)
  {
  }
  // Logs the call before it may throw, so a failed draw counts as well. Left and top are the
  // longitude and latitude of the target's upper left corner.
  void Draw(QImage& target, double left, double top) override
  {
    fThreads.push_back(std::this_thread::get_id());
    fLefts.push_back(left);
    fTops.push_back(top);
    if (fThrow)
      throw std::runtime_error("draw failed");
    const double ppd = Zoom()->PixelsPerDegree();
    // Records which geographic box the target covers; the MapBox checks read it back.
    SetMapBox(target, left, top, ppd);
    // A partial redraw paints over the picture as it stands. A full one has to clear it, or old
    // pixels would remain outside fArea.
    if (!fPartial)
      ClearLayerPicture(target);
    QPainter painter(&target);
    if (fArea.Empty()) {
      painter.fillRect(target.rect(), QColor::fromRgb(fColour));
    } else {
      // Latitude grows upwards and y downwards, so the upper left corner pairs the minimum
      // longitude with the maximum latitude.
      const QPoint a = ToPixel(fArea.Minimum().Longitude(), fArea.Maximum().Latitude(), left, top, ppd);
      const QPoint b = ToPixel(fArea.Maximum().Longitude(), fArea.Minimum().Latitude(), left, top, ppd);
      // A QRect made from two points includes the second one. Taking one pixel off keeps the east
      // and south edges out, so adjoining areas do not overlap.
      painter.fillRect(QRect(a, b - QPoint(1, 1)), QColor::fromRgb(fColour));
    }
  }
  void Prepare(TViewState state) override
  {
    fPrepareThread = std::this_thread::get_id();
    fPreparedFor.push_back(state);
    // The number of draws up to the latest Prepare; 0 shows that the layer was prepared before its
    // first draw.
    fDrawsAtPrepare = int(fLefts.size());
  }
  int Draws() const { return int(fLefts.size()); }
  using TMapLayer::PointBuffer;
  using TMapLayer::ToPixels;

  QRgb fColour;
  TGeoBox fArea;
  // Not the constructor's partial, which goes to the base class and says what the layer supports.
  // This flag only makes Draw skip the clearing.
  bool fPartial = false;
  bool fThrow = false;
  // One entry per Draw, so the length also serves as the draw count.
  std::vector<double> fLefts, fTops;
  // No lock guards these logs, so they rely on a layer being drawn by one thread at a time.
  std::vector<std::thread::id> fThreads;
  std::thread::id fPrepareThread;
  std::vector<TViewState> fPreparedFor;
  // -1 means Prepare has not run, which 0 could not express.
  int fDrawsAtPrepare = -1;
};

TGeoBox Box(double minLon, double minLat, double maxLon, double maxLat)
{
  TGeoBox b;
  b.Assign(minLon, minLat);
  b.Add(maxLon, maxLat);
  return b;
}

class MapLayerTest : public ::testing::Test {
protected:
  // 20 by 10 degrees on 200 by 100 pixels have the same proportions, so a degree is about 10
  // pixels in the tests below.
  void SetUp() override { fZoom.SetZoom(200, 100, TGeoPoint(-100, 30), TGeoPoint(-80, 40)); }
  // A fixture member outlives the layers made in a test body, which point to it and receive its
  // change notices.
  TMapZoom fZoom;
};

TEST_F(MapLayerTest, ScreenPictureCoversTheZoomWithTransparentOrigin)
{
  TColourLayer layer(&fZoom, false, qRgb(10, 20, 30));
  EXPECT_EQ(layer.MapState(), msDirty);
  QImage& map = layer.GetMap();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  EXPECT_EQ(map.size(), QSize(200, 100));
  EXPECT_EQ(map.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(map.logicalDpiX(), 96);
  // Draw filled the whole rectangle, so the transparent pixel at the origin is set by the layer
  // after Draw has painted.
  EXPECT_EQ(map.pixel(0, 0), 0u);
  EXPECT_EQ(map.pixel(1, 0), qRgb(10, 20, 30));
  // An ASSERT, because the next lines index the first log entry.
  ASSERT_EQ(layer.Draws(), 1);
  EXPECT_DOUBLE_EQ(layer.fLefts[0], fZoom.Minimum().Longitude());
  EXPECT_DOUBLE_EQ(layer.fTops[0], fZoom.Maximum().Latitude());
  const double ppd = fZoom.PixelsPerDegree();
  EXPECT_DOUBLE_EQ(layer.MapBox().Maximum().Latitude(), fZoom.Maximum().Latitude());
  // The box hangs from the upper left corner; its other edges follow from the picture size divided
  // by the scale.
  EXPECT_DOUBLE_EQ(layer.MapBox().Minimum().Latitude(), fZoom.Maximum().Latitude() - 100 / ppd);
  EXPECT_DOUBLE_EQ(layer.MapBox().Maximum().Longitude(), fZoom.Minimum().Longitude() + 200 / ppd);
  // Up to date: the getter draws nothing more.
  layer.GetMap();
  EXPECT_EQ(layer.Draws(), 1);
}

TEST_F(MapLayerTest, PanningPictureIsThreeByThreeScreensCentredOnTheScreen)
{
  const TGeoBox area = Box(-95, 33, -90, 36);
  TColourLayer layer(&fZoom, false, qRgb(200, 0, 0), area);
  // Still dirty: the panning picture is returned as it stands.
  EXPECT_TRUE(layer.GetExtendedMap().isNull());
  EXPECT_EQ(layer.Draws(), 0);
  const QImage screen = layer.GetMap();
  const QImage& ext = layer.GetExtendedMap();
  EXPECT_EQ(layer.MapState(), msRendered);
  ASSERT_EQ(ext.size(), QSize(600, 300));
  // One screen further west and north than the screen picture: longitudes -100 to -80 give -120,
  // and latitudes 30 to 40 give 50.
  EXPECT_DOUBLE_EQ(layer.fLefts[1], 2 * fZoom.Minimum().Longitude() - fZoom.Maximum().Longitude());
  EXPECT_DOUBLE_EQ(layer.fTops[1], 2 * fZoom.Maximum().Latitude() - fZoom.Minimum().Latitude());
  EXPECT_EQ(ext.pixel(0, 0), 0u);
  // The centre cell is the screen, pixel for pixel (the screen's own origin
  // pixel aside).
  const QImage centre = ext.copy(PanningRect(200, 100, 0, 0));
  int differ = 0, coloured = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      if ((x || y) && centre.pixel(x, y) != screen.pixel(x, y))
        ++differ;
      // Guards the comparison: two pictures with nothing drawn would match as well.
      coloured += screen.pixel(x, y) == qRgb(200, 0, 0);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(coloured, 100);
  // The rectangle moves against the drag. The centre cell starts at (200, 100), so a drag of (30,
  // -20) gives 200 - 30 = 170 and 100 + 20 = 120.
  EXPECT_EQ(PanningRect(200, 100, 30, -20), QRect(170, 120, 200, 100));
}

// One row: the state before, whether the layer supports partial redraw, the pass that runs, and
// the state and drawing expected from it.
struct TTransition {
  TViewState fBefore;
  bool fPartial;
  bool fMain; // Render, else RenderEx
  TViewState fAfter;
  bool fDraws;
};

// Render acts on msDirty and, with partial support, on msPartiallyDirty. RenderEx acts on
// msMainRendered and, with partial support, on msPartiallyRendered. In the other rows the pass
// draws nothing and leaves the state alone, so a dirty layer needs Render before RenderEx has any
// effect.
TEST_F(MapLayerTest, StateTable)
{
  const TTransition table[] = {
    {msDirty, false, true, msMainRendered, true},
    {msPartiallyDirty, true, true, msMainRendered, true},
    {msPartiallyDirty, false, true, msPartiallyDirty, false},
    {msMainRendered, false, false, msRendered, true},
    {msPartiallyRendered, true, false, msRendered, true},
    {msPartiallyRendered, false, false, msPartiallyRendered, false},
    {msRendered, true, true, msRendered, false},
    {msMainRendered, true, true, msMainRendered, false},
    {msDirty, true, false, msDirty, false},
    {msRendered, true, false, msRendered, false},
    {msPartiallyDirty, true, false, msPartiallyDirty, false},
  };
  for (const TTransition& t : table) {
    TColourLayer layer(&fZoom, t.fPartial, qRgb(1, 2, 3));
    // Forces the state without drawing, on a fresh layer for each row, so no draw carries over.
    layer.SetMapState(t.fBefore);
    if (t.fMain)
      layer.Render();
    else
      layer.RenderEx();
    EXPECT_EQ(layer.MapState(), t.fAfter) << int(t.fBefore) << t.fPartial << t.fMain;
    EXPECT_EQ(layer.Draws() > 0, t.fDraws) << int(t.fBefore) << t.fPartial << t.fMain;
  }
}

TEST_F(MapLayerTest, LayerWithoutPartialRedrawKeepsItsPictures)
{
  TColourLayer layer(&fZoom, false, qRgb(9, 9, 9));
  layer.GetMap();
  layer.GetExtendedMap();
  // The new colour makes any redraw visible: as long as the getters return the old colour, the
  // layer has not drawn.
  layer.fColour = qRgb(50, 60, 70);
  layer.SetMapState(msPartiallyDirty);
  EXPECT_EQ(layer.GetMap().pixel(5, 5), qRgb(9, 9, 9));
  layer.SetMapState(msPartiallyRendered);
  EXPECT_EQ(layer.GetExtendedMap().pixel(5, 5), qRgb(9, 9, 9));
  // One draw for each picture, both from before the colour change.
  EXPECT_EQ(layer.Draws(), 2);
  // A zoom change makes the layer fully dirty, which even a layer without partial support must
  // answer with a redraw.
  layer.OnZoomChange();
  EXPECT_EQ(layer.MapState(), msDirty);
  EXPECT_EQ(layer.GetMap().pixel(5, 5), qRgb(50, 60, 70));
}

TEST_F(MapLayerTest, PartialRedrawDrawsOverThePreviousPicture)
{
  TColourLayer layer(&fZoom, true, qRgb(0, 0, 255));
  layer.GetMap();
  // Set after the first full draw. From here Draw clears nothing, so the blue of that draw must
  // survive in the right half, at (190, 50).
  layer.fPartial = true;
  layer.fColour = qRgb(0, 255, 0);
  layer.fArea = Box(-100, 30, -90, 40); // left half
  layer.SetMapState(msPartiallyDirty);
  const QImage& map = layer.GetMap();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  EXPECT_EQ(map.pixel(10, 50), qRgb(0, 255, 0));
  EXPECT_EQ(map.pixel(190, 50), qRgb(0, 0, 255));
}

TEST_F(MapLayerTest, ZoomNoticesMakeTheLayerDirtyUntilItIsDestroyed)
{
  auto layer = std::make_unique<TColourLayer>(&fZoom, false, qRgb(1, 1, 1));
  layer->GetMap();
  fZoom.Pan(10, 0);
  EXPECT_EQ(layer->MapState(), msDirty);
  layer->GetMap();
  fZoom.ZoomAtPixel(100, 50, 2);
  EXPECT_EQ(layer->MapState(), msDirty);
  fZoom.Resize(300, 150);
  EXPECT_EQ(layer->GetMap().size(), QSize(300, 150));
  // Destruction has to end the zoom's notices to this layer; otherwise the next Pan would call a
  // deleted object.
  layer.reset();
  fZoom.Pan(5, 5); // no notice reaches the destroyed layer
}

TEST(MapLayer, WithoutZoomThePictureStaysUnsized)
{
  TColourLayer layer(nullptr, false, qRgb(1, 1, 1));
  // Map and ExtendedMap return the stored pictures without rendering, unlike GetMap and
  // GetExtendedMap, so the null zoom is not used.
  EXPECT_TRUE(layer.Map().isNull());
  EXPECT_TRUE(layer.ExtendedMap().isNull());
  EXPECT_EQ(layer.Draws(), 0);
  EXPECT_EQ(layer.MapState(), msDirty);
}

TEST_F(MapLayerTest, LowResourceModeKeepsNoPanningPicture)
{
  TColourLayer layer(&fZoom, false, qRgb(1, 1, 1));
  layer.GetMap();
  layer.GetExtendedMap();
  EXPECT_EQ(layer.ExtendedMap().size(), QSize(600, 300));
  layer.SetLowResourceMode(true);
  // The large picture is given up at once, not at the next pass.
  EXPECT_EQ(layer.ExtendedMap().size(), QSize(1, 1));
  // The panning picture is never allocated in low-resource mode.
  layer.OnZoomChange();
  layer.GetMap();
  layer.GetExtendedMap();
  // The state still reaches msRendered although no panning picture was made, so the layer does not
  // stay due for another extended pass.
  EXPECT_EQ(layer.MapState(), msRendered);
  EXPECT_EQ(layer.ExtendedMap().size(), QSize(1, 1));
  // Turning it off changes nothing until the next extended pass.
  layer.SetLowResourceMode(false);
  EXPECT_EQ(layer.ExtendedMap().size(), QSize(1, 1));
  // Put back by hand, because RenderEx does nothing for a layer that is already msRendered.
  layer.SetMapState(msMainRendered);
  EXPECT_EQ(layer.GetExtendedMap().size(), QSize(600, 300));
}

TEST_F(MapLayerTest, PointBufferGrowsAndNeverShrinks)
{
  TColourLayer layer(&fZoom, false, qRgb(1, 1, 1));
  EXPECT_EQ(layer.MaxPolygonSize(), 3000);
  EXPECT_GE(layer.PointBuffer(10).size(), 3000u);
  EXPECT_EQ(layer.PointBuffer(5000).size(), 5000u);
  EXPECT_EQ(layer.MaxPolygonSize(), 5000);
  // The buffer comes back at its full length, not cut to the size asked for, so a caller must keep
  // its own point count.
  EXPECT_EQ(layer.PointBuffer(100).size(), 5000u);
  // Points on the previous pixel are dropped, the ring's last point kept.
  const std::vector<TGeoVertex> v = {{0, 0}, {0.001, 0}, {1, 0}, {1, -1}, {0.0004, 0.0001}};
  // At 10 pixels a degree the vertices fall on (0, 0), (0, 0), (10, 0), (10, 10) and (0, 0). The
  // second repeats its predecessor and goes, leaving four.
  const int n = layer.ToPixels(v, 0, 0, 10);
  ASSERT_EQ(n, 4);
  // ToPixels leaves its points in the shared buffer; asking for 0 reads it without growing it.
  EXPECT_EQ(layer.PointBuffer(0)[1], QPoint(10, 0));
  EXPECT_EQ(layer.PointBuffer(0)[2], QPoint(10, 10));
  EXPECT_EQ(layer.PointBuffer(0)[3], QPoint(0, 0));
  // Halves go to the even pixel.
  EXPECT_EQ(GeoToPixel(0.25, 10), 2);
  // 2.5 goes down to 2 and 3.5 goes up to 4.
  EXPECT_EQ(GeoToPixel(0.35, 10), 4);
}

// A territory of the alignment with its change mark set.
TTerritory* AddMarkedTerritory(TSalesForceAlignment& alignment)
{
  // The alignment takes ownership, so the returned pointer is good only while the alignment lives.
  auto owned = std::make_unique<TTerritory>(QStringLiteral("T1"), 0, 0);
  TTerritory* t = owned.get();
  alignment.Territory().Add(std::move(owned), false);
  // Marked after the Add, so the mark stands whatever Add does to it.
  t->SetDirty(true);
  return t;
}

TEST_F(MapLayerTest, ListRendersPreparesAndClearsMarks)
{
  for (bool multiCore : {false, true}) {
    // Declared before the list, which is given raw pointers, so the layers are destroyed after it.
    std::vector<std::unique_ptr<TColourLayer>> layers;
    TSalesForceAlignment alignment;
    TTerritory* marked = AddMarkedTerritory(alignment);
    TMapLayerList list(&alignment);
    EXPECT_GE(list.Capacity(), 30);
    int added = 0;
    list.SetOnNotify([&](TMapLayer*, TMapLayerList::TListNotification a) { added += a == TMapLayerList::lnAdded; });
    for (int i = 0; i < 8; ++i) {
      // Even layers support partial redraw and odd ones do not; the last check of the loop depends
      // on this split.
      layers.push_back(std::make_unique<TColourLayer>(&fZoom, i % 2 == 0, qRgb(i, 0, 0)));
      list.Add(layers.back().get());
    }
    EXPECT_EQ(added, 8);
    list.Render(msDirty, multiCore);
    for (auto& l : layers) {
      EXPECT_EQ(l->MapState(), msMainRendered);
      // Prepare runs on the calling thread even when drawing is spread over several cores.
      EXPECT_EQ(l->fPrepareThread, std::this_thread::get_id());
      EXPECT_EQ(l->fDrawsAtPrepare, 0);
      EXPECT_EQ(l->Draws(), 1);
    }
    // The main pass leaves the mark set; it goes after the extended pass.
    EXPECT_TRUE(marked->Dirty());
    list.Render(msMainRendered, multiCore);
    EXPECT_FALSE(marked->Dirty());
    for (auto& l : layers)
      EXPECT_EQ(l->MapState(), msRendered);
    // Nothing is due in msRendered, so the list neither draws nor prepares: both counts stay at 2.
    list.Render(msRendered, multiCore);
    for (auto& l : layers) {
      EXPECT_EQ(l->Draws(), 2);
      EXPECT_EQ(l->fPreparedFor.size(), 2u);
    }
    // A partial change: only the layers with partial redraw draw.
    for (auto& l : layers)
      l->SetMapState(msPartiallyDirty);
    list.Render(msPartiallyDirty, multiCore);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(layers[std::size_t(i)]->Draws(), i % 2 == 0 ? 3 : 2);
  }
}

TEST_F(MapLayerTest, EmptyListStillClearsMarksAfterTheExtendedPass)
{
  const struct {
    TViewState fState;
    int fCleared;
  } table[] = {{msDirty, 0}, {msPartiallyDirty, 0}, {msMainRendered, 1}, {msPartiallyRendered, 1}, {msRendered, 0}};
  // The marks go in the two states where an extended pass is due, even with no layer to draw.
  for (const auto& row : table) {
    TSalesForceAlignment alignment;
    TTerritory* marked = AddMarkedTerritory(alignment);
    TMapLayerList list(&alignment);
    list.Render(row.fState, true);
    EXPECT_EQ(!marked->Dirty(), row.fCleared == 1) << int(row.fState);
  }
}

TEST_F(MapLayerTest, ParallelRenderUsesWorkersAndPassesFailuresOn)
{
  std::vector<std::unique_ptr<TColourLayer>> layers;
  TMapLayerList list;
  for (int i = 0; i < 16; ++i) {
    layers.push_back(std::make_unique<TColourLayer>(&fZoom, false, qRgb(i, i, i)));
    list.Add(layers.back().get());
  }
  layers[5]->fThrow = true;
  // An exception that leaves a thread's function ends the program, so a failure in a worker has to
  // be carried over to the caller of Render.
  EXPECT_THROW(list.Render(msDirty, true), std::runtime_error);
  layers[5]->fThrow = false;
  // After the failed pass some layers may be rendered and others not. This returns them all to
  // msDirty, so the second pass starts from a known state.
  for (auto& l : layers)
    l->OnZoomChange();
  list.Render(msDirty, true);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(layers[std::size_t(i)]->GetMap().pixel(3, 3), qRgb(i, i, i));
}

TEST_F(MapLayerTest, ComposeStacksLayersInListOrder)
{
  TColourLayer base(&fZoom, false, qRgb(0, 0, 128));               // opaque, the world
  TColourLayer west(&fZoom, false, qRgb(255, 0, 0), Box(-100, 30, -90, 40));
  TColourLayer north(&fZoom, false, qRgb(0, 255, 0), Box(-100, 35, -80, 40));
  TMapLayerList list;
  list.Add(&base);
  list.Add(&west);
  list.Add(&north);
  list.Render(msDirty, true);
  QImage screen = NewLayerPicture(200, 100);
  // The flag picks the pictures to stack: false the screen-sized ones, true the panning ones. The
  // target has to match in size.
  list.Compose(screen, false);
  EXPECT_EQ(screen.pixel(10, 10), qRgb(0, 255, 0));  // north over west
  EXPECT_EQ(screen.pixel(10, 90), qRgb(255, 0, 0));  // west only
  EXPECT_EQ(screen.pixel(190, 90), qRgb(0, 0, 128)); // base only
  EXPECT_EQ(screen.pixel(190, 10), qRgb(0, 255, 0));

  list.Render(msMainRendered, true);
  QImage panning = NewLayerPicture(600, 300);
  list.Compose(panning, true);
  // Dragged 40 pixels right: the shown rectangle starts 40 pixels west.
  const QImage shown = panning.copy(PanningRect(200, 100, 40, 0));
  // Shown x = 50 was x = 10 before the drag, inside the west layer. Shown x = 20 was x = -20, west
  // of longitude -100, where only the base has colour.
  EXPECT_EQ(shown.pixel(50, 90), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(20, 90), qRgb(0, 0, 128));
  EXPECT_EQ(shown.pixel(20, 10), qRgb(0, 0, 128));
}

} // namespace

// Comparisons that are not a consistent order, as NaN keys give: the sort
// must stay inside the vector and keep every element.
TEST(MiddlePivotSort, InconsistentComparisonsStayInsideTheRange)
{
  struct TCase {
    const char* fName;
    std::function<int(int, int)> fCompare;
  };
  // A fixed seed repeats the same sequence on every run.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Uses the upper half, since the low bits of such a generator repeat after short periods.
    return seed >> 16;
  };
  const std::vector<TCase> cases = {
      {"always less", [](int, int) { return -1; }},
      {"always greater", [](int, int) { return 1; }},
      {"random", [&](int, int) { return int(next() % 3) - 1; }},
      {"NaN-like: unordered with 0", [](int a, int b) { return a == 0 || b == 0 ? -1 : (a < b ? -1 : a > b ? 1 : 0); }},
  };
  for (const TCase& c : cases)
    for (int n : {2, 3, 5, 17, 200}) {
      std::vector<int> items(static_cast<std::size_t>(n));
      // 7 shares no factor with any of the sizes, so this is a permutation of 0 to n - 1. A size
      // divisible by 7 would produce duplicates and break the final check.
      for (int i = 0; i < n; ++i)
        items[std::size_t(i)] = (i * 7) % n;
      const int* begin = items.data();
      const int* end = begin + n;
      bool outside = false;
      // Checks the addresses of the arguments, not their values, so comparing against a pivot
      // copied to a local variable would also count as outside.
      MiddlePivotSort(items, [&](const int& a, const int& b) {
        if (&a < begin || &a >= end || &b < begin || &b >= end)
          outside = true;
        return c.fCompare(a, b);
      });
      EXPECT_FALSE(outside) << c.fName << ", " << n << " elements";
      // Inconsistent comparisons define no order, so the result is put in order here and checked
      // only for holding each value once.
      std::vector<int> sorted = items;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(sorted[std::size_t(i)], i) << c.fName << ", " << n << " elements";
    }
  // A consistent comparison still sorts.
  std::vector<int> items = {5, 3, 9, 1, 1, 8, 0};
  MiddlePivotSort(items, [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; });
  EXPECT_EQ(items, (std::vector<int>{0, 1, 1, 3, 5, 8, 9}));
}
