#include <gtest/gtest.h>

#include <QRawFont>

#include "RootAlignment.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/RepLayer.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

class RepLayerTest : public ::testing::Test {
protected:
  // 400 x 200 pixels from longitude -100 and stored latitude 40 at 200
  // pixels per degree.
  void SetUp() override { SetZoomAt(fZoom, 400, 200, -100, 40, 200); }
  TMapZoom fZoom;
  TRootAlignment fA;
};

TEST_F(RepLayerTest, DefaultsAndSizeTables)
{
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  EXPECT_FALSE(layer.PartialRenderRedraw());
  EXPECT_EQ(layer.IconFont(), "Ionicons");
  EXPECT_EQ(layer.MaleIcon(), 0xF202);
  EXPECT_EQ(layer.FemaleIcon(), 0xF25D);
  EXPECT_EQ(layer.FontName(), "Oswald");
  EXPECT_TRUE(layer.Visible() && layer.NamesVisible() && layer.TerritoryColor() && layer.ShowOutOfTerritory());
  EXPECT_EQ(layer.ShowRoles(), (TRepRoles{rrRep, rrFirstLineManager, rrSecondLineManager}));
  const struct {
    double fPPD;
    int fSymbol, fName;
  } table[] = {{500, 58, 12}, {800, 84, 14}, {1500, 144, 20}, {2000, 144, 20}, {1000, 101, 16}, {562.5, 64, 12}};
  for (const auto& row : table) {
    EXPECT_EQ(layer.SymbolSizeAt(row.fPPD), row.fSymbol) << row.fPPD;
    EXPECT_EQ(layer.NameSizeAt(row.fPPD), row.fName) << row.fPPD;
  }
  EXPECT_EQ(layer.SymbolSizeAt(100), 24);
  // The bundled icon font holds both glyphs.
  TRepLayer probe(nullptr, nullptr);
  const QRawFont raw = QRawFont::fromFont(LayerFont("Ionicons", 24));
  EXPECT_TRUE(raw.isValid());
  EXPECT_TRUE(raw.supportsCharacter(QChar(0xF202)));
  EXPECT_TRUE(raw.supportsCharacter(QChar(0xF25D)));
}

TEST_F(RepLayerTest, FillAndOutlineColours)
{
  TZipcode* z1 = fA.AddZip("1", -99, 39.5, 0.5);
  TZipcode* z2 = fA.AddZip("2", -98, 39.5, 0.5);
  TTerritory* grey = fA.AddTerritory("T1", 0x808080, {z1});
  TTerritory* light = fA.AddTerritory("T2", 0xC0C0C0, {z2});
  TDistrict* d = fA.AddDistrict("D1", 0x00FF00, {light});
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  TSalesRep* a = fA.AddRep("A", z1, -99, 39.5);
  a->SetRoles({rrRep});
  a->SetTerritory(grey);
  EXPECT_EQ(layer.FillColor(*a, a->Roles()), 0x404040u);
  EXPECT_EQ(layer.OutlineColor(*a, a->Roles(), 0x404040), 0xFFFFFFu);
  TSalesRep* b = fA.AddRep("B", nullptr, -98, 39.5);
  b->SetRoles({rrRep});
  b->SetTerritory(light);
  EXPECT_EQ(layer.FillColor(*b, b->Roles()), 0x606060u);
  // Without a home zip code the person lives in the area.
  EXPECT_EQ(layer.OutlineColor(*b, b->Roles(), 0x606060), 0x000000u);
  // A home zip code in another territory: red.
  b->SetHostZip(z1);
  EXPECT_EQ(layer.OutlineColor(*b, b->Roles(), 0x606060), 0x0000FFu);
  layer.SetShowOutOfTerritory(false);
  EXPECT_EQ(layer.OutlineColor(*b, b->Roles(), 0x606060), 0x000000u);
  layer.SetShowOutOfTerritory(true);
  // A representative who also manages a district takes the district's
  // colour and test.
  b->SetRoles({rrRep, rrFirstLineManager});
  b->SetDistrict(d);
  b->SetHostZip(z2);
  EXPECT_EQ(layer.FillColor(*b, b->Roles()), 0x008000u);
  EXPECT_EQ(layer.OutlineColor(*b, b->Roles(), 0x008000), 0xFFFFFFu);
  b->SetHostZip(z1);
  EXPECT_EQ(layer.OutlineColor(*b, b->Roles(), 0x008000), 0x0000FFu);
  // A manager role without an area and no representative role: the default.
  TSalesRep* c = fA.AddRep("C", nullptr, -97, 39.5);
  c->SetRoles({rrSecondLineManager});
  EXPECT_EQ(layer.FillColor(*c, c->Roles()), 0x000000u);
  layer.SetDefaultIconColor(0x123456);
  layer.SetTerritoryColor(false);
  EXPECT_EQ(layer.FillColor(*a, a->Roles()), 0x123456u);
}

TEST_F(RepLayerTest, SymbolsAndNames)
{
  TZipcode* z1 = fA.AddZip("1", -99.5, 39.5, 0.5);
  TTerritory* t = fA.AddTerritory("T1", 0x0000C0, {z1});
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  TSalesRep* a = fA.AddRep("Alice", z1, -99.5, 39.5);
  a->SetRoles({rrRep});
  a->SetTerritory(t);
  a->SetMale(false);
  // At 200 pixels per degree: symbols, no names.
  const QImage& p = layer.GetMap();
  const QPoint at(100, 100);
  const QRect around(at.x() - 45, at.y() - 45, 90, 90);
  EXPECT_GT(CountPixels(p, around, 0x000060), 20);  // the darkened fill
  EXPECT_GT(CountPixels(p, around, 0xFFFFFF), 10);  // its contrast outline
  EXPECT_EQ(CountDrawn(p, p.rect()), CountDrawn(p, around));
  // Not anti-aliased: every drawn pixel is opaque and fill or outline.
  EXPECT_EQ(CountPixels(p, around, 0x000060) + CountPixels(p, around, 0xFFFFFF), CountDrawn(p, around));
  const QImage female = p.copy();

  // The person list ignores gender: the male glyph.
  fA.fModel.Rep().SetIgnoreGender(true);
  layer.SetMapState(msDirty);
  EXPECT_NE(layer.GetMap(), female);
  fA.fModel.Rep().SetIgnoreGender(false);
  a->SetMale(true);
  layer.SetMapState(msDirty);
  const QImage male = layer.GetMap().copy();
  fA.fModel.Rep().SetIgnoreGender(true);
  layer.SetMapState(msDirty);
  EXPECT_EQ(layer.GetMap(), male);

  // A hidden territory hides its representative; a role not shown too.
  t->SetVisible(false);
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
  t->SetVisible(true);
  layer.SetShowRoles({rrFirstLineManager});
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
  layer.SetShowRoles({rrRep});

  // Names strictly above ShowNamesAt, in the font colour under the symbol.
  layer.SetShowNamesAt(200);
  EXPECT_EQ(CountPixels(layer.GetMap(), p.rect(), 0xFF0000), 0);
  layer.SetShowNamesAt(199);
  const QImage& named = layer.GetMap();
  EXPECT_GT(CountPixels(named, QRect(at.x() - 50, at.y(), 100, 70), 0xFF0000), 5);
  // Below ShowRepsAt nothing at all, names included.
  layer.SetShowRepsAt(201);
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
}

TEST_F(RepLayerTest, ManagersOfAreasThatShowNothing)
{
  TZipcode* z1 = fA.AddZip("1", -99.5, 39.5, 0.5);
  TTerritory* t = fA.AddTerritory("T1", 0x0000C0, {z1});
  TDistrict* empty = fA.AddDistrict("D0", 0x00C000, {});
  TDistrict* d = fA.AddDistrict("D1", 0x00C000, {t});
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  layer.SetShowNamesAt(100);
  TSalesRep* m = fA.AddRep("Manager", nullptr, -99.5, 39.5);
  m->SetRoles({rrFirstLineManager});
  m->SetDistrict(empty);
  // A district without territories shows none: the symbol stays, the name goes.
  const QImage& p = layer.GetMap();
  EXPECT_GT(CountPixels(p, QRect(55, 55, 90, 90), 0x006000), 20);
  EXPECT_EQ(CountPixels(p, p.rect(), 0xFF0000), 0);
  // A district whose territories are all hidden hides its manager.
  m->SetDistrict(d);
  t->SetVisible(false);
  layer.SetMapState(msDirty);
  EXPECT_EQ(CountDrawn(layer.GetMap(), p.rect()), 0);
}

TEST_F(RepLayerTest, StreamRecordByVersion)
{
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  layer.SetPercentDarker(0.25);
  layer.SetShowRoles({rrRep, rrFirstLineManager});
  layer.SetMaxRepsAt(1400);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  layer.Put(w);
  EXPECT_EQ(bytes.left(4), QByteArray("\x04\0\0\0", 4));
  // {Rep, FLM} is written as 0 and reads back as all three roles.
  EXPECT_EQ(bytes.right(4), QByteArray("\0\0\0\0", 4));
  TRepLayer copy(&fZoom, &fA.fModel.Rep());
  copy.SetShowRoles({rrRep});
  copy.SetMapState(msRendered);
  TBinaryReader r(bytes);
  copy.Get(r);
  EXPECT_EQ(copy.MapState(), msRendered);
  EXPECT_EQ(copy.ShowRoles(), (TRepRoles{rrRep, rrFirstLineManager, rrSecondLineManager}));
  EXPECT_EQ(copy.PercentDarker(), 0.25);
  EXPECT_EQ(copy.MaxRepsAt(), 1400);
  const struct {
    TRepRoles fRoles;
    std::int32_t fCode;
  } codes[] = {{{rrRep}, 1}, {{rrFirstLineManager, rrSecondLineManager}, 2}, {{rrSecondLineManager}, 0}};
  for (const auto& row : codes) {
    QByteArray b;
    TBinaryWriter bw(b);
    layer.SetShowRoles(row.fRoles);
    layer.Put(bw);
    TBinaryReader br(b.right(4));
    EXPECT_EQ(br.ReadInt32("code"), row.fCode);
  }

  // A version-1 record leaves the later fields as they were.
  QByteArray v1;
  TBinaryWriter w1(v1);
  w1.WriteInt32(1);
  StreamWriteString(w1, "Arial");
  for (int i = 0; i < 8; ++i)
    w1.WriteInt32(10 + i);
  w1.WriteBool(false);
  w1.WriteBool(false);
  w1.WriteBool(false);
  TRepLayer old(&fZoom, &fA.fModel.Rep());
  old.SetShowRoles({rrRep});
  old.SetPercentDarker(0.75);
  TBinaryReader r1(v1);
  old.Get(r1);
  EXPECT_EQ(old.FontName(), "Arial");
  EXPECT_EQ(old.FontColor(), 10u);
  EXPECT_EQ(old.MaxRepsAt(), 17);
  EXPECT_FALSE(old.Visible());
  EXPECT_EQ(old.PercentDarker(), 0.75);
  EXPECT_EQ(old.IconFont(), "Ionicons");
  EXPECT_EQ(old.ShowRoles(), TRepRoles{rrRep});
  EXPECT_TRUE(old.ShowOutOfTerritory());
}

TEST_F(RepLayerTest, JsonObjectAndReadDefaults)
{
  TRepLayer layer(&fZoom, &fA.fModel.Rep());
  layer.SetDefaultIconColor(0x030201);
  TJsonWriter writer(false);
  layer.WriteProperties(writer);
  EXPECT_EQ(QString::fromUtf8(writer.Text()),
            R"({"Font":"Oswald","Font Color":16711680,"Default Icon Color":{"Red":1,"Green":2,"Blue":3},)"
            R"("Icon Font":"Ionicons","Maximum Font Size":20,"Minimum Font Size":12,"Minimum Size of Reps":24,)"
            R"("Maximum Size of Reps":144,"Show Reps At":100,"Show Names At":500,"Maximum Reps At":1500,)"
            R"("Territory Color":true,"Darker":0.5,"Show Out Of Territory":true,"Male Icon":61954,)"
            R"("Female Icon":62045,"Show Reps":true,"Show First Line Managers":true,)"
            R"("Show Second Line Managers":true,"Names Visible":true,"Visible":true})");
  TJsonDocument doc;
  doc.Parse(writer.Text().constData());
  TRepLayer copy(&fZoom, &fA.fModel.Rep());
  copy.ReadProperties(doc);
  EXPECT_EQ(copy.DefaultIconColor(), 0x030201u);
  EXPECT_TRUE(copy.Visible());
  // Missing: strings empty, the default icon colour black, Booleans and the
  // roles false, numbers kept.
  doc.Parse(R"({"Default Icon Color":5})");
  copy.SetMaxRepsAt(1234);
  copy.ReadProperties(doc);
  EXPECT_EQ(copy.FontName(), "");
  EXPECT_EQ(copy.IconFont(), "");
  EXPECT_EQ(copy.DefaultIconColor(), 0u);
  EXPECT_EQ(copy.MaxRepsAt(), 1234);
  EXPECT_EQ(copy.MaleIcon(), 61954);
  EXPECT_FALSE(copy.Visible() || copy.NamesVisible() || copy.TerritoryColor() || copy.ShowOutOfTerritory());
  EXPECT_TRUE(copy.ShowRoles().Empty());
}

}  // namespace
