#pragma once
#include <functional>

#include "support/Colors.h"

class TMapLayer;
class TZipcode;
class TTerritory;
class TCustomDistrict;

// Colour hooks a map view gives its alignment layers.
using TOnGetZipcodeColor = std::function<TColor(TZipcode* zipcode)>;
using TOnGetTerritoryColor = std::function<TColor(TTerritory* territory)>;
using TOnGetDistrictColor = std::function<TColor(TCustomDistrict* district)>;
// A notice from a layer, with the layer as sender.
using TLayerNotifyEvent = std::function<void(TMapLayer* sender)>;
