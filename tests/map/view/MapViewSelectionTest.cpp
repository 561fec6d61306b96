/*
 * Renders a bare map view and checks pixel by pixel that it paints its own selection and the
 * overlay of a mouse gesture on the screen picture. Each test builds a fresh zoom, alignment,
 * layer lists and view, changes the selection or the gesture, and calls GetMap. The panning
 * picture made by Render must stay free of the highlight.
 */
#include <gtest/gtest.h>

#include <memory>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/MapOverlays.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"

namespace {

// A view of the base class on 200 x 100 pixels showing longitudes 0..20 and
// latitudes 0..10 at 10 pixels per degree, on a white background.
struct TSelectionView {
  TSelectionView()
  {
    fZoom.SetZoom(200, 100, 0, 0, 10, 20);
    fMaster = std::make_unique<TStaticLayerList>(&fZoom, true);
    fRoads = std::make_unique<TRoadsLayerList>(&fZoom);
    fView = std::make_unique<TMapView>(&fAlignment, &fZoom, fMaster.get(), nullptr, fRoads.get(), nullptr, nullptr);
    fView->SetBackgroundColor(RGBColor(255, 255, 255));
  }

  // The mask drops the alpha byte. 0xCC0000 is the selection's RGBColor(204, 0, 0) as an image
  // pixel, with red in bits 16 to 23.
  int Red(const QImage& image) const
  {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xCC0000)
          ++n;
    return n;
  }

  // fView comes last so that it is destroyed first; it holds plain pointers to the members above
  // it.
  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
  std::unique_ptr<TStaticLayerList> fMaster;
  std::unique_ptr<TRoadsLayerList> fRoads;
  std::unique_ptr<TMapView> fView;
};

TEST(MapViewSelection, ViewOwnsAnEmptySelectionOnItsZoomAndAlignment)
{
  TSelectionView v;
  ASSERT_NE(v.fView->Selected(), nullptr);
  EXPECT_EQ(v.fView->Selected()->Zoom(), &v.fZoom);
  EXPECT_EQ(v.fView->Selected()->Alignment(), &v.fAlignment);
  EXPECT_EQ(v.fView->Selected()->SelectedShape().Count(), 0);
  EXPECT_EQ(v.Red(v.fView->GetMap()), 0);
}

TEST(MapViewSelection, HighlightOnTheScreenMapOnly)
{
  TSelectionView v;
  auto part = std::make_unique<TGeoPart>();
  for (auto [x, y] : {std::pair{5.0, 2.0}, {5.0, 8.0}, {10.0, 8.0}, {10.0, 2.0}, {5.0, 2.0}})
    part->AddPoint(x, y);
  TGeoShape shape;
  shape.Add(std::move(part));
  v.fView->Selected()->SelectedShape().Copy(shape);
  const QImage& map = v.fView->GetMap();
  // Pixel (50, 50) is longitude 5, latitude 5, a point on the left edge of the rectangle. That
  // edge is 60 pixels long and the whole outline about 220, so the limit of 100 below is a loose
  // one.
  EXPECT_EQ(map.pixel(50, 50) & 0xFFFFFF, 0xCC0000u);
  EXPECT_GT(v.Red(map), 100);
  v.fView->Render();
  EXPECT_EQ(v.Red(v.fView->ExtendedDisplayMap()), 0);
  v.fView->Selected()->Clear();
  EXPECT_EQ(v.Red(v.fView->GetMap()), 0);
}

TEST(MapViewSelection, ToolOverlayByToolSet)
{
  TSelectionView v;
  TMouseData gesture;
  gesture.Clear();
  // The measuring line needs its press point.
  EXPECT_EQ(v.Red(v.fView->GetMap(&gesture, TAppMode{amDistance})), 0);
  gesture.AddClick(20, 50);
  gesture.SetCurrentClick(QPoint(180, 50));
  EXPECT_EQ(v.fView->GetMap(&gesture, TAppMode{amDistance}).pixel(100, 50) & 0xFFFFFF, 0xCC0000u);
  // No gesture: no overlay.
  EXPECT_EQ(v.Red(v.fView->GetMap(nullptr, TAppMode{amDistance})), 0);
  // The circle makes its box the gesture's bounds.
  gesture.Clear();
  gesture.AddClick(100, 50);
  gesture.SetCurrentClick(QPoint(120, 50));
  const QImage& circle = v.fView->GetMap(&gesture, TAppMode{amQueryCircle});
  // GetMap writes into the gesture it is given: a centre at (100, 50) and a rim point 20 pixels
  // away give 100 - 20 = 80 to 120 and 50 - 20 = 30 to 70.
  EXPECT_EQ(gesture.Minimum(), TMousePoint(80, 30));
  EXPECT_EQ(gesture.Maximum(), TMousePoint(120, 70));
  EXPECT_EQ(circle.pixel(100, 50) & 0xFFFFFF, 0x808080u);  // the centre dot
  // While a double click is handled there is no lasso or circle.
  gesture.Clear();
  gesture.AddClick(100, 50);
  gesture.SetCurrentClick(QPoint(120, 50));
  const QImage& none = v.fView->GetMap(&gesture, TAppMode{amQueryCircle, amDoubleClick});
  EXPECT_EQ(none.pixel(100, 50) & 0xFFFFFF, 0xFFFFFFu);
  // The bounds still hold the press point alone, which shows that the circle's box was not written
  // back.
  EXPECT_EQ(gesture.Maximum(), TMousePoint(100, 50));
}

}  // namespace
