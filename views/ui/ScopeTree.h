#pragma once
#include <cstdint>
#include <functional>

#include "widgets/StateTree.h"
#include "model/Territory.h"

class TCustomDistrict;
class TCustomRegion;
class TSalesForceAlignment;

// The checked tree of regions, districts and territories through which a
// wizard chooses the territories it works on. The choice lives in the
// model's Tag fields: 1 checked, -1 unchecked. Nodes are only checked or
// unchecked; a locked or hidden territory's node is disabled (white with a
// grey font) and never changed by a check of its parent. Node texts cannot
// be edited, dragged or reordered.
class TScopeTree : public TStateTree {
  Q_OBJECT
public:
  static constexpr int kUnchecked = 1;
  static constexpr int kChecked = 2;

  explicit TScopeTree(QWidget* parent = nullptr);

  // Rebuilds the tree. A territory gets Tag 1 when it is visible, unlocked
  // and in scope, else -1; a district or region 1 when some of it is
  // visible. With regions: region > district > territory, then an
  // "Unassigned" top node for districts without a region, holding an
  // "Unassigned" node for territories without a district; with districts
  // only: district > territory, then an "Unassigned" top node for those
  // without one; else the territories alone. The tree ends expanded with its
  // first top node current.
  void Fill(TSalesForceAlignment& alignment, const TSimpleTerritoryList& scope);
  // With EveryTerritory, Fill ignores the scope and locks: every node can be
  // checked and a territory starts checked (Tag 1) when it is visible.
  bool EveryTerritory() const { return fEveryTerritory; }
  void SetEveryTerritory(bool value) { fEveryTerritory = value; }

  // A click on a node: sets the node to checked (a disabled node is left
  // alone); a territory's Tag follows when it is unlocked and visible; any
  // other node passes the state on to its enabled children, recursively.
  void SetChecked(QTreeWidgetItem* item, bool checked);
  static bool Checked(const QTreeWidgetItem* item) { return State(item) == kChecked; }
  // Every top node checked or unchecked with its subtree, then every
  // region's, district's and territory's Tag set to 1 or -1 (locked and
  // hidden territories too).
  void SelectAll(bool checked);

  // The object a node stands for; nullptr for another kind or an
  // "Unassigned" node.
  static TTerritory* TerritoryOf(const QTreeWidgetItem* item);
  static TCustomDistrict* DistrictOf(const QTreeWidgetItem* item);
  static TCustomRegion* RegionOf(const QTreeWidgetItem* item);
  QTreeWidgetItem* FindTerritory(const TTerritory* territory) const;
  // The top "Unassigned" node and the one under it for territories without
  // a district; nullptr when there is none.
  QTreeWidgetItem* UnassignedDistrictsNode() const { return fUnassignedDistrictsNode; }
  QTreeWidgetItem* UnassignedTerritoryNode() const { return fUnassignedTerritoryNode; }

  // After the user changed checks (a click, Select All, Select None).
  std::function<void()> fOnChecksChanged;

private:
  void StateClicked(QTreeWidgetItem* item);

  TSalesForceAlignment* fAlignment = nullptr;
  bool fEveryTerritory = false;
  QTreeWidgetItem* fUnassignedDistrictsNode = nullptr;
  QTreeWidgetItem* fUnassignedTerritoryNode = nullptr;
};

// The alignment's territories with Tag 1.
std::int32_t CheckedTerritoryCount(const TSalesForceAlignment& alignment);
bool ScopeHasTerritories(const TSalesForceAlignment& alignment);
// Every region's, district's and territory's Tag.
void SetAllTags(TSalesForceAlignment& alignment, std::int32_t tag);
