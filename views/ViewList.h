#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "map/layers/MapLayer.h"
#include "map/view/CustomView.h"
#include "support/Colors.h"
#include "views/CustomTableView.h"
#include "views/TerritoryCenterChartView.h"

class TBinaryReader;
class TBinaryWriter;
class TChart;
class TCitiesLayer;
class TCommandCenter;
class TCountryLayer;
class TDistrictMapView;
class TDistrictTableView;
class TMapView;
class TMapZoom;
class TPreferences;
class TRegionMapView;
class TRegionTableView;
class TRoadsLayerList;
class TSalesForceAlignment;
class TStaticLayer;
class TStaticLayerList;
class TTerritoryMapView;
class TTerritoryTableView;
class TThematicStyle;
class TTouchAlign;
class TWorldLayer;

// What every map view of a project is made on: the project's alignment,
// shared zoom, master static layers and background layers. Only the alignment
// and the zoom are required; the background layers may be absent.
struct TMapViewContext {
  TSalesForceAlignment* fAlignment = nullptr;
  TMapZoom* fMasterZoom = nullptr;
  TStaticLayerList* fMasterStaticLayerList = nullptr;
  TCitiesLayer* fCitiesLayer = nullptr;
  TRoadsLayerList* fRoadLayersList = nullptr;
  TWorldLayer* fWorldLayer = nullptr;
  TCountryLayer* fCountryLayer = nullptr;
};

// The views of one project in tab order, with the current view, the
// settings shared by every view of a kind, the project's touch-align brush and
// the catalogue of thematic styles. The list owns its views. Every view's
// index is its position after every operation that adds, deletes or moves
// views (SetView excepted, until Reindex).
class TViewList {
public:
  // An empty list with its brush; the style catalogue is loaded from the
  // shared folder (a style file that cannot be read is reported and left
  // out).
  TViewList();
  ~TViewList();
  TViewList(const TViewList&) = delete;
  TViewList& operator=(const TViewList&) = delete;

  // Wires the view to the shared settings of its kind, appends it, makes it
  // current and gives it its position as index.
  TCustomView* Add(std::unique_ptr<TCustomView> xView);
  void Clear();
  int Count() const { return int(fList.size()); }
  // std::out_of_range "List index out of bounds (i)" outside 0..Count()-1.
  TCustomView* GetView(int xIndex) const;
  TCustomView* View(int xIndex) const { return GetView(xIndex); }
  // Puts a view in place of the one at the position and hands the replaced
  // one back, neither freed nor renumbered; the list takes the new one. The
  // current view is unchanged.
  std::unique_ptr<TCustomView> SetView(int xIndex, std::unique_ptr<TCustomView> value);
  TCustomView* CurrentView() const { return fCurrentView; }
  // Stores the view only (nullptr for none).
  void SetCurrentView(TCustomView* value) { fCurrentView = value; }
  // The position of the current view, -1 when there is none.
  int CurrentIndex() const;
  int IndexOf(const TCustomView* view) const;

  // Frees the view and renumbers the later ones; deleting the current view
  // leaves no current view.
  void Delete(int xIndex);
  // Nothing when the view is not in the list.
  void Delete(TCustomView* xView);
  void Exchange(int a, int b);
  void Reindex();
  // From the last to the first: every view whose IsValid answers false.
  void DeleteInvalidViews();
  void DeleteCharts();
  void DeleteDistrictViews();
  void DeleteRegionViews();
  void DeleteThematicViews();
  int ChartCount() const;
  int ThematicCount() const;
  bool NoTerritoryView() const;
  TTerritoryMapView* GetTerritoryMapView() const;
  TDistrictMapView* GetDistrictMapView() const;
  TRegionMapView* GetRegionMapView() const;
  TTerritoryTableView* GetTerritoryTableView() const;
  TDistrictTableView* GetDistrictTableView() const;
  TRegionTableView* GetRegionTableView() const;

  void SetViewState(TViewState value);
  void UpdateStaticLayerList(TStaticLayerList* aStaticLayerList);
  void UpdateWorldLayer(TWorldLayer* aNewWorldLayer);
  void DeleteStaticLayer(TStaticLayer* aStaticLayer);

  // Legacy binary form. Put writes the kinds Get builds and leaves out a
  // stored view of a kind not built yet (it has no record). Reading builds
  // the level, thematic, over-and-under and bivariate maps, the three
  // tables and the value chart, skips the one-byte record of a
  // centre-analysis chart and raises a read error at any other kind.
  void Put(TBinaryWriter& s) const;
  void Get(TBinaryReader& s, const TMapViewContext& context);
  // The object of the project's "Views" member.
  void WriteProperties(TJsonWriter& writer) const;
  // Adds the views of the object (the list is not cleared first), a default
  // territory map first when the object holds none, sorted by their "View
  // Index" and renumbered; the first view becomes current.
  void ReadProperties(const TJsonValue& xNode, const TMapViewContext& context);

  // A territory map view with its defaults on the context's objects.
  static std::unique_ptr<TTerritoryMapView> CreateTerritoryMapView(const TMapViewContext& context);

  // Thematic styles of the shared folder's "*.tsf" files, by category and
  // name; a file that cannot be read is reported once and left out.
  void LoadThematicStyles();
  const std::vector<std::unique_ptr<TThematicStyle>>& ThematicStyle() const { return fThematicStyles; }
  // Appends a style to the catalogue; returns its position.
  int AddThematicStyle(std::unique_ptr<TThematicStyle> style);
  // The style stored in Terivane.ini, else the first of the catalogue (then
  // stored as the default, unless Terivane.ini cannot be read); nullptr with
  // an empty catalogue.
  TThematicStyle* GetDefaultThematicStyle();
  TThematicStyle* DefaultThematicStyle() { return GetDefaultThematicStyle(); }
  void SetDefaultThematicStyle(const TThematicStyle* value);

  TTouchAlign& TouchAlign() const { return *fTouchAlign; }
  bool SnapToTerritories() const { return fSnapToTerritories; }
  void SetSnapToTerritories(bool value) { fSnapToTerritories = value; }

  // Shared settings: each setter stores a changed value and hands it to
  // every view of its kind.
  TColor SeaColor() const { return fSeaColor; }
  void SetSeaColor(TColor value);
  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor value);
  bool LowResourceMode() const { return fLowResouceMode; }
  void SetLowResourceMode(bool value);
  bool MultiCoreRender() const { return fMultiCoreRender; }
  void SetMultiCoreRender(bool value);
  std::int32_t MinimumHoleSize() const { return fMinHoleSize; }
  void SetMinimumHoleSize(std::int32_t value);
  // The table views' shared objects and events.
  TCommandCenter* CommandCenter() const { return fCommandCenter; }
  void SetCommandCenter(TCommandCenter* value);
  TPreferences* Preferences() const { return fPreferences; }
  void SetPreferences(TPreferences* value);
  TTableGrid* TableGrid() const { return fTableGrid; }
  void SetTableGrid(TTableGrid* value);
  TTableIcon* TableIcon() const { return fTableIcon; }
  void SetTableIcon(TTableIcon* value);
  ITablePopup* TablePopup() const { return fTablePopup; }
  void SetTablePopup(ITablePopup* value);
  void SetOnMapShow(TTableViewNotify value);
  void SetOnStartMouseZoom(TTableViewNotify value);
  void SetOnStopMouseZoom(TTableViewNotify value);
  void SetOnUpdateGeographyCount(TTableViewNotify value);
  // The chart font reaches the value charts; centre-analysis charts take it
  // when they are added.
  const QString& ChartFontName() const { return fChartFontName; }
  void SetChartFontName(const QString& value);
  std::int32_t ChartFontSize() const { return fChartFontSize; }
  void SetChartFontSize(std::int32_t value);
  // The chart and statistics grid the value charts draw into, the chart of
  // the centre-analysis charts and its series-click handler (not owned).
  TChart* Chart() const { return fChart; }
  void SetChart(TChart* value);
  TTableGrid* ChartGrid() const { return fChartGrid; }
  void SetChartGrid(TTableGrid* value);
  TChart* SimpleChart() const { return fSimpleChart; }
  void SetSimpleChart(TChart* value);
  const TChartSeriesClick& OnClickSimpleChartSeries() const { return fOnClickSimpleChartSeries; }
  void SetOnClickSimpleChartSeries(TChartSeriesClick value);

private:
  // A setting every map view shares: kept here and handed to each map.
  template <class T, class Apply>
  void SetShared(T& field, T value, Apply apply)
  {
    if (value == field)
      return;
    field = value;
    for (TMapView* map : MapViews())
      apply(map);
  }

  // A setting every table view shares.
  template <class T, class Apply>
  void SetTableShared(T& field, T value, Apply apply)
  {
    if (value == field)
      return;
    field = value;
    for (TCustomTableView* table : TableViews())
      apply(table);
  }

  // A map view that redrew part of itself: every other map view learns that
  // the alignment changed.
  void DoPartialRedraw(TMapView* sender);
  void DeleteWhere(bool (*test)(const TCustomView*));
  std::unique_ptr<TCustomView> CreateView(TViewType type, const TMapViewContext& context) const;
  std::vector<TMapView*> MapViews() const;
  std::vector<TCustomTableView*> TableViews() const;
  void WireTableView(TCustomTableView& view) const;

  std::vector<std::unique_ptr<TCustomView>> fList;
  TCustomView* fCurrentView = nullptr;
  std::int32_t fMinHoleSize = 0;
  TColor fUnassignedColor = 0;
  TColor fSeaColor = 0;
  std::unique_ptr<TTouchAlign> fTouchAlign;
  std::vector<std::unique_ptr<TThematicStyle>> fThematicStyles;
  bool fLowResouceMode = false;
  TPreferences* fPreferences = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  std::int32_t fChartFontSize = 12;
  QString fChartFontName = QStringLiteral("Oswald");
  bool fMultiCoreRender = false;
  bool fSnapToTerritories = false;
  TTableGrid* fTableGrid = nullptr;
  TChart* fChart = nullptr;
  TTableGrid* fChartGrid = nullptr;
  TChart* fSimpleChart = nullptr;
  TChartSeriesClick fOnClickSimpleChartSeries;
  TTableIcon* fTableIcon = nullptr;
  ITablePopup* fTablePopup = nullptr;
  TTableViewNotify fOnStopMouseZoom;
  TTableViewNotify fOnStartMouseZoom;
  TTableViewNotify fOnMapShow;
  TTableViewNotify fOnUpdateGeographyCount;
};
