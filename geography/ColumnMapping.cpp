/*
 * Keeps two item models in step with the column types set in the load engine: one lists unmapped
 * columns, the other shows categories, their types and the columns mapped to them. A drop is
 * checked against the target's capacity, then a new node is made, the element's DataType is set
 * and the dragged node is deleted. BuildTypeTree then adds or removes categories and types to suit
 * the engine's new classification. Titles, types and elements of nodes live in side maps keyed by
 * node address, so Forget has to run before Qt destroys a node. Rebuild fills both trees and has
 * to follow a reload of the engine's elements.
 */
#include "geography/ColumnMapping.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// The geography whose accounts have no state.
const QString kNoStateShapeType = QStringLiteral("AE00094C4FE2BCA3DD");

// Top to bottom order of the categories in the type tree, whatever order BuildTypeTree adds them
// in.
constexpr TLoadDataCategory kCategoryOrder[] = {dcAccount, dcZipcode, dcSalesReps, dcTerritory, dcDistrict, dcRegion};

// Position of the category in kCategoryOrder, so dcTerritory gives 3. A category missing from the
// array would give 6, one past the last place.
int OrderOf(TLoadDataCategory c)
{
  return int(std::find(std::begin(kCategoryOrder), std::end(kCategoryOrder), c) - std::begin(kCategoryOrder));
}

bool Unlimited(TLoadDataElementType t)
{
  return t == dtAccountData || t == dtAccountTextData || t == dtZipcodeNumericData || t == dtZipcodeTextData;
}

}  // namespace

// Holds a reference to the engine, which must therefore outlive this object, and its own copy of
// the words. Both trees stay empty until one of the build methods is called.
TColumnMapping::TColumnMapping(TLoadDataEvent& engine, const TMappingWords& words, const QString& shapeTypeID)
    : fEngine(engine), fWords(words), fShapeTypeID(shapeTypeID)
{
}

QString TColumnMapping::CategoryCaption(TLoadDataCategory category) const
{
  switch (category) {
  case dcAccount:
    return fWords.fAccountPlural;
  case dcZipcode:
    return fWords.fZipcodePlural;
  case dcSalesReps:
    return fWords.fRepPlural + " and Managers";
  case dcTerritory:
    return fWords.fTerritory;
  case dcDistrict:
    return fWords.fDistrict;
  case dcRegion:
    return fWords.fRegion;
  }
  return {};
}

// The order of the entries matters elsewhere. BuildTypeTree cuts the people list to its first two
// entries, ID and name, and StreetTwoRule inserts at row 3, which is right after Street at index 2
// in both lists that have one. Street 2 itself is left out here because it comes and goes with the
// mapping.
std::vector<TColumnMapping::TTypeDef> TColumnMapping::CategoryTypes(TLoadDataCategory category) const
{
  switch (category) {
  case dcAccount: {
    std::vector<TTypeDef> t = {{"Unique ID", dtAccountID}, {"Name", dtAccountName}, {"Street", dtAccountStreet},
                               {"City", dtAccountCity}};
    if (fShapeTypeID != kNoStateShapeType)
      t.push_back({"State", dtAccountState});
    t.insert(t.end(), {{fWords.fZipcode, dtAccountZipcode},
                       {"Latitude", dtAccountLatitude},
                       {"Longitude", dtAccountLongitude},
                       {"Segment", dtAccountSegment},
                       {fWords.fAccount + " Text Data", dtAccountTextData},
                       {fWords.fAccount + " Numeric Data", dtAccountData}});
    return t;
  }
  case dcZipcode:
    return {{fWords.fZipcode + " ID", dtZipcodeID},
            {fWords.fZipcode + " Numeric Data", dtZipcodeNumericData},
            {fWords.fZipcode + " Text Data", dtZipcodeTextData}};
  case dcSalesReps:
    return {{fWords.fRep + " ID", dtRepID},
            {"Name", dtRepName},
            {"Street", dtRepStreet},
            {"City", dtRepCity},
            {"State", dtRepState},
            {fWords.fZipcode, dtRepZipcode},
            {"Latitude", dtRepLatitude},
            {"Longitude", dtRepLongitude},
            {"Job Title", dtRepJobTitle},
            {"Performance Rating", dtRepPerformanceRating},
            {"Phone Number", dtRepPhoneNumber},
            {"Email", dtRepEmail},
            {"Assigned " + fWords.fTerritory + "/" + fWords.fDistrict + "/" + fWords.fRegion,
             dtRepTerrDistRegAssignment}};
  case dcTerritory:
    return {{fWords.fTerritory + " ID", dtTerritoryID}, {"Name", dtTerritoryName}};
  case dcDistrict:
    return {{fWords.fDistrict + " ID", dtDistrictID}, {"Name", dtDistrictName}};
  case dcRegion:
    return {{fWords.fRegion + " ID", dtRegionID}, {"Name", dtRegionName}};
  }
  return {};
}

// The node belongs to nobody until the caller inserts it in a model. Column nodes in both trees
// can be dragged, while categories refuse drops.
QStandardItem* TColumnMapping::NewNode(const QString& caption, TNodeLevel level)
{
  auto* node = new QStandardItem(caption);
  node->setEditable(false);
  node->setData(int(level), LevelRole);
  node->setDragEnabled(level == nlColumn || level == nlNone);
  node->setDropEnabled(level != nlCategory);
  if (level == nlCategory) {
    QFont bold;
    bold.setBold(true);
    node->setData(bold, Qt::FontRole);
  }
  // The plain caption is kept apart because UpdateCaption overwrites the node's text with a count.
  fNodeTitle.emplace(node, caption);
  return node;
}

void TColumnMapping::AddNodeType(QStandardItem* node, TLoadDataElementType type)
{
  if (!fNodeToType.emplace(node, type).second)
    throw std::logic_error("The node already has a column type");
}

QStandardItem* TColumnMapping::AddTypeNode(QStandardItem* category, int row, const TTypeDef& def)
{
  QStandardItem* node = NewNode(def.fCaption, nlType);
  AddNodeType(node, def.fType);
  category->insertRow(std::clamp(row, 0, category->rowCount()), node);
  return node;
}

// The row is the number of categories present that rank before the new one. With people (2) and
// regions (5) in the tree, adding territories (3) gives row 1.
QStandardItem* TColumnMapping::AddCategory(TLoadDataCategory category, const std::vector<TTypeDef>& types)
{
  QStandardItem* node = NewNode(CategoryCaption(category), nlCategory);
  int row = 0;
  for (const auto& [c, n] : fRootNode)
    if (OrderOf(c) < OrderOf(category))
      ++row;
  fTypeTree.invisibleRootItem()->insertRow(row, node);
  fRootNode[category] = node;
  for (const TTypeDef& def : types)
    AddTypeNode(node, node->rowCount(), def);
  return node;
}

// Gives the new node the type of its type node but leaves the element's own DataType alone, so the
// caller has to set that too.
QStandardItem* TColumnMapping::AddColumnNode(QStandardItem* typeNode, TLoadDataElement* element)
{
  QStandardItem* node = NewNode(element->Name(), nlColumn);
  fNodeElement[node] = element;
  AddNodeType(node, fNodeToType.at(typeNode));
  typeNode->appendRow(node);
  return node;
}

// Clears the node and its descendants from the side maps. A later node may be allocated at the
// same address, and a stale entry would then make AddNodeType throw or leave the old caption in
// fNodeTitle.
void TColumnMapping::Forget(QStandardItem* node)
{
  for (int r = 0; r < node->rowCount(); ++r)
    Forget(node->child(r));
  fNodeTitle.erase(node);
  fNodeToType.erase(node);
  fNodeElement.erase(node);
}

void TColumnMapping::DeleteNode(QStandardItem* node)
{
  // Columns still under a type node that goes away return to the column
  // list unmapped, so no mapping is left without a node.
  if (Level(node) == nlCategory || Level(node) == nlType) {
    std::vector<QStandardItem*> columns;
    // The lambda receives itself as a parameter in order to recurse, so deleting a category also
    // reaches the columns two levels down.
    const auto collect = [&](auto& self, QStandardItem* n) -> void {
      for (int r = 0; r < n->rowCount(); ++r) {
        if (Level(n->child(r)) == nlColumn)
          columns.push_back(n->child(r));
        else
          self(self, n->child(r));
      }
    };
    collect(collect, node);
    for (QStandardItem* c : columns) {
      TLoadDataElement* e = fNodeElement.at(c);
      e->SetDataType(dtNone);
      QStandardItem* back = NewNode(e->Name(), nlNone);
      fNodeElement[back] = e;
      fColumnTree.appendRow(back);
    }
  }
  // The maps are cleared first, since removeRow destroys the node and its children. A top-level
  // item has no parent item, which is why the model's invisible root stands in.
  Forget(node);
  QStandardItem* parent = node->parent() ? node->parent() : node->model()->invisibleRootItem();
  parent->removeRow(node->row());
}

// Does nothing when the category is absent. The root entry goes first, so CategoryNode cannot hand
// out the node once it is destroyed.
void TColumnMapping::DeleteCategory(TLoadDataCategory category)
{
  auto it = fRootNode.find(category);
  if (it == fRootNode.end())
    return;
  QStandardItem* node = it->second;
  fRootNode.erase(it);
  DeleteNode(node);
}

// An item without LevelRole data reads as 0, which is nlCategory, so nodes of both trees have to
// come from NewNode.
TColumnMapping::TNodeLevel TColumnMapping::Level(const QStandardItem* node) const
{
  if (!node)
    return nlNone;
  return TNodeLevel(node->data(LevelRole).toInt());
}

int TColumnMapping::TypeCapacity(const QStandardItem* node) const
{
  if (Level(node) != nlType)
    return 0;
  return Unlimited(fNodeToType.at(node)) ? std::numeric_limits<int>::max() : 1;
}

QStandardItem* TColumnMapping::TargetTypeNode(QStandardItem* node) const
{
  switch (Level(node)) {
  case nlType:
    return node;
  case nlColumn:
    return node->model() == &fTypeTree ? node->parent() : nullptr;
  default:
    return nullptr;
  }
}

QStandardItem* TColumnMapping::CategoryNode(TLoadDataCategory category) const
{
  auto it = fRootNode.find(category);
  return it == fRootNode.end() ? nullptr : it->second;
}

QStandardItem* TColumnMapping::TypeNode(TLoadDataElementType type) const
{
  // Column nodes carry the same type as the type node above them, so the level test is what picks
  // out the type node.
  for (const auto& [node, t] : fNodeToType)
    if (t == type && Level(node) == nlType)
      return const_cast<QStandardItem*>(node);
  return nullptr;
}

TLoadDataElement* TColumnMapping::ElementOf(const QStandardItem* node) const
{
  auto it = fNodeElement.find(node);
  return it == fNodeElement.end() ? nullptr : it->second;
}

QString TColumnMapping::PlainCaption(const QStandardItem* node) const
{
  auto it = fNodeTitle.find(node);
  return it == fNodeTitle.end() ? QString() : it->second;
}

QStandardItem* TColumnMapping::ColumnNode(const TLoadDataElement* element) const
{
  for (int r = 0; r < fColumnTree.rowCount(); ++r)
    if (ElementOf(fColumnTree.item(r)) == element)
      return fColumnTree.item(r);
  return nullptr;
}

QStandardItem* TColumnMapping::MappedNode(const TLoadDataElement* element) const
{
  for (const auto& [node, e] : fNodeElement)
    if (e == element && node->model() == &fTypeTree)
      return const_cast<QStandardItem*>(node);
  return nullptr;
}

// A type node with two columns reads like "Account Text Data (2)" in blue; when the last one
// leaves, the plain caption and the default colour return. It has to be called after the rows have
// changed.
void TColumnMapping::UpdateCaption(QStandardItem* typeNode)
{
  const int n = typeNode->rowCount();
  typeNode->setText(n == 0 ? PlainCaption(typeNode) : PlainCaption(typeNode) + " (" + QString::number(n) + ")");
  if (n == 0)
    typeNode->setData(QVariant(), Qt::ForegroundRole);
  else
    typeNode->setData(QBrush(QColor(Qt::blue)), Qt::ForegroundRole);
}

bool TColumnMapping::Mapped(TLoadDataElementType type) const
{
  return fEngine.TypeToElement().count(type) > 0;
}

// Offers Street 2 while Street is mapped. When Street is emptied but Street 2 still holds a
// column, that column moves up to Street and the emptied Street 2 node stays, as Street is mapped
// again. When neither is mapped, the Street 2 node is deleted.
void TColumnMapping::StreetTwoRule(TLoadDataCategory category, TLoadDataElementType street,
                                   TLoadDataElementType street2)
{
  QStandardItem* cat = CategoryNode(category);
  QStandardItem* streetNode = TypeNode(street);
  if (!cat || !streetNode)
    return;
  QStandardItem* street2Node = TypeNode(street2);
  if (Mapped(street) && !street2Node) {
    AddTypeNode(cat, 3, {"Street 2", street2});
  } else if (!Mapped(street) && Mapped(street2)) {
    if (!street2Node)
      return;
    std::vector<TLoadDataElement*> moved;
    while (street2Node->rowCount() > 0) {
      QStandardItem* c = street2Node->child(0);
      // The element is fetched before Forget drops it from the map and removeRow destroys the
      // node.
      moved.push_back(fNodeElement.at(c));
      Forget(c);
      street2Node->removeRow(0);
    }
    for (TLoadDataElement* e : moved) {
      e->SetDataType(street);
      AddColumnNode(streetNode, e);
    }
    UpdateCaption(streetNode);
    UpdateCaption(street2Node);
  } else if (!Mapped(street) && street2Node) {
    DeleteNode(street2Node);
  }
}

// Runs after each accepted drop and changes only what no longer fits, so categories that remain
// keep their nodes and columns. Mapping person data withdraws the three level categories; account
// and zip code data exclude each other and person data.
void TColumnMapping::BuildTypeTree()
{
  // Region, district, territory.
  for (TLoadDataCategory c : {dcRegion, dcDistrict, dcTerritory}) {
    if (fEngine.IsRepData())
      DeleteCategory(c);
    else if (!CategoryNode(c))
      AddCategory(c, CategoryTypes(c));
  }
  // People: always offered, at least with ID and name.
  {
    const bool possible = fEngine.PossibleRepData();
    std::vector<TTypeDef> all = CategoryTypes(dcSalesReps);
    QStandardItem* cat = CategoryNode(dcSalesReps);
    if (!cat) {
      if (!possible)
        all.resize(2);
      AddCategory(dcSalesReps, all);
    } else if (!possible) {
      // Rows go from the bottom up until ID and name are left, and DeleteNode returns columns
      // found under them to the column list.
      while (cat->rowCount() > 2)
        DeleteNode(cat->child(cat->rowCount() - 1));
    } else if (cat->rowCount() == 2) {
      for (std::size_t i = 2; i < all.size(); ++i)
        AddTypeNode(cat, cat->rowCount(), all[i]);
    } else {
      StreetTwoRule(dcSalesReps, dtRepStreet, dtRepStreet2);
    }
  }
  // Zip codes.
  if (fEngine.PossibleZipcodeData()) {
    if (!CategoryNode(dcZipcode))
      AddCategory(dcZipcode, CategoryTypes(dcZipcode));
  } else {
    DeleteCategory(dcZipcode);
  }
  // Accounts.
  if (fEngine.PossibleAccountData()) {
    if (!CategoryNode(dcAccount))
      AddCategory(dcAccount, CategoryTypes(dcAccount));
    else
      StreetTwoRule(dcAccount, dtAccountStreet, dtAccountStreet2);
  } else {
    DeleteCategory(dcAccount);
  }
}

// Makes a node for each element whatever its type, so it suits the state right after LoadData,
// before columns are mapped.
void TColumnMapping::BuildColumnTree()
{
  for (int r = 0; r < fColumnTree.rowCount(); ++r)
    Forget(fColumnTree.item(r));
  fColumnTree.clear();
  for (const auto& e : fEngine.Elements()) {
    QStandardItem* node = NewNode(e->Name(), nlNone);
    fNodeElement[node] = e.get();
    fColumnTree.appendRow(node);
  }
}

void TColumnMapping::Rebuild()
{
  BuildColumnTree();
  for (int r = 0; r < fTypeTree.rowCount(); ++r)
    Forget(fTypeTree.item(r));
  fTypeTree.clear();
  // The root entries would point at nodes destroyed by clear, and BuildTypeTree would take those
  // categories as present.
  fRootNode.clear();
  BuildTypeTree();
}

// Refuses the drop as a whole if one node fails: the dragged nodes must come from the same tree
// and carry an element. A single-value type that already holds a column has room 1 against 1 + 1,
// so it must be emptied before another column fits.
bool TColumnMapping::CanDropOnType(const std::vector<QStandardItem*>& dragged, QStandardItem* target) const
{
  QStandardItem* typeNode = TargetTypeNode(target);
  if (!typeNode || dragged.empty())
    return false;
  const bool fromTypeTree = dragged.front()->model() == &fTypeTree;
  for (QStandardItem* d : dragged) {
    if ((d->model() == &fTypeTree) != fromTypeTree || !ElementOf(d))
      return false;
    if (fromTypeTree && Level(target) == nlColumn && target->parent() == d->parent())
      return false;  // onto itself or a sibling column
  }
  // Widened to 64 bits because an unlimited type reports the largest int as its capacity.
  const long long room = TypeCapacity(typeNode);
  return room >= (long long)typeNode->rowCount() + (long long)dragged.size();
}

bool TColumnMapping::DropOnType(const std::vector<QStandardItem*>& dragged, QStandardItem* target)
{
  if (!CanDropOnType(dragged, target))
    return false;
  QStandardItem* typeNode = TargetTypeNode(target);
  const TLoadDataElementType type = fNodeToType.at(typeNode);
  std::vector<QStandardItem*> sources;
  for (QStandardItem* d : dragged) {
    TLoadDataElement* e = fNodeElement.at(d);
    // The old type node is remembered now, since the dragged node is destroyed a few lines below
    // and the caption of its former parent must still be corrected.
    QStandardItem* source = d->model() == &fTypeTree ? d->parent() : nullptr;
    AddColumnNode(typeNode, e);
    e->SetDataType(type);
    DeleteNode(d);
    if (source && source != typeNode && std::find(sources.begin(), sources.end(), source) == sources.end())
      sources.push_back(source);
  }
  UpdateCaption(typeNode);
  for (QStandardItem* s : sources)
    UpdateCaption(s);
  // Comes last because it may delete type nodes, and typeNode and the sources are used up to here.
  BuildTypeTree();
  return true;
}

bool TColumnMapping::CanDropOnColumns(const std::vector<QStandardItem*>& dragged) const
{
  if (dragged.empty())
    return false;
  return std::all_of(dragged.begin(), dragged.end(), [this](QStandardItem* d) {
    return d->model() == &fTypeTree && Level(d) == nlColumn && ElementOf(d);
  });
}

// The reverse of DropOnType: columns go to the end of the column list, not to their former place,
// and their elements return to dtNone. Captions are updated before BuildTypeTree, which may delete
// the emptied type nodes.
bool TColumnMapping::DropOnColumns(const std::vector<QStandardItem*>& dragged)
{
  if (!CanDropOnColumns(dragged))
    return false;
  std::vector<QStandardItem*> sources;
  for (QStandardItem* d : dragged) {
    TLoadDataElement* e = fNodeElement.at(d);
    QStandardItem* source = d->parent();
    QStandardItem* node = NewNode(e->Name(), nlNone);
    fNodeElement[node] = e;
    fColumnTree.appendRow(node);
    e->SetDataType(dtNone);
    DeleteNode(d);
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
      sources.push_back(source);
  }
  for (QStandardItem* s : sources)
    UpdateCaption(s);
  BuildTypeTree();
  return true;
}
