/*
 * Lets the user set the two break points of a bivariate thematic map by dragging a vertical and a
 * horizontal line over a scatter chart of the territories. Prepare stores the map view and its
 * present breaks, and BuildChart creates the points and both lines. During a drag only the chart's
 * lines move; the release writes the break into the view and calls the refresh callback, so the
 * map follows while the dialog is still open. Before the series are drawn, BeforeDrawChart sorts
 * the points into four quadrants, counts them and paints the backdrop. OK therefore has nothing
 * left to store, whereas reject puts the old breaks back.
 */
#include "dialogs/tools/BivariateDivideForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/WidgetPlacement.h"
#include "views/ui/ChartWidget.h"
#include "map/layers/MapLayer.h"
#include "map/layers/ThematicLegend.h"
#include "map/view/ThematicMapView.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryDataType.h"
#include "model/TerritoryList.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Preferences.h"

namespace {

// Saving and restoring the placement must use the same name, or the stored bounds are not found
// again.
const QString kFormName = QStringLiteral("TBivariateDivideForm");
// All three channels are equal, so the grey is the same whichever order TColor keeps them in.
constexpr TColor kLineColor = 0x808080;

}  // namespace

TBivariateDivideForm::TBivariateDivideForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Break Points"));
  resize(720, 560);
  fFormSizeFile = GetFormSizeFileName(QStringLiteral("Terivane"));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  fbtnView = new QToolButton(this);
  fbtnView->setText(QStringLiteral("View"));
  fbtnView->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(fbtnView);
  // The two show items get their texts in Prepare, since the wording comes from the alignment's
  // own names for territories.
  factShowTerritories = menu->addAction(QString());
  factShowTerritories->setCheckable(true);
  factShowTerritoryLabels = menu->addAction(QString());
  factShowTerritoryLabels->setCheckable(true);
  menu->addSeparator();
  factResetX = menu->addAction(QStringLiteral("Reset X Break Point"));
  factResetY = menu->addAction(QStringLiteral("Reset Y Break Point"));
  fbtnView->setMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  // Connected to triggered, which setChecked does not emit, so the handlers can set the tick
  // themselves without being called again.
  connect(factShowTerritories, &QAction::triggered, this, [this] { ShowTerritoriesExecute(); });
  connect(factShowTerritoryLabels, &QAction::triggered, this, [this] { ShowTerritoryLabelsExecute(); });
  connect(factResetX, &QAction::triggered, this, [this] { ResetExecute(true); });
  connect(factResetY, &QAction::triggered, this, [this] { ResetExecute(false); });
  top->addWidget(fbtnView);
  top->addStretch();
  layout->addLayout(top);

  fChart = new TChartWidget(this);
  fChart->setMinimumSize(300, 240);
  layout->addWidget(fChart, 1);
  TChart& chart = fChart->Chart();
  // The chart keeps these callbacks with a bare this; they use the chart's series by index, so
  // they count on BuildChart having run.
  chart.fOnBeforeDrawSeries = [this](TChart&, QPainter& painter) { BeforeDrawChart(painter); };
  chart.fOnClickSeries = [this](TChart&, int series, int) { BreakPointChartClickSeries(series); };
  fChart->fOnMouseMove = [this](Qt::KeyboardModifiers, const QPoint& pixel) { BreakPointChartMouseMove(pixel); };
  fChart->fOnMouseUp = [this] { BreakPointChartMouseUp(); };

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  fbtnOK->setDefault(true);
  buttons->addWidget(fbtnOK);
  buttons->addWidget(fbtnCancel);
  layout->addLayout(buttons);
  connect(fbtnOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(fbtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TBivariateDivideForm::~TBivariateDivideForm() = default;

TChart& TBivariateDivideForm::Chart() const { return fChart->Chart(); }

void TBivariateDivideForm::Execute(TSalesForceAlignment& alignment, TBivariateThematicMap& view,
                                   TPreferences& preferences, const TOnRefreshDisplay& onRefreshDisplay,
                                   QWidget* parent)
{
  TBivariateDivideForm form(parent);
  form.Prepare(alignment, view, preferences, onRefreshDisplay);
  form.exec();
}

// Keeps pointers to the alignment, view and preferences without owning them, so all three must
// outlive the use of the form. The breaks read here are the ones reject restores.
void TBivariateDivideForm::Prepare(TSalesForceAlignment& alignment, TBivariateThematicMap& view,
                                   TPreferences& preferences, const TOnRefreshDisplay& onRefreshDisplay)
{
  fPlacementRestored = false;
  fAlignment = &alignment;
  fView = &view;
  fPreferences = &preferences;
  fOnRefreshDisplay = onRefreshDisplay;
  // -1 means that no line is being dragged; otherwise this holds the index of the line's series.
  fClickSeries = -1;
  fLastXDivide = view.XDivide();
  fLastYDivide = view.YDivide();
  const TTerritoryList& territories = alignment.Territory();
  factShowTerritories->setText(QStringLiteral("Show ") + territories.TerritoryNamePlural());
  factShowTerritoryLabels->setText(QStringLiteral("Show ") + territories.TerritoryName() + QStringLiteral(" Labels"));
  {
    const QSignalBlocker b1(factShowTerritories), b2(factShowTerritoryLabels);
    factShowTerritories->setChecked(preferences.BivariateShowTerritories());
    factShowTerritoryLabels->setChecked(preferences.BivariateShowLabels());
  }
  BuildChart();
}

// Rebuilds the chart from nothing, with the lines at the view's breaks. The series must be added
// in the order points, vertical line, horizontal line, because the other methods find them by the
// constants kTerritorySeries, kVSeries and kHSeries.
void TBivariateDivideForm::BuildChart()
{
  TChart& chart = Chart();
  chart.fMarksTipSeries = -1;
  chart.fLegendVisible = false;
  chart.fTitle.clear();
  const auto axis = [](TChartAxisSpec& a, const QString& title, const QString& mask) {
    a.fTitle = title;
    a.fTitleFont.fBold = true;
    a.fLabelFont.fBold = false;
    a.fLabelFormat = mask;
    a.fMinimumOffset = 5;
    a.fMaximumOffset = 5;
    a.fGridVisible = true;
    a.fGridStyle = TChartPenStyle::Dot;
    // The axis ranges are set by hand from the data further down.
    a.SetAutomatic(false);
  };
  axis(chart.fBottomAxis, fView->SeriesTitle(fView->XSeries(), fView->XIndex()), fView->XMask());
  axis(chart.fLeftAxis, fView->SeriesTitle(fView->YSeries(), fView->YIndex()), fView->YMask());

  chart.fSeries.clear();
  TChartSeries& points = chart.AddSeries(TChartSeriesKind::Point);
  points.fMarker = TChartMarker::Square;
  points.fHollowMarkers = true;
  points.fColorEachPoint = true;
  // Leaves the mouse to the two break lines.
  points.fClickable = false;
  points.fLabelMarksVisible = fPreferences->BivariateShowLabels();
  points.fLabelMarkArrowLength = 5;
  points.fLabelMarkColor = kLineColor;
  points.fLabelMarkFontSize = 10;
  // Hiding the territories only switches the series off. Its points stay in place, so the quadrant
  // counts still come out right.
  points.fActive = fPreferences->BivariateShowTerritories();
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  // Lets the first territory set the range. Without it the starting zeros would count as data, and
  // values from 50 to 90 would give an axis from 0 to 90. With no territories the range stays 0 to
  // 0.
  bool any = false;
  for (const TTerritory* t : fAlignment->Territory().List()) {
    const double x = TerritoryValue(*t, fView->XSeries(), fView->XIndex());
    const double y = TerritoryValue(*t, fView->YSeries(), fView->YIndex());
    // A territory named North with the ID T1 reads "North (T1)"; one whose name equals its ID
    // shows the ID alone.
    const QString label = t->Name() != t->ID() ? t->Name() + QStringLiteral(" (") + t->ID() + QStringLiteral(")") : t->ID();
    points.Add(x, y, label);
    xMin = any ? std::min(xMin, x) : x;
    xMax = any ? std::max(xMax, x) : x;
    yMin = any ? std::min(yMin, y) : y;
    yMax = any ? std::max(yMax, y) : y;
    any = true;
  }
  chart.fLeftAxis.fMinimum = yMin;
  chart.fLeftAxis.fMaximum = yMax;
  chart.fBottomAxis.fMinimum = xMin;
  chart.fBottomAxis.fMaximum = xMax;

  const auto line = [&chart](Qt::CursorShape cursor) -> TChartSeries& {
    TChartSeries& s = chart.AddSeries(TChartSeriesKind::Line);
    s.fColor = kLineColor;
    s.fPenWidth = 3;
    s.fDraggableLine = true;
    s.fLineHitTolerance = 3;
    s.fLineCursor = cursor;
    return s;
  };
  // Two points with the same x span the height of the data, so a drag has to move both to keep the
  // line upright. The line is filled before the next series is added, and its reference is not
  // used after that.
  TChartSeries& v = line(Qt::SplitHCursor);
  v.Add(fView->XDivide(), yMax);
  v.Add(fView->XDivide(), yMin);
  TChartSeries& h = line(Qt::SplitVCursor);
  h.Add(xMin, fView->YDivide());
  h.Add(xMax, fView->YDivide());
  // Reads the first point of each line, so both lines must exist by now.
  UpdateCaption();
  UpdateActions();
  chart.Invalidate();
}

// Takes the breaks from the chart's lines, not from the view, so the title follows a drag before
// the release stores anything.
void TBivariateDivideForm::UpdateCaption()
{
  const TChart& chart = Chart();
  const double x = chart.Series(kVSeries).fPoints[0].fX;
  const double y = chart.Series(kHSeries).fPoints[0].fY;
  setWindowTitle(QStringLiteral("X Break Point: ") + FormatInMask(x, fView->XMask()) +
                 QStringLiteral(", Y Break Point: ") + FormatInMask(y, fView->YMask()));
}

void TBivariateDivideForm::UpdateActions()
{
  if (!fView)
    return;
  factShowTerritoryLabels->setEnabled(factShowTerritories->isChecked());
  // An exact comparison: a break dragged close to the median, but not onto it, can still be reset.
  factResetX->setEnabled(fView->XDivide() != fView->XMedian());
  factResetY->setEnabled(fView->YDivide() != fView->YMedian());
}

// Runs on each drawing of the chart and works from the lines' present positions, so colours and
// counts change during a drag without the view being touched.
void TBivariateDivideForm::BeforeDrawChart(QPainter& painter)
{
  TChart& chart = Chart();
  const TChartLayout& layout = chart.Layout();
  const double x0 = chart.Series(kVSeries).fPoints[0].fX;
  const double y0 = chart.Series(kHSeries).fPoints[0].fY;
  // The order has to match the values of qHiHi, qHiLo, qLoHi and qLoLo, which serve as indexes
  // into both this array and the counts.
  const TColor colors[4] = {fView->HiHi(), fView->HiLo(), fView->LoHi(), fView->LoLo()};
  std::array<int, 4> counts{};
  TChartSeries& points = chart.Series(kTerritorySeries);
  for (TChartPoint& p : points.fPoints) {
    // A point on a break is high on that axis.
    const bool hiX = p.fX >= x0, hiY = p.fY >= y0;
    // With breaks at x 10 and y 5, the point (10, 4) is high on X and low on Y and falls into
    // qHiLo.
    const int quadrant = hiX ? (hiY ? qHiHi : qHiLo) : (hiY ? qLoHi : qLoLo);
    // The point lies on its quadrant's fill, so it takes a colour that contrasts with it.
    p.fColor = ContrastColor(colors[quadrant]);
    ++counts[std::size_t(quadrant)];
  }
  // Stored before the check of the plot area, so the counts are up to date even when nothing can
  // be painted yet.
  fCounts = counts;

  const QRect plot = layout.fPlot;
  const int left = plot.left(), right = plot.right(), top = plot.top(), bottom = plot.bottom();
  const int xb = chart.PixelOfX(x0), yb = chart.PixelOfY(y0);
  // No plot area yet.
  if (left == 0 || xb == 0 || top == 0 || yb == 0)
    return;
  struct TArea {
    QRect fRect;
    int fQuadrant;
  };
  // Pixel rows grow downwards, so the quadrants high on Y reach from the top of the plot to yb. A
  // break outside the plot would turn a rectangle inside out, with xb left of left for instance;
  // normalized() swaps the edges and the clip below hides what lies outside.
  const TArea areas[4] = {{QRect(QPoint(left, top), QPoint(xb, yb)).normalized(), qLoHi},
                          {QRect(QPoint(xb, top), QPoint(right, yb)).normalized(), qHiHi},
                          {QRect(QPoint(xb, yb), QPoint(right, bottom)).normalized(), qHiLo},
                          {QRect(QPoint(left, yb), QPoint(xb, bottom)).normalized(), qLoLo}};
  painter.setClipRect(plot);
  painter.setPen(Qt::NoPen);
  painter.setFont(TChart::FontOf(TChartFont{QStringLiteral("Oswald"), 32, false}));
  for (const TArea& a : areas) {
    const TColor color = colors[a.fQuadrant];
    painter.fillRect(a.fRect, LayerColor(color));
    painter.setPen(LayerColor(ContrastColor(color)));
    // Centred in the whole quadrant, so the number moves along as a line is dragged.
    painter.drawText(a.fRect, Qt::AlignCenter, FormatInMask(counts[std::size_t(a.fQuadrant)], QStringLiteral("#,##0")));
    painter.setPen(Qt::NoPen);
  }
}

// Starts a drag. The mouse handlers do nothing until a line's index has been stored here.
void TBivariateDivideForm::BreakPointChartClickSeries(int seriesIndex)
{
  if (seriesIndex == kHSeries || seriesIndex == kVSeries)
    fClickSeries = seriesIndex;
}

void TBivariateDivideForm::BreakPointChartMouseMove(const QPoint& pixel)
{
  // Without a grabbed line, plain mouse movement over the chart must not shift anything.
  if (fClickSeries < 0)
    return;
  TChart& chart = Chart();
  TChartSeries& line = chart.Series(fClickSeries);
  if (fClickSeries == kHSeries) {
    const double y = chart.LeftAxisValueAt(pixel.y());
    // Both ends get the same value, which keeps the line level.
    for (TChartPoint& p : line.fPoints)
      p.fY = y;
  } else {
    const double x = chart.BottomAxisValueAt(pixel.x());
    for (TChartPoint& p : line.fPoints)
      p.fX = x;
  }
  UpdateCaption();
  chart.Invalidate();
}

// Ends the drag and stores the break once, so the map is not refreshed for every mouse move. A
// click on a line without any movement passes through here too and refreshes as well.
void TBivariateDivideForm::BreakPointChartMouseUp()
{
  if (fClickSeries < 0)
    return;
  const TChart& chart = Chart();
  if (fClickSeries == kHSeries)
    fView->SetYDivide(chart.Series(kHSeries).fPoints[0].fY);
  else
    fView->SetXDivide(chart.Series(kVSeries).fPoints[0].fX);
  fClickSeries = -1;
  UpdateActions();
  Refresh();
}

// The preference decides and the tick is set to follow it. It is written at once, and Cancel,
// which restores only the breaks, does not take it back.
void TBivariateDivideForm::ShowTerritoriesExecute()
{
  fPreferences->SetBivariateShowTerritories(!fPreferences->BivariateShowTerritories());
  factShowTerritories->setChecked(fPreferences->BivariateShowTerritories());
  BuildChart();
}

void TBivariateDivideForm::ShowTerritoryLabelsExecute()
{
  // Labels belong to the points, so they cannot be switched while the territories are hidden.
  if (!factShowTerritories->isChecked())
    return;
  fPreferences->SetBivariateShowLabels(!fPreferences->BivariateShowLabels());
  factShowTerritoryLabels->setChecked(fPreferences->BivariateShowLabels());
  BuildChart();
}

// Shifts the existing line instead of rebuilding the chart. A break already at its median returns
// early, which spares the map a refresh.
void TBivariateDivideForm::ResetExecute(bool x)
{
  TChart& chart = Chart();
  if (x) {
    if (fView->XDivide() == fView->XMedian())
      return;
    fView->SetXDivide(fView->XMedian());
    for (TChartPoint& p : chart.Series(kVSeries).fPoints)
      p.fX = fView->XDivide();
  } else {
    if (fView->YDivide() == fView->YMedian())
      return;
    fView->SetYDivide(fView->YMedian());
    for (TChartPoint& p : chart.Series(kHSeries).fPoints)
      p.fY = fView->YDivide();
  }
  UpdateCaption();
  UpdateActions();
  chart.Invalidate();
  Refresh();
}

void TBivariateDivideForm::Refresh()
{
  // The callback may be empty, in which case the view changes without a redraw being asked for.
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

void TBivariateDivideForm::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Once the frame is known, so the stored outer bounds come back exactly.
  if (!fPlacementRestored) {
    // Set only once per Prepare, so hiding and showing the form again keeps the place the user
    // gave it.
    fPlacementRestored = true;
    RestoreWidgetPlacement(*this, kFormName, false, fFormSizeFile);
  }
  // The first paint draws once to lay the chart out, so that it already
  // holds the quadrant backdrop.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Queued, so it runs after the show event has been handled. As the form is the context
        // object, Qt drops the call if the form is destroyed first.
        Chart().Render(fChart->size());
        fChart->update();
      },
      Qt::QueuedConnection);
}

// Cancel, Escape and the window's close button all end up here. The null check covers a form
// closed before Prepare, which has no breaks to restore.
void TBivariateDivideForm::reject()
{
  // Closing without OK brings back the break points of the opening.
  if (fView) {
    fView->SetXDivide(fLastXDivide);
    fView->SetYDivide(fLastYDivide);
    Refresh();
  }
  QDialog::reject();
}

void TBivariateDivideForm::done(int result)
{
  // QDialog's accept and reject both pass through done, so the placement is saved either way, and
  // before the base class hides the window.
  SaveWidgetPlacement(*this, kFormName, fFormSizeFile);
  QDialog::done(result);
}
