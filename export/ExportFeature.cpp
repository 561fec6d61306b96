/*
 * Adds features to a collection in one of two exclusive modes, owning or sharing, and refuses the
 * call that belongs to the other.
 */
#include "export/ExportFeature.h"

#include <stdexcept>

TExportFeature& TExportFeatureCollection::Add(std::unique_ptr<TExportFeature> feature)
{
  if (!fOwnsFeatures)
    throw std::logic_error("A sharing feature collection cannot take a feature");
  if (!feature)
    throw std::invalid_argument("No feature to add");
  // The raw pointer is taken first, since the move empties feature.
  fFeatures.push_back(feature.get());
  fOwned.push_back(std::move(feature));
  return *fOwned.back();
}

void TExportFeatureCollection::Share(TExportFeature& feature)
{
  if (fOwnsFeatures)
    throw std::logic_error("An owning feature collection cannot share a feature");
  fFeatures.push_back(&feature);
}
