/*
 * Fills a popup menu with the parts of a territory and reports the box of the chosen one to the
 * caller. The parts list stays in the menu object, because a click looks its part up there by
 * position.
 */
#include "views/TerritoryTableParts.h"

#include <algorithm>

#include "model/AlignmentZipcodes.h"
#include "views/CustomTableView.h"
#include "views/TerritoryParts.h"

namespace {

constexpr int kMostMenuParts = 10;
// The geography whose parts are named after their zip codes.
const QString kNamedPartsGeography = QStringLiteral("64CDDBEDD2D237FA32");

}  // namespace

TTerritoryPartsMenu::TTerritoryPartsMenu() : fParts(std::make_unique<TTerritoryPartsList>()) {}

TTerritoryPartsMenu::~TTerritoryPartsMenu() = default;

int TTerritoryPartsMenu::Show(TTerritory* territory, const TAlignmentZipcodes& zips, ITablePopup* popup,
                              std::function<void(const TGeoBox& box)> onZoom)
{
  // Runs before the popup test, so the parts are refreshed even without a popup.
  fParts->Execute(territory, zips.ShapeName(), zips.ShapeNamePlural(), zips.Miles(),
                  zips.ShapeTypeID() == kNamedPartsGeography);
  if (!popup)
    return 0;
  popup->Clear();
  // Parts come largest first, so the cut keeps the ten largest.
  const int count = std::min(kMostMenuParts, int(fParts->Count()));
  for (int i = 0; i < count; ++i)
    popup->AddItem(fParts->GetPart(i)->MenuCaption(), i, [this, onZoom, alive = std::weak_ptr<int>(fAlive)](int tag) {
      // The alive test must come first, since the others read this object; the range test covers a
      // list that has since become shorter.
      if (!alive.expired() && tag >= 0 && tag < fParts->Count() && onZoom)
        onZoom(fParts->GetPart(tag)->Box());
    });
  popup->PopupAtCursor();
  return count;
}
