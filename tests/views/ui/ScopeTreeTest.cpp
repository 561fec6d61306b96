/*
 * Checks how a scope tree mirrors a sales alignment as checkable nodes and writes the check states
 * back as tags. Build makes five territories and groups them as far as the chosen shape asks; Fill
 * then turns them into nodes. Render flattens the tree and Tags flattens the model, so one string
 * comparison covers structure, checks and disabled state on either side. The two are compared
 * separately because they can disagree, as after selecting all.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidgetItemIterator>

#include "views/ui/ScopeTree.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

// An alignment of bare territories; "L" in an ID locks the territory, "H"
// hides it.
struct THierarchy {
  TSalesForceAlignment fAlignment;

  // The letter test is case sensitive, and an ID holding both letters gets both states.
  TTerritory* Territory(const QString& id)
  {
    auto* territory = new TTerritory(id, 0, 0);
    fAlignment.Territory().Add(territory, false);
    territory->SetLocked(id.contains('L'));
    if (id.contains('H'))
      territory->SetVisible(false);
    return territory;
  }
  // Membership is set from the child's side, so a territory not listed in any call stays without a
  // district.
  TDistrict* District(const QString& id, std::initializer_list<TTerritory*> territories)
  {
    auto* district = new TDistrict(id);
    fAlignment.District().Add(district, false);
    for (TTerritory* territory : territories)
      territory->SetDistrict(district);
    return district;
  }
  TRegion* Region(const QString& id, std::initializer_list<TDistrict*> districts)
  {
    auto* region = new TRegion(id);
    fAlignment.Region().Add(region, false);
    for (TDistrict* district : districts)
      district->SetRegion(region);
    return region;
  }
};

// "text+" checked, "text-" unchecked, "~" disabled, children in brackets.
QString Render(const QTreeWidgetItem* item)
{
  // The suffix order is fixed: check state, then "~", then children, so a locked T2L reads
  // "T2L-~".
  QString text = item->text(0) + (TScopeTree::Checked(item) ? "+" : "-");
  if (!(item->flags() & Qt::ItemIsEnabled))
    text += "~";
  if (item->childCount() > 0) {
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
      children << Render(item->child(i));
    text += "[" + children.join(",") + "]";
  }
  return text;
}

QString Render(const TScopeTree& tree)
{
  QStringList top;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    top << Render(tree.topLevelItem(i));
  return top.join(",");
}

// Follows list order, giving for example "T1=1 T2L=-1", where 1 is in scope and -1 is out.
QString Tags(const TSalesForceAlignment& alignment)
{
  QStringList tags;
  for (const TTerritory* territory : alignment.Territory().List())
    tags << territory->ID() + "=" + QString::number(territory->Tag());
  return tags.join(" ");
}

enum TShape { sRegions, sDistricts, sTerritories };

// The five territories are created in the same order for every shape, so index 1 is T2L throughout
// and the expected tags don't depend on the grouping.
void Build(THierarchy& h, TShape shape)
{
  TTerritory* t1 = h.Territory("T1");
  TTerritory* t2 = h.Territory("T2L");
  TTerritory* t3 = h.Territory("T3");
  TTerritory* t4 = h.Territory("T4H");
  TTerritory* t5 = h.Territory("T5");
  if (shape == sTerritories)
    return;
  TDistrict* d1 = h.District("D1", {t1, t2});
  TDistrict* d2 = h.District("D2", {t3});
  TDistrict* d3 = h.District("D3", {t4});
  (void)t5;  // without a district
  // Leaving out D2 makes both kinds of unassigned node appear: D2 lacks a region and T5 lacks a
  // district.
  if (shape == sRegions)
    h.Region("R1", {d1, d3});
  (void)d2;  // without a region
}

}  // namespace

TEST(ScopeTree, StructureChecksAndTagsByHierarchy)
{
  struct TCase {
    TShape fShape;
    QString fTree;
    // With districts as the top level, the lone "Unassigned" node is reported as the districts one
    // and the territory one is null, although it holds T5.
    bool fUnassignedDistricts, fUnassignedTerritories;
  };
  const TCase cases[] = {
      {sRegions, "R1+[D1+[T1+,T2L-~],D3-[T4H-~]],Unassigned+[D2+[T3+],Unassigned+[T5+]]", true, true},
      {sDistricts, "D1+[T1+,T2L-~],D2+[T3+],D3-[T4H-~],Unassigned+[T5+]", true, false},
      {sTerritories, "T1+,T2L-~,T3+,T4H-~,T5+", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fTree.toStdString());
    // Fill writes tags into the alignment, so each case needs a fresh one.
    THierarchy h;
    Build(h, c.fShape);
    TScopeTree tree;
    tree.Fill(h.fAlignment, h.fAlignment.Territory().List());
    EXPECT_EQ(Render(tree), c.fTree);
    EXPECT_EQ(tree.UnassignedDistrictsNode() != nullptr, c.fUnassignedDistricts);
    EXPECT_EQ(tree.UnassignedTerritoryNode() != nullptr, c.fUnassignedTerritories);
    EXPECT_EQ(Tags(h.fAlignment), "T1=1 T2L=-1 T3=1 T4H=-1 T5=1");
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    // T1, T3 and T5 count; T2L and T4H are disabled and stay at -1.
    EXPECT_EQ(CheckedTerritoryCount(h.fAlignment), 3);
    QTreeWidgetItem* disabled = tree.FindTerritory(h.fAlignment.Territory().Territory(1));
    // Stops the test here on null, since the next lines dereference the node.
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(disabled->background(0).color(), QColor(Qt::white));
  }
}

TEST(ScopeTree, TerritoriesOutsideTheScopeStartUnchecked)
{
  THierarchy h;
  Build(h, sDistricts);
  const TSimpleTerritoryList& all = h.fAlignment.Territory().List();
  TScopeTree tree;
  tree.Fill(h.fAlignment, {all[0], all[1]});
  EXPECT_EQ(Tags(h.fAlignment), "T1=1 T2L=-1 T3=-1 T4H=-1 T5=-1");
  // D2 stays checked though its only territory is unchecked, while D3 is unchecked because its
  // only territory is disabled.
  EXPECT_EQ(Render(tree), "D1+[T1+,T2L-~],D2+[T3-],D3-[T4H-~],Unassigned+[T5-]");
}

TEST(ScopeTree, ChecksPassOverDisabledNodesAndSelectAllSetsEveryTag)
{
  THierarchy h;
  Build(h, sRegions);
  TScopeTree tree;
  int changes = 0;
  // Set before Fill, so the count of 1 after the first click also proves that Fill doesn't report
  // a change.
  tree.fOnChecksChanged = [&] { ++changes; };
  tree.Fill(h.fAlignment, h.fAlignment.Territory().List());
  tree.resize(400, 400);
  tree.show();
  QTreeWidgetItem* r1 = tree.topLevelItem(0);
  // Clicks go to the viewport, which receives an item view's mouse events, so the tree must be
  // sized and shown first.
  const auto click = [&](QTreeWidgetItem* item) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.StateRect(item).center());
  };

  click(r1);
  EXPECT_EQ(Render(tree), "R1-[D1-[T1-,T2L-~],D3-[T4H-~]],Unassigned+[D2+[T3+],Unassigned+[T5+]]");
  EXPECT_EQ(Tags(h.fAlignment), "T1=-1 T2L=-1 T3=1 T4H=-1 T5=1");
  EXPECT_EQ(changes, 1);
  // A disabled territory cannot be checked by itself, nor by its district.
  click(tree.FindTerritory(h.fAlignment.Territory().Territory(1)));
  EXPECT_EQ(changes, 1);
  // Checking D1 reaches down to T1 but not up: R1 stays unchecked.
  click(r1->child(0));
  EXPECT_EQ(Render(tree), "R1-[D1+[T1+,T2L-~],D3-[T4H-~]],Unassigned+[D2+[T3+],Unassigned+[T5+]]");
  EXPECT_EQ(Tags(h.fAlignment), "T1=1 T2L=-1 T3=1 T4H=-1 T5=1");
  click(tree.UnassignedDistrictsNode());
  EXPECT_EQ(Tags(h.fAlignment), "T1=1 T2L=-1 T3=-1 T4H=-1 T5=-1");
  EXPECT_EQ(CheckedTerritoryCount(h.fAlignment), 1);
  EXPECT_EQ(changes, 3);

  tree.SelectAll(false);
  EXPECT_FALSE(ScopeHasTerritories(h.fAlignment));
  EXPECT_EQ(Render(tree), "R1-[D1-[T1-,T2L-~],D3-[T4H-~]],Unassigned-[D2-[T3-],Unassigned-[T5-]]");
  tree.SelectAll(true);
  // Select All tags locked and hidden territories too, leaving their nodes.
  EXPECT_EQ(Tags(h.fAlignment), "T1=1 T2L=1 T3=1 T4H=1 T5=1");
  EXPECT_EQ(Render(tree), "R1+[D1+[T1+,T2L-~],D3+[T4H-~]],Unassigned+[D2+[T3+],Unassigned+[T5+]]");
  for (const TDistrict* district : h.fAlignment.District().List())
    EXPECT_EQ(district->Tag(), 1);
  EXPECT_EQ(h.fAlignment.Region().Region(0)->Tag(), 1);
  // Three effective clicks plus one report for each SelectAll call, however many nodes it changes.
  EXPECT_EQ(changes, 5);
}
