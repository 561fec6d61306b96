/*
 * Checks the personnel table in three steps: a full export with every column kind, the filtering
 * and ordering of the people, and the settings written to and read from JSON. The export test
 * works out for each person which two points the centre distance runs between and hands them to
 * CheckDistances together with the saved workbook. The expected rows rely on the default order by
 * ID, so no sort is set there before exporting.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <cmath>

#include "LayoutCheck.h"
#include "ReportFixture.h"
#include "SheetPeer.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "reports/PersonnelTableReport.h"
#include "support/JsonHelpers.h"

using reports::TPersonnelReportScope;
using reports::TPersonnelTableColumnType;
using reports::TPersonnelTableReport;
using reports::prsFLMs;
using reports::prsSLMs;
using reports::prsSalesReps;
using enum reports::TPersonnelTableColumnType;
using reports::rtEverything;

namespace {

class PersonnelReport : public TReportSheetTest {
protected:
  TSalesForceAlignment& A() { return *ReportWorld().fAlignment; }
  // Counts from 1 so that the result can go straight into SheetCell; 0 means the kind is not
  // chosen.
  static int ColumnOf(const TPersonnelTableReport& report, TPersonnelTableColumnType kind)
  {
    for (std::size_t c = 0; c < report.Report().size(); ++c)
      if (report.Report()[c]->ColumnType() == kind)
        return int(c) + 1;
    return 0;
  }
};

TEST_F(PersonnelReport, EveryKindPaddedWithoutTotalsAndDistances)
{
  TPersonnelTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  ASSERT_EQ(report.Report().size(), 31u);
  const auto& people = A().Rep().List();
  const int n = int(people.size());
  // Four rows more than there are people, which leaves sheet rows n + 2 to n + 5 as padding.
  const int minimum = n + 4;
  const QString file = fDir.filePath("people.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr, minimum));
  const QJsonObject sheet = Dump(file);
  // The padded count is passed as the number of items, so the empty rows must carry the same
  // formats, fills and borders as the filled ones.
  CheckReportLayout(report, sheet, fStyle, minimum, "Personnel", "C2", 1);

  // Sorting a copy leaves the alignment's own list in its order. Entry r of the copy then belongs
  // to sheet row r + 2.
  std::vector<TSalesRep*> sorted = people;
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  const int cc = ColumnOf(report, ptcDistanceToCenter), ec = ColumnOf(report, ptcDistanceToEdge);
  const int lives = ColumnOf(report, ptcLivesInGeography), assigned = ColumnOf(report, ptcAssignedGeographyID);
  EXPECT_EQ(SheetCell(sheet, 2, lives)["nf"].toString(), "\"Yes\";\"Error\";[RED]\"No\"");
  QJsonArray checks;
  int managersWithoutTerritory = 0;
  for (int r = 0; r < n; ++r) {
    TSalesRep* p = sorted[std::size_t(r)];
    SCOPED_TRACE(p->ID().toStdString());
    EXPECT_EQ(SheetCell(sheet, r + 2, 1)["v"].toString(), p->ID());
    const QJsonArray at{MercatorToLatitude(p->Latitude()), p->Longitude()};
    // Starts with the person's own location only. The "to" point is added below when the person
    // has both a territory and a host zip code.
    QJsonObject center{{"row", r + 2}, {"col", cc}, {"k", 1.0}, {"at", at}};
    // A centre counts as set only when the product of its coordinates is not close to zero, so 0,
    // -100 is taken as unset just like 0, 0.
    const auto present = [](double lat, double lon) { return std::fabs(lat * lon) > 1e-6; };
    // The distance runs to the centre of the widest level that has one: region first, then
    // district, and the territory when neither is set.
    if (p->Territory() && p->HostZip()) {
      double lat = 0, lon = 0;
      if (p->Region() && present(p->Region()->CenterLatitude(), p->Region()->CenterLongitude()))
        lat = p->Region()->CenterLatitude(), lon = p->Region()->CenterLongitude();
      else if (p->District() && present(p->District()->CenterLatitude(), p->District()->CenterLongitude()))
        lat = p->District()->CenterLatitude(), lon = p->District()->CenterLongitude();
      else
        lat = p->Territory()->CenterLatitude(), lon = p->Territory()->CenterLongitude();
      center["to"] = QJsonArray{MercatorToLatitude(lat), lon};
    }
    checks.append(center);
    const double edge = SheetCell(sheet, r + 2, ec)["v"].toDouble();
    // An edge distance above zero is expected only of someone who has a territory and lives
    // outside the geography.
    if (!p->Territory() || p->LivesInGeography()) {
      EXPECT_EQ(edge, 0);
    } else {
      EXPECT_GT(edge, 0);
    }
    EXPECT_EQ(SheetCell(sheet, r + 2, lives)["v"].toInt(), p->LivesInGeography() ? 1 : 0);
    // Someone with a district but no territory is assigned to the district itself, so its ID is
    // expected here.
    if (!p->Territory() && p->District()) {
      ++managersWithoutTerritory;
      EXPECT_EQ(SheetCell(sheet, r + 2, assigned)["v"].toString(), p->District()->ID());
    }
  }
  // At least four such people must have come by, or the check inside the branch would have proved
  // little.
  EXPECT_GT(managersWithoutTerritory, 3);
  for (int r = n + 2; r <= minimum + 1; ++r)
    EXPECT_TRUE(SheetCell(sheet, r, 1)["v"].isNull()) << r;
  const QJsonObject check = CheckDistances(file, checks);
  EXPECT_LT(check["worst"].toDouble(), 1e-9);
  // Makes sure that distances were really compared, as a worst deviation of 0 could also come from
  // an empty comparison.
  EXPECT_GT(check["count"].toInt(), 10);
  EXPECT_EQ(check["badZeros"].toInt(), 0);
}

TEST_F(PersonnelReport, ScopeFiltersBeforeTheSortAndSomeKindsKeepTheListOrder)
{
  TPersonnelTableReport report(A(), fPreferences.get());
  const auto& people = A().Rep().List();
  struct TCase {
    TPersonnelReportScope scope;
    TRepRole role;
  };
  for (const TCase& c : {TCase{prsSalesReps, rrRep}, TCase{prsFLMs, rrFirstLineManager},
                         TCase{prsSLMs, rrSecondLineManager}}) {
    report.SetScope(c.scope);
    std::vector<TSalesRep*> expected;
    // copy_if keeps the order of the list. For the three kinds tried below that order must survive
    // sorting in either direction.
    std::copy_if(people.begin(), people.end(), std::back_inserter(expected),
                 [&](auto* p) { return p->Roles().Contains(c.role); });
    for (TPersonnelTableColumnType kind : {ptcManagerID, ptcManagerName, ptcLivesInGeography}) {
      for (bool ascending : {true, false}) {
        report.SetSortType(kind);
        report.SetSortAscending(ascending);
        EXPECT_EQ(report.SortedItems(nullptr), expected) << int(c.scope) << " " << int(kind);
      }
    }
    report.SetSortType(ptcPerformanceRating);
    report.SetSortAscending(true);
    // For the rating only the number of people is checked, not the order they come in.
    EXPECT_EQ(report.SortedItems(nullptr).size(), expected.size());
  }
  // Reps only, shown as district managers: the title row and empty rows.
  std::vector<TSalesRep*> reps;
  // Compares the whole role set, where Contains would also let in a rep who is a manager as well.
  // Such a person would pass the prsFLMs scope and fill a row.
  std::copy_if(people.begin(), people.end(), std::back_inserter(reps),
               [](auto* p) { return p->Roles() == TRepRoles{rrRep}; });
  report.SetScope(prsFLMs);
  report.SetSortType(ptcID);
  const QString file = fDir.filePath("none.xlsx");
  // Nobody in the list passes the scope, so the minimum of 5 alone sets the length: header plus
  // five empty rows make six.
  ASSERT_TRUE(report.DoExport(file, fStyle, &reps, 5));
  const QJsonObject sheet = Dump(file);
  EXPECT_EQ(sheet["rows"].toInt(), 6);
  for (int r = 2; r <= 6; ++r)
    EXPECT_TRUE(SheetCell(sheet, r, 1)["v"].isNull());
}

TEST_F(PersonnelReport, JsonHasNoTotalsOrIndexAndReadsEveryKindBack)
{
  TPersonnelTableReport report(A(), fPreferences.get());
  TJsonWriter writer(false);
  report.WriteProperties(writer);
  const QString json = QString::fromUtf8(writer.Text());
  EXPECT_FALSE(json.contains("Totals Row"));
  EXPECT_FALSE(json.contains("\"Index\""));
  // Comparing the start as one string pins the order and spelling of the properties along with the
  // defaults of a new report.
  EXPECT_TRUE(json.startsWith(R"({"Report Type":"rtStandard","Sort Type":"ptcID","Sort Index":-1,"Sort Ascending":true,"Columns":[)"))
      << json.toStdString();
  // Names just two kinds under Columns, and under Report one kind that Columns does not mention.
  // The sort direction is absent.
  const TJsonDocument doc = JsonParse(R"({"Report Type": "rtCustom", "Sort Type": "ptcCity",
      "Columns": [{"Type": "ptcCity"}, {"Type": "ptcID"}], "Report": [{"Type": "ptcCity"}, {"Type": "ptcRegionName"}]})");
  TPersonnelTableReport back(A(), fPreferences.get());
  back.ReadProperties(doc);
  // Reading fills the list up to all 31 kinds: the two that were named come first in their given
  // order, and ptcName follows as the first of the rest.
  EXPECT_EQ(back.ColumnList().size(), 31u);
  EXPECT_EQ(back.ColumnList()[0]->ColumnType(), ptcCity);
  EXPECT_EQ(back.ColumnList()[2]->ColumnType(), ptcName);
  // With no direction in the text the result is false, although a new report starts out ascending.
  EXPECT_FALSE(back.SortAscending());
  ASSERT_EQ(back.Report().size(), 2u);
  EXPECT_EQ(back.Report()[1]->ColumnType(), ptcRegionName);
}

}  // namespace
