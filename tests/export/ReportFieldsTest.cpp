/*
 * Moves and sorts report columns through a two-list field picker, where L holds the fields a
 * report leaves out and R those it shows, and checks that the report itself follows. The move
 * cases come from a shared table; a case makes one double-click or drop, then compares the
 * picker's lists, the report's columns and the state after a refill. The sort tests follow the
 * mark on a field title as the sort changes, the field moves, or the sort index matches no column.
 */
#include <gtest/gtest.h>

#include "FieldMoveCases.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "reports/PersonnelTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/TerritoryTableReport.h"

using reports::TPersonnelTableReport;
using reports::TTerritoryTableReport;
using reports::ptcID;
using reports::rtEverything;
using reports::ttcSegment;
using fieldcases::KeepFiveChosen;
using fieldcases::L;
using fieldcases::Names;
using fieldcases::R;
using fieldcases::StartNames;
using fieldcases::TMoveCase;
using fieldcases::TOp;
using fieldcases::kCases;

namespace {

class ReportFields : public ::testing::TestWithParam<TMoveCase> {
protected:
  TProject fProject;
};

TEST_P(ReportFields, MovesFollowTheDropRules)
{
  const TMoveCase& c = GetParam();
  TPersonnelTableReport& report = fProject.Reports().PersonnelReport();
  TReportFields<TPersonnelTableReport> fields(report);
  ASSERT_GE(fields.Count(R), 5);
  ASSERT_GE(fields.Count(L), 3);
  KeepFiveChosen(fields);
  // Taken before the move, since it records the starting names that the later calls to Names refer
  // to.
  const std::map<QString, QString> nameOf = StartNames(fields);
  const std::size_t available = report.ColumnList().size();

  // A double-click has no result to read here, so such a case passes true on to ExpectResult.
  bool moved = true;
  if (c.fOp == TOp::DoubleClick)
    fields.DoubleClick(c.fSource, c.fSelection);
  else if (c.fTarget == R)
    moved = fields.DropOnActive(c.fSource, c.fSelection, c.fTargetRow);
  else
    moved = fields.DropOnInactive(c.fSource, c.fSelection, c.fTargetRow);

  QStringList chosen;
  for (const auto* column : report.Report())
    chosen << column->FullTitle();
  ExpectResult(c, fields, nameOf, moved, chosen);
  // Nothing was freed; every column stands in one list.
  EXPECT_EQ(report.ColumnList().size(), available);
  EXPECT_EQ(std::size_t(fields.Count(L) + fields.Count(R)), available);
  // A fill shows the same right list.
  const QStringList right = Names(fields, R, nameOf);
  fields.Fill();
  EXPECT_EQ(Names(fields, R, nameOf), right);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportFields, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.fName); });

TEST(ReportFieldsSort, DefaultSortMarksTheIDFieldAndMenuChoiceMovesTheMark)
{
  TProject project;
  TPersonnelTableReport& report = project.Reports().PersonnelReport();
  TReportFields<TPersonnelTableReport> fields(report);
  const auto node = fields.FindSortNode();
  ASSERT_TRUE(node);
  EXPECT_EQ(fields.Column(node->fTree, node->fRow)->ColumnType(), ptcID);
  EXPECT_TRUE(fields.Text(node->fTree, node->fRow).endsWith(" (Sort: Ascending)"));

  // A field the report does not show becomes the sort, descending.
  const int pick = node->fTree == L && node->fRow == 0 ? 1 : 0;
  // pick steps past the default sort field: a node of {L, 0} gives row 1, and otherwise row 0 is
  // another field already.
  ASSERT_GT(fields.Count(L), pick);
  fields.Sort({L, pick}, false);
  EXPECT_EQ(report.SortType(), fields.Column(L, pick)->ColumnType());
  EXPECT_FALSE(report.SortAscending());
  EXPECT_EQ(fields.Text(L, pick), fields.Title(L, pick) + " (Sort: Descending)");
  // Text equals Title only when no sort suffix is added, so the former sort field has lost its
  // mark.
  EXPECT_EQ(fields.Text(node->fTree, node->fRow), fields.Title(node->fTree, node->fRow));
  // Moving the sorted field keeps its mark.
  fields.DoubleClick(L, {pick});
  const auto moved = fields.FindSortNode();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->fTree, R);
  // The double-click took the field out of L and put it last in R, hence the index Count(R) - 1.
  EXPECT_EQ(moved->fRow, fields.Count(R) - 1);
}

TEST(ReportFieldsSort, KeyedColumnsMatchOnTheirIndexToo)
{
  TProject project;
  TSalesForceAlignment& a = project.Alignment();
  for (const char* name : {"Retail", "Clinic"})
    a.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
  project.Reports().Reset();
  TTerritoryTableReport& report = project.Reports().TerritoryReport();
  report.Update();
  report.SetReportType(rtEverything);
  TReportFields<TTerritoryTableReport> fields(report);
  // Several columns can share the type ttcSegment, so the search needs type and index together; -1
  // left over means none was found.
  int segment1 = -1;
  for (int row = 0; row < fields.Count(R); ++row)
    if (fields.Column(R, row)->ColumnType() == ttcSegment && fields.Column(R, row)->Index() == 1)
      segment1 = row;
  ASSERT_GE(segment1, 0);
  fields.Sort({R, segment1}, true);
  const auto node = fields.FindSortNode();
  ASSERT_TRUE(node);
  EXPECT_EQ(*node, (TFieldNode{R, segment1}));
  // An index without its column finds no node.
  report.SetSortIndex(7);
  // The sort type is still ttcSegment here; index 7 alone breaks the match.
  EXPECT_FALSE(fields.FindSortNode());
}

} // namespace
