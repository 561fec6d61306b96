#pragma once
#include <QString>
#include <vector>

#include "map/view/CustomView.h"

class TSalesForceAlignment;

// The kinds of view the main window shows, in the order the window tells
// them apart (the first matching kind counts). vkNewView is the "New View"
// placeholder tab, which shows no view.
enum TViewKind {
  vkTerritoryMap,
  vkDistrictMap,
  vkRegionMap,
  vkOverUnderMap,
  vkBivariateMap,
  vkThematicZipMap,
  vkThematicTerritoryMap,
  vkTerritoryChart,
  vkCenterChart,
  vkTerritoryTable,
  vkDistrictTable,
  vkRegionTable,
  vkNewView
};

// The pages of the view area.
enum TViewPage { vpMap, vpTable, vpChart, vpSimpleChart, vpNewView, vpStoredView };

// The level words of an alignment that captions use.
struct TVocabulary {
  QString fShapeName = QStringLiteral("Zip Code");
  QString fShapeNamePlural = QStringLiteral("Zip Codes");
  QString fAccountName = QStringLiteral("Account");
  QString fAccountPlural = QStringLiteral("Accounts");
  QString fTerritoryName = QStringLiteral("Territory");
  QString fTerritoryNamePlural = QStringLiteral("Territories");
  QString fDistrictName = QStringLiteral("District");
  QString fDistrictNamePlural = QStringLiteral("Districts");
  QString fRegionName = QStringLiteral("Region");
  QString fRegionNamePlural = QStringLiteral("Regions");
  QString fRepsCalledPlural = QStringLiteral("Sales Reps");
  QString fDMsCalledPlural = QStringLiteral("District Managers");
  QString fRMsCalledPlural = QStringLiteral("Regional Managers");
};

// The words of the alignment's zip codes, lists and people.
TVocabulary AlignmentVocabulary(const TSalesForceAlignment& alignment);

// The kind of a view of the view list, by its class; a stored view of a kind
// this version cannot show counts as the kind it was stored as.
TViewKind ViewKindOf(const TCustomView& view);
// True for a view kept in the project that this version cannot show.
bool IsStoredView(const TCustomView& view);
// The view type a kind is stored as.
TViewType ViewTypeOfKind(TViewKind kind);

bool IsMapKind(TViewKind kind);
// Territory, district and region maps.
bool IsLevelMapKind(TViewKind kind);
bool IsTableKind(TViewKind kind);
// Two kinds count as the same for the ribbon: equal, or both thematic maps.
bool SameViewKind(TViewKind a, TViewKind b);

// The caption, image and page of a kind's tab.
QString ViewTabCaption(TViewKind kind, const TVocabulary& words);
int ViewTabImage(TViewKind kind);
TViewPage ViewKindPage(TViewKind kind);

// The ribbon contexts, by their fixed position.
enum TRibbonContextIndex {
  rcTerritoryMap,
  rcTouchAlign,
  rcSimpleChart,
  rcTerritoryTable,
  rcOverUnder,
  rcThematic,
  rcDistrictTable,
  rcRegionTable,
  rcBivariate,
  rcCenterChart
};
constexpr int kRibbonContextCount = 10;

// The caption of each context at rest and the name and caption of its tab.
struct TRibbonContextInfo {
  QString fCaption;
  QString fTab;
  QString fTabCaption;
};
const TRibbonContextInfo& RibbonContextInfo(int index);

// What the contextual ribbon shows for the current view: the contexts, the
// caption of context 0 and of the three table contexts, the caption of the
// thematic tab, and the captions of the four query commands (empty: left as
// they are).
struct TRibbonState {
  std::vector<int> fContexts;
  QString fMapContextCaption;
  QString fTableContextCaption;
  QString fThematicTabCaption;
  QString fLassoSelect, fCircleSelect, fTerritorySelect, fTerritoryCircleSelect;
};
// hasView false: the "New View" tab is active. touchAlign: the map mode holds
// the touch-align tool.
TRibbonState RibbonStateFor(TViewKind kind, bool touchAlign, const TVocabulary& words);

// The contextual tab a view switch activates for a kind; empty for the level
// maps (they return to the remembered tab) and for "New View".
QString ContextualTabOf(TViewKind kind);
