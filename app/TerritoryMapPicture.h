#pragma once
#include <QImage>
#include <memory>

#include "map/layers/AlignmentLists.h"
#include "map/layers/MapLayer.h"
#include "support/Colors.h"

class TMapZoom;
class TSalesForceAlignment;
class TCountryLayer;
class TZipcodeLayer;

// The territory map of an alignment as one picture: the sea colour, the
// country outline (when the geography has one) in the unassigned colour, and
// the zip codes coloured by territory.
class TTerritoryMapPicture {
public:
  // The country layer is shared and may be null; it takes the colours.
  TTerritoryMapPicture(TSalesForceAlignment& alignment, TMapZoom& zoom, TCountryLayer* country, TColor seaColor,
                       TColor unassignedColor);
  ~TTerritoryMapPicture();

  void SetViewState(TViewState state);
  TViewState ViewState() const { return fState; }
  // Renders what the state asks for, then composes.
  const QImage& GetMap();
  TZipcodeLayer& ZipcodeLayer() const { return *fZipcodes; }

private:
  TAlignmentLists fLists;
  TMapZoom& fZoom;
  TColor fSeaColor;
  TCountryLayer* fCountry;
  std::unique_ptr<TZipcodeLayer> fZipcodes;
  TViewState fState = msDirty;
  QImage fMap;
};
