// The ribbon items of the value chart and the centre chart, the dragging of
// the bound lines, the captions over the value chart, the statistics grid's
// look and the zoom from a centre chart bar, on a county alignment with a
// numeric column.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/ViewTabBar.h"
#include "views/ui/ChartWidget.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Preferences.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TerritoryCenterChartView.h"

namespace {

// Ribbon items are looked up by object name and changed through their editors, so the tests pass
// through the window's handlers and don't just set values on the view.
class ChartCommands : public TMainFormTest {
protected:
  // A numeric column "Sales" and one territory per value holding it; the
  // first three territories get one county each.
  void AddTerritories(const std::vector<double>& values)
  {
    TSalesForceAlignment& a = *fForm->Alignment();
    auto column = std::make_unique<TDataDefinitionElement>();
    column->SetName(QStringLiteral("Sales"));
    column->SetDecimals(0);
    a.DataDefinition().AddNumeric(std::move(column), true);
    // Counted after the column was added, so each territory gets a slot for it; the new column's
    // index is then data - 1.
    const std::int32_t data = a.DataDefinition().NumericCount();
    const std::int32_t segments = a.Account().Segment().Count();
    const char* const counties[] = {kShawnee, kDouglas, kJohnson};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const QString id = QStringLiteral("T%1").arg(i + 1);
      a.Territory().Add(std::make_unique<TTerritory>(id, data, segments), false);
      TTerritory* t = a.Territory().Find(id);
      // There are only three counties to hand out. Further territories stay without zip codes and
      // carry just their value.
      if (i < 3) {
        TTerritoryZips zips;
        zips.Add(a.Zipcode().Find(QString::fromLatin1(counties[i]), false));
        fForm->CommandCenter().AssignZips(t, zips);
      }
      // Written last, so nothing done earlier in the loop can replace the value the tests
      // calculate with.
      t->SetData(data - 1, values[i]);
    }
  }
  // The value chart of the column, shown and drawn.
  TSimpleTerritoryChartView& OpenValueChart()
  {
    fForm->Commands()->UpdateAll();
    EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddTerritoryChart")));
    auto* view = dynamic_cast<TSimpleTerritoryChartView*>(fForm->ViewAt(fForm->CurrentViewIndex()));
    const int segments = fForm->Alignment()->Account().Segment().Count();
    // The numeric columns follow segments + 2 other entries, and the last column is picked. With
    // one segment and one column the list has four entries and index 3 is chosen.
    Combo("beDataToPlot")->Editor()->setCurrentIndex(segments + 2 + fForm->Alignment()->DataDefinition().NumericCount() - 1);
    EXPECT_EQ(view->ChartSeries(), tdtData);
    // Painting lays the chart out, so pixel positions asked for afterwards belong to the series
    // and axis now shown.
    Grab();
    return *view;
  }
  QImage Grab() { return fForm->ChartWidget()->grab().toImage(); }
  template <class T>
  T* Item(const char* name)
  {
    T* item = fForm->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(item) << name;
    return item;
  }
  TRibbonNumberEdit* Edit(const char* name) { return Item<TRibbonNumberEdit>(name); }
  TRibbonCombo* Combo(const char* name) { return Item<TRibbonCombo>(name); }
  TRibbonCheck* Check(const char* name) { return Item<TRibbonCheck>(name); }
  // Replaces the whole text in one change and needs no focus, unlike typing by keys.
  void Type(const char* name, const QString& text) { Edit(name)->Editor()->setText(text); }
  TChart& ValueChart() { return fForm->ChartWidget()->Chart(); }
  // Sends the move straight to the widget with the left button held and the given modifiers, which
  // QTest::mouseMove cannot pass. sendEvent returns after the handlers ran, so the result can be
  // checked at once.
  void Move(QWidget* widget, QPoint at, Qt::KeyboardModifiers keys)
  {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     keys);
    QApplication::sendEvent(widget, &move);
  }
};

// The values add up to 550, so the average is 55 and each 5 % step of it is 2.75.
std::vector<double> Tens() { return {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}; }

TEST_F(ChartCommands, BoundEditsFollowEachOtherAndTheSign)
{
  AddTerritories(Tens());
  TSimpleTerritoryChartView& view = OpenValueChart();
  ASSERT_DOUBLE_EQ(view.Average(), 55);

  // A positive lower percentage is taken as below the average, also while
  // it is typed key by key.
  QLineEdit* lowerPercent = Edit("beLowerBoundPercent")->Editor();
  fForm->activateWindow();
  lowerPercent->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(lowerPercent->hasFocus());
  lowerPercent->clear();
  // The keys arrive one at a time, so the handler sees "1" before "15". The sign it adds must not
  // get in the way of the next digit.
  QTest::keyClicks(lowerPercent, "15");
  EXPECT_EQ(lowerPercent->text(), QStringLiteral("-15"));
  EXPECT_NEAR(view.LowerBoundPercentage(), -0.15, 1e-9);
  lowerPercent->clearFocus();
  // The view already holds -15 %, so 25 goes first to make the following 15 a real change.
  Type("beLowerBoundPercent", QStringLiteral("25"));
  EXPECT_NEAR(view.LowerBoundPercentage(), -0.25, 1e-9);
  Type("beLowerBoundPercent", QStringLiteral("15"));
  EXPECT_NEAR(view.LowerBoundPercentage(), -0.15, 1e-9);
  EXPECT_DOUBLE_EQ(Edit("beLowerBoundPercent")->Value(), -15);
  EXPECT_TRUE(Edit("beLowerBoundPercent")->Editor()->text().startsWith(QStringLiteral("-15")));
  // 15 % below the average: 55 * 0.85 = 46.75.
  EXPECT_NEAR(Edit("beLowerBoundValue")->Value(), 46.75, 1e-9);

  // The upper percentage still reacts after the upper value was typed.
  Type("beUpperBoundValue", QStringLiteral("66"));
  // 66 is 11 above the average, and 11 / 55 = 0.2. The 30 % typed next gives 55 * 1.3 = 71.5, so
  // each edit of the pair drives the other.
  EXPECT_NEAR(view.UpperBoundPercentage(), 0.2, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundPercent")->Value(), 20, 1e-9);
  Type("beUpperBoundPercent", QStringLiteral("30"));
  EXPECT_NEAR(view.UpperBoundPercentage(), 0.3, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundValue")->Value(), 71.5, 1e-9);

  // Synchronised bounds mirror the upper percentage in both pairs of edits.
  Check("beSyncBounds")->Editor()->setChecked(true);
  EXPECT_TRUE(view.SyncBounds());
  EXPECT_NEAR(Edit("beLowerBoundPercent")->Value(), -30, 1e-9);
  Type("beUpperBoundPercent", QStringLiteral("20"));
  EXPECT_NEAR(view.LowerBoundPercentage(), -0.2, 1e-9);
  EXPECT_NEAR(Edit("beLowerBoundPercent")->Value(), -20, 1e-9);
  EXPECT_NEAR(Edit("beLowerBoundValue")->Value(), 44, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundValue")->Value(), 66, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundPercent")->Value(), 20, 1e-9);
  // The grid's quality scores follow: 4 above 66, 4 below 44.
  EXPECT_EQ(fForm->ChartGrid()->Model()->Cell(2, 8), QStringLiteral("4"));
  EXPECT_EQ(fForm->ChartGrid()->Model()->Cell(2, 10), QStringLiteral("4"));
}

TEST_F(ChartCommands, ItemsShowTheViewAndEnableByItsBoundsAndColouring)
{
  AddTerritories(Tens());
  // A chart just added shows the bounds it was set up with.
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddTerritoryChart")));
  auto* added = dynamic_cast<TSimpleTerritoryChartView*>(fForm->ViewAt(fForm->CurrentViewIndex()));
  ASSERT_TRUE(added);
  // An edit that was never filled could also read 0, so a bound of 0 would make the comparisons
  // below meaningless.
  ASSERT_GT(added->UpperBoundValue(), 0);
  EXPECT_DOUBLE_EQ(Edit("beUpperBoundValue")->Value(), added->UpperBoundValue());
  EXPECT_DOUBLE_EQ(Edit("beLowerBoundValue")->Value(), added->LowerBoundValue());
  EXPECT_EQ(Combo("beDataToPlot")->Index(), 0);
  // The three entries besides the segments include the one numeric column; without it the list
  // would be one shorter.
  EXPECT_EQ(Combo("beDataToPlot")->Editor()->count(),
            fForm->Alignment()->Account().Segment().Count() + 3);
  fForm->ChromeTabs()->SetActiveIndex(0);

  TSimpleTerritoryChartView& view = OpenValueChart();
  // The value edits take the column's mask.
  EXPECT_EQ(Edit("beUpperBoundValue")->DisplayFormat(), view.Mask());
  // The series colour applies only when the bars share one colour, so its item is enabled exactly
  // when multi-colouring is off.
  EXPECT_TRUE(Check("beMultiColored")->Checked());
  EXPECT_FALSE(Item<TRibbonColorEdit>("beSeriesColor")->isEnabled());
  Check("beMultiColored")->Editor()->setChecked(false);
  EXPECT_TRUE(Item<TRibbonColorEdit>("beSeriesColor")->isEnabled());

  EXPECT_TRUE(Edit("beLowerBoundValue")->isEnabled());
  // Hiding the lower bound disables its value, percentage and count items together and must leave
  // the upper bound's items alone.
  Check("beShowLowerBound")->Editor()->setChecked(false);
  EXPECT_FALSE(view.ShowLowerBound());
  EXPECT_FALSE(Edit("beLowerBoundValue")->isEnabled());
  EXPECT_FALSE(Edit("beLowerBoundPercent")->isEnabled());
  EXPECT_FALSE(Check("beShowLowerBoundCount")->isEnabled());
  EXPECT_TRUE(Edit("beUpperBoundPercent")->isEnabled());

  // Back to the zip count: the first item of the list.
  Combo("beDataToPlot")->Editor()->setCurrentIndex(0);
  EXPECT_EQ(view.ChartSeries(), tdtZipCount);
  EXPECT_EQ(Edit("beUpperBoundValue")->DisplayFormat(), view.Mask());
}

TEST_F(ChartCommands, DraggingABoundLineStepsByFivePercentUnlessCtrl)
{
  AddTerritories(Tens());
  TSimpleTerritoryChartView& view = OpenValueChart();
  TChartWidget* widget = fForm->ChartWidget();
  TChart& chart = ValueChart();
  // The address of the point storage is kept; finding it unchanged after the drag shows that the
  // series was not built anew.
  const auto* points = chart.Series(5).fPoints.data();
  // The press must hit the upper line itself; x = 5 lies in the middle of the ten territories.
  const QPoint onUpper(chart.PixelOfX(5), chart.PixelOfY(view.UpperBoundValue()));
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, onUpper);
  ASSERT_EQ(fForm->DraggedBoundSeries(), 4);

  // 1.27 times the average snaps to 1.25 times it.
  const int y = chart.PixelOfY(55 * 1.27);
  Move(widget, QPoint(onUpper.x(), y), Qt::NoModifier);
  // A pixel row stands for a rounded value, so the unsnapped value is read back from the row and
  // not taken as 69.85.
  const double free = chart.LeftAxisValueAt(y);
  EXPECT_NEAR(view.UpperBoundValue(), 55 * 1.25, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundValue")->Value(), 55 * 1.25, 1e-9);
  EXPECT_NEAR(Edit("beUpperBoundPercent")->Value(), 25, 1e-9);
  EXPECT_EQ(chart.Series(4).fPoints[0].fY, view.UpperBoundValue());
  // The same pixel with Ctrl held takes the value as it is. The fmod check makes sure this value
  // doesn't happen to lie on a step, where both modes would agree.
  Move(widget, QPoint(onUpper.x(), y), Qt::ControlModifier);
  EXPECT_NEAR(view.UpperBoundValue(), free, 1e-9);
  EXPECT_NE(std::fmod(view.UpperBoundValue(), 55 * 0.05), 0);
  // The chart was moved, not rebuilt.
  EXPECT_EQ(chart.Series(5).fPoints.data(), points);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(onUpper.x(), y));
  EXPECT_EQ(fForm->DraggedBoundSeries(), -1);
  // After the release no series is held, so even a move as far as 90 must change nothing.
  Move(widget, QPoint(onUpper.x(), chart.PixelOfY(90)), Qt::NoModifier);
  EXPECT_NEAR(view.UpperBoundValue(), free, 1e-9);

  // The lower line stops at 0, below the axis too.
  Grab();
  const QPoint onLower(chart.PixelOfX(5), chart.PixelOfY(view.LowerBoundValue()));
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, onLower);
  ASSERT_EQ(fForm->DraggedBoundSeries(), 3);
  // The stop at 0 must hold with and without snapping. A bound of 0 is 100 % below the average,
  // hence -100.
  for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    Move(widget, QPoint(onLower.x(), chart.PixelOfY(-40)), keys);
    EXPECT_EQ(view.LowerBoundValue(), 0);
    EXPECT_EQ(Edit("beLowerBoundValue")->Value(), 0);
    EXPECT_NEAR(Edit("beLowerBoundPercent")->Value(), -100, 1e-9);
  }
  QTest::mouseRelease(widget, Qt::LeftButton);
}

// Percentages of a zero average are undefined, so there are no steps to snap to. The line can
// still be picked up, as series 4 shows, but a move of 40 pixels leaves the bound as it was.
TEST_F(ChartCommands, ChartsWithAZeroAverageAreNotDragged)
{
  AddTerritories({0, 0, 0});
  TSimpleTerritoryChartView& view = OpenValueChart();
  fForm->ChartClickSeries(4);
  ASSERT_EQ(fForm->DraggedBoundSeries(), 4);
  const double before = view.UpperBoundValue();
  fForm->ChartMouseMove(Qt::NoModifier, ValueChart().PixelOfY(before) - 40);
  EXPECT_EQ(view.UpperBoundValue(), before);
}

// The captions as the widget draws them: grey pixels inside each box.
bool HasGrey(const QImage& image, const QRect& box)
{
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (box.contains(x, y) && image.rect().contains(x, y) && image.pixel(x, y) == qRgb(0x80, 0x80, 0x80))
        return true;
  return false;
}

TEST_F(ChartCommands, CaptionsCountTerritoriesOverUnderAndInRange)
{
  // An average of 12 and bounds 15 % either side: 2 over, 8 under.
  AddTerritories({10, 10, 10, 10, 10, 10, 10, 10, 20, 20});
  TSimpleTerritoryChartView& view = OpenValueChart();
  // The average is (8 * 10 + 2 * 20) / 10 = 12, so the bounds are 13.8 and 10.2. Every 10 lies
  // under the lower one and both 20s lie over the upper one, which leaves none in range.
  ASSERT_EQ(view.UpperBoundCount(), 2);
  const QImage image = Grab();
  TChart& chart = ValueChart();
  const std::vector<TChartCaption> captions = fForm->ChartCaptions(chart, fForm->ChartWidget());
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[0].fText, QStringLiteral("Territories Over: 2 (20%)"));
  EXPECT_EQ(captions[1].fText, QStringLiteral("Territories Under: 8 (80%)"));
  EXPECT_EQ(captions[2].fText, QStringLiteral("Territories In Range: 0 (0%)"));
  EXPECT_TRUE(captions[2].fOpaque);
  EXPECT_EQ(captions[0].fFont.family(), QStringLiteral("Oswald"));
  // Over: right edge at the interpolated position between bars 8 and 9,
  // bottom edge on the upper line.
  const double p = 8 + (view.UpperBoundValue() - 10) / (20 - 10);
  // QRect::right() and bottom() name the last pixel inside the box, so the edge itself is one
  // further.
  EXPECT_EQ(captions[0].fRect.right() + 1, chart.PixelOfX(p));
  EXPECT_EQ(captions[0].fRect.bottom() + 1, chart.PixelOfY(view.UpperBoundValue()));
  // Under: left edge between the same bars, top edge on the lower line.
  EXPECT_EQ(captions[1].fRect.left(), chart.PixelOfX(8 + (view.LowerBoundValue() - 10) / (20 - 10)));
  EXPECT_EQ(captions[1].fRect.top(), chart.PixelOfY(view.LowerBoundValue()));
  for (const TChartCaption& c : captions)
    EXPECT_TRUE(HasGrey(image, c.fRect)) << c.fText.toStdString();

  // Without the upper caption its box stays free of grey text.
  Check("beShowUpperBoundCount")->Editor()->setChecked(false);
  const QImage without = Grab();
  // The box is shrunk by two pixels on each side, so that what is drawn along its edges, such as
  // the upper line at the bottom, isn't taken for text.
  EXPECT_FALSE(HasGrey(without, captions[0].fRect.adjusted(2, 2, -2, -2)));
  EXPECT_EQ(fForm->ChartCaptions(chart, fForm->ChartWidget()).size(), 2u);
}

TEST_F(ChartCommands, OneTerritoryHasNoOverOrUnderCaptionAndNoneHasNoCaption)
{
  // With a single value the average is 50, so the territory itself lies in range. There is no
  // second bar to interpolate a crossing with either.
  AddTerritories({50});
  TSimpleTerritoryChartView& view = OpenValueChart();
  std::vector<TChartCaption> captions = fForm->ChartCaptions(ValueChart(), fForm->ChartWidget());
  for (const TChartCaption& c : captions)
    EXPECT_TRUE(c.fText.contains(QStringLiteral("In Range"))) << c.fText.toStdString();

  // No territories: nothing at all, the in-range caption included.
  view.SetValuesForTest({});
  EXPECT_TRUE(fForm->ChartCaptions(ValueChart(), fForm->ChartWidget()).empty());
}

TEST_F(ChartCommands, TheInRangeCaptionShrinksToItsRoom)
{
  AddTerritories(Tens());
  TSimpleTerritoryChartView& view = OpenValueChart();
  TChart& chart = ValueChart();
  // The in-range caption comes last in the list. Its height at full size is the measure for the
  // room in the steps below.
  const int h16 = fForm->ChartCaptions(chart, fForm->ChartWidget()).back().fRect.height();
  // Room a little above the text height: full size; at most the height:
  // shrunk; under half of it: none.
  auto inRange = [&]() -> std::optional<TChartCaption> {
    for (const TChartCaption& c : fForm->ChartCaptions(chart, fForm->ChartWidget()))
      if (c.fOpaque)
        return c;
    return std::nullopt;
  };
  // Axis values fall as y grows, so row 0 minus row 100 is positive; a hundredth of it is the
  // value of one pixel.
  const double perPixel = (chart.LeftAxisValueAt(0) - chart.LeftAxisValueAt(100)) / 100;
  // Puts the upper line three quarters of the text height above the average: too little for full
  // size, yet more than the half below which the caption goes.
  Type("beUpperBoundValue", QString::number(55 + perPixel * (h16 * 0.75)));
  Grab();
  // Measured again in whole pixels after drawing, since rounding or a changed axis can shift the
  // distance that was aimed at.
  const int room = chart.PixelOfY(55) - chart.PixelOfY(view.UpperBoundValue());
  ASSERT_LE(room, h16);
  const auto shrunk = inRange();
  ASSERT_TRUE(shrunk);
  // The font shrinks with the room: for a height of 20 and a room of 15 pixels, 15 * 15 / 20 =
  // 11.25 gives size 11.
  EXPECT_EQ(shrunk->fFont.pixelSize(), TChart::FontOf({QStringLiteral("Oswald"), int(std::nearbyint(room * 15.0 / h16))}).pixelSize());
  // The box ends at the last territory and rests on the average line.
  EXPECT_EQ(shrunk->fRect.right() + 1, chart.PixelOfX(10));
  EXPECT_EQ(shrunk->fRect.top(), chart.PixelOfY(55) - shrunk->fRect.height());
  Type("beUpperBoundValue", QString::number(55 + perPixel * (h16 * 0.3)));
  Grab();
  EXPECT_FALSE(inRange());
}

TEST_F(ChartCommands, StatisticsGridBandsAndLines)
{
  AddTerritories(Tens());
  OpenValueChart();
  TTableGrid& grid = *fForm->ChartGrid()->Model();
  ITableGridEvents& look = *grid.Events();
  // The label columns 0 and 1 are aligned left, the value columns 2 and 3 right. The mask leaves
  // vertical alignment out of the comparison.
  EXPECT_EQ(look.GetAlignment(0, 3) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(look.GetAlignment(1, 3) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(look.GetAlignment(2, 3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(look.GetAlignment(3, 3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  TGridCellLook cell;
  look.GetCellColor(0, 1, cell);
  EXPECT_TRUE(cell.fBold);
  // An unset background means that the cell names no colour of its own, which differs from naming
  // white.
  EXPECT_FALSE(cell.fBackground);
  const TColor pastel = fForm->Preferences().GridPastleColor();
  struct Band {
    int col, row;
    TColor background;
  };
  // Even rows are pastel and odd rows white in both value columns, checked near the top and
  // further down.
  for (const Band& b : {Band{2, 0, pastel}, Band{2, 1, clWhite}, Band{3, 8, pastel}, Band{3, 9, clWhite}}) {
    TGridCellLook l;
    look.GetCellColor(b.col, b.row, l);
    EXPECT_FALSE(l.fBold);
    ASSERT_TRUE(l.fBackground) << b.col << "," << b.row;
    EXPECT_EQ(*l.fBackground, b.background) << b.col << "," << b.row;
  }
  struct Line {
    int col, row;
    bool present, dotted;
  };
  // The fields are column, row, whether a line is present and whether it is dotted. The last one
  // is not looked at where no line is expected.
  for (const Line& l : {Line{2, 0, true, true}, Line{2, 4, true, false}, Line{2, 7, true, false}, Line{2, 14, true, false},
                        Line{3, 0, false, false}, Line{3, 4, true, false}, Line{3, 8, true, true},
                        Line{3, 10, true, true}, Line{3, 11, false, false}, Line{1, 4, false, false}}) {
    const auto border = look.GetCellBorder(l.col, l.row);
    ASSERT_EQ(bool(border), l.present) << l.col << "," << l.row;
    if (border) {
      EXPECT_EQ(border->fDotted, l.dotted) << l.col << "," << l.row;
      EXPECT_EQ(border->fColor, TColor(0x808080));
    }
  }
}

// Values in the millions are not cut, also once the bounds moved and the
// quality scores, overage and under capacity were written again, wider.
TEST_F(ChartCommands, StatisticsGridValuesFitTheirColumns)
{
  // Over and under the default bounds by 85 % of the average each: 9,350,000
  // together; on the average 11,000,000.
  AddTerritories({0, 2200000, 0, 2200000, 0, 2200000, 0, 2200000, 0, 2200000});
  OpenValueChart();
  QApplication::processEvents();
  const TTableGrid& grid = *fForm->ChartGrid()->Model();
  // Counts characters in the first value column, to show that the texts really became longer
  // between the two checks.
  const auto longest = [&] {
    qsizetype n = 0;
    for (int r = 0; r < grid.RowCount(); ++r)
      n = std::max(n, grid.Cell(2, r).size());
    return n;
  };
  const qsizetype opened = longest();
  {
    SCOPED_TRACE("opened");
    ExpectColumnsHoldTheirTexts(*fForm->ChartGrid());
  }
  // Both bounds on the average: every territory over or under it.
  Type("beUpperBoundPercent", QStringLiteral("0"));
  Type("beLowerBoundPercent", QStringLiteral("0"));
  QApplication::processEvents();
  // From 9,350,000 to 11,000,000 the text gains a digit. If it didn't, the second fit check would
  // prove nothing beyond the first.
  ASSERT_GT(longest(), opened) << grid.Cell(2, 14).toStdString();
  {
    SCOPED_TRACE("bounds moved");
    ExpectColumnsHoldTheirTexts(*fForm->ChartGrid());
  }
}

TEST_F(ChartCommands, HandlersLeaveTheChartAloneWhileAMapIsShown)
{
  AddTerritories(Tens());
  TSimpleTerritoryChartView& view = OpenValueChart();
  // The upper line is picked up before the map is shown, so the move further down would drag it if
  // the handler didn't look at the current view.
  fForm->ChartClickSeries(4);
  fForm->ChromeTabs()->SetActiveIndex(0);
  ASSERT_EQ(fForm->CurrentViewIndex(), 0);
  const double upper = view.UpperBoundValue(), lower = view.LowerBoundPercentage();
  Type("beLowerBoundPercent", QStringLiteral("40"));
  Type("beUpperBoundValue", QStringLiteral("90"));
  // The box is set to the opposite of the view's state, so a handler that acted would be noticed
  // below.
  Check("beShowAverage")->Editor()->setChecked(!view.ShowAverage());
  fForm->ChartMouseMove(Qt::ControlModifier, 10);
  EXPECT_EQ(view.UpperBoundValue(), upper);
  EXPECT_EQ(view.LowerBoundPercentage(), lower);
  EXPECT_TRUE(view.ShowAverage());
  EXPECT_TRUE(fForm->ChartCaptions(ValueChart(), fForm->ChartWidget()).empty());
}

// --- the centre chart ------------------------------------------------------------

TEST_F(ChartCommands, CentreItemsShowLimitsAndEnableByType)
{
  AddTerritories({1, 2, 3});
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddCenterAnalysisChart")));
  auto* view = dynamic_cast<TTerritoryCenterChartView*>(fForm->ViewAt(fForm->CurrentViewIndex()));
  ASSERT_TRUE(view);
  // Both radii lie below what their edits accept, so 0.2 is shown as 1 and 5 as 10. The first edit
  // shows one decimal, the second none.
  view->SetRadius(0.2);
  view->SetMaxRadius(5);
  fForm->FillCenterChartCombos(*view);
  EXPECT_EQ(Edit("beCenterChartRadius")->Value(), 1);
  EXPECT_EQ(Edit("beCenterChartMaxRadius")->Value(), 10);
  const QString unit = view->Miles() ? QStringLiteral(" miles") : QStringLiteral(" km");
  EXPECT_EQ(Edit("beCenterChartRadius")->Editor()->text(), "1.0" + unit);
  EXPECT_EQ(Edit("beCenterChartMaxRadius")->Editor()->text(), "10" + unit);
  EXPECT_EQ(Combo("beCenterChartMetric")->Editor()->itemText(0),
            "Total " + fForm->Alignment()->Account().AccountPlural());
  EXPECT_EQ(Combo("beCenterChartColorStyle")->Editor()->count(), 4);

  struct Row {
    const char* item;
    bool concentration, radius, proximity;
  };
  // Per item, whether it is enabled for the concentration, radius and proximity type in turn.
  const Row rows[] = {{"beCenterChartMetric", true, true, false},
                      {"beCenterChartShowPercentage", true, true, false},
                      {"beCenterChartRadius", false, true, false},
                      {"beCenterChartMaxRadius", true, false, false},
                      {"beCenterChartColorStyle", false, true, true}};
  for (int type : {int(cctConcentration), int(cctRadius), int(cctProximityToCenter)}) {
    // The entries stand in the order of the enum, so a type's number is also its list index.
    Combo("beCenterChartType")->Editor()->setCurrentIndex(type);
    ASSERT_EQ(int(view->ChartType()), type);
    // A changed type reaches the enabled states through the command update, so it runs before they
    // are read.
    fForm->Commands()->UpdateAll();
    for (const Row& r : rows) {
      const bool expected = type == cctConcentration ? r.concentration : type == cctRadius ? r.radius : r.proximity;
      EXPECT_EQ(Item<QWidget>(r.item)->isEnabled(), expected) << r.item << " type " << type;
    }
  }
  // The colour only for a solid colour.
  EXPECT_TRUE(Item<QWidget>("beCenterChartColor")->isEnabled());
  Combo("beCenterChartColorStyle")->Editor()->setCurrentIndex(ccTerritory);
  EXPECT_EQ(view->ColorType(), ccTerritory);
  fForm->Commands()->UpdateAll();
  EXPECT_FALSE(Item<QWidget>("beCenterChartColor")->isEnabled());

  // The metric list maps to the view's metric and back.
  const int segments = fForm->Alignment()->Account().Segment().Count();
  // Entry 0 is the account total, entries 1 to segments are the segments, and the numeric columns
  // follow. With two segments, entry 3 is column 0 and entry 1 is segment 0, so MetricIndex is 0
  // for both.
  Combo("beCenterChartMetric")->Editor()->setCurrentIndex(segments + 1);
  EXPECT_EQ(view->Metric(), ccmData);
  EXPECT_EQ(view->MetricIndex(), 0);
  Combo("beCenterChartMetric")->Editor()->setCurrentIndex(1);
  EXPECT_EQ(view->Metric(), ccmSegmentCount);
  EXPECT_EQ(view->MetricIndex(), 0);
  Combo("beCenterChartMetric")->Editor()->setCurrentIndex(segments + 1);
  // The other direction: filling the lists from the view must find the same entry again.
  fForm->FillCenterChartCombos(*view);
  EXPECT_EQ(Combo("beCenterChartMetric")->Index(), segments + 1);
}

TEST_F(ChartCommands, ABarClickZoomsToItsTerritoryAndShowsTheMap)
{
  AddTerritories({1, 2, 3});
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actAddCenterAnalysisChart")));
  Combo("beCenterChartType")->Editor()->setCurrentIndex(cctRadius);
  TChartWidget* widget = fForm->SimpleChartWidget();
  // The chart has to be painted once before the bar's pixel position can be asked for.
  widget->grab();
  TChart& chart = widget->Chart();
  ASSERT_EQ(chart.SeriesCount(), 1);
  const TChartSeries& bars = chart.Series(0);
  // The bar is searched by its label, so the test doesn't rely on the order in which the
  // territories are drawn.
  int index = -1;
  for (std::size_t i = 0; i < bars.fPoints.size(); ++i)
    if (bars.fPoints[i].fLabel == QStringLiteral("T2"))
      index = int(i);
  ASSERT_GE(index, 0);
  // A copy, so the point stays valid whatever happens to the series.
  const TChartPoint point = bars.fPoints[std::size_t(index)];
  const TTerritory* territory = fForm->Alignment()->Territory().Find(QStringLiteral("T2"));
  ASSERT_TRUE(territory->Shape());
  TGeoBox box = territory->Shape()->Box();
  box.SetMargin(0.03);
  // The expected zoom is worked out from the territory's own box and the window's map size. The
  // size has to match, because the scale that fits a box depends on it.
  TMapZoom expected;
  expected.SetZoom(fForm->MapZoom()->Width(), fForm->MapZoom()->Height(), box);

  // The click lands on the top of the bar, at the point's own coordinates.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(chart.PixelOfX(point.fX), chart.PixelOfY(point.fY)));
  EXPECT_EQ(fForm->CurrentViewIndex(), 0);
  EXPECT_DOUBLE_EQ(fForm->MapZoom()->PixelsPerDegree(), expected.PixelsPerDegree());
  EXPECT_NEAR(fForm->MapZoom()->Center().Latitude(), expected.Center().Latitude(), 1e-9);
  EXPECT_NEAR(fForm->MapZoom()->Center().Longitude(), expected.Center().Longitude(), 1e-9);
}

}  // namespace
