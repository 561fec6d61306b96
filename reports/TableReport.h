#pragma once
// The scheme every level table report follows: every column of the level
// (available), the columns written in sheet order (chosen), a report type
// that rebuilds the chosen columns, a sort, a totals row, the sheet layout,
// the file export, the clipboard copy and the JSON form.

#include "support/Json.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/Colors.h"

class TColorStyle;
class TkvFlexCell;
class TkvXLSFile;
class TPreferences;
class TSalesForceAlignment;
class TSegment;

namespace reports {

enum TCustomReportType : std::uint8_t { rtStandard, rtEverything, rtCustom };

const char* ReportTypeName(TCustomReportType type);
bool ReportTypeFromName(const QString& name, TCustomReportType& type);

class TCustomReportColumn {
public:
  TCustomReportColumn(TSalesForceAlignment& aAlignment, std::int32_t aIndex);
  virtual ~TCustomReportColumn() = default;
  TCustomReportColumn(const TCustomReportColumn&) = delete;
  TCustomReportColumn& operator=(const TCustomReportColumn&) = delete;

  const QString& Title() const { return fTitle; }
  void SetTitle(const QString& value) { fTitle = value; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t value) { fIndex = value; }
  // The title as column choosers show it.
  virtual QString FullTitle() const = 0;

protected:
  TSalesForceAlignment& fAlignment;
  QString fTitle;
  std::int32_t fIndex = -1;
};

class TCustomTableReport {
public:
  TCustomTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  virtual ~TCustomTableReport() = default;
  TCustomTableReport(const TCustomTableReport&) = delete;
  TCustomTableReport& operator=(const TCustomTableReport&) = delete;

  TCustomReportType ReportType() const { return fReportType; }
  // Stores the type; unless custom, rebuilds the chosen columns.
  virtual void SetReportType(TCustomReportType value) = 0;
  // Paper, print resolution and fit of the active sheet.
  void SetupPage(TkvXLSFile& xls) const;

protected:
  TSalesForceAlignment& fAlignment;
  const TPreferences* fPreferences;
  TCustomReportType fReportType = rtStandard;
};

// What the scheme needs to know of one column kind of a level.
enum TKindFlag : std::uint32_t {
  kfStandard = 1u << 0,
  kfIdentity = 1u << 1,
  kfSummed = 1u << 2,
  kfRight = 1u << 3,
  kfCentred = 1u << 4,
  kfNoAutofit = 1u << 5,
  kfNumericSort = 1u << 6,  // sorted by a key stored in TagValue
};

// The comparer of a kind that is not sorted by a numeric key.
enum class TSortPattern : std::uint8_t { Numeric, ID, Name, Color, CenterZip, Related };

struct TKindInfo {
  const char* fName;     // the enumeration name written to JSON
  std::uint32_t fFlags;
  const char* fFormat;   // number format; nullptr: none (data columns: the element's)
  TSortPattern fSort;
};

// Ordinal comparison of UTF-16 code units, and the same with ASCII a to z
// folded to upper case; the sign only.
int OrdinalCompare(const QString& a, const QString& b);
int FoldedCompare(const QString& a, const QString& b);
// The sign of a - b, without subtracting; a NaN comes before every number,
// so the order stays strict whatever the keys hold.
inline int NumberCompare(double a, double b)
{
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The format of the Yes/No kinds: 1 Yes, 0 a red No, negative a red ERROR.
inline constexpr char kYesNoFormat[] = "\"Yes\";[RED]\"ERROR\";[RED]\"No\"";
inline constexpr char kDegreesFormat[] = "0.000000;-0.000000;-";
inline constexpr char kDistanceFormat[] = "#,##0.0;-#,##0.0;-";
inline constexpr char kCountFormat[] = "#,##0;-#,##0;-";
inline constexpr char kPercentFormat[] = "#,##0%;-#,##0%;-";

// A geocoding status as the sheets show it: "None", the zip word, "Exact".
QString GeocodeStatusText(const TSalesForceAlignment& alignment, std::uint8_t status);
// The segment title: its name, "Unassigned" for an unnamed segment 0.
QString SegmentTitle(const TSalesForceAlignment& alignment, std::int32_t index);
// The title of a numeric data element.
QString DataTitle(const TSalesForceAlignment& alignment, std::int32_t index);
// Whether the index names a segment / a numeric data element.
bool ValidSegmentIndex(const TSalesForceAlignment& alignment, std::int32_t index);
bool ValidDataIndex(const TSalesForceAlignment& alignment, std::int32_t index);
// FullTitle of the indexed kinds.
QString SegmentFullTitle(const TSalesForceAlignment& alignment, const QString& title);
QString DataFullTitle(const QString& title);
// Area titles and conversions by the geography's unit.
QString AreaTitle(const TSalesForceAlignment& alignment);
double AreaInUnits(const TSalesForceAlignment& alignment, double squareMiles);
double DistanceInUnits(const TSalesForceAlignment& alignment, double miles);
// The colour square: "g" in Webdings in the colour.
void WriteColorCell(TkvFlexCell& cell, TColor color);
// An ID or a name: always a string, never a formula.
void WriteTextCell(TkvFlexCell& cell, const QString& text);
void WriteNumberCell(TkvFlexCell& cell, double value);

// Items lie apart on the heap, so a pass over many waits on memory: the
// lines of the item kPrefetchAhead places on are asked for while this one is
// worked on.
constexpr std::size_t kPrefetchAhead = 8;
template <class Item> void PrefetchItem(const Item* item)
{
  const char* bytes = reinterpret_cast<const char*>(item);
  for (std::size_t offset = 0; offset < sizeof(Item); offset += 64)
    __builtin_prefetch(bytes + offset);
}

// The layout of a filled sheet: one column's description for the framing.
struct TSheetColumn {
  std::uint32_t fFlags = 0;
  QString fFormat;
};
// Applies the per-column ranges (alignment, format, list colour, autofit),
// the header, the borders, the totals line, the frozen panes and the dotted
// grid. lastRow is the last row written (header, items, totals).
void FrameSheet(TkvXLSFile& xls, const TColorStyle& style, const std::vector<TSheetColumn>& columns,
                std::int32_t itemCount, bool totalsRow, std::int32_t freezeColumn);

}  // namespace reports
