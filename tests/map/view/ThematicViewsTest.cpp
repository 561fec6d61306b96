/*
 * Checks the statistics, colours, legend values and saved forms of the thematic, over-and-under
 * and bivariate views against numbers worked out by hand, without rendering a map. A test fills
 * the alignment through the fixture's helpers and then makes the view, which picks its data series
 * and computes its statistics from what is there at that moment. Territories added later count
 * only once the view computes again. The last tests save a view as JSON or as a binary record,
 * read it into a second view of the same kind and compare the JSON of both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/ThematicMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Territories with one value each in the numeric columns named, and segment
// counts set by hand.
class ThematicViews : public ::testing::Test {
protected:
  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};

  template <class TView> std::unique_ptr<TView> Make()
  {
    return std::make_unique<TView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
  }
  void AddColumns(std::initializer_list<const char*> names)
  {
    for (const char* name : names) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      fAlignment.DataDefinition().AddNumeric(std::move(e), false);
    }
  }
  // The vectors' lengths set how many values and segment counts the territory has room for, so
  // they should match the columns and segments that the view under test will read. The alignment
  // owns the territory; the returned pointer is for use in the test only.
  TTerritory* AddTerritory(const QString& id, std::vector<double> values, std::vector<int> segmentCounts = {})
  {
    auto owned = std::make_unique<TTerritory>(id, std::int32_t(values.size()), std::int32_t(segmentCounts.size()));
    TTerritory* t = owned.get();
    fAlignment.Territory().Add(std::move(owned), false);
    for (int i = 0; i < int(values.size()); ++i)
      t->SetData(i, values[std::size_t(i)]);
    for (int i = 0; i < int(segmentCounts.size()); ++i)
      t->SetSegmentCount(i, segmentCounts[std::size_t(i)]);
    return t;
  }
  // n zip codes of the territory (without values).
  void AddZipsTo(TTerritory* t, int n)
  {
    for (int i = 0; i < n; ++i) {
      auto z = std::make_unique<TZipcode>(QString("%1-%2").arg(t->ID()).arg(i), 1, 0);
      t->AssignZips(fAlignment.Zipcode().Add(std::move(z), false), false, nullptr, false);
    }
  }
  // The alignment has a segment of its own before any is added, so n added ones give at least n +
  // 1. Index 0 is the one titled "Unassigned" in the bivariate test below.
  void AddSegments(int n)
  {
    for (int i = 0; i < n; ++i)
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString("Segment %1").arg(i)));
  }
  static QByteArray Json(const TCustomView& view)
  {
    TJsonWriter writer(false);
    view.WriteProperties(writer);
    return writer.Text();
  }
  // Returns the key names from `first` to the end in document order and leaves out those written
  // before it. Comparing the result with a full list therefore checks the order and also that no
  // key is missing or added. If `first` doesn't occur, the result is empty.
  static std::vector<std::string> OwnKeysAfter(const QByteArray& json, const char* first)
  {
    const TJsonDocument doc = JsonParse(json);
    std::vector<std::string> names;
    bool on = false;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
      on = on || std::string(it->name.GetString()) == first;
      if (on)
        names.emplace_back(it->name.GetString());
    }
    return names;
  }
};

}  // namespace

TEST_F(ThematicViews, OverUnderShadingTable)
{
  AddColumns({"Sales"});
  std::vector<TTerritory*> ts;
  for (double v : {150, 120, 115, 100, 85, 60, 50})
    ts.push_back(AddTerritory(QString::number(v), {v}));
  auto view = Make<TTerritoryMapOverUnder>();
  ASSERT_EQ(view->DataType(), tdtData);
  EXPECT_EQ(view->Maximum(), 150);
  EXPECT_EQ(view->Minimum(), 50);
  EXPECT_NEAR(view->Average(), 680.0 / 7, 1e-9);
  // Both bounds start at 15 % around the average.
  EXPECT_NEAR(view->UpperBoundValue(), 680.0 / 7 * 1.15, 1e-9);
  EXPECT_NEAR(view->LowerBoundPercentage(), -0.15, 1e-12);
  view->SetUpperBoundValue(115);
  view->SetLowerBoundValue(85);
  const TColor over = view->OverColor(), under = view->UnderColor();
  // The bounds themselves stay white: 115 and 85 are neither over nor under. The extremes 150 and
  // 50 get the full colours. Between bound and extreme the colour is lightened by up to 0.9: 120
  // lies 30 of the 35 from the maximum to the bound, and 60 lies 10 of the 35 from the minimum to
  // the bound.
  const TColor expected[] = {over,
                             LightenColor(over, 0.9 * 30 / 35),
                             clWhite,
                             clWhite,
                             clWhite,
                             LightenColor(under, 0.9 * 10 / 35),
                             under};
  for (std::size_t i = 0; i < ts.size(); ++i)
    EXPECT_EQ(view->GetTerritoryColor(ts[i]), expected[i]) << i;
  EXPECT_NEAR(0.9 * 30 / 35, 0.771, 1e-3);
  EXPECT_NEAR(0.9 * 10 / 35, 0.257, 1e-3);
  // Locks: white gives grey, others contrast by 0.7.
  EXPECT_EQ(view->GetLockColor(ts[3]), 0x808080u);
  EXPECT_EQ(view->GetLockColor(ts[0]), IsDarkColor(over) ? LightenColor(over, 0.7) : DarkenColor(over, 0.7));

  view->SetShading(false);
  EXPECT_EQ(view->GetTerritoryColor(ts[1]), over);
  EXPECT_EQ(view->GetTerritoryColor(ts[5]), under);
  // The legend shows the view's bounds and colours.
  EXPECT_EQ(view->OverUnderLegend()->UpperBound(), 115);
  EXPECT_EQ(view->OverUnderLegend()->LowerBound(), 85);
  view->SetOverColor(0x00FF00);
  EXPECT_EQ(view->OverUnderLegend()->OverColor(), 0x00FF00u);
}

TEST_F(ThematicViews, OverUnderStatisticsEdges)
{
  AddColumns({"Sales"});
  AddTerritory("a", {-5});
  AddTerritory("b", {-10});
  auto view = Make<TTerritoryMapOverUnder>();
  EXPECT_EQ(view->Maximum(), 0);  // all values negative
  EXPECT_EQ(view->Minimum(), -10);

  // An average near 0: a set value gives the fraction 0.
  TTerritory* c = AddTerritory("c", {15});
  (void)c;
  // Switching to another series and back makes the view compute its statistics with the new
  // territory: (-5 - 10 + 15) / 3 = 0. A fraction of that average would need a division by 0,
  // which is why 0 is expected for it below.
  view->SetDataType(tdtZipCount, 0);
  view->SetDataType(tdtData, 0);
  EXPECT_NEAR(view->Average(), 0, 1e-12);
  view->SetUpperBoundValue(3);
  EXPECT_EQ(view->UpperBoundPercentage(), 0);
  view->SetLowerBoundPercentage(-0.4);  // 0 * 0.6 = 0: the value changes from its old value
  EXPECT_EQ(view->LowerBoundValue(), 0);

  // Changing the upper bound alone keeps the lower one.
  view->SetDataType(tdtZipCount, 0);
  const double lower = view->LowerBoundValue();
  view->SetUpperBoundPercentage(0.5);
  EXPECT_EQ(view->LowerBoundValue(), lower);
}

TEST_F(ThematicViews, OverUnderSegmentChanges)
{
  AddSegments(2);
  const int segments = fAlignment.Account().Segment().Count();
  ASSERT_GE(segments, 3);
  // Each segment has the counts 2 and 4, so the average is 3 whichever segment is shown, while the
  // zip counts 1 and 3 average 2. That tells the two series apart at the end, where the fraction
  // 0.3 gives the bound 2 * 1.3 = 2.6.
  AddZipsTo(AddTerritory("a", {}, std::vector<int>(std::size_t(segments), 2)), 1);
  AddZipsTo(AddTerritory("b", {}, std::vector<int>(std::size_t(segments), 4)), 3);
  auto view = Make<TTerritoryMapOverUnder>();
  view->SetDataType(tdtSegmentCount, 2);
  view->SetUpperBoundPercentage(0.3);
  EXPECT_EQ(view->Average(), 3);
  // The shown index goes from 2 to 1 by the exchange and to 0 when a lower segment goes. The
  // legend keeps its own copy of the index and has to follow.
  view->ExchangeSegments(2, 1);
  EXPECT_EQ(view->DataIndex(), 1);
  EXPECT_EQ(view->OverUnderLegend()->DataIndex(), 1);
  // A lower segment deleted: the index moves down.
  view->DeleteSegment(fAlignment.Account().Segment().GetSegment(0));
  EXPECT_EQ(view->DataIndex(), 0);
  // The shown one deleted: the zip count, fractions kept.
  view->DeleteSegment(fAlignment.Account().Segment().GetSegment(0));
  EXPECT_EQ(view->DataType(), tdtZipCount);
  EXPECT_EQ(view->OverUnderLegend()->DataType(), tdtZipCount);
  EXPECT_EQ(view->Average(), 2);
  EXPECT_NEAR(view->UpperBoundPercentage(), 0.3, 1e-12);
  EXPECT_NEAR(view->UpperBoundValue(), 2.6, 1e-12);
}

TEST_F(ThematicViews, BivariateMediansAndBreakPoints)
{
  AddColumns({"Sales 2023", "Claims", "Call Potential"});
  // The third column holds ten times the first, so the expected medians 30 and 3 also show which
  // column each axis took. The zeros under Claims would give a median of 0.
  for (double v : {1, 2, 3, 4, 5})
    AddTerritory(QString::number(v), {v, 0, v * 10});
  auto view = Make<TBivariateThematicMap>();
  // "POTENTIAL" is tried before "CLAIM".
  EXPECT_EQ(view->XSeries(), tdtData);
  EXPECT_EQ(view->XIndex(), 2);
  EXPECT_EQ(view->YSeries(), tdtData);
  EXPECT_EQ(view->YIndex(), 0);
  EXPECT_EQ(view->XMedian(), 30);
  EXPECT_EQ(view->XDivide(), 30);
  EXPECT_EQ(view->YDivide(), 3);
  AddTerritory("6", {6, 0, 60});
  // Median computes from the territories present now: the middle values 3 and 4 give 3.5. The
  // break points stay at 30 and 3, though; had they moved to 35 and 3.5, territory 3 with its
  // values 30 and 3 would be low-low below instead of high-high.
  EXPECT_EQ(view->Median(tdtData, 0), 3.5);
  // At both break points: high-high.
  TTerritory* t3 = fAlignment.Territory().Find("3");
  EXPECT_EQ(view->GetTerritoryColor(t3), view->HiHi());
  // The first half of a colour's name is for X and the second for Y. With 30 below 31 and 3 still
  // at its break point the territory is low-high; raising the Y break point to 3.5 then makes it
  // low-low.
  view->SetXDivide(31);
  EXPECT_EQ(view->GetTerritoryColor(t3), view->LoHi());
  EXPECT_EQ(view->HiLo(), 0x7280FBu);
  EXPECT_EQ(view->LoHi(), 0xC5EBCCu);
  EXPECT_EQ(view->BivariateLegend()->LoHi(), 0xC5EBCCu);
  EXPECT_EQ(view->GetLockColor(t3), IsDarkColor(0xC5EBCC) ? LightenColor(0xC5EBCC, 0.7) : DarkenColor(0xC5EBCC, 0.7));
  view->SetYDivide(3.5);
  EXPECT_EQ(view->GetTerritoryColor(t3), view->LoLo());
  EXPECT_EQ(view->GetLockColor(t3), 0x808080u);
  EXPECT_EQ(view->GetZipcodeColor(nullptr), clBlack);
}

TEST_F(ThematicViews, BivariateWithoutColumnsAndSegmentSeries)
{
  AddSegments(2);
  const int segments = fAlignment.Account().Segment().Count();
  AddTerritory("a", {}, std::vector<int>(std::size_t(segments), 1));
  AddTerritory("b", {}, std::vector<int>(std::size_t(segments), 5));
  auto view = Make<TBivariateThematicMap>();
  EXPECT_EQ(view->XSeries(), tdtZipCount);
  EXPECT_EQ(view->YSeries(), tdtZipCount);
  EXPECT_EQ(view->XDivide(), view->YDivide());
  view->SetYDataType(tdtSegmentCount, 2);
  EXPECT_EQ(view->YDivide(), 3);
  // Moved off the median of 3 on purpose. Deleting a lower segment only shifts the index from 2 to
  // 1 and must keep this 4. Deleting the shown segment changes the series to the zip count, where
  // the old break point has no meaning, so the median is taken again.
  view->SetYDivide(4);
  view->DeleteSegment(fAlignment.Account().Segment().GetSegment(1));
  EXPECT_EQ(view->YIndex(), 1);
  EXPECT_EQ(view->BivariateLegend()->YIndex(), 1);
  EXPECT_EQ(view->YDivide(), 4);
  view->DeleteSegment(fAlignment.Account().Segment().GetSegment(1));
  EXPECT_EQ(view->YSeries(), tdtZipCount);
  EXPECT_EQ(view->YDivide(), view->YMedian());
  EXPECT_EQ(view->SeriesTitle(tdtSegmentCount, 0), "Unassigned Segment Count");
  // No territories at all: the median is 0.
  TSalesForceAlignment empty;
  TBivariateThematicMap none(&empty, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(none.Median(tdtZipCount, 0), 0);
  EXPECT_EQ(none.Median(tdtNone, 0), 0);
}

TEST_F(ThematicViews, ThematicDataIndexFollowsColumnsAndSegments)
{
  AddColumns({"Sales", "Calls"});
  AddSegments(3);
  AddTerritory("a", {1, 2}, {0, 1, 2, 3});
  auto view = Make<TThematicTerritoryMapView>();
  EXPECT_EQ(view->DataType(), zdtData);
  EXPECT_EQ(view->DataIndex(), 1);
  EXPECT_EQ(view->Style()->DataIndex(), 1);
  // Columns reordered: Calls moves to 0; then removed: all accounts.
  view->ConfigureNumericData(&fAlignment.DataDefinition(), {1, 0});
  EXPECT_EQ(view->DataIndex(), 0);
  EXPECT_EQ(view->Style()->DataIndex(), 0);
  view->ConfigureNumericData(&fAlignment.DataDefinition(), {1});
  EXPECT_EQ(view->DataType(), zdtSegmentCount);
  EXPECT_EQ(view->DataIndex(), -1);

  // The deletions cover the shown segment, one below it and one above it: index -1, one less and
  // no change. The exchanges cover both sides of the swap and a shown segment that takes no part.
  // For a deletion b isn't read.
  const struct {
    int shown;
    const char* change;
    int a, b;
    int expected;
  } cases[] = {{2, "delete", 2, 0, -1}, {2, "delete", 1, 0, 1}, {1, "delete", 2, 0, 1},
               {2, "exchange", 2, 3, 3}, {3, "exchange", 2, 3, 2}, {1, "exchange", 2, 3, 1}};
  for (const auto& c : cases) {
    // The shown index is set anew for each case, so no case depends on the result of the one
    // before.
    view->SetDataType(zdtSegmentCount, c.shown);
    if (std::string(c.change) == "delete")
      view->DeleteSegment(fAlignment.Account().Segment().GetSegment(c.a));
    else
      view->ExchangeSegments(c.a, c.b);
    EXPECT_EQ(view->DataIndex(), c.expected) << c.change << " " << c.shown << " " << c.a;
    EXPECT_EQ(view->Style()->DataIndex(), c.expected);
  }
  // A segment index beyond the segments after a column change becomes -1.
  view->SetDataType(zdtSegmentCount, 9);
  view->ConfigureNumericData(&fAlignment.DataDefinition(), {0});
  EXPECT_EQ(view->DataIndex(), -1);
}

TEST_F(ThematicViews, ZipThematicColoursAndHideUnassigned)
{
  AddColumns({"Sales"});
  TTerritory* t = AddTerritory("a", {0});
  auto make = [&](const QString& id, double v) {
    auto z = std::make_unique<TZipcode>(id, 1, 0);
    z->SetNumbericData(0, v);
    return fAlignment.Zipcode().Add(std::move(z), false);
  };
  TZipcode* assigned = make("1", 10);
  TZipcode* unassigned = make("2", 30);
  t->AssignZips(assigned, false, nullptr, false);
  auto view = Make<TThematicZipcodeMapView>();
  view->Style()->SetCount(2);
  view->Style()->GetElement(0).SetColor(0x000080);
  view->Style()->GetElement(1).SetColor(0xC0FFC0);
  // These zip codes have no outline: only with point zip codes shown do they
  // count in the style's range.
  EXPECT_FALSE(view->ZipStyle()->IncludePointZips());
  EXPECT_EQ(view->GetZipcodeColor(assigned), clWhite);
  view->SetShowPointZips(true);
  EXPECT_TRUE(view->ZipStyle()->IncludePointZips());
  EXPECT_TRUE(view->ShowPointZips());
  // With the values 10 and 30 the range splits at 20, so the assigned zip code falls in the first
  // category and the other in the second. Before the point zip codes were included the style had
  // no values to build a range from, hence the white above.
  view->Style()->SetDistribution(tdEqualRange);
  EXPECT_EQ(view->GetZipcodeColor(assigned), 0x000080u);
  EXPECT_EQ(view->GetZipcodeColor(unassigned), 0xC0FFC0u);
  EXPECT_EQ(view->GetZipcodeTextColor(assigned), LightenColor(0x000080, 0.7));
  EXPECT_EQ(view->GetZipcodeTextColor(unassigned), DarkenColor(0xC0FFC0, 0.7));
  EXPECT_EQ(view->GetTerritoryColor(t), clWhite);
  EXPECT_EQ(view->GetLockColor(t), 0x808080u);
  view->SetHideUnassigned(true);
  EXPECT_EQ(view->GetZipcodeColor(unassigned), view->UnassignedColor());
  EXPECT_EQ(view->GetZipcodeColor(assigned), 0x000080u);
}

TEST_F(ThematicViews, JsonOfAllKindsInOrderAndRoundTrip)
{
  AddColumns({"Sales"});
  AddTerritory("a", {4});
  AddTerritory("b", {8});
  // The expected keys run up to the end of the saved object, so a property added to a view has to
  // be added here at its place too.
  const std::vector<std::string> zipKeys = {"Data Index", "Data Type", "Thematic Categories", "Hide Unassigned",
                                            "Thematic Legend"};
  const std::vector<std::string> territoryKeys = {"Data Index", "Data Type", "Thematic Categories",
                                                  "Thematic Legend"};
  const std::vector<std::string> overUnderKeys = {
      "Data Type",         "Data Index",         "Over Color",  "Under Color",
      "Maximum",           "Minimum",            "Average",     "Upper Bound Value",
      "Upper Bound Percentage", "Lower Bound Value", "Lower Bound Percentage", "Shading",
      "Over-Under Legend"};
  const std::vector<std::string> bivariateKeys = {
      "X Data Series",   "X Data Index",    "Y Data Series",   "Y Data Index",   "X Break Point",    "Y Break Point",
      "Color High-High", "Color High-Low",  "Color Low-High",  "Color Low-Low",  "Bivariate Legend"};

  auto zip = Make<TThematicZipcodeMapView>();
  // Settings are moved off their defaults before saving; otherwise a reader that ignored them
  // would still give the same JSON.
  zip->SetHideUnassigned(true);
  zip->ThematicLegend()->SetMaximumLines(4);
  EXPECT_EQ(OwnKeysAfter(Json(*zip), "Data Index"), zipKeys);
  auto zipBack = Make<TThematicZipcodeMapView>();
  zipBack->ReadProperties(JsonParse(Json(*zip)));
  EXPECT_EQ(Json(*zipBack), Json(*zip));

  auto territory = Make<TThematicTerritoryMapView>();
  territory->ThematicLegend()->SetMaximumLines(3);
  EXPECT_EQ(OwnKeysAfter(Json(*territory), "Data Index"), territoryKeys);
  auto territoryBack = Make<TThematicTerritoryMapView>();
  territoryBack->ReadProperties(JsonParse(Json(*territory)));
  EXPECT_EQ(Json(*territoryBack), Json(*territory));
  EXPECT_EQ(territoryBack->ThematicLegend()->MaximumLines(), 3);

  auto ou = Make<TTerritoryMapOverUnder>();
  ou->SetUpperBoundPercentage(0.25);
  EXPECT_EQ(OwnKeysAfter(Json(*ou), "Data Type"), overUnderKeys);
  auto ouBack = Make<TTerritoryMapOverUnder>();
  ouBack->ReadProperties(JsonParse(Json(*ou)));
  EXPECT_EQ(Json(*ouBack), Json(*ou));

  auto bi = Make<TBivariateThematicMap>();
  // The territories' values 4 and 8 have the median 6, so a break point of 7 can only come from
  // the JSON. The median isn't among the saved keys: the second view has it from the same
  // alignment.
  bi->SetXDivide(7);
  EXPECT_EQ(OwnKeysAfter(Json(*bi), "X Data Series"), bivariateKeys);
  auto biBack = Make<TBivariateThematicMap>();
  biBack->ReadProperties(JsonParse(Json(*bi)));
  EXPECT_EQ(Json(*biBack), Json(*bi));
  EXPECT_EQ(biBack->XDivide(), 7);
  EXPECT_EQ(biBack->XMedian(), bi->XMedian());
}

TEST_F(ThematicViews, JsonReadingDefaults)
{
  AddColumns({"Sales"});
  AddZipsTo(AddTerritory("a", {4}), 1);
  // An unknown thematic data type makes the view invalid.
  auto zip = Make<TThematicZipcodeMapView>();
  zip->SetHideUnassigned(true);
  ASSERT_TRUE(zip->IsValid());
  const int index = zip->DataIndex();
  zip->ReadProperties(JsonParse(R"({"Data Type": "zdtPotential"})"));
  EXPECT_EQ(int(zip->DataType()), 255);
  EXPECT_EQ(zip->DataIndex(), index);
  EXPECT_FALSE(zip->HideUnassigned());
  EXPECT_FALSE(zip->IsValid());

  auto ou = Make<TTerritoryMapOverUnder>();
  ou->SetUpperBoundValue(12);
  ou->ReadProperties(JsonParse(R"({"Data Type": "tdtNothing"})"));
  EXPECT_EQ(ou->DataType(), tdtZipCount);  // unknown name
  EXPECT_EQ(ou->UpperBoundValue(), 12);    // missing numbers stay
  EXPECT_FALSE(ou->Shading());             // missing Boolean is false
  // The only territory has one zip code, so computing the average again would give 1. The 2 must
  // therefore be the value read.
  ou->ReadProperties(JsonParse(R"({"Average": 2})"));
  EXPECT_EQ(ou->DataType(), tdtZipCount);  // a missing type stays
  EXPECT_EQ(ou->Average(), 2);             // nothing recomputed

  auto bi = Make<TBivariateThematicMap>();
  // The unknown series name becomes the zip count and the median follows it, 1 for the single
  // territory with one zip code. The break point of 99 must not be replaced by that median.
  bi->ReadProperties(JsonParse(R"({"X Data Series": "tdtQ", "X Break Point": 99})"));
  EXPECT_EQ(bi->XSeries(), tdtZipCount);
  EXPECT_EQ(bi->XDivide(), 99);
  EXPECT_EQ(bi->XMedian(), 1);
}

TEST_F(ThematicViews, LegacyRecordsRoundTrip)
{
  AddColumns({"Sales"});
  AddTerritory("a", {4});
  AddTerritory("b", {9});
  // Put writes the type byte first, but Get starts after it, so the byte has to be read from the
  // stream before each Get. Being at the end afterwards shows that Get reads just as much as Put
  // wrote.
  auto check = [](auto& from, auto& to) {
    QByteArray bytes;
    TBinaryWriter writer(bytes);
    from.Put(writer);
    // The view list reads the view's type byte.
    TBinaryReader reader(bytes);
    EXPECT_EQ(reader.ReadUInt8("type"), from.ViewType());
    to.Get(reader);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(Json(to), Json(from));
    // One byte short, the record must make Get throw instead of filling in a default. This comes
    // after the JSON comparison because the failed read may leave the view partly changed.
    TBinaryReader cut(bytes.left(bytes.size() - 1));
    cut.ReadUInt8("type");
    EXPECT_ANY_THROW(to.Get(cut));
  };
  auto zip = Make<TThematicZipcodeMapView>();
  zip->SetHideUnassigned(true);
  zip->ThematicLegend()->SetMaximumLines(6);
  auto zipBack = Make<TThematicZipcodeMapView>();
  check(*zip, *zipBack);
  EXPECT_TRUE(zipBack->HideUnassigned());

  auto territory = Make<TThematicTerritoryMapView>();
  territory->Style()->SetCount(3);
  auto territoryBack = Make<TThematicTerritoryMapView>();
  check(*territory, *territoryBack);

  auto ou = Make<TTerritoryMapOverUnder>();
  ou->SetShading(false);
  ou->SetLowerBoundPercentage(-0.3);
  auto ouBack = Make<TTerritoryMapOverUnder>();
  check(*ou, *ouBack);
}
