#pragma once
#include <QString>
#include <memory>

class TMapZoom;
class TProject;
class TSalesForceAlignment;
class TStaticLayer;

// The level whose boundaries become a static layer.
enum class TStaticLevel { slTerritories, slDistricts, slRegions };

// The pixels per degree of a static layer's zoom range chosen as two zoom
// levels: AppearAt from min(left, right - 1), ShowFullWidthAt from
// max(right, left + 1), each rounded.
struct TStaticZoomRange {
  int fAppearAt = 0;
  int fShowFullWidthAt = 0;
};
TStaticZoomRange StaticZoomRange(const TMapZoom& zoom, int left, int right);

// Adds one element per object of the level whose shape has a part, in list
// order: named by the object's ID, with a copy of its shape.
void FillStaticLayer(TStaticLayer& layer, TSalesForceAlignment& alignment, TStaticLevel level);

// Saves the layer by the name's extension: ".sbf" (any case) as a layer file
// without its ini; anything else through the project's KML export, a KMZ
// archive for ".kmz" (any case), else KML under the name with ".kml".
void SaveStaticLayer(TProject& project, const QString& fileName, TStaticLayer& layer);

// Hands the layer to the project: first in the master list, which owns it,
// and first in every map view's list before that list is sorted by ZOrder.
// The project becomes dirty and its views redraw.
void AddStaticLayerToProject(TProject& project, std::unique_ptr<TStaticLayer> layer);
