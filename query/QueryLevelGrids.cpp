/*
 * Shows territories, districts or regions in a table grid through one class template, with the
 * differences between the levels kept in TLevelTraits. A grid works either on a list of checks,
 * and is then editable, or on a plain member list; sorting reorders that list itself, so row r
 * stands for entry r - 2. Setup lays out the headers, Fill sorts and writes the rows and totals,
 * and Size fits the columns. An edit goes from GetEditorProp through ComboObjectChange to
 * EditCellDone, which issues a command and then rewrites the cell from the model.
 */
#include "query/QueryLevelGrids.h"

#include <algorithm>

#include "commands/CommandCenter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "geometry/GeoShape.h"
#include "model/CustomRegion.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/ColorPalette.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "query/MapQueryForm.h"
#include "query/QueryGrid.h"
#include "query/QuerySort.h"
#include "reports/TableReport.h"
#include "support/Preferences.h"
#include "views/TableColumnTypes.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

// Cuts characters up to 0x20 from both ends and keeps those inside: a tab, "A 1" and a line end
// give "A 1". Text of such characters alone gives an empty string, since first then runs up to
// last.
QString TrimControls(const QString& text)
{
  qsizetype first = 0, last = text.size();
  while (first < last && text.at(first).unicode() <= 0x20)
    ++first;
  while (last > first && text.at(last - 1).unicode() <= 0x20)
    --last;
  return text.mid(first, last - first);
}

namespace {

// What the grids need of each level.
template <class T> struct TLevelTraits;

// Columns sets the order of the fixed columns, which headings, cells, sort keys and totals all
// follow. The column numbers 2 to 5 in the editing methods rest on this order as well, so a column
// moved here has to be moved there too.
template <> struct TLevelTraits<TTerritory> {
  static std::vector<TQueryColumn> Columns()
  {
    return {TQueryColumn::qcID, TQueryColumn::qcName, TQueryColumn::qcPerson, TQueryColumn::qcOwner};
  }
  static int SortOf(TQueryColumn c)
  {
    switch (c) {
    case TQueryColumn::qcID: return tsID;
    case TQueryColumn::qcName: return tsName;
    case TQueryColumn::qcPerson: return tsRep;
    // Of the columns listed above, the owner alone is left for the default.
    default: return tsDistrict;
    }
  }
  // The level's own sort numbers under common names, so that the template can compare them with
  // fSortType.
  static constexpr int kNone = tsNone, kColor = tsColor, kSegment = tsSegment, kData = tsData;
  static const TCustomRep* Person(const TTerritory* x) { return x->Rep(); }
  static const TCustomDistrict* Owner(const TTerritory* x) { return x->District(); }
  // Fill asks for a count in every fixed column, so this must answer although the level has no
  // count column.
  static int Count(const TTerritory*, TQueryColumn) { return 0; }
  static QString PersonWord(const TSalesForceAlignment& a) { return a.Rep().RepsCalled(); }
  static QString OwnerWord(const TSalesForceAlignment& a) { return a.District().DistrictName(); }
  static TGeoShape* Shape(TTerritory* x) { return x->Shape(); }
  static bool Candidate(const TSalesRep* p) { return p->IsRep(); }
  static const TTerritory* Managed(const TSalesRep* p) { return p->Territory(); }
  static bool Taken(const TSalesForceAlignment& a, const QString& id) { return a.Territory().Find(id) != nullptr; }
  static void ChangeID(TCommandCenter& c, TTerritory* x, const QString& id) { c.ChangeTerritoryID(x, id); }
  static void Rename(TCommandCenter& c, TTerritory* x, const QString& name) { c.ChangeTerritoryName(x, name); }
  static void ChangeManager(TCommandCenter& c, TTerritory* x, TSalesRep* p) { c.ChangeRep(x, p); }
  static void Recolor(TCommandCenter& c, TTerritory* x, TColor color) { c.Recolor(x, color); }
  static const TColorPaletteList& Palettes(const TSalesForceAlignment& a) { return a.Territory().ColorPalettes(); }
  static TTerritory* ItemOf(const TTerritoryCheck& c) { return c.Territory; }
};

template <> struct TLevelTraits<TDistrict> {
  static std::vector<TQueryColumn> Columns()
  {
    return {TQueryColumn::qcID, TQueryColumn::qcName, TQueryColumn::qcPerson, TQueryColumn::qcOwner,
            TQueryColumn::qcTerritories};
  }
  static int SortOf(TQueryColumn c)
  {
    switch (c) {
    case TQueryColumn::qcID: return dsID;
    case TQueryColumn::qcName: return dsName;
    case TQueryColumn::qcPerson: return dsManager;
    case TQueryColumn::qcOwner: return dsRegion;
    default: return dsTerritoryCount;
    }
  }
  static constexpr int kNone = dsNone, kColor = dsColor, kSegment = dsSegment, kData = dsData;
  static const TCustomRep* Person(const TDistrict* x) { return x->Manager(); }
  static const TCustomRegion* Owner(const TDistrict* x) { return x->Region(); }
  // The column is ignored because territories are the one count of this level; sums that Fill
  // gathers under the other columns are never written.
  static int Count(const TDistrict* x, TQueryColumn) { return x->TerritoryCount(); }
  static QString PersonWord(const TSalesForceAlignment& a) { return a.Rep().DMsCalled(); }
  static QString OwnerWord(const TSalesForceAlignment& a) { return a.Region().RegionName(); }
  static TGeoShape* Shape(TDistrict* x) { return x->Shape(); }
  static bool Candidate(const TSalesRep* p) { return p->IsDistrictManager(); }
  static const TDistrict* Managed(const TSalesRep* p) { return p->District(); }
  static bool Taken(const TSalesForceAlignment& a, const QString& id) { return a.District().Find(id) != nullptr; }
  static void ChangeID(TCommandCenter& c, TDistrict* x, const QString& id) { c.ChangeDistrictID(x, id); }
  static void Rename(TCommandCenter& c, TDistrict* x, const QString& name) { c.RenameDistrict(x, name); }
  static void ChangeManager(TCommandCenter& c, TDistrict* x, TSalesRep* p) { c.ChangeManager(x, p); }
  static void Recolor(TCommandCenter& c, TDistrict* x, TColor color) { c.RecolorDistrict(x, color); }
  static const TColorPaletteList& Palettes(const TSalesForceAlignment& a) { return a.District().ColorPalettes(); }
  static TDistrict* ItemOf(const TDistrictCheck& c) { return c.District; }
};

template <> struct TLevelTraits<TRegion> {
  static std::vector<TQueryColumn> Columns()
  {
    return {TQueryColumn::qcID, TQueryColumn::qcName, TQueryColumn::qcPerson, TQueryColumn::qcDistricts,
            TQueryColumn::qcTerritories};
  }
  static int SortOf(TQueryColumn c)
  {
    switch (c) {
    case TQueryColumn::qcID: return rsID;
    case TQueryColumn::qcName: return rsName;
    case TQueryColumn::qcPerson: return rsManager;
    case TQueryColumn::qcDistricts: return rsDistrictCount;
    default: return rsTerritoryCount;
    }
  }
  static constexpr int kNone = rsNone, kColor = rsColor, kSegment = rsSegment, kData = rsData;
  static const TCustomRep* Person(const TRegion* x) { return x->Manager(); }
  // Regions have no owner column. The typed null pointer is there so that the shared code which
  // calls Name() on an owner still compiles.
  static const TCustomRegion* Owner(const TRegion*) { return nullptr; }
  static int Count(const TRegion* x, TQueryColumn c)
  {
    return c == TQueryColumn::qcDistricts ? x->DistrictCount() : x->TerritoryCount();
  }
  static QString PersonWord(const TSalesForceAlignment& a) { return a.Rep().RMsCalled(); }
  static QString OwnerWord(const TSalesForceAlignment&) { return QString(); }
  static TGeoShape* Shape(TRegion* x) { return x->Shape(); }
  static bool Candidate(const TSalesRep* p) { return p->IsRegionalManager(); }
  static const TRegion* Managed(const TSalesRep* p) { return p->Region(); }
  static bool Taken(const TSalesForceAlignment& a, const QString& id) { return a.Region().Find(id) != nullptr; }
  static void ChangeID(TCommandCenter& c, TRegion* x, const QString& id) { c.ChangeRegionID(x, id); }
  static void Rename(TCommandCenter& c, TRegion* x, const QString& name) { c.ChangeRegionName(x, name); }
  static void ChangeManager(TCommandCenter& c, TRegion* x, TSalesRep* p) { c.ChangeManager(x, p); }
  static void Recolor(TCommandCenter& c, TRegion* x, TColor color) { c.RecolorRegion(x, color); }
  static const TColorPaletteList& Palettes(const TSalesForceAlignment& a) { return a.Region().ColorPalettes(); }
  static TRegion* ItemOf(const TRegionCheck& c) { return c.Region; }
};

QString GridNumberText(const TSalesForceAlignment& a, std::int32_t field, double value)
{
  return a.DataDefinition().GetData(field)->Format(value, true, true, false);
}

QString ColumnWord(const TSalesForceAlignment& a, TQueryColumn c)
{
  switch (c) {
  case TQueryColumn::qcDistricts: return a.District().DistrictNamePlural();
  case TQueryColumn::qcTerritories: return a.Territory().TerritoryNamePlural();
  default: return QString();
  }
}

// Planar degree distance between stored coordinates; 1e20 without a centre.
double GridCentreDistance(const TGeoPoint& from, TGeoShape* to)
{
  // The huge distance puts owners without a shape at the end of a nearest-first list instead of
  // dropping them.
  if (!to || to->Count() == 0)
    return 1e20;
  return from.Distance(to->Center());
}

}  // namespace

// The member list is kept by address, not copied: it must outlive this object, and Sort changes
// the order the caller sees.
template <class T>
TQueryLevelGrid<T>::TQueryLevelGrid(TMapQueryForm& form, TTableGrid& grid, std::vector<T*>& members)
    : fForm(form), fGrid(grid), fMembers(&members)
{
}

// The checks are borrowed in the same way and are reordered as whole entries, so a check mark
// travels with its item. onCheck may be empty.
template <class T>
TQueryLevelGrid<T>::TQueryLevelGrid(TMapQueryForm& form, TTableGrid& grid,
                                    std::vector<std::unique_ptr<TCheck>>& checks, std::function<void()> onCheck)
    : fForm(form), fGrid(grid), fChecks(&checks), fOnCheck(std::move(onCheck))
{
}

template <class T> TQueryLevelGrid<T>::~TQueryLevelGrid()
{
  // Another handler may have been set on the grid since; that one is left in place.
  if (fGrid.Events() == this)
    fGrid.SetEvents(nullptr);
}

template <class T> int TQueryLevelGrid<T>::Rows() const
{
  return int(Editable() ? fChecks->size() : fMembers->size());
}

template <class T> T* TQueryLevelGrid<T>::Item(int row) const
{
  // Rows 0 and 1 are headers. The subtraction wraps for them, but the test on row comes first.
  // With three items, rows 2 to 4 hold them and the total row 5 gives index 3, hence nullptr;
  // callers use this to tell data rows from the rest.
  const std::size_t i = std::size_t(row - 2);
  if (row < 2 || int(i) >= Rows())
    return nullptr;
  return Editable() ? TLevelTraits<T>::ItemOf(*(*fChecks)[i]) : (*fMembers)[i];
}

template <class T> int TQueryLevelGrid<T>::RowOf(const T* item) const
{
  // Searches the rows in their present sort order, so a result is valid until the next sort. An
  // item that isn't listed gives -1.
  for (int r = 2; r < 2 + Rows(); ++r)
    if (Item(r) == item)
      return r;
  return -1;
}

template <class T> int TQueryLevelGrid<T>::SegmentStart() const
{
  // The segment columns start here and the data columns follow them. An editable territory grid
  // has a check box, a swatch and four fixed columns, so its segments start at column 6.
  return Base() + int(TLevelTraits<T>::Columns().size());
}

// Builds the size, headings and merged header cells; the data texts are left to Fill.
template <class T> void TQueryLevelGrid<T>::Setup()
{
  using Tr = TLevelTraits<T>;
  const TSalesForceAlignment& a = fForm.Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int first = SegmentStart();
  const std::vector<TQueryColumn> columns = Tr::Columns();
  const auto name = std::find(columns.begin(), columns.end(), TQueryColumn::qcName);
  // The three extra rows are the two header rows and the total row. With first 6, three segments
  // and two data fields the grid gets 11 columns.
  fForm.CommonGridLook(fGrid, first + s + n, Rows() + 3,
                       name == columns.end() ? -1 : Base() + int(name - columns.begin()));
  TGridUpdateGuard guard(fGrid, this);
  fGrid.BeginUpdate();
  QStringList fixed;
  if (Editable())
    fixed << QString();
  fixed << QStringLiteral("Color");
  for (TQueryColumn c : Tr::Columns())
    switch (c) {
    case TQueryColumn::qcID: fixed << QStringLiteral("ID"); break;
    case TQueryColumn::qcName: fixed << QStringLiteral("Name"); break;
    case TQueryColumn::qcPerson: fixed << Tr::PersonWord(a); break;
    case TQueryColumn::qcOwner: fixed << Tr::OwnerWord(a); break;
    default: fixed << ColumnWord(a, c); break;
    }
  for (int c = 0; c < fixed.size(); ++c) {
    fGrid.SetCell(c, 0, fixed[c]);
    // A fixed heading spans both header rows, which is why its sort icon belongs to row 0 and why
    // a click in either row sorts by it.
    fGrid.MergeCells(c, 0, 1, 2);
  }
  // Without segments there is no caption to merge, and column first already belongs to the data
  // group or lies past the end.
  if (s > 0) {
    fGrid.SetCell(first, 0, a.Account().AccountPlural());
    fGrid.MergeCells(first, 0, s, 1);
    for (int i = 0; i < s; ++i)
      fGrid.SetCell(first + i, 1, reports::SegmentTitle(a, i));
  }
  if (n > 0) {
    fGrid.SetCell(first + s, 0, QStringLiteral("Data"));
    fGrid.MergeCells(first + s, 0, n, 1);
    for (int i = 0; i < n; ++i)
      fGrid.SetCell(first + s + i, 1, a.DataDefinition().GetData(i)->Name());
  }
  // Stops before the last row, because the total row shows a count in this column instead of a
  // check box. Fill replaces these states with the real ones.
  if (Editable())
    for (int r = 2; r < fGrid.RowCount() - 1; ++r)
      fGrid.SetCheckState(0, r, TGridCheck::gcChecked);
  guard.Built();
}

// Orders the underlying list by fSortType and fSortIndex and works out which header cell gets the
// icon. It writes no cells, so the rows must be written again afterwards, as Fill does.
template <class T> void TQueryLevelGrid<T>::Sort()
{
  using Tr = TLevelTraits<T>;
  const TSalesForceAlignment& a = fForm.Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  // Keeps a remembered index within the present columns: index 7 with three data fields becomes 2.
  // With no fields it becomes 0, and the stale test below keeps that 0 from being used.
  if (fSortType == Tr::kData)
    fSortIndex = std::max(0, std::min(fSortIndex, n - 1));
  else if (fSortType == Tr::kSegment)
    fSortIndex = std::max(0, std::min(fSortIndex, s - 1));
  int type = fSortType;
  // A kept index that names no column of this alignment sorts by ID.
  const bool stale = (type == Tr::kData && n == 0) || (type == Tr::kSegment && s == 0);
  // The local type alone changes; fSortType keeps the choice, so it applies again once such
  // columns exist.
  if (stale)
    type = Tr::kNone;
  const int index = fSortIndex;
  const std::vector<TQueryColumn> columns = Tr::Columns();
  TQueryColumn column = TQueryColumn::qcID;
  // Stays -1 when the sort type names no fixed column, as for kNone or kColor; compare then goes
  // by ID.
  int position = -1;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (Tr::SortOf(columns[i]) == type) {
      column = columns[i];
      position = int(i);
    }
  const auto byID = [](const T* x, const T* y) { return OrdinalCompare(x->ID(), y->ID()); };
  // Negative puts x first, and equal keys fall back to the ID. SortByCompare reverses the whole
  // result when descending, so ties then run from the highest ID down. Long lists are sorted on
  // several threads, so this may read the model but must not change anything.
  const auto compare = [&](const T* x, const T* y) -> int {
    if (type == Tr::kSegment) {
      const int vx = x->GetSegmentCount(index), vy = y->GetSegmentCount(index);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    if (type == Tr::kData) {
      const double vx = x->GetData(index), vy = y->GetData(index);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    if (position < 0)
      return byID(x, y);
    switch (column) {
    case TQueryColumn::qcName: {
      const int c = OrdinalCompare(x->Name(), y->Name());
      return c != 0 ? c : byID(x, y);
    }
    case TQueryColumn::qcPerson:
      return CompareOwners(Tr::Person(x), Tr::Person(y), true, [](const TCustomRep* o) { return o->Name(); },
                           [&] { return byID(x, y); });
    case TQueryColumn::qcOwner:
      return CompareOwners(Tr::Owner(x), Tr::Owner(y), true, [](const auto* o) { return o->Name(); },
                           [&] { return byID(x, y); });
    case TQueryColumn::qcDistricts:
    case TQueryColumn::qcTerritories: {
      const int vx = Tr::Count(x, column), vy = Tr::Count(y, column);
      return vx != vy ? (vx < vy ? -1 : 1) : byID(x, y);
    }
    default: return byID(x, y);
    }
  };
  // The territory window sorts its checked items last (then by name).
  const bool byCheck = std::is_same_v<T, TTerritory> && Editable() && type == tsChecked;
  if (Editable()) {
    SortByCompare(*fChecks, fSortAscending, [&](const TCheck* x, const TCheck* y) {
      if (byCheck) {
        // Ascending order puts the checked items on top, descending order the unchecked ones.
        // Within each half the names decide, and equal names keep their current order.
        if (x->Checked != y->Checked)
          return x->Checked ? 1 : -1;
        return OrdinalCompare(Tr::ItemOf(*x)->Name(), Tr::ItemOf(*y)->Name());
      }
      return compare(Tr::ItemOf(*x), Tr::ItemOf(*y));
    });
  } else {
    SortByCompare(*fMembers, fSortAscending, compare);
  }
  // Starts from the default icon place, which stays when the order comes from no visible column or
  // from a stale key.
  fIcon = TTableIcon();
  if (stale)
    return;
  // Fixed columns and the check column carry the icon in row 0. Segment and data columns carry it
  // in row 1, since row 0 holds their merged group caption.
  if (byCheck)
    fIcon = {0, 0};
  else if (type == Tr::kSegment)
    fIcon = {SegmentStart() + index, 1};
  else if (type == Tr::kData)
    fIcon = {SegmentStart() + s + index, 1};
  else if (position >= 0)
    fIcon = {Base() + position, 0};
}

template <class T> void TQueryLevelGrid<T>::SetImage()
{
  if (fIcon.IconCol >= 0)
    fGrid.SetImage(fIcon.IconCol, fIcon.IconRow, fSortAscending ? kImage16 : kImage15);
}

// Writes the texts of one row from left to right; c must pass through the columns in the same
// order as Setup's headings, or values land under the wrong title.
template <class T> void TQueryLevelGrid<T>::WriteRow(int aRow, const T* x)
{
  using Tr = TLevelTraits<T>;
  const TSalesForceAlignment& a = fForm.Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  int c = Base();
  for (TQueryColumn column : Tr::Columns()) {
    QString text;
    switch (column) {
    case TQueryColumn::qcID: text = x->ID(); break;
    case TQueryColumn::qcName: text = x->Name(); break;
    case TQueryColumn::qcPerson: text = PersonText(Tr::Person(x)); break;
    case TQueryColumn::qcOwner: text = LevelMemberText(Tr::Owner(x), QStringLiteral("Unassigned")); break;
    default: text = CountText(Tr::Count(x, column)); break;
    }
    fGrid.SetCell(c++, aRow, text);
  }
  for (int i = 0; i < s; ++i)
    fGrid.SetCell(c++, aRow, CountText(x->GetSegmentCount(i)));
  for (int i = 0; i < n; ++i)
    fGrid.SetCell(c++, aRow, GridNumberText(a, i, x->GetData(i)));
}

// Brings the whole grid up to date with the model: sort, icon, rows, then totals. An editable grid
// must already have been set up for the present number of checks.
template <class T> void TQueryLevelGrid<T>::Fill()
{
  using Tr = TLevelTraits<T>;
  const TSalesForceAlignment& a = fForm.Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  // A member list can change its length between calls, so the grid is laid out and sized anew when
  // its rows no longer match. With four members it needs 7 rows.
  if (!Editable() && fGrid.RowCount() != Rows() + 3) {
    Setup();
    Size();
  }
  TGridUpdateGuard guard(fGrid, this);
  // Detached so that nothing written below can call back into this object while the rows are half
  // filled.
  fGrid.SetEvents(nullptr);
  fGrid.BeginUpdate();
  // The old icon has to go before Sort, which overwrites fIcon and with it the place of that icon.
  if (fIcon.IconCol >= 0)
    fGrid.RemoveImage(fIcon.IconCol, fIcon.IconRow);
  Sort();
  SetImage();
  const std::vector<TQueryColumn> columns = Tr::Columns();
  std::vector<double> counts(columns.size(), 0), segmentSum(std::size_t(s), 0), dataSum(std::size_t(n), 0);
  int checked = 0;
  for (int r = 2; r < 2 + Rows(); ++r) {
    const T* x = Item(r);
    if (Editable()) {
      const bool on = (*fChecks)[std::size_t(r - 2)]->Checked;
      checked += on ? 1 : 0;
      fGrid.SetCheckState(0, r, on ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
    }
    WriteRow(r, x);
    // Sums are gathered for all fixed columns to keep the indexes equal to the column positions;
    // the district and territory counts are the ones written below.
    for (std::size_t i = 0; i < columns.size(); ++i)
      counts[i] += Tr::Count(x, columns[i]);
    for (int i = 0; i < s; ++i)
      segmentSum[std::size_t(i)] += x->GetSegmentCount(i);
    for (int i = 0; i < n; ++i)
      dataSum[std::size_t(i)] += x->GetData(i);
  }
  // The totals sum every listed item, checked or not; the check-box column
  // counts the checked ones, a member grid's ID column the rows.
  const int total = fGrid.RowCount() - 1;
  if (Editable())
    fGrid.SetCell(0, total, CountText(checked));
  else
    fGrid.SetCell(Base(), total, CountText(Rows()));
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == TQueryColumn::qcDistricts || columns[i] == TQueryColumn::qcTerritories)
      fGrid.SetCell(Base() + int(i), total, CountText(counts[i]));
  const int first = SegmentStart();
  for (int i = 0; i < s; ++i)
    fGrid.SetCell(first + i, total, CountText(segmentSum[std::size_t(i)]));
  for (int i = 0; i < n; ++i)
    fGrid.SetCell(first + s + i, total, GridNumberText(a, i, dataSum[std::size_t(i)]));
  guard.Built();
}

template <class T> void TQueryLevelGrid<T>::Size()
{
  const TSalesForceAlignment& a = fForm.Alignment();
  const int s = a.Account().Segment().Count();
  const int n = a.DataDefinition().NumericCount();
  const int first = SegmentStart();
  // The owner column of an editable territory or district grid, column 5, gets wider padding than
  // the rest; this is the column with the owner list. In a region grid column 5 is a count and
  // gets the usual 10.
  for (int c = 0; c < first; ++c)
    AutoSizeSampled(fGrid, c, !std::is_same_v<T, TRegion> && Editable() && c == 5 ? 25 : 10);
  // Segment columns share one width and data columns another, each 1.2 times the widest of its
  // group. An empty group is skipped by SizeColumnGroup.
  SizeColumnGroup(fGrid, first, s, 1.2);
  SizeColumnGroup(fGrid, first + s, n, 1.2);
}

// Turns a click on a heading into a sort choice and refills the grid.
template <class T> void TQueryLevelGrid<T>::ClickCell(int aCol, int aRow)
{
  using Tr = TLevelTraits<T>;
  const int first = SegmentStart();
  // Clicks on data, on the total row or during an edit don't sort, and neither does a group
  // caption, which covers several columns. Row 0 counts for the fixed columns, whose headings span
  // both rows.
  if (fGrid.Editing() || aRow >= 2 || (aRow == 0 && aCol >= first))
    return;
  const int s = fForm.Alignment().Account().Segment().Count();
  // These values remain for the check box and swatch columns, so a click on either heading sorts
  // by ID without an icon.
  int type = Tr::kNone, index = -1;
  if (aCol >= first && aCol < first + s) {
    type = Tr::kSegment;
    index = aCol - first;
  } else if (aCol >= first + s) {
    // With first 6 and three segments, column 10 is data index 1.
    type = Tr::kData;
    index = aCol - first - s;
  } else if (aCol >= Base()) {
    type = Tr::SortOf(Tr::Columns()[std::size_t(aCol - Base())]);
  }
  // A second click on the same key turns the direction round, while a new key keeps the present
  // direction. The index matters for segment and data columns alone, where the type doesn't tell
  // the columns apart.
  if (type == fSortType && ((type != Tr::kSegment && type != Tr::kData) || index == fSortIndex))
    fSortAscending = !fSortAscending;
  fSortType = type;
  fSortIndex = index;
  Fill();
}

template <class T> bool TQueryLevelGrid<T>::CanEditCell(int aCol, int aRow)
{
  if (!Editable() || !DataRow(aRow))
    return false;
  // The swatch in column 1 isn't edited in place; a double click on it opens the colour choice.
  if (aCol == 0 || (aCol >= 2 && aCol <= 4))
    return true;
  // The owner of a territory or district can be edited, but a region shows a count in this column.
  return aCol == 5 && !std::is_same_v<T, TRegion>;
}

template <class T> TGridEditor TQueryLevelGrid<T>::GetEditorType(int aCol, int aRow)
{
  (void)aRow;
  // Goes by the column alone; whether the cell may be edited at all is for CanEditCell to say.
  switch (aCol) {
  case 0: return TGridEditor::geCheckBox;
  case 2:
  case 3: return TGridEditor::geText;
  case 4:
  case 5: return TGridEditor::geList;
  default: return TGridEditor::geNone;
  }
}

// Fills the list editor for the person or the owner column and marks the present choice. Header
// and total rows have no item and leave the output untouched.
template <class T>
void TQueryLevelGrid<T>::GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected)
{
  using Tr = TLevelTraits<T>;
  T* x = Item(aRow);
  if (!x || !Editable())
    return;
  items.clear();
  selected = 0;
  TSalesForceAlignment& a = fForm.Alignment();
  TGeoShape* shape = Tr::Shape(x);
  // A shape without members has no usable centre to measure from.
  const bool centre = shape && shape->Count() > 0;
  if (aCol == 4) {
    // The list is rebuilt for each editor, as both the candidates and their distances depend on
    // the item.
    fRepList.clear();
    for (TSalesRep* person : a.Rep().List())
      if (Tr::Candidate(person))
        fRepList.push_back(person);
    // Nearest first from the item's centre; a region always, from (0, 0)
    // when it has no districts.
    if (centre || std::is_same_v<T, TRegion>) {
      const TGeoPoint from = shape ? shape->Center() : TGeoPoint();
      SortByDistance(fRepList, [&](TSalesRep* p) { return from.Distance(p->Latitude(), p->Longitude()); });
    }
    // The entry for no person is always first and holds an empty object. People therefore sit one
    // place lower than in fRepList: index 2 there is item 3 here. An item without a person matches
    // none of them and keeps selection 0.
    items.push_back({QStringLiteral("Open"), std::any()});
    for (std::size_t i = 0; i < fRepList.size(); ++i) {
      items.push_back({LevelMemberText(fRepList[i], QString()), std::any(fRepList[i])});
      if (fRepList[i] == Tr::Person(x))
        selected = int(i) + 1;
    }
  } else if (aCol == 5 && !std::is_same_v<T, TRegion>) {
    // The owners: districts of a territory, regions of a district, nearest
    // first when the item has a centre.
    const auto owners = [&](auto list, const auto* current, const QString& none) {
      // list is a copy, so sorting it by distance leaves the model's own order alone.
      if (centre) {
        const TGeoPoint from = shape->Center();
        SortByDistance(list, [&](auto* o) { return GridCentreDistance(from, o->Shape()); });
      }
      items.push_back({none, std::any()});
      for (std::size_t i = 0; i < list.size(); ++i) {
        items.push_back({LevelMemberText(list[i], QString()), std::any(list[i])});
        if (list[i] == current)
          selected = int(i) + 1;
      }
      return list;
    };
    // The branch is chosen at compile time, since x->District() and x->Region() don't exist for
    // every level.
    if constexpr (std::is_same_v<T, TTerritory>)
      fDistrictList = owners(a.District().List(), x->District(), QStringLiteral("Unassigned"));
    else if constexpr (std::is_same_v<T, TDistrict>)
      owners(a.Region().List(), x->Region(), QStringLiteral("Unassigned"));
  } else {
    return;
  }
  // Starts from the present choice, so an editor closed without a new selection hands EditCellDone
  // the same object and no command is issued. The index is valid because the entry for none is
  // always there.
  iCombo = selected;
  iObject = items[std::size_t(selected)].fObject;
}

template <class T> void TQueryLevelGrid<T>::ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object)
{
  (void)aCol;
  (void)aRow;
  // Remembers the latest choice; the model isn't touched until EditCellDone.
  iCombo = itemIndex;
  iObject = object;
}

namespace {

// The object of a list editor's choice: nullptr for none, false for an
// object of another kind.
template <class O> bool ChosenObject(const std::any& object, O*& chosen)
{
  chosen = nullptr;
  if (!object.has_value())
    return true;
  // The pointer form of any_cast returns null for another type instead of throwing. The match is
  // exact, so an object stored as a pointer to a base or derived class counts as another kind.
  const auto* p = std::any_cast<O*>(&object);
  if (!p)
    return false;
  chosen = *p;
  return true;
}

}  // namespace

// Applies a finished edit. A command is issued just when the value differs, and the cell is then
// rewritten from the model, so it shows what the model holds even if the input was turned down.
template <class T> void TQueryLevelGrid<T>::EditCellDone(int aCol, int aRow)
{
  using Tr = TLevelTraits<T>;
  T* x = Item(aRow);
  if (!x || !Editable())
    return;
  TCommandCenter& center = *fForm.CommandCenter();
  switch (aCol) {
  case 2: {
    const QString text = TrimControls(fGrid.Cell(aCol, aRow));
    // Empty text or an ID that is already found on this level issues no command, and the cell
    // falls back to the present ID.
    if (!text.isEmpty() && !Tr::Taken(fForm.Alignment(), text))
      Tr::ChangeID(center, x, text);
    fGrid.SetCell(aCol, aRow, x->ID());
    AutoSizeSampled(fGrid, aCol, 10);
    break;
  }
  case 3: {
    // Unlike an ID, a name may be empty and may repeat that of another item.
    if (const QString text = TrimControls(fGrid.Cell(aCol, aRow)); text != x->Name())
      Tr::Rename(center, x, text);
    fGrid.SetCell(aCol, aRow, x->Name());
    AutoSizeSampled(fGrid, aCol, 10);
    break;
  }
  case 4: {
    TSalesRep* person = nullptr;
    if (!ChosenObject(iObject, person))
      return;
    // If the person already manages another listed item, that row is set to "Open". This has to
    // come before the command, after which Managed may no longer name the former item. A former
    // item outside this grid gives -1 and needs no update.
    if (person && Tr::Managed(person) && Tr::Managed(person) != x)
      if (const int other = RowOf(Tr::Managed(person)); other >= 0)
        fGrid.SetCell(4, other, QStringLiteral("Open"));
    if (person != Tr::Person(x))
      Tr::ChangeManager(center, x, person);
    fGrid.SetCell(aCol, aRow, PersonText(Tr::Person(x)));
    break;
  }
  case 5: {
    // Each branch uses calls that exist for its level alone, so the others must not be compiled
    // for it.
    if constexpr (std::is_same_v<T, TTerritory>) {
      TDistrict* district = nullptr;
      if (!ChosenObject(iObject, district))
        return;
      if (district != x->District())
        center.DistrictAssignTerritory(x, district);
      fGrid.SetCell(aCol, aRow, LevelMemberText(x->District(), QStringLiteral("Unassigned")));
    } else if constexpr (std::is_same_v<T, TDistrict>) {
      TRegion* region = nullptr;
      if (!ChosenObject(iObject, region))
        return;
      if (region != x->Region())
        center.RegionAssignDistrict(x, region);
      fGrid.SetCell(aCol, aRow, LevelMemberText(x->Region(), QStringLiteral("Unassigned")));
    } else {
      return;
    }
    break;
  }
  default:
    return;
  }
  // Reached after an edit of columns 2 to 5 even when nothing changed; an object of the wrong kind
  // returns earlier.
  fForm.RefreshDisplay();
}

template <class T> void TQueryLevelGrid<T>::CheckBoxChange(int aCol, int aRow, TGridCheck state)
{
  if (!Editable() || aCol != 0 || !DataRow(aRow))
    return;
  TCheck& check = *(*fChecks)[std::size_t(aRow - 2)];
  // A grayed box counts as checked, and the state written back below is one of two, so no box
  // stays grayed.
  check.Checked = state == TGridCheck::gcChecked || state == TGridCheck::gcGrayed;
  // The events are off while the state is written back, so that this can't lead into the method
  // again.
  fGrid.SetEvents(nullptr);
  fGrid.SetCheckState(0, aRow, check.Checked ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
  fGrid.SetEvents(this);
  // The whole row is painted, because its background depends on the check mark.
  fGrid.RepaintRow(aRow);
  if (fOnCheck)
    fOnCheck();
}

template <class T> void TQueryLevelGrid<T>::DblClickCell(int aCol, int aRow)
{
  using Tr = TLevelTraits<T>;
  T* x = Item(aRow);
  if (!Editable() || aCol != 1 || !x)
    return;
  // Without a chosen colour no command is issued; the repaint and refresh below run either way.
  if (const std::optional<TColor> color = fForm.AskColor(x->Color(), Tr::Palettes(fForm.Alignment())))
    Tr::Recolor(*fForm.CommandCenter(), x, *color);
  fGrid.RepaintCell(aCol, aRow);
  fForm.RefreshDisplay();
}

template <class T> bool TQueryLevelGrid<T>::CanSizeColumn(int aCol)
{
  (void)aCol;
  // Column widths come from Size, so dragging them is turned off.
  return false;
}

template <class T> Qt::Alignment TQueryLevelGrid<T>::GetAlignment(int aCol, int aRow)
{
  // The territory window centres its swatch column too.
  const bool swatch = std::is_same_v<T, TTerritory> && Editable() && aCol == 1;
  // Centres the check boxes, the group captions and the swatches; a member grid has its swatch in
  // column 0, so the first test covers it. Other cells are aligned right.
  if (aCol == 0 || swatch || (aRow == 0 && aCol >= SegmentStart()))
    return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignRight | Qt::AlignVCenter;
}

template <class T> void TQueryLevelGrid<T>::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  using Tr = TLevelTraits<T>;
  // The common look comes first, so that the colours set below take precedence over it.
  fForm.DataRowLook(fGrid, aRow, look);
  const T* x = Item(aRow);
  if (!x || !DataRow(aRow))
    return;
  if (Editable() && !(*fChecks)[std::size_t(aRow - 2)]->Checked)
    look.fBackground = kTableSilver;
  const std::vector<TQueryColumn> columns = Tr::Columns();
  // The blue text applies to fixed columns; the check box, swatch, segment and data columns leave
  // here.
  const int k = aCol - Base();
  if (k < 0 || k >= int(columns.size()))
    return;
  // A member without its owner shows the owner cells in blue; the item
  // grid of districts and the member grid of territories also the owner.
  const bool blue = (columns[std::size_t(k)] == TQueryColumn::qcPerson && !Tr::Person(x)) ||
                    (columns[std::size_t(k)] == TQueryColumn::qcOwner && !Tr::Owner(x) &&
                     (Editable() || std::is_same_v<T, TTerritory>));
  if (blue)
    look.fFontColor = kTableBlue;
}

template <class T> std::optional<TColor> TQueryLevelGrid<T>::GetCellSwatch(int aCol, int aRow)
{
  const T* x = Item(aRow);
  // The swatch stands just before the fixed columns: column 1 beside check boxes, else column 0.
  // Header and total rows have no item and so no swatch.
  if (!x || aCol != Base() - 1)
    return std::nullopt;
  return x->Color();
}

template <class T> std::optional<TGridBorder> TQueryLevelGrid<T>::GetCellBorder(int aCol, int aRow)
{
  (void)aCol;
  return fForm.DataRowBorder(fGrid, aRow);
}

// The template's bodies are in this source file, so other sources can link to these three levels
// alone. A further level needs its own TLevelTraits and a line here.
template class TQueryLevelGrid<TTerritory>;
template class TQueryLevelGrid<TDistrict>;
template class TQueryLevelGrid<TRegion>;
