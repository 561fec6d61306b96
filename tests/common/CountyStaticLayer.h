#pragma once
// The counties of a polygon shapefile as a static layer: one element per
// record with a shape, named by the record's code, sorted as a loaded layer
// is. Shared by the tests and the benchmarks.

#include <memory>
#include <stdexcept>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/StaticLayer.h"

inline std::unique_ptr<TStaticLayer> LoadCountyStaticLayer(const QString& shapefile, TMapZoom* zoom)
{
  TSHP shp;
  shp.LoadFromFile(shapefile, 0, 3);
  if (shp.Count() == 0)
    throw std::runtime_error(shapefile.toStdString() + " not found (set TERIVANE_SHARED_DATA)");
  auto layer = std::make_unique<TStaticLayer>(zoom);
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape* s = shp.Shape(i);
    auto e = std::make_unique<TStaticElement>();
    e->SetName(s->ID());
    for (int p = 0; p < s->Count(); ++p) {
      auto part = std::make_unique<TGeoPart>();
      for (const TSHPPoint& pt : s->Part(p)->Points())
        part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
      e->Shape().Add(std::move(part));
    }
    if (e->Shape().Count() > 0)
      layer->Add(std::move(e));
  }
  layer->SortElements();
  return layer;
}
