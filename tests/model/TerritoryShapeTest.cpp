/*
 * Checks the geometry that a territory derives from its zip codes: the merged shape and its
 * centre, contiguity, convex hull, compactness, neighbours and point tests. Territories are filled
 * from a grid of adjoining cells or from point units that have a location but no polygon.
 * Assigning zip codes updates the shape step by step, while CreateShape builds it anew, and both
 * ways must agree. Empty and point-only territories fix the fallback answers, such as -1 for a
 * missing edge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TerritoryGrid.h"
#include "geometry/Projection.h"

TEST(TerritoryShape, EmptyTerritory)
{
  TTerritory t("T", 2, 1);
  EXPECT_TRUE(t.IsContiguous());
  EXPECT_EQ(t.PartsCount(), 0);
  EXPECT_EQ(t.Compactness(), 0);
  EXPECT_FALSE(t.HasEnoughZips());
  // -1 means there is no boundary to measure to; 0 would be read as a point lying on the edge.
  EXPECT_EQ(t.EdgeToPoint(-80, 35), -1);
  EXPECT_EQ(t.ConvexHull().PointCount(), 0);
  t.CreateShape();
  EXPECT_EQ(t.Shape()->Count(), 0);
  EXPECT_EQ(t.Shape()->Center().Latitude(), 0);
  EXPECT_EQ(t.Shape()->Center().Longitude(), 0);
  EXPECT_FALSE(t.InTerritory(0, 0));
  EXPECT_FALSE(t.InRadius(TGeoPoint(0, 0), 1));
}

TEST(TerritoryShape, PointZipsOnly)
{
  TTerritoryGrid g(0, 0);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.AddPoint("P1", -80, 35, 1), g.AddPoint("P2", -78, 36, 1)}), false);
  t.CreateShape();
  EXPECT_EQ(t.Shape()->Count(), 0);
  // Without polygons the centre comes from the locations: halfway between -80 and -78 is -79, and
  // halfway between 35 and 36 is 35.5.
  EXPECT_DOUBLE_EQ(t.Shape()->Center().Longitude(), -79);
  EXPECT_DOUBLE_EQ(t.Shape()->Center().Latitude(), 35.5);
  EXPECT_EQ(t.EdgeToPoint(-79, 35.5), -1);
  EXPECT_FALSE(t.InTerritory(-79, 35.5));
  EXPECT_FALSE(t.HasEnoughZips());
}

TEST(TerritoryShape, CreateShapeMatchesTheIncrementalShape)
{
  TTerritoryGrid g(4, 4);
  TTerritory t("T", 2, 1);
  TTerritoryZips ring;
  // Takes the 12 border cells of the 4 by 4 grid and leaves a hole of 2 by 2 cells in the middle.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (r == 0 || c == 0 || r == 3 || c == 3)
        ring.Add(g.Cell(r, c));
  t.AssignZips(ring, false);
  const double area = t.Area();
  const int parts = t.Shape()->Count();
  // Kept for its address alone. It is not dereferenced after CreateShape, which puts another
  // object in its place.
  const TGeoShape* before = t.Shape();
  t.CreateShape();
  EXPECT_NE(t.Shape(), before);  // a new shape object
  EXPECT_NEAR(t.Area(), area, 1e-9 * area);
  EXPECT_EQ(t.Shape()->Count(), parts);
  EXPECT_EQ(parts, 2);  // the outline and the hole in the middle
  EXPECT_TRUE(t.InTerritory(-79.5, 35.5));
  EXPECT_FALSE(t.InTerritory(-78, 37));  // in the hole
  t.RemoveGeography();
  EXPECT_EQ(t.Shape()->Count(), 0);
  EXPECT_EQ(t.Zipcodes().Count(), 12);
}

TEST(TerritoryShape, TwoGroups)
{
  TTerritoryGrid g(1, 5);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1), g.Cell(0, 4)}), false);
  TGeoBox box;
  EXPECT_FALSE(t.IsContiguous(&box));
  EXPECT_EQ(t.PartsCount(), 2);
  // The smaller group (one cell) with 3% margins.
  const TGeoBox& cell = g.Cell(0, 4)->Shape()->Box();
  EXPECT_NEAR(box.Minimum().Longitude(), cell.Minimum().Longitude() - 0.03, 1e-9);
  EXPECT_NEAR(box.Maximum().Longitude(), cell.Maximum().Longitude() + 0.03, 1e-9);
  EXPECT_NEAR(box.Height(), cell.Height() * 1.06, 1e-9);
  // The contiguity check leaves a group mark in the Tag of the zip codes: equal within a connected
  // group, different between groups.
  EXPECT_NE(g.Cell(0, 0)->Tag(), g.Cell(0, 4)->Tag());
  EXPECT_EQ(g.Cell(0, 0)->Tag(), g.Cell(0, 1)->Tag());

  // A single point unit as the smaller group: widened by 0.1 degree.
  TTerritory p("P", 2, 1);
  // A single point has a box of zero size, so a 3% margin would add nothing to it.
  p.AssignZips(ZipSet({g.Cell(0, 2), g.AddPoint("X", -70, 40, 0)}), false);
  EXPECT_FALSE(p.IsContiguous(&box));
  EXPECT_NEAR(box.Minimum().Longitude(), -70.1, 1e-9);
  EXPECT_NEAR(box.Maximum().Latitude(), 40.1, 1e-9);

  // Joined: contiguous, and the cached answer is recomputed when a box is
  // asked for.
  t.AssignZips(ZipSet({g.Cell(0, 3)}), false);
  EXPECT_FALSE(t.IsContiguous());  // cell 2 belongs to P
  p.UnassignZip(g.Cell(0, 2), false);
  t.AssignZips(ZipSet({g.Cell(0, 2)}), false);
  // Once there is a single group, the box covers the whole territory, again with 3% on each side,
  // hence the factor 1.06.
  EXPECT_TRUE(t.IsContiguous(&box));
  EXPECT_EQ(t.PartsCount(), 1);
  EXPECT_NEAR(box.Width(), t.Shape()->Box().Width() * 1.06, 1e-9);
}

TEST(TerritoryShape, HullAndCompactness)
{
  TTerritoryGrid g(3, 3);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.Cell(1, 1)}), false);
  // One cell gives one centre, so the hull has no perimeter. Compactness must then be 0, not the
  // result of dividing by zero.
  EXPECT_EQ(t.ConvexHull().Perimiter(), 0);
  EXPECT_EQ(t.Compactness(), 0);
  TTerritoryZips all;
  for (TZipcode* z : g.All())
    all.TryAdd(z);
  t.AssignZips(all, false);
  // The hull of the nine centres is the square through the corner centres,
  // clockwise (positive area).
  const TGeoPart& hull = t.ConvexHull();
  // Four corners plus the first one repeated to close the ring; centres along the sides are not
  // hull points.
  EXPECT_EQ(hull.PointCount(), 5);
  EXPECT_GT(hull.Area(), 0);
  EXPECT_TRUE(hull.Closed());
  const double c = t.Compactness();
  EXPECT_GT(c, 0);
  EXPECT_LE(c, 1);
  // The measure is 4 pi times area over perimeter squared. The area covers whole cells while the
  // hull runs through their centres, so the ratio can exceed 1 and is capped.
  EXPECT_EQ(c, std::min(1.0, 12.566370614359172 * t.Area() / (hull.Perimiter() * hull.Perimiter())));
  EXPECT_TRUE(t.HasEnoughZips());
}

TEST(TerritoryShape, NeighboursAndBorders)
{
  TTerritoryGrid g(2, 2);
  TTerritory a("A", 2, 1), b("B", 2, 1);
  a.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  TDictTerritoryValue dict;
  a.FindNeighbors(dict);
  EXPECT_EQ(dict.Count(), 0);  // only unassigned ground around
  b.AssignZips(ZipSet({g.Cell(1, 0)}), false);
  // Border lengths are set by hand to tell the links apart: 2.5 leads to B, 1.5 stays inside A.
  // FindNeighbors must report just the first.
  g.Cell(0, 0)->Neighbors().GetNeighbor(g.Cell(1, 0))->SetBorder(2.5);
  g.Cell(0, 0)->Neighbors().GetNeighbor(g.Cell(0, 1))->SetBorder(1.5);
  a.FindNeighbors(dict);
  ASSERT_EQ(dict.Count(), 1);
  EXPECT_EQ(dict.Items()[0].first, &b);
  EXPECT_EQ(dict.Value(&b), 2.5);
  EXPECT_EQ(a.Border(&b), 2.5);
  EXPECT_EQ(a.Border(&a), 1.5);  // links between its own zip codes
}

TEST(TerritoryShape, PointTests)
{
  TTerritoryGrid g(1, 2);
  TTerritory t("T", 2, 1);
  t.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  EXPECT_TRUE(t.InTerritory(-79, 35.5));
  EXPECT_TRUE(t.InTerritory(TGeoPoint(-79.5, 35.2)));
  EXPECT_FALSE(t.InTerritory(-77.5, 35.5));
  // Just outside the shape but within the radius of its centre.
  const TGeoPoint centre = t.Shape()->Center();
  EXPECT_TRUE(t.InRadius(TGeoPoint(centre.Longitude(), 36.05), 1.0));
  EXPECT_FALSE(t.InRadius(TGeoPoint(centre.Longitude(), 36.05), 0.01));
  EXPECT_FALSE(t.InRadius(TGeoPoint(-70, 35.5), 1.0));  // beyond the box

  // EdgeToPoint: the nearest boundary vertex, in miles on true latitudes.
  struct TProbe {
    double lon, lat;
  };
  for (const TProbe p : {TProbe{-79.4, 35.3}, TProbe{-76, 38}, TProbe{-81, 35.9}, TProbe{-78.99, 36.5}}) {
    // Finds the expected vertex by trying them one by one. The nearest is chosen in plain map
    // coordinates, and only then is the distance taken on the globe, with both latitudes converted
    // back from Mercator. Comparing globe distances instead could pick another vertex.
    double best = 1e30, lat = 0, lon = 0;
    for (TZipcode* z : t.Zipcodes())
      for (const TGeoVertex& v : z->Shape()->Part(0).Vertices()) {
        const double d = std::hypot(v.fLongitude - p.lon, v.fLatitude - p.lat);
        if (d < best) {
          best = d;
          lat = v.fLatitude;
          lon = v.fLongitude;
        }
      }
    EXPECT_NEAR(t.EdgeToPoint(p.lon, p.lat),
                GreatCircleDistance(MercatorToLatitude(lat), lon, MercatorToLatitude(p.lat), p.lon, true), 1e-9)
        << p.lon << " " << p.lat;
  }
}
