#pragma once
// The level report of the table scheme, shared by the territory, district and
// region reports: a level supplies its kinds (TLevel) and its cells, keys and
// related objects (the virtual hooks).

#include "reports/TableReport.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include "support/Parallel.h"

#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/Links.h"
#include "support/Workbook.h"

namespace reports {

// A column of a level: its kind besides the base's title and index.
template <class TKind> class TLevelColumn : public TCustomReportColumn {
public:
  TLevelColumn(TSalesForceAlignment& aAlignment, TKind aColumnType, std::int32_t aIndex)
      : TCustomReportColumn(aAlignment, aIndex), fColumnType(aColumnType)
  {
  }
  TKind ColumnType() const { return fColumnType; }

protected:
  TKind fColumnType;
};

// Sorts items by an optional text key: items without it come first, two
// without it by ordinal ID; keys compared folded or ordinal, equal keys by
// the folded ID unless tieBreak is off. direction -1 reverses every result.
template <class TItem, class Key>
void SortByOptionalKey(std::vector<TItem*>& items, Key key, bool folded, bool tieBreak, int direction)
{
  struct TKeyed {
    TItem* fItem;
    bool fHas;
    QString fKey;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(items.size());
  for (TItem* item : items) {
    std::optional<QString> k = key(item);
    keyed.push_back({item, k.has_value(), k.value_or(QString())});
  }
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    int c;
    if (a.fHas && b.fHas) {
      c = folded ? FoldedCompare(a.fKey, b.fKey) : OrdinalCompare(a.fKey, b.fKey);
      if (c == 0 && tieBreak)
        c = FoldedCompare(a.fItem->ID(), b.fItem->ID());
    } else if (a.fHas || b.fHas) {
      c = a.fHas ? 1 : -1;
    } else {
      c = OrdinalCompare(a.fItem->ID(), b.fItem->ID());
    }
    return direction * c < 0;
  });
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i] = keyed[i].fItem;
}

// The unstable sorts of the levels that compare their keys directly; every
// result is multiplied by the direction, and ties go to the folded IDs where
// a rule asks for them.
template <class TItem> class TItemSort {
public:
  TItemSort(std::vector<TItem*>& items, int direction) : fItems(items), fDirection(direction) {}
  template <class Compare> void By(Compare compare)
  {
    std::sort(fItems.begin(), fItems.end(),
              [&](const TItem* a, const TItem* b) { return fDirection * compare(a, b) < 0; });
  }
  void ByID()
  {
    By([](const TItem* a, const TItem* b) { return OrdinalCompare(a->ID(), b->ID()); });
  }
  // Ordinal texts, equal ones by the folded IDs.
  template <class Key> void ByText(Key key)
  {
    By([&](const TItem* a, const TItem* b) {
      const int c = OrdinalCompare(key(a), key(b));
      return c != 0 ? c : FoldedCompare(a->ID(), b->ID());
    });
  }
  template <class Key> void ByNumber(Key key, bool tieByID)
  {
    By([&](const TItem* a, const TItem* b) {
      const int c = NumberCompare(key(a), key(b));
      return c != 0 || !tieByID ? c : FoldedCompare(a->ID(), b->ID());
    });
  }

private:
  std::vector<TItem*>& fItems;
  int fDirection;
};

// TLevel provides: Item, Kind, Column, kKinds (TKindInfo per kind, in
// enumeration order), kAvailable (the available order of the fixed kinds,
// with the segment, data and text kinds standing for their blocks), kID,
// kName and, for a level with segment, data or text columns, kSegment, kData
// and kText; kNoTotalsRow for a level that never has a totals row.
template <class TLevel> class TLevelTableReport : public TCustomTableReport {
public:
  using TItem = typename TLevel::Item;
  using TKind = typename TLevel::Kind;
  using TColumn = typename TLevel::Column;
  using TItemList = std::vector<TItem*>;

  TLevelTableReport(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
      : TCustomTableReport(aAlignment, aPreferences)
  {
  }

  const std::vector<std::unique_ptr<TColumn>>& ColumnList() const { return fColumnList; }
  const std::vector<TColumn*>& Report() const { return fReportColumnList; }
  std::int32_t SortIndex() const { return fSortIndex; }
  void SetSortIndex(std::int32_t v) { fSortIndex = v; }
  TKind SortType() const { return fSortType; }
  void SetSortType(TKind v) { fSortType = v; }
  bool SortAscending() const { return fSortAscending; }
  void SetSortAscending(bool v) { fSortAscending = v; }
  bool TotalsRow() const { return fTotalsRow; }
  static constexpr TKind kIDKind = TLevel::kID, kNameKind = TLevel::kName;
  static constexpr bool kHasData = requires { TLevel::kData; };
  static constexpr bool kHasTotals = !requires { TLevel::kNoTotalsRow; };

  void SetTotalsRow(bool v)
    requires kHasTotals
  {
    fTotalsRow = v;
  }
  static bool IsData(TKind kind)
  {
    if constexpr (kHasData)
      return kind == TLevel::kData;
    else
      return false;
  }
  static constexpr bool kHasSegments = requires { TLevel::kSegment; };
  static constexpr bool kHasText = requires { TLevel::kText; };
  static bool IsText(TKind kind)
  {
    if constexpr (kHasText)
      return kind == TLevel::kText;
    else
      return false;
  }
  static bool IsSegment(TKind kind)
  {
    if constexpr (kHasSegments)
      return kind == TLevel::kSegment;
    else
      return false;
  }
  static bool IsIndexed(TKind kind) { return IsSegment(kind) || IsData(kind) || IsText(kind); }
  static const TKindInfo& Info(TKind kind) { return TLevel::kKinds[std::size_t(kind)]; }
  static bool KindFromName(const QString& name, TKind& kind)
  {
    for (std::size_t k = 0; k < std::size(TLevel::kKinds); ++k)
      if (name == QLatin1String(TLevel::kKinds[k].fName)) {
        kind = TKind(k);
        return true;
      }
    return false;
  }

  void SetReportType(TCustomReportType value) override
  {
    fReportType = value;
    if (value == rtCustom)
      return;
    fReportColumnList.clear();
    const TSegmentList& segments = fAlignment.Account().Segment();
    for (const auto& column : fColumnList) {
      const TKind kind = column->ColumnType();
      if (value == rtStandard && !(Info(kind).fFlags & kfStandard))
        continue;
      if (Filtered(kind))
        continue;
      if (IsSegment(kind) && column->Index() == 0 && segments.Count() > 0 &&
          segments.GetSegment(0)->Count() == 0)
        continue;
      if (IsData(kind)) {
        const TDataDefinitionElement* element = DataElement(*column);
        if (element && !element->IncludeInReport())
          continue;
      }
      fReportColumnList.push_back(column.get());
    }
  }

  // The number format of a column's cells; empty for none.
  QString ColumnFormat(const TColumn& column) const
  {
    if (IsData(column.ColumnType())) {
      const TDataDefinitionElement* element = DataElement(column);
      return element ? element->ExcelMask() : QString();
    }
    const char* format = Info(column.ColumnType()).fFormat;
    return format ? QString::fromLatin1(format) : QString();
  }

  TColumn* GetColumn(TKind xType, std::int32_t xIndex) const
  {
    for (const auto& column : fColumnList)
      if (column->ColumnType() == xType && (!IsIndexed(xType) || column->Index() == xIndex))
        return column.get();
    return nullptr;
  }

  void AddToReport(TColumn* column, std::int32_t aIndex)
  {
    if (std::find(fReportColumnList.begin(), fReportColumnList.end(), column) != fReportColumnList.end())
      return;
    if (aIndex == -1)
      fReportColumnList.push_back(column);
    else if (aIndex >= 0 && aIndex < std::int32_t(fReportColumnList.size()))
      fReportColumnList.insert(fReportColumnList.begin() + aIndex, column);
  }

  // Empties the chosen columns.
  void ClearReport() { fReportColumnList.clear(); }

  void RemoveFromReport(TColumn* column)
  {
    const auto it = std::find(fReportColumnList.begin(), fReportColumnList.end(), column);
    if (it != fReportColumnList.end())
      fReportColumnList.erase(it);
  }

  void ConfigureNumericData(const std::vector<std::int32_t>& xDataConfiguration)
    requires kHasData
  {
    Reconfigure(TLevel::kData, xDataConfiguration);
  }

  void AddSegment(TSegment* xSegment)
    requires kHasSegments
  {
    fColumnList.push_back(NewColumn(TLevel::kSegment, xSegment->Index()));
  }

  void DeleteSegment(TSegment* xSegment)
    requires kHasSegments
  {
    const std::int32_t index = xSegment->Index();
    for (std::size_t i = fReportColumnList.size(); i-- > 0;)
      if (fReportColumnList[i]->ColumnType() == TLevel::kSegment && fReportColumnList[i]->Index() == index) {
        fReportColumnList.erase(fReportColumnList.begin() + std::ptrdiff_t(i));
        break;
      }
    for (std::size_t i = fColumnList.size(); i-- > 0;) {
      TColumn& column = *fColumnList[i];
      if (column.ColumnType() != TLevel::kSegment)
        continue;
      if (column.Index() == index) {
        // A chosen column of the same index beyond the first goes too.
        RemoveFromReport(&column);
        fColumnList.erase(fColumnList.begin() + std::ptrdiff_t(i));
      } else if (column.Index() > index) {
        column.SetIndex(column.Index() - 1);
      }
    }
    if (fSortType == TLevel::kSegment) {
      if (fSortIndex == index)
        fSortType = TLevel::kID;
      else if (fSortIndex > index)
        --fSortIndex;
    }
  }

  void ExchangeSegments(std::int32_t s1, std::int32_t s2)
    requires kHasSegments
  {
    for (const auto& column : fColumnList)
      if (column->ColumnType() == TLevel::kSegment) {
        if (column->Index() == s1)
          column->SetIndex(s2);
        else if (column->Index() == s2)
          column->SetIndex(s1);
      }
    if (fSortType == TLevel::kSegment) {
      if (fSortIndex == s1)
        fSortIndex = s2;
      else if (fSortIndex == s2)
        fSortIndex = s1;
    }
  }

  void Update()
  {
    if constexpr (kHasSegments)
      for (std::int32_t i = 0; i < fAlignment.Account().Segment().Count(); ++i)
        if (!GetColumn(TLevel::kSegment, i))
          fColumnList.push_back(NewColumn(TLevel::kSegment, i));
    if constexpr (kHasData)
      for (std::int32_t i = 0; i < DataFieldCount(); ++i)
        if (!GetColumn(TLevel::kData, i))
          fColumnList.push_back(NewColumn(TLevel::kData, i));
    if constexpr (kHasText)
      for (std::int32_t i = 0; i < TextFieldCount(); ++i)
        if (!GetColumn(TLevel::kText, i))
          fColumnList.push_back(NewColumn(TLevel::kText, i));
    SetReportType(fReportType);
  }

  // Follows a new configuration of the level's text fields: one entry per
  // field of the new order, holding its former position or -1.
  void ConfigureTextData(const std::vector<std::int32_t>& xDataConfiguration)
  {
    if constexpr (kHasText)
      Reconfigure(TLevel::kText, xDataConfiguration);
  }

  void UpdateBaseGeography()
  {
    for (const auto& column : fColumnList) {
      const std::optional<QString> title = WordedTitle(column->ColumnType());
      if (title)
        column->SetTitle(*title);
    }
  }

  // The items in the report's order: the given ones, every item of the level
  // for nullptr.
  TItemList SortedItems(const TItemList* aList)
  {
    const TShared shared(*this);
    TItemList items = aList ? *aList : AllItems();
    FilterItems(items);
    TKind kind = fSortType;
    if (IsIndexed(kind) && !ValidSortIndex(kind, fSortIndex))
      kind = TLevel::kID;
    const TKindInfo& info = Info(kind);
    const int direction = fSortAscending ? 1 : -1;
    if (SortOwn(items, kind, direction))
      return items;
    if (info.fFlags & kfNumericSort) {
      for (TItem* item : items)
        item->SetTagValue(NumericKey(kind, fSortIndex, item));
      std::stable_sort(items.begin(), items.end(), [&](const TItem* a, const TItem* b) {
        int c = NumberCompare(a->TagValue(), b->TagValue());
        if (c == 0)
          c = OrdinalCompare(a->ID(), b->ID());
        return direction * c < 0;
      });
      return items;
    }
    switch (info.fSort) {
    case TSortPattern::Color:
      if constexpr (requires(TItem* i) { i->Color(); }) {
      std::vector<std::pair<TItem*, double>> keyed;
      keyed.reserve(items.size());
      for (TItem* item : items) {
        double h, s, l;
        ColorToHSL(item->Color(), h, s, l);
        keyed.emplace_back(item, l);
      }
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return direction * NumberCompare(a.second, b.second) < 0;
      });
      for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].first;
      return items;
      }
      break;
    case TSortPattern::Name:
      return SortBy(items, direction, [](const TItem* a, const TItem* b) {
        const int c = OrdinalCompare(a->Name(), b->Name());
        return c != 0 ? c : OrdinalCompare(a->ID(), b->ID());
      });
    case TSortPattern::CenterZip:
    case TSortPattern::Related: {
      const bool related = info.fSort == TSortPattern::Related;
      // A plain flag beside the key rather than std::optional: g++ 12 warns
      // of an uninitialised QString when moving optionals inside the sort.
      struct TKeyed {
        TItem* fItem;
        bool fHasKey;
        QString fKey;
      };
      std::vector<TKeyed> keyed;
      keyed.reserve(items.size());
      for (TItem* item : items) {
        std::optional<QString> key = RelatedKey(kind, item);
        keyed.push_back({item, key.has_value(), key ? std::move(*key) : QString()});
      }
      std::stable_sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
        int c;
        if (a.fHasKey && b.fHasKey) {
          c = OrdinalCompare(a.fKey, b.fKey);
          if (c == 0)
            c = related ? FoldedCompare(a.fItem->ID(), b.fItem->ID()) : OrdinalCompare(a.fItem->ID(), b.fItem->ID());
        } else if (a.fHasKey || b.fHasKey) {
          c = a.fHasKey ? 1 : -1;
        } else {
          c = OrdinalCompare(a.fItem->ID(), b.fItem->ID());
        }
        return direction * c < 0;
      });
      for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].fItem;
      return items;
    }
    case TSortPattern::ID:
    case TSortPattern::Numeric:
      break;
    }
    return SortBy(items, direction,
                  [](const TItem* a, const TItem* b) { return OrdinalCompare(a->ID(), b->ID()); });
  }

  // Fills the workbook's active sheet with the items (every item of the
  // level for nullptr).
  void DoExport(TkvXLSFile& xls, const TColorStyle& aStyle, const TItemList* aList,
                std::int32_t aMinimumRows = 0)
  {
    SetupPage(xls);
    const TShared shared(*this);
    const TItemList items = SortedItems(aList);
    const std::int32_t count = std::int32_t(items.size());
    // The table is drawn with at least the minimum rows; those after the
    // last item stay empty but framed.
    const std::int32_t n = std::max(count, aMinimumRows);
    if (!fReportColumnList.empty())
      xls.ReserveCells(n + (fTotalsRow ? 2 : 1), std::int32_t(fReportColumnList.size()));
    std::vector<TSheetColumn> framing;
    framing.reserve(fReportColumnList.size());
    std::int32_t c = 0;
    for (TColumn* column : fReportColumnList) {
      ++c;
      const TKind kind = column->ColumnType();
      TkvFlexCell& cell = xls.Cell();
      WriteTextCell(cell.GetCell(1, c), column->Title());
      BeforeColumn(*column, items);
      if (ParallelFill()) {
        // Chunks of rows on the workers, each with a cell cursor of its own;
        // the rows have their room already.
        par::parallel_for(par::blocked_range<std::int32_t>(0, count, 2048), [&](const auto& range) {
          TkvFlexCell rowCell(xls);
          for (std::int32_t r = range.begin(); r != range.end(); ++r) {
            if (std::size_t(r) + kPrefetchAhead < std::size_t(range.end()))
              PrefetchItem(items[std::size_t(r) + kPrefetchAhead]);
            FillCell(*column, rowCell.GetCell(r + 2, c), items[std::size_t(r)]);
          }
        });
      } else {
        for (std::int32_t r = 0; r < count; ++r)
          FillCell(*column, cell.GetCell(r + 2, c), items[std::size_t(r)]);
      }
      if (fTotalsRow) {
        if ((Info(kind).fFlags & kfSummed) && n == 0) {
          // No rows: "=sum(C2:C1)" would take in the title and the cell itself.
          cell.GetCell(n + 2, c).SetValue(TCellValue(0.0));
        } else if (Info(kind).fFlags & kfSummed) {
          const QString letters = TkvXLSFile::ColumnLetters(c);
          cell.GetCell(n + 2, c).SetFormula("=sum(" + letters + "2:" + letters + QString::number(n + 1) + ")");
        } else if (kind == TLevel::kID) {
          WriteTextCell(cell.GetCell(n + 2, c), QStringLiteral("Totals:"));
        }
      }
      TSheetColumn sheetColumn;
      sheetColumn.fFlags = Info(kind).fFlags;
      sheetColumn.fFormat = ColumnFormat(*column);
      framing.push_back(sheetColumn);
      ConditionalFormat(xls, kind, c, n + (fTotalsRow ? 2 : 1));
    }
    std::int32_t freeze = 1;
    const TKind anchor = GetColumn(TLevel::kName, -1) ? TLevel::kName : TLevel::kID;
    if (TColumn* anchorColumn = GetColumn(anchor, -1)) {
      const auto it = std::find(fReportColumnList.begin(), fReportColumnList.end(), anchorColumn);
      const std::int32_t p =
          it == fReportColumnList.end() ? -1 : std::int32_t(it - fReportColumnList.begin());
      freeze = p + 2;
    }
    FrameSheet(xls, aStyle, framing, n, fTotalsRow, freeze);
  }

  // A new workbook filled, its sheet named after the level and saved under
  // the file name once the file is free; false when the user cancelled.
  bool DoExport(const QString& aFileName, const TColorStyle& aStyle, const TItemList* aList,
                std::int32_t aMinimumRows = 0)
  {
    TkvXLSFile xls(1, true);
    DoExport(xls, aStyle, aList, aMinimumRows);
    xls.SetSheetName(MakeSheetName(SheetPlural(), nullptr));
    if (!EnsureFileClosed(aFileName))
      return false;
    xls.Save(aFileName);
    return true;
  }

  void CopyReport(const TColorStyle& aStyle, const TItemList* aList)
  {
    TkvXLSFile xls(1, true);
    DoExport(xls, aStyle, aList);
    xls.CopyToClipboard();
  }

  void WriteProperties(TJsonWriter& writer) const
  {
    writer.StartObject();
    writer.Key("Report Type");
    writer.String(QString::fromLatin1(ReportTypeName(fReportType)));
    writer.Key("Sort Type");
    writer.String(QString::fromLatin1(Info(fSortType).fName));
    writer.Key("Sort Index");
    writer.Int(fSortIndex);
    writer.Key("Sort Ascending");
    writer.Bool(fSortAscending);
    if constexpr (kHasTotals) {
      writer.Key("Totals Row");
      writer.Bool(fTotalsRow);
    }
    writer.Key("Columns");
    writer.StartArray();
    for (const auto& column : fColumnList)
      WriteColumn(writer, *column);
    writer.EndArray();
    writer.Key("Report");
    writer.StartArray();
    for (const TColumn* column : fReportColumnList)
      WriteColumn(writer, *column);
    writer.EndArray();
    writer.EndObject();
  }

  // Replaces the settings and both lists. Nothing here fails: unknown names,
  // missing members and members of another type are skipped or defaulted,
  // and a segment or data column whose index names nothing is left out.
  void ReadProperties(const TJsonValue& xNode)
  {
    fReportType = rtStandard;
    TCustomReportType type;
    if (const TJsonValue* v = JsonMember(xNode, "Report Type"); v && v->IsString() &&
        ReportTypeFromName(JsonValueAsString(*v), type))
      fReportType = type;
    TKind kind;
    if (const TJsonValue* v = JsonMember(xNode, "Sort Type"); v && v->IsString() &&
        KindFromName(JsonValueAsString(*v), kind))
      fSortType = kind;
    if (const TJsonValue* v = JsonMember(xNode, "Sort Index"); v && v->IsInt())
      fSortIndex = v->GetInt();
    const TJsonValue* ascending = JsonMember(xNode, "Sort Ascending");
    fSortAscending = ascending && ascending->IsBool() && ascending->GetBool();
    const TJsonValue* totals = JsonMember(xNode, "Totals Row");
    fTotalsRow = kHasTotals && totals && totals->IsBool() && totals->GetBool();
    fReportColumnList.clear();
    fColumnList.clear();
    ReadColumns(JsonReadArray(xNode, "Columns"), [&](TKind k, std::int32_t index) {
      fColumnList.push_back(NewColumn(k, index));
    });
    AfterReadColumns();
    ReadColumns(JsonReadArray(xNode, "Report"), [&](TKind k, std::int32_t index) {
      if (TColumn* column = GetColumn(k, index))
        fReportColumnList.push_back(column);
    });
  }

protected:
  // The available columns of a fresh report, the standard ones chosen.
  void CreateColumns()
  {
    for (TKind kind : TLevel::kAvailable) {
      if (IsSegment(kind)) {
        for (std::int32_t i = 0; i < fAlignment.Account().Segment().Count(); ++i)
          fColumnList.push_back(NewColumn(kind, i));
      } else if (IsData(kind)) {
        for (std::int32_t i = 0; i < DataFieldCount(); ++i)
          fColumnList.push_back(NewColumn(kind, i));
      } else if (IsText(kind)) {
        for (std::int32_t i = 0; i < TextFieldCount(); ++i)
          fColumnList.push_back(NewColumn(kind, i));
      } else {
        fColumnList.push_back(NewColumn(kind, -1));
      }
    }
    SetReportType(rtStandard);
  }

  // A new column; raises the list's range error for an indexed kind whose
  // index names nothing.
  virtual std::unique_ptr<TColumn> NewColumn(TKind kind, std::int32_t index) = 0;
  // Kinds the level's filters take out of a rebuilt chosen list.
  virtual bool Filtered(TKind kind) const = 0;
  virtual TItemList AllItems() const = 0;
  virtual QString SheetPlural() const = 0;
  // The title of a level-worded kind from the current words; none for others.
  virtual std::optional<QString> WordedTitle(TKind kind) const = 0;
  virtual void FillCell(TColumn& column, TkvFlexCell& cell, TItem* item) = 0;
  virtual double NumericKey(TKind kind, std::int32_t index, TItem* item) = 0;
  // The key of the centre zip code or of a related object; none when missing.
  virtual std::optional<QString> RelatedKey(TKind kind, TItem* item) = 0;
  virtual void ConditionalFormat(TkvXLSFile&, TKind, std::int32_t /*column*/, std::int32_t /*lastRow*/) {}
  // The number of the level's text fields, and a text column's title.
  virtual std::int32_t TextFieldCount() const { return 0; }
  // The number of data columns a complete report has.
  virtual std::int32_t DataFieldCount() const { return fAlignment.DataDefinition().NumericCount(); }
  // Runs after the available columns were read, before the chosen ones.
  virtual void AfterReadColumns() {}
  virtual QString TextTitle(std::int32_t /*index*/) const { return QString(); }
  // The numeric element a data column shows; nullptr when it names none.
  virtual const TDataDefinitionElement* DataElement(const TColumn& column) const
  {
    return ValidDataIndex(fAlignment, column.Index()) ? fAlignment.DataDefinition().GetData(column.Index())
                                                      : nullptr;
  }
  // Whether an indexed column's index, or the sort index of an indexed
  // kind, names a segment, element or text field.
  virtual bool ValidColumnIndex(TKind kind, std::int32_t index) const
  {
    if (IsSegment(kind))
      return ValidSegmentIndex(fAlignment, index);
    if (IsData(kind))
      return ValidDataIndex(fAlignment, index);
    return index >= 0 && index < TextFieldCount();
  }
  virtual bool ValidSortIndex(TKind kind, std::int32_t index) const { return ValidColumnIndex(kind, index); }
  // Takes out the items the report does not list, before the sort.
  virtual void FilterItems(TItemList& /*items*/) const {}
  // A level that sorts by comparers of its own sorts here and says so.
  virtual bool SortOwn(TItemList& /*items*/, TKind /*kind*/, int /*direction*/) { return false; }
  // Runs before a column's cells are written, on the sorted items.
  virtual void BeforeColumn(const TColumn& /*column*/, const TItemList& /*items*/) {}
  // Whether FillCell only reads the model, item by item, so that rows may be
  // filled on several threads at once.
  virtual bool ParallelFill() const { return false; }
  // The position of a value in a reconfiguration; -1 when it is gone.
  static std::int32_t ConfigPosition(const std::vector<std::int32_t>& configuration, std::int32_t value)
  {
    const auto it = std::find(configuration.begin(), configuration.end(), value);
    return it == configuration.end() ? -1 : std::int32_t(it - configuration.begin());
  }

  // Chosen columns of removed entries leave, available ones are deleted, the
  // others renumbered and retitled, new entries appended, a sort remapped.
  void Reconfigure(TKind indexedKind, const std::vector<std::int32_t>& xDataConfiguration)
  {
    const auto position = [&](std::int32_t v) { return ConfigPosition(xDataConfiguration, v); };
    for (std::size_t i = fReportColumnList.size(); i-- > 0;)
      if (fReportColumnList[i]->ColumnType() == indexedKind && position(fReportColumnList[i]->Index()) < 0)
        fReportColumnList.erase(fReportColumnList.begin() + std::ptrdiff_t(i));
    for (std::size_t i = fColumnList.size(); i-- > 0;) {
      TColumn& column = *fColumnList[i];
      if (column.ColumnType() != indexedKind)
        continue;
      const std::int32_t p = position(column.Index());
      if (p < 0) {
        fColumnList.erase(fColumnList.begin() + std::ptrdiff_t(i));
      } else {
        column.SetIndex(p);
        column.SetTitle(IsData(indexedKind) ? DataTitle(fAlignment, p) : TextTitle(p));
      }
    }
    for (std::size_t p = 0; p < xDataConfiguration.size(); ++p)
      if (xDataConfiguration[p] == -1)
        fColumnList.push_back(NewColumn(indexedKind, std::int32_t(p)));
    if (fSortType == indexedKind) {
      const std::int32_t p = position(fSortIndex);
      if (p < 0) {
        fSortType = TLevel::kID;
        fSortIndex = -1;
      } else {
        fSortIndex = p;
      }
    }
  }
  // Around one export or sort: gather what the cells and keys share (the
  // head counts), once.
  virtual void BeginExport() {}
  virtual void EndExport() {}

  std::vector<std::unique_ptr<TColumn>> fColumnList;
  std::vector<TColumn*> fReportColumnList;
  std::int32_t fSortIndex = -1;
  TKind fSortType = TLevel::kID;
  bool fSortAscending = true;
  bool fTotalsRow = false;

private:
  // The outermost of nested exports and sorts gathers and releases.
  class TShared {
  public:
    explicit TShared(TLevelTableReport& report) : fReport(report)
    {
      if (fReport.fShared++ == 0)
        fReport.BeginExport();
    }
    ~TShared()
    {
      if (--fReport.fShared == 0)
        fReport.EndExport();
    }
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;

  private:
    TLevelTableReport& fReport;
  };

  int fShared = 0;

  template <class Compare> static TItemList SortBy(TItemList& items, int direction, Compare compare)
  {
    std::stable_sort(items.begin(), items.end(),
                     [&](const TItem* a, const TItem* b) { return direction * compare(a, b) < 0; });
    return items;
  }

  static void WriteColumn(TJsonWriter& writer, const TColumn& column)
  {
    writer.StartObject();
    writer.Key("Type");
    writer.String(QString::fromLatin1(Info(column.ColumnType()).fName));
    if (IsIndexed(column.ColumnType())) {
      writer.Key("Index");
      writer.Int(column.Index());
    }
    writer.EndObject();
  }

  template <class Take> void ReadColumns(const TJsonValue* array, Take take)
  {
    if (!array)
      return;
    std::int32_t previous = 0;
    for (const TJsonValue& element : array->GetArray()) {
      if (!element.IsObject())
        continue;
      const TJsonValue* typeValue = JsonMember(element, "Type");
      TKind kind;
      if (!typeValue || !typeValue->IsString() || !KindFromName(JsonValueAsString(*typeValue), kind))
        continue;
      std::int32_t index = -1;
      if (IsIndexed(kind)) {
        const TJsonValue* indexValue = JsonMember(element, "Index");
        index = indexValue && indexValue->IsInt() ? indexValue->GetInt() : previous;
      }
      previous = index;
      if (IsIndexed(kind) && !ValidColumnIndex(kind, index))
        continue;
      take(kind, index);
    }
  }
};

}  // namespace reports
