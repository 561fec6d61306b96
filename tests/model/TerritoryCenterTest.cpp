#include <gtest/gtest.h>

#include "TerritoryGrid.h"
#include "support/JsonHelpers.h"

namespace {

struct TCentre {
  double lat, lon;
};

TCentre CentreOf(TTerritory& t, TCenterType type)
{
  t.SetCenterType(type);
  t.InvalidateCenter();
  return {t.CenterLatitude(), t.CenterLongitude()};
}

}  // namespace

TEST(TerritoryCenter, EmptyTerritory)
{
  for (TCenterType type : {ctZipCentroids, ctAccountCentroid, ctArea, ctPeople, ctData}) {
    TTerritory t("T", 2, 1);
    const TCentre c = CentreOf(t, type);
    EXPECT_EQ(c.lat, 0) << type;
    EXPECT_EQ(c.lon, 0) << type;
    EXPECT_EQ(t.Center(), nullptr);
    EXPECT_TRUE(t.ValidCenter());
  }
}

TEST(TerritoryCenter, TypesAndFallbacks)
{
  TTerritoryGrid g(1, 3);
  TTerritory t("T", 2, 1);
  // Accounts only: zip centroids fall back to the accounts' mean.
  TAccount* a1 = g.AddAccount("A1", g.Cell(0, 0), 0, 0, 0);
  TAccount* a2 = g.AddAccount("A2", g.Cell(0, 2), 0, 0, 0);
  t.AssignAccounts(a1);
  t.AssignAccounts(a2);
  for (TCenterType type : {ctZipCentroids, ctArea, ctAccountCentroid, ctData}) {
    const TCentre c = CentreOf(t, type);
    EXPECT_DOUBLE_EQ(c.lon, -78.5) << type;
    EXPECT_DOUBLE_EQ(c.lat, 35.5) << type;
  }
  EXPECT_EQ(CentreOf(t, ctPeople).lat, 0);

  // Zip codes, no accounts: account centroid falls back to the area centre.
  TTerritory z("Z", 2, 1);
  z.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  const TCentre area = CentreOf(z, ctArea);
  const double a0 = g.Cell(0, 0)->Area(), a1a = g.Cell(0, 1)->Area();
  EXPECT_DOUBLE_EQ(area.lon, (-79.5 * a0 + -78.5 * a1a) / (a0 + a1a));
  const TCentre accounts = CentreOf(z, ctAccountCentroid);
  EXPECT_DOUBLE_EQ(accounts.lon, area.lon);
  EXPECT_DOUBLE_EQ(accounts.lat, area.lat);
  // ctData with an all-zero column: the area centre.
  z.SetCenterIndex(5);
  const TCentre data = CentreOf(z, ctData);
  EXPECT_DOUBLE_EQ(data.lon, area.lon);
  // ctData weighted by column 0 (values 1 and 2).
  z.SetCenterIndex(0);
  EXPECT_DOUBLE_EQ(CentreOf(z, ctData).lon, (-79.5 * 1 + -78.5 * 2) / 3);
  EXPECT_DOUBLE_EQ(CentreOf(z, ctZipCentroids).lon, -79);

  // Area over point zip codes only: the mean of their locations.
  TTerritory p("P", 2, 1);
  p.AssignZips(ZipSet({g.AddPoint("P1", -80, 36, 0), g.AddPoint("P2", -82, 37, 0)}), false);
  const TCentre points = CentreOf(p, ctArea);
  EXPECT_DOUBLE_EQ(points.lon, -81);
  EXPECT_DOUBLE_EQ(points.lat, 36.5);
}

TEST(TerritoryCenter, TerritoryAndDistrictTypesKeepTheLastCentre)
{
  TTerritoryGrid g(1, 2);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  const TCentre before = CentreOf(t, ctZipCentroids);
  for (TCenterType type : {ctTerritories, ctDistricts}) {
    t.AssignZips(ZipSet({g.Cell(0, 1)}), false);  // invalidates the cache
    const TCentre c = CentreOf(t, type);
    EXPECT_EQ(c.lat, before.lat);
    EXPECT_EQ(c.lon, before.lon);
    EXPECT_TRUE(t.ValidCenter());
    t.UnassignZip(g.Cell(0, 1), false);
  }
}

TEST(TerritoryCenter, LargestGroup)
{
  // Groups: {0,0},{0,1} on the left and {0,4} alone on the right.
  TTerritoryGrid g(1, 5);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.Cell(0, 4), g.Cell(0, 0), g.Cell(0, 1)}), false);
  t.SetCenterLargestArea(true);
  EXPECT_DOUBLE_EQ(CentreOf(t, ctZipCentroids).lon, -79);  // more zip codes
  EXPECT_LT(CentreOf(t, ctArea).lon, -78);                 // larger area
  // ctData: the right cell (value 5) against 1 + 2, then an account of 10
  // hosted on the left decides for the left group.
  t.SetCenterIndex(0);
  EXPECT_DOUBLE_EQ(CentreOf(t, ctData).lon, -75.5);
  TAccount* a = g.AddAccount("A", g.Cell(0, 0), 0, 10);
  t.AssignAccounts(a);
  EXPECT_LT(CentreOf(t, ctData).lon, -78);
  // An account whose host lies outside counts for nothing.
  TAccount* far = g.AddAccount("F", g.Cell(0, 3), 0, 1000);
  t.AssignAccounts(far);
  EXPECT_LT(CentreOf(t, ctData).lon, -78);
  // The account centroid ignores the grouping.
  const TCentre accounts = CentreOf(t, ctAccountCentroid);
  EXPECT_DOUBLE_EQ(accounts.lon, (-79.5 + -76.5) / 2);

  // Equal totals: the group of the earlier first zip code.
  t.UnassignZips(t.Zipcodes(), false);
  TTerritory e("E", 2, 1);
  e.AssignZips(ZipSet({g.Cell(0, 2), g.Cell(0, 4)}), false);
  e.SetCenterLargestArea(true);
  EXPECT_DOUBLE_EQ(CentreOf(e, ctZipCentroids).lon, -77.5);
}

TEST(TerritoryCenter, CenterZipcode)
{
  TTerritoryGrid g(1, 3);
  TTerritory t("T", 2, 1);
  // The centre lies in cell 1 while the location of a point unit lies nearer.
  TZipcode* p = g.AddPoint("P", -78.5, 35.6, 0);
  t.AssignZips(ZipSet({g.Cell(0, 0), p, g.Cell(0, 1), g.Cell(0, 2)}), false);
  t.SetCenterType(ctZipCentroids);
  EXPECT_EQ(t.Center(), g.Cell(0, 1));

  // Without zip codes the handler answers.
  TTerritory a("A", 2, 1);
  TAccount* x = g.AddAccount("X", g.Cell(0, 2), 0, 0);
  a.AssignAccounts(x);
  EXPECT_EQ(a.Center(), nullptr);
  a.SetOnGetClosestZipcode([&](TTerritory* sender, double lon, double lat) {
    EXPECT_EQ(sender, &a);
    EXPECT_DOUBLE_EQ(lon, -77.5);
    EXPECT_DOUBLE_EQ(lat, 35.5);
    return g.Cell(0, 2);
  });
  EXPECT_EQ(a.Center(), g.Cell(0, 2));
}

TEST(TerritoryCenter, AccountCenter)
{
  TTerritoryGrid g(1, 3);
  TTerritory t("T", 2, 1);
  double lon = 1, lat = 1;
  t.FindAccountCenter(-1, lon, lat);
  EXPECT_EQ(lon, 0);
  EXPECT_EQ(lat, 0);
  t.AssignAccounts(g.AddAccount("A", g.Cell(0, 0), 0, 1));
  t.AssignAccounts(g.AddAccount("B", g.Cell(0, 2), 0, 3));
  t.FindAccountCenter(-1, lon, lat);
  EXPECT_DOUBLE_EQ(lon, -78.5);
  t.FindAccountCenter(0, lon, lat);
  EXPECT_DOUBLE_EQ(lon, (-79.5 + 3 * -77.5) / 4);
  t.FindAccountCenter(1, lon, lat);  // all zero
  EXPECT_EQ(lon, 0);
}

TEST(GeoCenter, DefaultsAndJson)
{
  TGeoCenter c;
  EXPECT_EQ(c.CenterType(), ctZipCentroids);
  EXPECT_EQ(c.DefaultType(), ctZipCentroids);
  EXPECT_EQ(c.FillColor(), RGBColor(204, 0, 0));
  EXPECT_EQ(c.LegendText(), QStringLiteral("Shape Center"));
  TJsonWriter w(false);
  c.WriteProperties(w);
  EXPECT_EQ(w.Text(),
            QByteArray(R"({"Center Type":"ctZipCentroids","Center Shape":"csStar","Center Index":-1,)"
                       R"("Largest Contiguous Area":false,"Visible At":10,"Maximum At":1500,"Maximum Size":128,)"
                       R"("Minimum Size":16,"Fill Color":{"Red":204,"Green":0,"Blue":0},)"
                       R"("Stroke Color":{"Red":255,"Green":255,"Blue":255},"Legend Text":"Shape Center"})"));

  TGeoCenter d;
  int fired = 0;
  d.SetOnChangeCriteria([&](TGeoCenter&) { ++fired; });
  d.SetCenterType(ctArea);
  d.SetShape(csDiamond);
  d.SetMaxAt(700);
  d.SetLargestContiguousArea(true);
  TJsonWriter w2(false);
  d.WriteProperties(w2);
  TGeoCenter e;
  e.SetOnChangeCriteria([&](TGeoCenter&) { ++fired; });
  e.ReadProperties(JsonParse(w2.Text()));
  EXPECT_EQ(fired, 2);  // reading fires nothing
  EXPECT_EQ(e.CenterType(), ctArea);
  EXPECT_EQ(e.Shape(), csDiamond);
  EXPECT_EQ(e.MaxAt(), 700);
  EXPECT_TRUE(e.LargestContiguousArea());

  // Unknown names, missing members.
  TGeoCenter f;
  f.SetDefaultType(ctTerritories);
  f.SetCenterType(ctData);
  f.ReadProperties(JsonParse(R"({"Center Shape":"csHexagon"})"));
  EXPECT_EQ(f.CenterType(), ctData);  // missing: kept
  EXPECT_EQ(f.Shape(), csStar);
  EXPECT_EQ(f.FillColor(), clBlack);
  EXPECT_TRUE(f.LegendText().isEmpty());
  f.ReadProperties(JsonParse(R"({"Center Type":"ctNowhere"})"));
  EXPECT_EQ(f.CenterType(), ctTerritories);
}

TEST(GeoCenter, ConfigureData)
{
  TGeoCenter c;
  int fired = 0;
  c.SetOnChangeCriteria([&](TGeoCenter&) { ++fired; });
  c.ConfigureData({0, 1});
  EXPECT_EQ(fired, 0);  // not a data centre
  c.SetCenterType(ctData);
  c.SetCenterIndex(2);
  fired = 0;
  c.ConfigureData({-1, 2, 0});
  EXPECT_EQ(c.CenterIndex(), 1);
  EXPECT_EQ(fired, 1);
  c.ConfigureData({0, -1});
  EXPECT_EQ(c.CenterType(), ctZipCentroids);
  EXPECT_EQ(c.CenterIndex(), -1);
  EXPECT_EQ(fired, 2);
}
