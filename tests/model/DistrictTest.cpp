/*
 * Checks the district and region levels of an alignment against small grids of territories: sums,
 * shapes and centres, colours, deletion, and the JSON, binary and text forms. Territories link to
 * a district and districts to a region through setters that keep both sides, and a change low down
 * marks shapes and centres above it as stale until someone asks for them. Many cases therefore
 * read a shape or centre first, so that a flag seen later can only come from the change under
 * test. Territories, districts and regions mostly live in the grid's lists, while the sales
 * representatives belong to the test that creates them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "HierarchyFixture.h"
#include "model/ColorPalette.h"
#include "model/Person.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

TEST(District, EmptyDistrict)
{
  // This district stands alone, in no list, region or grid, so each value below is what it gives
  // with no territories to work from.
  TDistrict d("D");
  EXPECT_TRUE(d.DirtyShape());
  // The shape is built on demand: asking for it clears the dirty flag, and even an empty district
  // returns a usable object centred at (0, 0), not a null pointer.
  TGeoShape* shape = d.Shape();
  EXPECT_FALSE(d.DirtyShape());
  EXPECT_EQ(shape->Count(), 0);
  EXPECT_EQ(shape->Center().Latitude(), 0);
  EXPECT_EQ(shape->Center().Longitude(), 0);
  EXPECT_EQ(d.CenterLatitude(), 0);
  EXPECT_EQ(d.CenterLongitude(), 0);
  EXPECT_EQ(d.Center(), nullptr);
  // With no territories the state is none, although "all of them are locked" would also hold for
  // an empty set.
  EXPECT_EQ(d.Locked(), mltNone);
  EXPECT_EQ(d.Visible(), mltNone);
  EXPECT_EQ(d.TotalAccounts(), 0);
  EXPECT_EQ(d.Area(), 0);
  EXPECT_EQ(d.CenterType(), ctTerritories);
  // "Open" stands in for the name while no manager is set.
  EXPECT_EQ(d.ManagerName(), "Open");
  EXPECT_THROW(d.Integrity(), std::runtime_error);
  // The coordinates read as (0, 0), yet the point (0, 0) is not in radius: an empty district has
  // no real centre to measure from.
  EXPECT_FALSE(d.InRadius(TGeoPoint(0, 0), 1));
}

// A district of point units has no polygons, so its shape has a centre but a count of zero. Once
// one territory with polygons joins, that territory alone decides the shape.
TEST(District, PointUnitsOnlyGiveAPointShapeUntilAPolygonJoins)
{
  THierarchyGrid grid(4);
  grid.fGrid.AddPoint("P1", -79, 36, 0);
  grid.fGrid.AddPoint("P2", -77, 38, 0);
  // The 4 by 4 grid fills indices 0 to 15, so the two added points are units 16 and 17. Their mean
  // is (-79 + -77) / 2 = -78 for longitude and (36 + 38) / 2 = 37 for latitude.
  TTerritory* a = grid.AddTerritory("A", {16});
  TTerritory* b = grid.AddTerritory("B", {17});
  a->CreateShape();
  b->CreateShape();
  TDistrict* d = grid.AddDistrict("D", {a, b});
  const TGeoShape* shape = d->Shape();
  EXPECT_EQ(shape->Count(), 0);
  // The mean of the territories' shape centres (each a point territory's
  // own location).
  EXPECT_NEAR(shape->Center().Longitude(), -78, 1e-12);
  EXPECT_NEAR(shape->Center().Latitude(), 37, 1e-12);

  TTerritory* c = grid.AddTerritory("C", {0, 1});
  c->SetDistrict(d);
  EXPECT_TRUE(d->DirtyShape());
  shape = d->Shape();
  // The points at -79 and -77 no longer pull on the centre: count, area and centre longitude all
  // match C by itself.
  EXPECT_EQ(shape->Count(), 1);
  EXPECT_NEAR(shape->Area(), c->Area(), 1e-9);
  EXPECT_NEAR(shape->Center().Longitude(), c->Shape()->Center().Longitude(), 1e-9);
}

TEST(District, TerritoryChangesMarkShapesAndCentres)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1});
  TTerritory* b = grid.AddTerritory("B", {2, 3});
  TDistrict* d = grid.AddDistrict("D", {a});
  TRegion* r = grid.AddRegion("R", {d});
  // Brings both levels to a clean state between steps. Nothing here asks for the district's shape
  // directly; its flag is expected to clear while the region's shape and the centres are computed.
  // A failed ASSERT inside the lambda leaves only the lambda, so the test body would carry on.
  auto settle = [&] {
    r->Shape();
    d->CenterLatitude();
    r->CenterLatitude();
    ASSERT_FALSE(d->DirtyShape() || r->DirtyShape());
    ASSERT_TRUE(d->ValidCenter() && r->ValidCenter());
  };
  settle();
  // One call on the territory updates its link and the district's list, then makes the district
  // and the region above it stale.
  b->SetDistrict(d);
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{a, b}));
  EXPECT_TRUE(d->DirtyShape() && r->DirtyShape());
  EXPECT_FALSE(d->ValidCenter() || r->ValidCenter());
  settle();
  b->SetDistrict(d);
  EXPECT_FALSE(d->DirtyShape()) << "an unchanged district changes nothing";
  a->SetDistrict(nullptr);
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{b}));
  EXPECT_TRUE(d->DirtyShape() && r->DirtyShape());
  EXPECT_FALSE(d->ValidCenter() || r->ValidCenter());
  settle();
  // The centre type is the district's own setting, so its centre must be recomputed, while the
  // region keeps the one it has.
  d->SetCenterType(ctPeople);
  EXPECT_FALSE(d->ValidCenter());
  EXPECT_TRUE(r->ValidCenter()) << "the region's centre stays";
  // The territory's own zip codes changing reaches the district too.
  d->CenterLatitude();
  // The district's centre was made valid again just above. SetCenterType had already cleared it,
  // so without that step the check after AssignZips would pass whatever AssignZips did.
  TTerritoryZips one;
  one.TryAdd(grid.Cell(5));
  b->AssignZips(one, false);
  EXPECT_FALSE(d->ValidCenter());
  EXPECT_TRUE(d->DirtyShape());

  // LinkTerritory and the list's DeleteTerritory change the list side only.
  TTerritory* c = grid.AddTerritory("C", {8});
  // Unlike SetDistrict, these two calls let the sides disagree: C is listed while its own link is
  // null, and B drops off the list while still pointing at D. A caller that needs both sides in
  // step has to set the territory's link as well.
  d->LinkTerritory(c);
  EXPECT_EQ(c->District(), nullptr);
  EXPECT_EQ(d->TerritoryCount(), 2);
  grid.fDistricts.DeleteTerritory(b);
  EXPECT_EQ(b->District(), d);
  EXPECT_EQ(d->Territory(), (TSimpleTerritoryList{c}));
}

TEST(District, SumsStatesAndAssignments)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1}, 2);
  TTerritory* b = grid.AddTerritory("B", {2}, 2);
  // Segment 1 holds 3 + 4 = 7 accounts and segment 0 holds 1, from B. Asking for segments 1, 1 and
  // 0 therefore gives 7 + 7 + 1 = 15. The territories have two segments, so index 2 is out of
  // range.
  a->SetData(1, 5);
  b->SetData(1, 2.5);
  a->SetSegmentCount(1, 3);
  b->SetSegmentCount(1, 4);
  b->SetSegmentCount(0, 1);
  TDistrict* d = grid.AddDistrict("D", {a, b});
  EXPECT_EQ(d->GetData(1), 7.5);
  EXPECT_EQ(d->GetSegmentCount(1), 7);
  EXPECT_THROW(d->GetSegmentCount(2), std::out_of_range);
  EXPECT_NEAR(d->Area(), a->Area() + b->Area(), 1e-12);
  EXPECT_EQ(grid.fDistricts.TotalVisibleAccounts({1, 1, 0}), 15) << "a repeated segment counts again";
  EXPECT_EQ(grid.fDistricts.TotalData(1), 7.5);

  struct TCase {
    bool fLockA, fLockB;
    TManagementLevelToggleState fState;
  };
  // The district's state is derived from its territories: neither locked gives none, one of two
  // gives some, both give all.
  for (const TCase& c : {TCase{false, false, mltNone}, TCase{true, false, mltSome}, TCase{true, true, mltAll}}) {
    a->SetLocked(c.fLockA);
    b->SetLocked(c.fLockB);
    EXPECT_EQ(d->Locked(), c.fState);
  }
  a->SetLocked(true);
  b->SetLocked(false);
  // "Some" does not say which territories to lock, so setting it leaves each one as it was; only
  // none and all are passed down.
  d->SetLocked(mltSome);
  EXPECT_TRUE(a->Locked());
  EXPECT_FALSE(b->Locked());
  d->SetLocked(mltAll);
  EXPECT_TRUE(a->Locked() && b->Locked());
  // Cleared first, so that the dirty flag seen afterwards can only come from SetVisible.
  a->SetDirty(false);
  d->SetVisible(mltNone);
  EXPECT_EQ(d->Visible(), mltNone);
  EXPECT_TRUE(a->Dirty()) << "visibility goes through the territory's setter";

  // Same manager (none) and the same territories in another order.
  TDistrict other("O");
  // LinkTerritory is used because SetDistrict would move the territories out of D and leave
  // nothing to compare with.
  other.LinkTerritory(b);
  other.LinkTerritory(a);
  EXPECT_TRUE(d->SameAssignments(other));
  other.RemoveTerritory(a);
  EXPECT_FALSE(d->SameAssignments(other));
}

TEST(District, ListAggregatesAndNewIDs)
{
  THierarchyGrid grid(4);
  TDistrictList& list = grid.fDistricts;
  // An empty list still answers: the first number is free, the average is 0 with no division by
  // zero, and all checked and none checked are both true because no district contradicts either.
  EXPECT_EQ(list.GetNewID(), "District 1");
  EXPECT_EQ(list.AverageCompactness(), 0);
  EXPECT_TRUE(list.AllChecked());
  EXPECT_TRUE(list.NoneChecked());
  EXPECT_EQ(list.Locked(), mltNone);
  TTerritory* a = grid.AddTerritory("A", {0});
  TTerritory* b = grid.AddTerritory("B", {1});
  grid.AddDistrict("District 1", {a});
  grid.AddDistrict("District 3", {b});
  grid.AddDistrict("District 4", {});
  // The lowest free number is taken, not the count plus one: with 1, 3 and 4 in use the result is
  // 2, whereas 3 + 1 would repeat an existing ID.
  EXPECT_EQ(list.GetNewID(), "District 2");
  a->SetLocked(true);
  EXPECT_EQ(list.Locked(), mltSome);
  EXPECT_EQ(list.TotalLocked(), 1);
  b->SetLocked(true);
  // District 4 has no territories and reports none by itself; counting it would keep the list at
  // some for ever.
  EXPECT_EQ(list.Locked(), mltAll) << "a district without territories is not counted";
  EXPECT_EQ(list.EmptyCount(), 1);
  EXPECT_EQ(list.UnassignedCount(), 3);
  EXPECT_EQ(list.TotalTerritories(), 2);
  EXPECT_NEAR(list.TotalArea(), a->Area() + b->Area(), 1e-9);
  // Three districts have indices 0 to 2, so 3 is the first one outside.
  EXPECT_THROW(list.GetDistrict(3), std::out_of_range);
  EXPECT_THROW(list.Integrity(), std::runtime_error);
}

TEST(District, NewColoursFromThePalette)
{
  TDistrictList list(true);
  TRegionList regions;
  const TColorPalette& palette = *list.ColorPalettes().Current();
  // Entries 1 and 2 are read below, so the palette needs at least three colours.
  ASSERT_GT(palette.Count(), 2);
  TDistrict* d1 = new TDistrict("D1");
  list.Add(d1, true);
  EXPECT_EQ(d1->Color(), palette.GetColor(1)) << "the first district gets the second colour";
  EXPECT_EQ(d1->TextColor(), TextColorForFill(d1->Color()));
  TDistrict* d2 = new TDistrict("D2");
  // Colours follow the order of joining, not the position: D2 goes in front of D1 but takes the
  // next palette entry, 2. The indices are renumbered, so D1 moves from 0 to 1.
  list.Insert(d2, 0);
  EXPECT_EQ(d2->Color(), palette.GetColor(2));
  EXPECT_EQ(d2->Index(), 0);
  EXPECT_EQ(d1->Index(), 1);
  auto r = std::make_unique<TRegion>("R");
  TRegion* raw = r.get();
  // A region has no colour until it joins a list with the flag set. The region list steps through
  // its own palettes, so it starts at entry 1 even though the district list has already used two.
  EXPECT_EQ(raw->Color(), clNone);
  regions.Add(std::move(r), true);
  EXPECT_EQ(raw->Color(), regions.ColorPalettes().Current()->GetColor(1));
}

TEST(District, NeighbourColours)
{
  THierarchyGrid grid(4);
  // With rook neighbours on a 4 by 4 grid, cell 0 touches 1 and 4, and cell 5 touches the same
  // two. DA (cells 0 and 4) thus borders both DB and the loose territory.
  TTerritory* a = grid.AddTerritory("A", {0});
  TTerritory* a2 = grid.AddTerritory("A2", {4});
  TTerritory* b = grid.AddTerritory("B", {1});
  TTerritory* loose = grid.AddTerritory("Loose", {5});
  TDistrict* da = grid.AddDistrict("DA", {a, a2});
  TDistrict* db = grid.AddDistrict("DB", {b});
  da->SetColor(RGBColor(1, 2, 3));
  db->SetColor(RGBColor(9, 9, 9));
  loose->SetColor(RGBColor(1, 2, 3));
  EXPECT_FALSE(grid.fDistricts.IsNeigborColor(*da)) << "own territories and territories without a district";
  db->SetColor(RGBColor(1, 2, 3));
  EXPECT_TRUE(grid.fDistricts.IsNeigborColor(*da));
  EXPECT_TRUE(grid.fDistricts.IsNeigborColor(*db));

  // Regions: a bordering district of another region with the same colour.
  TRegion* ra = grid.AddRegion("RA", {da});
  TRegion* rb = grid.AddRegion("RB", {});
  // Equal colours alone are no clash: RB has no districts yet and so borders nothing. It becomes a
  // neighbour when DB, which borders DA, joins it.
  ra->SetColor(RGBColor(5, 5, 5));
  rb->SetColor(RGBColor(5, 5, 5));
  EXPECT_FALSE(grid.fRegions.IsNeigborColor(*ra));
  db->SetRegion(rb);
  EXPECT_TRUE(grid.fRegions.IsNeigborColor(*ra));
  // A palette whose every colour clashes: as many tries as colours.
  TColorPalette& palette = *grid.fRegions.ColorPalettes().Current();
  while (palette.Count() > 0)
    palette.Delete(0);
  palette.Add(RGBColor(5, 5, 5));
  palette.Add(RGBColor(5, 5, 5));
  palette.Reset();
  // Both entries equal RB's colour, so no choice avoids the clash. The search must still end, and
  // it leaves a clashing colour in place.
  grid.fRegions.SetRegionColor(*ra);
  EXPECT_EQ(ra->Color(), RGBColor(5, 5, 5));
  palette.Add(RGBColor(7, 7, 7));
  palette.Reset();
  // With one free entry in the palette, the search passes over the clashing ones and settles on
  // it.
  grid.fRegions.SetRegionColor(*ra);
  EXPECT_EQ(ra->Color(), RGBColor(7, 7, 7));
}

TEST(District, DeletingDetachesTheOtherLevels)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0});
  TTerritory* b = grid.AddTerritory("B", {1});
  TDistrict* d = grid.AddDistrict("D", {a, b});
  TDistrict* e = grid.AddDistrict("E", {});
  TRegion* r = grid.AddRegion("R", {d, e});
  // Building the shape clears the region's dirty flag, so the flag checked after the deletion
  // comes from losing D.
  r->Shape();
  grid.fDistricts.Delete(d);
  EXPECT_EQ(a->District(), nullptr);
  EXPECT_EQ(b->District(), nullptr);
  EXPECT_EQ(r->Districts(), (std::vector<TDistrict*>{e}));
  EXPECT_TRUE(r->DirtyShape());
  EXPECT_EQ(grid.fDistricts.Count(), 1);
  // The districts behind the deleted one move up: E goes from 1 to 0.
  EXPECT_EQ(e->Index(), 0);
  grid.fRegions.Delete(0);
  EXPECT_EQ(e->Region(), nullptr);
  EXPECT_EQ(grid.fRegions.Count(), 0);
  EXPECT_THROW(grid.fRegions.Delete(0), std::out_of_range);
  // The outsider shares the deleted district's ID and claims index 0, which E now holds. Delete
  // has to compare the object itself; trusting the index would remove E.
  TDistrict outsider("D");
  outsider.SetIndex(0);
  EXPECT_THROW(grid.fDistricts.Delete(&outsider), std::out_of_range) << "not a member";
  EXPECT_EQ(grid.fDistricts.Find("E"), e);
}

TEST(District, JsonSectionsReadByPython)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0});
  TTerritory* b = grid.AddTerritory("B", {1});
  // Listed as B then A on purpose: the order of joining must survive writing and reading. The name
  // also differs from the ID, which shows that the region refers to its districts by ID.
  TDistrict* d = grid.AddDistrict("D", {b, a});
  d->SetName("Down");
  grid.AddDistrict("E", {});
  TRegion* r = grid.AddRegion("R", {d});
  r->SetLabelInPart(2);

  // QJsonObject keeps its keys sorted and so cannot show the order in which they were written; the
  // "__keys__" entries carry that order for the comparisons.
  const QJsonObject districts = PeerKeyOrder(JsonText(grid.fDistricts));
  EXPECT_EQ(Strings(districts["__keys__"]), (QStringList{"District Name", "Plural of District Name", "Color Palette",
                                                         "Column Widths", "District Center Criteria", "District List"}));
  EXPECT_EQ(Strings(districts["Column Widths"].toObject()["__keys__"]),
            (QStringList{"ID", "Name", "Manager", "Territory Count"}));
  const QJsonObject criteria = districts["District Center Criteria"].toObject();
  EXPECT_EQ(criteria["Center Type"].toString(), "ctTerritories");
  EXPECT_EQ(criteria["Visible At"].toInt(), 5);
  EXPECT_EQ(criteria["Maximum Size"].toInt(), 192);
  EXPECT_EQ(criteria["Legend Text"].toString(), "District Centers");
  EXPECT_EQ(criteria["Fill Color"].toObject()["Green"].toInt(), 255);
  const QJsonArray list = districts["District List"].toArray();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(Strings(list[0].toObject()["__keys__"]),
            (QStringList{"Name", "Unique ID", "Color", "Text Color", "Label In Part", "Assigned Territories"}));
  EXPECT_EQ(list[0].toObject()["Name"].toString(), "Down");
  EXPECT_EQ(Strings(list[0].toObject()["Assigned Territories"]), (QStringList{"B", "A"}));
  EXPECT_EQ(list[1].toObject()["Assigned Territories"].toArray().size(), 0);

  const QJsonObject regions = PeerKeyOrder(JsonText(grid.fRegions));
  EXPECT_EQ(Strings(regions["__keys__"]), (QStringList{"Region Name", "Plural of Region Name", "Color Palette",
                                                       "Column Widths", "Region Center Criteria", "Region List"}));
  EXPECT_EQ(Strings(regions["Column Widths"].toObject()["__keys__"]),
            (QStringList{"ID", "Name", "Manager", "Territory Count", "District Count"}));
  EXPECT_EQ(regions["Region Center Criteria"].toObject()["Maximum Size"].toInt(), 256);
  EXPECT_EQ(regions["Region Center Criteria"].toObject()["Center Type"].toString(), "ctDistricts");
  const QJsonObject region = regions["Region List"].toArray()[0].toObject();
  EXPECT_EQ(Strings(region["__keys__"]),
            (QStringList{"Name", "Unique ID", "Color", "Text Color", "Label In Part", "Assigned Districts"}));
  EXPECT_EQ(Strings(region["Assigned Districts"]), (QStringList{"D"}));
  EXPECT_EQ(region["Label In Part"].toInt(), 2);

  // Read back into a fresh alignment over the same grid: districts before
  // regions, unknown IDs and other kinds skipped.
  THierarchyGrid other(4);
  other.AddTerritory("A", {0});
  other.AddTerritory("B", {1});
  QByteArray districtText = JsonText(grid.fDistricts);
  // The number and the unknown ID sit between two good entries, so A is found only if reading goes
  // on after a skipped one. The replacement needs this exact compact spelling; without a match it
  // changes nothing and the skipping goes untested.
  districtText.replace("\"Assigned Territories\":[\"B\",\"A\"]", "\"Assigned Territories\":[\"B\",7,\"Nowhere\",\"A\"]");
  const TJsonDocument dDoc = JsonParse(districtText);
  other.fDistricts.ReadProperties(dDoc, other.fTerritories.Lookup());
  QByteArray regionText = JsonText(grid.fRegions);
  regionText.replace("\"Assigned Districts\":[\"D\"]", "\"Assigned Districts\":[\"Gone\",\"D\"]");
  const TJsonDocument rDoc = JsonParse(regionText);
  // Regions find their districts through the lookup of the list just read, which is why the
  // districts have to be loaded first.
  other.fRegions.ReadProperties(rDoc, other.fDistricts.Lookup());
  ASSERT_EQ(other.fDistricts.Count(), 2);
  TDistrict* down = other.fDistricts.Find("D");
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->Name(), "Down");
  EXPECT_EQ(down->TerritoryCount(), 2);
  EXPECT_EQ(down->Territory()[0]->ID(), "B");
  EXPECT_EQ(down->Color(), d->Color());
  ASSERT_EQ(other.fRegions.Count(), 1);
  EXPECT_EQ(down->Region(), other.fRegions.Region(0));
  EXPECT_EQ(other.fRegions.Region(0)->LabelInPart(), 2);
  EXPECT_EQ(other.fDistricts.Centers().LegendText(), "District Centers");
}

TEST(District, SectionWithoutWordsAndPalette)
{
  TDistrictList list(true);
  const QString first = list.ColorPalettes().Palette(0)->Name();
  // Moves away from the first palette so that the return to it can be seen. With a single palette,
  // the last check holds either way.
  if (list.ColorPalettes().Count() > 1)
    list.SetColorPaletteName(list.ColorPalettes().Palette(1)->Name());
  const TJsonDocument doc = JsonParse("{}");
  list.ReadProperties(doc, {});
  // A missing name does not keep the old word: it becomes empty, and the legend, made of that word
  // plus " Centers", is left with its second half.
  EXPECT_EQ(list.DistrictName(), "");
  EXPECT_EQ(list.Centers().LegendText(), " Centers");
  EXPECT_EQ(list.ColorPaletteName(), first);
}

TEST(District, BasicForms)
{
  TDistrict d("D1");
  d.SetName("North");
  d.SetColor(RGBColor(10, 200, 30));
  d.SetTextColor(RGBColor(1, 2, 3));
  d.SetLabelInPart(3);
  TJsonWriter writer(false);
  d.WriteBasicProperties(writer);
  EXPECT_EQ(writer.Text(), QByteArray(R"({"Name":"North","Unique ID":"D1","Color":{"Red":10,"Green":200,"Blue":30},)"
                                      R"("Text Color":{"Red":1,"Green":2,"Blue":3},"Label In Part":3})"));
  // A region reads text written by a district: both levels share this basic form, and the ID in
  // the text replaces the one given at construction.
  TRegion r("");
  const TJsonDocument doc = JsonParse(writer.Text());
  r.ReadBasicProperties(doc);
  EXPECT_EQ(r.ID(), "D1");
  EXPECT_EQ(r.Name(), "North");
  EXPECT_EQ(r.Color(), RGBColor(10, 200, 30));
  EXPECT_EQ(r.TextColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(r.LabelInPart(), 3);
  const TJsonDocument empty = JsonParse("{}");
  // Missing keys are not treated alike: the name is emptied and the colour turns black, but the
  // label part keeps its 3. Reading into a used object is therefore not a full reset.
  r.ReadBasicProperties(empty);
  EXPECT_EQ(r.Name(), "");
  EXPECT_EQ(r.Color(), clBlack);
  EXPECT_EQ(r.LabelInPart(), 3);
}

TEST(District, LegacySection)
{
  THierarchyGrid grid(4);
  TDistrictList& list = grid.fDistricts;
  list.SetDistrictName("Area");
  list.SetDistrictNamePlural("Areas");
  list.ColumnWidth().SetManager(55);
  for (int i = 0; i < 3; ++i)
    list.Add(std::make_unique<TDistrict>(QString("Area %1").arg(i + 1)), true);
  list.District(1)->SetLabelInPart(4);
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  list.Put(writer);

  TDistrictList read(true);
  // A different word is set beforehand to show what reading replaces: the names come from the
  // stream, while the legend text still says "Zone".
  read.SetDistrictName("Zone");
  TBinaryReader reader(bytes);
  read.Get(reader);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.DistrictName(), "Area");
  EXPECT_EQ(read.DistrictNamePlural(), "Areas");
  EXPECT_EQ(read.Centers().LegendText(), "Zone Centers") << "the legend keeps the word before";
  EXPECT_EQ(read.ColumnWidth().Manager(), 55);
  for (int i = 0; i < 3; ++i) {
    // The ID read back is compared with the written district's name, not with its ID.
    EXPECT_EQ(read.District(i)->ID(), list.District(i)->Name());
    EXPECT_EQ(read.District(i)->Color(), list.District(i)->Color());
    EXPECT_EQ(read.District(i)->Index(), i);
  }
  EXPECT_EQ(read.District(1)->LabelInPart(), 4);
  // Three bytes are missing at the end, and a cut section must raise an error instead of passing
  // as a shorter list.
  TBinaryReader cut(bytes.left(bytes.size() - 3));
  TDistrictList broken(true);
  EXPECT_THROW(broken.Get(cut), EStreamError);

  QTemporaryDir dir;
  TTerritory* t = grid.AddTerritory("T", {0});
  t->SetDistrict(list.District(0));
  ASSERT_TRUE(list.Write(dir.filePath("d.txt")));
  QFile f(dir.filePath("d.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // One line per district, with its territories after a tab; a district without territories gets
  // no trailing tab.
  EXPECT_EQ(f.readAll(), QByteArray("Area 1\tT\nArea 2\nArea 3\n"));
}

TEST(Region, TheLinkKeptFromBothSides)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0});
  TDistrict* d = grid.AddDistrict("D", {a});
  TDistrict* e = grid.AddDistrict("E", {});
  TRegion* ra = grid.AddRegion("RA", {d, e});
  TRegion* rb = grid.AddRegion("RB", {});
  // Shapes and centres of both regions are settled first, since the move below has to make the
  // losing and the gaining region stale.
  ra->Shape();
  rb->Shape();
  ra->CenterLatitude();
  rb->CenterLatitude();

  d->SetRegion(rb);
  EXPECT_EQ(ra->Districts(), (std::vector<TDistrict*>{e}));
  EXPECT_EQ(rb->Districts(), (std::vector<TDistrict*>{d}));
  EXPECT_TRUE(ra->DirtyShape() && rb->DirtyShape());
  EXPECT_FALSE(ra->ValidCenter() || rb->ValidCenter());

  // Adding from the region's side does the same work as SetRegion: D leaves RB and is appended to
  // RA, behind E, although it was first in the original order.
  ra->AddDistrict(d);
  EXPECT_EQ(d->Region(), ra);
  EXPECT_EQ(ra->Districts(), (std::vector<TDistrict*>{e, d})) << "at the end, once";
  EXPECT_TRUE(rb->Districts().empty());
  // The result tells whether the district was a member, so removing it a second time returns false
  // and does no harm.
  EXPECT_TRUE(ra->RemoveDistrict(e));
  EXPECT_EQ(e->Region(), nullptr);
  EXPECT_FALSE(ra->RemoveDistrict(e));

  EXPECT_EQ(rb->Locked(), mltNone);
  EXPECT_EQ(rb->Visible(), mltNone);
  EXPECT_EQ(rb->TerritoryCount(), 0);
  EXPECT_EQ(rb->Center(), nullptr);
  EXPECT_EQ(rb->Shape()->Count(), 0);
  // RB is the one empty region. E belongs to no region, so only D is counted in the total.
  EXPECT_EQ(grid.fRegions.EmptyCount(), 1);
  EXPECT_EQ(grid.fRegions.TotalDistricts(), 1);
  EXPECT_EQ(grid.fRegions.GetNewID(), "Region 1");

  // The lock state crosses two levels in both directions: RA reads it from A through D, and
  // setting none on RA unlocks A.
  a->SetLocked(true);
  EXPECT_EQ(ra->Locked(), mltAll);
  ra->SetLocked(mltNone);
  EXPECT_FALSE(a->Locked());

  // The region's centre from its districts' centres.
  EXPECT_NEAR(ra->CenterLatitude(), d->CenterLatitude(), 1e-12);
  ra->SetCenterType(ctTerritories);
  EXPECT_EQ(ra->CenterLatitude(), 0) << "a region computes no centre for other types";
  // A centre type set on the list's shared criteria reaches its regions and overrides the
  // ctTerritories that RA was given by itself.
  grid.fRegions.Centers().SetCenterType(ctDistricts);
  grid.fRegions.Centers().SetCenterType(ctPeople);
  EXPECT_EQ(ra->CenterType(), ctPeople);
  // No managers: the districts' centres stand in.
  EXPECT_NEAR(ra->CenterLongitude(), d->CenterLongitude(), 1e-12);
}

TEST(District, ManagersAndPeopleCentres)
{
  THierarchyGrid grid(4);
  TTerritory* a = grid.AddTerritory("A", {0, 1});
  TTerritory* b = grid.AddTerritory("B", {2});
  TTerritory* c = grid.AddTerritory("C", {3});
  TTerritory* lone = grid.AddTerritory("Lone", {15});
  TDistrict* d = grid.AddDistrict("D", {a, b, c});
  TDistrict* e = grid.AddDistrict("E", {lone});
  TRegion* r = grid.AddRegion("R", {d, e});
  auto ann = std::make_unique<TSalesRep>("Ann", nullptr);
  ann->SetLongitude(-60);
  ann->SetLatitude(50);
  // No location is set, so this representative stays at (0, 0), which counts as having none.
  auto nowhere = std::make_unique<TSalesRep>("Nowhere", nullptr);
  a->SetRep(ann.get());
  b->SetRep(nowhere.get());

  // The representative with a location counts; the one at (0, 0) gives way
  // to the territory's centre; a territory without one gives its centre.
  d->SetCenterType(ctPeople);
  // Each territory contributes one point with equal weight, so A counts once although it has two
  // zip codes.
  EXPECT_NEAR(d->CenterLongitude(), (-60 + b->CenterLongitude() + c->CenterLongitude()) / 3, 1e-12);
  EXPECT_NEAR(d->CenterLatitude(), (50 + b->CenterLatitude() + c->CenterLatitude()) / 3, 1e-12);

  auto mia = std::make_unique<TSalesRep>("Mia", nullptr);
  mia->SetLongitude(-70);
  mia->SetLatitude(40);
  auto max = std::make_unique<TSalesRep>("Max", nullptr);
  // Makes the region's centre valid, so that the check after SetManager shows the manager change
  // clearing it.
  r->CenterLatitude();
  d->SetManager(mia.get());
  EXPECT_EQ(mia->District(), d);
  EXPECT_EQ(d->ManagerName(), "Mia");
  EXPECT_FALSE(r->ValidCenter()) << "a new manager moves the region's people centre";
  r->SetCenterType(ctPeople);
  // Mia's location, and the centre of E, which has no manager.
  EXPECT_NEAR(r->CenterLongitude(), (-70 + e->CenterLongitude()) / 2, 1e-12);
  EXPECT_NEAR(r->CenterLatitude(), (40 + e->CenterLatitude()) / 2, 1e-12);
  // Replacing a manager updates three links: Mia loses the district, Max gains it, and the
  // district points to Max. Mia is then free to manage the region below.
  d->SetManager(max.get());
  EXPECT_EQ(mia->District(), nullptr);
  EXPECT_EQ(max->District(), d);
  // Max has no location: D's own centre stands in.
  EXPECT_NEAR(r->CenterLongitude(), (d->CenterLongitude() + e->CenterLongitude()) / 2, 1e-12);

  r->SetManager(mia.get());
  EXPECT_EQ(mia->Region(), r);
  EXPECT_EQ(r->ManagerName(), "Mia");

  // Deleting detaches the managers too.
  grid.fDistricts.Delete(d);
  EXPECT_EQ(max->District(), nullptr);
  EXPECT_EQ(a->District(), nullptr);
  grid.fRegions.Delete(r);
  EXPECT_EQ(mia->Region(), nullptr);
  EXPECT_EQ(e->Region(), nullptr);
  // The grid is declared first and so is destroyed last, after the representatives. Clearing these
  // links keeps the territories from holding pointers to destroyed objects; the managers were
  // already detached by the two deletions.
  a->SetRep(nullptr);
  b->SetRep(nullptr);
}

}  // namespace
