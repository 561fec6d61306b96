/*
 * Shows an alignment as checkable nodes and records the choice in the model's tags. Fill sets each
 * tag first and derives the node's check from it; a click goes from StateClicked through
 * SetChecked down to the territories and ends in fOnChecksChanged. The counting functions read the
 * tags, not the nodes. Nodes keep plain pointers to model objects, so the tree must be filled
 * again once such objects are freed.
 */
#include "views/ui/ScopeTree.h"

#include <QBrush>
#include <QTreeWidgetItemIterator>
#include <unordered_set>

#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

// What a node stands for, with the object in kObjectRole.
constexpr int kKindRole = Qt::UserRole + 1;
// Held as void*, which loses the type: an object must be stored as exactly the pointer type its
// getter casts back to. Districts and regions therefore go in as TCustomDistrict* and
// TCustomRegion*.
constexpr int kObjectRole = Qt::UserRole + 2;
enum TNodeKind { nkNone, nkRegion, nkDistrict, nkTerritory };

bool Selectable(const TTerritory& territory) { return territory.Visible() && !territory.Locked(); }

// Any state but mltNone counts, so a partly visible district or region starts checked too.
std::int32_t LevelTag(TManagementLevelToggleState visible) { return visible != mltNone ? 1 : -1; }

// A null parent makes a top node of the tree.
QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, TNodeKind kind,
                         void* object, bool checked)
{
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, text);
  item->setData(0, kKindRole, int(kind));
  item->setData(0, kObjectRole, QVariant::fromValue(object));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  TStateTree::SetState(item, checked ? TScopeTree::kChecked : TScopeTree::kUnchecked);
  return item;
}

// The kind is compared before the pointer is handed out, because the caller's cast cannot check
// it. A node without a stored kind reads as 0, which is nkNone.
void* ObjectOf(const QTreeWidgetItem* item, TNodeKind kind)
{
  if (!item || item->data(0, kKindRole).toInt() != kind)
    return nullptr;
  return item->data(0, kObjectRole).value<void*>();
}

}  // namespace

TScopeTree::TScopeTree(QWidget* parent) : TStateTree(parent)
{
  setColumnCount(1);
  setHeaderLabels({QStringLiteral("Column 1")});
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setDragEnabled(false);
  fOnStateClick = [this](QTreeWidgetItem* item) { StateClicked(item); };
}

void TScopeTree::Fill(TSalesForceAlignment& alignment, const TSimpleTerritoryList& scope)
{
  fAlignment = &alignment;
  const std::unordered_set<const TTerritory*> inScope(scope.begin(), scope.end());
  setUpdatesEnabled(false);
  clear();
  // clear() deletes the nodes, so the remembered pointers must be dropped with them; they stay
  // null when the new layout needs no such node.
  fUnassignedDistrictsNode = nullptr;
  fUnassignedTerritoryNode = nullptr;

  const auto addTerritory = [this, &inScope](QTreeWidgetItem* parent, TTerritory* territory) {
    const bool selectable = fEveryTerritory || Selectable(*territory);
    // A visible but locked territory in scope gets -1 here, yet 1 under fEveryTerritory, where
    // only visibility decides.
    territory->SetTag((fEveryTerritory ? territory->Visible() : selectable && inScope.count(territory)) ? 1 : -1);
    QTreeWidgetItem* item =
        NewNode(parent, this, territory->FullName(), nkTerritory, territory, territory->Tag() == 1);
    // SetChecked tests the enabled flag, so clearing it is what keeps a parent's check from
    // reaching this node.
    if (!selectable) {
      item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
      item->setBackground(0, QBrush(Qt::white));
      item->setForeground(0, QBrush(Qt::gray));
    }
  };
  const auto addDistrict = [this, &addTerritory](QTreeWidgetItem* parent, TDistrict* district) {
    district->SetTag(LevelTag(district->Visible()));
    QTreeWidgetItem* item = NewNode(parent, this, district->FullName(), nkDistrict,
                                    static_cast<TCustomDistrict*>(district), district->Tag() == 1);
    for (TTerritory* territory : district->Territory())
      addTerritory(item, territory);
  };
  const TTerritoryList& territories = alignment.Territory();
  const TDistrictList& districts = alignment.District();
  const TRegionList& regions = alignment.Region();
  TSimpleTerritoryList withoutDistrict;
  // Gathered before the layout is chosen because both layouts with districts need it; the plain
  // list at the end shows every territory and ignores it.
  for (TTerritory* territory : territories.List())
    if (!territory->District())
      withoutDistrict.push_back(territory);

  if (regions.Count() > 0) {
    for (TRegion* region : regions.List()) {
      region->SetTag(LevelTag(region->Visible()));
      QTreeWidgetItem* item = NewNode(nullptr, this, region->FullName(), nkRegion,
                                      static_cast<TCustomRegion*>(region), region->Tag() == 1);
      for (TDistrict* district : region->Districts())
        addDistrict(item, district);
    }
    std::vector<TDistrict*> withoutRegion;
    for (TDistrict* district : districts.List())
      if (!district->Region())
        withoutRegion.push_back(district);
    // Territories without a district are enough to create the top node: with two of them and no
    // district lacking a region, the tree gets "Unassigned" > "Unassigned" > the two territories.
    if (!withoutRegion.empty() || !withoutDistrict.empty()) {
      fUnassignedDistrictsNode = NewNode(nullptr, this, QStringLiteral("Unassigned"), nkNone, nullptr, true);
      for (TDistrict* district : withoutRegion)
        addDistrict(fUnassignedDistrictsNode, district);
      if (!withoutDistrict.empty()) {
        fUnassignedTerritoryNode =
            NewNode(fUnassignedDistrictsNode, this, QStringLiteral("Unassigned"), nkNone, nullptr, true);
        for (TTerritory* territory : withoutDistrict)
          addTerritory(fUnassignedTerritoryNode, territory);
      }
    }
  } else if (districts.Count() > 0) {
    for (TDistrict* district : districts.List())
      addDistrict(nullptr, district);
    if (!withoutDistrict.empty()) {
      // In this layout the territories hang directly under fUnassignedDistrictsNode, and
      // fUnassignedTerritoryNode stays null.
      fUnassignedDistrictsNode = NewNode(nullptr, this, QStringLiteral("Unassigned"), nkNone, nullptr, true);
      for (TTerritory* territory : withoutDistrict)
        addTerritory(fUnassignedDistrictsNode, territory);
    }
  } else {
    for (TTerritory* territory : territories.List())
      addTerritory(nullptr, territory);
  }
  setUpdatesEnabled(true);
  expandAll();
  if (topLevelItemCount() > 0)
    setCurrentItem(topLevelItem(0));
}

// Stops at a disabled node before touching its state or children. District and region tags are
// left as they are; only territory tags follow.
void TScopeTree::SetChecked(QTreeWidgetItem* item, bool checked)
{
  if (!item || !(item->flags() & Qt::ItemIsEnabled))
    return;
  SetState(item, checked ? kChecked : kUnchecked);
  if (TTerritory* territory = TerritoryOf(item)) {
    // Lock and visibility are read again at this moment, not taken from the last Fill.
    if (fEveryTerritory || Selectable(*territory))
      territory->SetTag(checked ? 1 : -1);
    return;
  }
  for (int i = 0; i < item->childCount(); ++i)
    SetChecked(item->child(i), checked);
}

void TScopeTree::SelectAll(bool checked)
{
  for (int i = 0; i < topLevelItemCount(); ++i)
    SetChecked(topLevelItem(i), checked);
  // Also reaches the district and region tags, which SetChecked leaves alone. There is no
  // alignment before the first Fill.
  if (fAlignment)
    SetAllTags(*fAlignment, checked ? 1 : -1);
  if (fOnChecksChanged)
    fOnChecksChanged();
}

void TScopeTree::StateClicked(QTreeWidgetItem* item)
{
  if (!(item->flags() & Qt::ItemIsEnabled))
    return;
  // The clicked node's own state decides for its whole subtree: under a checked district with
  // mixed territories, one click unchecks all enabled ones instead of flipping each.
  SetChecked(item, !Checked(item));
  if (fOnChecksChanged)
    fOnChecksChanged();
}

TTerritory* TScopeTree::TerritoryOf(const QTreeWidgetItem* item)
{
  return static_cast<TTerritory*>(ObjectOf(item, nkTerritory));
}

TCustomDistrict* TScopeTree::DistrictOf(const QTreeWidgetItem* item)
{
  return static_cast<TCustomDistrict*>(ObjectOf(item, nkDistrict));
}

TCustomRegion* TScopeTree::RegionOf(const QTreeWidgetItem* item)
{
  return static_cast<TCustomRegion*>(ObjectOf(item, nkRegion));
}

// Walks the nodes in tree order until one matches. The argument must not be null, since
// TerritoryOf answers nullptr for other kinds of node and the first of those would match.
QTreeWidgetItem* TScopeTree::FindTerritory(const TTerritory* territory) const
{
  for (QTreeWidgetItemIterator it(const_cast<TScopeTree*>(this)); *it; ++it)
    if (TerritoryOf(*it) == territory)
      return *it;
  return nullptr;
}

std::int32_t CheckedTerritoryCount(const TSalesForceAlignment& alignment)
{
  std::int32_t count = 0;
  for (const TTerritory* territory : alignment.Territory().List())
    if (territory->Tag() == 1)
      ++count;
  return count;
}

// Stops at the first match, so it is cheaper than comparing the count with zero.
bool ScopeHasTerritories(const TSalesForceAlignment& alignment)
{
  for (const TTerritory* territory : alignment.Territory().List())
    if (territory->Tag() == 1)
      return true;
  return false;
}

// Changes the model only: no node is redrawn and fOnChecksChanged is not called.
void SetAllTags(TSalesForceAlignment& alignment, std::int32_t tag)
{
  for (TRegion* region : alignment.Region().List())
    region->SetTag(tag);
  for (TDistrict* district : alignment.District().List())
    district->SetTag(tag);
  for (TTerritory* territory : alignment.Territory().List())
    territory->SetTag(tag);
}
