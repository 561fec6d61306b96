/*
 * Narrows the zip codes and accounts of a map selection by territory and segment, shows their
 * totals and runs one action on them. CreateChecks keeps a full copy of the selection in fZips and
 * fAccounts; ApplyFilter derives the shown lists from that copy and writes them back to the live
 * selection, so a wider filter can bring items back. FillSummary then tallies the shown lists, and
 * the summary grid's colours, borders and drawing read the row arrays it leaves. The action
 * buttons store their choice in the preferences, and PerformAction hands the shown items to the
 * command center, except that optimizing takes its zip codes from the full copy.
 */
#include "query/MapQueryZipForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <algorithm>
#include <tuple>

#include "widgets/ColorSelector.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "map/layers/SegmentSymbols.h"
#include "map/view/MapSelection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/OptScope.h"
#include "project/Project.h"
#include "query/QueryGrid.h"
#include "support/Preferences.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

namespace {

constexpr TColor kSummaryLine = 0x808080;

QString TerritoryItemText(const TTerritory* t)
{
  return IdNameText(t->ID(), t->Name());
}

QString SegmentText(const TSegment* s)
{
  return s->Name().isEmpty() ? QStringLiteral("No Segment") : s->Name();
}

// The segment's symbol in the box: its fill colour as brush (none when
// transparent and honoured) and its pen colour as a solid pen.
void DrawSegmentBox(QPainter& painter, const TSegment& segment, const QRect& box, bool honourTransparent)
{
  // Saved and restored because the painter may belong to a grid cell, where a leftover pen, brush
  // or render hint would change what is drawn next.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(ColorToQColor(segment.PenColor()), 1));
  if (honourTransparent && segment.Transparent())
    painter.setBrush(Qt::NoBrush);
  else
    painter.setBrush(ColorToQColor(segment.FillColor()));
  // Integer half of the height, used for the radius and for the centre in both directions, so the
  // box should be square: a box 14 high at (1, 1) gives radius 7 and centre (8, 8).
  const int r = box.height() / 2;
  DrawSegmentSymbol(painter, segment.Shape(), box.left() + r, box.top() + r, r);
  painter.restore();
}

QIcon SegmentIcon(const TSegment& segment)
{
  // A new pixmap has undefined contents, so it is cleared to transparent before drawing. The
  // symbol gets a margin of one pixel, and the transparent flag is not honoured here, so the list
  // shows the fill colour even for a transparent segment.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  DrawSegmentBox(painter, segment, QRect(1, 1, 14, 14), false);
  // Painting has to end before the pixmap is copied into the icon.
  painter.end();
  return QIcon(pixmap);
}

int Sign(double v)
{
  // Turns a difference into the int a comparison needs without truncation: 0.3 gives 1, where a
  // plain cast would give 0 and call the values equal.
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

}  // namespace

// The zip-code grid's events.
class TMapQueryZipForm::TZipGridEvents : public ITableGridEvents {
public:
  // The form owns this object through a unique_ptr, so the reference stays valid for the object's
  // whole life.
  explicit TZipGridEvents(TMapQueryZipForm& form) : fForm(form) {}
  void ClickCell(int aCol, int aRow) override { fForm.ZipGridClickCell(aCol, aRow); }
  Qt::Alignment GetAlignment(int aCol, int aRow) override { return fForm.ZipGridGetAlignment(aCol, aRow); }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    (void)aCol;
    // The column is ignored, so the cells of a row share one look.
    fForm.DataRowLook(fForm.ZipGrid(), aRow, look);
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    return fForm.DataRowBorder(fForm.ZipGrid(), aRow);
  }

private:
  TMapQueryZipForm& fForm;
};

// The summary grid's events.
class TMapQueryZipForm::TSummaryEvents : public ITableGridEvents {
public:
  explicit TSummaryEvents(TMapQueryZipForm& form) : fForm(form) {}
  bool CanSelectCell(int aCol, int aRow) override
  {
    (void)aCol;
    (void)aRow;
    // The summary is for reading, so no cell takes the selection.
    return false;
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    (void)aRow;
    return (aCol == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    (void)aCol;
    fForm.SummaryCellColor(aRow, look);
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    return fForm.SummaryCellBorder(aRow);
  }
  void CustomCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) override
  {
    fForm.SummaryCellDraw(aCol, aRow, painter, rect);
  }

private:
  TMapQueryZipForm& fForm;
};

// ---------------------------------------------------------------------------
// Window

TMapQueryZipForm::TMapQueryZipForm(QWidget* parent)
    : TMapQueryForm(QStringLiteral("MapQueryZipForm"), parent),
      fZipGridEvents(std::make_unique<TZipGridEvents>(*this)), fSummaryEvents(std::make_unique<TSummaryEvents>(*this))
{
  // Set before the window is first shown, since Qt hides a visible widget when its flags change.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  fMemberTotals = false;
  fSummaryGrid = AddGridPage();
  DataPageControl()->setTabText(SummaryPage(), QStringLiteral("Summary"));
  BuildFilterPage();
  BuildActionControls();
}

TMapQueryZipForm::~TMapQueryZipForm()
{
  // Both handlers are members and are destroyed before the base class deletes the grids, so the
  // grids have to let go of them first.
  fSummaryGrid->SetEvents(nullptr);
  ZipGrid().SetEvents(nullptr);
}

void TMapQueryZipForm::BuildFilterPage()
{
  fFilterPage = new QWidget(DataPageControl());
  auto* grid = new QGridLayout(fFilterPage);
  flbFilterTitle = new QLabel(QStringLiteral("Filter by Territory or Segment"), fFilterPage);
  QFont bold = flbFilterTitle->font();
  bold.setBold(true);
  flbFilterTitle->setFont(bold);
  flbTerritory = new QLabel(QStringLiteral("Territory:"), fFilterPage);
  flbSegment = new QLabel(QStringLiteral("Segment:"), fFilterPage);
  fcbxTerritoryFilter = new QComboBox(fFilterPage);
  fcbxSegmentFilter = new QComboBox(fFilterPage);
  fcbxTerritoryFilter->setItemDelegate(new TSwatchItemDelegate(fcbxTerritoryFilter));
  for (QComboBox* combo : {fcbxTerritoryFilter, fcbxSegmentFilter})
    combo->setMinimumWidth(240);
  // Rows 0 and 4 share the spare height equally, which keeps the controls in the vertical middle
  // of the page.
  grid->setRowStretch(0, 1);
  grid->addWidget(flbFilterTitle, 1, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(flbTerritory, 2, 0);
  grid->addWidget(fcbxTerritoryFilter, 2, 1);
  grid->addWidget(flbSegment, 3, 0);
  grid->addWidget(fcbxSegmentFilter, 3, 1);
  grid->setRowStretch(4, 1);
  DataPageControl()->addTab(fFilterPage, QStringLiteral("Filter"));
  // The signal also comes for changes made by code, which is why SetupDropDowns blocks it while it
  // fills these boxes.
  connect(fcbxTerritoryFilter, &QComboBox::currentIndexChanged, this, [this] { TerritoryFilterChanged(); });
  connect(fcbxSegmentFilter, &QComboBox::currentIndexChanged, this, [this] { SegmentFilterChanged(); });
}

void TMapQueryZipForm::BuildActionControls()
{
  QWidget* actions = ActionsLayout()->parentWidget();
  QGridLayout* grid = ActionsLayout();
  frbNewTerritory = new QRadioButton(actions);
  frbExistingTerritory = new QRadioButton(actions);
  frbUnassigned = new QRadioButton(actions);
  frbDeleteAccounts = new QRadioButton(actions);
  frbResetOverrides = new QRadioButton(actions);
  frbOptimize = new QRadioButton(QStringLiteral("Optimize"), actions);
  fcbxTerritories = new QComboBox(actions);
  fcbxTerritories->setItemDelegate(new TSwatchItemDelegate(fcbxTerritories));
  fcbxTerritories->setMinimumWidth(240);
  // The rows follow the order of the list below: New is row 1, Existing row 2 and Optimize row 6.
  // The target box is placed in row 2 beside Existing, so a change of order has to move it too.
  int row = 1;
  for (QRadioButton* rb : {frbNewTerritory, frbExistingTerritory, frbUnassigned, frbDeleteAccounts,
                           frbResetOverrides, frbOptimize}) {
    grid->addWidget(rb, row++, 0);
    WatchActionButton(rb, [this, rb] { RadioClicked(rb); });
  }
  grid->addWidget(fcbxTerritories, 2, 1);
}

int TMapQueryZipForm::FilterPage() const
{
  // Looked up each time rather than kept as a number, so it follows the page if tabs are added
  // before it.
  return DataPageControl()->indexOf(fFilterPage);
}

void TMapQueryZipForm::Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                               TAppMode xAppMode, TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences,
                               const QPoint& xPoint)
{
  // Everything is loaded first, because exec runs its own event loop and returns when the window
  // closes.
  Prepare(xCommand, xProject, xMapSelection, xAppMode, std::move(xOnRefreshDisplay), xPreferences, xPoint);
  exec();
}

void TMapQueryZipForm::Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
                               TAppMode xAppMode, TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences,
                               const QPoint& xPoint)
{
  (void)xAppMode;
  TMapQueryForm::Prepare(xCommand, xProject, xMapSelection, std::move(xOnRefreshDisplay), xPreferences, xPoint);
}

void TMapQueryZipForm::CreateChecks(TMapSelection& selection)
{
  // These copies are the full record of the selection: ApplyFilter clears and refills the live
  // sets, so nothing else remembers the items a filter has hidden.
  fZips.Reserve(selection.SelectedZips().Count());
  for (TZipcode* z : selection.SelectedZips())
    fZips.TryAdd(z);
  fAccounts = selection.SelectedAccounts();
}

QString TMapQueryZipForm::AccountCopyWord() const
{
  return Alignment().Account().AccountName();
}

void TMapQueryZipForm::SetLevelCaptions()
{
  const TSalesForceAlignment& a = Alignment();
  const QString territory = a.Territory().TerritoryName();
  const QString account = a.Account().AccountName();
  const QString accounts = a.Account().AccountPlural();
  const QString zips = a.Zipcode().ShapeNamePlural();
  setWindowTitle(QStringLiteral("Map Query"));
  flbTerritory->setText(territory);
  flbFilterTitle->setText(QStringLiteral("Filter by ") + territory + QStringLiteral(" or ") + account +
                          QStringLiteral(" type"));
  frbNewTerritory->setText(QStringLiteral("Create a New ") + territory);
  frbExistingTerritory->setText(QStringLiteral("Add to an existing ") + territory);
  // A doubled ampersand shows as one.
  frbUnassigned->setText(QStringLiteral("Unassign ") + zips + QStringLiteral(" && ") + accounts);
  frbDeleteAccounts->setText(QStringLiteral("Delete ") + accounts);
  frbResetOverrides->setText(QStringLiteral("Reset ") + accounts + QStringLiteral(" Overrides"));
}

void TMapQueryZipForm::SetupLevelGrids()
{
  // ApplyFilter reads the current items of the filter boxes, so these are filled first. Both start
  // at item 0, which lets everything through on this first pass.
  SetupDropDowns();
  ApplyFilter();
  CheckStoredAction();
}

void TMapQueryZipForm::CheckStoredAction()
{
  // Turns the stored action into a checked button. Where the stored action cannot be taken up
  // because its button is disabled, no button is checked here and the preference stays as it was.
  const bool territories = Alignment().Territory().Count() > 0;
  frbExistingTerritory->setEnabled(territories);
  TPreferences& p = Preferences();
  QRadioButton* checked = nullptr;
  switch (p.QueryAction()) {
  case qaNewTerritory: checked = frbNewTerritory; break;
  case qaAssignToTerritory:
    if (territories)
      checked = frbExistingTerritory;
    else {
      // Without territories there is nothing to assign to. The fallback is also written to the
      // preferences, so it replaces the stored choice and does not just hide it for this window.
      p.SetQueryAction(qaNewTerritory);
      checked = frbNewTerritory;
    }
    break;
  case qaUnassign: checked = frbUnassigned; break;
  case qaDeleteAccounts: checked = frbDeleteAccounts->isEnabled() ? frbDeleteAccounts : nullptr; break;
  case qaResetOverrides: checked = frbResetOverrides->isEnabled() ? frbResetOverrides : nullptr; break;
  default: break;
  }
  if (checked)
    checked->setChecked(true);
  // Set directly, so the box is right even when no button was checked above.
  fcbxTerritories->setVisible(frbExistingTerritory->isChecked());
}

// ---------------------------------------------------------------------------
// Drop-down lists

void TMapQueryZipForm::SetupDropDowns()
{
  const TSalesForceAlignment& a = Alignment();
  // The territories of the selected items, in the order first met, and how
  // many items each holds.
  std::vector<TTerritory*> tallied;
  QHash<const TTerritory*, int> held;
  const auto tally = [&](TTerritory* t) {
    if (!t)
      return;
    // A first lookup inserts 0, so the test below holds just once per territory and the list gets
    // no duplicates. Owners A, B, A give the list A, B with counts 2 and 1.
    int& n = held[t];
    if (n++ == 0)
      tallied.push_back(t);
  };
  for (TZipcode* z : fZips)
    tally(z->Territory());
  // Gathered from the accounts alone, so the segment filter offers just the segments that a
  // selected account uses.
  QSet<std::int32_t> segmentsInUse;
  for (TAccount* x : fAccounts) {
    tally(x->Territory());
    segmentsInUse.insert(x->SegmentIndex());
  }

  {
    // Clearing and adding change the current index; unblocked, that would run ApplyFilter on a
    // half-filled list.
    const QSignalBlocker block(fcbxTerritoryFilter);
    fcbxTerritoryFilter->clear();
    // ApplyFilter depends on these positions: item 0 is everything, item 1 the unassigned, and the
    // territories start at item 2.
    fcbxTerritoryFilter->addItem(QStringLiteral("All ") + a.Territory().TerritoryNamePlural());
    fcbxTerritoryFilter->addItem(QStringLiteral("Not Assigned"));
    for (TTerritory* t : tallied)
      AddSwatchItem(fcbxTerritoryFilter, TerritoryItemText(t), t, t->Color());
    fcbxTerritoryFilter->setCurrentIndex(0);
  }
  {
    const QSignalBlocker block(fcbxSegmentFilter);
    fcbxSegmentFilter->clear();
    fcbxSegmentFilter->addItem(QStringLiteral("All Segments"));
    const TSegmentList& segments = a.Account().Segment();
    for (std::int32_t i = 0; i < segments.Count(); ++i) {
      TSegment* s = segments.GetSegment(i);
      // Matched by the segment's own index, the value the accounts refer to, and not by the loop
      // position.
      if (segmentsInUse.contains(s->Index()))
        fcbxSegmentFilter->addItem(SegmentIcon(*s), SegmentText(s), QVariant::fromValue(static_cast<void*>(s)));
    }
    fcbxSegmentFilter->setCurrentIndex(0);
  }

  // The reference point of the distances, in stored coordinates.
  TGeoPoint reference;
  const TGeoShape& shape = fSelection->SelectedShape();
  // Falls back from the shape's centre to the mean of the accounts and then to the mean of the zip
  // codes. Accounts at latitude 40, longitude -74 and latitude 42, longitude -76 give the point
  // (-75, 41); the constructor takes longitude first.
  if (shape.Count() > 0)
    reference = shape.Center();
  else if (!fAccounts.empty()) {
    double lat = 0, lon = 0;
    for (const TAccount* x : fAccounts) {
      lat += x->Latitude();
      lon += x->Longitude();
    }
    reference = TGeoPoint(lon / double(fAccounts.size()), lat / double(fAccounts.size()));
  } else if (fZips.Count() > 0) {
    double lat = 0, lon = 0;
    for (const TZipcode* z : fZips) {
      lat += z->Location().Latitude();
      lon += z->Location().Longitude();
    }
    reference = TGeoPoint(lon / fZips.Count(), lat / fZips.Count());
  }

  // The target list: the territories holding most selected items first,
  // then the others nearest first, those without a shape centre last; ties
  // by list position. The keys are kept here, never in the model.
  struct TKey {
    // 0 for a territory with selected items, 1 for one with a shape centre, 2 for the rest. It is
    // compared first, so a distance never competes with a count.
    int fGroup;
    double fValue;
    // Different for every key, so no two keys are equal and the unstable std::sort still gives the
    // same order each time.
    std::size_t fPosition;
    TTerritory* fTerritory;
  };
  std::vector<TKey> keys;
  const std::vector<TTerritory*>& all = a.Territory().List();
  keys.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    TTerritory* t = all[i];
    // The count is negated so that the ascending sort puts the largest first: 5 and 2 items become
    // -5 and -2.
    if (const int n = held.value(t, 0); n > 0)
      keys.push_back({0, -double(n), i, t});
    else if (t->Shape() && t->Shape()->Count() > 0)
      keys.push_back({1, t->Shape()->Center().Distance2(reference), i, t});
    else
      keys.push_back({2, 0, i, t});
  }
  // With A holding 2 items, B holding 5, C having a shape and D having none, the order is B, A, C,
  // D.
  std::sort(keys.begin(), keys.end(), [](const TKey& x, const TKey& y) {
    return std::tie(x.fGroup, x.fValue, x.fPosition) < std::tie(y.fGroup, y.fValue, y.fPosition);
  });
  // No signal blocker is needed here, since this window connects nothing to changes of the target
  // box; its item is read when the action runs.
  fcbxTerritories->clear();
  for (const TKey& k : keys)
    AddSwatchItem(fcbxTerritories, TerritoryItemText(k.fTerritory), k.fTerritory, k.fTerritory->Color());
  if (fcbxTerritories->count() > 0)
    fcbxTerritories->setCurrentIndex(0);
}

TTerritory* TMapQueryZipForm::TerritoryOfItem(const QComboBox* combo, int index)
{
  return static_cast<TTerritory*>(ItemObject(combo, index));
}

// ---------------------------------------------------------------------------
// Filter

void TMapQueryZipForm::ApplyFilter()
{
  // Item 1 leaves the territory null, so the comparison passes exactly the items without an owner.
  // Item 0, or -1 for an empty box, passes all before the owner is looked at.
  const int territoryItem = fcbxTerritoryFilter->currentIndex();
  const TTerritory* territory = territoryItem > 1 ? TerritoryOfItem(fcbxTerritoryFilter, territoryItem) : nullptr;
  const auto passes = [&](const TTerritory* owner) { return territoryItem <= 0 || owner == territory; };
  // A null segment means no segment test. The segment narrows the accounts alone, so the zip codes
  // pass or fail by territory only.
  const int segmentItem = fcbxSegmentFilter->currentIndex();
  const auto* segment =
      segmentItem > 0 ? static_cast<const TSegment*>(ItemObject(fcbxSegmentFilter, segmentItem)) : nullptr;

  fZipList.clear();
  // A reference to the live set, so clearing it changes the map's selection. The loop therefore
  // has to read from fZips and not from the set just emptied.
  TZipcodeSet& selectedZips = fSelection->SelectedZips();
  selectedZips.Clear();
  for (TZipcode* z : fZips)
    if (passes(z->Territory())) {
      fZipList.push_back(z);
      selectedZips.TryAdd(z);
    }
  fAccountList.clear();
  TSelectedAccountList& selectedAccounts = fSelection->SelectedAccounts();
  selectedAccounts.clear();
  for (TAccount* x : fAccounts)
    if (passes(x->Territory()) && (!segment || x->SegmentIndex() == segment->Index())) {
      fAccountList.push_back(x);
      selectedAccounts.push_back(x);
    }
  // Comes after the lists are rebuilt, because CheckedShapes reads fZipList.
  UpdateSelectionShape();

  // A page whose list the filter emptied is hidden, and it returns when a later filter fills the
  // list again.
  DataPageControl()->setTabVisible(AccountPage(), !fAccountList.empty());
  DataPageControl()->setTabVisible(ZipPage(), !fZipList.empty());
  UpdateButtons();
  FillSummary();
  Refresh();
}

void TMapQueryZipForm::CheckedShapes(TGeoShapeList& shapes) const
{
  // Point zip codes are left out even if they carry a shape, so they do not take part in the
  // outline.
  for (const TZipcode* z : fZipList)
    if (z->Shape() && !z->IsPoint())
      shapes.Add(z->Shape());
}

void TMapQueryZipForm::TerritoryFilterChanged()
{
  // Has to run before the grids are filled, as it rebuilds the lists they show. An emptied list is
  // not filled into its grid, since its page is now hidden.
  ApplyFilter();
  if (!fZipList.empty())
    FillZipGrid();
  if (!fAccountList.empty())
    FillAccountGrid();
  Commands().UpdateAll();
}

void TMapQueryZipForm::SegmentFilterChanged()
{
  // A segment choice cannot change which zip codes pass, so the zip grid is left as it is.
  ApplyFilter();
  if (!fAccountList.empty())
    FillAccountGrid();
  Commands().UpdateAll();
}

// ---------------------------------------------------------------------------
// Summary

void TMapQueryZipForm::FillSummary()
{
  const TSalesForceAlignment& a = Alignment();
  const TDataDefinition& dd = a.DataDefinition();
  const TSegmentList& segments = a.Account().Segment();
  const int n = dd.NumericCount();
  // The tallies start from zero on every call, so nothing of the previous filter is carried over.
  UnassignedAccounts = 0;
  UnassignedZips = 0;
  fTerritoryList.clear();
  fSegmentCount.assign(std::size_t(segments.Count()), 0);
  fDisplayData.assign(std::size_t(n), 0.0);
  // Maps a territory to its position in fTerritoryList and not to an address, because push_back
  // may move the entries. For the same reason the reference that tally returns is used at once and
  // not kept.
  QHash<const TTerritory*, std::size_t> tallyOf;
  const auto tally = [&](TTerritory* t) -> TTerritoryCount& {
    auto it = tallyOf.constFind(t);
    if (it == tallyOf.constEnd()) {
      it = tallyOf.insert(t, fTerritoryList.size());
      fTerritoryList.push_back({0, 0, t});
    }
    return fTerritoryList[*it];
  };
  for (const TAccount* x : fAccountList) {
    for (int i = 0; i < n; ++i)
      fDisplayData[std::size_t(i)] += x->GetData(i);
    // An account whose segment index is out of range is left out of the segment counts but still
    // counts in the data totals and for its territory.
    if (x->SegmentIndex() >= 0 && x->SegmentIndex() < segments.Count())
      ++fSegmentCount[std::size_t(x->SegmentIndex())];
    if (x->Territory())
      ++tally(x->Territory()).AccountCount;
    else
      ++UnassignedAccounts;
  }
  for (const TZipcode* z : fZipList) {
    // Zip code values go into the same totals as the account values, so a field's row shows the
    // sum over both kinds of item.
    for (int i = 0; i < n; ++i)
      fDisplayData[std::size_t(i)] += z->GetNumbericData(i);
    if (z->Territory())
      ++tally(z->Territory()).ZipCount;
    else
      ++UnassignedZips;
  }

  TTableGrid& g = *fSummaryGrid;
  // The handlers look rows up in HeaderRows and fSummaryObjects, which are resized below, so they
  // stay detached until grid and arrays agree again.
  g.SetEvents(nullptr);
  g.BeginUpdate();
  // The header rows move with the number of territories, so merges from the previous fill have to
  // go first.
  g.SplitAllCells();
  g.ClearAll();
  const bool accounts = !fAccountList.empty();
  const int t = int(fTerritoryList.size());
  const int s = segments.Count();
  // The 6 are the count title with its two rows, the numeric title, the territory title and the
  // unassigned row. With 2 fields, 3 territories and 4 segments that makes 11 rows, or 16 when
  // accounts add the segment title and its 4 rows.
  const int rows = n + t + 6 + (accounts ? s + 1 : 0);
  g.SetSize(3, rows);
  g.SetFixedRows(0);
  TGridLook look = PreferencesGridLook(&Preferences());
  look.fSelectionColor = LightenColor(Preferences().GridSelectionColor(), 0.5);
  look.fFloatingFooter = false;
  look.fStretchCol = 0;
  look.fRowHeight = kQueryRowHeight;
  g.SetLook(look);
  // Both arrays run parallel to the grid's rows. An empty entry in fSummaryObjects marks a row
  // that shows its cell text as it is.
  HeaderRows.assign(std::size_t(rows), false);
  fSummaryObjects.assign(std::size_t(rows), std::monostate());
  const auto header = [&](int row, const QString& text, bool merged) {
    HeaderRows[std::size_t(row)] = true;
    g.SetCell(0, row, text);
    if (merged)
      g.MergeCells(0, row, 3, 1);
  };
  const auto count = [](double v) { return CountText(v); };
  header(0, QStringLiteral("Count:"), true);
  g.SetCell(0, 1, a.Account().AccountPlural());
  g.SetCell(1, 1, count(double(fAccountList.size())));
  g.SetCell(0, 2, a.Zipcode().ShapeNamePlural());
  g.SetCell(1, 2, count(double(fZipList.size())));
  header(3, QStringLiteral("Numeric Data:"), true);
  for (int i = 0; i < n; ++i) {
    const TDataDefinitionElement* e = dd.GetData(i);
    g.SetCell(0, 4 + i, e->Name());
    g.SetCell(1, 4 + i, e->Format(fDisplayData[std::size_t(i)], true, true, false));
  }
  int row = 4 + n;
  // Not merged, unlike the other titles, because columns 1 and 2 of this row carry the count
  // captions.
  header(row, a.Territory().TerritoryNamePlural() + QLatin1Char(':'), false);
  g.SetCell(1, row, QStringLiteral("# ") + a.Account().AccountPlural());
  g.SetCell(2, row, QStringLiteral("# ") + a.Zipcode().ShapeNamePlural());
  ++row;
  g.SetCell(0, row, QStringLiteral("Unassigned"));
  g.SetCell(1, row, count(UnassignedAccounts));
  g.SetCell(2, row, count(UnassignedZips));
  ++row;
  for (const TTerritoryCount& c : fTerritoryList) {
    // The cell gets just a blank; SummaryCellDraw paints the swatch and the name from the object
    // stored for the row. The segment rows below work the same way.
    g.SetCell(0, row, QStringLiteral(" "));
    fSummaryObjects[std::size_t(row)] = c.Territory;
    g.SetCell(1, row, count(c.AccountCount));
    g.SetCell(2, row, count(c.ZipCount));
    ++row;
  }
  if (accounts) {
    header(row++, QStringLiteral("Segments:"), true);
    for (int i = 0; i < s; ++i, ++row) {
      g.SetCell(0, row, QStringLiteral(" "));
      fSummaryObjects[std::size_t(row)] = segments.GetSegment(i);
      g.SetCell(1, row, count(fSegmentCount[std::size_t(i)]));
    }
  }
  g.EndUpdate();
  g.SetEvents(fSummaryEvents.get());
  // The counts hold their texts, the bold titles of header rows too; the
  // first column takes what they leave.
  for (int c = 1; c < 3; ++c) {
    // Sizing to the text may also shrink a column, so the earlier width is kept as a minimum: 60
    // stays 60 when the text needs 45 and becomes 75 when it needs 75.
    const int least = g.ColWidth(c);
    g.AutoSizeColumn(c, 8);
    g.SetColumnWidth(c, std::max(least, g.ColWidth(c)));
  }
}

void TMapQueryZipForm::SummaryCellColor(int aRow, TGridCellLook& look) const
{
  // The negative test comes first, since a negative row cast to an unsigned size would turn into a
  // huge number.
  if (aRow < 0 || std::size_t(aRow) >= HeaderRows.size())
    return;
  if (HeaderRows[std::size_t(aRow)]) {
    look.fBackground = DarkenColor(Preferences().GridPastleColor(), 0.5);
    look.fFontColor = clWhite;
    look.fBold = true;
  } else {
    look.fBackground = aRow % 2 == 1 ? Preferences().GridPastleColor() : clWhite;
    look.fFontColor = clBlack;
  }
}

std::optional<TGridBorder> TMapQueryZipForm::SummaryCellBorder(int aRow) const
{
  const int rows = int(HeaderRows.size());
  if (aRow < 0 || aRow >= rows)
    return std::nullopt;
  const bool last = aRow == rows - 1;
  // A row above a title gets no line of its own. The last row is excluded first, so the lookup of
  // the next row stays inside the array.
  if (!last && HeaderRows[std::size_t(aRow + 1)])
    return std::nullopt;
  // Titles and the last row get a solid line and the rest a line that is not solid. With 2 numeric
  // fields, title row 3 is solid, row 4 is not, and row 5 has none because a title follows.
  const bool solid = last || HeaderRows[std::size_t(aRow)];
  return TGridBorder{!solid, kSummaryLine, 1};
}

void TMapQueryZipForm::SummaryCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) const
{
  // Swatches and names belong to column 0; the counts in the other columns are plain cell text.
  if (aCol != 0 || aRow < 0 || std::size_t(aRow) >= fSummaryObjects.size())
    return;
  const auto& object = fSummaryObjects[std::size_t(aRow)];
  if (std::holds_alternative<std::monostate>(object))
    return;
  // A square of the cell's height at its left, 2 pixels in.
  QRect box(rect.left(), rect.top(), rect.height(), rect.height());
  // In a row 20 pixels high the square shrinks to 16 by 16.
  box.adjust(2, 2, -2, -2);
  QString text;
  painter.save();
  if (const auto* t = std::get_if<TTerritory*>(&object)) {
    const QColor color = ColorToQColor((*t)->Color());
    painter.fillRect(box, color);
    painter.setPen(color);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
    // rectangle is shrunk by one to stay inside the filled square.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(box.adjusted(1, 1, -2, -2));
    text = (*t)->FullName();
  } else if (const auto* s = std::get_if<TSegment*>(&object)) {
    DrawSegmentBox(painter, **s, box, true);
    text = SegmentText(*s);
  }
  painter.setPen(Qt::black);
  // One and a half box widths from the box's left edge, which leaves half a box as gap: a box 16
  // wide puts the text 24 pixels from that edge.
  const int x = box.left() + box.width() * 3 / 2;
  painter.drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.restore();
}

// ---------------------------------------------------------------------------
// Zip-code grid

void TMapQueryZipForm::SetupZipGrid()
{
  // Tests the full copy and not the shown list: if only the filter leaves nothing, the grid is
  // still set up, with just its two header rows.
  if (fZips.Empty()) {
    DataPageControl()->setTabVisible(ZipPage(), false);
    return;
  }
  const TSalesForceAlignment& a = Alignment();
  const TDataDefinition& dd = a.DataDefinition();
  const int z = dd.ZipDataCount(false);
  const int x = dd.ZipcodeTextCount();
  TTableGrid& g = ZipGrid();
  // Cell texts are fetched from fZipList on demand, so a new order of that list shows in the grid
  // without the cells being written again.
  g.SetCellSource([this](int c, int r) { return ZipCellText(c, r); });
  // Three fixed columns, then the numeric and the text fields, under two header rows. With 4
  // numeric fields, 2 text fields and 10 zip codes the grid has 9 columns and 12 rows.
  CommonGridLook(g, 3 + z + x, int(fZipList.size()) + 2, 1);
  g.BeginUpdate();
  const QStringList fixed = {QStringLiteral("ID"), QStringLiteral("Name"), a.Territory().TerritoryName()};
  for (int c = 0; c < 3; ++c) {
    g.SetCell(c, 0, fixed[c]);
    // The fixed captions span both header rows, while the data columns have a group title in row 0
    // and the field names in row 1.
    g.MergeCells(c, 0, 1, 2);
  }
  SetGroupCaptions(g, 3, z, QStringLiteral("Numeric Data"), [&](int i) { return dd.GetZipData(i)->Name(); });
  SetGroupCaptions(g, 3 + z, x, QStringLiteral("Text Data"), [&](int i) { return dd.ZipcodeTextData(i)->Name(); });
  g.EndUpdate();
  g.SetEvents(fZipGridEvents.get());
}

QString TMapQueryZipForm::ZipCellText(int aCol, int aRow) const
{
  // Row 2 shows the first zip code. For a header row the subtraction wraps to a huge number, which
  // is not used because the row test comes first.
  const std::size_t i = std::size_t(aRow - 2);
  if (aRow < 2 || i >= fZipList.size())
    return QString();
  const TDataDefinition& dd = Alignment().DataDefinition();
  const TZipcode* z = fZipList[i];
  switch (aCol) {
  case 0: return z->ID();
  case 1: return z->Name();
  case 2: return z->Territory() ? z->Territory()->ID() : QStringLiteral("-");
  default: break;
  }
  const int zc = dd.ZipDataCount(false);
  // With 4 numeric fields, columns 3 to 6 show fields 0 to 3 and column 7 shows text field 0.
  if (aCol < 3 + zc) {
    const TDataDefinitionElement* e = dd.GetZipData(aCol - 3);
    // The column number is a position among the zip code fields; the value itself is read by the
    // field's own index, which may differ. SortZipGrid translates in the same way.
    return e->Format(z->GetNumbericData(e->Index()), true, true, false);
  }
  return z->GetTextData(aCol - 3 - zc);
}

void TMapQueryZipForm::SortZipGrid()
{
  // 0 means no sort, and the list keeps the order ApplyFilter gave it.
  const int sort = Preferences().QueryFormZipSort();
  if (fZipList.empty() || sort == 0)
    return;
  const TDataDefinition& dd = Alignment().DataDefinition();
  const int z = dd.ZipDataCount(false);
  const int x = dd.ZipcodeTextCount();
  // A stored preference, so it may lie outside this project's columns. Such a value matches no
  // branch below and the order stays unchanged.
  const int col = Preferences().QueryFormZipSortIndex();
  // 1 sorts descending, -1 ascending.
  const bool ascending = sort != 1;
  if (col == 0)
    SortByText(fZipList, ascending, [](const TZipcode* zc) { return QStringView(zc->ID()); },
               [](const TZipcode*, const TZipcode*) { return 0; });
  else if (col == 1)
    SortByText(fZipList, ascending, [](const TZipcode* zc) { return QStringView(zc->Name()); },
               [](const TZipcode*, const TZipcode*) { return 0; });
  else if (col == 2)
    SortByCompare(fZipList, ascending, [](const TZipcode* l, const TZipcode* r) {
      const TTerritory* tl = l->Territory();
      const TTerritory* tr = r->Territory();
      // Two zip codes without a territory are equal; otherwise the one with a territory comes
      // first in the comparison's own order.
      if (!tl || !tr)
        return tl == tr ? 0 : tl ? -1 : 1;
      return OrdinalCompare(tl->ID(), tr->ID());
    });
  else if (col >= 3 && col < 3 + z) {
    const std::int32_t field = dd.GetZipData(col - 3)->Index();
    SortByCompare(fZipList, ascending, [field](const TZipcode* l, const TZipcode* r) {
      return Sign(l->GetNumbericData(field) - r->GetNumbericData(field));
    });
  } else if (col >= 3 + z && col < 3 + z + x) {
    const std::int32_t field = col - 3 - z;
    SortByCompare(fZipList, ascending, [field](const TZipcode* l, const TZipcode* r) {
      return OrdinalCompare(l->GetTextData(field), r->GetTextData(field));
    });
  }
}

void TMapQueryZipForm::FillZipGrid()
{
  if (fZips.Empty())
    return;
  TTableGrid& g = ZipGrid();
  // The grid is set up again just when the number of shown zip codes has changed. This has to
  // happen before the guard, since SetupZipGrid runs its own update pair and attaches the events
  // itself.
  if (g.RowCount() != int(fZipList.size()) + 2)
    SetupZipGrid();
  TGridUpdateGuard guard(g, fZipGridEvents.get());
  g.SetEvents(nullptr);
  g.BeginUpdate();
  // Reorders fZipList itself, the list that ZipCellText reads, so it comes before the cell texts
  // are stored and the columns sized.
  SortZipGrid();
  const int sort = Preferences().QueryFormZipSort();
  const int col = Preferences().QueryFormZipSortIndex();
  // The old arrow may sit in any column and in either header row, so both rows are cleared
  // throughout before the new one is set.
  for (int c = 0; c < g.ColCount(); ++c)
    for (int r = 0; r < 2; ++r)
      g.RemoveImage(c, r);
  if (sort != 0 && col >= 0 && col < g.ColCount())
    g.SetImage(col, ZipArrowRow(col), sort == 1 ? kImage16 : kImage15);
  StoreLastRow(g, [this](int c, int r) { return ZipCellText(c, r); });
  SizeZipGridColumns();
  guard.Built();
}

void TMapQueryZipForm::SizeZipGridColumns()
{
  TTableGrid& g = ZipGrid();
  // The first three columns are sized one by one, the data columns below as one group.
  for (int c = 0; c < 3 && c < g.ColCount(); ++c)
    SizeColumnGroup(g, c, 1, 1.2, 0, 90);
  if (Alignment().DataDefinition().NumericCount() > 0)
    SizeColumnGroup(g, 3, g.ColCount() - 3, 1.2, 2, 90);
}

void TMapQueryZipForm::ZipGridClickCell(int aCol, int aRow)
{
  // Just the two header rows react; a click on a zip code changes no sort.
  if (aRow < 0 || aRow >= 2 || aCol < 0 || aCol >= ZipGrid().ColCount())
    return;
  TPreferences& p = Preferences();
  const int sort = p.QueryFormZipSort();
  if (sort != 0) {
    // While a sort is active, a click on a group title is ignored, as it names no single field.
    if (aRow == 0 && aCol > 2)
      return;
    // A click on the sorted column flips the direction, and another column takes over the present
    // one. From 1 on column 0, a click there gives -1, and a click on column 4 in row 1 then sorts
    // that column with -1.
    if (aCol == p.QueryFormZipSortIndex())
      p.SetQueryFormZipSort(-sort);
    else
      p.SetQueryFormZipSortIndex(aCol);
  } else {
    // The first sort starts with 1, which is descending.
    p.SetQueryFormZipSort(1);
    p.SetQueryFormZipSortIndex(aCol);
  }
  FillZipGrid();
}

Qt::Alignment TMapQueryZipForm::ZipGridGetAlignment(int aCol, int aRow) const
{
  // Data rows are decided first, so the sort state affects the alignment of the headers alone.
  Qt::Alignment h = Qt::AlignRight;
  if (aRow >= 2)
    h = aCol <= 1 ? Qt::AlignLeft : aCol == 2 ? Qt::AlignHCenter : Qt::AlignRight;
  else if (aCol > 2)
    h = aRow == 0 ? Qt::AlignHCenter : Qt::AlignRight;
  else if (Preferences().QueryFormZipSort() != 0 && aCol == Preferences().QueryFormZipSortIndex())
    h = Qt::AlignRight;
  else
    h = aCol <= 1 ? Qt::AlignLeft : Qt::AlignHCenter;
  return h | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------
// Page two

void TMapQueryZipForm::PrepareActions()
{
  // Follows the filtered list, so a change of filter can disable a button that is already checked.
  // ActionChosen and PerformAction therefore test both states.
  const bool accounts = !fAccountList.empty();
  frbDeleteAccounts->setEnabled(accounts);
  frbResetOverrides->setEnabled(accounts);
  frbOptimize->setEnabled(Alignment().DataDefinition().NumericCount() > 0);
  fcbxTerritories->setVisible(frbExistingTerritory->isChecked());
}

void TMapQueryZipForm::RadioClicked(QRadioButton* button)
{
  if (!button->isEnabled())
    return;
  TPreferences& p = Preferences();
  // Optimize has no branch, so choosing it leaves the stored action as it was, and the next window
  // opens with that earlier action.
  if (button == frbNewTerritory)
    p.SetQueryAction(qaNewTerritory);
  else if (button == frbExistingTerritory)
    p.SetQueryAction(qaAssignToTerritory);
  else if (button == frbUnassigned)
    p.SetQueryAction(qaUnassign);
  else if (button == frbDeleteAccounts)
    p.SetQueryAction(qaDeleteAccounts);
  else if (button == frbResetOverrides)
    p.SetQueryAction(qaResetOverrides);
  fcbxTerritories->setVisible(frbExistingTerritory->isChecked());
  UpdateButtons();
}

bool TMapQueryZipForm::ActionChosen() const
{
  // A checked button that was disabled since does not count.
  for (const QRadioButton* rb : {frbNewTerritory, frbExistingTerritory, frbUnassigned, frbDeleteAccounts,
                                 frbResetOverrides, frbOptimize})
    if (rb->isChecked() && rb->isEnabled())
      return true;
  return false;
}

void TMapQueryZipForm::PerformAction()
{
  // The same test as in ActionChosen, so a button that is checked but disabled starts nothing.
  const auto chosen = [](const QRadioButton* rb) { return rb->isChecked() && rb->isEnabled(); };
  if (chosen(frbNewTerritory))
    CreateNewTerritory();
  else if (chosen(frbExistingTerritory))
    AssignToTerritory();
  else if (chosen(frbUnassigned))
    UnassignZipsAndAccounts();
  else if (chosen(frbDeleteAccounts))
    DeleteAccounts();
  else if (chosen(frbResetOverrides))
    ResetOverrides();
  else if (chosen(frbOptimize))
    OptimizeTerritories();
}

TTerritoryZips TMapQueryZipForm::DisplayedZipSet(bool assignedOnly) const
{
  // Built from the filtered list, so the action covers what the pages show. With assignedOnly, zip
  // codes without an owner are dropped, as they have nothing to be unassigned from.
  TTerritoryZips zips;
  zips.Reserve(std::int32_t(fZipList.size()));
  for (TZipcode* z : fZipList)
    if (!assignedOnly || z->Territory())
      zips.TryAdd(z);
  return zips;
}

TTerritoryAccounts TMapQueryZipForm::DisplayedAccountSet(bool assignedOnly) const
{
  TTerritoryAccounts accounts;
  accounts.Reserve(std::int32_t(fAccountList.size()));
  for (TAccount* x : fAccountList)
    if (!assignedOnly || x->Territory())
      accounts.TryAdd(x);
  return accounts;
}

void TMapQueryZipForm::CreateNewTerritory()
{
  // The items are assigned before the colour search, because a territory has no neighbours to
  // compare with until it holds zip codes. The search makes at most as many tries as the palette
  // has colours, so it ends even when the neighbours use them all and then keeps the last colour
  // tried.
  TActionScope action(*fCommandCenter);
  TTerritory* t = fCommandCenter->AddTerritory();
  fCommandCenter->AssignZips(t, DisplayedZipSet(false));
  fCommandCenter->AssignAccounts(t, DisplayedAccountSet(false));
  t->SetDirty(true);
  // A colour no neighbour has, each try recorded in the action so that
  // undo and redo give it back.
  if (TColorPalette* palette = Alignment().Territory().ColorPalettes().Current())
    for (int tries = 0; tries < palette->Count() && t->IsNeighborColor(t->Color()); ++tries)
      fCommandCenter->Recolor(t, palette->GetNext());
}

void TMapQueryZipForm::AssignToTerritory()
{
  // Checked before the scope is opened, so a missing target starts no action.
  TTerritory* target = TerritoryOfItem(fcbxTerritories, fcbxTerritories->currentIndex());
  if (!target)
    return;
  TActionScope action(*fCommandCenter);
  // Passes every shown item, including those that belong to another territory or to the target
  // already.
  fCommandCenter->AssignZips(target, DisplayedZipSet(false));
  fCommandCenter->AssignAccounts(target, DisplayedAccountSet(false));
  target->SetDirty(true);
}

void TMapQueryZipForm::UnassignZipsAndAccounts()
{
  TActionScope action(*fCommandCenter);
  // The set holds assigned zip codes only. If none of the shown ones has an owner, no command is
  // sent, and the accounts below are handled separately in the same way.
  if (const TTerritoryZips zips = DisplayedZipSet(true); !zips.Empty())
    fCommandCenter->UnassignZips(zips);
  if (const TTerritoryAccounts accounts = DisplayedAccountSet(true); !accounts.Empty())
    fCommandCenter->UnassignAccounts(accounts);
}

void TMapQueryZipForm::DeleteAccounts()
{
  TActionScope action(*fCommandCenter);
  // Takes the accounts left by the filter: with 10 selected and 4 passing, the other 6 are not
  // deleted.
  fCommandCenter->DeleteAccounts(fAccountList);
}

void TMapQueryZipForm::ResetOverrides()
{
  TActionScope action(*fCommandCenter);
  // Accounts without an override are passed over, so they cause no command.
  for (TAccount* x : fAccountList)
    if (x->IsOverride())
      fCommandCenter->ResetOverride(x);
}

bool TMapQueryZipForm::TerritoryFullySelected(const TTerritory* territory) const
{
  // Compares with the full copy of the selection, so a zip code hidden by the filter still counts
  // as selected. One missing zip code is enough for false, and a territory without zip codes gives
  // true.
  for (const TZipcode* z : territory->Zipcodes())
    if (!fZips.Contains(z))
      return false;
  return true;
}

void TMapQueryZipForm::OptimizeTerritories()
{
  // The zip codes come from the full copy, but the territories come from fTerritoryList, which
  // FillSummary built from the shown items. A territory with no shown item is therefore not
  // considered, and one that is just partly selected adds its selected zip codes but not itself.
  TOptScope scope;
  for (TZipcode* z : fZips)
    scope.Zipcodes().push_back(z);
  for (const TTerritoryCount& c : fTerritoryList)
    if (TerritoryFullySelected(c.Territory))
      scope.Territories().push_back(c.Territory);
  // At least two territories are asked for: 0 or 1 fully selected gives 2, and 5 gives 5.
  scope.SetTerritoryCount(std::max<std::int32_t>(2, std::int32_t(scope.Territories().size())));
  fOnOptimize(*fCommandCenter, *fProject, scope);
}
