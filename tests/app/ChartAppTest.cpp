// The value chart and the centre chart in the main window: added from their
// commands and cards and shown on their pages.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/PageSelector.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/ViewTabBar.h"
#include "views/ui/ChartWidget.h"
#include "model/TerritoryList.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TerritoryCenterChartView.h"

namespace {

using ChartApp = TMainFormTest;

// Each new view goes behind the existing ones, so the charts are found at index 1 and 2, and each
// kind brings up its own page.
TEST_F(ChartApp, ChartsAreAddedFromTheirCommandsAndCards)
{
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddTerritoryChart")));
  ASSERT_TRUE(dynamic_cast<TSimpleTerritoryChartView*>(fForm->ViewAt(1)));
  EXPECT_EQ(fForm->CurrentPage(), vpChart);
  TChart& chart = fForm->ChartWidget()->Chart();
  EXPECT_EQ(chart.SeriesCount(), 6);
  EXPECT_EQ(fForm->ChartGrid()->Model()->Cell(1, 5), QStringLiteral("Count"));
  // Grabbing paints the widget, so the drawing code runs here as well.
  const QImage image = fForm->ChartWidget()->grab().toImage();
  EXPECT_FALSE(image.isNull());

  // The second chart takes the other route: the tab bar's add button leads to the page of cards,
  // and the card's handler is called directly. It must be enabled first, because calling fOnClick
  // goes past the check a real click would meet.
  fForm->ChromeTabs()->ClickAdd();
  auto* card = fForm->NewViewPager()->findChild<TViewCard*>(QStringLiteral("cardAddCenterAnalysisChart"));
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->isEnabled());
  card->fOnClick();
  ASSERT_TRUE(dynamic_cast<TTerritoryCenterChartView*>(fForm->ViewAt(2)));
  EXPECT_EQ(fForm->CurrentPage(), vpSimpleChart);
  TChart& centre = fForm->SimpleChartWidget()->Chart();
  ASSERT_EQ(centre.SeriesCount(), 1);
  EXPECT_EQ(centre.Series(0).fPoints.size(), 101u);
  EXPECT_TRUE(centre.fTitle.startsWith(QStringLiteral("Alignment Radius Analysis")));
}

}  // namespace
