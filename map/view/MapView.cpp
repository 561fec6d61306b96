/*
 * Draws the map window and a panning map three windows wide and high from the pictures of many
 * layers. A dirty view is first rendered at window size by MainRender, then at panning size by
 * ExtendedRender, and fViewState records how far this has come. Pictures under the zip codes,
 * static layers and account layers are joined beforehand into composites, and ComposeLayers stacks
 * these with the remaining layers. Cache keys of the pictures tell which composites and emptiness
 * notes still hold. GetAdjustedMap and GetZoomedMap use the panning map for quick previews as long
 * as PanningCurrent finds it in step with the screen.
 */
#include "map/view/MapView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "support/Parallel.h"

#include "geometry/GeoShape.h"
#include "map/layers/AlignmentLists.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/Legend.h"
#include "map/layers/PictureStrips.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

// Without an alignment the lists keep their default members, so layers can be built for a view
// that has no data yet.
TAlignmentLists ListsOf(TSalesForceAlignment* alignment)
{
  TAlignmentLists lists;
  if (alignment) {
    lists.fZipcodes = &alignment->Zipcode();
    lists.fTerritoryList = &alignment->Territory();
    lists.fDistrictList = &alignment->District();
    lists.fRegionList = &alignment->Region();
  }
  return lists;
}

// True when every pixel of a premultiplied picture is fully transparent
// (all bytes zero).
bool PictureIsEmpty(const QImage& picture)
{
  if (picture.isNull())
    return true;
  const auto* bits = reinterpret_cast<const std::uint64_t*>(picture.constBits());
  const std::size_t words = std::size_t(picture.sizeInBytes()) / sizeof(std::uint64_t);
  // The words are joined in runs of 512, that is 4 KB, and tested once per run: the inner loop has
  // no branch, and a picture with something near its top is still left early.
  constexpr std::size_t kChunk = 512;
  for (std::size_t i = 0; i < words; i += kChunk) {
    const std::size_t end = std::min(words, i + kChunk);
    std::uint64_t any = 0;
    for (std::size_t j = i; j < end; ++j)
      any |= bits[j];
    if (any)
      return false;
  }
  return true;
}

QImage NewPicture(int width, int height)
{
  return NewLayerPicture(width, height);
}

} // namespace

// Builds the view's own layers and keeps plain pointers to the cities, world and country layers,
// which it does not delete. The alignment and the zoom may be null; the centres layer then exists
// only with an alignment.
TMapView::TMapView(TSalesForceAlignment* alignment, TMapZoom* mapZoom, TStaticLayerList* masterStaticLayer,
                   TCitiesLayer* citiesLayer, TRoadsLayerList* roadsLayer, TWorldLayer* worldLayer,
                   TCountryLayer* countryLayer)
  : TCustomView(alignment)
{
  xPolygonPoints.resize(std::size_t(fMaxPolygonSize));
  // The view registers before its own layers, so it is told of a zoom first.
  fMapZoom = mapZoom;
  if (fMapZoom)
    fMapZoom->AddNotify(this);

  fMasterStaticLayer = masterStaticLayer;
  // The view works on its own list made from the master list, so UpdateStaticLayerList can
  // exchange entries in it later.
  fStaticLayer = masterStaticLayer ? std::make_unique<TStaticLayerList>(*masterStaticLayer)
                                   : std::make_unique<TStaticLayerList>(mapZoom, false);
  fRoadsLayer = roadsLayer ? std::make_unique<TRoadsLayerList>(roadsLayer) : std::make_unique<TRoadsLayerList>(mapZoom);

  const TAlignmentLists lists = ListsOf(alignment);
  fTerritoryLabelLayer = std::make_unique<TTerritoryLabelLayer>(alignment, mapZoom);
  fTerritoryLayer = std::make_unique<TTerritoryLayer>(mapZoom, lists);
  fDistrictLayer = std::make_unique<TDistrictLayer>(mapZoom, lists);
  fDistrictLabelLayer = std::make_unique<TDistrictLabelLayer>(alignment, mapZoom);
  fRegionLayer = std::make_unique<TRegionLayer>(mapZoom, lists);
  fRegionLabelLayer = std::make_unique<TRegionLabelLayer>(alignment, mapZoom);
  fCitiesLayer = citiesLayer;
  fLockLayer = std::make_unique<TLockLayer>(lists, mapZoom);
  fSelected = std::make_unique<TMapSelection>(mapZoom, alignment);
  fRepLayer = std::make_unique<TRepLayer>(mapZoom, alignment ? &alignment->Rep() : nullptr);

  fMapLayers = std::make_unique<TMapLayerList>(alignment);
  // Every layer put on the render list takes over the view's low resource mode at that moment.
  // SetLowResourceMode relies on this when it fills the list again.
  fMapLayers->SetOnNotify([this](TMapLayer* layer, TMapLayerList::TListNotification action) {
    if (action == TMapLayerList::lnAdded)
      layer->SetLowResourceMode(fLowResourceMode);
  });

  fSegmentLayer = std::make_unique<TSegmentLayerList>(alignment, mapZoom, fUnassignedColor);
  fSegmentLabelLayer = std::make_unique<TSegmentLabelLayerList>(alignment, mapZoom);
  fZipcodeLayer = std::make_unique<TZipcodeLayer>(mapZoom, lists);
  if (alignment)
    fGeoCentersLayer = std::make_unique<TGeoCenterLayer>(alignment, mapZoom);
  if (alignment)
    fGeoCentersList = {&alignment->Territory().Centers(), &alignment->District().Centers(),
                       &alignment->Region().Centers()};

  fWorldLayer = worldLayer;
  fCountryLayer = countryLayer;
  fViewState = msDirty;
  // Needs the segment layers and label layers created above, since it writes the symbol sizes into
  // them.
  UpdateAccountSizes();
}

TMapView::~TMapView()
{
  // Undoes the registration of the constructor, or the zoom would go on notifying a destroyed
  // view.
  if (fMapZoom)
    fMapZoom->DeleteNotify(this);
}

// --- operations of every view ------------------------------------------------

void TMapView::SetViewState(TViewState state)
{
  // The layers are told only when the state changes. Setters that assign fViewState directly ask
  // for another main render without marking the layers here.
  if (state == fViewState)
    return;
  fViewState = state;
  for (TMapLayer* layer : StateLayers())
    layer->SetMapState(state);
  // The rep layer is not among StateLayers and takes part only in the change to dirty. The
  // territories are marked too, so that the next drawing covers all of them.
  if (state == msDirty) {
    fRepLayer->SetMapState(msDirty);
    if (fAlignment)
      fAlignment->Territory().SetAllDirty(true);
  }
}

std::vector<TMapLayer*> TMapView::StateLayers() const
{
  std::vector<TMapLayer*> layers{fZipcodeLayer.get(),      fLockLayer.get(),          fTerritoryLayer.get(),
                                 fTerritoryLabelLayer.get(), fDistrictLayer.get(),    fDistrictLabelLayer.get(),
                                 fRegionLayer.get(),       fRegionLabelLayer.get(),   fGeoCentersLayer.get()};
  for (int i = 0; i < fSegmentLayer->Count(); ++i)
    layers.push_back(fSegmentLayer->Items(i));
  // The centres layer is missing in a view without an alignment; callers may use the result
  // without null tests.
  std::erase(layers, nullptr);
  return layers;
}

// Adds the rep layer and the segment labels to StateLayers. Shared layers such as the world or the
// cities are not among them.
std::vector<TMapLayer*> TMapView::OwnedLayers() const
{
  std::vector<TMapLayer*> layers = StateLayers();
  layers.push_back(fRepLayer.get());
  for (int i = 0; i < fSegmentLabelLayer->Count(); ++i)
    layers.push_back(fSegmentLabelLayer->Items(i));
  return layers;
}

void TMapView::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  fTerritoryLabelLayer->ConfigureData(sender, configuration);
  fDistrictLabelLayer->ConfigureData(sender, configuration);
  fSegmentLabelLayer->ConfigureNumericData(sender, configuration);
  fRegionLabelLayer->ConfigureData(sender, configuration);
}

void TMapView::ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  fSegmentLabelLayer->ConfigureTextData(sender, configuration);
}

void TMapView::DeleteSegment(TSegment* segment)
{
  if (!segment)
    return;
  // The index is read first, since the label layers below are told by number after the segment's
  // own layers are gone.
  const std::int32_t index = segment->Index();
  if (fSegmentLayer->LayerAt(index))
    fSegmentLayer->DeleteSegment(segment);
  if (fSegmentLabelLayer->LayerAt(index))
    fSegmentLabelLayer->DeleteSegment(segment);
  fTerritoryLabelLayer->DeleteSegment(index);
  fDistrictLabelLayer->DeleteSegment(index);
  fRegionLabelLayer->DeleteSegment(index);
}

void TMapView::ExchangeSegments(std::int32_t index1, std::int32_t index2)
{
  // The lists hold one layer per segment; an index beyond them swaps none.
  if (fSegmentLayer->LayerAt(index1) && fSegmentLayer->LayerAt(index2))
    fSegmentLayer->Exchange(index1, index2);
  if (fSegmentLabelLayer->LayerAt(index1) && fSegmentLabelLayer->LayerAt(index2))
    fSegmentLabelLayer->Exchange(index1, index2);
  fTerritoryLabelLayer->ExchangeSegments(index1, index2);
  fDistrictLabelLayer->ExchangeSegments(index1, index2);
  fRegionLabelLayer->ExchangeSegments(index1, index2);
}

void TMapView::AddSegment(TSegment* segment)
{
  if (!segment)
    return;
  fSegmentLayer->AddSegment(segment);
  fSegmentLabelLayer->AddSegment(segment);
  // Gives the layers of the new segment their symbol size now; otherwise they would wait for the
  // next zoom.
  UpdateAccountSizes();
}

bool TMapView::IsValid() const
{
  return TCustomView::IsValid() && (!fLegend || fLegend->IsValid());
}

// --- settings ------------------------------------------------------------------

bool TMapView::GetShowPointZips() const
{
  return fZipcodeLayer->ShowPointZips();
}

void TMapView::SetShowPointZips(bool value)
{
  if (value == fZipcodeLayer->ShowPointZips())
    return;
  fZipcodeLayer->SetShowPointZips(value);
  // Assigned directly rather than through SetViewState, so the other layers are not marked for
  // drawing again.
  fViewState = msDirty;
}

void TMapView::SetShowAccounts(bool value)
{
  if (value == fShowAccounts)
    return;
  fShowAccounts = value;
  fViewState = msDirty;
}

void TMapView::SetShowCenters(bool value)
{
  if (value == fShowCenters)
    return;
  fShowCenters = value;
  UpdateCentersVisible();
}

void TMapView::SetShowTerritoryCenters(bool value)
{
  if (value == fShowTerritoryCenters)
    return;
  fShowTerritoryCenters = value;
  UpdateCentersVisible(true);
}

void TMapView::SetShowDistrictCenters(bool value)
{
  if (value == fShowDistrictCenters)
    return;
  fShowDistrictCenters = value;
  UpdateCentersVisible(true);
}

void TMapView::SetShowRegionCenters(bool value)
{
  if (value == fShowRegionCenters)
    return;
  fShowRegionCenters = value;
  UpdateCentersVisible(true);
}

TCentersVisibleSet TMapView::CentersVisible() const
{
  TCentersVisibleSet visible;
  if (fShowTerritoryCenters)
    visible.Include(cvTerritories);
  if (fShowDistrictCenters)
    visible.Include(cvDistricts);
  if (fShowRegionCenters)
    visible.Include(cvRegions);
  return visible;
}

// Passes the flags to the centres layer and the legend. When fShowCenters is off, the legend gets
// an empty set, unless one of the three level setters called with fromFlags, which passes the
// flags as they are.
void TMapView::UpdateCentersVisible(bool fromFlags)
{
  const TCentersVisibleSet visible = CentersVisible();
  if (fGeoCentersLayer) {
    fGeoCentersLayer->SetVisible(visible);
    // Marking the layer is enough and the view state stays: ComposeLayers asks for its picture at
    // the next GetMap, and PanningCurrent notices the layer waiting to be drawn.
    fGeoCentersLayer->SetMapState(msDirty);
  }
  if (fLegend) {
    fLegend->SetDirty(true);
    fLegend->CentersLegend().SetCentersVisible(fromFlags || fShowCenters ? visible : TCentersVisibleSet());
  }
}

void TMapView::SetCenterColorType(TGeoCenterColorType value)
{
  if (value == fCenterColorType)
    return;
  fCenterColorType = value;
  if (fGeoCentersLayer)
    fGeoCentersLayer->SetColorType(value);
  fViewState = msDirty;
}

void TMapView::SetWorldLayer(TWorldLayer* layer)
{
  if (layer == fWorldLayer)
    return;
  fWorldLayer = layer;
  fViewState = msDirty;
}

void TMapView::SetCountryLayer(TCountryLayer* layer)
{
  if (layer == fCountryLayer)
    return;
  fCountryLayer = layer;
  fViewState = msDirty;
}

void TMapView::SetLowResourceMode(bool value)
{
  if (value == fLowResourceMode)
    return;
  fLowResourceMode = value;
  // Comes after the flag is stored, because filling the list hands that flag to each layer added.
  // This also reaches the shared layers that are shown.
  FillMapLayersList();
  if (value) {
    // No panning pictures at all: the view's own and those of every layer it
    // owns or shows.
    fExtendedBaseMap = QImage();
    fExtendedStaticMap = QImage();
    fExtendedAccountsMap = QImage();
    fExtendedDisplayMap = QImage();
    // The panning map is gone, so its notes go with it: nothing is composed and both composites
    // count as empty.
    fExtendedComposed = false;
    fExtendedHoles = QSize();
    fExtendedStaticMapEmpty = fExtendedAccountsMapEmpty = true;
    // Covers the owned layers that are hidden at the moment and so did not pass through the render
    // list.
    for (TMapLayer* layer : OwnedLayers())
      layer->SetLowResourceMode(true);
    // Steps back to the state before the panning render, so Render builds the panning map again
    // once the mode is switched off.
    if (fViewState == msRendered)
      fViewState = msMainRendered;
  }
}

void TMapView::SetSeaColor(TColor value)
{
  if (value == fSeaColor)
    return;
  fSeaColor = value;
  if (fWorldLayer)
    fWorldLayer->SetSeaColor(value);
  if (fCountryLayer)
    fCountryLayer->SetSeaColor(value);
  fZipcodeLayer->SetSeaColor(value);
}

void TMapView::SetUnassignedColor(TColor value)
{
  if (value == fUnassignedColor)
    return;
  fUnassignedColor = value;
  if (fWorldLayer)
    fWorldLayer->SetUnassignedColor(value);
  if (fCountryLayer)
    fCountryLayer->SetUnassignedColor(value);
  fZipcodeLayer->SetUnassignedColor(value);
  fSegmentLayer->SetUnassignedColor(value);
}

void TMapView::SetShowDistricts(bool value)
{
  fShowDistricts = value;
  fViewState = msDirty;
}

void TMapView::SetShowRegions(bool value)
{
  fShowRegions = value;
  fViewState = msDirty;
}

void TMapView::SetShowBoundaries(bool value)
{
  fShowBoundaries = value;
  fViewState = msDirty;
}

void TMapView::SetShowTerritoryBoundary(bool value)
{
  fShowTerritoryBoundary = value;
  fViewState = msDirty;
}

void TMapView::SetShowLabels(bool value)
{
  if (value == fShowLabels)
    return;
  fShowLabels = value;
  // The label layers are marked themselves, as a dirty view alone does not tell them to draw
  // again.
  for (TMapLayer* layer : std::initializer_list<TMapLayer*>{fTerritoryLabelLayer.get(), fDistrictLabelLayer.get(),
                                                            fRegionLabelLayer.get()})
    layer->SetMapState(msDirty);
  for (int i = 0; i < fSegmentLabelLayer->Count(); ++i)
    fSegmentLabelLayer->Items(i)->SetMapState(msDirty);
  fViewState = msDirty;
}

void TMapView::SetTerritoryLayer(std::unique_ptr<TTerritoryLayer> layer)
{
  fTerritoryLayer = std::move(layer);
}

void TMapView::SetLegend(std::unique_ptr<TCustomLegend> legend)
{
  fLegend = std::move(legend);
  if (fLegend) {
    fLegend->SetOnGetMapHeight([this](TCustomLegend* sender) { return GetMapHeight(sender); });
    // A new legend knows nothing of the centres shown, so it is told at once.
    UpdateCentersVisible();
  }
}

void TMapView::SetLockLayer(std::unique_ptr<TLockLayer> layer)
{
  fLockLayer = std::move(layer);
}

void TMapView::SetCentersLayer(std::unique_ptr<TGeoCenterLayer> layer)
{
  fGeoCentersLayer = std::move(layer);
  // The colour type was set on the former layer; the new one must receive it before it draws.
  if (fGeoCentersLayer)
    fGeoCentersLayer->SetColorType(fCenterColorType);
  UpdateCentersVisible();
}

void TMapView::SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape)
{
  fZipcodeLayer->SetNewUnassignedShape(std::move(shape));
}

// --- colour hooks --------------------------------------------------------------

TColor TMapView::GetZipcodeColor(TZipcode*) { return clNone; }
TColor TMapView::GetZipcodeTextColor(TZipcode*) { return clNone; }
TColor TMapView::GetDistrictColor(TCustomDistrict*) { return clNone; }
TColor TMapView::GetTerritoryColor(TTerritory*) { return clNone; }
TColor TMapView::GetTerritoryTextColor(TTerritory*) { return clNone; }
TColor TMapView::GetLockColor(TTerritory*) { return clNone; }
TColor TMapView::GetAccountColor(TAccount*) { return clNone; }

// --- render list ---------------------------------------------------------------

void TMapView::FillMapLayersList()
{
  // Remembers what was listed, so that layers which drop out can give up their panning pictures at
  // the end.
  std::vector<TMapLayer*> before;
  before.reserve(std::size_t(fMapLayers->Count()));
  for (int i = 0; i < fMapLayers->Count(); ++i)
    before.push_back(fMapLayers->Items(i));

  fMapLayers->Clear();
  // The order of this list is not the stacking order. The world is added after the zip codes
  // although it lies beneath them; ComposeLayers and MainRender decide what covers what.
  fMapLayers->Add(fZipcodeLayer.get());
  if (fShowTerritoryBoundary)
    fMapLayers->Add(fTerritoryLayer.get());
  if (fShowDistricts) {
    // The shapes must exist before the layer that draws them is rendered. The same holds for the
    // regions below.
    if (fAlignment)
      fAlignment->District().CreateShapes();
    fMapLayers->Add(fDistrictLayer.get());
  }
  if (fShowRegions) {
    if (fAlignment)
      fAlignment->Region().CreateShapes();
    fMapLayers->Add(fRegionLayer.get());
  }
  if (fShowWorld && fWorldLayer)
    fMapLayers->Add(fWorldLayer);
  // Account labels need three switches: accounts, account labels and labels in general.
  if (fShowAccounts && fShowAccountLabels && fShowLabels)
    for (int i = 0; i < fSegmentLabelLayer->Count(); ++i)
      if (fSegmentLabelLayer->Items(i)->Visible())
        fMapLayers->Add(fSegmentLabelLayer->Items(i));
  if (fShowStatic)
    for (int i = 0; i < fStaticLayer->Count(); ++i)
      fMapLayers->Add(fStaticLayer->Items(i));
  if (fShowRoads)
    for (int i = fRoadsLayer->Count() - 1; i >= 0; --i)
      fMapLayers->Add(fRoadsLayer->Items(i));
  if (fShowCities && fCitiesLayer)
    fMapLayers->Add(fCitiesLayer);
  if (fCountryLayer)
    fMapLayers->Add(fCountryLayer);
  if (fShowLabels && fTerritoryLabelLayer->Visible())
    fMapLayers->Add(fTerritoryLabelLayer.get());
  if (fShowLabels && fShowDistricts && fDistrictLabelLayer->Visible())
    fMapLayers->Add(fDistrictLabelLayer.get());
  if (fShowLabels && fShowRegions && fRegionLabelLayer->Visible())
    fMapLayers->Add(fRegionLabelLayer.get());
  if (fRepLayer->Visible())
    fMapLayers->Add(fRepLayer.get());
  if (fShowLocked)
    fMapLayers->Add(fLockLayer.get());
  if (fShowAccounts)
    for (int i = 0; i < fSegmentLayer->Count(); ++i)
      if (fSegmentLayer->Items(i)->Visible())
        fMapLayers->Add(fSegmentLayer->Items(i));
  if (fGeoCentersLayer) {
    // The centres layer follows the flags however they were set.
    const TCentersVisibleSet visible = CentersVisible();
    if (!(fGeoCentersLayer->Visible() == visible) || fGeoCentersLayer->ColorType() != fCenterColorType) {
      fGeoCentersLayer->SetVisible(visible);
      fGeoCentersLayer->SetColorType(fCenterColorType);
      fGeoCentersLayer->SetMapState(msDirty);
    }
  }
  if (CentersShown())
    fMapLayers->Add(fGeoCentersLayer.get());

  FreeDroppedPanningPictures(before);
}

// Frees the memory of layers that were on the list before and are no longer. On the first filling
// the former list is empty and there is nothing to do.
void TMapView::FreeDroppedPanningPictures(const std::vector<TMapLayer*>& before)
{
  if (before.empty())
    return;
  std::unordered_set<const TMapLayer*> now;
  for (int i = 0; i < fMapLayers->Count(); ++i)
    now.insert(fMapLayers->Items(i));
  for (TMapLayer* layer : before) {
    if (now.count(layer))
      continue;
    // A layer that left the list keeps no panning picture; one composed on
    // demand builds it again when it is asked for.
    const bool low = layer->LowResourceMode();
    // Switching the mode on drops the panning picture; switching back leaves the layer in the mode
    // it had.
    layer->SetLowResourceMode(true);
    layer->SetLowResourceMode(low);
    // Without its panning picture the layer is no longer fully rendered, and the lower state makes
    // it build that picture when needed.
    if (layer->MapState() == msRendered)
      layer->SetMapState(msMainRendered);
  }
}

// --- rendering -----------------------------------------------------------------

void TMapView::Render()
{
  // Each call takes one step. A dirty view gets its screen pictures, the next call adds the
  // panning map, and further calls do nothing until something changes. In low resource mode the
  // second step is left out.
  switch (fViewState) {
  case msDirty:
  case msPartiallyDirty:
    MainRender();
    break;
  case msMainRendered:
  case msPartiallyRendered:
    if (!fLowResourceMode) {
      ExtendedRender();
      // The panning render marks every territory, so the marks are taken away again; otherwise the
      // next partial redraw would paint them all.
      if (fAlignment)
        fAlignment->Territory().SetAllDirty(false);
    }
    break;
  case msRendered:
    break;
  }
}

// Reuses the picture when size and format fit. With opaque set, old contents may remain, so the
// caller must then write every pixel.
void TMapView::ResizePicture(QImage& picture, int width, int height, bool opaque)
{
  if (picture.width() != width || picture.height() != height || picture.format() != QImage::Format_ARGB32_Premultiplied)
    picture = NewPicture(width, height);
  else if (!opaque)
    picture.fill(Qt::transparent);
}

void TMapView::NoteEmptyPictures(bool extended)
{
  // Only pictures written since their note are scanned: writing to a picture
  // changes its cache key, so a kept key keeps the note.
  std::vector<TMapLayer*> layers;
  for (int i = 0; i < fMapLayers->Count(); ++i) {
    TMapLayer* layer = fMapLayers->Items(i);
    const auto it = fPictureNotes.find(layer);
    const qint64 key = (extended ? layer->PanningPicture() : layer->ScreenPicture()).cacheKey();
    if (it != fPictureNotes.end() && key != 0 && key == (extended ? it->second.fPanningKey : it->second.fScreenKey))
      continue;
    // A null picture has the key 0 and therefore lands here every time.
    layers.push_back(layer);
  }
  // One char per layer rather than a bool: the tasks write side by side, and packed bits would
  // share a byte between them.
  std::vector<char> empty(layers.size(), 0);
  par::parallel_for(std::size_t(0), layers.size(), [&](std::size_t i) {
    const QImage& picture = extended ? layers[i]->PanningPicture() : layers[i]->ScreenPicture();
    empty[i] = PictureIsEmpty(picture);
  });
  for (std::size_t i = 0; i < layers.size(); ++i) {
    TMapLayer* layer = layers[i];
    if (extended && empty[i] && !layer->LowResourceMode() && layer->PanningPicture().width() > 1) {
      // Nothing to draw: no panning picture is held.
      layer->SetLowResourceMode(true);
      layer->SetLowResourceMode(false);
    }
    // The key is read after the picture may have been dropped, so the note matches what the layer
    // holds now. DrewNothing compares against this key.
    TPictureNote& note = fPictureNotes[layer];
    if (extended)
      note.fPanningKey = layer->PanningPicture().cacheKey(), note.fPanningEmpty = empty[i];
    else
      note.fScreenKey = layer->ScreenPicture().cacheKey(), note.fScreenEmpty = empty[i];
  }
}

// Tells whether a layer may be skipped when composing. Any doubt, such as a missing note or a
// picture changed since, counts as having drawn, so the worst case is laying an empty picture.
bool TMapView::DrewNothing(const TMapLayer* layer, bool extended) const
{
  // A layer marked for drawing again may draw something now.
  if (extended ? layer->WillRenderEx() : layer->WillRender())
    return false;
  const auto it = fPictureNotes.find(layer);
  if (it == fPictureNotes.end())
    return false;
  if (extended)
    return it->second.fPanningEmpty && it->second.fPanningKey == layer->PanningPicture().cacheKey();
  return it->second.fScreenEmpty && it->second.fScreenKey == layer->ScreenPicture().cacheKey();
}

void TMapView::MainRender()
{
  if (fViewState != msDirty && fViewState != msPartiallyDirty)
    return;
  // Read now, because the state changes at the end and the result depends on it: a partial redraw
  // ends in msPartiallyRendered, a full one in msMainRendered.
  const bool partial = fViewState == msPartiallyDirty;
  if (partial && fOnPartialRedraw)
    fOnPartialRedraw(this);
  // The list must be current before the layers are rendered, since a switch may have shown or
  // hidden some of them.
  FillMapLayersList();
  fMapLayers->Render(fViewState, fMultiCoreRender);
  // The screen pictures show every change marked so far. The panning render
  // draws the zip codes in full (it marks every territory first), so the marks
  // go now: the next partial redraw paints only what changes after this one,
  // also when no idle time came between them (a fast brush stroke).
  if (fAlignment)
    fAlignment->Territory().SetAllDirty(false);
  // Runs after the render and before the composites, which use the notes to pass over empty
  // pictures.
  NoteEmptyPictures(false);

  const int w = fMapZoom ? fMapZoom->Width() : 0;
  const int h = fMapZoom ? fMapZoom->Height() : 0;

  // What lies under the zip codes changes seldom: it is laid again only when
  // a picture of it changed.
  std::vector<const QImage*> base = BaseLayers(false);
  // BaseLayers puts the zip codes last. They are taken off so that the rest can be kept in
  // fUnderMap while the zip codes are redrawn often, for example while territories are painted.
  const QImage* zip = fZipcodeLayer && !base.empty() ? base.back() : nullptr;
  if (zip)
    base.pop_back();
  const QImage* world = fShowWorld && fWorldLayer ? &fWorldLayer->Map() : nullptr;
  // Everything that decides how fUnderMap looks: size, background colour, and the keys of the
  // world and of the pictures beneath the zip codes. An input added to the drawing must be added
  // here as well.
  std::vector<qint64> under{w, h, qint64(fBackgroundColor), world ? world->cacheKey() : 0};
  for (const QImage* picture : base)
    under.push_back(picture->cacheKey());
  if (!fUnderLaid.Holds(under, fUnderMap)) {
    ResizePicture(fUnderMap, w, h, true);
    fUnderMap.fill(LayerColor(fBackgroundColor));
    if (world) {
      QPainter painter(&fUnderMap);
      // Source mode copies the world's pixels over the background instead of blending them.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, *world);
    }
    LayInStrips(fUnderMap, nullptr, base);
    // Noted after the last stroke, as each write to the picture changes the key that is stored.
    fUnderLaid.Note(std::move(under), fUnderMap);
  }
  ResizePicture(fBaseMap, w, h, true);
  // Starts from the finished picture beneath, so a change of zip codes alone costs one copy and
  // one layer.
  LayInStrips(fBaseMap, &fUnderMap, zip ? std::vector<const QImage*>{zip} : std::vector<const QImage*>{});
  fHoles = QSize(w, h);

  // The composites are held in pictures of their own, because highlights and other layers come
  // between them when the map is stacked.
  fStaticMapEmpty = !ComposeComposite(fStaticMap, StaticLayersComposed(), false, w, h, &fStaticLaid);
  fAccountsMapEmpty = !ComposeComposite(fAccountsMap, AccountLayersComposed(), false, w, h, &fAccountsLaid);

  fViewState = partial ? msPartiallyRendered : msMainRendered;
}

// Builds the panning map: a window of 800 by 600 gives 2400 by 1800 pixels, with the window itself
// starting at 800, 600. It needs a finished main render, whose layer list it uses again.
void TMapView::ExtendedRender()
{
  if (fViewState != msMainRendered && fViewState != msPartiallyRendered)
    return;
  if (fLowResourceMode)
    return;
  fMapLayers->Render(fViewState, fMultiCoreRender);
  NoteEmptyPictures(true);

  const int w = fMapZoom ? 3 * fMapZoom->Width() : 0;
  const int h = fMapZoom ? 3 * fMapZoom->Height() : 0;
  ResizePicture(fExtendedBaseMap, w, h, true);
  fExtendedBaseMap.fill(LayerColor(fBackgroundColor));
  {
    QPainter painter(&fExtendedBaseMap);
    if (fShowWorld && fWorldLayer) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, fWorldLayer->ExtendedMap());
    }
  }
  // Here the zip codes are laid together with the layers beneath them; no separate under map is
  // kept at panning size.
  LayInStrips(fExtendedBaseMap, nullptr, BaseLayers(true));
  fExtendedHoles = QSize(w, h);

  // No note of the inputs is passed, so these composites are laid anew in every panning render.
  fExtendedStaticMapEmpty = !ComposeComposite(fExtendedStaticMap, StaticLayersComposed(), true, w, h);
  fExtendedAccountsMapEmpty = !ComposeComposite(fExtendedAccountsMap, AccountLayersComposed(), true, w, h);

  fViewState = msRendered;
  ComposeExtendedDisplayMap();
  fExtendedComposed = true;
}

// Bottom to top: the country first, then the zip codes. MainRender depends on the zip codes being
// last.
std::vector<const QImage*> TMapView::BaseLayers(bool extended)
{
  // Rendered on demand here, on the calling thread.
  std::vector<const QImage*> pictures;
  for (TMapLayer* layer : std::initializer_list<TMapLayer*>{fCountryLayer, fZipcodeLayer.get()})
    if (layer)
      pictures.push_back(extended ? &layer->ExtendedMap() : &layer->Map());
  return pictures;
}

std::vector<TMapLayer*> TMapView::StaticLayersComposed() const
{
  // The first layer of the list ends on top.
  std::vector<TMapLayer*> layers;
  if (fShowStatic)
    for (int i = fStaticLayer->Count() - 1; i >= 0; --i)
      layers.push_back(fStaticLayer->Items(i));
  return layers;
}

std::vector<TMapLayer*> TMapView::AccountLayersComposed() const
{
  // From the last segment to the first: its symbols, then its labels.
  std::vector<TMapLayer*> layers;
  if (!fShowAccounts)
    return layers;
  const bool labels = fShowLabels && fShowAccountLabels;
  for (int i = fSegmentLayer->Count() - 1; i >= 0; --i) {
    TSegmentLayer* layer = fSegmentLayer->Items(i);
    if (!layer->Visible())
      continue;
    layers.push_back(layer);
    // The label layer is found by the segment's index; a segment without one simply shows no
    // labels.
    if (labels)
      if (TSegmentLabelLayer* label = fSegmentLabelLayer->LayerAt(i); label && label->Visible())
        layers.push_back(label);
  }
  return layers;
}

// The stored result must be the very picture given and unchanged since. Equal inputs alone would
// not do, as the picture may have been replaced or drawn on.
bool TMapView::TLaidFrom::Holds(const std::vector<qint64>& keys, const QImage& result) const
{
  return !result.isNull() && result.cacheKey() == fResult && keys == fKeys;
}

void TMapView::TLaidFrom::Note(std::vector<qint64> keys, const QImage& result)
{
  fKeys = std::move(keys);
  fResult = result.cacheKey();
}

// Joins the pictures of the layers that drew something into one transparent picture. Returns
// false, with a null picture, if none did. When laid is given and it still matches, the composite
// is kept as it is.
bool TMapView::ComposeComposite(QImage& composite, const std::vector<TMapLayer*>& layers, bool extended, int width,
                                int height, TLaidFrom* laid)
{
  std::vector<const QImage*> pictures;
  for (TMapLayer* layer : layers) {
    const QImage& picture = extended ? layer->ExtendedMap() : layer->Map();
    // A shrunken panning picture holds nothing.
    if (!DrewNothing(layer, extended) && !picture.isNull() && picture.width() > 1)
      pictures.push_back(&picture);
  }
  if (pictures.empty()) {
    composite = QImage();
    return false;
  }
  // The size leads the keys, followed by the pictures from bottom to top, so a changed order also
  // leads to a new composite.
  std::vector<qint64> keys{width, height};
  if (laid) {
    for (const QImage* picture : pictures)
      keys.push_back(picture->cacheKey());
    if (laid->Holds(keys, composite))
      return true;
  }
  // Cleared to transparent, because the layers are blended on top and former contents would shine
  // through.
  ResizePicture(composite, width, height, false);
  LayInStrips(composite, nullptr, pictures);
  if (laid)
    laid->Note(std::move(keys), composite);
  return true;
}

// --- composition ---------------------------------------------------------------

void TMapView::ComposeLayers(QImage& target, const QImage& base, bool extended)
{
  auto picture = [extended](TMapLayer* layer) -> const QImage& {
    return extended ? layer->ExtendedMap() : layer->Map();
  };
  // The pictures are gathered (rendering those composed on demand) and laid
  // in strips; a highlight is drawn where its step comes.
  std::vector<const QImage*> run;
  const QImage* copy = &base;
  // Records what was laid, one list for the screen and one for the panning map. PanningCurrent
  // compares the two, so both passes must enter the same address for the same thing.
  std::vector<const void*>& composed = fComposed[extended ? 1 : 0];
  composed.clear();
  if (!extended)
    fScreenComposedLayers.clear();
  auto flush = [&] {
    LayInStrips(target, copy, run);
    // The base is handed over only in the first flush; a second time it would wipe out what is
    // already laid.
    copy = nullptr;
    run.clear();
  };
  auto highlight = [&](int step) {
    if (!fSelected || !fMapZoom)
      return;
    // What was gathered so far lies under the highlight and must be in the target before the
    // painter draws.
    flush();
    QPainter painter(&target);
    DrawHighlights(painter, step);
  };
  auto lay = [&](const QImage& image, bool empty = false) {
    if (!empty && !image.isNull())
      run.push_back(&image);
  };
  // A layer that drew nothing is passed over; one rendered on demand is
  // composed. Either is recorded as laid.
  auto layLayer = [&](TMapLayer* layer) {
    if (!layer)
      return;
    composed.push_back(layer);
    if (!extended)
      fScreenComposedLayers.push_back(layer);
    if (!DrewNothing(layer, extended))
      lay(picture(layer));
  };
  if (fShowStatic) {
    // The address of the screen composite serves as the mark in both passes, also when the panning
    // composite is the one laid; otherwise the lists would never be equal.
    composed.push_back(&fStaticMap);
    lay(extended ? fExtendedStaticMap : fStaticMap, extended ? fExtendedStaticMapEmpty : fStaticMapEmpty);
  }
  if (fShowTerritoryBoundary)
    layLayer(fTerritoryLayer.get());
  if (fShowDistricts)
    layLayer(fDistrictLayer.get());
  if (fShowRegions)
    layLayer(fRegionLayer.get());
  // Highlights belong to the screen map only, so a changed selection does not make the panning map
  // out of date.
  if (!extended)
    highlight(0);
  if (fShowLocked)
    layLayer(fLockLayer.get());
  if (fShowRoads && fRoadsLayer->Count() > 0) {
    // The road list is entered as one object and is not among fScreenComposedLayers, so
    // PanningCurrent checks its state separately.
    composed.push_back(fRoadsLayer.get());
    lay(extended ? fRoadsLayer->ExtendedMap() : fRoadsLayer->Map());
  }
  if (fShowAccounts) {
    composed.push_back(&fAccountsMap);
    lay(extended ? fExtendedAccountsMap : fAccountsMap, extended ? fExtendedAccountsMapEmpty : fAccountsMapEmpty);
    if (!extended)
      highlight(1);
  }
  if (fCitiesLayer && fShowCities)
    layLayer(fCitiesLayer);
  if (CentersShown())
    layLayer(fGeoCentersLayer.get());
  if (fRepLayer->Visible())
    layLayer(fRepLayer.get());
  if (fShowLabels) {
    for (TCustomLabelLayer* layer : std::initializer_list<TCustomLabelLayer*>{
             fTerritoryLabelLayer.get(), fDistrictLabelLayer.get(), fRegionLabelLayer.get()})
      if (layer->Visible())
        layLayer(layer);
  }
  // Needed even if no picture is waiting: with nothing to lay, this still copies the base into the
  // target.
  flush();
}

// The panning map may stand in for the screen map if it is rendered, holds the same layers in the
// same order, and none of them is waiting to be drawn again.
bool TMapView::PanningCurrent() const
{
  if (fViewState != msRendered || fExtendedDisplayMap.isNull() || fComposed[0] != fComposed[1])
    return false;
  if (std::find(fComposed[0].begin(), fComposed[0].end(), fRoadsLayer.get()) != fComposed[0].end() &&
      fRoadsLayer->MapState() != msRendered)
    return false;
  return std::none_of(fScreenComposedLayers.begin(), fScreenComposedLayers.end(),
                      [](const TMapLayer* layer) { return layer->WillRender() || layer->WillRenderEx(); });
}

bool TMapView::CentersShown() const
{
  return fGeoCentersLayer && fShowCenters && (fShowTerritoryCenters || fShowDistrictCenters || fShowRegionCenters);
}

void TMapView::ComposeDisplayMap()
{
  if (fBaseMap.isNull()) {
    fDisplayMap = QImage();
    return;
  }
  // The buffer is kept from one call to the next. A new one may start with arbitrary pixels, since
  // the base is laid over all of it.
  if (fDisplayMap.size() != fBaseMap.size() || fDisplayMap.format() != fBaseMap.format())
    fDisplayMap = QImage(fBaseMap.size(), fBaseMap.format());
  // Text sized in points depends on the picture's resolution, so the target takes that of the
  // base.
  fDisplayMap.setDotsPerMeterX(fBaseMap.dotsPerMeterX());
  fDisplayMap.setDotsPerMeterY(fBaseMap.dotsPerMeterY());
  ComposeLayers(fDisplayMap, fBaseMap, false);
}

void TMapView::ComposeExtendedDisplayMap()
{
  if (fExtendedBaseMap.isNull())
    return;
  if (fExtendedDisplayMap.size() != fExtendedBaseMap.size() || fExtendedDisplayMap.format() != fExtendedBaseMap.format())
    fExtendedDisplayMap = QImage(fExtendedBaseMap.size(), fExtendedBaseMap.format());
  ComposeLayers(fExtendedDisplayMap, fExtendedBaseMap, true);
}

// Renders if dirty, stacks the layers anew and adds legend and tool overlay. The result is the
// view's own buffer, which the next call overwrites.
QImage& TMapView::GetMap(const TMouseData* mouseData, TAppMode appMode)
{
  MainRender();
  ComposeDisplayMap();
  // A layer drawn again on its own (a switch, a setting) or one shown or
  // hidden leaves the panning map behind: it is due again.
  if (fViewState == msRendered && !PanningCurrent()) {
    fViewState = msMainRendered;
    fExtendedComposed = false;
  }
  if (!fDisplayMap.isNull()) {
    InvalidateLegend();
    DrawLegend(fDisplayMap);
    DrawToolOverlay(fDisplayMap, mouseData, appMode);
  }
  return fDisplayMap;
}

QImage& TMapView::GetExtendedMap()
{
  // The panning map has no highlights or overlays: it is composed once per
  // panning render.
  ExtendedRender();
  if (fViewState == msRendered && !fExtendedComposed) {
    ComposeExtendedDisplayMap();
    fExtendedComposed = true;
  }
  return fExtendedDisplayMap;
}

QRect TMapView::AdjustedSourceRect(int width, int height, int xInc, int yInc)
{
  // Beyond one window of margin the panning map ends: the offset stops there.
  const int dx = std::clamp(xInc, -width, width);
  const int dy = std::clamp(yInc, -height, height);
  return QRect(width - dx, height - dy, width, height);
}

QImage& TMapView::GetAdjustedMap(int xInc, int yInc)
{
  const int w = fMapZoom ? fMapZoom->Width() : 0;
  const int h = fMapZoom ? fMapZoom->Height() : 0;
  if (fShiftMap.width() != w || fShiftMap.height() != h)
    fShiftMap = NewPicture(w, h);
  if (w <= 0 || h <= 0)
    return fShiftMap;
  const bool panning = PanningCurrent();
  // The panning map covers the whole window; anything else leaves white.
  if (!panning)
    fShiftMap.fill(Qt::white);
  if (panning) {
    QPainter painter(&fShiftMap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), fExtendedDisplayMap, AdjustedSourceRect(w, h, xInc, yInc));
    // Only one painter may be active on a picture, and DrawLegend opens its own.
    painter.end();
    DrawLegend(fShiftMap);
  } else if (fViewState == msMainRendered || fViewState == msPartiallyRendered || fViewState == msRendered) {
    // The screen map shifted; the uncovered strip stays white and the legend
    // moves with the map.
    const QImage& map = GetMap();
    if (!map.isNull()) {
      const int dx = std::clamp(xInc, -w, w);
      const int dy = std::clamp(yInc, -h, h);
      // With a width of 800, a shift of 100 takes the columns from 0 to 699 and draws them at 100.
      // A shift of -100 takes those from 100 on and draws them at 0.
      const QRect source(std::max(0, -dx), std::max(0, -dy), w - std::abs(dx), h - std::abs(dy));
      QPainter painter(&fShiftMap);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QPoint(std::max(0, dx), std::max(0, dy)), map, source);
    }
  }
  return fShiftMap;
}

// The part of the window that fills it after zooming while the fixed point stays in place. At
// scale 2 and width 800 with the fixed point at 400, it starts at 200 and is 400 wide. At scale
// 0.5 it starts at -400 and is 1600 wide, beyond the window. The scale must not be zero.
QRect TMapView::ZoomedSourceRect(int width, int height, int xFixed, int yFixed, double xScale)
{
  const double v = 1.0 / xScale;
  return QRect(int(std::lrint((1 - v) * xFixed)), int(std::lrint((1 - v) * yFixed)), int(std::lrint(v * width)),
               int(std::lrint(v * height)));
}

QImage& TMapView::GetZoomedMap(int xFixed, int yFixed, double xScale)
{
  const int w = fMapZoom ? fMapZoom->Width() : 0;
  const int h = fMapZoom ? fMapZoom->Height() : 0;
  if (fZoomedMap.width() != w || fZoomedMap.height() != h)
    fZoomedMap = NewPicture(w, h);
  // The ground for whatever no picture covers, for example the margin when zooming out without a
  // panning map.
  fZoomedMap.fill(LayerColor(fSeaColor));
  if (xScale == 0 || w <= 0 || h <= 0)
    return fZoomedMap;
  const QRect source = ZoomedSourceRect(w, h, xFixed, yFixed, xScale);
  QPainter painter(&fZoomedMap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // In the panning map the window starts one width and one height in, so the source is moved by
  // that much. When zooming out, the pictures around the window then fill the edges.
  if (PanningCurrent())
    painter.drawImage(QRect(0, 0, w, h), fExtendedDisplayMap, source.translated(w, h));
  else if ((fViewState == msMainRendered || fViewState == msPartiallyRendered || fViewState == msRendered) &&
           !fBaseMap.isNull())
    painter.drawImage(QRect(0, 0, w, h), fBaseMap, source);
  painter.end();
  DrawLegend(fZoomedMap);
  return fZoomedMap;
}

// --- legend --------------------------------------------------------------------

void TMapView::InvalidateLegend()
{
  if (fLegend)
    fLegend->SetDirty(true);
}

void TMapView::DrawLegend(QImage& bitmap)
{
  if (!fLegend || !fLegend->Visible() || bitmap.isNull())
    return;
  const int lh = fLegend->Height();
  const int lw = fLegend->Width();
  if (lw <= 0 || lh <= 0)
    return;
  // The box sits 15 pixels from the top and right edges: in a picture 1000 wide, a legend of 200
  // begins at 785.
  const QRect box(bitmap.width() - lw - 15, 15, lw, lh);
  QPainter painter(&bitmap);
  // The ground is let through a little, then the legend itself is drawn at full strength.
  painter.setOpacity(200 / 255.0);
  painter.fillRect(box, Qt::white);
  painter.setOpacity(1);
  painter.drawImage(box.topLeft(), fLegend->Legend());
}

void TMapView::BlendRect(QImage& bitmap, const QRect& rect, int alpha, TColor color)
{
  QPainter painter(&bitmap);
  painter.setOpacity(alpha / 255.0);
  painter.fillRect(rect, LayerColor(color));
}

int TMapView::GetMapHeight(TCustomLegend*) const
{
  // The 30 pixels are the margin of 15 that DrawLegend keeps at the top, and the same again at the
  // bottom.
  return fBaseMap.height() - 30;
}

// --- notices -------------------------------------------------------------------

int TMapView::AccountPixelsAt(double ppd, std::int32_t appearsAt, std::int32_t maxSizeAt, std::int32_t shapeSize)
{
  // A segment whose symbols reach full size where they appear shows them at
  // full size.
  if (maxSizeAt == appearsAt)
    return shapeSize;
  // Grows in a straight line from 2 pixels at appearsAt. With appearsAt 100, maxSizeAt 200 and a
  // shape size of 20, a density of 150 gives 0.5 * 8 + 2 = 6 pixels. The test above keeps the
  // divisor from being zero.
  const double grown = (ppd - appearsAt) / double(maxSizeAt - appearsAt) * (shapeSize / 2 - 2) + 2;
  return std::min(int(std::lrint(grown)), int(shapeSize));
}

void TMapView::OnZoomChange()
{
  SetViewState(msDirty);
  UpdateAccountSizes();
}

// Works out the symbol size of every segment for the current zoom. Segment i of the alignment
// belongs to layer i, and a segment without a layer is passed over.
void TMapView::UpdateAccountSizes()
{
  if (!fAlignment || !fMapZoom)
    return;
  const double ppd = fMapZoom->PixelsPerDegree();
  const TSegmentList& segments = fAlignment->Account().Segment();
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const TSegment* segment = segments.GetSegment(i);
    const int pixels = AccountPixelsAt(ppd, segment->AppearsAt(), segment->MaxSizeAt(), segment->ShapeSize());
    if (TSegmentLayer* layer = fSegmentLayer->LayerAt(i)) {
      layer->SetAccountPixels(pixels);
      // The same size in degrees: 6 pixels at 150 pixels per degree are 0.04 degrees. A zoom
      // without scale gives 0 instead of a division by zero.
      layer->SetAccountSize(ppd > 0 ? pixels / ppd : 0);
    }
    if (TSegmentLabelLayer* label = fSegmentLabelLayer->LayerAt(i))
      label->SetAccountPixels(pixels);
  }
}

void TMapView::OnAlignmentChanged()
{
  // Does the marking itself because SetViewState returns early for a view that is already dirty,
  // and the layers would then miss the change.
  fViewState = msDirty;
  fRepLayer->SetMapState(msDirty);
  for (TMapLayer* layer : StateLayers())
    layer->SetMapState(msDirty);
}

// --- hit test --------------------------------------------------------------------

bool TMapView::ItemAtPoint(int x, int y, QString& xID, QString& xName, QString& xTerritory, bool onlyBaseLayer) const
{
  // Cleared first, so the texts of an earlier hit cannot remain after a miss or an early return.
  xID.clear();
  xName.clear();
  xTerritory.clear();
  if (!fMapZoom || !fAlignment)
    return false;
  const TGeoPoint point(fMapZoom->CalcLongitude(x), fMapZoom->CalcLatitude(y));
  // Looks from top to bottom: an account symbol wins over the zip code below it, and the world is
  // asked last. With onlyBaseLayer set, just the zip codes are searched.
  if (!onlyBaseLayer)
    if (TAccount* account = fSegmentLayer->Find(point)) {
      xID = QStringLiteral("Account ") + account->ID();
      xName = account->Name();
      if (account->Territory())
        xTerritory = QStringLiteral("Territory: ") + account->Territory()->ID();
      return true;
    }
  const double ppd = fMapZoom->PixelsPerDegree();
  const int pointZipSize = fZipcodeLayer->PointZipSize();
  // A point zip code has no area to hit, so its drawn size becomes the tolerance in degrees: 8
  // pixels at 200 pixels per degree are 0.04. While such zip codes are hidden it is 0.
  const double tolerance = pointZipSize > 0 && fZipcodeLayer->ShowPointZips() && ppd > 0 ? pointZipSize / ppd : 0;
  if (TZipcode* zip = fAlignment->Zipcode().Find(point, tolerance)) {
    xID = zip->ID();
    xName = zip->Name();
    if (zip->Territory())
      xTerritory = QStringLiteral("Territory: ") + zip->Territory()->ID();
    return true;
  }
  if (!onlyBaseLayer && fWorldLayer) {
    QString name;
    // The world supplies only a name; the ID and territory stay empty for such a hit.
    if (fWorldLayer->ItemAtPoint(point, name)) {
      xName = name;
      return true;
    }
  }
  return false;
}

// --- shared layers -----------------------------------------------------------------

void TMapView::UpdateStaticLayerList(TStaticLayerList* masterList)
{
  // Goes backwards, so that a deletion does not move the entries still to be visited.
  for (int i = fStaticLayer->Count() - 1; i >= 0; --i) {
    TStaticLayer* old = fStaticLayer->Items(i);
    TStaticLayer* found = masterList ? masterList->Find(old->UniqueID()) : nullptr;
    if (found) {
      // Deleting and inserting at the same index keeps the layer's place, and with it its place in
      // the stacking.
      fStaticLayer->Delete(i);
      fStaticLayer->Insert(i, found);
    } else if (!old->CustomLayer()) {
      fStaticLayer->Delete(i);
    }
  }
  fMasterStaticLayer = masterList;
  fViewState = msDirty;
}

// --- memory ------------------------------------------------------------------------

std::vector<QPoint>& TMapView::PolygonPoints(int count)
{
  // The buffer only grows and is shared between calls, so it may be longer than count and hold old
  // points. The caller must use no more than the first count entries.
  if (count > fMaxPolygonSize) {
    fMaxPolygonSize = count;
    xPolygonPoints.resize(std::size_t(count));
  }
  return xPolygonPoints;
}

std::vector<const TMapLayer*> TMapView::OwnedAndShownLayers() const
{
  // These three may be null, so whoever walks the result must test each entry.
  std::vector<const TMapLayer*> layers{fWorldLayer, fCountryLayer, fCitiesLayer};
  for (const TMapLayer* layer : OwnedLayers())
    layers.push_back(layer);
  for (int i = 0; i < fStaticLayer->Count(); ++i)
    layers.push_back(fStaticLayer->Items(i));
  for (int i = 0; i < fRoadsLayer->Count(); ++i)
    layers.push_back(fRoadsLayer->Items(i));
  return layers;
}

// Adds up the memory of the view's pictures and those of its layers without causing any rendering.
std::int64_t TMapView::PictureBytes() const
{
  std::int64_t bytes = 0;
  for (const QImage* picture : {&fBaseMap, &fExtendedBaseMap, &fStaticMap, &fExtendedStaticMap, &fExtendedDisplayMap,
                                &fDisplayMap, &fAccountsMap, &fExtendedAccountsMap, &fZoomedMap, &fTranslucent,
                                &fShiftMap})
    bytes += picture->sizeInBytes();
  std::unordered_set<const uchar*> seen;
  auto count = [&](const QImage& picture) {
    // Copies of a QImage share their pixels until one is written, so the buffer's address shows
    // whether it was counted. constBits is used because bits would detach the picture and create a
    // copy.
    if (!picture.isNull() && seen.insert(picture.constBits()).second)
      bytes += picture.sizeInBytes();
  };
  auto layer = [&](const TMapLayer* l) {
    if (l) {
      count(l->ScreenPicture());
      count(l->PanningPicture());
    }
  };
  for (const TMapLayer* l : OwnedAndShownLayers())
    layer(l);
  // The road list's composed pictures, without rendering them.
  if (fRoadsLayer->MapState() == msRendered) {
    count(fRoadsLayer->Map());
    count(fRoadsLayer->ExtendedMap());
  } else if (fRoadsLayer->MapState() == msMainRendered) {
    count(fRoadsLayer->Map());
  }
  if (fLegend)
    count(fLegend->Legend());
  return bytes;
}
