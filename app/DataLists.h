#pragma once
#include <QStringList>

#include "model/TerritoryDataType.h"

class TSalesForceAlignment;

// The data lists of the thematic, over-and-under, bivariate and chart items,
// with S the number of customer segments (segment 0 unassigned) and N the
// numeric columns.
//
// The full list: the zip-code count, the account count, "Unassigned Segment
// Count", segments 1 to S - 1, the columns. The account list: the same
// without the zip-code count.
QStringList FullDataList(const TSalesForceAlignment& alignment);
QStringList AccountDataList(const TSalesForceAlignment& alignment);

struct TDataChoice {
  TTerritoryDataType fType = tdtZipCount;
  int fIndex = 0;
};

// The full list's item of a territory value, and back.
int FullDataItemOf(TTerritoryDataType type, int index, int segments);
TDataChoice FullDataChoiceAt(int item, int segments);

// The account list's items: all accounts, the segments 0 to S - 1, the
// columns.
struct TAccountDataChoice {
  enum TKind { dkAccounts, dkSegment, dkData } fKind = dkAccounts;
  int fIndex = 0;
};
int AccountDataItemOf(TAccountDataChoice::TKind kind, int index, int segments);
TAccountDataChoice AccountDataChoiceAt(int item, int segments);

class QPixmap;
class TThematicStyle;
// The gallery glyph of a style: 87 x 45 white, its categories as equal
// vertical bands; plain white without categories.
QPixmap ThematicStyleGlyph(const TThematicStyle& style);
