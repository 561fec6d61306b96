// The ribbon items of the over-and-under, bivariate and thematic maps and of
// the territory map's hot spot, and the data lists they share.

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/DataLists.h"
#include "app/MainForm.h"
#include "app/ViewKinds.h"
#include "widgets/ColorSelector.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "dialogs/CustomThematicsForm.h"
#include "dialogs/tools/BivariateDivideForm.h"
#include "geometry/GeoShape.h"
#include "map/layers/MapLayer.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/ThematicMapView.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "views/ViewList.h"

// Builds the entries whose positions AccountDataItemOf and AccountDataChoiceAt compute, so the
// order here must change together with those two. The loop starts at 1 because segment 0 already
// stands in the list as the unassigned one. With three segments, counting the unassigned one, and
// two numeric fields, the positions are 0 accounts, 1 unassigned, 2 and 3 the named segments, 4
// and 5 the fields.
QStringList AccountDataList(const TSalesForceAlignment& alignment)
{
  // The accessors used below are called on a non-const alignment, hence the cast; the function
  // itself reads names and counts and changes nothing.
  auto& a = const_cast<TSalesForceAlignment&>(alignment);
  QStringList items{a.Account().AccountName() + " Count", QStringLiteral("Unassigned Segment Count")};
  const TSegmentList& segments = a.Account().Segment();
  for (int i = 1; i < segments.Count(); ++i)
    items << segments.GetSegment(i)->Name() + " Count";
  const TDataDefinition& dd = a.DataDefinition();
  // A field's place among these entries is its index in GetData, which is why a choice can carry
  // that index straight back to a view.
  for (int i = 0; i < dd.NumericCount(); ++i)
    items << dd.GetData(i)->Name();
  return items;
}

// Puts the shape count in front of AccountDataList, which moves each later entry down by one.
// Positions in this list go with FullDataItemOf and FullDataChoiceAt; the account pair of
// functions would be off by one here.
QStringList FullDataList(const TSalesForceAlignment& alignment)
{
  QStringList items{const_cast<TSalesForceAlignment&>(alignment).Zipcode().ShapeName() + " Count"};
  return items + AccountDataList(alignment);
}

// Turns a view's data type and index into a position in FullDataList. The segments argument is the
// full segment count with the unassigned one included. With three segments, segment 0 gives 2,
// segment 2 gives 4 and data field 0 gives 3 + 2 + 0 = 5.
int FullDataItemOf(TTerritoryDataType type, int index, int segments)
{
  switch (type) {
  case tdtData:
    return segments + 2 + index;
  case tdtAccountCount:
    return 1;
  case tdtSegmentCount:
    return 2 + index;
  // The shape count lands here, and so does a type without a case of its own, so the combo falls
  // back to its first entry.
  default:
    return 0;
  }
}

// The inverse of FullDataItemOf, taking the same segment count. With three segments, item 4 is
// still within segments + 1 and gives segment 2, while item 5 gives data field 5 - 3 - 2 = 0. A
// negative item reads as the shape count, so the combo handlers drop "nothing selected" before
// they call this.
TDataChoice FullDataChoiceAt(int item, int segments)
{
  if (item <= 0)
    return {tdtZipCount, 0};
  if (item == 1)
    return {tdtAccountCount, 0};
  if (item <= segments + 1)
    return {tdtSegmentCount, item - 2};
  return {tdtData, item - segments - 2};
}

namespace {
QColor ToQColor(TColor c) { return LayerColor(c); }
// The bounds as signed percentages of the average.
const QString kPercentDisplay = QStringLiteral("#,##0%");
// The editing form has no percent sign and no thousands separator, and it keeps up to three
// decimals that the display form rounds away.
const QString kPercentEdit = QStringLiteral("###0.###");
// Takes over red, green and blue alone; the alpha of a picked colour is dropped.
TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }
}  // namespace

// Gives null when the current view is of another kind or there is none. The ribbon handlers ask
// again on each event instead of keeping a view, so one set of items serves whichever map is in
// front.
TTerritoryMapOverUnder* TMainForm::CurrentOverUnderMap() const
{
  return dynamic_cast<TTerritoryMapOverUnder*>(CurrentView());
}

void TMainForm::CreateOverUnderItems()
{
  // Builds the items once and wires them. They hold no data until FillOverUnderCombos is called
  // with a view.
  TRibbonPage* tab = fRibbon->Tab(QStringLiteral("rtOverUnder"));
  TRibbonGroup* options = tab->AddGroup(QStringLiteral("Under & Over Options"));
  fOverUnderData = options->AddCombo(QStringLiteral("Data To Plot"));
  fOverUnderData->setObjectName(QStringLiteral("beDataToPlot2"));
  fOverUnderShading = options->AddCheck(QStringLiteral("Shading"));
  fOverUnderShading->setObjectName(QStringLiteral("beShading"));
  TRibbonGroup* lower = tab->AddGroup(QStringLiteral("Lower Bounds"));
  fUnderColor = lower->AddColorEdit(QStringLiteral("Color"));
  fUnderColor->setObjectName(QStringLiteral("beColor2"));
  fLowerValue = lower->AddNumberEdit(QStringLiteral("Value"));
  fLowerValue->setObjectName(QStringLiteral("beValue3"));
  fLowerPercentage = lower->AddNumberEdit(QStringLiteral("Percentage"), kPercentDisplay, kPercentEdit);
  fLowerPercentage->setObjectName(QStringLiteral("bePercentage3"));
  TRibbonGroup* upper = tab->AddGroup(QStringLiteral("Upper Bounds"));
  fOverColor = upper->AddColorEdit(QStringLiteral("Color"));
  fOverColor->setObjectName(QStringLiteral("beColor3"));
  fUpperValue = upper->AddNumberEdit(QStringLiteral("Value"));
  fUpperValue->setObjectName(QStringLiteral("beValue4"));
  fUpperPercentage = upper->AddNumberEdit(QStringLiteral("Percentage"), kPercentDisplay, kPercentEdit);
  fUpperPercentage->setObjectName(QStringLiteral("bePercentage4"));

  // Every handler acts on an over-and-under map only, then repaints.
  auto onView = [this](auto change) {
    // The returned handler keeps its own copy of the change, since the local lambdas are gone by
    // the time a control fires. The auto parameter lets one wrapper serve item numbers, check
    // states, colours and doubles.
    return [this, change](auto value) {
      if (TTerritoryMapOverUnder* view = CurrentOverUnderMap()) {
        change(*view, value);
        MapPaintBoxPaint();
      }
    };
  };
  fOverUnderData->fOnChange = onView([this](TTerritoryMapOverUnder& view, int item) {
    // No selection leaves the map's data as it is; the wrapper still repaints afterwards.
    if (item < 0)
      return;
    const TDataChoice choice = FullDataChoiceAt(item, Alignment()->Account().Segment().Count());
    // The data type must be set before the formats are refreshed, because the mask and the bounds
    // shown are read back from the view and belong to the new data.
    view.SetDataType(choice.fType, choice.fIndex);
    SetOverUnderBoundFormats(view);
  });
  fOverUnderShading->fOnChange = onView([](TTerritoryMapOverUnder& view, bool on) { view.SetShading(on); });
  fUnderColor->fOnChange =
      onView([](TTerritoryMapOverUnder& view, const QColor& c) { view.SetUnderColor(FromQColor(c)); });
  fOverColor->fOnChange =
      onView([](TTerritoryMapOverUnder& view, const QColor& c) { view.SetOverColor(FromQColor(c)); });
  // Value and percentage are two ways to enter one bound. The view takes the one the user typed,
  // and the other is then read back from the view, so both fields show what the view holds rather
  // than a sum done here.
  fLowerValue->fOnChange = onView([this](TTerritoryMapOverUnder& view, double v) {
    view.SetLowerBoundValue(v);
    // The partner editor's signals are blocked during the write, so that filling it is not taken
    // for a user edit that would set the same bound a second time.
    QSignalBlocker block(fLowerPercentage->Editor());
    fLowerPercentage->SetValue(view.LowerBoundPercentage() * 100);
  });
  fLowerPercentage->fOnChange = onView([this](TTerritoryMapOverUnder& view, double v) {
    // The view keeps percentages as fractions and the field shows them times 100: typing -25
    // stores -0.25, and a stored 0.2 shows as 20. The division here and the multiplications
    // elsewhere must stay paired.
    view.SetLowerBoundPercentage(v / 100);
    QSignalBlocker block(fLowerValue->Editor());
    fLowerValue->SetValue(view.LowerBoundValue());
  });
  fUpperValue->fOnChange = onView([this](TTerritoryMapOverUnder& view, double v) {
    view.SetUpperBoundValue(v);
    QSignalBlocker block(fUpperPercentage->Editor());
    fUpperPercentage->SetValue(view.UpperBoundPercentage() * 100);
  });
  fUpperPercentage->fOnChange = onView([this](TTerritoryMapOverUnder& view, double v) {
    view.SetUpperBoundPercentage(v / 100);
    QSignalBlocker block(fUpperValue->Editor());
    fUpperValue->SetValue(view.UpperBoundValue());
  });
}

void TMainForm::FillOverUnderCombos(TTerritoryMapOverUnder& view)
{
  {
    // The list is rebuilt with signals blocked, since selecting the view's present entry must not
    // run the change handler and set the data type again.
    QSignalBlocker block(fOverUnderData->Editor());
    fOverUnderData->SetItems(FullDataList(*Alignment()),
                             FullDataItemOf(view.DataType(), view.DataIndex(), Alignment()->Account().Segment().Count()));
  }
  // Runs after the combo's blocker has gone out of scope and sets up blockers of its own for the
  // remaining items.
  SetOverUnderBoundFormats(view);
}

void TMainForm::SetOverUnderBoundFormats(TTerritoryMapOverUnder& view)
{
  // Copies the view's settings to the ribbon, the opposite direction to the handlers. The blockers
  // last to the end of the function, so none of the writes below comes back as an edit. Each named
  // blocker is needed: an unnamed temporary would unblock its editor at once.
  const QSignalBlocker b1(fOverUnderShading->Editor()), b2(fUnderColor->Editor()), b3(fOverColor->Editor()),
      b4(fLowerValue->Editor()), b5(fUpperValue->Editor()), b6(fLowerPercentage->Editor()),
      b7(fUpperPercentage->Editor());
  fOverUnderShading->SetChecked(view.Shading());
  fUnderColor->SetColor(ToQColor(view.UnderColor()));
  fOverColor->SetColor(ToQColor(view.OverColor()));
  // The bounds in the value's own mask.
  fLowerValue->SetDisplayFormat(view.Mask());
  // The mask depends on the plotted data, so both value fields get it again each time, before
  // their numbers are written.
  fUpperValue->SetDisplayFormat(view.Mask());
  fLowerValue->SetValue(view.LowerBoundValue());
  fUpperValue->SetValue(view.UpperBoundValue());
  fLowerPercentage->SetValue(view.LowerBoundPercentage() * 100);
  fUpperPercentage->SetValue(view.UpperBoundPercentage() * 100);
}

TBivariateThematicMap* TMainForm::CurrentBivariateMap() const
{
  return dynamic_cast<TBivariateThematicMap*>(CurrentView());
}

void TMainForm::CreateBivariateItems()
{
  TRibbonPage* tab = fRibbon->Tab(QStringLiteral("rtBivariate"));
  TRibbonGroup* group = tab->AddGroup(QStringLiteral("Bivariate"));
  // Gives an empty string when the command may run and otherwise the reason it may not. The same
  // convention holds for the other checks handed to Needs.
  const auto bivariateMap = [this] {
    return CurrentBivariateMap() ? QString() : QStringLiteral("Needs a bivariate map: switch to its tab");
  };
  TCommand breakPoints;
  breakPoints.fId = QStringLiteral("actSetBreakPoints");
  breakPoints.fCaption = QStringLiteral("Set Break Points");
  breakPoints.fIcon = QStringLiteral("chart-dots");
  breakPoints.fLacking = Needs(ndNotBusy | ndTerritories, bivariateMap);
  breakPoints.fExecute = [this] {
    // Looked up again at execution, because the check that enabled the command ran earlier and the
    // current view may have changed since.
    TBivariateThematicMap* view = CurrentBivariateMap();
    if (!view)
      return;
    // The dialog reports changes through the callback. That looks up the current map anew instead
    // of holding on to the view found above, then brings the ribbon fields and the views up to
    // date.
    TBivariateDivideForm::Execute(*Alignment(), *view, Preferences(), [this] {
      if (TBivariateThematicMap* current = CurrentBivariateMap())
        SetBreakPointFormats(*current);
      RefreshView();
    }, this);
  };
  group->AddLargeButton(fCommands->Register(breakPoints));
  fBivariateX = group->AddCombo(QStringLiteral("X Variable"));
  fBivariateX->setObjectName(QStringLiteral("beBivariateXDataCombo"));
  fBivariateY = group->AddCombo(QStringLiteral("Y Variable"));
  fBivariateY->setObjectName(QStringLiteral("beBivariateYDataCombo"));
  fXDivide = group->AddNumberEdit(QStringLiteral("X Break Point"));
  fXDivide->setObjectName(QStringLiteral("beXDivide"));
  fYDivide = group->AddNumberEdit(QStringLiteral("Y Break Point"));
  fYDivide->setObjectName(QStringLiteral("beYDivide"));
  // Makes one reset command per axis. The flag x is captured by value in both lambdas, so the X
  // and the Y command each keep their own axis after this function has returned.
  auto reset = [this, group, bivariateMap](const char* id, const char* caption, bool x) {
    TCommand command;
    command.fId = QString::fromLatin1(id);
    command.fCaption = QString::fromLatin1(caption);
    command.fIcon = QStringLiteral("refresh");
    command.fLacking = Needs(ndNotBusy, [this, x, bivariateMap] {
      const TBivariateThematicMap* view = CurrentBivariateMap();
      if (!view)
        return bivariateMap();
      // The comparison is exact, so a break point that differs from the median by any amount keeps
      // the command enabled. Resetting sets the break point to the median, which is the state that
      // is reported as having nothing to do.
      return (x ? view->XMedian() != view->XDivide() : view->YMedian() != view->YDivide())
                 ? QString()
                 : QStringLiteral("The break point is at the median already");
    });
    command.fExecute = [this, x] {
      TBivariateThematicMap* view = CurrentBivariateMap();
      if (!view)
        return;
      if (x)
        view->SetXDivide(view->XMedian());
      else
        view->SetYDivide(view->YMedian());
      // The break point was changed in the view, not through its field, so the field has to be
      // written from the view before the repaint.
      SetBreakPointFormats(*view);
      MapPaintBoxPaint();
    };
    // Image only; the caption is the tip.
    group->AddSmallButton(fCommands->Register(command))->setToolButtonStyle(Qt::ToolButtonIconOnly);
  };
  reset("actResetXBreakPoint", "Reset X Break Point", true);
  reset("actResetYBreakPoint", "Reset Y Break Point", false);
  TRibbonGroup* colors = tab->AddGroup(QStringLiteral("Colors"));
  fLowHigh = colors->AddColorEdit(QStringLiteral("Low-High"));
  fLowHigh->setObjectName(QStringLiteral("ceLowHigh"));
  fLowLow = colors->AddColorEdit(QStringLiteral("Low-Low"));
  fLowLow->setObjectName(QStringLiteral("ceLowLow"));
  fHighHigh = colors->AddColorEdit(QStringLiteral("High-High"));
  fHighHigh->setObjectName(QStringLiteral("ceHighHigh"));
  fHighLow = colors->AddColorEdit(QStringLiteral("High-Low"));
  fHighLow->setObjectName(QStringLiteral("ceHighLow"));

  auto onView = [this](auto change) {
    return [this, change](auto value) {
      if (TBivariateThematicMap* view = CurrentBivariateMap()) {
        change(*view, value);
        MapPaintBoxPaint();
      }
    };
  };
  // Both axis combos share this handler and differ just in which series they set. The break point
  // fields are refreshed as well, because mask and break point are read per axis from the view and
  // may change with the data.
  auto series = [this, onView](bool x) {
    return onView([this, x](TBivariateThematicMap& view, int item) {
      if (item < 0)
        return;
      const TDataChoice choice = FullDataChoiceAt(item, Alignment()->Account().Segment().Count());
      if (x)
        view.SetXDataType(choice.fType, choice.fIndex);
      else
        view.SetYDataType(choice.fType, choice.fIndex);
      SetBreakPointFormats(view);
    });
  };
  fBivariateX->fOnChange = series(true);
  fBivariateY->fOnChange = series(false);
  // The break point handlers write to the view and leave the fields alone: the number typed is
  // already on show and there is no second field derived from it.
  fXDivide->fOnChange = onView([](TBivariateThematicMap& view, double v) { view.SetXDivide(v); });
  fYDivide->fOnChange = onView([](TBivariateThematicMap& view, double v) { view.SetYDivide(v); });
  fLowHigh->fOnChange = onView([](TBivariateThematicMap& view, const QColor& c) { view.SetLoHiColor(FromQColor(c)); });
  fLowLow->fOnChange = onView([](TBivariateThematicMap& view, const QColor& c) { view.SetLoLoColor(FromQColor(c)); });
  fHighHigh->fOnChange =
      onView([](TBivariateThematicMap& view, const QColor& c) { view.SetHiHiColor(FromQColor(c)); });
  fHighLow->fOnChange = onView([](TBivariateThematicMap& view, const QColor& c) { view.SetHiLoColor(FromQColor(c)); });
}

void TMainForm::FillBivariateCombos(TBivariateThematicMap& view)
{
  // One list serves both combos, since X and Y choose from the same data; just the selected
  // position differs.
  const QStringList items = FullDataList(*Alignment());
  const int segments = Alignment()->Account().Segment().Count();
  {
    // These blockers cover filling the combos. Without them, selecting the X entry could run the
    // change handler and refresh the fields halfway through the fill.
    const QSignalBlocker bx(fBivariateX->Editor()), by(fBivariateY->Editor());
    fBivariateX->SetItems(items, FullDataItemOf(view.XSeries(), view.XIndex(), segments));
    fBivariateY->SetItems(items, FullDataItemOf(view.YSeries(), view.YIndex(), segments));
  }
  SetBreakPointFormats(view);
}

// Brings the break points, their masks and the four colours from the view to the ribbon. It is
// called after a fill, a change of data, a reset and a change made in the break point dialog, so a
// new field of this tab that mirrors the view belongs here.
void TMainForm::SetBreakPointFormats(TBivariateThematicMap& view)
{
  const QSignalBlocker b1(fXDivide->Editor()), b2(fYDivide->Editor()), b3(fLowHigh->Editor()),
      b4(fLowLow->Editor()), b5(fHighLow->Editor()), b6(fHighHigh->Editor());
  fXDivide->SetDisplayFormat(view.XMask());
  fYDivide->SetDisplayFormat(view.YMask());
  fXDivide->SetValue(view.XDivide());
  fYDivide->SetValue(view.YDivide());
  fLowHigh->SetColor(ToQColor(view.LoHi()));
  fLowLow->SetColor(ToQColor(view.LoLo()));
  fHighLow->SetColor(ToQColor(view.HiLo()));
  fHighHigh->SetColor(ToQColor(view.HiHi()));
}

// Turns a choice into its position in AccountDataList. With three segments, segment 0 gives 1,
// segment 2 gives 3 and data field 0 gives 3 + 0 + 1 = 4. The account count is position 0,
// whatever index is passed.
int AccountDataItemOf(TAccountDataChoice::TKind kind, int index, int segments)
{
  switch (kind) {
  case TAccountDataChoice::dkSegment:
    return index + 1;
  case TAccountDataChoice::dkData:
    return segments + index + 1;
  default:
    return 0;
  }
}

// The inverse of AccountDataItemOf. With three segments, item 3 is segment 2 and item 4 is data
// field 4 - 3 - 1 = 0. Zero and negative items both read as the account count, so a caller that
// must tell "nothing selected" apart tests for it first.
TAccountDataChoice AccountDataChoiceAt(int item, int segments)
{
  if (item <= 0)
    return {TAccountDataChoice::dkAccounts, 0};
  if (item <= segments)
    return {TAccountDataChoice::dkSegment, item - 1};
  return {TAccountDataChoice::dkData, item - segments - 1};
}

// Draws the style's colours as equal vertical bars on white. The size matches the one passed to
// AddGallery in CreateThematicItems, so change both together.
QPixmap ThematicStyleGlyph(const TThematicStyle& style)
{
  QPixmap glyph(87, 45);
  glyph.fill(Qt::white);
  const int c = style.Count();
  // A style without colours gives a blank white glyph; going on would divide by zero below.
  if (c == 0)
    return glyph;
  QPainter painter(&glyph);
  const int w = 87 / c;
  // Whole-pixel bars rarely fill the width, so the rest is split between the two sides. With five
  // colours each bar is 87 / 5 = 17 wide, 2 pixels remain and the bars start at 1. The bars are 44
  // high, which leaves the bottom row white.
  const int left = (87 % c) / 2;
  for (int i = 0; i < c; ++i)
    painter.fillRect(QRect(left + i * w, 0, w, 44), LayerColor(style.GetElement(i).Color()));
  return glyph;
}

TThematicMapView* TMainForm::CurrentThematicMap() const
{
  return dynamic_cast<TThematicMapView*>(CurrentView());
}

void TMainForm::CreateThematicItems()
{
  TRibbonPage* tab = fRibbon->Tab(QStringLiteral("rtZipcodeThematic"));
  TRibbonGroup* data = tab->AddGroup(QStringLiteral("Thematic Data"));
  fThematicData = data->AddCombo(QStringLiteral("Thematic Data"));
  fThematicData->setObjectName(QStringLiteral("beDataToPlot3"));
  fHideUnassigned = data->AddCheck(QStringLiteral("Hide Unassigned"));
  fHideUnassigned->setObjectName(QStringLiteral("beHideUnassigned"));
  TRibbonGroup* styles = tab->AddGroup(QStringLiteral("Thematic Style"));
  // Made once and shared by the custom, reverse and two distribution commands, which all need an
  // idle program and a thematic map.
  const auto enabled = Needs(ndNotBusy, [this] {
    return CurrentThematicMap() ? QString() : QStringLiteral("Needs a thematic map: switch to its tab");
  });
  TCommand custom;
  custom.fId = QStringLiteral("actCustomZipcodeThematic");
  custom.fCaption = QStringLiteral("Custom Categories");
  custom.fIcon = QStringLiteral("adjustments");
  custom.fLacking = enabled;
  custom.fExecute = [this] {
    TThematicMapView* view = CurrentThematicMap();
    if (!view)
      return;
    // The dialog is modal, so the map takes no wheel turns meanwhile.
    TCustomThematicsForm::Execute(*fProject, *view, fThematicGallery, this);
    // The dialog works on the view's style directly, so the map and its legend are both marked out
    // of date here before the refresh.
    view->SetViewState(msDirty);
    view->InvalidateLegend();
    // Equal Range and Equal Count follow the style's distribution.
    fCommands->UpdateAll();
    RefreshView();
  };
  styles->AddLargeButton(fCommands->Register(custom));
  // Wraps a style change into a command: find the map, change its style, mark the map and legend
  // stale, repaint. Commands built with it need to supply just the change itself.
  auto restyle = [this](auto change) {
    return [this, change] {
      TThematicMapView* view = CurrentThematicMap();
      if (!view)
        return;
      // The change is made on the style that the view holds, not on an entry of the gallery.
      change(*view->Style());
      view->SetViewState(msDirty);
      view->InvalidateLegend();
      MapPaintBoxPaint();
    };
  };
  TCommand reverse;
  reverse.fId = QStringLiteral("actReverse");
  reverse.fCaption = QStringLiteral("Reverse Colormap");
  reverse.fIcon = QStringLiteral("arrows-split-2");
  reverse.fLacking = enabled;
  // The pressed state is read from the current map each time it is asked for, so it follows a
  // change of tab without being stored anywhere.
  reverse.fChecked = [this] {
    const TThematicMapView* view = CurrentThematicMap();
    return view && view->Style()->Reversed();
  };
  reverse.fExecute = restyle([](TThematicStyle& style) { style.SetReversed(!style.Reversed()); });
  styles->AddSmallButton(fCommands->Register(reverse));
  // Captures by reference, which is fine because it is called just below while the locals still
  // exist. The lambdas stored in the command outlive this function, so they capture the
  // distribution value by copy.
  auto distribution = [&](const char* id, const char* caption, TThematicDistribution value) {
    TCommand command;
    command.fId = QString::fromLatin1(id);
    command.fCaption = QString::fromLatin1(caption);
    command.fIcon = QStringLiteral("chart-histogram");
    command.fLacking = enabled;
    command.fChecked = [this, value] {
      const TThematicMapView* view = CurrentThematicMap();
      return view && view->Style()->Distribution() == value;
    };
    command.fExecute = restyle([value](TThematicStyle& style) { style.SetDistribution(value); });
    styles->AddSmallButton(fCommands->Register(command));
  };
  distribution("actEqualRange", "Equal Range", tdEqualRange);
  distribution("actEqualCount", "Equal Count", tdEqualCount);
  fThematicGallery = styles->AddGallery(6, QSize(87, 45));
  fThematicGallery->setObjectName(QStringLiteral("ThematicGallery"));

  fThematicData->fOnChange = [this](int item) {
    TThematicMapView* view = CurrentThematicMap();
    if (!view || item < 0)
      return;
    const TAccountDataChoice choice = AccountDataChoiceAt(item, Alignment()->Account().Segment().Count());
    // The account count has no data type of its own in this view: it is a segment count with index
    // -1. FillThematicCombos reads a negative index back as the account count, so the two must
    // agree.
    if (choice.fKind == TAccountDataChoice::dkAccounts)
      view->SetDataType(zdtSegmentCount, -1);
    else
      view->SetDataType(choice.fKind == TAccountDataChoice::dkData ? zdtData : zdtSegmentCount, choice.fIndex);
    MapPaintBoxPaint();
  };
  fHideUnassigned->fOnChange = [this](bool on) {
    // Casts to the narrower zipcode view because hiding the unassigned is offered by that kind of
    // thematic map; on other kinds the check box does nothing.
    if (auto* view = dynamic_cast<TThematicZipcodeMapView*>(CurrentView())) {
      view->SetHideUnassigned(on);
      MapPaintBoxPaint();
    }
  };
}

void TMainForm::FillThematicGallery()
{
  // Rebuilds the gallery between BeginUpdate and EndUpdate, so no early return may be put in
  // between. The click handler is taken off first and stays off until FillThematicCombos sets it
  // again; call that afterwards or clicks have no effect.
  fRibbon->BeginUpdate();
  fThematicGallery->fOnItemClick = nullptr;
  fThematicGallery->Clear();
  QString category;
  int group = -1;
  // An empty list to refer to when there is no view list. It is static because the reference below
  // needs an object that lives on, and a vector of unique_ptr cannot be copied.
  static const std::vector<std::unique_ptr<TThematicStyle>> kNone;
  const auto& styles = ViewList() ? ViewList()->ThematicStyle() : kNone;
  for (int i = 0; i < int(styles.size()); ++i) {
    const TThematicStyle& style = *styles[std::size_t(i)];
    // A new group opens whenever the category differs from the one before, so styles of one
    // category must be adjacent in the list or their caption would appear twice. Testing group < 0
    // opens a group for the first style even when its category is empty.
    if (group < 0 || style.Category() != category) {
      category = style.Category();
      group = fThematicGallery->AddGroup(category);
    }
    // The tag is the style's index in the view list. The selection and the click handler look
    // styles up by it, so the gallery has to be refilled when that list changes.
    fThematicGallery->AddItem(group, style.Name(), ThematicStyleGlyph(style), i);
  }
  fRibbon->EndUpdate();
}

void TMainForm::FillThematicCombos(TThematicMapView& view)
{
  const int segments = Alignment()->Account().Segment().Count();
  // Position 0, the account count, stands for a data type that neither branch knows.
  int item = 0;
  if (view.DataType() == zdtSegmentCount)
    item = AccountDataItemOf(view.DataIndex() < 0 ? TAccountDataChoice::dkAccounts : TAccountDataChoice::dkSegment,
                             view.DataIndex(), segments);
  else if (view.DataType() == zdtData)
    item = AccountDataItemOf(TAccountDataChoice::dkData, view.DataIndex(), segments);
  {
    const QSignalBlocker b1(fThematicData->Editor()), b2(fHideUnassigned->Editor());
    fThematicData->SetItems(AccountDataList(*Alignment()), item);
    auto* zip = dynamic_cast<TThematicZipcodeMapView*>(&view);
    // Other thematic maps cannot hide the unassigned, so for them the box is both disabled and
    // cleared; otherwise it would keep the state of the map shown before.
    fHideUnassigned->setEnabled(zip != nullptr);
    fHideUnassigned->SetChecked(zip && zip->HideUnassigned());
  }
  // The style's place in the gallery, when it is there.
  const TThematicStyle& style = *view.Style();
  for (int g = 0; g < fThematicGallery->GroupCount(); ++g)
    for (int p = 0; p < fThematicGallery->ItemCount(g); ++p) {
      const int tag = fThematicGallery->ItemTag(g, p);
      const auto& styles = ViewList()->ThematicStyle();
      // The map's style is matched by category and name, as it is a separate object from the
      // gallery's entry. The range test on the tag comes first because it guards the indexing.
      // When nothing matches, no item is selected here.
      if (tag >= 0 && tag < int(styles.size()) && styles[std::size_t(tag)]->Category() == style.Category() &&
          styles[std::size_t(tag)]->Name() == style.Name())
        fThematicGallery->SelectItem(g, p);
    }
  fThematicGallery->fOnItemClick = [this](int tag) { ThematicGalleryGroupItemClick(tag); };
}

// Applies the clicked gallery style to the style of the current map, so the gallery's entry stays
// as it was. A tag outside the list or a current view of another kind ends the call without a
// change.
void TMainForm::ThematicGalleryGroupItemClick(int tag)
{
  TThematicMapView* view = CurrentThematicMap();
  const auto& styles = ViewList()->ThematicStyle();
  if (!view || tag < 0 || tag >= int(styles.size()))
    return;
  view->Style()->Apply(*styles[std::size_t(tag)]);
  view->SetViewState(msDirty);
  view->InvalidateLegend();
  MapPaintBoxPaint();
}

TTerritoryMapView* TMainForm::CurrentTerritoryMap() const
{
  return dynamic_cast<TTerritoryMapView*>(CurrentView());
}

void TMainForm::CreateHotspotItems()
{
  TRibbonGroup* group = fRibbon->Tab(QStringLiteral("rtTerritoryMap"))->AddGroup(QStringLiteral("Hotspot"));
  TCommand show;
  show.fId = QStringLiteral("actShowHotspot");
  show.fCaption = QStringLiteral("Visible");
  show.fIcon = QStringLiteral("eye");
  show.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_H);
  // Does two jobs: it gives the reason why the button is disabled, and on the way it enables or
  // disables the data and contrast items. Those two have no command of their own, so their state
  // depends on this check being run.
  show.fLacking = [this] {
    QString lack = Lacks(ndNotBusy | ndProject | ndTerritoryMap);
    const TSalesForceAlignment* a = Alignment();
    // The alignment may be read here because an empty reason means that the project requirement
    // was met. Testing lack first keeps a missing alignment from being used.
    if (lack.isEmpty() && a->DataDefinition().NumericCount() == 0 && a->Account().Count() == 0)
      lack = QStringLiteral("Needs ") + Words().fAccountPlural.toLower() +
             QStringLiteral(" or a numeric data field: import your data first");
    // The data and contrast follow the button: enabled while the hot spot shows.
    const TTerritoryMapView* view = lack.isEmpty() ? CurrentTerritoryMap() : nullptr;
    const bool shown = view && view->ShowHotspot();
    // The command is registered before the two items are created further down, so this check has
    // to cope with their not being there yet.
    if (fHotspotData && fHotspotContrast) {
      fHotspotData->setEnabled(shown);
      fHotspotContrast->setEnabled(shown);
    }
    return lack;
  };
  show.fChecked = [this] {
    const TTerritoryMapView* view = CurrentTerritoryMap();
    return view && view->ShowHotspot();
  };
  show.fExecute = [this] {
    if (TTerritoryMapView* view = CurrentTerritoryMap()) {
      view->SetShowHotspot(!view->ShowHotspot());
      RefreshView();
    }
  };
  group->AddLargeButton(fCommands->Register(show));
  fHotspotData = group->AddCombo(QStringLiteral("Data"));
  fHotspotData->setObjectName(QStringLiteral("cbHotspot"));
  fHotspotContrast = group->AddSpinEdit(QStringLiteral("Contrast"), 0, 100, 10, 0, QStringLiteral("%"));
  fHotspotContrast->setObjectName(QStringLiteral("seHotspotContrast"));
  // Both start disabled; the check in fLacking turns them on once a territory map shows its hot
  // spot.
  fHotspotData->setEnabled(false);
  fHotspotContrast->setEnabled(false);
  fHotspotData->fOnChange = [this](int item) {
    TTerritoryMapView* view = CurrentTerritoryMap();
    if (!view || item < 0)
      return;
    const TAccountDataChoice choice = AccountDataChoiceAt(item, Alignment()->Account().Segment().Count());
    // The account count is set as a variable alone, whereas segments and data fields also need the
    // index that says which one is meant.
    if (choice.fKind == TAccountDataChoice::dkAccounts)
      view->SetHotspotVariable(hvAccounts);
    else
      view->SetHotspot(choice.fKind == TAccountDataChoice::dkData ? hvData : hvSegment, choice.fIndex);
    RefreshView();
  };
  fHotspotContrast->fOnChange = [this](double value) {
    if (TTerritoryMapView* view = CurrentTerritoryMap()) {
      // The view takes a fraction and the field shows whole percent. The conversion to int cuts
      // off decimals, so 37.9 becomes 0.37.
      view->SetHotspotContrast(int(value) / 100.0);
      RefreshView();
    }
  };
}

void TMainForm::FillHotspotCombos(TTerritoryMapView& view)
{
  const int segments = Alignment()->Account().Segment().Count();
  const QStringList items = AccountDataList(*Alignment());
  int item = 0;
  // A variable that is neither a segment nor a data field keeps item 0, the account count.
  if (view.HotspotVariable() == hvSegment)
    item = AccountDataItemOf(TAccountDataChoice::dkSegment, view.HotspotIndex(), segments);
  else if (view.HotspotVariable() == hvData)
    item = AccountDataItemOf(TAccountDataChoice::dkData, view.HotspotIndex(), segments);
  const QSignalBlocker b1(fHotspotData->Editor()), b2(fHotspotContrast->Editor());
  // The position is capped at the last entry in case the view's index points past the present
  // fields. With three segments and two fields the list has six entries, so field 6 would give 10
  // and is shown as 5. The list has two fixed entries and is therefore never empty.
  fHotspotData->SetItems(items, std::min(item, int(items.size()) - 1));
  fHotspotContrast->SetValue(view.HotspotContrast() * 100);
}
