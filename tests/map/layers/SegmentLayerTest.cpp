#include <gtest/gtest.h>

#include "AccountAlignment.h"
#include "map/layers/SegmentLayer.h"

namespace {

class SegmentLayerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fX.AddAccount("A1", "", -90, 35);
    fX.AddAccount("B1", "Big", -95, 32);
    fX.AddAccount("B2", "Big", -85, 38);
    for (TSegment* s : {fX.Segment(""), fX.Segment("Big")})
      s->SetAppearsAt(0);
    fX.Segment("Big")->SetFillColor(RGBColor(0, 200, 0));
    fX.Segment("Big")->SetPenColor(RGBColor(0, 0, 255));
    fX.Segment("Big")->SetShape(ssRectangle);
  }
  QImage Draw(TSegmentLayer& layer)
  {
    QImage picture = NewLayerPicture(200, 100);
    layer.Draw(picture, fX.Left(), fX.Top());
    return picture;
  }
  TAccountAlignment fX;
};

} // namespace

TEST_F(SegmentLayerTest, ListHoldsOneLayerPerSegmentWithItsModeAndColour)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, RGBColor(1, 2, 3));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->Segment(), fX.Segment(""));
  EXPECT_EQ(list[1]->Segment(), fX.Segment("Big"));
  EXPECT_EQ(list[1]->UnassignedColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(list[1]->AccountRender(), arSegment);
  EXPECT_TRUE(list.AllVisible());
}

TEST_F(SegmentLayerTest, RectangleSymbolExcludesRightAndBottomEdges)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLayer& layer = *list[1];
  layer.SetAccountPixels(3);
  const QImage picture = Draw(layer);
  const QPoint p = fX.PixelOf(-95, 32);
  EXPECT_EQ(PixelAt(picture, p.x() - 3, p.y() - 3), Rgb(RGBColor(0, 0, 255)));
  EXPECT_EQ(PixelAt(picture, p.x() + 2, p.y() + 2), Rgb(RGBColor(0, 0, 255)));
  EXPECT_EQ(PixelAt(picture, p.x() + 3, p.y()), 0u);
  EXPECT_EQ(PixelAt(picture, p.x(), p.y() + 3), 0u);
  EXPECT_EQ(PixelAt(picture, p.x(), p.y()), Rgb(RGBColor(0, 200, 0)));
}
