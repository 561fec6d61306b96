#pragma once
// What the dialogs that edit a table colour style share: the seven colours
// with their captions, the chosen style of the preferences' list and the
// preview table.

#include <Qt>

#include "support/Colors.h"

class TColorStyle;
class TPreferences;
class TTableGrid;
struct TGridCellLook;

// A colour of a style: its caption, getter and setter, in the order the
// dialogs show them.
struct TStyleSwatchInfo {
  const char* fLabel;
  TColor (TColorStyle::*fGet)() const;
  void (TColorStyle::*fSet)(TColor);
};
inline constexpr int kStyleSwatchCount = 7;
extern const TStyleSwatchInfo kStyleSwatches[kStyleSwatchCount];

// The style at the index of the preferences' list; nullptr outside it.
TColorStyle* StyleAt(const TPreferences* preferences, int index);

// The preview table: 25 by 25 cells, no fixed rows, the Greek letter names
// down column 0 and along the header row, random whole numbers from 0 to 999
// ("#,##0") elsewhere (new ones each time); column 0 sized to its text, the
// others one common width (factor 1.05).
void FillStylePreview(TTableGrid& grid);

// A preview cell in the style: the header row on the header colour in the
// header font colour, bold; column 0 on the list colour; the others white;
// black text below the header.
void StylePreviewLook(const TColorStyle& style, int aCol, int aRow, TGridCellLook& look);
// The header row centred, column 0 left, the others right.
Qt::Alignment StylePreviewAlignment(int aCol, int aRow);
