#pragma once
// One column of the territory table: the measure it shows, for segment and
// data columns which segment or data element, its title, its width and
// whether it is shown; a territory's cell text and workbook value; its
// object in the view's "Column Properties".

#include <QString>
#include <cstdint>
#include <functional>

#include "support/Json.h"
#include "views/TableColumnTypes.h"

class TCommandCenter;
class TCustomRep;
class TSalesForceAlignment;
class TTerritory;

// A territory's accounts in the segments whose columns are shown.
using TOnGetTotalVisible = std::function<std::int32_t(TTerritory* xTerritory)>;

// Whole-number text of a count: the value rounded (halves to even), "-" for
// 0, else "#,##0" in the program's number format.
QString CountText(double value);
// "Open" without a person, the name alone when it is the ID (or stands for
// it), else "name (ID)".
QString PersonText(const TCustomRep* person);

class TTerritoryTableColumn : public TTableColumnWidth {
public:
  // Shown, width -1, the title of the kind; a segment or data column takes
  // its width from that segment or element (a bad index raises the list's
  // range error).
  TTerritoryTableColumn(TCommandCenter* xCommandCenter, std::uint8_t xType, std::int32_t xIndex);
  // The same on an alignment the command center need not point at yet (a
  // project being read).
  TTerritoryTableColumn(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment, std::uint8_t xType,
                        std::int32_t xIndex);
  void SetCommandCenter(TCommandCenter* value) { fCommandCenter = value; }
  void SetAlignment(TSalesForceAlignment* value) { fAlignment = value; }

  // kUnknownColumnType marks a column whose stored kind name was unknown.
  std::uint8_t ColumnType() const { return fColumnType; }
  void SetColumnType(std::uint8_t v) { fColumnType = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const QString& Title() const { return fTitle; }
  void SetTitle(const QString& v) { fTitle = v; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { fVisible = v; }
  const TOnGetTotalVisible& OnGetTotalVisible() const { return fOnGetTotalVisible; }
  void SetOnGetTotalVisible(TOnGetTotalVisible v) { fOnGetTotalVisible = std::move(v); }

  // The cell text; a tsNone column raises "No columns should have a type of
  // none".
  QString GetValue(TTerritory* xTerritory) const;
  // The number written to a workbook.
  double GetNumericValue(TTerritory* xTerritory) const;
  // Visibility for tsVisible, the lock for tsLocked, else false.
  bool GetState(const TTerritory* xTerritory) const;
  // A changed visibility or lock through the command center.
  void SetState(TTerritory* xTerritory, bool value) const;

  // One complete object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& xNode);

private:
  TSalesForceAlignment& Alignment() const;
  double AreaInUnit(const TTerritory* xTerritory) const;

  std::uint8_t fColumnType;
  std::int32_t fIndex;
  TCommandCenter* fCommandCenter;
  TSalesForceAlignment* fAlignment;
  QString fTitle;
  TOnGetTotalVisible fOnGetTotalVisible;
  bool fVisible = true;
};
