/*
 * Builds a static map layer from the shapes of a sales force alignment, saves it, or hands it to a
 * project. FillStaticLayer copies shapes into named elements, SaveStaticLayer picks the format by
 * the file name, and AddStaticLayerToProject gives up ownership to the project. The functions keep
 * no state of their own; the layer carries the result from one to the next.
 */
#include "export/StaticLayerExport.h"

#include <algorithm>
#include <cmath>

#include "export/KMLExport.h"
#include "geometry/GeoShape.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "views/ViewList.h"

TStaticZoomRange StaticZoomRange(const TMapZoom& zoom, int left, int right)
{
  // The clamps keep the two levels apart: left = right = 5 looks up levels 4 and 6, while 3 and 7
  // stay as they are.
  TStaticZoomRange range;
  range.fAppearAt = int(std::nearbyint(zoom.ZoomLevel2PPD(std::min(left, right - 1))));
  range.fShowFullWidthAt = int(std::nearbyint(zoom.ZoomLevel2PPD(std::max(right, left + 1))));
  return range;
}

namespace {

void AddElement(TStaticLayer& layer, const QString& id, const TGeoShape* shape)
{
  // Objects without a drawable shape are passed over, so element indexes need not match list
  // indexes.
  if (!shape || shape->Count() == 0)
    return;
  auto element = std::make_unique<TStaticElement>();
  element->SetName(id);
  element->Shape().Copy(*shape);
  layer.Add(std::move(element));
}

}  // namespace

void FillStaticLayer(TStaticLayer& layer, TSalesForceAlignment& alignment, TStaticLevel level)
{
  switch (level) {
  case TStaticLevel::slTerritories:
    for (TTerritory* territory : alignment.Territory().List())
      AddElement(layer, territory->ID(), territory->Shape());
    break;
  case TStaticLevel::slDistricts:
    for (TDistrict* district : alignment.District().List())
      AddElement(layer, district->ID(), district->Shape());
    break;
  case TStaticLevel::slRegions:
    for (TRegion* region : alignment.Region().List())
      AddElement(layer, region->ID(), region->Shape());
    break;
  }
}

void SaveStaticLayer(TProject& project, const QString& fileName, TStaticLayer& layer)
{
  if (fileName.endsWith(QStringLiteral(".sbf"), Qt::CaseInsensitive)) {
    // Asks to close a file in use itself.
    layer.SaveToFile(fileName, false);
    return;
  }
  TKMLExport kml(project);
  kml.SetCompress(fileName.endsWith(QStringLiteral(".kmz"), Qt::CaseInsensitive));
  kml.ExportStaticLayer(fileName, layer);
}

void AddStaticLayerToProject(TProject& project, std::unique_ptr<TStaticLayer> layer)
{
  // raw stays valid after release() because the project's list then owns the layer; the map views
  // get the same pointer.
  TStaticLayer* raw = layer.get();
  project.StaticLayerList().Insert(0, layer.release());
  TViewList& views = project.ViewList();
  for (int i = 0; i < views.Count(); ++i)
    if (auto* map = dynamic_cast<TMapView*>(views.View(i))) {
      map->StaticLayer()->Insert(0, raw);
      map->StaticLayer()->SortByZOrder();
    }
  project.SetDirty(true);
  views.SetViewState(msDirty);
}
