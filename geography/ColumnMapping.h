#pragma once
// The mapping page's logic: the column tree (the columns not mapped yet) and
// the type tree (categories, column types and the columns mapped to each) as
// item models, the categories and types the current mapping allows, the
// capacity of each type and what a drop does. The engine changes only
// through each element's DataType.

#include <QStandardItemModel>
#include <QString>

#include <map>
#include <vector>

#include "geography/DataLoad.h"

// The alignment's vocabulary words the captions use.
struct TMappingWords {
  QString fAccount = QStringLiteral("Account");
  QString fAccountPlural = QStringLiteral("Accounts");
  QString fZipcode = QStringLiteral("Zip Code");
  QString fZipcodePlural = QStringLiteral("Zip Codes");
  QString fRep = QStringLiteral("Sales Rep");
  QString fRepPlural = QStringLiteral("Sales Reps");
  QString fTerritory = QStringLiteral("Territory");
  QString fDistrict = QStringLiteral("District");
  QString fRegion = QStringLiteral("Region");
};

class TColumnMapping {
public:
  // The level of a type-tree node: category 0, type 1, column 2.
  enum TNodeLevel { nlCategory, nlType, nlColumn, nlNone };

  TColumnMapping(TLoadDataEvent& engine, const TMappingWords& words, const QString& shapeTypeID);
  TColumnMapping(const TColumnMapping&) = delete;
  TColumnMapping& operator=(const TColumnMapping&) = delete;

  QStandardItemModel& ColumnTree() { return fColumnTree; }
  QStandardItemModel& TypeTree() { return fTypeTree; }

  // Adds and removes categories and type nodes so that the tree fits the
  // current mapping.
  void BuildTypeTree();
  // One node per element of the engine, in order.
  void BuildColumnTree();
  // After the engine's LoadData: both trees rebuilt, all mapping dropped.
  void Rebuild();

  TNodeLevel Level(const QStandardItem* node) const;
  // Any number for the data-series types, one for the others, none for a
  // node that is not a type node.
  int TypeCapacity(const QStandardItem* node) const;
  // The type node of a type or column node (nullptr otherwise).
  QStandardItem* TargetTypeNode(QStandardItem* node) const;
  QStandardItem* TypeNode(TLoadDataElementType type) const;
  QStandardItem* CategoryNode(TLoadDataCategory category) const;
  TLoadDataElement* ElementOf(const QStandardItem* node) const;
  QString PlainCaption(const QStandardItem* node) const;

  // Whether the dragged nodes (all of the column tree, or all column nodes
  // of the type tree) may fall on the type-tree node.
  bool CanDropOnType(const std::vector<QStandardItem*>& dragged, QStandardItem* target) const;
  // False (nothing changed) when refused.
  bool DropOnType(const std::vector<QStandardItem*>& dragged, QStandardItem* target);
  // Column nodes of the type tree back to the column tree.
  bool CanDropOnColumns(const std::vector<QStandardItem*>& dragged) const;
  bool DropOnColumns(const std::vector<QStandardItem*>& dragged);

  // Test and widget helpers: the column-tree node and the type-tree column
  // node of an element (nullptr when it lies elsewhere).
  QStandardItem* ColumnNode(const TLoadDataElement* element) const;
  QStandardItem* MappedNode(const TLoadDataElement* element) const;

  // Roles of the nodes.
  static constexpr int LevelRole = Qt::UserRole + 1;

private:
  struct TTypeDef {
    QString fCaption;
    TLoadDataElementType fType;
  };
  std::vector<TTypeDef> CategoryTypes(TLoadDataCategory category) const;
  QString CategoryCaption(TLoadDataCategory category) const;
  QStandardItem* NewNode(const QString& caption, TNodeLevel level);
  void AddNodeType(QStandardItem* node, TLoadDataElementType type);
  QStandardItem* AddCategory(TLoadDataCategory category, const std::vector<TTypeDef>& types);
  QStandardItem* AddTypeNode(QStandardItem* category, int row, const TTypeDef& def);
  QStandardItem* AddColumnNode(QStandardItem* typeNode, TLoadDataElement* element);
  void DeleteNode(QStandardItem* node);
  void DeleteCategory(TLoadDataCategory category);
  void UpdateCaption(QStandardItem* typeNode);
  void StreetTwoRule(TLoadDataCategory category, TLoadDataElementType street, TLoadDataElementType street2);
  bool Mapped(TLoadDataElementType type) const;
  void Forget(QStandardItem* node);

  TLoadDataEvent& fEngine;
  TMappingWords fWords;
  QString fShapeTypeID;
  QStandardItemModel fColumnTree;
  QStandardItemModel fTypeTree;
  std::map<const QStandardItem*, QString> fNodeTitle;
  std::map<const QStandardItem*, TLoadDataElementType> fNodeToType;
  std::map<TLoadDataCategory, QStandardItem*> fRootNode;
  std::map<const QStandardItem*, TLoadDataElement*> fNodeElement;
};
