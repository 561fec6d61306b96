/*
 * Owns the project's views and keeps them in display order, with one of them or none as the
 * current view. Views come from CreateView and enter through Add, which hands them the shared
 * grid, charts, colours and event handlers held here; later changes to those go through the
 * setters to the views already in the list. The whole list is stored either as a binary stream or
 * as a JSON object, and loading runs through CreateView and Add as well. The thematic styles, read
 * from disk on construction, are kept beside the views.
 */
#include "views/ViewList.h"

#include <QDebug>
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "map/layers/StaticLayerList.h"
#include "map/layers/ThematicStyle.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/MapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/ThematicMapView.h"
#include "map/view/TouchAlign.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/StoredView.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

namespace {

// Ties a view type to the key of its array in the JSON object. The names are part of the file
// format, so changing one makes the arrays of existing files go unread. A new type needs an entry
// in both tables below, or its views are either not written or not read back; only the territory
// map is missing from the read table, because ReadProperties handles it first.
struct TViewArray {
  TViewType fType;
  const char* fName;
};

// The arrays of the "Views" object in the order they are written.
constexpr TViewArray kWriteOrder[] = {
    {vtTerritoryMap, "Territory Map"},
    {vtTerritoryTable, "Territory Table"},
    {vtTerritoryChart, "Territory Chart"},
    {vtThematicTerritoryMap, "Thematic Territory Map"},
    {vtTerritoryOverUnderMap, "Over-Under Territory Map"},
    {vtThematicZipcodeMap, "Thematic Zip Code Map"},
    {vtDistrictMap, "District Map"},
    {vtDistrictTable, "District Table"},
    {vtRegionMap, "Region Map"},
    {vtRegionTable, "Region Table"},
    {vtBivariateTerritory, "Bivariate Map"},
    {vtTerritoryCenterChart, "Territory Center Analysis"},
};

// The arrays read after the territory maps (and the default one), in order.
constexpr TViewArray kReadOrder[] = {
    {vtTerritoryTable, "Territory Table"},
    {vtTerritoryChart, "Territory Chart"},
    {vtThematicZipcodeMap, "Thematic Zip Code Map"},
    {vtThematicTerritoryMap, "Thematic Territory Map"},
    {vtTerritoryOverUnderMap, "Over-Under Territory Map"},
    {vtDistrictMap, "District Map"},
    {vtDistrictTable, "District Table"},
    {vtRegionMap, "Region Map"},
    {vtRegionTable, "Region Table"},
    {vtBivariateTerritory, "Bivariate Map"},
    {vtTerritoryCenterChart, "Territory Center Analysis"},
};

const QString kStylesSection = QStringLiteral("Thematic Styles");

// The centre-analysis chart has a view type of its own and is no chart in this sense, so
// DeleteCharts and ChartCount leave it out.
bool IsChart(const TCustomView* v) { return v->ViewType() == vtTerritoryChart; }
bool IsDistrictView(const TCustomView* v) { return v->ViewType() == vtDistrictMap || v->ViewType() == vtDistrictTable; }
bool IsRegionView(const TCustomView* v) { return v->ViewType() == vtRegionMap || v->ViewType() == vtRegionTable; }
bool IsThematicView(const TCustomView* v)
{
  // Over-under, zip code and bivariate maps count as thematic here too, so DeleteThematicViews
  // removes four kinds, while ThematicCount counts the thematic territory maps alone.
  switch (v->ViewType()) {
  case vtTerritoryOverUnderMap:
  case vtThematicTerritoryMap:
  case vtThematicZipcodeMap:
  case vtBivariateTerritory:
    return true;
  default:
    return false;
  }
}

// A view whose legacy record this version writes: the level maps, and the
// centre-analysis chart, whose record is its type byte alone.
bool HasLegacyRecord(const TCustomView* v)
{
  // CreateView falls back to TStoredView for a type it has no class for; such a placeholder has no
  // record to write. Put asks this test twice, for the count and for the records, and the two
  // passes must agree.
  return dynamic_cast<const TStoredView*>(v) == nullptr || v->ViewType() == vtTerritoryCenterChart;
}

} // namespace

TViewList::TViewList() : fTouchAlign(std::make_unique<TTouchAlign>())
{
  LoadThematicStyles();
}

TViewList::~TViewList()
{
  // Destroys the views while the other members, such as the styles and the touch alignment, still
  // exist, instead of leaving the order to the member declarations.
  Clear();
}

TCustomView* TViewList::Add(std::unique_ptr<TCustomView> xView)
{
  // The raw pointer is taken first because xView is empty once it has been moved into the list;
  // the rest of the method and the caller work with this pointer, which stays valid until the view
  // is deleted.
  TCustomView* view = xView.get();
  if (auto* map = dynamic_cast<TMapView*>(view)) {
    map->SetSeaColor(fSeaColor);
    map->SetUnassignedColor(fUnassignedColor);
    map->SetLowResourceMode(fLowResouceMode);
    map->SetMultiCoreRender(fMultiCoreRender);
    // The callback captures this list, so a map must not outlive the list or be used after the
    // list has gone.
    map->SetOnPartialRedraw([this](TMapView* sender) { DoPartialRedraw(sender); });
  }
  if (auto* table = dynamic_cast<TCustomTableView*>(view))
    WireTableView(*table);
  if (auto* chart = dynamic_cast<TSimpleTerritoryChartView*>(view)) {
    chart->SetGrid(fChartGrid);
    chart->SetChart(fChart);
    chart->SetFontName(fChartFontName);
    chart->SetFontSize(fChartFontSize);
  }
  if (auto* centre = dynamic_cast<TTerritoryCenterChartView*>(view)) {
    centre->SetChart(fSimpleChart);
    centre->SetFontName(fChartFontName);
    centre->SetFontSize(fChartFontSize);
    centre->SetOnClickSeries(fOnClickSimpleChartSeries);
  }
  fList.push_back(std::move(xView));
  // The view added last becomes the current one. The loaders add many views in a row and therefore
  // set the current view themselves at the end.
  fCurrentView = view;
  view->SetViewIndex(Count() - 1);
  return view;
}

void TViewList::Clear()
{
  // The current view is forgotten before the views are destroyed, so the pointer at no time refers
  // to a deleted view.
  fCurrentView = nullptr;
  fList.clear();
}

TCustomView* TViewList::GetView(int xIndex) const
{
  // Both ends are checked, as callers pass a signed index: with three views, -1 and 3 throw and 0
  // to 2 are valid. Delete and Exchange rely on this throw for their own range check.
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(xIndex).toStdString());
  return fList[std::size_t(xIndex)].get();
}

std::unique_ptr<TCustomView> TViewList::SetView(int xIndex, std::unique_ptr<TCustomView> value)
{
  // Called for its range check alone. After the swap the parameter holds the former view, so
  // ownership of it passes to the caller.
  GetView(xIndex);
  std::swap(fList[std::size_t(xIndex)], value);
  return value;
}

int TViewList::CurrentIndex() const
{
  // The position is searched for on each call rather than stored, so it stays right when views are
  // moved or deleted.
  return fCurrentView ? IndexOf(fCurrentView) : -1;
}

int TViewList::IndexOf(const TCustomView* view) const
{
  for (int i = 0; i < Count(); ++i)
    if (fList[std::size_t(i)].get() == view)
      return i;
  return -1;
}

void TViewList::Delete(int xIndex)
{
  TCustomView* view = GetView(xIndex);
  // Deleting the current view leaves no current view; a neighbour is not chosen in its place.
  if (view == fCurrentView)
    fCurrentView = nullptr;
  fList.erase(fList.begin() + xIndex);
  // The views behind the gap have moved up by one and need new indexes. Deleting index 1 of four
  // views turns the old 2 and 3 into 1 and 2; the view at 0 keeps its index.
  for (int i = xIndex; i < Count(); ++i)
    fList[std::size_t(i)]->SetViewIndex(i);
}

void TViewList::Delete(TCustomView* xView)
{
  // A view that is not in the list, or a null pointer, gives -1 and is ignored, whereas the
  // overload with an index throws.
  const int i = IndexOf(xView);
  if (i >= 0)
    Delete(i);
}

void TViewList::Exchange(int a, int b)
{
  // Both indexes are checked before anything moves, so a bad one leaves the list as it was. The
  // current view is held by pointer and stays the same view, even when its position changes.
  GetView(a);
  GetView(b);
  std::swap(fList[std::size_t(a)], fList[std::size_t(b)]);
  fList[std::size_t(a)]->SetViewIndex(a);
  fList[std::size_t(b)]->SetViewIndex(b);
}

void TViewList::Reindex()
{
  for (int i = 0; i < Count(); ++i)
    fList[std::size_t(i)]->SetViewIndex(i);
}

void TViewList::DeleteWhere(bool (*test)(const TCustomView*))
{
  // Runs from the end because Delete closes the gap: going forward, the view after each deleted
  // one would slip into its place and be skipped.
  for (int i = Count() - 1; i >= 0; --i)
    if (test(fList[std::size_t(i)].get()))
      Delete(i);
}

void TViewList::DeleteInvalidViews()
{
  // IsValid can change a view on the way: TTerritoryTableView declares it as also dropping shown
  // columns of an unknown kind.
  for (int i = Count() - 1; i >= 0; --i)
    if (!fList[std::size_t(i)]->IsValid())
      Delete(i);
}

namespace {
template <class TView, class Apply> void ForEach(const std::vector<std::unique_ptr<TCustomView>>& list, Apply apply)
{
  // Selects by class rather than by ViewType(), so classes derived from TView are reached too.
  for (const auto& v : list)
    if (auto* view = dynamic_cast<TView*>(v.get()))
      apply(*view);
}
}  // namespace

void TViewList::SetChartFontName(const QString& value)
{
  fChartFontName = value;
  ForEach<TSimpleTerritoryChartView>(fList, [&](auto& v) { v.SetFontName(value); });
}

void TViewList::SetChartFontSize(std::int32_t value)
{
  fChartFontSize = value;
  ForEach<TSimpleTerritoryChartView>(fList, [&](auto& v) { v.SetFontSize(value); });
}

void TViewList::SetChart(TChart* value)
{
  fChart = value;
  ForEach<TSimpleTerritoryChartView>(fList, [&](auto& v) { v.SetChart(value); });
}

void TViewList::SetChartGrid(TTableGrid* value)
{
  fChartGrid = value;
  ForEach<TSimpleTerritoryChartView>(fList, [&](auto& v) { v.SetGrid(value); });
}

void TViewList::SetSimpleChart(TChart* value)
{
  fSimpleChart = value;
  ForEach<TTerritoryCenterChartView>(fList, [&](auto& v) { v.SetChart(value); });
}

void TViewList::SetOnClickSimpleChartSeries(TChartSeriesClick value)
{
  // The parameter must not be used after the move, so the views receive copies of the stored
  // handler. The table event setters further down work the same way.
  fOnClickSimpleChartSeries = std::move(value);
  ForEach<TTerritoryCenterChartView>(fList, [&](auto& v) { v.SetOnClickSeries(fOnClickSimpleChartSeries); });
}

void TViewList::DeleteCharts() { DeleteWhere(IsChart); }
void TViewList::DeleteDistrictViews() { DeleteWhere(IsDistrictView); }
void TViewList::DeleteRegionViews() { DeleteWhere(IsRegionView); }
void TViewList::DeleteThematicViews() { DeleteWhere(IsThematicView); }

int TViewList::ChartCount() const
{
  return int(std::count_if(fList.begin(), fList.end(), [](const auto& v) { return IsChart(v.get()); }));
}

int TViewList::ThematicCount() const
{
  return int(std::count_if(fList.begin(), fList.end(),
                           [](const auto& v) { return v->ViewType() == vtThematicTerritoryMap; }));
}

bool TViewList::NoTerritoryView() const
{
  return GetTerritoryMapView() == nullptr;
}

namespace {
template <class T> T* FirstOf(const std::vector<std::unique_ptr<TCustomView>>& list)
{
  // The first match in list order wins, so with several views of one class the result can change
  // after Exchange or a load. Null means that there is none.
  for (const auto& v : list)
    if (auto* view = dynamic_cast<T*>(v.get()))
      return view;
  return nullptr;
}
} // namespace

TTerritoryMapView* TViewList::GetTerritoryMapView() const { return FirstOf<TTerritoryMapView>(fList); }
TDistrictMapView* TViewList::GetDistrictMapView() const { return FirstOf<TDistrictMapView>(fList); }
TRegionMapView* TViewList::GetRegionMapView() const { return FirstOf<TRegionMapView>(fList); }
TTerritoryTableView* TViewList::GetTerritoryTableView() const { return FirstOf<TTerritoryTableView>(fList); }
TDistrictTableView* TViewList::GetDistrictTableView() const { return FirstOf<TDistrictTableView>(fList); }
TRegionTableView* TViewList::GetRegionTableView() const { return FirstOf<TRegionTableView>(fList); }

std::vector<TCustomTableView*> TViewList::TableViews() const
{
  // A snapshot of non-owning pointers: it has no null entries, but it goes stale as soon as a
  // table is deleted.
  std::vector<TCustomTableView*> tables;
  for (const auto& v : fList)
    if (auto* table = dynamic_cast<TCustomTableView*>(v.get()))
      tables.push_back(table);
  return tables;
}

void TViewList::WireTableView(TCustomTableView& view) const
{
  // Gives a table added later everything the setters below have stored so far. A new shared table
  // setting needs both its setter and a line here, or tables created after the setter ran would
  // miss it.
  view.SetCommandCenter(fCommandCenter);
  view.SetTableIcon(fTableIcon);
  view.SetPreferences(fPreferences);
  view.SetGrid(fTableGrid);
  view.SetTablePopup(fTablePopup);
  view.SetOnShowMap(fOnMapShow);
  view.SetOnStopMouseZoom(fOnStopMouseZoom);
  view.SetOnStartMouseZoom(fOnStartMouseZoom);
  view.SetOnUpdateGeographyCount(fOnUpdateGeographyCount);
}

void TViewList::SetCommandCenter(TCommandCenter* value)
{
  SetTableShared(fCommandCenter, value, [value](TCustomTableView* t) { t->SetCommandCenter(value); });
}

void TViewList::SetPreferences(TPreferences* value)
{
  SetTableShared(fPreferences, value, [value](TCustomTableView* t) { t->SetPreferences(value); });
}

void TViewList::SetTableGrid(TTableGrid* value)
{
  SetTableShared(fTableGrid, value, [value](TCustomTableView* t) { t->SetGrid(value); });
}

void TViewList::SetTableIcon(TTableIcon* value)
{
  SetTableShared(fTableIcon, value, [value](TCustomTableView* t) { t->SetTableIcon(value); });
}

void TViewList::SetTablePopup(ITablePopup* value)
{
  SetTableShared(fTablePopup, value, [value](TCustomTableView* t) { t->SetTablePopup(value); });
}

// Events are handed on whenever set: a std::function cannot tell whether
// two handlers run the same code.
void TViewList::SetOnMapShow(TTableViewNotify value)
{
  fOnMapShow = std::move(value);
  for (TCustomTableView* table : TableViews())
    table->SetOnShowMap(fOnMapShow);
}

void TViewList::SetOnStartMouseZoom(TTableViewNotify value)
{
  fOnStartMouseZoom = std::move(value);
  for (TCustomTableView* table : TableViews())
    table->SetOnStartMouseZoom(fOnStartMouseZoom);
}

void TViewList::SetOnStopMouseZoom(TTableViewNotify value)
{
  fOnStopMouseZoom = std::move(value);
  for (TCustomTableView* table : TableViews())
    table->SetOnStopMouseZoom(fOnStopMouseZoom);
}

void TViewList::SetOnUpdateGeographyCount(TTableViewNotify value)
{
  fOnUpdateGeographyCount = std::move(value);
  for (TCustomTableView* table : TableViews())
    table->SetOnUpdateGeographyCount(fOnUpdateGeographyCount);
}

std::vector<TMapView*> TViewList::MapViews() const
{
  std::vector<TMapView*> maps;
  for (const auto& v : fList)
    if (auto* map = dynamic_cast<TMapView*>(v.get()))
      maps.push_back(map);
  return maps;
}

void TViewList::SetViewState(TViewState value)
{
  for (const auto& v : fList)
    v->SetViewState(value);
}

void TViewList::UpdateStaticLayerList(TStaticLayerList* aStaticLayerList)
{
  for (TMapView* map : MapViews())
    map->UpdateStaticLayerList(aStaticLayerList);
}

void TViewList::UpdateWorldLayer(TWorldLayer* aNewWorldLayer)
{
  for (TMapView* map : MapViews())
    map->SetWorldLayer(aNewWorldLayer);
}

void TViewList::DeleteStaticLayer(TStaticLayer* aStaticLayer)
{
  for (TMapView* map : MapViews())
    map->StaticLayer()->Extract(aStaticLayer);
}

void TViewList::DoPartialRedraw(TMapView* sender)
{
  // Reached through the callback that Add installs on each map. The map that reported the redraw
  // is skipped and the other maps are told that the alignment changed.
  for (TMapView* map : MapViews())
    if (map != sender)
      map->OnAlignmentChanged();
}

void TViewList::SetSeaColor(TColor value)
{
  SetShared(fSeaColor, value, [value](TMapView* map) { map->SetSeaColor(value); });
}

void TViewList::SetUnassignedColor(TColor value)
{
  SetShared(fUnassignedColor, value, [value](TMapView* map) { map->SetUnassignedColor(value); });
}

void TViewList::SetLowResourceMode(bool value)
{
  SetShared(fLowResouceMode, value, [value](TMapView* map) { map->SetLowResourceMode(value); });
}

void TViewList::SetMultiCoreRender(bool value)
{
  SetShared(fMultiCoreRender, value, [value](TMapView* map) { map->SetMultiCoreRender(value); });
}

void TViewList::SetMinimumHoleSize(std::int32_t value)
{
  SetShared(fMinHoleSize, value, [value](TMapView* map) { map->ZipcodeLayer()->SetMinimumHoleSize(value); });
}

namespace {

// A map view on the project's shared layers.
template <class TLevelView>
std::unique_ptr<TLevelView> MakeLevelView(const TMapViewContext& c)
{
  // Each class made this way must have a constructor with these seven arguments in this order; a
  // level view with other needs has to be built directly in CreateView.
  return std::make_unique<TLevelView>(c.fAlignment, c.fMasterZoom, c.fMasterStaticLayerList, c.fCitiesLayer,
                                      c.fRoadLayersList, c.fWorldLayer, c.fCountryLayer);
}

}  // namespace

std::unique_ptr<TTerritoryMapView> TViewList::CreateTerritoryMapView(const TMapViewContext& c)
{
  return MakeLevelView<TTerritoryMapView>(c);
}

std::unique_ptr<TCustomView> TViewList::CreateView(TViewType type, const TMapViewContext& c) const
{
  // The view returned belongs to the caller and is not in the list yet. Tables get the command
  // center already here, but their grid, icon, preferences and handlers only when passed to Add.
  switch (type) {
  case vtTerritoryMap:
    return CreateTerritoryMapView(c);
  case vtDistrictMap:
    return MakeLevelView<TDistrictMapView>(c);
  case vtRegionMap:
    return MakeLevelView<TRegionMapView>(c);
  case vtThematicZipcodeMap:
    return MakeLevelView<TThematicZipcodeMapView>(c);
  case vtThematicTerritoryMap:
    return MakeLevelView<TThematicTerritoryMapView>(c);
  case vtTerritoryOverUnderMap:
    return MakeLevelView<TTerritoryMapOverUnder>(c);
  case vtBivariateTerritory:
    return MakeLevelView<TBivariateThematicMap>(c);
  case vtTerritoryTable:
    return std::make_unique<TTerritoryTableView>(fCommandCenter, c.fAlignment);
  case vtDistrictTable:
    return std::make_unique<TDistrictTableView>(fCommandCenter, c.fAlignment);
  case vtRegionTable:
    return std::make_unique<TRegionTableView>(fCommandCenter, c.fAlignment);
  case vtTerritoryChart:
    return std::make_unique<TSimpleTerritoryChartView>(c.fAlignment);
  case vtTerritoryCenterChart:
    return std::make_unique<TTerritoryCenterChartView>(c.fAlignment, fSimpleChart);
  // Keeps the type of a view that has no class here in a placeholder instead of failing. The
  // binary loader therefore has to refuse unknown types before it calls this method.
  default:
    return std::make_unique<TStoredView>(c.fAlignment, type);
  }
}

void TViewList::Put(TBinaryWriter& s) const
{
  s.WriteInt32(1);
  s.WriteInt32(std::int32_t(fSeaColor));
  s.WriteInt32(std::int32_t(fUnassignedColor));
  s.WriteInt32(fMinHoleSize);
  // The count precedes the records, so the views are walked once to count and once to write. The
  // current view is given as its position among the written records, not in the list: with a map,
  // a placeholder and a current table, the count is 2 and the current index 1. It stays -1 if the
  // current view has no record.
  std::int32_t count = 0;
  std::int32_t current = -1;
  for (const auto& v : fList)
    if (HasLegacyRecord(v.get())) {
      if (v.get() == fCurrentView)
        current = count;
      ++count;
    }
  s.WriteInt32(count);
  for (const auto& v : fList)
    if (HasLegacyRecord(v.get()))
      v->Put(s);
  s.WriteInt32(current);
}

void TViewList::Get(TBinaryReader& s, const TMapViewContext& context)
{
  s.ReadInt32("view list version");
  // The colours are set directly, before any view is read, because Add passes them on to each map.
  fSeaColor = TColor(s.ReadInt32("sea colour"));
  fUnassignedColor = TColor(s.ReadInt32("unassigned colour"));
  fMinHoleSize = s.ReadInt32("minimum hole size");
  const std::int32_t count = s.ReadCount("views", 1);
  // Maps record numbers to views. A skipped record keeps its null slot, so the stored current
  // index still fits: with a map, a centre chart and a table, index 2 finds the table, although it
  // is only the second view added.
  std::vector<TCustomView*> read(std::size_t(count), nullptr);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t type = s.ReadUInt8("view type");
    // The record of this chart is its type byte, which has just been read, so nothing more needs
    // to be skipped and no view is created.
    if (type == vtTerritoryCenterChart)
      continue;
    // The bivariate map has no record of its own: the map view's record
    // alone, its own settings starting from their defaults.
    if (type != vtTerritoryMap && type != vtDistrictMap && type != vtRegionMap && type != vtThematicZipcodeMap &&
        type != vtThematicTerritoryMap && type != vtTerritoryOverUnderMap && type != vtBivariateTerritory &&
        type != vtTerritoryTable && type != vtDistrictTable && type != vtRegionTable && type != vtTerritoryChart)
      s.Fail(
          QStringLiteral("The file holds a view of type %1, which this version cannot read").arg(type).toStdString());
    std::unique_ptr<TCustomView> view = CreateView(TViewType(type), context);
    // The type byte is already consumed, so the view reads on from behind it. Add follows
    // afterwards, which means that the list's shared settings replace whatever the record set for
    // them.
    view->Get(s);
    read[std::size_t(i)] = Add(std::move(view));
  }
  const std::int32_t current = s.ReadInt32("current view");
  // An index of -1, one out of range or one that belongs to a skipped record gives no current
  // view.
  fCurrentView = current >= 0 && current < count ? read[std::size_t(current)] : nullptr;
}

void TViewList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, fMinHoleSize, "Minimum Hole Size");
  JsonWriteInteger(writer, std::int32_t(fUnassignedColor), "Unassigned Color");
  JsonWriteInteger(writer, std::int32_t(fSeaColor), "Sea Color");
  JsonWriteString(writer, fChartFontName, "Chart Font");
  JsonWriteInteger(writer, fChartFontSize, "Chart Font Size");
  JsonWriteBoolean(writer, fSnapToTerritories, "Snap To Territories");
  // Grouping by type loses the order between views of different types: a map, a table and a second
  // map are written as both maps, then the table. The index stored with each view lets
  // ReadProperties restore the sequence.
  for (const TViewArray& array : kWriteOrder) {
    writer.Key(array.fName);
    writer.StartArray();
    for (const auto& v : fList)
      if (v->ViewType() == array.fType)
        v->WriteProperties(writer);
    writer.EndArray();
  }
  writer.EndObject();
}

void TViewList::ReadProperties(const TJsonValue& xNode, const TMapViewContext& context)
{
  JsonReadInteger(xNode, fMinHoleSize, "Minimum Hole Size");
  JsonReadColor(xNode, fUnassignedColor, "Unassigned Color");
  JsonReadColor(xNode, fSeaColor, "Sea Color");
  JsonReadInteger(xNode, fChartFontSize, "Chart Font Size");
  JsonReadString(xNode, fChartFontName, "Chart Font", QString());
  JsonReadBoolean(xNode, fSnapToTerritories, "Snap To Territories", false);

  // A missing array is no error, and elements that are not objects are passed over. Add comes
  // before ReadProperties here, so the position that Add assigns acts as the default and a stored
  // index replaces it.
  auto readArray = [&](TViewType type, const char* name) {
    const TJsonValue* array = JsonReadArray(xNode, name);
    if (!array)
      return;
    for (const TJsonValue& element : array->GetArray())
      if (element.IsObject())
        Add(CreateView(type, context))->ReadProperties(element);
  };
  // Territory maps are read first so that an empty list afterwards shows that the file has none; a
  // default map is then added ahead of all other views.
  readArray(vtTerritoryMap, "Territory Map");
  if (fList.empty())
    Add(CreateTerritoryMapView(context));
  for (const TViewArray& array : kReadOrder)
    readArray(array.fType, array.fName);

  // Views come back in the order of their stored indexes; equal or missing
  // indexes keep the order they were read in, then every index becomes its
  // position again, since stored indexes may have gaps or repeats.
  std::stable_sort(fList.begin(), fList.end(),
                   [](const auto& a, const auto& b) { return a->ViewIndex() < b->ViewIndex(); });
  Reindex();
  // Add has left the last view read as the current one; after the sort the first view takes over.
  // Sorting moves only the owning pointers, so the views themselves keep their addresses.
  fCurrentView = fList.empty() ? nullptr : fList.front().get();
}

void TViewList::LoadThematicStyles()
{
  fThematicStyles.clear();
  QStringList files;
  FindFiles(GetDataFolder(QStringLiteral("Common")), QStringLiteral("*.tsf"), false, files);
  for (const QString& file : files) {
    // A damaged style file is reported once and left out as a whole.
    std::vector<std::unique_ptr<TThematicStyle>> read;
    // The styles gather in a list of their own and are moved over only after the whole file was
    // read, so sections read before a failure are discarded with it.
    if (!ReadInstalledFile(file, [&] {
          const TIniFile ini(file);
          for (const QString& section : ini.Sections()) {
            auto style = std::make_unique<TThematicStyle>();
            style->LoadFromFile(file, section);
            read.push_back(std::move(style));
          }
        }))
      continue;
    std::move(read.begin(), read.end(), std::back_inserter(fThematicStyles));
  }
  // Orders the styles of all files together by category, then by name, so the first one, which
  // serves as the fallback default, does not depend on the order in which the files were found.
  std::stable_sort(fThematicStyles.begin(), fThematicStyles.end(), [](const auto& a, const auto& b) {
    if (a->Category() != b->Category())
      return a->Category() < b->Category();
    return a->Name() < b->Name();
  });
}

TThematicStyle* TViewList::GetDefaultThematicStyle()
{
  const TIniFile ini(GetIniFileName(QStringLiteral("Terivane")));
  const QString category = ini.ReadString(kStylesSection, QStringLiteral("Category"));
  const QString name = ini.ReadString(kStylesSection, QStringLiteral("Style"));
  // Category and name must both match, since the same name may occur in several categories.
  for (const auto& style : fThematicStyles)
    if (style->Name() == name && style->Category() == category)
      return style.get();
  // Without any style the result is null, and callers must allow for that. Otherwise a stored
  // choice that matches nothing falls back to the first style, which is then stored as the new
  // choice.
  if (fThematicStyles.empty())
    return nullptr;
  // A settings file that cannot be read is not written over on the way.
  if (ini.Damage().isEmpty() && !IsDamagedFile(ini.FileName()))
    SetDefaultThematicStyle(fThematicStyles.front().get());
  return fThematicStyles.front().get();
}

void TViewList::SetDefaultThematicStyle(const TThematicStyle* value)
{
  if (!value)
    return;
  // A preference only: a file that cannot be written leaves the old choice.
  TIniFile ini(GetIniFileName(QStringLiteral("Terivane")));
  ini.WriteString(kStylesSection, QStringLiteral("Category"), value->Category());
  ini.WriteString(kStylesSection, QStringLiteral("Style"), value->Name());
  // A failed write ends up in the log alone; the caller is not told.
  QString error;
  if (!ini.TryUpdateFile(&error))
    qWarning("The default thematic style could not be stored: %s", qPrintable(error));
}

int TViewList::AddThematicStyle(std::unique_ptr<TThematicStyle> style)
{
  // Appended without sorting again, so indexes handed out earlier stay valid: with five styles
  // present, the new one gets index 5. The list takes ownership.
  fThematicStyles.push_back(std::move(style));
  return int(fThematicStyles.size()) - 1;
}
