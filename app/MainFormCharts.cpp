// The ribbon items of the value chart and the centre analysis chart, the
// dragging of the value chart's bound lines, the captions drawn over it, the
// look of its statistics grid and the zoom from a centre chart bar.

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>

#include "app/ChartGridLook.h"
#include "app/DataLists.h"
#include "app/MainForm.h"
#include "widgets/ColorSelector.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "views/ui/TableGridWidget.h"
#include "views/ui/ChartWidget.h"
#include "geometry/GeoBox.h"
#include "geometry/GeoShape.h"
#include "map/layers/MapLayer.h"
#include "map/layers/ThematicLegend.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Preferences.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TerritoryCenterChartView.h"

namespace {

// The value chart's bound lines, in the order the chart adds its series.
constexpr int kLowerBoundSeries = 3;
// ChartClickSeries and ChartMouseMove compare against these indices, so if the chart adds its
// series in another order, both constants must follow.
constexpr int kUpperBoundSeries = 4;
constexpr TColor kCaptionGrey = 0x808080;

// The alpha of the picked colour is dropped, since the packed colour takes red, green and blue.
TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

// The percentage of k in n as the captions show it.
QString CaptionText(const QString& lead, int k, int n)
{
  // The 100.0 makes the division a floating one: 3 of 12 gives "3 (25%)", where whole-number
  // division of k by n would give 0. n must not be zero; ChartCaptions returns early on a chart
  // without bars.
  return lead + FormatInMask(k, QStringLiteral("#,##0")) + " (" + FormatInMask(k * 100.0 / n, QStringLiteral("###0")) +
         "%)";
}

// Where between bars j - 1 and j a bound lies (bar i at position i + 1).
double BoundPosition(const TSimpleTerritoryChartView& view, int j, double bound)
{
  // j must have a bar on both sides, so it runs from 1 to the bar count less one. Bar j - 1 stands
  // at position j, so the result starts there and adds the share of the step up to bar j. With j =
  // 4, values 80 and 120 and a bound of 90 it is 4 + 10 / 40 = 4.25.
  const double below = view.GetValue(j - 1).Value, above = view.GetValue(j).Value;
  // Two bars of equal height would divide by zero, so the bound is put halfway between them.
  if (std::abs(above - below) <= 1e-6)
    return j + 0.5;
  return j + (bound - below) / (above - below);
}

}  // namespace

// --- statistics grid ----------------------------------------------------------

Qt::Alignment TChartGridLook::GetAlignment(int aCol, int)
{
  return (aCol <= 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// Columns 2 and 3 are striped: odd rows are white, even rows take the colour from the preferences,
// or a fixed one when the look was made without preferences. The other columns keep the background
// they came with.
void TChartGridLook::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  look.fBold = aCol == 0;
  if (aCol == 2 || aCol == 3)
    look.fBackground = aRow % 2 == 1 ? clWhite : fPreferences ? fPreferences->GridPastleColor() : TColor(15269096);
}

std::optional<TGridBorder> TChartGridLook::GetCellBorder(int aCol, int aRow)
{
  // An empty result means this look sets no border for the cell, which holds for every column but
  // 2 and 3.
  if (aCol != 2 && aCol != 3)
    return std::nullopt;
  // Rows 4, 7 and 14 each close a block of the grid. Column 2 gets a border in every row, while
  // column 3 gets one just in the closing rows and in rows 8 to 10: row 9 has one, row 5 has none.
  const bool closing = aRow == 4 || aRow == 7 || aRow == 14;
  if (aCol == 3 && !closing && (aRow < 8 || aRow > 10))
    return std::nullopt;
  return TGridBorder{!closing, kCaptionGrey};
}

// --- the "Chart" tab ------------------------------------------------------------

TSimpleTerritoryChartView* TMainForm::CurrentValueChart() const
{
  // The cast gives null both when there is no current view and when the view is of another kind,
  // so callers test a single pointer.
  return dynamic_cast<TSimpleTerritoryChartView*>(CurrentView());
}

// Builds the items first and wires them afterwards, because the handlers refer to one another's
// edits through the fields. The ribbon, the chart and its grid must exist before this runs. The
// items get their values later, from FillChartCombos.
void TMainForm::CreateChartItems()
{
  TRibbonPage* tab = fRibbon->Tab(QStringLiteral("rtSimpleChart"));
  TRibbonGroup* options = tab->AddGroup(QStringLiteral("Simple Chart Options"));
  // The object name is set apart from the caption because captions repeat: "Show Count" stands in
  // both bound groups.
  auto check = [](TRibbonGroup* group, const char* name, const char* caption) {
    TRibbonCheck* item = group->AddCheck(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
  };
  fChartData = options->AddCombo(QStringLiteral("Data To Plot"));
  fChartData->setObjectName(QStringLiteral("beDataToPlot"));
  fShowPoints = check(options, "beShowPoints", "Show Points");
  fShowAverage = check(options, "beShowAverage", "Show Average");
  fShowInRange = check(options, "beShowInRange", "Show In Range Count");
  fZeroMinimum = check(options, "beZeroMinimum", "Zero Minimum");
  fSyncBounds = check(options, "beSyncBounds", "Sync Bounds");
  fMultiColored = check(options, "beMultiColored", "Multi Colored");
  fSeriesColor = options->AddColorEdit(QStringLiteral("Color"));
  fSeriesColor->setObjectName(QStringLiteral("beSeriesColor"));
  fSeriesColor->SetColor(QColor(128, 0, 0));

  TRibbonGroup* lower = tab->AddGroup(QStringLiteral("Lower Bound"));
  fShowLowerBound = check(lower, "beShowLowerBound", "Show Lower Bound");
  fShowLowerBoundCount = check(lower, "beShowLowerBoundCount", "Show Count");
  fShowUnderCapacity = check(lower, "beShowUnderCapacity", "Show Under Capacity");
  fLowerBoundValue = lower->AddNumberEdit(QStringLiteral("Value"), QString(), QStringLiteral("###0.##"));
  fLowerBoundValue->setObjectName(QStringLiteral("beLowerBoundValue"));
  fLowerBoundPercent = lower->AddNumberEdit(QStringLiteral("Percentage"), QStringLiteral("###0%"), QStringLiteral("###0"));
  fLowerBoundPercent->setObjectName(QStringLiteral("beLowerBoundPercent"));
  // Positive percentages are accepted here although the lower bound is kept as a negative one; the
  // handler below turns the sign.
  fLowerBoundPercent->SetRange(-100, 300);

  TRibbonGroup* upper = tab->AddGroup(QStringLiteral("Upper Bound"));
  fShowUpperBound = check(upper, "beShowUpperBound", "Show Upper Bound");
  fShowUpperBoundCount = check(upper, "beShowUpperBoundCount", "Show Count");
  fShowOverage = check(upper, "beShowOverage", "Show Overage");
  fUpperBoundValue = upper->AddNumberEdit(QStringLiteral("Value"), QString(), QStringLiteral("###0.##"));
  fUpperBoundValue->setObjectName(QStringLiteral("beUpperBoundValue"));
  fUpperBoundPercent = upper->AddNumberEdit(QStringLiteral("Percentage"), QStringLiteral("##0%"), QStringLiteral("###0"));
  fUpperBoundPercent->setObjectName(QStringLiteral("beUpperBoundPercent"));
  fUpperBoundPercent->SetRange(0, 100);

  // Every handler acts on a value chart only.
  auto onView = [this](auto change) {
    // The view is looked up at each change and not when the item is wired, so the handlers follow
    // a switch of the current view. The change is copied into the handler, since it has to outlive
    // this method.
    return [this, change](auto value) {
      if (TSimpleTerritoryChartView* view = CurrentValueChart())
        change(*view, value);
    };
  };
  fChartData->fOnChange = onView([this](TSimpleTerritoryChartView& view, int item) {
    // A negative index means that no entry is selected.
    if (item < 0)
      return;
    // The position in the combo is turned back into a data choice. This depends on the segment
    // count, which must be the one the list was filled with, or the positions shift.
    const TDataChoice choice = FullDataChoiceAt(item, Alignment()->Account().Segment().Count());
    // The zip and account counts are series of their own and carry no index; the other choices
    // need the type together with its index.
    if (choice.fType == tdtZipCount || choice.fType == tdtAccountCount)
      view.SetChartSeries(choice.fType);
    else
      view.SetChartType(choice.fType, choice.fIndex);
    // Runs after the change of series, because the number mask and the bounds shown in the edits
    // are read back from the view.
    SetChartBoundFormats(view);
    view.SetupGrid();
  });
  // The outer lambda may capture by reference because it is called within this method alone. The
  // stored handler holds just the member pointer, by value, and so does not refer to locals that
  // are gone.
  auto flag = [&](TRibbonCheck* item, void (TSimpleTerritoryChartView::*set)(bool)) {
    item->fOnChange = onView([set](TSimpleTerritoryChartView& view, bool on) { (view.*set)(on); });
  };
  flag(fShowPoints, &TSimpleTerritoryChartView::SetShowPoints);
  flag(fShowAverage, &TSimpleTerritoryChartView::SetShowAverage);
  flag(fShowInRange, &TSimpleTerritoryChartView::SetShowInRangeCount);
  flag(fShowOverage, &TSimpleTerritoryChartView::SetShowOverage);
  flag(fShowUnderCapacity, &TSimpleTerritoryChartView::SetShowUnderCapacity);
  flag(fShowLowerBoundCount, &TSimpleTerritoryChartView::SetShowLowerBoundCount);
  flag(fShowUpperBoundCount, &TSimpleTerritoryChartView::SetShowUpperBoundCount);
  fZeroMinimum->fOnChange = onView([](TSimpleTerritoryChartView& view, bool on) {
    view.SetZeroMinimum(on);
    view.RenderChart();
  });
  // Besides redrawing, the count check and the two edits of the bound are enabled or disabled, as
  // they have no use while the line is hidden.
  fShowLowerBound->fOnChange = onView([this](TSimpleTerritoryChartView& view, bool on) {
    view.SetShowLowerBound(on);
    view.RenderChart();
    EnableBoundItems(view);
  });
  fShowUpperBound->fOnChange = onView([this](TSimpleTerritoryChartView& view, bool on) {
    view.SetShowUpperBound(on);
    view.RenderChart();
    EnableBoundItems(view);
  });
  fSyncBounds->fOnChange = onView([this](TSimpleTerritoryChartView& view, bool on) {
    view.SetSyncBounds(on);
    // On switching on, the lower pair of edits is read anew from the view, while the upper pair
    // stays as it is.
    if (on)
      ShowLowerBoundEdits(view);
    view.RenderChart();
  });
  // The single colour means nothing while the bars are multi-coloured, so the colour edit has to
  // be enabled or disabled along with this flag.
  fMultiColored->fOnChange = onView([this](TSimpleTerritoryChartView& view, bool on) {
    view.SetMultiColored(on);
    EnableBoundItems(view);
  });
  fSeriesColor->fOnChange =
      onView([](TSimpleTerritoryChartView& view, const QColor& c) { view.SetColor(FromQColor(c)); });

  // A bound typed in: `set` applies it, the pair's other edit shows what the
  // view made of it (`shown`), and with synchronised bounds the other pair.
  using TShowEdits = void (TMainForm::*)(const TSimpleTerritoryChartView&);
  // The order matters: the view takes the new bound first, and the other edit then reads the
  // converted figure from it. The edit being typed in is not rewritten here, so the user's input
  // stays as it is.
  auto bound = [this, onView](TRibbonNumberEdit* edit, TRibbonNumberEdit* other, auto set, auto shown,
                              TShowEdits showOtherPair) {
    edit->fOnChange = onView([this, other, set, shown, showOtherPair](TSimpleTerritoryChartView& view, double v) {
      set(view, v);
      {
        // With its signals blocked the other edit does not report this value as typed, which would
        // send the converted figure back into the view as a new bound.
        const QSignalBlocker block(other->Editor());
        other->SetValue(shown(view));
      }
      if (view.SyncBounds())
        (this->*showOtherPair)(view);
      view.RenderChart();
      view.UpdateQualityScores();
    });
  };
  using TView = TSimpleTerritoryChartView;
  // The view holds percentages as fractions and the edits show whole per cents, hence the factor
  // of 100 here and the division by 100 in the percentage handlers: -0.2 in the view is -20 in the
  // edit.
  bound(
      fLowerBoundValue, fLowerBoundPercent, [](TView& view, double v) { view.SetLowerBoundValue(v); },
      [](const TView& view) { return view.LowerBoundPercentage() * 100; }, &TMainForm::ShowUpperBoundEdits);
  bound(
      fLowerBoundPercent, fLowerBoundValue,
      [this](TView& view, double x) {
        // The lower bound lies below the average whichever sign is typed.
        if (x > 0) {
          // Typing 20 becomes -20, is shown as such and reaches the view as -0.2.
          x = -x;
          // The edit is rewritten inside its own change handler, so its signals are blocked to
          // keep the handler from being entered again.
          const QSignalBlocker block(fLowerBoundPercent->Editor());
          fLowerBoundPercent->SetValue(x);
        }
        view.SetLowerBoundPercentage(x / 100);
      },
      [](const TView& view) { return view.LowerBoundValue(); }, &TMainForm::ShowUpperBoundEdits);
  bound(
      fUpperBoundValue, fUpperBoundPercent, [](TView& view, double v) { view.SetUpperBoundValue(v); },
      [](const TView& view) { return view.UpperBoundPercentage() * 100; }, &TMainForm::ShowLowerBoundEdits);
  bound(
      fUpperBoundPercent, fUpperBoundValue, [](TView& view, double x) { view.SetUpperBoundPercentage(x / 100); },
      [](const TView& view) { return view.UpperBoundValue(); }, &TMainForm::ShowLowerBoundEdits);

  // The chart's mouse: bound lines are dragged between a click and a release.
  TChart& chart = fChart->Chart();
  // The index of the clicked point is ignored, as a bound line is dragged as a whole.
  chart.fOnClickSeries = [this](TChart&, int seriesIndex, int) { ChartClickSeries(seriesIndex); };
  chart.fOnAfterDraw = [this](TChart& drawn, QPainter& painter) { ChartAfterDraw(drawn, painter); };
  // Bounds move up and down only, so the row of the pixel is all that is passed on.
  fChart->fOnMouseMove = [this](Qt::KeyboardModifiers shift, const QPoint& pixel) { ChartMouseMove(shift, pixel.y()); };
  fChart->fOnMouseUp = [this] { ChartMouseUp(); };
  // The form owns the look, and the grid's model gets a plain pointer to it, so the look must live
  // as long as the model uses it. The look in turn keeps a plain pointer to the preferences, which
  // may be null.
  fChartGridLook = std::make_unique<TChartGridLook>(fPreferences.get());
  fChartGrid->Model()->SetEvents(fChartGridLook.get());
}

void TMainForm::ShowLowerBoundEdits(const TSimpleTerritoryChartView& view)
{
  // Both edits are blocked before either is set, so that filling them from the view does not count
  // as input and write back into the same view.
  const QSignalBlocker b1(fLowerBoundValue->Editor()), b2(fLowerBoundPercent->Editor());
  fLowerBoundValue->SetValue(view.LowerBoundValue());
  fLowerBoundPercent->SetValue(view.LowerBoundPercentage() * 100);
}

void TMainForm::ShowUpperBoundEdits(const TSimpleTerritoryChartView& view)
{
  const QSignalBlocker b1(fUpperBoundValue->Editor()), b2(fUpperBoundPercent->Editor());
  fUpperBoundValue->SetValue(view.UpperBoundValue());
  fUpperBoundPercent->SetValue(view.UpperBoundPercentage() * 100);
}

// Brings the enabled state of the bound items and the colour edit in line with the view's flags.
// It has to be called after a change of one of the two line flags or of the multi-coloured flag.
void TMainForm::EnableBoundItems(const TSimpleTerritoryChartView& view)
{
  for (QWidget* item : {static_cast<QWidget*>(fShowLowerBoundCount), static_cast<QWidget*>(fLowerBoundValue),
                        static_cast<QWidget*>(fLowerBoundPercent)})
    item->setEnabled(view.ShowLowerBound());
  for (QWidget* item : {static_cast<QWidget*>(fShowUpperBoundCount), static_cast<QWidget*>(fUpperBoundValue),
                        static_cast<QWidget*>(fUpperBoundPercent)})
    item->setEnabled(view.ShowUpperBound());
  fSeriesColor->setEnabled(!view.MultiColored());
}

void TMainForm::FillChartCombos(TSimpleTerritoryChartView& view)
{
  {
    // Selecting the entry must not run the combo's handler, which would set the series again and
    // rebuild the grid.
    const QSignalBlocker block(fChartData->Editor());
    // The selected position is worked out from the view's series and index, the reverse of what
    // the combo's handler does; both sides use the segment count.
    fChartData->SetItems(FullDataList(*Alignment()), FullDataItemOf(view.ChartSeries(), view.DataIndex(),
                                                                    Alignment()->Account().Segment().Count()));
  }
  // Flags and number masks are loaded before the set-up. The bounds written here are provisional
  // and are written again after it.
  SetChartBoundFormats(view);
  view.SetupView();
  // The set-up takes the bounds from the data anew.
  ShowLowerBoundEdits(view);
  ShowUpperBoundEdits(view);
}

// Copies the view's state into the ribbon items, without changing the view. It is used when a view
// is loaded and again when another series is picked, since the mask and the bounds may differ
// then.
void TMainForm::SetChartBoundFormats(TSimpleTerritoryChartView& view)
{
  const std::pair<TRibbonCheck*, bool> checks[] = {
      {fShowAverage, view.ShowAverage()},
      {fShowInRange, view.ShowInRangeCount()},
      {fZeroMinimum, view.ZeroMinimum()},
      {fSyncBounds, view.SyncBounds()},
      {fShowLowerBound, view.ShowLowerBound()},
      {fShowLowerBoundCount, view.ShowLowerBoundCount()},
      {fShowUpperBound, view.ShowUpperBound()},
      {fShowUpperBoundCount, view.ShowUpperBoundCount()},
      {fShowOverage, view.ShowOverage()},
      {fShowUnderCapacity, view.ShowUnderCapacity()},
      {fMultiColored, view.MultiColored()},
      {fShowPoints, view.ShowPoints()},
  };
  // Each check is blocked while it is set, or its handler would call the view's setter and, for
  // several of them, redraw the chart.
  for (const auto& [item, on] : checks) {
    const QSignalBlocker block(item->Editor());
    item->SetChecked(on);
  }
  {
    // The mask belongs to the plotted data, so it applies to the two value edits; the percentage
    // edits keep their own formats. It is set before the values below are written.
    const QSignalBlocker b1(fLowerBoundValue->Editor()), b2(fUpperBoundValue->Editor());
    fLowerBoundValue->SetDisplayFormat(view.Mask());
    fUpperBoundValue->SetDisplayFormat(view.Mask());
  }
  ShowLowerBoundEdits(view);
  ShowUpperBoundEdits(view);
  {
    const QSignalBlocker block(fSeriesColor->Editor());
    // The mask keeps the low 24 bits, which hold the three colour bytes, and drops whatever the
    // top byte carries.
    fSeriesColor->SetColor(LayerColor(view.Color() & 0xFFFFFF));
  }
  EnableBoundItems(view);
}

// --- dragging the bound lines ----------------------------------------------------

void TMainForm::ChartClickSeries(int seriesIndex)
{
  // Starts a drag that ChartMouseMove continues and ChartMouseUp ends. A click on another series
  // leaves the drag state untouched.
  if (CurrentValueChart() && (seriesIndex == kLowerBoundSeries || seriesIndex == kUpperBoundSeries))
    fDraggedBound = seriesIndex;
}

void TMainForm::ChartMouseMove(Qt::KeyboardModifiers shift, int y)
{
  // A negative index means that no line is held, which is the case for ordinary mouse movement.
  if (fDraggedBound < 0)
    return;
  TSimpleTerritoryChartView* view = CurrentValueChart();
  // The current view is asked for again on every move, as it may no longer be a value chart. With
  // an average of about zero there are no steps to snap to, and the division below would fail, so
  // the line stays put.
  if (!view || std::abs(view->Average()) <= 1e-6)
    return;
  const double average = view->Average();
  // A line dragged below the zero of the axis stops at zero.
  double v = std::max(0.0, fChart->Chart().LeftAxisValueAt(y));
  // Holding Ctrl moves the line freely. Without it, an average of 200 and a pointer at 137 give
  // 68.5 %, or 13.7 steps; this rounds to 14 steps, so the bound becomes 70 % of the average,
  // which is 140.
  if (!(shift & Qt::ControlModifier)) {
    // Whole steps of 5 % of the average.
    const double q = std::nearbyint(v * 100 / average * 0.2);
    v = q * 5 * average / 100;
  }
  const bool lower = fDraggedBound == kLowerBoundSeries;
  if (lower)
    view->SetLowerBoundValue(v);
  else
    view->SetUpperBoundValue(v);
  // The pair of the dragged line is refreshed in any case, the opposite pair only with
  // synchronised bounds, where moving one line may change the other bound too.
  if (lower || view->SyncBounds())
    ShowLowerBoundEdits(*view);
  if (!lower || view->SyncBounds())
    ShowUpperBoundEdits(*view);
  view->UpdateQualityScores();
}

// Runs on every release, whether or not a line was held; clearing the state twice does no harm.
void TMainForm::ChartMouseUp() { fDraggedBound = -1; }

// --- captions ---------------------------------------------------------------------

std::vector<TChartCaption> TMainForm::ChartCaptions(const TChart& chart, QPaintDevice* device) const
{
  // Works out texts, fonts and places but paints nothing; ChartAfterDraw does the painting. The
  // list is empty without a value chart or without bars, which also keeps the percentages from
  // dividing by zero.
  std::vector<TChartCaption> captions;
  const TSimpleTerritoryChartView* view = CurrentValueChart();
  if (!view || view->Count() == 0)
    return captions;
  const int n = view->Count();
  const QString plural = Alignment()->Territory().TerritoryNamePlural();
  TChartFont captionFont{QStringLiteral("Oswald"), 16, false, kCaptionGrey};
  // The rectangle is measured at the origin for the given paint device and moved into place by the
  // caller. The font is captured by reference, so a size changed further down takes effect on the
  // next call.
  auto caption = [&](const QString& text) {
    TChartCaption c;
    c.fText = text;
    c.fFont = TChart::FontOf(captionFont);
    const QFontMetrics metrics(c.fFont, device);
    c.fRect = QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
    return c;
  };

  if (view->ShowUpperBoundCount() && view->ShowUpperBound()) {
    const int k = view->UpperBoundCount();
    // With no bar or every bar over the bound there is no pair of bars between which the line
    // crosses, so BoundPosition would read past the ends.
    if (k > 0 && k < n) {
      TChartCaption c = caption(CaptionText(plural + " Over: ", k, n));
      // The bars over the bound are taken to be the last k, which relies on values rising from
      // left to right. With 10 bars and 3 over, j is 7 and the crossing lies between positions 7
      // and 8.
      const double p = BoundPosition(*view, n - k, view->UpperBoundValue());
      // The caption ends one pixel to the left of and above the crossing, in the space over the
      // lower bars.
      c.fRect.moveBottomRight(QPoint(chart.PixelOfX(p) - 1, chart.PixelOfY(view->UpperBoundValue()) - 1));
      captions.push_back(c);
    }
  }
  if (view->ShowLowerBoundCount() && view->ShowLowerBound()) {
    const int k = view->LowerBoundCount();
    if (k > 0 && k < n) {
      TChartCaption c = caption(CaptionText(plural + " Under: ", k, n));
      // Here the first k bars lie under the bound: with 2 of them the crossing is between
      // positions 2 and 3.
      const double p = BoundPosition(*view, k, view->LowerBoundValue());
      // The caption starts at the crossing and hangs below the bound line, the mirror image of the
      // upper one.
      c.fRect.moveTopLeft(QPoint(chart.PixelOfX(p), chart.PixelOfY(view->LowerBoundValue())));
      captions.push_back(c);
    }
  }
  // Unlike the two bound captions, this one is also made when the count is zero or covers all
  // bars.
  if (view->ShowInRangeCount()) {
    const QString text = CaptionText(plural + " In Range: ", view->InRange(), n);
    TChartCaption c = caption(text);
    const int h = c.fRect.height();
    // The space for the caption reaches from the upper bound down to the average line, or to the
    // lower bound when that line is hidden.
    const double base = view->ShowAverage() ? view->Average() : view->LowerBoundValue();
    // Pixel rows grow downwards, so the lower value has the larger row and the difference is the
    // free height.
    const int room = chart.PixelOfY(base) - chart.PixelOfY(view->UpperBoundValue());
    // Text more than twice as high as the space is left out, as is text with no space at all. The
    // bound captions collected so far are still returned.
    if (h > 2 * room)
      return captions;
    // Too little room between the lines: a smaller font.
    if (room <= h) {
      // The size shrinks with the space: a text 20 pixels high with 12 pixels of room gets size 12
      // * 15 / 20 = 9. As room is at least half of the height here, the size stays between 8 and
      // 15.
      captionFont.fSize = int(std::nearbyint(room * 15.0 / h));
      // The caption is built again because the smaller font also changes the rectangle that the
      // placement uses.
      c = caption(text);
    }
    const int height = c.fRect.height();
    // The right edge lies at the last bar's position. With the average line shown the caption
    // stands on that line; without it, it is centred on the average's height.
    c.fRect.moveTopLeft(QPoint(chart.PixelOfX(n) - c.fRect.width(),
                               chart.PixelOfY(view->Average()) - (view->ShowAverage() ? height : height / 2)));
    // This caption lies over the bars, so it asks for a white ground that ChartAfterDraw fills in
    // before the text.
    c.fOpaque = true;
    captions.push_back(c);
  }
  return captions;
}

void TMainForm::ChartAfterDraw(const TChart& chart, QPainter& painter)
{
  // The captions are measured for the device being painted on, so that their rectangles fit the
  // text on that device.
  const std::vector<TChartCaption> captions = ChartCaptions(chart, painter.device());
  painter.setPen(LayerColor(kCaptionGrey));
  for (const TChartCaption& c : captions) {
    if (c.fOpaque)
      painter.fillRect(c.fRect, Qt::white);
    painter.setFont(c.fFont);
    // Drawing at a point places the baseline there, so the ascent is added to bring the top of the
    // text to the top of the rectangle.
    painter.drawText(QPoint(c.fRect.left(), c.fRect.top() + QFontMetrics(c.fFont, painter.device()).ascent()), c.fText);
  }
}

// --- the "Center Analysis" tab ---------------------------------------------------

TTerritoryCenterChartView* TMainForm::CurrentCenterChart() const
{
  return dynamic_cast<TTerritoryCenterChartView*>(CurrentView());
}

// Builds the items, ties all but the type combo to a command that governs their enabled state, and
// then wires the handlers. Their contents come from FillCenterChartCombos.
void TMainForm::CreateCenterChartItems()
{
  TRibbonPage* tab = fRibbon->Tab(QStringLiteral("rtCenterChart"));
  TRibbonGroup* analysis = tab->AddGroup(QStringLiteral("Center Analysis"));
  TRibbonGroup* properties = tab->AddGroup(QStringLiteral("Properties"));
  fCenterChartType = analysis->AddCombo(QStringLiteral("Type of Chart"));
  fCenterChartType->setObjectName(QStringLiteral("beCenterChartType"));

  // Each item's command names it and decides when it is enabled.
  auto command = [this](const char* id, const char* caption, std::function<bool(const TTerritoryCenterChartView&)> when,
                        QWidget* item, const char* name) {
    TCommand c;
    c.fId = QString::fromLatin1(id);
    c.fCaption = QString::fromLatin1(caption);
    // An empty text means that the command is available; any other text is the reason why it is
    // not. It is worked out from the current view on each call, so it follows a switch of view or
    // chart type.
    c.fLacking = [this, when] {
      const TTerritoryCenterChartView* view = CurrentCenterChart();
      if (!view)
        return QStringLiteral("Needs the center analysis chart: switch to its tab");
      return when(*view) ? QString() : QStringLiteral("Not used by this type of chart");
    };
    // The command has nothing to execute: the work is done by the item's own change handler, and
    // the command serves for its state and tooltip.
    c.fExecute = [] {};
    QAction* action = fCommands->Register(c);
    item->setObjectName(QString::fromLatin1(name));
    // The state is copied once by hand, because the connections below report later changes only.
    item->setEnabled(action->isEnabled());
    item->setToolTip(action->toolTip());
    connect(action, &QAction::enabledChanged, item, &QWidget::setEnabled);
    // The item says why it is disabled, as its command does.
    connect(action, &QAction::changed, item, [item, action] { item->setToolTip(action->toolTip()); });
  };
  auto concentrationOrRadius = [](const TTerritoryCenterChartView& v) {
    return v.ChartType() == cctConcentration || v.ChartType() == cctRadius;
  };
  fCenterChartMetric = analysis->AddCombo(QStringLiteral("Metric"));
  command("actCenterChartMetric", "Metric", concentrationOrRadius, fCenterChartMetric, "beCenterChartMetric");
  fCenterChartShowPercentage = properties->AddCheck(QStringLiteral("Percentage"));
  command("actCenterChartShowPercentage", "Percentage", concentrationOrRadius, fCenterChartShowPercentage,
          "beCenterChartShowPercentage");
  fCenterChartRadius = properties->AddNumberEdit(QStringLiteral("Radius"));
  command(
      "actCenterChartRadius", "Radius", [](const TTerritoryCenterChartView& v) { return v.ChartType() == cctRadius; },
      fCenterChartRadius, "beCenterChartRadius");
  fCenterChartMaxRadius = properties->AddNumberEdit(QStringLiteral("Maximum Radius"));
  command(
      "actCenterChartMaxRadius", "Maximum Radius",
      [](const TTerritoryCenterChartView& v) { return v.ChartType() == cctConcentration; }, fCenterChartMaxRadius,
      "beCenterChartMaxRadius");
  fCenterChartColorStyle = properties->AddCombo(QStringLiteral("Color Style"));
  command(
      "actCenterChartColorStyle", "Color Style",
      [](const TTerritoryCenterChartView& v) {
        return v.ChartType() == cctRadius || v.ChartType() == cctProximityToCenter;
      },
      fCenterChartColorStyle, "beCenterChartColorStyle");
  fCenterChartColor = properties->AddColorEdit(QStringLiteral("Color"));
  command(
      "actCenterChartColor", "Color", [](const TTerritoryCenterChartView& v) { return v.ColorType() == ccSolid; },
      fCenterChartColor, "beCenterChartColor");

  // Every handler acts on a centre chart only and ends with its set-up.
  auto onView = [this](auto change) {
    // The commands are updated after the change because it may alter which items apply: picking
    // the concentration chart, for example, disables the radius and enables the maximum radius.
    return [this, change](auto value) {
      if (TTerritoryCenterChartView* view = CurrentCenterChart()) {
        change(*view, value);
        view->SetupView();
        fCommands->UpdateAll();
      }
    };
  };
  fCenterChartType->fOnChange = onView([](TTerritoryCenterChartView& view, int item) {
    // The combo's position is used directly as the chart type, so the entries in
    // FillCenterChartCombos must keep the order of the enumeration. Positions outside it, such as
    // -1 for no selection, change nothing.
    if (item >= cctConcentration && item <= cctProximityToCenter)
      view.SetChartType(TTerritoryCenterChartType(item));
  });
  fCenterChartMetric->fOnChange = onView([this](TTerritoryCenterChartView& view, int item) {
    if (item < 0)
      return;
    const TAccountDataChoice choice = AccountDataChoiceAt(item, Alignment()->Account().Segment().Count());
    switch (choice.fKind) {
      case TAccountDataChoice::dkAccounts:
        view.SetMetric(ccmTotalAccounts);
        // The total of accounts has no index, so the one left from an earlier segment or data
        // metric is overwritten.
        view.SetMetricIndex(-1);
        break;
      case TAccountDataChoice::dkSegment:
        view.SetMetric(ccmSegmentCount);
        view.SetMetricIndex(choice.fIndex);
        break;
      case TAccountDataChoice::dkData:
        view.SetMetric(ccmData);
        view.SetMetricIndex(choice.fIndex);
        break;
    }
  });
  fCenterChartShowPercentage->fOnChange =
      onView([](TTerritoryCenterChartView& view, bool on) { view.SetShowPercentage(on); });
  fCenterChartRadius->fOnChange = onView([](TTerritoryCenterChartView& view, double v) { view.SetRadius(v); });
  fCenterChartMaxRadius->fOnChange = onView([](TTerritoryCenterChartView& view, double v) { view.SetMaxRadius(v); });
  fCenterChartColorStyle->fOnChange = onView([](TTerritoryCenterChartView& view, int item) {
    // As with the chart type, the position is the enumeration value, so the list of styles must
    // keep its order.
    if (item >= ccSolid && item <= ccRegion)
      view.SetColorType(TTerritoryCenterColorType(item));
  });
  fCenterChartColor->fOnChange =
      onView([](TTerritoryCenterChartView& view, const QColor& c) { view.SetColor(FromQColor(c)); });
}

void TMainForm::FillCenterChartCombos(TTerritoryCenterChartView& view)
{
  TSalesForceAlignment& a = *Alignment();
  const int segments = a.Account().Segment().Count();
  // The blockers last to the end of the method, so none of the items reports its new content as
  // input while the view is being loaded.
  const QSignalBlocker b1(fCenterChartType->Editor()), b2(fCenterChartMetric->Editor()),
      b3(fCenterChartShowPercentage->Editor()), b4(fCenterChartRadius->Editor()), b5(fCenterChartMaxRadius->Editor()),
      b6(fCenterChartColorStyle->Editor()), b7(fCenterChartColor->Editor());
  fCenterChartType->SetItems({QStringLiteral("Alignment Radius Analysis"),
                              a.Territory().TerritoryName() + " Radius Analysis",
                              a.Rep().RepsCalled() + " Proximity to Center"},
                             int(view.ChartType()));
  // The account data list with the accounts as a total.
  QStringList metrics = AccountDataList(a);
  // The first entry stands for the accounts as a whole, so it is relabelled in place; the
  // positions of the other entries stay valid for AccountDataItemOf and for the metric handler.
  metrics[0] = "Total " + a.Account().AccountPlural();
  int metric = 0;
  if (view.Metric() == ccmSegmentCount)
    metric = AccountDataItemOf(TAccountDataChoice::dkSegment, view.MetricIndex(), segments);
  else if (view.Metric() == ccmData)
    metric = AccountDataItemOf(TAccountDataChoice::dkData, view.MetricIndex(), segments);
  // A metric whose position lies past the end of the list shows as the first entry, the total. The
  // view's own metric is not changed by this.
  fCenterChartMetric->SetItems(metrics, metric < int(metrics.size()) ? metric : 0);
  fCenterChartShowPercentage->SetChecked(view.ShowPercentage());
  // The inner quotes are part of the mask and mark the unit as literal text.
  const QString unit = view.Miles() ? QStringLiteral("\" miles\"") : QStringLiteral("\" km\"");
  fCenterChartRadius->SetDisplayFormat("#,##0.0" + unit);
  // The edit shows at least 1, and the maximum radius below at least 10; a smaller radius in the
  // view is shown raised but not written back.
  fCenterChartRadius->SetValue(std::max(1.0, view.Radius()));
  fCenterChartMaxRadius->SetDisplayFormat("#,##0" + unit);
  fCenterChartMaxRadius->SetValue(std::max(10.0, view.MaxRadius()));
  fCenterChartColorStyle->SetItems({QStringLiteral("Solid Color"), a.Territory().TerritoryNamePlural(),
                                    a.District().DistrictNamePlural(), a.Region().RegionNamePlural()},
                                   int(view.ColorType()));
  fCenterChartColor->SetColor(LayerColor(view.Color()));
  view.SetupView();
  fCommands->UpdateAll();
}

// The box is taken by value, so widening it leaves the caller's box as it was.
void TMainForm::ZoomToBox(TGeoBox box, bool widen)
{
  // A box without area gives no scale to zoom to, so the map keeps its present zoom.
  if (box.Empty() || box.IsZeroArea())
    return;
  if (widen)
    box.SetMargin(0.03);
  // There may be no map zoom to set, in which case nothing is refreshed either.
  if (MapZoom()) {
    MapZoom()->SetZoom(box);
    RefreshView();
  }
}

void TMainForm::SimpleChartClickSeries(TChart& chart, int seriesIndex, int pointIndex)
{
  // Both indices come from the mouse and are checked against the chart before they are used, as a
  // click need not hit a series or a point.
  if (!Alignment() || seriesIndex < 0 || seriesIndex >= chart.SeriesCount())
    return;
  const TChartSeries& series = chart.Series(seriesIndex);
  if (pointIndex < 0 || pointIndex >= int(series.fPoints.size()))
    return;
  // The territory is found by the label of the bar and not by its position, so the order of the
  // bars does not matter, but the labels must be what the territory list searches by.
  const TTerritory* territory = Alignment()->Territory().Find(series.fPoints[std::size_t(pointIndex)].fLabel);
  if (!territory)
    return;
  // A territory without a shape leaves the zoom alone, and the map is still shown.
  if (territory->Shape())
    ZoomToBox(territory->Shape()->Box());
  ShowMapForTable(nullptr);
}
