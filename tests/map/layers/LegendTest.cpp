/*
 * Exercises the legend base class through a small subclass that counts its redraws, together with
 * the symbol polygons and the box drawing. The tests hand a legend pointers to three shared centre
 * levels, change settings, and read the size or the picture back. Reading Width, Height or Legend
 * is what makes a dirty legend redraw, so these getters move it from dirty to up to date. Pixel
 * checks compare colour without alpha and look at alpha separately. The last tests pass the
 * settings through the binary record and through JSON, with members left out as well.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include "map/layers/Legend.h"
#include "map/layers/MapLayer.h"
#include "map/layers/Symbols.h"
#include "support/BundledFonts.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// A legend with no rows of its own: the centre block alone.
class TCentersOnlyLegend : public TCustomLegend {
public:
  using TCustomLegend::TCustomLegend;
  using TCustomLegend::MapHeight;
  // Starts from an empty size, so the final size comes from the centre block alone. It clears
  // fDirty itself, so the next getter finds the legend up to date.
  void Redraw() override
  {
    ++fRedraws;
    SetLegendSize(0, 0);
    fDirty = false;
    RedrawCentersOnly();
  }
  // Lets a test tell a rebuilt picture from one that was kept.
  int fRedraws = 0;
};

// List returns the addresses of the members, so they hold only while this object stays alive and
// in place. The tests declare it before the legend, which is therefore destroyed first.
struct TLevels {
  TGeoCenter territories, districts, regions;
  TLevels()
  {
    territories.SetLegendText("Territory Centers");
    territories.SetFillColor(RGBColor(204, 0, 0));
    districts.SetLegendText("District Centers");
    districts.SetShape(csCircle);
    districts.SetFillColor(RGBColor(255, 255, 0));
    districts.SetStrokeColor(clBlack);
    regions.SetLegendText("Region Centers");
    regions.SetShape(csSquare);
    regions.SetFillColor(RGBColor(0, 0, 255));
  }
  std::vector<const TGeoCenter*> List() const { return {&territories, &districts, &regions}; }
};

// Drops the alpha byte, so a fully transparent pixel reads as black here. That is why transparency
// is checked with qAlpha instead.
QRgb LegendPixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
QRgb RgbOf(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFFu; }
// Goes through the channel accessors, so the comparison does not depend on how TColor packs its
// bytes.
QRgb LegendRgb(TColor c) { return RgbOf(RedOf(c), GreenOf(c), BlueOf(c)); }

}  // namespace

// The polygons are closed: the last point repeats the first, giving 11 points for a star and 5 for
// a diamond. They start at the top and, as y grows downwards, size 7 around (100, 50) begins at
// (100, 43).
TEST(Symbols, StarAndDiamondPoints)
{
  // Offsets rounded halves to even: -1.5 -> -2, 3.5 -> 4, 4.5 -> 4.
  const QPolygon seven = StarPolygon(100, 50, 7);
  const QPolygon expected7{QList<QPoint>{{100, 43}, {102, 48}, {107, 48}, {104, 52}, {105, 57}, {100, 54},
                                         {95, 57},  {96, 52},  {93, 48},  {98, 48},  {100, 43}}};
  EXPECT_EQ(seven, expected7);
  // Centred on the origin, the points are the bare offsets. Rounding halves to even treats both
  // signs alike, so left and right mirror each other, as (3, -3) and (-3, -3) do.
  const QPolygon ten = StarPolygon(0, 0, 10);
  const QPolygon expected10{QList<QPoint>{{0, -10}, {3, -3}, {10, -2}, {5, 3}, {7, 10}, {0, 6},
                                          {-7, 10}, {-5, 3}, {-10, -2}, {-3, -3}, {0, -10}}};
  EXPECT_EQ(ten, expected10);
  const QPolygon diamond = DiamondPolygon(10, 20, 5);
  EXPECT_EQ(diamond, (QPolygon{QList<QPoint>{{10, 15}, {15, 20}, {10, 25}, {5, 20}, {10, 15}}}));
}

TEST(Symbols, BoxesLeaveOutTheRightAndBottomEdges)
{
  QImage image = NewLayerPicture(20, 20);
  QPainter canvas(&image);
  canvas.setPen(QPen(Qt::black, 1));
  canvas.setBrush(Qt::red);
  // The arguments are left, top, right and bottom. Columns 2 to 11 and rows 3 to 8 are painted,
  // with the black pen on the outer ring and the red brush inside it.
  DrawBoxRectangle(canvas, 2, 3, 12, 9);
  canvas.end();
  EXPECT_EQ(LegendPixel(image, 2, 3), RgbOf(0, 0, 0));
  EXPECT_EQ(LegendPixel(image, 11, 8), RgbOf(0, 0, 0));
  EXPECT_EQ(qAlpha(image.pixel(12, 8)), 0);
  EXPECT_EQ(qAlpha(image.pixel(11, 9)), 0);
  EXPECT_EQ(LegendPixel(image, 5, 5), RgbOf(255, 0, 0));
}

TEST(Legend, OswaldIsBundled)
{
  EXPECT_TRUE(RegisterBundledFonts().contains("Oswald"));
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  // QFontInfo reports the family that was really matched, not the one asked for, so a substituted
  // font fails here.
  EXPECT_EQ(QFontInfo(legend.LegendFont(16)).family(), "Oswald");
}

TEST(Legend, Defaults)
{
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  EXPECT_TRUE(legend.AutoSize());
  EXPECT_EQ(legend.MinimumFontSize(), 6);
  EXPECT_EQ(legend.FontSize(), 16);
  EXPECT_EQ(legend.FontName(), "Oswald");
  EXPECT_TRUE(legend.Visible());
  EXPECT_TRUE(legend.Dirty());
  EXPECT_TRUE(legend.IsValid());
  EXPECT_TRUE(legend.CentersLegend().Visible());
  // Visible is the plain flag; IsVisible is false although the flag is set, because no level has
  // been chosen yet.
  EXPECT_FALSE(legend.CentersLegend().IsVisible());
  // Without a handler the height falls back to the largest int, which no legend can exceed. With a
  // handler, one MapHeight call asks it once.
  EXPECT_EQ(legend.MapHeight(), INT_MAX);
  int asked = 0;
  legend.SetOnGetMapHeight([&](TCustomLegend* sender) {
    EXPECT_EQ(sender, &legend);
    ++asked;
    return 300;
  });
  EXPECT_EQ(legend.MapHeight(), 300);
  EXPECT_EQ(asked, 1);
}

TEST(Legend, BuiltLazilyAndOnlyAfterAChange)
{
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  // Nothing to show: 0 x 0.
  EXPECT_EQ(legend.Width(), 0);
  EXPECT_EQ(legend.Height(), 0);
  // Width built the picture and Height found it up to date, so the two reads cost one redraw.
  EXPECT_EQ(legend.fRedraws, 1);
  EXPECT_FALSE(legend.Dirty());
  // These are the values the legend already has. Setting them again must not mark it dirty, or the
  // Legend call below would raise the count to 2.
  legend.SetFontSize(16);
  legend.SetFontName("Oswald");
  legend.SetAutoSize(true);
  legend.SetMinimumFontSize(6);
  EXPECT_FALSE(legend.Dirty());
  legend.Legend();
  EXPECT_EQ(legend.fRedraws, 1);
  // The changes run one after the other on the same legend, so they add up; each has to mark it
  // dirty by itself.
  const struct {
    std::function<void()> change;
  } changes[] = {{[&] { legend.SetFontSize(12); }},
                 {[&] { legend.SetFontName("DejaVu Sans"); }},
                 {[&] { legend.SetAutoSize(false); }},
                 {[&] { legend.SetMinimumFontSize(8); }}};
  int redraws = 1;
  for (const auto& c : changes) {
    c.change();
    EXPECT_TRUE(legend.Dirty());
    // Called for its side effect: reading the size of a dirty legend redraws it.
    legend.Height();
    // The expected count is raised first: 2 after the first change, 5 after the fourth.
    EXPECT_EQ(legend.fRedraws, ++redraws);
  }

  // A hidden block with a chosen level still shows nothing.
  legend.CentersLegend().SetCentersVisible({cvTerritories});
  legend.CentersLegend().SetVisible(false);
  // Marked by hand, so the check holds whether or not the block's own setters mark the legend.
  legend.SetDirty(true);
  EXPECT_EQ(legend.Width(), 0);
  legend.CentersLegend().SetVisible(true);
  legend.SetDirty(true);
  EXPECT_GT(legend.Width(), 0);
}

TEST(Legend, CentreBlockSizesFollowTheRowHeight)
{
  TLevels levels;
  TCentersLegend block(levels.List());
  QImage image = NewLayerPicture(10, 10);
  QPainter canvas(&image);
  // With no level chosen both sizes are 0, not the sum of the empty gaps.
  EXPECT_EQ(block.GetHeight(canvas), 0);
  EXPECT_EQ(block.GetWidth(canvas), 0);
  // A font whose text height is 20 pixels: two levels give 2 x 20 + 3 x 5.
  QFont font("DejaVu Sans");
  // Text height is not the pixel size, so a fitting size is searched for. If none gives 20, the
  // assertion after the loop stops the test before the fixed numbers are compared.
  for (int px = 8; px < 40; ++px) {
    font.setPixelSize(px);
    canvas.setFont(font);
    if (canvas.fontMetrics().height() == 20)
      break;
  }
  ASSERT_EQ(canvas.fontMetrics().height(), 20);
  block.SetCentersVisible({cvRegions, cvDistricts});
  EXPECT_EQ(block.GetHeight(canvas), 55);
  // These getters take no canvas, so they rest on what the GetHeight call above measured with its
  // font.
  EXPECT_EQ(block.MaxHeight(), 20);
  EXPECT_EQ(block.VerticalGap(), 5);
  EXPECT_EQ(block.HorizontalGap(), 10);
  EXPECT_EQ(block.ShapeSize(), 10);
  EXPECT_EQ(block.LevelCount(), 2);
  // The territory text is left out because that level is not chosen, and the width covers chosen
  // rows only.
  const int widest = std::max(canvas.fontMetrics().horizontalAdvance("District Centers"),
                              canvas.fontMetrics().horizontalAdvance("Region Centers"));
  EXPECT_EQ(block.GetTextWidth(canvas), widest);
  // From left to right: a gap, the symbol reaching ShapeSize to either side of its centre, a gap,
  // the text, a gap. That is the text plus 50.
  EXPECT_EQ(block.GetWidth(canvas), widest + 2 * 10 + 3 * 10);
  block.SetCentersVisible({cvTerritories, cvDistricts, cvRegions});
  EXPECT_EQ(block.GetHeight(canvas), 3 * 20 + 4 * 5);
}

TEST(Legend, CentreRowsDrawnInLevelOrder)
{
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  legend.SetFontName("DejaVu Sans");
  legend.SetFontSize(15);  // 20 pixels at 96 dpi
  // Chosen regions first: territories still take the first row, districts leave no gap.
  legend.CentersLegend().SetCentersVisible({cvRegions, cvTerritories});
  const QImage& image = legend.Legend();
  const TCentersLegend& block = legend.CentersLegend();
  const int h = block.MaxHeight(), vg = block.VerticalGap(), hg = block.HorizontalGap(), s = block.ShapeSize();
  ASSERT_GT(h, 0);
  EXPECT_EQ(image.height(), 2 * h + 3 * vg);
  // The frame, grey, on every edge; transparent inside.
  EXPECT_EQ(LegendPixel(image, 0, 0), RgbOf(0x80, 0x80, 0x80));
  EXPECT_EQ(LegendPixel(image, image.width() - 1, image.height() - 1), RgbOf(0x80, 0x80, 0x80));
  EXPECT_EQ(qAlpha(image.pixel(image.width() - 2, 1)), 0);
  // Row 0: the territory star; row 1: the region square.
  const int cx = hg + s;
  // The rows start at vg and at 2 * vg + h. With h = 20 and vg = 5 the symbol centres lie at y =
  // 15 and y = 40.
  const int cy0 = vg + h / 2;
  const int cy1 = 2 * vg + h + h / 2;
  EXPECT_EQ(LegendPixel(image, cx, cy0), LegendRgb(levels.territories.FillColor()));
  EXPECT_EQ(LegendPixel(image, cx, cy1), LegendRgb(levels.regions.FillColor()));
  // The square's outline in the stroke colour, its right column left out.
  EXPECT_EQ(LegendPixel(image, cx - s, cy1), LegendRgb(levels.regions.StrokeColor()));
  EXPECT_EQ(LegendPixel(image, cx + s - 1, cy1), LegendRgb(levels.regions.StrokeColor()));
  EXPECT_EQ(qAlpha(image.pixel(cx + s, cy1)), 0);
  // Black text right of the symbols in both rows.
  auto blackIn = [&](int top) {
    // Only opaque black counts. The alpha test is needed because transparent pixels read as black
    // too, and antialiased glyph edges are skipped.
    int black = 0;
    for (int y = top; y < top + h; ++y)
      for (int x = 2 * (hg + s); x < image.width() - 1; ++x)
        if (qAlpha(image.pixel(x, y)) == 255 && LegendPixel(image, x, y) == RgbOf(0, 0, 0))
          ++black;
    return black;
  };
  EXPECT_GT(blackIn(vg), 20);
  EXPECT_GT(blackIn(2 * vg + h), 20);
  // Nothing left of the symbols.
  for (int y = 1; y < image.height() - 1; ++y)
    EXPECT_EQ(qAlpha(image.pixel(hg - 1, y)), 0) << y;
}

TEST(Legend, StreamRecordVersions)
{
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  legend.SetVisible(false);
  legend.SetFontName("Tahoma");
  legend.SetFontSize(11);
  legend.SetAutoSize(false);
  legend.SetMinimumFontSize(4);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  legend.Put(writer);
  // Version 4 bytes, Visible 1, the name 8 plus six characters at two bytes each, the size 4,
  // AutoSize 1 and MinimumFontSize 4: 34 bytes in all.
  EXPECT_EQ(bytes.size(), 4 + 1 + (8 + 12) + 4 + 1 + 4);

  TCentersOnlyLegend read(nullptr, levels.List());
  // Brings the legend up to date first, so the Dirty check below shows that Get marked it.
  read.Legend();
  TBinaryReader reader(bytes);
  read.Get(reader);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(read.Dirty());
  EXPECT_FALSE(read.Visible());
  EXPECT_EQ(read.FontName(), "Tahoma");
  EXPECT_EQ(read.FontSize(), 11);
  EXPECT_FALSE(read.AutoSize());
  EXPECT_EQ(read.MinimumFontSize(), 4);

  // Version 1 has no AutoSize and MinimumFontSize: they stay.
  QByteArray v1;
  TBinaryWriter w1(v1);
  w1.WriteInt32(1);
  w1.WriteBool(true);
  StreamWriteString(w1, "Arial");
  w1.WriteInt32(9);
  TCentersOnlyLegend old(nullptr, levels.List());
  // 7 differs from the default 6, so a kept value can be told from a reset one.
  old.SetMinimumFontSize(7);
  TBinaryReader r1(v1);
  old.Get(r1);
  EXPECT_TRUE(r1.AtEnd());
  EXPECT_EQ(old.FontName(), "Arial");
  EXPECT_EQ(old.FontSize(), 9);
  EXPECT_TRUE(old.AutoSize());
  EXPECT_EQ(old.MinimumFontSize(), 7);
  // A version-2 record cut short is an error.
  TBinaryReader cut(bytes.left(bytes.size() - 2));
  // The two missing bytes belong to the last member, the four-byte MinimumFontSize, so the members
  // before it still read.
  EXPECT_THROW(old.Get(cut), EStreamError);
}

TEST(Legend, JsonMembersAndReadDefaults)
{
  TLevels levels;
  TCentersOnlyLegend legend(nullptr, levels.List());
  legend.SetFontName("");
  legend.CentersLegend().SetVisible(false);
  TJsonWriter writer(false);
  writer.StartObject();
  legend.WriteProperties(writer);
  writer.EndObject();
  // The whole text is compared, so the order of the members and the spaces in their names are
  // fixed too. An empty font name is written, not left out.
  EXPECT_EQ(writer.Text().toStdString(),
            R"({"Visible":true,"Font":"","Font Size":16,"Minimum Font Size":6,"Auto Size":true,)"
            R"("Centers Legend Visible":false})");

  // Missing: Visible and Auto Size false, Font empty, sizes kept, centre block shown.
  TCentersOnlyLegend read(nullptr, levels.List());
  read.SetFontSize(13);
  read.CentersLegend().SetVisible(false);
  read.Legend();
  // The size has the wrong type here: the text is ignored and 13 stays, just as if the member were
  // missing.
  read.ReadProperties(JsonParse(R"({"Font Size":"big"})"));
  EXPECT_FALSE(read.Visible());
  EXPECT_FALSE(read.AutoSize());
  EXPECT_EQ(read.FontName(), "");
  EXPECT_EQ(read.FontSize(), 13);
  EXPECT_EQ(read.MinimumFontSize(), 6);
  EXPECT_TRUE(read.CentersLegend().Visible());
  EXPECT_FALSE(read.Dirty());  // reading JSON does not mark it

  // Each value differs from what the first read left behind, so none can pass by merely being
  // kept.
  read.ReadProperties(JsonParse(R"({"Visible":true,"Font":"Oswald","Font Size":10,"Minimum Font Size":5,)"
                                R"("Auto Size":true,"Centers Legend Visible":false})"));
  EXPECT_TRUE(read.Visible());
  EXPECT_TRUE(read.AutoSize());
  EXPECT_EQ(read.FontName(), "Oswald");
  EXPECT_EQ(read.FontSize(), 10);
  EXPECT_EQ(read.MinimumFontSize(), 5);
  EXPECT_FALSE(read.CentersLegend().Visible());
}
