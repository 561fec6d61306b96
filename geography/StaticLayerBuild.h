#pragma once
#include <QString>
#include <memory>

#include "geography/DataLoad.h"
#include "support/Colors.h"

class TStaticLayer;

// What the static-layer page of the geography builder holds.
struct TStaticLayerSettings {
  QString fShapefile;      // the polygon shapefile
  int fMergeField = -1;    // the attribute field whose value names the elements
  QString fDescription;    // the layer's name, as typed
  QString fUniqueID;
  TColor fColor = 8421504;
  int fWidth = 2;
  bool fRemoveHoles = true;      // else holes below fMinimumHoleSize go
  double fMinimumHoleSize = 0;   // square miles
  int fAppearsAt = 30;
  int fFullWidthAt = 150;
  bool fAutoLoad = false;
  int fZOrder = 0;
  bool fRemoveInnerShapes = false;
};

// The layer of the settings: one element per distinct merge value (exact
// text, blanks left out) in order of first appearance, each the dissolve of
// its records with holes and inner shapes removed as the settings say.
// Raises EShapefileError for a shapefile that cannot be read.
std::unique_ptr<TStaticLayer> BuildStaticLayer(const TStaticLayerSettings& settings,
                                               const TOnDataProgress& onUpdate = {});

// Writes the layer file and its settings file beside it. The settings file
// keeps an existing "UniqueID" and every key it does not set; a settings file
// that cannot be written is reported once through the prompts and leaves the
// layer file in place. A layer file that cannot be written raises an error
// naming it; one that stays in use is not written (false).
bool SaveStaticLayer(const TStaticLayer& layer, const QString& fileName);

// The build end to end: build, ask for the target in the data folder, save.
// False when the save was cancelled.
bool CreateStaticLayer(const TStaticLayerSettings& settings, const TOnDataProgress& onUpdate = {});
