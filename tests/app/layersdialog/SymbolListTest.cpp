/*
 * Checks how map symbols are sized and drawn as list items, then how the layers dialog's shape
 * list mirrors the selected segment. The first tests render items to images and compare pixels
 * with the box from SymbolBox or the points from StarPolygon. The last one opens the dialog and
 * passes data both ways: selecting a segment moves the list, and choosing an item changes the
 * segment.
 */
#include <cmath>

#include "LayersFixture.h"
#include "views/ui/SymbolList.h"
#include "map/layers/Symbols.h"
#include "model/AccountSet.h"
#include "model/GeoCenter.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"

namespace {

const QColor kSilver(192, 192, 192);

// The bounding box of the pixels that are not silver.
QRect DrawnBox(const QImage& image)
{
  // Starts null, and united() on a null rectangle returns the other one, so an all-silver image
  // yields QRect().
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != kSilver)
        box = box.united(QRect(x, y, 1, 1));
  return box;
}

TSymbolStyle Style(int limit, bool transparent = false)
{
  TSymbolStyle style;
  style.fFill = RGBColor(0, 0, 204);
  style.fPen = clBlack;
  style.fPenWidth = 1;
  style.fTransparent = transparent;
  style.fLimit = limit;
  return style;
}

TEST(SymbolList, SizesHeldToTheItem)
{
  // Each side comes out even and fits the item: a limit of 9 gives 8, while 200 is cut to 30 by
  // the height of 35 or to 16 by the width of 20.
  const struct {
    QSize fItem;
    int fLimit, fSide;
  } cases[] = {{{120, 35}, 8, 8}, {{120, 35}, 200, 30}, {{120, 35}, 9, 8}, {{20, 35}, 200, 16}, {{120, 35}, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fLimit);
    const QRect box = SymbolBox(c.fItem, c.fLimit);
    EXPECT_EQ(box.size(), QSize(c.fSide, c.fSide));
    EXPECT_EQ(box.left() + c.fSide / 2, c.fItem.width() / 2);
    EXPECT_EQ(box.top() + c.fSide / 2, c.fItem.height() / 2);
    if (c.fSide > 0) {
      // The rectangle covers exactly the box.
      const QImage item = SegmentSymbolItem(ssRectangle, c.fItem, Style(c.fLimit));
      EXPECT_EQ(DrawnBox(item), box);
    }
  }
}

TEST(SymbolList, TheStarFollowsTheSharedPolygon)
{
  const QSize item(120, 35);
  const QRect q = SymbolBox(item, 200);
  const int qx = (q.left() + q.left() + q.width()) / 2, qy = (q.top() + q.top() + q.height()) / 2;
  const double r = q.height() / 2;
  // Offsets from the centre in sevenths of r, the last repeating the first to close the outline.
  // With r = 15, point 3 lies at x = 60 + nearbyint(7.5) = 68; truncating would give 67.
  const double pairs[11][2] = {{0, -7},   {2, -2},     {7, -1.5}, {3.5, 2},  {5, 7},  {0, 4.5},
                               {-5, 7},   {-3.5, 2},   {-7, -1.5}, {-2, -2}, {0, -7}};
  const QPolygon star = StarPolygon(qx, qy, r);
  ASSERT_EQ(star.size(), 11);
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(star[k].x(), qx + int(std::nearbyint(r * pairs[k][0] / 7))) << k;
    EXPECT_EQ(star[k].y(), qy + int(std::nearbyint(r * pairs[k][1] / 7))) << k;
  }
  const QImage picture = SegmentSymbolItem(ssStar, item, Style(200));
  const QRect drawn = DrawnBox(picture);
  EXPECT_EQ(drawn.top(), star.boundingRect().top());
  EXPECT_EQ(drawn.left(), star.boundingRect().left());
  // The centre list puts the star first.
  EXPECT_EQ(CenterSymbolItem(csStar, item, Style(200)), picture);
  EXPECT_EQ(DrawnBox(CenterSymbolItem(4, item, Style(200))), QRect());
}

TEST(SymbolList, TransparentSymbolsAreOutlinedOnly)
{
  const QSize item(120, 35);
  const QRect q = SymbolBox(item, 20);
  const QImage solid = SegmentSymbolItem(ssRectangle, item, Style(20));
  const QImage outline = SegmentSymbolItem(ssRectangle, item, Style(20, true));
  EXPECT_EQ(solid.pixelColor(q.center()), QColor(0, 0, 204));
  // Transparency drops the fill only: the pen still paints the left edge black.
  EXPECT_EQ(outline.pixelColor(q.center()), kSilver);
  EXPECT_EQ(outline.pixelColor(q.left(), q.center().y()), QColor(Qt::black));
  for (int index : {-1, 5, 8})
    EXPECT_EQ(DrawnBox(SegmentSymbolItem(index, item, Style(20))), QRect());
}

class TSymbolListTest : public TLayersFormTest {};

TEST_F(TSymbolListTest, TheShapeListFollowsTheSelectedSegment)
{
  TSegmentList& segments = Project().Alignment().Account().Segment();
  segments[1]->SetShape(ssDiamond);
  segments[2]->SetShape(ssCross);
  Open();
  TSymbolList* list = fDialog->ShapeList();
  ASSERT_EQ(list->count(), 5);
  EXPECT_EQ(list->itemText(4), "Star");
  Select(Child(fDialog->SegementListNode(), 1));
  EXPECT_EQ(list->currentIndex(), int(ssDiamond));
  Select(Child(fDialog->SegementListNode(), 2));
  EXPECT_EQ(list->currentIndex(), -1);  // a shape without an item
  // Showing a segment's shape must not count as an edit, even when the index drops to -1.
  EXPECT_FALSE(fDialog->Changed());
  list->setCurrentIndex(ssCircle);
  EXPECT_EQ(segments[2]->Shape(), ssCircle);
  // Items are drawn in the segment's colours.
  segments[2]->SetFillColor(RGBColor(0, 204, 0));
  segments[2]->SetShapeSize(200);
  // Colour and size were set after the selection, so the picture must reflect the segment as it is
  // now.
  const QImage item = list->ItemPicture(0, QSize(100, kSymbolItemHeight));
  EXPECT_EQ(item.pixelColor(50, 17), QColor(0, 204, 0));
  list->resize(140, 40);
  list->grab();
}

}  // namespace
