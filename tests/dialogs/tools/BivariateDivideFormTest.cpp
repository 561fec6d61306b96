// The break-point dialog on the county alignment: zip counts against
// account counts of twelve territories.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "views/ui/ChartWidget.h"
#include "dialogs/tools/BivariateDivideForm.h"
#include "map/layers/ThematicLegend.h"
#include "map/view/ThematicMapView.h"
#include "model/TerritoryDataType.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/common/TestSupport.h"

namespace {

// Drives the break-point dialog through its widgets and actions and checks what reaches the map
// view, the chart and the preferences. SetUp builds the alignment and a view with zip counts on X
// and account counts on Y; Open then builds the form on them, with a callback that counts
// refreshes in fRefreshes. A test that wants a break point off the median sets it on the view
// before Open. The view points into fProject and the form works on the view, so the members are
// declared in that order.
class BivariateDivideFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const QString folder = fDir.filePath("geo");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteCountyBaseFile(folder);
    BuildCountyAlignment(fProject.Alignment(), folder + "/nc.gbf", 7);
    // A fatal failure inside a helper only returns from that helper, so SetUp has to ask for it
    // before it touches territory 0.
    ASSERT_FALSE(HasFatalFailure());
    fProject.Alignment().Territory().Territory(0)->SetName("North");
    fView = std::make_unique<TBivariateThematicMap>(&fProject.Alignment(), &fProject.MapZoom(),
                                                    &fProject.StaticLayerList(), nullptr, nullptr, nullptr, nullptr);
    fView->SetXDataType(tdtZipCount, 0);
    fView->SetYDataType(tdtAccountCount, 0);
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }

  TBivariateDivideForm& Open()
  {
    // A second call replaces the form and destroys the earlier one, so a reference from the first
    // call must not be used after it.
    fForm = std::make_unique<TBivariateDivideForm>();
    // The size file lies in the fixture's folder, so a form opened later in the same test finds
    // the size the earlier one saved.
    fForm->SetFormSizeFile(fDir.filePath("FormSize.ini"));
    fForm->Prepare(fProject.Alignment(), *fView, *fPreferences, [this] { ++fRefreshes; });
    fForm->show();
    // The layout of the widget's own size.
    fForm->Chart().Render(fForm->BreakPointChart()->size());
    return *fForm;
  }

  double Value(int territory, bool x) const
  {
    const TTerritory& t = *fProject.Alignment().Territory().Territory(territory);
    return x ? TerritoryValue(t, fView->XSeries(), fView->XIndex()) : TerritoryValue(t, fView->YSeries(), fView->YIndex());
  }

  QTemporaryDir fDir;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::unique_ptr<TBivariateThematicMap> fView;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TBivariateDivideForm> fForm;
  int fRefreshes = 0;
};

TEST_F(BivariateDivideFormTest, QuadrantCountsMatchAnIndependentClassification)
{
  // Break points exactly on a territory's values: that territory is high.
  fView->SetXDivide(Value(3, true));
  // Territory 3 sits exactly on the X break and territory 5 on the Y break, so a > in place of >=
  // would take them off the high side and change the counts.
  fView->SetYDivide(Value(5, false));
  TBivariateDivideForm& f = Open();
  QJsonArray points;
  for (int t = 0; t < fProject.Alignment().Territory().Count(); ++t)
    points.append(QJsonArray{Value(t, true), Value(t, false)});
  // Seventeen significant digits carry a double through text unchanged, so the equality at the
  // break points still holds in Python.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
points, x0, y0 = json.loads(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
counts = {"HH": 0, "HL": 0, "LH": 0, "LL": 0}
for x, y in points:
    counts[("H" if x >= x0 else "L") + ("H" if y >= y0 else "L")] += 1
print(json.dumps([counts["HH"], counts["HL"], counts["LH"], counts["LL"]]))
)PY",
                                      {QString::fromUtf8(QJsonDocument(points).toJson(QJsonDocument::Compact)),
                                       QString::number(fView->XDivide(), 'g', 17),
                                       QString::number(fView->YDivide(), 'g', 17)});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray expected = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  ASSERT_EQ(expected.size(), 4);
  // Both sides list the quadrants as HH, HL, LH, LL, with the X half first.
  for (int q = 0; q < 4; ++q)
    EXPECT_EQ(f.QuadrantCounts()[std::size_t(q)], expected[q].toInt()) << q;
  // Each point is outlined in the contrast colour of its quadrant.
  const TChartSeries& territories = f.Chart().Series(TBivariateDivideForm::kTerritorySeries);
  const TChartPoint& third = territories.fPoints[3];
  // Territory 3 is high in X by construction, so only the two high-X colours are possible and Y
  // picks between them.
  EXPECT_EQ(third.fColor, ContrastColor(third.fY >= fView->YDivide() ? fView->HiHi() : fView->HiLo()));
  // Labels: name (ID), or the ID alone when the name is the ID or empty.
  EXPECT_EQ(territories.fPoints[0].fLabel, "North (T0)");
  fProject.Alignment().Territory().Territory(1)->SetName("T1");
  f.BuildChart();
  EXPECT_EQ(f.Chart().Series(0).fPoints[1].fLabel, "T1");
  EXPECT_TRUE(f.windowTitle().startsWith("X Break Point: "));
}

TEST_F(BivariateDivideFormTest, DraggingAppliesOnReleaseAndCancelRestores)
{
  TBivariateDivideForm& f = Open();
  const double x0 = fView->XDivide(), y0 = fView->YDivide();
  // With no break point set beforehand the line starts on the median, which leaves nothing to
  // reset.
  EXPECT_EQ(x0, fView->XMedian());
  EXPECT_FALSE(f.actResetX()->isEnabled());
  TChartWidget* widget = f.BreakPointChart();
  TChart& chart = f.Chart();
  const QRect plot = chart.Layout().fPlot;
  // Two pixels beside the line, so the grab has to tolerate a near miss.
  const QPoint onV(chart.PixelOfX(x0) + 2, plot.top() + plot.height() / 3);
  QTest::mouseMove(widget, onV);
  EXPECT_EQ(widget->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(chart.fHoverLine, TBivariateDivideForm::kVSeries);
  QTest::mousePress(widget, Qt::LeftButton, {}, onV);
  EXPECT_EQ(f.ClickSeries(), TBivariateDivideForm::kVSeries);
  const QPoint moved(onV.x() + 60, onV.y());
  QTest::mouseMove(widget, moved);
  const double dragged = chart.Series(TBivariateDivideForm::kVSeries).fPoints[0].fX;
  // The line goes to the value under the cursor; the two pixels of the grab are not kept as an
  // offset.
  EXPECT_NEAR(dragged, chart.BottomAxisValueAt(moved.x()), 1e-9);
  EXPECT_EQ(f.windowTitle(), "X Break Point: " + FormatInMask(dragged, fView->XMask()) + ", Y Break Point: " +
                                FormatInMask(y0, fView->YMask()));
  // Nothing reaches the map before the release.
  EXPECT_EQ(fView->XDivide(), x0);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, moved);
  EXPECT_EQ(fView->XDivide(), dragged);
  // -1 stands for no line being dragged.
  EXPECT_EQ(f.ClickSeries(), -1);
  EXPECT_EQ(fRefreshes, 1);
  f.Chart().Render(widget->size());
  EXPECT_TRUE(f.actResetX()->isEnabled());

  // The horizontal line, grabbed anywhere along it.
  const QPoint onH(plot.left() + plot.width() / 4, chart.PixelOfY(y0) - 2);
  QTest::mouseMove(widget, onH);
  EXPECT_EQ(widget->cursor().shape(), Qt::SplitVCursor);
  QTest::mousePress(widget, Qt::LeftButton, {}, onH);
  QTest::mouseMove(widget, QPoint(onH.x(), onH.y() - 30));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(onH.x(), onH.y() - 30));
  EXPECT_NE(fView->YDivide(), y0);

  f.btnCancel()->click();
  EXPECT_EQ(fView->XDivide(), x0);
  EXPECT_EQ(fView->YDivide(), y0);
  // One refresh from each of the two releases and one from Cancel, which puts both break points
  // back in a single step.
  EXPECT_EQ(fRefreshes, 3);
  EXPECT_FALSE(f.isVisible());
}

TEST_F(BivariateDivideFormTest, ResetMovesTheLineToTheMedian)
{
  fView->SetXDivide(fView->XMedian() + 2);
  TBivariateDivideForm& f = Open();
  EXPECT_TRUE(f.actResetX()->isEnabled());
  EXPECT_FALSE(f.actResetY()->isEnabled());
  f.actResetX()->trigger();
  EXPECT_EQ(fView->XDivide(), fView->XMedian());
  // Point 1 is the other end of the line, whose point 0 the drag test reads; a reset has to move
  // it too.
  EXPECT_EQ(f.Chart().Series(TBivariateDivideForm::kVSeries).fPoints[1].fX, fView->XMedian());
  EXPECT_FALSE(f.actResetX()->isEnabled());
  // The reset reaches the map at once, without waiting for OK.
  EXPECT_EQ(fRefreshes, 1);
  // OK keeps the reset.
  f.btnOK()->click();
  EXPECT_EQ(fView->XDivide(), fView->XMedian());
}

TEST_F(BivariateDivideFormTest, HiddenTerritoriesDisableLabelsButKeepTheCounts)
{
  TBivariateDivideForm& f = Open();
  EXPECT_EQ(f.actShowTerritories()->text(), "Show Territories");
  EXPECT_EQ(f.actShowTerritoryLabels()->text(), "Show Territory Labels");
  EXPECT_TRUE(f.actShowTerritories()->isChecked());
  EXPECT_FALSE(f.actShowTerritoryLabels()->isChecked());
  f.actShowTerritoryLabels()->trigger();
  EXPECT_TRUE(fPreferences->BivariateShowLabels());
  EXPECT_TRUE(f.Chart().Series(0).fLabelMarksVisible);
  f.actShowTerritories()->trigger();
  EXPECT_FALSE(fPreferences->BivariateShowTerritories());
  // The labels action is disabled but not unchecked, which is why it comes back checked after
  // reopening.
  EXPECT_FALSE(f.actShowTerritoryLabels()->isEnabled());
  EXPECT_FALSE(f.Chart().Series(0).fActive);
  f.Chart().Render(f.BreakPointChart()->size());
  // The counts come from the territories and not from the visible points, so hiding the series
  // must leave all twelve in the sum.
  int total = 0;
  for (int c : f.QuadrantCounts())
    total += c;
  EXPECT_EQ(total, fProject.Alignment().Territory().Count());

  // Reopened, the toggles come from the preferences and the window from
  // where it was closed.
  f.setGeometry(QRect(40, 50, 640, 480));
  const QRect closed = f.frameGeometry();
  f.btnOK()->click();
  TBivariateDivideForm& again = Open();
  EXPECT_FALSE(again.actShowTerritories()->isChecked());
  EXPECT_TRUE(again.actShowTerritoryLabels()->isChecked());
  EXPECT_EQ(again.frameGeometry().size(), closed.size());
}

}  // namespace
