/*
 * Supplies the common parts of the style dialogs: colour accessors reached through member
 * pointers, a checked style lookup and a sample grid. FillStylePreview writes only texts; the look
 * and alignment of a cell are worked out separately from its column and row.
 */
#include "views/ui/StylePreview.h"

#include <QLocale>
#include <QRandomGenerator>

#include "support/ColorStyle.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "views/TableGrid.h"

namespace {

const char* const kGreek[24] = {"Alpha", "Beta",  "Gamma",  "Delta", "Epsilon", "Zeta",    "Eta",     "Theta",
                                "Iota",  "Kappa", "Lambda", "Mu",    "Nu",      "Xi",      "Omicron", "Pi",
                                "Rho",   "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};

} // namespace

// Keep the entries equal in number to kStyleSwatchCount: a missing one would leave null pointers
// that compile without complaint.
const TStyleSwatchInfo kStyleSwatches[kStyleSwatchCount] = {
    {"Title Font Color:", &TColorStyle::TitleFontColor, &TColorStyle::SetTitleFontColor},
    {"Title Line Color:", &TColorStyle::TitleLineColor, &TColorStyle::SetTitleLineColor},
    {"Table Line Color:", &TColorStyle::TableLineColor, &TColorStyle::SetTableLineColor},
    {"Table Header Color:", &TColorStyle::TableHeaderColor, &TColorStyle::SetTableHeaderColor},
    {"Table Header Font Color:", &TColorStyle::TableHeaderFontColor, &TColorStyle::SetTableHeaderFontColor},
    {"Table List Color:", &TColorStyle::TableListColor, &TColorStyle::SetTableListColor},
    {"Table Highlight Color:", &TColorStyle::TableHighlightColor, &TColorStyle::SetTableHighlightColor},
};

TColorStyle* StyleAt(const TPreferences* preferences, int index)
{
  if (!preferences)
    return nullptr;
  TColorStyleList& list = preferences->ColorStyle();
  // An index of -1 answers nullptr without calling Style().
  return index >= 0 && index < list.Count() ? &list.Style(index) : nullptr;
}

void FillStylePreview(TTableGrid& grid)
{
  grid.BeginUpdate();
  grid.SetSize(25, 25);
  grid.SetFixedRows(0);
  // Grid rows count from 1 and the names from 0: row 1 is Alpha, row 24 Omega.
  for (int r = 1; r <= 24; ++r)
    grid.SetCell(0, r, QString::fromLatin1(kGreek[r - 1]));
  const QLocale locale(QLocale::English, QLocale::UnitedStates);
  for (int c = 1; c <= 24; ++c) {
    // Copies the name from column 0, which must be filled by now; column 3 takes Gamma from row 3.
    grid.SetCell(c, 0, grid.Cell(0, c));
    // The bound is exclusive, so values end at 999. The fixed locale keeps the digits independent
    // of the system's settings.
    for (int r = 1; r <= 24; ++r)
      grid.SetCell(c, r, locale.toString(QRandomGenerator::global()->bounded(1000)));
  }
  grid.EndUpdate();
  grid.AutoSizeColumn(0);
  AutoSizeGridColumns(grid, 1, 24, 1.05, 0, 0);
}

void StylePreviewLook(const TColorStyle& style, int aCol, int aRow, TGridCellLook& look)
{
  // The row is tested before the column, so the corner cell looks like the header.
  if (aRow == 0) {
    look.fBackground = style.TableHeaderColor();
    look.fFontColor = style.TableHeaderFontColor();
    look.fBold = true;
  } else {
    look.fBackground = aCol == 0 ? style.TableListColor() : clWhite;
    look.fFontColor = clBlack;
    look.fBold = false;
  }
}

Qt::Alignment StylePreviewAlignment(int aCol, int aRow)
{
  if (aRow == 0)
    return Qt::AlignCenter;
  return (aCol == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}
