/*
 * Stacks a sea fill, an optional country picture and the zip-code picture into one image.
 * SetViewState records what has to be redrawn and passes it to the layers; GetMap prepares the
 * zip-code layer, composes, and takes over the state that layer ended in.
 */
#include "app/TerritoryMapPicture.h"

#include <QPainter>

#include "map/layers/WorldLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"

TTerritoryMapPicture::TTerritoryMapPicture(TSalesForceAlignment& alignment, TMapZoom& zoom, TCountryLayer* country,
                                           TColor seaColor, TColor unassignedColor)
    : fZoom(zoom), fSeaColor(seaColor), fCountry(country)
{
  if (fCountry) {
    fCountry->SetUnassignedColor(unassignedColor);
    fCountry->SetSeaColor(seaColor);
    fCountry->SetBoundaryColor(unassignedColor);
  }
  fLists.fZipcodes = &alignment.Zipcode();
  fLists.fTerritoryList = &alignment.Territory();
  fLists.fDistrictList = &alignment.District();
  fLists.fRegionList = &alignment.Region();
  fZipcodes = std::make_unique<TZipcodeLayer>(&zoom, fLists);
  fZipcodes->SetUnassignedColor(unassignedColor);
  fZipcodes->SetSeaColor(seaColor);
  fZipcodes->SetDrawMode(zdmTerritories);
  fZipcodes->SetOnGetTerritoryColor([](TTerritory* t) { return t->Color(); });
  fZipcodes->SetOnGetZipcodeColor([unassignedColor](TZipcode*) { return unassignedColor; });
}

TTerritoryMapPicture::~TTerritoryMapPicture() = default;

void TTerritoryMapPicture::SetViewState(TViewState state)
{
  fState = state;
  // The country layer is shared, so it hears only of msDirty; other states go to the zip-code
  // layer alone.
  if (state == msDirty && fCountry)
    fCountry->SetMapState(state);
  fZipcodes->SetMapState(state);
}

// The result refers to fMap, which the next call overwrites; a caller that needs the picture
// longer must copy it.
const QImage& TTerritoryMapPicture::GetMap()
{
  // A QImage of zero width or height is null and can't be painted on, hence at least one pixel
  // each way.
  const int w = qMax(1, fZoom.Width()), h = qMax(1, fZoom.Height());
  // ZipcodeLayer() lets callers change the layer's state directly; where the two differ, fState
  // wins.
  if (fZipcodes->MapState() != fState)
    fZipcodes->SetMapState(fState);
  fZipcodes->Prepare(fZipcodes->MapState());
  QImage* country = fCountry ? &fCountry->GetMap() : nullptr;
  QImage& zips = fZipcodes->GetMap();
  if (fMap.size() != QSize(w, h))
    fMap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  fMap.fill(LayerColor(fSeaColor));
  {
    QPainter painter(&fMap);
    if (country)
      painter.drawImage(0, 0, *country);
    painter.drawImage(0, 0, zips);
  }
  fState = fZipcodes->MapState();
  return fMap;
}
