#pragma once
// The field moves of a custom report's two lists, as cases shared by the
// tests of the plain operations and of the wizard's trees.

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <vector>

#include "export/ExportLists.h"

namespace fieldcases {

using TTree = TFieldTree;
constexpr TTree L = TTree::ftInactive;
constexpr TTree R = TTree::ftActive;

enum class TOp { Drop, DoubleClick };

// One move: fields named by their starting place ("R1": second row of the
// right list, "L0": first row of the left one).
struct TMoveCase {
  const char* fName;
  TOp fOp;
  TTree fSource;
  std::vector<int> fSelection;  // in selection order
  TTree fTarget;
  int fTargetRow;  // -1: below the last row
  bool fMoves;
  const char* fLeft;   // the left list afterwards, first rows only
  const char* fRight;  // the whole right list afterwards
};

inline const TMoveCase kCases[] = {
    {"OneDownWithinRightLandsAfter", TOp::Drop, R, {1}, R, 3, true, "L0 L1 L2", "R0 R2 R3 R1 R4"},
    {"OneUpWithinRightLandsBefore", TOp::Drop, R, {3}, R, 1, true, "L0 L1 L2", "R0 R3 R1 R2 R4"},
    {"OneDownOntoLastGoesToTheEnd", TOp::Drop, R, {0}, R, 4, true, "L0 L1 L2", "R1 R2 R3 R4 R0"},
    {"SeveralWithinRightLandBeforeInTopOrder", TOp::Drop, R, {3, 0}, R, 4, true, "L0 L1 L2", "R1 R2 R0 R3 R4"},
    {"FromLeftLandBeforeInTopOrder", TOp::Drop, L, {1, 0}, R, 2, true, "L2", "R0 R1 L0 L1 R2 R3 R4"},
    {"BelowTheLastRowAppendsInTopOrder", TOp::Drop, L, {2, 0}, R, -1, true, "L1", "R0 R1 R2 R3 R4 L0 L2"},
    {"WithinRightBelowTheLastRowAppends", TOp::Drop, R, {2, 1}, R, -1, true, "L0 L1 L2", "R0 R3 R4 R1 R2"},
    {"OntoOwnSelectionOnRightChangesNothing", TOp::Drop, R, {1, 2}, R, 2, false, "L0 L1 L2", "R0 R1 R2 R3 R4"},
    {"OnLeftNodeReverseSelectionOrder", TOp::Drop, R, {3, 1}, L, 1, true, "L0 R1 R3 L1 L2", "R0 R2 R4"},
    {"OnLeftWithoutNodeAppendsInSelectionOrder", TOp::Drop, R, {3, 1}, L, -1, true, "L0 L1 L2", "R0 R2 R4"},
    {"WithinLeftReverseSelectionOrder", TOp::Drop, L, {0, 2}, L, 1, true, "L2 L0 L1", "R0 R1 R2 R3 R4"},
    {"OntoOwnSelectionOnLeftChangesNothing", TOp::Drop, L, {0, 1}, L, 1, false, "L0 L1 L2", "R0 R1 R2 R3 R4"},
    {"DoubleClickRightRemovesFromReport", TOp::DoubleClick, R, {4, 1}, L, 0, true, "L0 L1 L2", "R0 R2 R3"},
    {"DoubleClickLeftAppendsInSelectionOrder", TOp::DoubleClick, L, {2, 0}, R, 0, true, "L1", "R0 R1 R2 R3 R4 L2 L0"},
};

// The starting name of every field ("L0", "R3") by its title.
inline std::map<QString, QString> StartNames(const IReportFields& fields)
{
  std::map<QString, QString> nameOf;
  for (TTree tree : {L, R})
    for (int row = 0; row < fields.Count(tree); ++row)
      nameOf[fields.Title(tree, row)] = QString(tree == L ? "L%1" : "R%1").arg(row);
  return nameOf;
}

// The starting names of the rows of a list.
inline QStringList Names(const IReportFields& fields, TTree tree, const std::map<QString, QString>& nameOf)
{
  QStringList names;
  for (int row = 0; row < fields.Count(tree); ++row)
    names << nameOf.at(fields.Title(tree, row));
  return names;
}

// The lists after the move; chosen: the titles the report writes.
inline void ExpectResult(const TMoveCase& c, const IReportFields& fields, const std::map<QString, QString>& nameOf,
                         bool moved, const QStringList& chosen)
{
  EXPECT_EQ(moved, c.fMoves);
  EXPECT_EQ(Names(fields, R, nameOf).join(' '), QString(c.fRight));
  const QStringList left = Names(fields, L, nameOf);
  // The left list is checked on its first rows (and its last where fields
  // were appended).
  const QString expectedLeft = QString(c.fLeft);
  const QStringList expected = expectedLeft.split(' ');
  if (c.fOp == TOp::Drop && c.fTarget == L && c.fTargetRow < 0) {
    ASSERT_GE(left.size(), 2);
    EXPECT_EQ(left.mid(left.size() - 2).join(' '), QString("R3 R1"));
    EXPECT_EQ(left.mid(0, 3).join(' '), expectedLeft);
  } else if (c.fOp == TOp::DoubleClick && c.fSource == R) {
    EXPECT_EQ(left.mid(left.size() - 2).join(' '), QString("R4 R1"));
    EXPECT_EQ(left.mid(0, 3).join(' '), expectedLeft);
  } else {
    EXPECT_EQ(left.mid(0, expected.size()).join(' '), expectedLeft);
  }
  // The report writes the right list, in its order.
  QStringList chosenNames;
  for (const QString& title : chosen)
    chosenNames << nameOf.at(title);
  EXPECT_EQ(chosenNames, Names(fields, R, nameOf));
}

// Leaves five fields on the right list and both lists freshly filled.
inline void KeepFiveChosen(IReportFields& fields)
{
  while (fields.Count(R) > 5)
    fields.DoubleClick(R, {5});
  fields.Fill();
}

}  // namespace fieldcases
