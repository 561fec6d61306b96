// The centre analysis chart: the concentration curve against a direct count,
// its edge cases, the radius and proximity charts, titles and persistence.

#include <cmath>

#include "TableFixture.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Json.h"
#include "views/Chart.h"
#include "views/TerritoryCenterChartView.h"

namespace {

// Checks the centre analysis view by letting it fill fChart and comparing the series with values
// worked out directly from the model. Distances gives the raw material: a plain count over its
// result must match the curve the view calculates. A test takes a view from NewChart, sets its
// properties, calls SetupView and then reads the chart's series, titles and axes. The views of a
// test share the one chart, so a series is fetched again once SetupView has refilled it.
class CenterChartTest : public TableFixture {
protected:
  // Starts from the account count as metric, so that each account weighs 1 and the expected curve
  // is a simple count. The caller owns the view.
  std::unique_ptr<TTerritoryCenterChartView> NewChart()
  {
    auto view = std::make_unique<TTerritoryCenterChartView>(fAlignment.get(), &fChart);
    view->SetMetric(ccmTotalAccounts);
    return view;
  }
  // Each account's distance from its own territory's centre; -1 when it
  // counts in no entry.
  std::vector<double> Distances() const
  {
    std::vector<double> d;
    const TAlignmentAccounts& accounts = fAlignment->Account();
    for (std::int32_t i = 0; i < accounts.Count(); ++i) {
      const TAccount* a = accounts.GetAccount(i);
      TTerritory* t = a->Territory();
      // A territory's centre counts as unset when latitude times longitude is nearly 0. A centre
      // at 40, -75 gives -3000 and passes; one with either coordinate at 0 does not. The missing
      // territory is tested first because the product reads through the pointer.
      if (!t || std::abs(t->CenterLatitude() * t->CenterLongitude()) <= 1e-6) {
        // The placeholder keeps one entry per account, so whoever counts the result has to test
        // for d >= 0.
        d.push_back(-1);
        continue;
      }
      d.push_back(StoredMiles(t->CenterLatitude(), t->CenterLongitude(), a->Latitude(), a->Longitude()));
    }
    return d;
  }
  // The account gets a position but no territory. The account set takes ownership, and the
  // returned pointer is only borrowed.
  TAccount* AddUnassignedAccount()
  {
    auto acc = std::make_unique<TAccount>("UNASSIGNED", fAlignment->DataDefinition().NumericCount(), 0);
    TAccount* raw = fAlignment->Account().Add(std::move(acc));
    raw->SetLatitude(fAlignment->Zipcode().Zipcode(3)->Location().Latitude());
    raw->SetLongitude(fAlignment->Zipcode().Zipcode(3)->Location().Longitude());
    return raw;
  }
  TChart fChart;
};

TEST_F(CenterChartTest, ConcentrationCurveCountsEachItemFromItsStep)
{
  // The expected distances are in miles, so the comparison only holds while the alignment measures
  // in miles too.
  ASSERT_TRUE(fAlignment->Zipcode().Miles());
  const std::vector<double> distances = Distances();
  struct TCase {
    double maxRadius;
    int steps;
  } cases[] = {{300, 100}, {30, 10}, {4.5, 3}, {45, 15}};
  for (const TCase& c : cases) {
    auto view = NewChart();
    view->SetShowPercentage(false);
    view->SetMaxRadius(c.maxRadius);
    view->SetSteps(c.steps);
    view->SetupView();
    // Read back rather than taken from the case, because the setter can raise a small count: a
    // later test shows it turning 5 into 10.
    const int steps = view->Steps();
    ASSERT_EQ(fChart.SeriesCount(), 1);
    const TChartSeries& s = fChart.Series(0);
    ASSERT_EQ(int(s.fPoints.size()), steps + 1);
    const double step = c.maxRadius / steps;
    for (int i = 0; i <= steps; ++i) {
      EXPECT_NEAR(s.fPoints[std::size_t(i)].fX, step * i, 1e-9);
      // Entry i holds the items of step ⌊d / step⌋ + 1 ≤ i (the last entry
      // also those exactly at the maximum radius).
      int expected = 0;
      // With radius 30 and 10 steps the width is 3: a distance of 7 gives floor(2.33) + 1 = 3 and
      // counts from entry 3 onwards. A distance of exactly 30 would give 11 and is held at 10. The
      // -1 placeholders drop out through d >= 0.
      for (double d : distances)
        if (d >= 0 && d <= c.maxRadius && std::min(int(std::floor(d / step)) + 1, steps) <= i)
          ++expected;
      EXPECT_EQ(s.fPoints[std::size_t(i)].fY, expected) << c.maxRadius << " step " << i;
      if (i > 0) {
        EXPECT_GE(s.fPoints[std::size_t(i)].fY, s.fPoints[std::size_t(i) - 1].fY);
      }
    }
    // Even an item at distance 0 belongs to step 1, so the curve starts at zero.
    EXPECT_EQ(s.fPoints[0].fY, 0);
  }
  EXPECT_EQ(fChart.fTitle, "Alignment Radius Analysis: Total Accounts vs. Distance from Territory Center");
  EXPECT_EQ(fChart.fBottomAxis.fLabelFormat, "#,##0 miles");
}

TEST_F(CenterChartTest, ItemsAtTheMaximumRadiusFallIntoTheLastEntry)
{
  std::vector<double> distances = Distances();
  // The largest distance itself becomes the radius, which puts at least one account exactly on the
  // outer edge.
  const double farthest = *std::max_element(distances.begin(), distances.end());
  // A result of -1 or 0 would mean that no account lies away from a usable centre, and the radius
  // would be flat.
  ASSERT_GT(farthest, 0);
  auto view = NewChart();
  view->SetShowPercentage(false);
  view->SetMaxRadius(farthest);
  view->SetSteps(10);
  // Calculates the curve without SetupView; the result is read from the view instead of the chart.
  view->CalculateConcentration();
  const std::vector<double>& curve = view->Concentration();
  ASSERT_EQ(curve.size(), 11u);
  // The last entry must hold every account that has a distance, the one on the edge included.
  EXPECT_EQ(curve.back(), double(std::count_if(distances.begin(), distances.end(), [](double d) { return d >= 0; })));
}

TEST_F(CenterChartTest, PercentagesStayBelowFullWithUnassignedAccounts)
{
  AddUnassignedAccount();
  auto view = NewChart();
  view->SetMaxRadius(1000);
  view->SetupView();
  const TChartSeries& s = fChart.Series(0);
  // The unassigned account is part of the total but of no entry. With 9 of 10 accounts placed, for
  // example, the curve would end at 90.
  EXPECT_LT(s.fPoints.back().fY, 100);
  // The lower bound keeps an empty or nearly empty curve from passing.
  EXPECT_GT(s.fPoints.back().fY, 50);
  EXPECT_EQ(fChart.fLeftAxis.fTitle, "Total Accounts (%)");
  EXPECT_EQ(fChart.fLeftAxis.fLabelFormat, "#,##0%");
}

TEST_F(CenterChartTest, StepsBelowOneAndAFlatRadiusDrawWithoutFaults)
{
  auto view = NewChart();
  // Reading stores the step count as it stands, while SetSteps raises it; the 0 therefore reaches
  // SetupView.
  view->ReadProperties(JsonParse(R"({"Steps": 0, "Maximum Radius": 0})"));
  EXPECT_EQ(view->Steps(), 0);
  view->SetupView();
  const TChartSeries& s = fChart.Series(0);
  // A stored 0 is drawn as 10 steps, hence 11 points. With a radius of 0 they all lie at x = 0 and
  // count nothing.
  ASSERT_EQ(s.fPoints.size(), 11u);
  for (const TChartPoint& p : s.fPoints) {
    EXPECT_EQ(p.fY, 0);
    EXPECT_EQ(p.fX, 0);
  }
  view->ReadProperties(JsonParse(R"({"Steps": 5})"));
  EXPECT_EQ(view->Steps(), 5);
  // The same 5 that was kept on reading becomes 10 through the setter.
  view->SetSteps(5);
  EXPECT_EQ(view->Steps(), 10);
}

TEST_F(CenterChartTest, RadiusAndProximityChartsOrderAndColourTheTerritories)
{
  auto view = NewChart();
  view->SetChartType(cctRadius);
  view->SetColorType(ccDistrict);
  view->SetRadius(25);
  view->SetupView();
  const TTerritoryList& list = fAlignment->Territory();
  const TChartSeries& s = fChart.Series(0);
  ASSERT_EQ(int(s.fPoints.size()), list.Count());
  for (std::size_t i = 0; i < s.fPoints.size(); ++i) {
    // The label of a point is the territory's ID, which leads back from the sorted points to the
    // model.
    const TTerritory* t = list.GetTerritory(s.fPoints[i].fLabel);
    ASSERT_NE(t, nullptr);
    // SetupView leaves the share within the radius in the territory's tag as a fraction; 0.4 is
    // drawn as 40.
    EXPECT_DOUBLE_EQ(s.fPoints[i].fY, t->TagValue() * 100);
    EXPECT_LE(s.fPoints[i].fY, 100 + 1e-9);
    if (i > 0) {
      EXPECT_GE(s.fPoints[i - 1].fY, s.fPoints[i].fY);
    }
    // Territories without a district are drawn in grey.
    EXPECT_EQ(s.fPoints[i].fColor, t->District() ? t->District()->Color() : TColor(0x808080)) << t->ID().toStdString();
  }
  EXPECT_TRUE(s.fColorEachPoint);
  EXPECT_EQ(list.GetTerritory("T9")->TagValue(), 0);  // no accounts, still listed
  EXPECT_EQ(fChart.fTitle, "Territory Radius Analysis: Total Accounts within a Radius of 25 miles");
  int clicked = -1;
  view->SetOnClickSeries([&](TChart&, int, int point) { clicked = point; });
  view->SetupView();
  // Drawing comes first, because the pixel positions used for the click depend on the layout of a
  // drawn chart.
  QImage image = fChart.Render(QSize(600, 400));
  const TChartPoint& first = fChart.Series(0).fPoints[0];
  EXPECT_TRUE(fChart.Click(QPoint(fChart.PixelOfX(first.fX), fChart.PixelOfY(first.fY))));
  EXPECT_EQ(clicked, 0);

  view->SetChartType(cctProximityToCenter);
  view->SetColorType(ccSolid);
  view->SetupView();
  const TChartSeries& p = fChart.Series(0);
  int expected = 0;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TTerritory* t = list.GetTerritory(i);
    // Only a territory with both a rep and a usable centre has a distance to show, so this chart
    // can have fewer points than the radius chart.
    if (t->Rep() && std::abs(t->CenterLatitude() * t->CenterLongitude()) > 1e-6)
      ++expected;
  }
  ASSERT_EQ(int(p.fPoints.size()), expected);
  // Without a point the ordering loop would check nothing and there would be no first colour to
  // read.
  ASSERT_GT(expected, 0);
  for (std::size_t i = 1; i < p.fPoints.size(); ++i)
    EXPECT_GE(p.fPoints[i - 1].fY, p.fPoints[i].fY);
  // No colour has been set on this view, so the solid colour is its default.
  EXPECT_EQ(p.PointColor(0), TColor(153));
  EXPECT_EQ(fChart.fTitle, "Rep Proximity To Center: Miles from Territory Center");
  EXPECT_EQ(fChart.fLeftAxis.fTitle, "Miles from Center");
}

TEST_F(CenterChartTest, MetricTitlesAndIndexesOutsideTheLists)
{
  auto view = NewChart();
  view->SetMetric(ccmSegmentCount);
  view->SetMetricIndex(0);
  // Index 0 of the segment metric stands for accounts that have no segment.
  EXPECT_EQ(view->GetMetricTitle(), "Accounts with No Segment");
  view->SetMetricIndex(1);
  EXPECT_EQ(view->GetMetricTitle(),
            fAlignment->Account().Segment().GetSegment(1)->Name() + " Accounts");
  view->SetMetric(ccmData);
  view->SetMetricIndex(1);
  EXPECT_EQ(view->GetMetricTitle(), "Visits");
  for (const char* json : {R"({"Metric": "ccmData", "Metric Index": 9})",
                           R"({"Metric": "ccmSegmentCount", "Metric Index": -3})"}) {
    view->ReadProperties(JsonParse(json));
    // An index outside its list falls back to the account count when the metric is used, for 9 as
    // well as for -3.
    EXPECT_EQ(view->EffectiveMetric(), ccmTotalAccounts);
    EXPECT_NO_THROW(view->SetupView());
    EXPECT_EQ(view->GetMetricTitle(), "Total Accounts");
  }
  // Data changes keep the index valid.
  view->SetMetric(ccmData);
  view->SetMetricIndex(1);
  // The list names the old index kept at each new place. In {1, 0} the old field 1 moves to place
  // 0, and the metric's index follows it.
  view->ConfigureNumericData(nullptr, {1, 0});
  EXPECT_EQ(view->MetricIndex(), 0);
  // Only the old field 1 remains. The metric points to field 0 by now, which is gone, so it
  // returns to the account count.
  view->ConfigureNumericData(nullptr, {1});
  EXPECT_EQ(view->Metric(), ccmTotalAccounts);
  view->SetMetric(ccmSegmentCount);
  view->SetMetricIndex(2);
  // The metric follows its segment from index 2 to index 1, where the deletion below then hits it.
  view->ExchangeSegments(2, 1);
  EXPECT_EQ(view->MetricIndex(), 1);
  view->DeleteSegment(fAlignment->Account().Segment().GetSegment(1));
  EXPECT_EQ(view->Metric(), ccmTotalAccounts);
}

TEST_F(CenterChartTest, JsonRoundTripAndColourForms)
{
  auto view = NewChart();
  view->SetChartType(cctRadius);
  view->SetMetric(ccmSegmentCount);
  view->SetMetricIndex(2);
  view->SetColorType(ccRegion);
  view->SetColor(0x102030);
  view->SetRadius(42.5);
  view->SetMaxRadius(120);
  view->SetSteps(40);
  view->SetShowPercentage(false);
  TJsonWriter writer(false);
  view->WriteProperties(writer);
  const TJsonDocument doc = JsonParse(writer.Text());
  const char* order[] = {"View Index", "Font", "Font Size", "Type of Chart", "Metric", "Metric Index", "Color Type",
                         "Color", "Radius", "Maximum Radius", "Steps", "Show Percentage"};
  int i = 0;
  // The members are walked in the order they were written, so a changed order fails as well as a
  // changed name.
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it, ++i)
    EXPECT_STREQ(it->name.GetString(), order[i]);
  EXPECT_EQ(i, 12);
  EXPECT_STREQ(doc["Type of Chart"].GetString(), "cctRadius");
  // Reading properties works without a chart attached.
  TTerritoryCenterChartView back(fAlignment.get(), nullptr);
  back.ReadProperties(doc);
  EXPECT_EQ(back.ChartType(), cctRadius);
  EXPECT_EQ(back.Metric(), ccmSegmentCount);
  EXPECT_EQ(back.MetricIndex(), 2);
  EXPECT_EQ(back.ColorType(), ccRegion);
  EXPECT_EQ(back.Color(), 0x102030u);
  EXPECT_EQ(back.Radius(), 42.5);
  EXPECT_EQ(back.MaxRadius(), 120);
  EXPECT_EQ(back.Steps(), 40);
  EXPECT_FALSE(back.ShowPercentage());
  // A colour given as a number is not taken over but becomes 0, and an unknown chart type leaves
  // the current one in place.
  back.ReadProperties(JsonParse(R"({"Color": 255, "Type of Chart": "cctOther"})"));
  EXPECT_EQ(back.Color(), 0u);
  EXPECT_EQ(back.ChartType(), cctRadius);
}

}  // namespace
