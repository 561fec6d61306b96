/*
 * Checks a legend's size, a few drawn pixels and its JSON form against values worked out
 * separately from font metrics. The fixture's accounts feed a segment layer list, and the legend
 * is built over that list and the fixture's centres. Reading Height or Width makes the legend lay
 * itself out. Changes to accounts, segment symbols or centre texts are followed by SetDirty before
 * the next size or picture is read.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "AccountAlignment.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/SegmentLegend.h"
#include "support/JsonHelpers.h"

namespace {

struct TMetrics {
  int fH, fWidth;
};
// Row height and widest row text of the legend font at a size.
TMetrics Measure(const TCustomLegend& legend, int size, const QStringList& texts)
{
  // Measuring on a TLegendMeasure canvas with the legend's own font lets the expected sizes follow
  // whatever font the machine supplies, instead of fixed pixel counts.
  TLegendMeasure m;
  m.Canvas().setFont(legend.LegendFont(size));
  const QFontMetrics metrics = m.Canvas().fontMetrics();
  int width = 0;
  for (const QString& t : texts)
    width = std::max(width, metrics.horizontalAdvance(t));
  return {metrics.height(), width};
}

class SegmentLegendTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fX.AddAccount("A1", "", -90, 35);
    fX.AddAccount("B1", "Big", -95, 32);
    fX.AddAccount("C1", "A Rather Long Segment Name", -85, 38);
    fX.AddAccount("D1", "Hidden", -85, 38);
  }
  TAccountAlignment fX;
  TGeoCenter fCenters[3];
  // The legend gets pointers to the fixture's own centres, so a text set on fCenters after
  // construction still reaches it.
  std::vector<const TGeoCenter*> Centers() const { return {&fCenters[0], &fCenters[1], &fCenters[2]}; }
};

} // namespace

TEST_F(SegmentLegendTest, RowsOfShownSegmentsWithAccounts)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  list[3]->SetVisible(false);
  TSegmentLegend legend(&list, {}, Centers());
  const TMetrics m = Measure(legend, 16, {"No Segment", "Big", "A Rather Long Segment Name"});
  // With a row height of 20, vg is 5 and hg is 10: three rows need 3 * 20 + 4 * 5 = 80, with a gap
  // above, between and below them. The width holds a symbol 2 * r wide, the text and three gaps.
  const int vg = m.fH / 4, hg = m.fH / 2, r = m.fH / 2;
  EXPECT_EQ(legend.Height(), 3 * m.fH + 4 * vg);
  EXPECT_EQ(legend.Width(), 2 * r + m.fWidth + 3 * hg);
  EXPECT_FALSE(legend.Dirty());

  // The first row's symbol is the unassigned segment's, whatever its name.
  TSegment* first = fX.Segment("");
  first->SetShape(ssRectangle);
  first->SetTransparent(false);
  first->SetFillColor(RGBColor(200, 10, 10));
  legend.SetDirty(true);
  const QImage& picture = legend.Legend();
  EXPECT_EQ(PixelAt(picture, hg + r, vg + m.fH / 2), Rgb(RGBColor(200, 10, 10)));
  // The grey frame.
  EXPECT_EQ(PixelAt(picture, 0, 0), Rgb(0x808080));

  // A segment without accounts has no row.
  fX.fA.Account().Delete(fX.fA.Account().Find("B1"));
  legend.SetDirty(true);
  EXPECT_EQ(legend.Height(), 2 * m.fH + 3 * vg);
}

TEST_F(SegmentLegendTest, CentreBlockAlone)
{
  TAccountAlignment single;
  single.AddAccount("A1", "", -90, 35);
  TSegmentLayerList list(&single.fA, &single.fZoom, 0);
  TSegmentLegend legend(&list, {}, Centers());
  // A list whose only segment is the unassigned one gives no rows, so the legend stays empty until
  // a centre text is shown.
  EXPECT_EQ(legend.Width(), 0);
  EXPECT_EQ(legend.Height(), 0);
  fCenters[0].SetLegendText("Territory Centers");
  legend.CentersLegend().SetCentersVisible(TCentersVisibleSet{cvTerritories});
  legend.SetDirty(true);
  EXPECT_GT(legend.Height(), 0);
  const TMetrics m = Measure(legend, 16, {"Territory Centers"});
  EXPECT_EQ(legend.Height(), m.fH + 2 * (m.fH / 4));

  // With rows the block adds two gaps and a row per level below them.
  TSegmentLayerList rows(&fX.fA, &fX.fZoom, 0);
  TSegmentLegend withRows(&rows, {}, Centers());
  withRows.CentersLegend().SetCentersVisible(TCentersVisibleSet{cvTerritories});
  const int vg = m.fH / 4;
  // With fH 20 this is 80 + 25 for the four rows, then 10 + 5 + 20 for the block, 140 in all.
  EXPECT_EQ(withRows.Height(), 4 * m.fH + 5 * vg + 2 * vg + vg + m.fH);

  // A hidden legend shows the centre block only.
  withRows.SetVisible(false);
  withRows.SetDirty(true);
  EXPECT_EQ(withRows.Height(), m.fH + 2 * vg);
}

// With 40 segments on a short map the font drops one point at a time until
// the rows fit or the minimum size is reached.
TEST_F(SegmentLegendTest, ShrinksToTheMapHeight)
{
  TAccountAlignment many;
  QStringList names{"No Segment"};
  for (int i = 0; i < 40; ++i) {
    const QString name = QString("Segment %1").arg(i);
    many.AddAccount(QString::number(i), i == 0 ? QString() : name, -90, 35);
    if (i > 0)
      names << name;
  }
  TSegmentLayerList list(&many.fA, &many.fZoom, 0);
  int mapHeight = 600;
  TSegmentLegend legend(&list, [&](TCustomLegend*) { return mapHeight; }, Centers());
  const int n = 40;
  int expected = 16;
  // Integer division makes the needed height jump: a row height of 12 needs 480 + 41 * 3 = 603 and
  // misses 600, while 11 needs 440 + 41 * 2 = 522 and fits.
  while (expected > 6) {
    const TMetrics m = Measure(legend, expected, names);
    if (n * m.fH + (n + 1) * (m.fH / 4) <= mapHeight)
      break;
    --expected;
  }
  // If 16 points already fitted, the test would not exercise any shrinking.
  ASSERT_LT(expected, 16);
  const TMetrics m = Measure(legend, expected, names);
  EXPECT_EQ(legend.Height(), n * m.fH + (n + 1) * (m.fH / 4));
  // Shrinking affects the layout only; the configured size is kept.
  EXPECT_EQ(legend.FontSize(), 16);

  // The minimum size stops the shrinking.
  mapHeight = 50;
  legend.SetMinimumFontSize(9);
  const TMetrics smallest = Measure(legend, 9, names);
  EXPECT_EQ(legend.Height(), n * smallest.fH + (n + 1) * (smallest.fH / 4));

  legend.SetAutoSize(false);
  const TMetrics full = Measure(legend, 16, names);
  EXPECT_EQ(legend.Height(), n * full.fH + (n + 1) * (full.fH / 4));
}

TEST_F(SegmentLegendTest, JsonObject)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLegend legend(&list, {}, Centers());
  legend.SetFontSize(12);
  TJsonWriter writer(false);
  legend.WriteProperties(writer);
  EXPECT_EQ(writer.Text().toStdString(), R"({"Visible":true,"Font":"Oswald","Font Size":12,"Minimum Font Size":6,)"
                                         R"("Auto Size":true,"Centers Legend Visible":true})");
  TSegmentLegend read(&list, {}, Centers());
  read.ReadProperties(JsonParse(writer.Text()));
  // 12 differs from the default of 16, so it must have come from the text.
  EXPECT_EQ(read.FontSize(), 12);
  EXPECT_TRUE(read.Visible());
}
