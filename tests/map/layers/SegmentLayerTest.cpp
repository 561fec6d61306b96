#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "AccountAlignment.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/SegmentSymbols.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

const TColor kFill = RGBColor(0, 200, 0);
const TColor kPen = RGBColor(0, 0, 255);
const TColor kUnassigned = RGBColor(250, 200, 10);

class SegmentLayerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fX.AddAccount("A1", "", -90, 35);
    fX.AddAccount("B1", "Big", -95, 32);
    fX.AddAccount("B2", "Big", -85, 38);
    for (TSegment* s : {fX.Segment(""), fX.Segment("Big")})
      s->SetAppearsAt(0);
    Big()->SetFillColor(kFill);
    Big()->SetPenColor(kPen);
    Big()->SetShape(ssRectangle);
  }
  TSegment* Big() const { return fX.Segment("Big"); }
  QImage Draw(TSegmentLayer& layer, int width = 200, int height = 100)
  {
    QImage picture = NewLayerPicture(width, height);
    layer.Draw(picture, fX.Left(), fX.Top());
    return picture;
  }
  static int Opaque(const QImage& picture)
  {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        n += PixelAt(picture, x, y) != 0;
    return n;
  }
  TAccountAlignment fX;
};

} // namespace

TEST_F(SegmentLayerTest, ListHoldsOneLayerPerSegmentWithItsModeAndColour)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, RGBColor(1, 2, 3));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->Segment(), fX.Segment(""));
  EXPECT_EQ(list[1]->Segment(), Big());
  EXPECT_EQ(list[1]->UnassignedColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(list[1]->AccountRender(), arSegment);
  EXPECT_TRUE(list.AllVisible());

  // A layer added later takes the list's mode and colour and is dirty.
  list.SetAccountRender(arTerritory);
  list.SetUnassignedColor(kUnassigned);
  fX.AddAccount("C1", "Third", -91, 36);
  auto layer = std::make_unique<TSegmentLayer>(&fX.fA, fX.Segment("Third"), &fX.fZoom);
  layer->SetMapState(msRendered);
  TSegmentLayer* added = list.Add(std::move(layer));
  EXPECT_EQ(added->AccountRender(), arTerritory);
  EXPECT_EQ(added->UnassignedColor(), kUnassigned);
  EXPECT_EQ(added->MapState(), msDirty);

  list[1]->SetVisible(false);
  EXPECT_FALSE(list.AllVisible());
  EXPECT_TRUE(list.SomeVisible());
  list.DeleteSegment(Big());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], added);
  EXPECT_TRUE(list.AllVisible());
}

TEST_F(SegmentLayerTest, RectangleSymbolExcludesRightAndBottomEdges)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLayer& layer = *list[1];
  layer.SetAccountPixels(3);
  const QImage picture = Draw(layer);
  const QPoint p = fX.PixelOf(-95, 32);
  EXPECT_EQ(PixelAt(picture, p.x() - 3, p.y() - 3), Rgb(kPen));
  EXPECT_EQ(PixelAt(picture, p.x() + 2, p.y() + 2), Rgb(kPen));
  EXPECT_EQ(PixelAt(picture, p.x() + 3, p.y()), 0u);
  EXPECT_EQ(PixelAt(picture, p.x(), p.y() + 3), 0u);
  EXPECT_EQ(PixelAt(picture, p.x() - 4, p.y()), 0u);
  EXPECT_EQ(PixelAt(picture, p.x(), p.y()), Rgb(kFill));
  // Two symbols of 6 x 6 pixels, nothing else.
  EXPECT_EQ(Opaque(picture), 72);
}

// Every shape, stamped, gives the pixels of drawing it in place, also where
// the picture's edge clips it.
TEST_F(SegmentLayerTest, EveryShapeMatchesDrawingInPlace)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLayer& layer = *list[1];
  fX.AddAccount("B3", "Big", -99.85, 30.2);  // at the bottom-left corner
  for (TSegmentShape shape : {ssRectangle, ssCircle, ssRoundedRectangle, ssDiamond, ssStar})
    for (int r : {3, 4, 7, 12}) {
      for (bool transparent : {false, true}) {
        Big()->SetShape(shape);
        Big()->SetTransparent(transparent);
        layer.SetAccountPixels(r);
        const QImage picture = Draw(layer);
        QImage expected = NewLayerPicture(200, 100);
        {
          QPainter canvas(&expected);
          canvas.setPen(QPen(LayerColor(kPen), 1));
          canvas.setBrush(transparent ? QBrush(Qt::NoBrush) : QBrush(LayerColor(kFill)));
          for (TAccount* a = Big()->FirstAccount(); a; a = a->Next()) {
            const QPoint p = fX.PixelOf(a->Longitude(), a->Latitude());
            DrawSegmentSymbol(canvas, shape, p.x(), p.y(), r);
          }
        }
        EXPECT_EQ(picture, expected) << "shape " << int(shape) << " radius " << r << " transparent " << transparent;
        EXPECT_GT(Opaque(picture), 0);
      }
    }
  // Shapes after the star draw nothing.
  Big()->SetShape(ssCross);
  EXPECT_EQ(Opaque(Draw(layer)), 0);
}

// Up to a half-size of 2 each account is one pixel: the segment's fill
// colour, nothing for a transparent segment, or the territory's colour.
TEST_F(SegmentLayerTest, SinglePixelsBySegmentAndByTerritory)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, kUnassigned);
  TSegmentLayer& layer = *list[1];
  TTerritory* t = fX.AddTerritory("T1", RGBColor(90, 10, 10));
  t->AssignAccounts(fX.fA.Account().Find("B1"));
  layer.SetAccountPixels(2);
  const QPoint b1 = fX.PixelOf(-95, 32), b2 = fX.PixelOf(-85, 38);

  QImage picture = Draw(layer);
  EXPECT_EQ(Opaque(picture), 2);
  EXPECT_EQ(PixelAt(picture, b1.x(), b1.y()), Rgb(kFill));
  EXPECT_EQ(PixelAt(picture, b2.x(), b2.y()), Rgb(kFill));

  Big()->SetTransparent(true);
  EXPECT_EQ(Opaque(Draw(layer)), 0);

  layer.SetAccountRender(arTerritory);
  picture = Draw(layer);
  EXPECT_EQ(Opaque(picture), 2);
  EXPECT_EQ(PixelAt(picture, b1.x(), b1.y()), Rgb(RGBColor(90, 10, 10)));
  EXPECT_EQ(PixelAt(picture, b2.x(), b2.y()), Rgb(kUnassigned));

  // Symbols under arTerritory: territory fill, the segment's pen.
  layer.SetAccountPixels(4);
  picture = Draw(layer);
  EXPECT_EQ(PixelAt(picture, b1.x(), b1.y()), Rgb(RGBColor(90, 10, 10)));
  EXPECT_EQ(PixelAt(picture, b1.x() - 4, b1.y()), Rgb(kPen));
  EXPECT_EQ(PixelAt(picture, b2.x(), b2.y()), Rgb(kUnassigned));

  layer.SetAccountRender(arOther);
  EXPECT_EQ(Opaque(Draw(layer)), 0);
  layer.SetAccountPixels(2);
  EXPECT_EQ(Opaque(Draw(layer)), 0);
}

// The layer shows from the zoom whose rounded scale reaches AppearsAt.
TEST_F(SegmentLayerTest, AppearsAtComparesTheRoundedScale)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLayer& layer = *list[1];
  layer.SetAccountPixels(3);
  Big()->SetAppearsAt(60);
  fX.SetScale(58.5);  // rounds to 58
  EXPECT_EQ(Opaque(Draw(layer)), 0);
  fX.SetScale(59.4);  // 59, one below
  EXPECT_EQ(Opaque(Draw(layer)), 0);
  fX.SetScale(59.5);  // 60 (halves to even)
  fX.fA.Account().Find("B1")->SetLongitude(-90);
  fX.fA.Account().Find("B1")->SetLatitude(35);
  EXPECT_GT(Opaque(Draw(layer)), 0);
}

// Accounts without a position, of hidden territories or outside the view
// are not drawn; accounts without a territory are.
TEST_F(SegmentLayerTest, SkippedAccounts)
{
  fX.fZoom.SetZoom(200, 100, TGeoPoint(-10, -5), TGeoPoint(10, 5));
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  TSegmentLayer& layer = *list[1];
  layer.SetAccountPixels(2);
  // B1 and B2 lie outside this view.
  fX.AddAccount("Z1", "Big", 0, 3);
  fX.AddAccount("Z2", "Big", 4, 0);
  fX.AddAccount("Z3", "Big", 0, 0);
  TAccount* shown = fX.AddAccount("S1", "Big", 2, 2);
  TAccount* hidden = fX.AddAccount("H1", "Big", -2, -2);
  TTerritory* t = fX.AddTerritory("T1", RGBColor(90, 10, 10));
  t->AssignAccounts(hidden);
  QImage picture = Draw(layer);
  EXPECT_EQ(Opaque(picture), 2);
  t->SetVisible(false);
  for (TAccountRender mode : {arSegment, arTerritory}) {
    layer.SetAccountRender(mode);
    picture = Draw(layer);
    EXPECT_EQ(Opaque(picture), 1);
    const QPoint p = fX.PixelOf(shown->Longitude(), shown->Latitude());
    EXPECT_NE(PixelAt(picture, p.x(), p.y()), 0u);
  }
}

// While only assignments change, segment colours keep the picture; under
// territory colouring the layer redraws.
TEST_F(SegmentLayerTest, PartialStatesKeepSegmentColouredPictures)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, kUnassigned);
  TSegmentLayer& layer = *list[1];
  layer.SetAccountPixels(2);
  layer.Render();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  EXPECT_EQ(Opaque(layer.Map()), 2);
  // A moved account does not show while the state is partial.
  fX.fA.Account().Find("B1")->SetLongitude(-96);
  layer.SetMapState(msPartiallyDirty);
  layer.Render();
  EXPECT_EQ(layer.MapState(), msPartiallyDirty);
  const QPoint old = fX.PixelOf(-95, 32);
  EXPECT_EQ(PixelAt(layer.Map(), old.x(), old.y()), Rgb(kFill));
  QImage kept = layer.Map();
  layer.Draw(kept, fX.Left(), fX.Top());
  EXPECT_EQ(PixelAt(kept, old.x(), old.y()), Rgb(kFill));

  layer.SetAccountRender(arTerritory);
  layer.SetMapState(msPartiallyDirty);
  layer.Render();
  EXPECT_EQ(layer.MapState(), msMainRendered);
  EXPECT_EQ(PixelAt(layer.Map(), old.x(), old.y()), 0u);
  const QPoint moved = fX.PixelOf(-96, 32);
  EXPECT_EQ(PixelAt(layer.Map(), moved.x(), moved.y()), Rgb(kUnassigned));
}

TEST_F(SegmentLayerTest, FindEdgeCases)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  // Before the first zoom change every size is 0.
  EXPECT_EQ(list.Find(32, -95), nullptr);
  list[0]->SetAccountSize(0.1);
  list[1]->SetAccountSize(0.25);
  EXPECT_EQ(list.Find(32.15, -95.15), fX.fA.Account().Find("B1"));
  EXPECT_EQ(list.Find(TGeoPoint(-95.25, 31.75)), fX.fA.Account().Find("B1"));  // edges belong to the square
  EXPECT_EQ(list.Find(32.3, -95), nullptr);
  EXPECT_EQ(list.Find(35.05, -90.05), fX.fA.Account().Find("A1"));
  EXPECT_EQ(list.Find(35.15, -90), nullptr);  // A1's own layer is smaller
  list[1]->SetVisible(false);
  EXPECT_EQ(list.Find(32, -95), nullptr);
  list[0]->SetVisible(false);
  EXPECT_EQ(list.Find(35, -90), nullptr);

  // Overlapping symbols: the walk tests the account the bisection ends on,
  // then one east, then one west.
  TAccountAlignment y;
  for (int i = 0; i < 5; ++i)
    y.AddAccount(QString("P%1").arg(i), "", -90 + 0.01 * i, i == 3 ? 35.2 : 35);
  TSegmentLayerList overlap(&y.fA, &y.fZoom, 0);
  overlap[0]->SetAccountSize(0.05);
  // The bisection ends on P3, which lies too far north; P4 east of it is
  // met before the nearer P2 west of it.
  EXPECT_EQ(overlap.Find(35, -89.975), y.fA.Account().Find("P4"));
  EXPECT_EQ(overlap.Find(35, -90.03), y.fA.Account().Find("P0"));
}

// Find agrees with a search of every account on 100,000 accounts in three
// segments of different sizes, one of them hidden.
TEST(SegmentLayerFind, AgreesWithBruteForce)
{
  TAccountAlignment x;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> lon(-125, -65), lat(25, 50);
  const QString segments[] = {"", "Small", "Large", "Hidden"};
  TAlignmentAccounts& accounts = x.fA.Account();
  accounts.SetUpdating(true);
  for (int i = 0; i < 100000; ++i) {
    // A few accounts share a longitude.
    const double longitude = i % 50 == 0 ? std::round(lon(random) * 10) / 10 : lon(random);
    x.AddAccount(QString::number(i), segments[i % 4], longitude, lat(random));
  }
  accounts.SetUpdating(false);
  TSegmentLayerList list(&x.fA, &x.fZoom, 0);
  ASSERT_EQ(list.Count(), 4);
  const double sizes[] = {0.01, 0.004, 0.03, 0.05};
  for (int i = 0; i < 4; ++i)
    list[i]->SetAccountSize(sizes[i]);
  list[3]->SetVisible(false);
  auto hits = [&](const TAccount* a, double qlon, double qlat) {
    const TSegmentLayer* layer = list[a->SegmentIndex()];
    return layer->Visible() && std::fabs(qlon - a->Longitude()) <= layer->AccountSize() &&
           std::fabs(qlat - a->Latitude()) <= layer->AccountSize();
  };
  int found = 0;
  for (int q = 0; q < 1000; ++q) {
    double qlon, qlat;
    if (q % 2 == 0) {
      // Near an account.
      const TAccount* a = accounts[int(random() % 100000)];
      std::uniform_real_distribution<double> offset(-0.04, 0.04);
      qlon = a->Longitude() + offset(random);
      qlat = a->Latitude() + offset(random);
    } else {
      qlon = lon(random);
      qlat = lat(random);
    }
    std::vector<const TAccount*> expected;
    for (const auto& a : accounts.AccountList())
      if (hits(a.get(), qlon, qlat))
        expected.push_back(a.get());
    const TAccount* result = list.Find(qlat, qlon);
    if (expected.empty())
      EXPECT_EQ(result, nullptr) << q;
    else {
      ASSERT_NE(result, nullptr) << q;
      EXPECT_TRUE(hits(result, qlon, qlat)) << q;
      if (expected.size() == 1) {
        EXPECT_EQ(result, expected.front()) << q;
      }
      ++found;
    }
  }
  EXPECT_GT(found, 100);
}

TEST_F(SegmentLayerTest, StreamRecords)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, RGBColor(1, 2, 3));
  list.SetAccountRender(arTerritory);
  list[1]->SetVisible(false);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  list.Put(writer);
  const QByteArray expected = QByteArray::fromHex("01020300" "01" "01" "01020300" "01" "00" "01020300" "01");
  EXPECT_EQ(bytes.toHex(), expected.toHex());

  TSegmentLayerList read(&fX.fA, &fX.fZoom, 0);
  read[0]->SetMapState(msRendered);
  TBinaryReader reader(bytes);
  read.Get(reader);
  EXPECT_EQ(read.UnassignedColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(read.AccountRender(), arTerritory);
  EXPECT_TRUE(read[0]->Visible());
  EXPECT_FALSE(read[1]->Visible());
  EXPECT_EQ(read[1]->AccountRender(), arTerritory);
  EXPECT_EQ(read[0]->MapState(), msDirty);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(SegmentLayerTest, JsonObject)
{
  TSegmentLayerList list(&fX.fA, &fX.fZoom, 0);
  list.SetAccountRender(arOther);
  list[0]->SetVisible(false);
  TJsonWriter writer(false);
  list.WriteProperties(writer);
  EXPECT_EQ(writer.Text().toStdString(),
            R"({"Account Render":"arOther","Segment Layer List":[{"Visible":false},{"Visible":true}]})");

  TSegmentLayerList read(&fX.fA, &fX.fZoom, 0);
  read.ReadProperties(JsonParse(writer.Text()));
  EXPECT_EQ(read.AccountRender(), arOther);
  EXPECT_FALSE(read[0]->Visible());
  EXPECT_TRUE(read[1]->Visible());
  EXPECT_EQ(read[1]->AccountRender(), arOther);
  read[1]->SetAccountPixels(3);
  EXPECT_EQ(Opaque(Draw(*read[1])), 0);

  struct TCase {
    const char* fJson;
    TAccountRender fRender;
    bool fVisible0, fVisible1;
  };
  const TCase cases[] = {
      // A name that is not a member reads as arSegment; a missing one keeps the mode.
      {R"({"Account Render":"arNothing"})", arSegment, true, true},
      {R"({"Account Render":7})", arSegment, true, true},
      {R"({})", arTerritory, true, true},
      // A missing or mistyped "Visible" hides the layer; other elements are passed over.
      {R"({"Segment Layer List":[{}, 5]})", arTerritory, false, true},
      {R"({"Segment Layer List":[{"Visible":"yes"},{"Visible":false}]})", arTerritory, false, false},
      // Elements beyond the layers are passed over.
      {R"({"Segment Layer List":[{"Visible":true},{"Visible":false},{"Visible":false},{}]})", arTerritory, true,
       false},
      {R"({"Segment Layer List":{"Visible":false}})", arTerritory, true, true},
  };
  for (const TCase& c : cases) {
    TSegmentLayerList target(&fX.fA, &fX.fZoom, 0);
    target.SetAccountRender(arTerritory);
    EXPECT_NO_THROW(target.ReadProperties(JsonParse(c.fJson))) << c.fJson;
    EXPECT_EQ(target.AccountRender(), c.fRender) << c.fJson;
    EXPECT_EQ(target[1]->AccountRender(), c.fRender) << c.fJson;
    EXPECT_EQ(target[0]->Visible(), c.fVisible0) << c.fJson;
    EXPECT_EQ(target[1]->Visible(), c.fVisible1) << c.fJson;
  }
}
