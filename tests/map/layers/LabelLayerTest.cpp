/*
 * Checks the territory, district and region label layers: their defaults, text size and line
 * stacking, label text, JSON and binary storage, and the pixels they draw. A fixture supplies one
 * fixed zoom and one small alignment, and the layers under test are built on pointers to both. The
 * drawing tests make a layer visible, call GetMap, and count pixels of an exact colour near a
 * position computed separately from the zoom. A change made on a layer through its setters marks
 * it dirty, while a change made on a territory needs SetMapState(msDirty) before the next GetMap
 * shows it.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "RootAlignment.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue. The same value
// appears as decimal 16711680 in the JSON text below.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;

// GoogleTest builds a new fixture for each test, so zip codes and territories added in one test do
// not reach another. Layers hold pointers to fZoom and fA.fModel, so they are locals of the test
// bodies and are destroyed before the fixture.
class LabelLayerTest : public ::testing::Test {
protected:
  // 400 x 200 pixels from longitude -100 and stored latitude 40 at 100
  // pixels per degree.
  void SetUp() override { SetZoomAt(fZoom, 400, 200, -100, 40, 100); }
  TMapZoom fZoom;
  TRootAlignment fA;
};

TEST_F(LabelLayerTest, DefaultsOfTheThreeLayers)
{
  TTerritoryLabelLayer t(&fA.fModel, &fZoom);
  TDistrictLabelLayer d(&fA.fModel, &fZoom);
  TRegionLabelLayer r(&fA.fModel, &fZoom);
  // One row per layer: zoom at which labels start, zoom at which they stop growing, smallest and
  // largest text size, then font colour. The layers differ in all of these except that district
  // and region share the two zooms.
  const struct {
    TCustomLabelLayer* fLayer;
    int fShowAt, fMaxAt, fMin, fMax;
    TColor fColor;
  } table[] = {{&t, 30, 800, 12, 36, 0xFF0000}, {&d, 20, 600, 14, 96, 0x0000CC}, {&r, 20, 600, 16, 144, 0x0080FF}};
  for (const auto& row : table) {
    EXPECT_EQ(row.fLayer->ShowLabelsAt(), row.fShowAt);
    EXPECT_EQ(row.fLayer->MaxLabelAt(), row.fMaxAt);
    EXPECT_EQ(row.fLayer->MinSizeOfLabel(), row.fMin);
    EXPECT_EQ(row.fLayer->MaxSizeOfLabel(), row.fMax);
    EXPECT_EQ(row.fLayer->FontColor(), row.fColor);
    EXPECT_EQ(row.fLayer->FontName(), "Oswald");
    EXPECT_FALSE(row.fLayer->Visible());
    EXPECT_TRUE(row.fLayer->PartialRenderRedraw());
    // An assertion that ends the test, because Items(0) is read below and needs the one line each
    // layer is created with.
    ASSERT_EQ(row.fLayer->Count(), 1);
  }
  EXPECT_EQ(t.Items(0)->LabelType(), etID);
  EXPECT_EQ(t.Items(0)->Color(), kBlue);
  EXPECT_EQ(t.Items(0)->Index(), 0);
  EXPECT_EQ(d.Items(0)->LabelType(), detTerritoryCount);
  EXPECT_EQ(r.Items(0)->LabelType(), retDistrictCount);
  // An account-count line starts on all accounts.
  EXPECT_EQ(t.Add(etAccounts)->Index(), -1);
  EXPECT_EQ(TTerritoryLabelElement(etName).Color(), 0x808080u);
}

TEST_F(LabelLayerTest, FontSizeRampAndLineLayout)
{
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  // Between the two zooms the size grows linearly: at 415 it is 12 + 24 * (415 - 30) / 770 = 24.
  // Outside them it is held, so 29 still gives 12 and 1000 still gives 36.
  const struct {
    double fPPD;
    int fSize;
  } table[] = {{30, 12}, {415, 24}, {800, 36}, {1000, 36}, {222.5, 18}, {29, 12}};
  for (const auto& row : table)
    EXPECT_EQ(layer.FontSizeAt(row.fPPD), row.fSize) << row.fPPD;
  // (36 - 12) * 192.5 / 770 = 6: exactly; 6.5 goes to 6 (halves to even).
  layer.SetMaxLabelAt(800);
  // With both zooms at 800 the ramp has no width, and a plain interpolation would divide by zero.
  // The expected answer is the maximum size.
  layer.SetShowLabelsAt(800);
  EXPECT_EQ(layer.FontSizeAt(800), 36);
  // Here the start zoom lies above the maximum zoom, so the ramp is inverted; a zoom beyond both
  // still gives the maximum size.
  layer.SetShowLabelsAt(900);
  EXPECT_EQ(layer.FontSizeAt(1000), 36);
  layer.SetShowLabelsAt(0);
  layer.SetMaxLabelAt(48);
  EXPECT_EQ(layer.FontSizeAt(13), 12 + 6);  // 24 * 13 / 48 = 6.5
  // Lines are one pixel apart and the block is centred on zero. Three lines of 20 take 3 * 20 + 2
  // = 62 pixels, so the first starts at -31 and the next ones 21 further each. For two lines of 15
  // the block is 31 high, and half of it is cut to 15.
  EXPECT_EQ(TCustomLabelLayer::LineOffsets(3, 20), (std::vector<std::int32_t>{-31, -10, 11}));
  EXPECT_EQ(TCustomLabelLayer::LineOffsets(1, 20), (std::vector<std::int32_t>{-10}));
  EXPECT_EQ(TCustomLabelLayer::LineOffsets(2, 15), (std::vector<std::int32_t>{-15, 1}));
}

TEST_F(LabelLayerTest, SettersMarkDirtyOnlyOnAChange)
{
  TTerritoryLabelLayer t(&fA.fModel, &fZoom);
  TDistrictLabelLayer d(&fA.fModel, &fZoom);
  // The state is set by hand so that a later msDirty can only come from a setter. The next three
  // calls pass values the layer already has and must leave it alone.
  t.SetMapState(msRendered);
  t.SetShowLabelsAt(30);
  t.SetTerritoryColor(false);
  t.SetFontName("Oswald");
  EXPECT_EQ(t.MapState(), msRendered);
  t.SetTerritoryColor(true);
  EXPECT_EQ(t.MapState(), msDirty);
  t.SetMapState(msRendered);
  t.SetFontColor(0x00FF00);
  EXPECT_EQ(t.MapState(), msDirty);
  // The existing line keeps its colour.
  EXPECT_EQ(t.Items(0)->Color(), kBlue);
  d.SetMapState(msRendered);
  // The district layer starts with its colour switch on, so true is no change here, whereas for
  // the territory layer false was the unchanged value.
  d.SetDistrictColor(true);
  EXPECT_EQ(d.MapState(), msRendered);
}

TEST_F(LabelLayerTest, FormattedLinesOfATerritory)
{
  // The one data column of this test. Its decimals and prefix shape the text of data lines: 1234.5
  // becomes $1,234.5.
  auto* column = fA.fModel.DataDefinition().AddNumeric(std::make_unique<TDataDefinitionElement>(), false);
  column->SetDecimals(1);
  column->SetPrefix("$");
  TZipcode* z = fA.AddZip("10001", -99, 39, 0.5);
  TTerritory* t = fA.AddTerritory("T1", 0x00FF00, {z});
  t->SetName("North");
  t->SetData(0, 1234.5);
  // Only segment 1 gets a count. The row with index -1 still expects 0, so the all-accounts figure
  // is not a sum over the segment counts.
  t->SetSegmentCount(1, 4321);
  const struct {
    TTerritoryLabelElementType fType;
    int fIndex;
    const char* fCaption;
    const char* fText;
  } table[] = {
    {etID, 0, "", " T1"},
    {etName, 0, "Name:", "Name: North"},
    {etRepID, 0, "Rep", "Rep "},
    {etRepName, 0, "", " "},
    {etDistrict, 0, "", " Not Assigned"},
    {etAccounts, -1, "Accounts", "Accounts 0"},
    {etAccounts, 1, "", " 4,321"},
    // Beyond the territory's segments or columns (a stored project can hold
    // any index): an empty value.
    {etAccounts, 2, "", " "},
    {etAccounts, -2, "", " "},
    {etData, 0, "Sales", "Sales $1,234.5"},
    {etData, 1, "", " "},
    {etData, -1, "", " "},
  };
  for (const auto& row : table) {
    // The text is the caption, one space, then the value. The space stays when either side is
    // empty, which is why expected texts start or end with a blank.
    TTerritoryLabelElement e(row.fType, &fA.fModel.DataDefinition());
    e.SetIndex(row.fIndex);
    e.SetCaption(row.fCaption);
    EXPECT_EQ(e.FormattedLabel(t), QString(row.fText)) << int(row.fType) << " " << row.fIndex;
  }
  // The same territory gave Not Assigned in the table above; once it belongs to a district, the
  // line shows the district's name and not its id.
  TDistrict* d = fA.AddDistrict("D1", 0xFF, {t});
  d->SetName("East");
  EXPECT_EQ(TTerritoryLabelElement(etDistrict).FormattedLabel(t), " East");
}

TEST_F(LabelLayerTest, FormattedLinesOfDistrictsAndRegions)
{
  fA.fModel.DataDefinition().AddNumeric(std::make_unique<TDataDefinitionElement>(), false);
  TTerritory* t1 = fA.AddTerritory("T1", 0xFF, {fA.AddZip("1", -99, 39, 1)});
  TTerritory* t2 = fA.AddTerritory("T2", 0xFF00, {fA.AddZip("2", -98, 39, 1)});
  // District and region lines add up their territories: data 1000 + 500 gives 1,500 and accounts 2
  // + 3 gives 5.
  t1->SetData(0, 1000);
  t2->SetData(0, 500);
  t1->SetSegmentCount(0, 2);
  t2->SetSegmentCount(0, 3);
  TDistrict* d = fA.AddDistrict("D1", 0xFF, {t1, t2});
  d->SetName("Central");
  TRegion* r = fA.AddRegion("R1", 0xFF, {d});
  // The area and compactness lines are compared with r->Shape(), so the shapes have to be built
  // before those checks.
  fA.fModel.District().CreateShapes();
  fA.fModel.Region().CreateShapes();
  TDataDefinition* dd = &fA.fModel.DataDefinition();
  auto district = [&](TDistrictLabelElementType type, int index) {
    TDistrictLabelElement e(type, dd);
    e.SetIndex(index);
    return e.FormattedLabel(d);
  };
  auto region = [&](TRegionLabelElementType type, int index) {
    TRegionLabelElement e(type, dd);
    e.SetIndex(index);
    return e.FormattedLabel(r);
  };
  EXPECT_EQ(district(detID, 0), " D1");
  EXPECT_EQ(district(detName, 0), " Central");
  EXPECT_EQ(district(detManagerName, 0), " ");
  EXPECT_EQ(district(detTerritoryCount, 0), " 2");
  EXPECT_EQ(district(detAccounts, 0), " 5");
  EXPECT_EQ(district(detAccounts, 7), " ");
  EXPECT_EQ(district(detData, 0), " 1,500");
  EXPECT_EQ(district(detData, 3), " ");
  EXPECT_EQ(region(retDistrictCount, 0), " 1");
  EXPECT_EQ(region(retTerritoryCount, 0), " 2");
  EXPECT_EQ(region(retData, 0), " 1,500");
  EXPECT_EQ(region(retData, 9), " ");
  EXPECT_EQ(region(retAccounts, 5), " ");
  // The expected text is made from the shape's own area, so this checks which figure is shown and
  // how it is formatted, not the geometry.
  EXPECT_EQ(region(retArea, 0), " " + FormatLabelCount(r->Shape()->Area()));
  EXPECT_EQ(region(retCompactness, 0), " " + FormatLabelPercent(r->Shape()->Compactness() * 100));
  EXPECT_EQ(FormatLabelPercent(45.26), "45.3%");
  EXPECT_EQ(FormatLabelCount(1234567), "1,234,567");
}

TEST_F(LabelLayerTest, SegmentAndDataChangesFollowTheLines)
{
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.Clear();
  auto add = [&](TTerritoryLabelElementType type, int index) { layer.Add(type)->SetIndex(index); };
  add(etAccounts, 1);
  add(etAccounts, 2);
  add(etAccounts, 3);
  add(etAccounts, -1);
  add(etName, 0);
  // The four account lines count, the one on all accounts included; the name line does not.
  EXPECT_EQ(layer.SelectLabelCount(), 4);
  // Removing a segment drops the line that shows it and moves higher indexes down by one. Index 1
  // lies below it and -1 stands for all accounts, so both stay.
  layer.DeleteSegment(2);
  ASSERT_EQ(layer.Count(), 4);
  EXPECT_EQ(layer.Items(0)->Index(), 1);
  EXPECT_EQ(layer.Items(1)->Index(), 2);  // was segment 3
  EXPECT_EQ(layer.Items(2)->Index(), -1);
  layer.ExchangeSegments(1, 2);
  EXPECT_EQ(layer.Items(0)->Index(), 2);
  EXPECT_EQ(layer.Items(1)->Index(), 1);
  EXPECT_EQ(layer.Items(2)->Index(), -1);

  // Data columns 0, 1, 2 become the order (2, 0): column 1 is removed.
  layer.Clear();
  add(etData, 0);
  add(etData, 1);
  add(etData, 2);
  add(etID, 0);
  // The list gives, for each new position, the old column: old 2 moves to 0 and old 0 moves to 1.
  // The lines keep their order in the label and only their indexes change.
  layer.ConfigureData(nullptr, {2, 0});
  ASSERT_EQ(layer.Count(), 3);
  EXPECT_EQ(layer.Items(0)->Index(), 1);
  EXPECT_EQ(layer.Items(1)->Index(), 0);
  EXPECT_EQ(layer.Items(2)->LabelType(), etID);

  // The only data line of a visible layer goes: the default line, hidden.
  for (int readingCase = 0; readingCase < 3; ++readingCase) {
    TTerritoryLabelLayer t(&fA.fModel, &fZoom);
    TDistrictLabelLayer d(&fA.fModel, &fZoom);
    TRegionLabelLayer r(&fA.fModel, &fZoom);
    t.Clear();
    d.Clear();
    r.Clear();
    t.Add(etData)->SetIndex(0);
    d.Add(detData)->SetIndex(0);
    r.Add(retData)->SetIndex(0);
    t.SetVisible(true);
    d.SetVisible(true);
    r.SetVisible(true);
    // An empty order removes every column, so each layer loses its last line and must put one
    // back.
    t.ConfigureData(nullptr, {});
    d.ConfigureData(nullptr, {});
    r.ConfigureData(nullptr, {});
    ASSERT_EQ(t.Count(), 1);
    ASSERT_EQ(d.Count(), 1);
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(t.Items(0)->LabelType(), etID);
    // This fallback is a name line, not the territory count a new district layer starts with.
    // Deleting the last account line, tested below, does bring back the territory count.
    EXPECT_EQ(d.Items(0)->LabelType(), detName);
    EXPECT_EQ(r.Items(0)->LabelType(), retName);
    EXPECT_FALSE(t.Visible() || d.Visible() || r.Visible());
  }
  // The last account line deleted: the created-with element, hidden.
  TDistrictLabelLayer d(&fA.fModel, &fZoom);
  d.Clear();
  d.Add(detAccounts)->SetIndex(0);
  d.SetVisible(true);
  d.DeleteSegment(0);
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Items(0)->LabelType(), detTerritoryCount);
  EXPECT_FALSE(d.Visible());
}

TEST_F(LabelLayerTest, JsonObjectAndReadDefaults)
{
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.SetVisible(true);
  layer.SetTerritoryColor(true);
  layer.Items(0)->SetCaption("ID");
  layer.Add(etAccounts)->SetIndex(1);
  TJsonWriter writer(false);
  layer.WriteProperties(writer);
  // The text is compared as a whole, so key order and spacing are fixed too. The added account
  // line has no colour set by the test and carries the layer's font colour.
  EXPECT_EQ(QString::fromUtf8(writer.Text()),
            R"({"Visible":true,"Show Label At":30,"Maximum Size At":800,"Minimum Size":12,"Maximum Size":36,)"
            R"("Font":"Oswald","Font Color":16711680,"Territory Color":true,"Elements":[)"
            R"({"Type":"etID","Index":0,"Color":16711680,"Caption":"ID"},)"
            R"({"Type":"etAccounts","Index":1,"Color":16711680,"Caption":""}]})");

  TJsonDocument doc;
  doc.Parse(writer.Text().constData());
  TTerritoryLabelLayer copy(&fA.fModel, &fZoom);
  copy.SetMapState(msRendered);
  copy.ReadProperties(doc);
  // Reading replaces the properties without marking the layer dirty, unlike the setters.
  EXPECT_EQ(copy.MapState(), msRendered);
  EXPECT_TRUE(copy.Visible());
  EXPECT_TRUE(copy.TerritoryColor());
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Caption(), "ID");
  EXPECT_EQ(copy.Items(1)->LabelType(), etAccounts);
  EXPECT_EQ(copy.Items(1)->Index(), 1);

  // Absent Booleans read false, absent numbers stay, an absent font is
  // empty, absent elements stay as they are.
  doc.Parse(R"({"Show Label At":"x"})");
  copy.ReadProperties(doc);
  EXPECT_FALSE(copy.Visible());
  EXPECT_FALSE(copy.TerritoryColor());
  EXPECT_EQ(copy.ShowLabelsAt(), 30);
  EXPECT_EQ(copy.FontName(), "");
  EXPECT_EQ(copy.Count(), 2);

  // Present but empty: one line of the reading type; unknown names give the
  // first member, an absent type keeps the reading type.
  const struct {
    const char* fElements;
    std::vector<int> fTerritory, fDistrict, fRegion;
  } table[] = {
    {"[]", {etID}, {detName}, {retName}},
    {R"([5, {"Type":"nonsense"}, {"Index":3}])", {etID, etID}, {detID, detName}, {retID, retName}},
    {R"([{"Type":"etData"}, {"Type":"detManagerID"}, {"Type":"retArea"}])", {etData, etID, etID},
     {detID, detManagerID, detID}, {retID, retID, retArea}},
  };
  for (const auto& row : table) {
    doc.Parse(QByteArray(R"({"Elements":)") + row.fElements + "}");
    TTerritoryLabelLayer t(&fA.fModel, &fZoom);
    TDistrictLabelLayer d(&fA.fModel, &fZoom);
    TRegionLabelLayer r(&fA.fModel, &fZoom);
    t.ReadProperties(doc);
    d.ReadProperties(doc);
    r.ReadProperties(doc);
    // The layers have different element enumerations; converting to int lets one table hold the
    // expected types of all three.
    auto types = [](const auto& layer) {
      std::vector<int> out;
      for (const auto& e : layer.Elements())
        out.push_back(int(e->LabelType()));
      return out;
    };
    EXPECT_EQ(types(t), row.fTerritory) << row.fElements;
    EXPECT_EQ(types(d), row.fDistrict) << row.fElements;
    EXPECT_EQ(types(r), row.fRegion) << row.fElements;
  }
  doc.Parse(R"({"Elements":[{"Index":3}]})");
  TDistrictLabelLayer d(&fA.fModel, &fZoom);
  d.ReadProperties(doc);
  EXPECT_EQ(d.Items(0)->Index(), 3);
  EXPECT_EQ(d.Items(0)->Caption(), "");
  // A colour missing from the element falls back to the district layer's default font colour.
  EXPECT_EQ(d.Items(0)->Color(), 0x0000CCu);
}

TEST_F(LabelLayerTest, LegacyBlocks)
{
  TTerritoryLabelLayer t(&fA.fModel, &fZoom);
  t.SetVisible(true);
  t.SetShowLabelsAt(31);
  t.Items(0)->SetCaption("A");
  t.Add(etAccounts)->SetIndex(2);
  QByteArray twBytes;
  TBinaryWriter tw(twBytes);
  // Strings are stored as a length, a unit size and two bytes per character, but an empty one as
  // its length alone. Caption A therefore takes 10 bytes and the empty caption 4.
  t.Put(tw);
  // version, visible, 4 sizes, font (4 + 4 + 12), colour, count, 2 elements.
  EXPECT_EQ(twBytes.size(), 4 + 1 + 16 + 20 + 4 + 4 + (4 + 1 + 4 + 4 + 10) + (4 + 1 + 4 + 4 + 4));
  TTerritoryLabelLayer tc(&fA.fModel, &fZoom);
  tc.SetMapState(msRendered);
  TBinaryReader tr(twBytes);
  tc.Get(tr);
  EXPECT_EQ(tc.MapState(), msRendered);
  EXPECT_TRUE(tc.Visible());
  EXPECT_EQ(tc.ShowLabelsAt(), 31);
  ASSERT_EQ(tc.Count(), 2);
  EXPECT_EQ(tc.Items(0)->Caption(), "A");
  EXPECT_EQ(tc.Items(1)->LabelType(), etAccounts);
  EXPECT_EQ(tc.Items(1)->Index(), 2);

  TDistrictLabelLayer d(&fA.fModel, &fZoom);
  d.SetMaxSizeOfLabel(90);
  d.Items(0)->SetColor(0x123456);
  QByteArray dwBytes;
  TBinaryWriter dw(dwBytes);
  d.Put(dw);
  const QByteArray bytes = dwBytes;
  // The element's type is a 4-byte field at the end.
  EXPECT_EQ(bytes.right(4), QByteArray("\x04\0\0\0", 4));
  TDistrictLabelLayer dc(&fA.fModel, &fZoom);
  TBinaryReader dr(bytes);
  dc.Get(dr);
  EXPECT_EQ(dc.MaxSizeOfLabel(), 90);
  ASSERT_EQ(dc.Count(), 1);
  EXPECT_EQ(dc.Items(0)->LabelType(), detTerritoryCount);
  EXPECT_EQ(dc.Items(0)->Color(), 0x123456u);

  // A type outside the enumeration reads as the first member; a count the
  // bytes cannot hold is an error.
  QByteArray bad = bytes;
  // Overwrites the low byte of the trailing type field, so the type reads as 40.
  bad[bad.size() - 4] = char(40);
  TBinaryReader br(bad);
  dc.Get(br);
  EXPECT_EQ(dc.Items(0)->LabelType(), detID);
  // The last 24 bytes give way to a count of 65535 with no element data after it, so Get has to
  // throw instead of reading on.
  QByteArray huge = bytes.left(bytes.size() - 24);
  huge.append(QByteArray("\xFF\xFF\x00\x00", 4));
  TBinaryReader hr(huge);
  EXPECT_ANY_THROW(dc.Get(hr));
  // The region layer writes nothing.
  TRegionLabelLayer r(&fA.fModel, &fZoom);
  QByteArray rwBytes;
  TBinaryWriter rw(rwBytes);
  r.Put(rw);
  EXPECT_TRUE(rwBytes.isEmpty());
}

// The centre pixel of a stored point in the zoom.
QPoint Pixel(const TMapZoom& zoom, double lon, double lat)
{
  const double ppd = zoom.PixelsPerDegree();
  // Rows grow downwards from the maximum latitude. For (-99, 39) with the picture's corner at
  // (-100, 40), one degree each way at 100 pixels per degree gives pixel (100, 100).
  return QPoint(GeoToPixel(lon - zoom.Minimum().Longitude(), ppd), GeoToPixel(zoom.Maximum().Latitude() - lat, ppd));
}

TEST_F(LabelLayerTest, LabelsAtThePartCentreWithAHalo)
{
  TZipcode* z = fA.AddZip("1", -99, 39, 1);
  TTerritory* t = fA.AddTerritory("T1", 0x00AA00, {z});
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.Items(0)->SetCaption("ID");
  layer.SetVisible(true);
  const QImage& picture = layer.GetMap();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  const QPoint c = Pixel(fZoom, -99, 39);
  EXPECT_EQ(c, QPoint(100, 100));
  // The text block: width of "ID T1" centred on the point, one line of the
  // height of "8" at size 12 + 24 * 70 / 770 = 14 (2.18 rounds to 2).
  EXPECT_EQ(layer.FontSizeAt(100), 14);
  // The metrics are taken for the picture itself, so they use its resolution and match the text
  // drawn on it.
  const QFontMetrics metrics(LayerFont("Oswald", 14), &picture);
  const int w = metrics.horizontalAdvance("ID T1");
  const int h = metrics.height();
  const QRect block(c.x() - w / 2 - 1, c.y() - h / 2 - 1, w + 2, h + 2);
  EXPECT_GT(CountPixels(picture, block, kBlue), 10);
  EXPECT_GT(CountPixels(picture, block, kWhite), 10);
  // Nothing outside the block (the halo reaches one pixel further).
  EXPECT_EQ(CountDrawn(picture, picture.rect()), CountDrawn(picture, block.adjusted(-1, -1, 1, 1)));
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);

  // In the territory's colour with a black halo.
  layer.SetTerritoryColor(true);
  const QImage& coloured = layer.GetMap();
  EXPECT_GT(CountPixels(coloured, block, 0x00AA00), 10);
  EXPECT_GT(CountPixels(coloured, block, kBlack), 10);
  EXPECT_EQ(CountPixels(coloured, block, kBlue), 0);
  EXPECT_EQ(CountPixels(coloured, block, kWhite), 0);

  // Hidden territory, part out of range, below the show zoom: nothing.
  t->SetVisible(false);
  // The layer does not learn of a change made on the territory here, so the test marks it dirty;
  // otherwise GetMap could return the earlier picture.
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), picture.rect()), 0);
  t->SetVisible(true);
  // The territory comes from one zip code and its first part is number 0, so part 1 does not exist
  // and the label is left out.
  t->SetLabelInPart(1);
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), picture.rect()), 0);
  t->SetLabelInPart(0);
  layer.SetShowLabelsAt(101);
  EXPECT_EQ(CountDrawn(layer.GetMap(), picture.rect()), 0);
  // The limit is inclusive: at 100 pixels per degree a start zoom of 101 hides the label and 100
  // shows it.
  layer.SetShowLabelsAt(100);
  EXPECT_GT(CountDrawn(layer.GetMap(), picture.rect()), 0);
}

TEST_F(LabelLayerTest, StackedLinesAndLevels)
{
  TTerritory* t1 = fA.AddTerritory("T1", 0xFF, {fA.AddZip("1", -99.5, 39.5, 0.4)});
  t1->SetName("North");
  TTerritory* t2 = fA.AddTerritory("T2", 0xFF00, {fA.AddZip("2", -97, 39.2, 0.4)});
  // A territory without zip codes has no place for a label; drawing must pass over it.
  TTerritory* empty = fA.AddTerritory("T3", 0xFF00, {});
  (void)empty;
  TDistrict* d = fA.AddDistrict("D1", 0x0000FF, {t1, t2});
  fA.AddRegion("R1", 0x00FF00, {d});
  // Three lines in three colours: each line's pixels lie in its own band.
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.SetVisible(true);
  layer.Items(0)->SetColor(0x0000FF);
  layer.Add(etName)->SetColor(0x00FF00);
  layer.Add(etID)->SetColor(0xFF0000);
  const QImage& picture = layer.GetMap();
  const QFontMetrics metrics(LayerFont("Oswald", layer.FontSizeAt(100)), &picture);
  const int h = metrics.height();
  const std::vector<std::int32_t> offsets = TCustomLabelLayer::LineOffsets(3, h);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(layer.Items(i)->yDelta(), offsets[std::size_t(i)]);
  const QPoint c = Pixel(fZoom, -99.5, 39.5);
  const TColor colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int i = 0; i < 3; ++i) {
    // Each band is exactly one line high and starts at that line's offset, so a line drawn a few
    // pixels off would put its colour into a neighbouring band and fail the zero check.
    const QRect band(c.x() - 40, c.y() + offsets[std::size_t(i)], 80, h);
    for (int j = 0; j < 3; ++j) {
      const int n = CountPixels(picture, band, colours[j]);
      if (i == j)
        EXPECT_GT(n, 5) << i;
      else
        EXPECT_EQ(n, 0) << i << " " << j;
    }
  }

  // District and region labels, on shapes made in the prepare step.
  TMapLayerList list(&fA.fModel);
  TDistrictLabelLayer dl(&fA.fModel, &fZoom);
  TRegionLabelLayer rl(&fA.fModel, &fZoom);
  dl.SetVisible(true);
  rl.SetVisible(true);
  list.Add(&dl);
  list.Add(&rl);
  // Must come before d->Shape() is used: this test never calls CreateShapes itself and relies on
  // the list's render to build the shapes.
  list.Render(msDirty, true);
  const TGeoPoint dc = d->Shape()->Part(0).Center();
  const QPoint dp = Pixel(fZoom, dc.Longitude(), dc.Latitude());
  EXPECT_GT(CountPixels(dl.GetMap(), QRect(dp.x() - 30, dp.y() - 30, 60, 60), 0x0000CC), 5);
  // The region consists of this one district, so its label is looked for around the same centre,
  // in a slightly larger square.
  EXPECT_GT(CountPixels(rl.GetMap(), QRect(dp.x() - 40, dp.y() - 40, 80, 80), 0x0080FF), 5);
  // A district showing no territory has no label.
  t1->SetVisible(false);
  t2->SetVisible(false);
  dl.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(dl.GetMap(), dl.GetMap().rect()), 0);
}

}  // namespace

TEST_F(LabelLayerTest, PicturesOfAnotherFormatGetTheGlyphsWritten)
{
  fA.AddTerritory("T1", 0x00AA00, {fA.AddZip("1", -99, 39, 1)});
  TTerritoryLabelLayer layer(&fA.fModel, &fZoom);
  layer.SetVisible(true);
  // A deep copy, so the reference counts do not depend on what the layer does with its own picture
  // later.
  const QImage own = layer.GetMap().copy();
  QImage rgb(400, 200, QImage::Format_RGB32);
  // The corner passed is the one SetUp gave the zoom, so both pictures place the label at the same
  // pixels.
  layer.Draw(rgb, -100, 40);
  // The same label, white halo and blue text, in the same place.
  const QRect block(60, 80, 80, 40);
  const int blue = CountPixels(own, block, kBlue), white = CountPixels(own, block, kWhite);
  ASSERT_GT(blue, 10);
  // Edge pixels may blend differently in the two formats, so the counts may differ by a fifth. The
  // assertion above keeps that margin at 2 pixels or more.
  EXPECT_NEAR(CountPixels(rgb, block, kBlue), blue, blue / 5);
  EXPECT_NEAR(CountPixels(rgb, block, kWhite), white, white / 5);
  EXPECT_EQ(CountPixels(rgb, rgb.rect(), kBlue), CountPixels(rgb, block, kBlue));
}
