/*
 * Derives from a view's kind what the main window shows for it: stored type, tab caption, image,
 * page and ribbon contexts. ViewKindOf turns a view object into a kind, and most other functions
 * are switches or tests on that kind. Captions take their words from a TVocabulary, which
 * AlignmentVocabulary fills. No function keeps changing state between calls. A new kind needs a
 * look at the pair table and at each switch, since some have a default that would accept it
 * silently.
 */
#include "app/ViewKinds.h"

#include <array>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "views/StoredView.h"

namespace {

struct TKindType {
  TViewKind fKind;
  TViewType fType;
};

// Searched in both directions: ViewKindOf looks for the type, ViewTypeOfKind for the kind.
// vkNewView has no row, so ViewTypeOfKind gives vtNone for it.
constexpr TKindType kKindTypes[] = {
    {vkTerritoryMap, vtTerritoryMap},
    {vkDistrictMap, vtDistrictMap},
    {vkRegionMap, vtRegionMap},
    {vkOverUnderMap, vtTerritoryOverUnderMap},
    {vkBivariateMap, vtBivariateTerritory},
    {vkThematicZipMap, vtThematicZipcodeMap},
    {vkThematicTerritoryMap, vtThematicTerritoryMap},
    {vkTerritoryChart, vtTerritoryChart},
    {vkCenterChart, vtTerritoryCenterChart},
    {vkTerritoryTable, vtTerritoryTable},
    {vkDistrictTable, vtDistrictTable},
    {vkRegionTable, vtRegionTable},
};

}  // namespace

TViewKind ViewKindOf(const TCustomView& view)
{
  // The three level maps are told by their class before ViewType() is asked, so their stored type
  // plays no part here. A view of another class goes to the table below.
  if (dynamic_cast<const TTerritoryMapView*>(&view))
    return vkTerritoryMap;
  if (dynamic_cast<const TDistrictMapView*>(&view))
    return vkDistrictMap;
  if (dynamic_cast<const TRegionMapView*>(&view))
    return vkRegionMap;
  for (const TKindType& k : kKindTypes)
    if (k.fType == view.ViewType())
      return k.fKind;
  // The account and zip-code tables of old files are tables.
  return vkTerritoryTable;
}

bool IsStoredView(const TCustomView& view)
{
  // ViewKindOf gives a stored view an ordinary kind as well, so this test is what tells it from a
  // view that can be shown.
  return dynamic_cast<const TStoredView*>(&view) != nullptr;
}

TViewType ViewTypeOfKind(TViewKind kind)
{
  for (const TKindType& k : kKindTypes)
    if (k.fKind == kind)
      return k.fType;
  return vtNone;
}

TVocabulary AlignmentVocabulary(const TSalesForceAlignment& alignment)
{
  TVocabulary words;
  const TAlignmentZipcodes& zips = alignment.Zipcode();
  // The shape words keep their defaults when the zip codes supply none. The words further down are
  // assigned without that test, so an empty one replaces its default.
  if (!zips.ShapeName().isEmpty())
    words.fShapeName = zips.ShapeName();
  if (!zips.ShapeNamePlural().isEmpty())
    words.fShapeNamePlural = zips.ShapeNamePlural();
  words.fAccountName = alignment.Account().AccountName();
  words.fAccountPlural = alignment.Account().AccountPlural();
  words.fTerritoryName = alignment.Territory().TerritoryName();
  words.fTerritoryNamePlural = alignment.Territory().TerritoryNamePlural();
  words.fDistrictName = alignment.District().DistrictName();
  words.fDistrictNamePlural = alignment.District().DistrictNamePlural();
  words.fRegionName = alignment.Region().RegionName();
  words.fRegionNamePlural = alignment.Region().RegionNamePlural();
  words.fRepsCalledPlural = alignment.Rep().RepsCalledPlural();
  words.fDMsCalledPlural = alignment.Rep().DMsCalledPlural();
  words.fRMsCalledPlural = alignment.Rep().RMsCalledPlural();
  return words;
}

bool IsMapKind(TViewKind kind)
{
  // Relies on the enum order: the seven map kinds come first and vkThematicTerritoryMap is the
  // last of them. A map kind added after it would count as no map, and ViewKindPage would no
  // longer give it vpMap.
  return kind <= vkThematicTerritoryMap;
}

bool IsLevelMapKind(TViewKind kind)
{
  return kind == vkTerritoryMap || kind == vkDistrictMap || kind == vkRegionMap;
}

bool IsTableKind(TViewKind kind)
{
  return kind == vkTerritoryTable || kind == vkDistrictTable || kind == vkRegionTable;
}

bool SameViewKind(TViewKind a, TViewKind b)
{
  // The two thematic maps use the same ribbon context, so they match. A territory and a district
  // map don't, although they share rcTerritoryMap, because their captions differ in level.
  const auto thematic = [](TViewKind k) { return k == vkThematicZipMap || k == vkThematicTerritoryMap; };
  return a == b || (thematic(a) && thematic(b));
}

QString ViewTabCaption(TViewKind kind, const TVocabulary& words)
{
  // There is no default label, so a compiler that checks switches can report a kind left out. Map
  // captions use the singular and tables the plural: with "Area" and "Areas" as the territory
  // words, the tabs read "Area Alignment" and "Areas Table".
  switch (kind) {
  case vkTerritoryMap:
    return words.fTerritoryName + QStringLiteral(" Alignment");
  case vkDistrictMap:
    return words.fDistrictName + QStringLiteral(" Alignment");
  case vkRegionMap:
    return words.fRegionName + QStringLiteral(" Alignment");
  case vkOverUnderMap:
    return QStringLiteral("Over & Under Map");
  case vkBivariateMap:
    return QStringLiteral("Bivariate Map");
  case vkThematicZipMap:
    return words.fShapeName + QStringLiteral(" Thematics");
  case vkThematicTerritoryMap:
    return words.fTerritoryName + QStringLiteral(" Thematics");
  case vkTerritoryChart:
    return words.fTerritoryName + QStringLiteral(" Chart");
  case vkCenterChart:
    return QStringLiteral("Center Analysis");
  case vkTerritoryTable:
    return words.fTerritoryNamePlural + QStringLiteral(" Table");
  case vkDistrictTable:
    return words.fDistrictNamePlural + QStringLiteral(" Table");
  case vkRegionTable:
    return words.fRegionNamePlural + QStringLiteral(" Table");
  case vkNewView:
    break;
  }
  return QStringLiteral("New View");
}

int ViewTabImage(TViewKind kind)
{
  switch (kind) {
  case vkTerritoryMap:
  case vkDistrictMap:
  case vkRegionMap:
    return 0;
  case vkTerritoryChart:
    return 1;
  case vkTerritoryTable:
  case vkDistrictTable:
  case vkRegionTable:
    return 2;
  case vkNewView:
    return 3;
  case vkCenterChart:
    return 5;
  // The over-and-under, bivariate and both thematic maps end here.
  default:
    return 4;
  }
}

TViewPage ViewKindPage(TViewKind kind)
{
  // vpStoredView isn't among the results, because a kind alone doesn't tell whether the view is
  // stored; IsStoredView answers that.
  if (IsMapKind(kind))
    return vpMap;
  if (IsTableKind(kind))
    return vpTable;
  if (kind == vkTerritoryChart)
    return vpChart;
  if (kind == vkCenterChart)
    return vpSimpleChart;
  return vpNewView;
}

const TRibbonContextInfo& RibbonContextInfo(int index)
{
  // The rows must stand in the order of TRibbonContextIndex, since the index selects them; a
  // swapped row would give a context the tab of another. The table is built on the first call, and
  // references into it stay valid until the program ends.
  static const std::array<TRibbonContextInfo, kRibbonContextCount> kContexts = {{
      {QStringLiteral("Territory Map"), QStringLiteral("rtTerritoryMap"), QStringLiteral("Map")},
      {QStringLiteral("Touch Align"), QStringLiteral("rtTouchAlign"), QStringLiteral("Touch Align")},
      {QStringLiteral("Simple Chart"), QStringLiteral("rtSimpleChart"), QStringLiteral("Chart")},
      {QStringLiteral("Territory"), QStringLiteral("rtTerritoryTable"), QStringLiteral("Table")},
      {QStringLiteral("Over & Under"), QStringLiteral("rtOverUnder"), QStringLiteral("Over & Under")},
      {QStringLiteral("Thematic Analysis"), QStringLiteral("rtZipcodeThematic"), QStringLiteral("Thematic Analysis")},
      {QStringLiteral("Districts"), QStringLiteral("rtDistrictTable"), QStringLiteral("Table")},
      {QStringLiteral("Regions"), QStringLiteral("rtRegionTable"), QStringLiteral("Table")},
      {QStringLiteral("Bivariate"), QStringLiteral("rtBivariate"), QStringLiteral("Bivariate Map")},
      {QStringLiteral("Center Chart"), QStringLiteral("rtCenterChart"), QStringLiteral("Center Analysis")},
  }};
  // An index outside 0 to 9 throws std::out_of_range; a negative one turns into a huge unsigned
  // value and is caught the same way.
  return kContexts.at(std::size_t(index));
}

TRibbonState RibbonStateFor(TViewKind kind, bool touchAlign, const TVocabulary& words)
{
  TRibbonState state;
  // Here lower is the plural of the level below, whose items the first two commands pick, and
  // ownPlural that of the map's own level. With the default words a district map gets "District
  // Map", "Lasso Territories", "Circle Territories", "Lasso Districts" and "Circle Districts".
  const auto levelMap = [&](const QString& own, const QString& lower, const QString& ownPlural) {
    state.fContexts.push_back(rcTerritoryMap);
    // Only the level maps heed touchAlign; the other kinds ignore it.
    if (touchAlign)
      state.fContexts.push_back(rcTouchAlign);
    state.fMapContextCaption = own + QStringLiteral(" Map");
    state.fLassoSelect = QStringLiteral("Lasso ") + lower;
    state.fCircleSelect = QStringLiteral("Circle ") + lower;
    state.fTerritorySelect = QStringLiteral("Lasso ") + ownPlural;
    state.fTerritoryCircleSelect = QStringLiteral("Circle ") + ownPlural;
  };
  switch (kind) {
  case vkTerritoryMap:
    levelMap(words.fTerritoryName, words.fShapeNamePlural, words.fTerritoryNamePlural);
    break;
  case vkDistrictMap:
    levelMap(words.fDistrictName, words.fTerritoryNamePlural, words.fDistrictNamePlural);
    break;
  case vkRegionMap:
    levelMap(words.fRegionName, words.fDistrictNamePlural, words.fRegionNamePlural);
    break;
  case vkOverUnderMap:
    state.fContexts.push_back(rcOverUnder);
    break;
  case vkBivariateMap:
    state.fContexts.push_back(rcBivariate);
    break;
  case vkCenterChart:
    state.fContexts.push_back(rcCenterChart);
    break;
  case vkThematicZipMap:
    state.fContexts.push_back(rcThematic);
    // Both thematic kinds push the same context, so this caption alone tells the user which level
    // is shown.
    state.fThematicTabCaption = words.fShapeNamePlural;
    break;
  case vkThematicTerritoryMap:
    state.fContexts.push_back(rcThematic);
    state.fThematicTabCaption = words.fTerritoryNamePlural;
    break;
  case vkTerritoryChart:
    state.fContexts.push_back(rcSimpleChart);
    break;
  case vkTerritoryTable:
    state.fContexts.push_back(rcTerritoryTable);
    // A table kind pushes a single context, so one caption field serves all three: it belongs to
    // the context just pushed.
    state.fTableContextCaption = words.fTerritoryNamePlural;
    break;
  case vkDistrictTable:
    state.fContexts.push_back(rcDistrictTable);
    state.fTableContextCaption = words.fDistrictNamePlural;
    break;
  case vkRegionTable:
    state.fContexts.push_back(rcRegionTable);
    state.fTableContextCaption = words.fRegionNamePlural;
    break;
  // The state stays empty: no contexts, and no captions to change.
  case vkNewView:
    break;
  }
  return state;
}

QString ContextualTabOf(TViewKind kind)
{
  // These names repeat the fTab values of RibbonContextInfo and must change together with them, or
  // a view switch would ask for a tab that no context has.
  switch (kind) {
  case vkOverUnderMap:
    return QStringLiteral("rtOverUnder");
  case vkBivariateMap:
    return QStringLiteral("rtBivariate");
  case vkThematicZipMap:
  case vkThematicTerritoryMap:
    return QStringLiteral("rtZipcodeThematic");
  case vkTerritoryChart:
    return QStringLiteral("rtSimpleChart");
  case vkCenterChart:
    return QStringLiteral("rtCenterChart");
  case vkTerritoryTable:
    return QStringLiteral("rtTerritoryTable");
  case vkDistrictTable:
    return QStringLiteral("rtDistrictTable");
  case vkRegionTable:
    return QStringLiteral("rtRegionTable");
  default:
    return QString();
  }
}
