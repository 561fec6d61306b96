#pragma once
// The parts menu of the territory table: the contiguous parts of one
// territory as popup items that zoom the map to a part.

#include <functional>
#include <memory>

class ITablePopup;
class TAlignmentZipcodes;
class TGeoBox;
class TTerritory;
class TTerritoryPartsList;

class TTerritoryPartsMenu {
public:
  TTerritoryPartsMenu();
  ~TTerritoryPartsMenu();

  // Splits the territory into its parts and fills the popup with the first
  // ten (the popup's items are cleared first), then shows it at the cursor;
  // choosing an item hands that part's box to onZoom (nothing once this is
  // gone). The number of items.
  int Show(TTerritory* territory, const TAlignmentZipcodes& zips, ITablePopup* popup,
           std::function<void(const TGeoBox& box)> onZoom);

private:
  std::unique_ptr<TTerritoryPartsList> fParts;
  // Items left in a menu after this is gone do nothing.
  std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};
