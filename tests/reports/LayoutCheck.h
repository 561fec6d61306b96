/*
 * Compares the JSON dump of one exported sheet with the report and colour style it was made from,
 * so that tests of different reports share one layout check. What is expected is read from the
 * report at the time of the call, so its columns and totals setting must not change between export
 * and check. Sheet rows and columns count from 1, with the header in row 1 and items from row 2,
 * while the JSON arrays count from 0.
 */
#pragma once
// The layout every report sheet shares, checked on the dump of the sheet
// peer: header, formats, alignment, fills, borders, totals, widths, panes,
// print titles and page setup.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "reports/TableReport.h"
#include "support/ColorStyle.h"
#include "support/Workbook.h"

// The colour is resolved before it is split into channels. RGB 112, 48, 160 becomes 7030A0, the
// uppercase form the dump uses.
inline QString Hex(TColor color)
{
  const TColor c = ResolveColor(color);
  return QString::asprintf("%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
}

// Matches one entry of a cell's "b" array, whose order is left, right, top, bottom.
inline QJsonArray Side(const char* style, TColor color) { return QJsonArray{style, Hex(color)}; }

inline QJsonObject SheetCell(const QJsonObject& sheet, int row, int col)
{
  return sheet["cells"].toArray()[row - 1].toArray()[col - 1].toObject();
}

// n item rows, and the totals row when the report has one; paper is the
// expected paper code.
template <class TReport>
void CheckReportLayout(const TReport& report, const QJsonObject& sheet,
                       const TColorStyle& fStyle, int n, const QString& title, const QString& freeze, int paper)
{
  using namespace reports;
  const auto& chosen = report.Report();
  const int m = int(chosen.size());
  const bool totals = report.TotalsRow();
  // One header row, n items and perhaps a totals row: n = 5 ends at row 6, or at row 7 with
  // totals.
  const int last = n + (totals ? 2 : 1);
  EXPECT_EQ(sheet["title"].toString(), title);
  EXPECT_EQ(sheet["rows"].toInt(), last);
  EXPECT_EQ(sheet["cols"].toInt(), m);
  EXPECT_EQ(sheet["paper"].toInt(), paper);
  EXPECT_EQ(sheet["fitW"].toInt(), 1);
  EXPECT_EQ(sheet["fitH"].toInt(), 0);
  EXPECT_TRUE(sheet["fitToPage"].toBool());
  EXPECT_FALSE(sheet["gridlines"].toBool());
  EXPECT_EQ(sheet["dpi"].toArray(), (QJsonArray{600, 600}));
  // Dropping the dollar signs and comparing only the end also accepts a range with the sheet name
  // in front.
  EXPECT_TRUE(sheet["print_titles"].toString().remove('$').endsWith("1:1")) << sheet["print_titles"].toString().toStdString();
  EXPECT_EQ(sheet["freeze"].toString(), freeze);

  const QJsonArray cells = sheet["cells"].toArray();
  const auto cell = [&](int row, int col) { return cells[row - 1].toArray()[col - 1].toObject(); };
  const QString dotted = Hex(LightenColor(fStyle.TableLineColor(), 0.5));
  const QString list = Hex(fStyle.TableListColor());

  for (int c = 1; c <= m; ++c) {
    const auto* column = chosen[std::size_t(c - 1)];
    const auto kind = column->ColumnType();
    const TKindInfo& info = TReport::Info(kind);
    const bool identity = info.fFlags & kfIdentity;
    SCOPED_TRACE(column->Title().toStdString());
    const QJsonObject head = cell(1, c);
    EXPECT_EQ(head["v"].toString(), column->Title());
    EXPECT_TRUE(head["wrap"].toBool());
    EXPECT_EQ(head["va"].toString(), "center");
    EXPECT_EQ(head["fill"].toString(), Hex(fStyle.TableHeaderColor()));
    EXPECT_EQ(head["fc"].toString(), Hex(fStyle.TableHeaderFontColor()));
    EXPECT_EQ(head["b"].toArray()[2], Side("medium", fStyle.TableLineColor()));
    EXPECT_EQ(head["b"].toArray()[3], Side("medium", fStyle.TableLineColor()));
    // Data columns get their format from the report, as it can differ from column to column. Other
    // kinds take it from the kind table, where null stands for General.
    const QString format = TReport::IsData(kind) ? report.ColumnFormat(*column)
                                                 : QString::fromLatin1(info.fFormat ? info.fFormat : "General");
    for (int r = 1; r <= last; ++r) {
      const QJsonObject o = cell(r, c);
      EXPECT_EQ(o["nf"].toString(), format) << r;
      const QString align = info.fFlags & kfRight ? "right" : (info.fFlags & kfCentred ? "center" : "");
      EXPECT_EQ(o["h"].toString(), align) << r;
      if (r > 1) {
        // Identity columns keep the list colour down through the totals row. The others are white
        // for the items and have no fill in the totals row, which reads as an empty string.
        EXPECT_EQ(o["fill"].toString(), identity ? list : (r <= n + 1 ? "FFFFFF" : QString())) << r;
      }
      const QJsonArray b = o["b"].toArray();
      if (c == 1) {
        EXPECT_EQ(b[0], Side("medium", fStyle.TableLineColor())) << r;
      }
      if (c == m) {
        EXPECT_EQ(b[1], Side("medium", fStyle.TableLineColor())) << r;
      }
      if (r == last) {
        if (totals) {
          EXPECT_EQ(b[2], Side("double", fStyle.TableLineColor()));
        }
        EXPECT_EQ(b[3], Side("medium", fStyle.TableLineColor()));
      }
      // Stops before the last item row, n + 1, whose lower edge meets the totals line or the outer
      // border. Identity cells have no line between rows, which the dump gives as null.
      if (r >= 2 && r <= n) {
        EXPECT_EQ(b[3], identity ? QJsonValue() : QJsonValue(QJsonArray{"dotted", dotted})) << r;
      }
      // Since c counts from 1, chosen[c] is the neighbour on the right, and testing c < m first
      // keeps that index in range. The dotted divider needs a plain column on both sides.
      if (r >= 2 && r <= n + 1 && !identity && c < m &&
          !(TReport::Info(chosen[std::size_t(c)]->ColumnType()).fFlags & kfIdentity)) {
        EXPECT_EQ(b[1], (QJsonArray{"dotted", dotted})) << r;
      }
    }
    // Totals.
    const QJsonObject total = cell(last, c);
    const QString letters = TkvXLSFile::ColumnLetters(c);
    if (totals) {
      // The formula text is compared, not its result: column C with n = 3 expects =sum(C2:C4).
      // With totals on, n has to be at least 1, as an empty item list gets a plain 0 instead.
      if (info.fFlags & kfSummed) {
        EXPECT_EQ(total["v"].toString(), "=sum(" + letters + "2:" + letters + QString::number(n + 1) + ")");
      } else if (kind == TReport::kIDKind) {
        EXPECT_EQ(total["v"].toString(), "Totals:");
      } else {
        EXPECT_TRUE(total["v"].isNull());
      }
    }
    // Widths: autofitted to at least 7.25 characters, except the account counts.
    const QJsonObject widths = sheet["widths"].toObject();
    const QJsonValue width = widths.value(letters);
    if (info.fFlags & kfNoAutofit) {
      EXPECT_FALSE(widths.contains(letters));
    } else {
      // Widths are counted in 1/256 of a character, and 1856 / 256 is 7.25. A column without a
      // stored width reads as 0 and fails.
      EXPECT_GE(width.toDouble(), 1856 / 256.0 - 1e-9);
    }
  }
}
