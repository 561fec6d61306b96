#pragma once
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "commands/CommandView.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/MapLayer.h"
#include "map/view/AppMode.h"
#include "map/view/CustomView.h"
#include "map/zoom/ZoomListener.h"
#include "support/Colors.h"

class TAccount;
class TCitiesLayer;
class TCountryLayer;
class TCustomDistrict;
class TCustomLegend;
class TDistrictLabelLayer;
class TDistrictLayer;
class TGeoCenter;
class TGeoShape;
class TLockLayer;
class TMapSelection;
class TMapZoom;
class TMouseData;
class QPainter;
class TRegionLabelLayer;
class TRegionLayer;
class TRepLayer;
class TRoadsLayerList;
struct TSelectedAccountSymbol;
class TSegmentLabelLayerList;
class TSegmentLayerList;
class TStaticLayerList;
class TTerritory;
class TTerritoryLabelLayer;
class TTerritoryLayer;
class TWorldLayer;
class TZipcode;
class TZipcodeLayer;

// The base of every map view. It owns the layers that draw one alignment in
// one view, borrows the layers every view of a project shares (world,
// country, towns, road classes, static layers), keeps the list of layers to
// render, the flags of what is shown, the pictures into which it composes
// the map, the map selection and the colour hooks through which each kind of
// map colours zip codes, territories and districts.
//
// Rendering: the screen pictures are rendered first (GetMap), the three by
// three panning pictures in idle time (Render); while the map is dragged or
// pinched GetAdjustedMap and GetZoomedMap show copies of what exists. All
// pictures are premultiplied ARGB composed with SourceOver; a layer picture
// that holds nothing is skipped.
class TMapView : public TCustomView, public IZoomListener, public ICommandView {
public:
  TMapView(TSalesForceAlignment* alignment, TMapZoom* mapZoom, TStaticLayerList* masterStaticLayer,
           TCitiesLayer* citiesLayer, TRoadsLayerList* roadsLayer, TWorldLayer* worldLayer,
           TCountryLayer* countryLayer);
  ~TMapView() override;

  // --- operations of every view ---
  // Stored and passed on (as MapState) to the alignment layers; msDirty also
  // marks the representatives and every territory.
  void SetViewState(TViewState state) override;
  // Legacy record and JSON members of the view.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t index1, std::int32_t index2) override;
  void AddSegment(TSegment* segment) override;
  // The base answer and the legend's.
  bool IsValid() const override;

  // --- operations of map views ---
  virtual void ViewHook() {}
  virtual bool GetShowPointZips() const;
  virtual void SetShowPointZips(bool value);
  // Draws the legend into the top-right corner of a picture.
  virtual void DrawLegend(QImage& bitmap);
  virtual void InvalidateLegend();
  virtual void SetShowAccounts(bool value);
  virtual void SetShowCenters(bool value);
  virtual void SetShowTerritoryCenters(bool value);
  // What the view state asks for: the main render in the dirty states, the
  // panning render in the main-rendered ones (unless low-resource mode).
  virtual void Render();
  // Zoom, pan or resize: msDirty, and the account symbol sizes of the scale.
  void OnZoomChange() override;
  // An edit in another view: this view and its alignment layers msDirty.
  virtual void OnAlignmentChanged();
  // Colour hooks; clNone in the base.
  virtual TColor GetZipcodeColor(TZipcode* zipcode);
  virtual TColor GetZipcodeTextColor(TZipcode* zipcode);
  virtual TColor GetDistrictColor(TCustomDistrict* district);
  virtual TColor GetTerritoryColor(TTerritory* territory);
  virtual TColor GetTerritoryTextColor(TTerritory* territory);
  virtual TColor GetLockColor(TTerritory* territory);
  virtual TColor GetAccountColor(TAccount* account);

  // What the command center hands the view on screen.
  void SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape) override;

  // --- render list ---
  // Empties the render list and adds the layers to render, in order.
  void FillMapLayersList();
  TMapLayerList& MapLayers() { return *fMapLayers; }
  const TMapLayerList& MapLayers() const { return *fMapLayers; }

  // --- pictures ---
  // Renders what is dirty, composes the screen map with the selection
  // highlights, the legend and the overlay of the tool set, and returns it.
  QImage& GetMap(const TMouseData* mouseData, TAppMode appMode);
  QImage& GetMap() { return GetMap(nullptr, TAppMode()); }
  QImage& Map() { return GetMap(); }
  // Renders the panning pictures when due and composes the 3W x 3H map.
  QImage& GetExtendedMap();
  QImage& ExtendedMap() { return GetExtendedMap(); }
  // The window shifted by a pan offset (positive moves the content right
  // and down).
  QImage& GetAdjustedMap(int xInc, int yInc);
  // The window stretched about a fixed pixel by a scale (above 1 enlarges;
  // 0 gives plain sea colour).
  QImage& GetZoomedMap(int xFixed, int yFixed, double xScale);
  // The height the legend may fill: the base map's height less 30 pixels.
  int GetMapHeight(TCustomLegend* sender) const;

  // The source rectangle a panning picture copies from the panning map; the
  // offset is clamped to one window of margin.
  static QRect AdjustedSourceRect(int width, int height, int xInc, int yInc);
  // The source rectangle a zoom picture stretches onto the window.
  static QRect ZoomedSourceRect(int width, int height, int xFixed, int yFixed, double xScale);
  // The half size of an account symbol at a scale.
  static int AccountPixelsAt(double ppd, std::int32_t appearsAt, std::int32_t maxSizeAt, std::int32_t shapeSize);
  // Bytes held by the view's pictures and the pictures of the layers it
  // owns or shows, each counted once.
  std::int64_t PictureBytes() const;

  // --- hit test ---
  // The account, else the zip code, else (unless onlyBaseLayer) the country
  // under a pixel; false when there is nothing.
  bool ItemAtPoint(int x, int y, QString& xID, QString& xName, QString& xTerritory, bool onlyBaseLayer) const;

  // --- shared layers ---
  // After the geography changed: the view's static layers are matched by ID
  // in the new master list; unmatched ones leave unless they are custom.
  void UpdateStaticLayerList(TStaticLayerList* masterList);

  // --- layers ---
  TZipcodeLayer* ZipcodeLayer() const { return fZipcodeLayer.get(); }
  TStaticLayerList* StaticLayer() const { return fStaticLayer.get(); }
  TStaticLayerList* MasterStaticLayer() const { return fMasterStaticLayer; }
  TSegmentLayerList* SegmentLayer() const { return fSegmentLayer.get(); }
  TSegmentLabelLayerList* SegmentLabelLayer() const { return fSegmentLabelLayer.get(); }
  TRoadsLayerList* RoadsLayer() const { return fRoadsLayer.get(); }
  TRepLayer* RepLayer() const { return fRepLayer.get(); }
  TTerritoryLabelLayer* TerritoryLabelLayer() const { return fTerritoryLabelLayer.get(); }
  TDistrictLabelLayer* DistrictLabelLayer() const { return fDistrictLabelLayer.get(); }
  TDistrictLayer* DistrictLayer() const { return fDistrictLayer.get(); }
  TRegionLayer* RegionLayer() const { return fRegionLayer.get(); }
  TRegionLabelLayer* RegionLabelLayer() const { return fRegionLabelLayer.get(); }
  TCitiesLayer* CitiesLayer() const { return fCitiesLayer; }
  TTerritoryLayer* TerritoryLayer() const { return fTerritoryLayer.get(); }
  void SetTerritoryLayer(std::unique_ptr<TTerritoryLayer> layer);
  TCustomLegend* Legend() const { return fLegend.get(); }
  void SetLegend(std::unique_ptr<TCustomLegend> legend);
  TLockLayer* LockLayer() const { return fLockLayer.get(); }
  void SetLockLayer(std::unique_ptr<TLockLayer> layer);
  TGeoCenterLayer* CentersLayer() const { return fGeoCentersLayer.get(); }
  void SetCentersLayer(std::unique_ptr<TGeoCenterLayer> layer);
  TMapSelection* Selected() const { return fSelected.get(); }
  TMapZoom* MapZoom() const { return fMapZoom; }
  TWorldLayer* WorldLayer() const { return fWorldLayer; }
  void SetWorldLayer(TWorldLayer* layer);
  TCountryLayer* CountryLayer() const { return fCountryLayer; }
  void SetCountryLayer(TCountryLayer* layer);
  // The centre settings of the territory, district and region lists.
  const std::vector<const TGeoCenter*>& GeoCentersList() const { return fGeoCentersList; }
  // The lines of the selection summary drawn last.
  QStringList& LabelText() { return fLabelText; }

  // --- settings ---
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& value) { fFontName = value; }
  std::int32_t FontSize() const { return fFontSize; }
  void SetFontSize(std::int32_t value) { fFontSize = value; }
  bool ShowWorld() const { return fShowWorld; }
  void SetShowWorld(bool value) { fShowWorld = value; }
  bool ShowRoads() const { return fShowRoads; }
  void SetShowRoads(bool value) { fShowRoads = value; }
  bool ShowCities() const { return fShowCities; }
  void SetShowCities(bool value) { fShowCities = value; }
  bool ShowLocked() const { return fShowLocked; }
  void SetShowLocked(bool value) { fShowLocked = value; }
  bool ShowStatic() const { return fShowStatic; }
  void SetShowStatic(bool value) { fShowStatic = value; }
  bool MultiCoreRender() const { return fMultiCoreRender; }
  void SetMultiCoreRender(bool value) { fMultiCoreRender = value; }
  using TNotifyEvent = std::function<void(TMapView* sender)>;
  const TNotifyEvent& OnPartialRedraw() const { return fOnPartialRedraw; }
  void SetOnPartialRedraw(TNotifyEvent handler) { fOnPartialRedraw = std::move(handler); }

  TColor SeaColor() const { return fSeaColor; }
  void SetSeaColor(TColor value);
  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor value);
  TColor BackgroundColor() const { return fBackgroundColor; }
  void SetBackgroundColor(TColor value) { fBackgroundColor = value; }
  bool ShowAccounts() const { return fShowAccounts; }
  bool ShowDistricts() const { return fShowDistricts; }
  void SetShowDistricts(bool value);
  bool ShowRegions() const { return fShowRegions; }
  void SetShowRegions(bool value);
  bool ShowBoundaries() const { return fShowBoundaries; }
  void SetShowBoundaries(bool value);
  bool ShowTerritoryBoundary() const { return fShowTerritoryBoundary; }
  void SetShowTerritoryBoundary(bool value);
  bool ShowPointZips() const { return GetShowPointZips(); }
  bool ShowAccountLabels() const { return fShowAccountLabels; }
  void SetShowAccountLabels(bool value) { fShowAccountLabels = value; }
  bool ShowLabels() const { return fShowLabels; }
  void SetShowLabels(bool value);
  bool ShowCenters() const { return fShowCenters; }
  bool ShowTerritoryCenters() const { return fShowTerritoryCenters; }
  bool ShowDistrictCenters() const { return fShowDistrictCenters; }
  void SetShowDistrictCenters(bool value);
  bool ShowRegionCenters() const { return fShowRegionCenters; }
  void SetShowRegionCenters(bool value);
  TGeoCenterColorType CenterColorType() const { return fCenterColorType; }
  void SetCenterColorType(TGeoCenterColorType value);
  bool LowResourceMode() const { return fLowResourceMode; }
  void SetLowResourceMode(bool value);

  // The composition pictures (read-only; tests and exports).
  const QImage& BaseMap() const { return fBaseMap; }
  const QImage& ExtendedBaseMap() const { return fExtendedBaseMap; }
  const QImage& StaticMap() const { return fStaticMap; }
  const QImage& ExtendedStaticMap() const { return fExtendedStaticMap; }
  const QImage& AccountsMap() const { return fAccountsMap; }
  const QImage& ExtendedAccountsMap() const { return fExtendedAccountsMap; }
  const QImage& DisplayMap() const { return fDisplayMap; }
  const QImage& ExtendedDisplayMap() const { return fExtendedDisplayMap; }

protected:
  // The selection highlights and tool overlays drawn on the screen map.
  void DrawSelectedShape(QImage& bitmap, TColor color);
  void DrawSelectedPointZips(QImage& bitmap, TColor color);
  void DrawSelectedAccounts(QImage& bitmap, TColor color, bool outline);
  void DrawDistance(QImage& bitmap, TMouseData& mouseData);
  void DrawZoomRectangle(QImage& bitmap, TMouseData& mouseData);
  void DrawQueryPolygon(QImage& bitmap, TMouseData& mouseData);
  void DrawQueryCircle(QImage& bitmap, TMouseData& mouseData);
  void DrawTerritorySummary(QImage& bitmap, TMouseData& mouseData);
  void DrawDistrictSummary(QImage& bitmap, TMouseData& mouseData);
  void DrawRegionSummary(QImage& bitmap, TMouseData& mouseData);
  void DrawCaption(const QString& text, QImage& bitmap, const QPoint& point, bool above);
  // The overlay of the tool set and the selection summary (step 4 of the
  // composition).
  void DrawToolOverlay(QImage& bitmap, const TMouseData* mouseData, TAppMode appMode);
  // The selection highlights inside the composition: 0 the outline and the
  // point zip-code frames (after the boundaries), 1 the selected accounts
  // (after the accounts map).
  void DrawHighlights(QPainter& painter, int step);
  double SelectedAccountCount(std::int32_t segmentIndex) const;
  double SelectedZipData(std::int32_t dataIndex) const;
  double SelectedTerritoryAccounts(std::int32_t segmentIndex) const;
  double SelectedTerritoryData(std::int32_t dataIndex) const;
  double SelectedDistrictAccounts(std::int32_t segmentIndex) const;
  double SelectedDistrictData(std::int32_t dataIndex) const;
  // How each segment's selected accounts are drawn, from its account layer.
  std::vector<TSelectedAccountSymbol> SelectedAccountSymbols() const;
  // The polygon buffer, grown to hold a ring of count points.
  std::vector<QPoint>& PolygonPoints(int count);
  // Lays a translucent white box (constant alpha out of 255) over a rectangle.
  void BlendRect(QImage& bitmap, const QRect& rect, int alpha, TColor color = 0xFFFFFF);

  // Runs the main render in the dirty states, the panning render in the
  // main-rendered ones.
  void MainRender();
  void ExtendedRender();
  // Composes the display map from the rendered pictures.
  void ComposeDisplayMap();
  void ComposeExtendedDisplayMap();

  // The centres layer takes the set of the three flags; the legend's centres
  // block takes it too when `fromFlags` (a flag changed) or ShowCenters is on,
  // else it is emptied.
  void UpdateCentersVisible(bool fromFlags = false);

private:
  void ResizePicture(QImage& picture, int width, int height, bool opaque);
  // Copies the base into the target and lays the composed pictures over it;
  // records what it laid (see fComposed).
  void ComposeLayers(QImage& target, const QImage& base, bool extended);
  // Whether the panning display map shows what the screen map shows: the
  // view is fully rendered, the last screen and panning compositions laid the
  // same layers, and none of those has a screen picture newer than its
  // panning picture.
  bool PanningCurrent() const;
  void FreeDroppedPanningPictures(const std::vector<TMapLayer*>& before);
  // Records which listed layers drew nothing (their panning pictures are
  // then freed); the note holds while the picture is unchanged.
  void NoteEmptyPictures(bool extended);
  bool DrewNothing(const TMapLayer* layer, bool extended) const;
  std::vector<const TMapLayer*> OwnedAndShownLayers() const;
  // The layers that take the view's state (zip, locks, boundaries, labels,
  // centres, account symbols); with the representatives and account labels
  // every layer the view owns.
  std::vector<TMapLayer*> StateLayers() const;
  std::vector<TMapLayer*> OwnedLayers() const;
  // The layers laid into the static and the accounts picture, bottom first.
  std::vector<TMapLayer*> StaticLayersComposed() const;
  // The country and zip-code pictures laid over the world in the base map.
  std::vector<const QImage*> BaseLayers(bool extended);
  std::vector<TMapLayer*> AccountLayersComposed() const;
  // Lays the layers' pictures into a composite; a composite of layers that
  // drew nothing is freed. True when it holds anything.
  // What a composition picture was last laid from (its size and the cache
  // keys of its pictures, in order) and its own key then: the same keys lay
  // the same picture again, so one whose keys stay is kept.
  struct TLaidFrom {
    std::vector<qint64> fKeys;
    qint64 fResult = 0;
    bool Holds(const std::vector<qint64>& keys, const QImage& result) const;
    void Note(std::vector<qint64> keys, const QImage& result);
  };
  // With laid, a composite whose pictures stay is kept.
  bool ComposeComposite(QImage& composite, const std::vector<TMapLayer*>& layers, bool extended, int width,
                        int height, TLaidFrom* laid = nullptr);
  bool CentersShown() const;
  // The centre levels the three flags show.
  TCentersVisibleSet CentersVisible() const;
  // The account symbol sizes of the current scale, given to the account
  // layers.
  void UpdateAccountSizes();

  struct TPictureNote {
    qint64 fScreenKey = 0;
    bool fScreenEmpty = false;
    qint64 fPanningKey = 0;
    bool fPanningEmpty = false;
  };
  std::unordered_map<const TMapLayer*, TPictureNote> fPictureNotes;

  std::unique_ptr<TMapLayerList> fMapLayers;
  std::unique_ptr<TRepLayer> fRepLayer;
  std::vector<QPoint> xPolygonPoints;
  std::int32_t fMaxPolygonSize = 3000;
  bool fLowResourceMode = false;
  TNotifyEvent fOnPartialRedraw;
  bool fShowAccountLabels = false;
  TColor fBackgroundColor = 0xFFFFFF;
  bool fMultiCoreRender = true;
  bool fShowBoundaries = true;
  bool fShowLabels = true;
  bool fShowRegionCenters = false;
  bool fShowDistrictCenters = false;
  TGeoCenterColorType fCenterColorType = gctUniform;
  bool fShowLocked = true;
  bool fShowWorld = true;
  bool fShowRoads = true;
  bool fShowCities = true;
  bool fShowAccounts = true;
  bool fShowStatic = true;
  bool fShowDistricts = false;
  bool fShowRegions = false;
  bool fShowTerritoryBoundary = false;
  TColor fSeaColor = 0;
  std::int32_t fFontSize = 14;
  QString fFontName = QStringLiteral("Oswald");
  TColor fUnassignedColor = 0;
  TWorldLayer* fWorldLayer = nullptr;
  TCountryLayer* fCountryLayer = nullptr;
  std::unique_ptr<TRoadsLayerList> fRoadsLayer;
  std::unique_ptr<TSegmentLayerList> fSegmentLayer;
  std::unique_ptr<TSegmentLabelLayerList> fSegmentLabelLayer;
  TCitiesLayer* fCitiesLayer = nullptr;
  QStringList fLabelText;
  std::unique_ptr<TCustomLegend> fLegend;
  std::unique_ptr<TStaticLayerList> fStaticLayer;
  std::unique_ptr<TZipcodeLayer> fZipcodeLayer;
  std::unique_ptr<TLockLayer> fLockLayer;
  std::unique_ptr<TTerritoryLayer> fTerritoryLayer;
  std::unique_ptr<TTerritoryLabelLayer> fTerritoryLabelLayer;
  std::unique_ptr<TDistrictLayer> fDistrictLayer;
  std::unique_ptr<TDistrictLabelLayer> fDistrictLabelLayer;
  std::unique_ptr<TRegionLayer> fRegionLayer;
  std::unique_ptr<TRegionLabelLayer> fRegionLabelLayer;
  // Composition pictures. fHoles and fExtendedHoles keep only their size:
  // nothing is ever drawn into them.
  QImage fBaseMap;
  QImage fExtendedBaseMap;
  // The screen base map without the zip codes: background, world and the
  // base layers under them.
  QImage fUnderMap;
  TLaidFrom fUnderLaid;
  TLaidFrom fStaticLaid;
  TLaidFrom fAccountsLaid;
  QImage fStaticMap;
  QImage fExtendedStaticMap;
  QImage fExtendedDisplayMap;
  QImage fDisplayMap;
  QSize fHoles;
  QSize fExtendedHoles;
  QImage fAccountsMap;
  QImage fExtendedAccountsMap;
  QImage fZoomedMap;
  QImage fTranslucent;
  QImage fShiftMap;
  // Whether the static and account pictures hold anything.
  bool fStaticMapEmpty = true;
  bool fExtendedStaticMapEmpty = true;
  bool fAccountsMapEmpty = true;
  bool fExtendedAccountsMapEmpty = true;
  // The panning display map is composed from the current panning pictures.
  bool fExtendedComposed = false;
  // What the last screen [0] and panning [1] compositions laid: layers and
  // the view's own composites, in order; and the layers the screen one laid.
  std::vector<const void*> fComposed[2];
  std::vector<TMapLayer*> fScreenComposedLayers;
  TMapZoom* fMapZoom = nullptr;
  TStaticLayerList* fMasterStaticLayer = nullptr;
  std::unique_ptr<TMapSelection> fSelected;
  bool fShowCenters = true;
  bool fShowTerritoryCenters = false;
  std::unique_ptr<TGeoCenterLayer> fGeoCentersLayer;
  std::vector<const TGeoCenter*> fGeoCentersList;
};
