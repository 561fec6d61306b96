#pragma once
// The objects a spreadsheet export writes, level by level, and the column
// choice of a table report as two field lists: the fields left out and the
// fields written, with the moves between them.

#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "model/Territory.h"

class TAccount;
class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TSalesRep;
class TZipcode;

// Six lists that do not own their objects. An empty list exports no rows.
class TExportLists {
public:
  std::vector<TZipcode*>& ZipList() { return fZiplist; }
  std::vector<TAccount*>& AccountList() { return fAccountList; }
  TSimpleTerritoryList& TerritoryList() { return fTerritoryList; }
  std::vector<TRegion*>& RegionList() { return fRegionList; }
  std::vector<TDistrict*>& DistrictList() { return fDistrictList; }
  std::vector<TSalesRep*>& PersonnelList() { return fPersonnelList; }

  // Every object of the alignment, each list in the model's order.
  void FillAll(const TSalesForceAlignment& alignment);

private:
  std::vector<TZipcode*> fZiplist;
  std::vector<TAccount*> fAccountList;
  TSimpleTerritoryList fTerritoryList;
  std::vector<TRegion*> fRegionList;
  std::vector<TDistrict*> fDistrictList;
  std::vector<TSalesRep*> fPersonnelList;
};

// "(yyyy-mm-dd)" of today's local date.
QString ExportDateText();

enum class TFieldTree { ftInactive, ftActive };

struct TFieldNode {
  TFieldTree fTree;
  int fRow;
  bool operator==(const TFieldNode&) const = default;
};

// The two field lists of a report. The left list holds the columns the
// report does not write, the right one its chosen columns in their order;
// every move changes the report's chosen columns at once. Rows are positions
// in a list; selections are given in the order the user selected them.
class IReportFields {
public:
  virtual ~IReportFields() = default;
  // Both lists anew from the report: the left one in the report's column order.
  virtual void Fill() = 0;
  virtual int Count(TFieldTree tree) const = 0;
  // The column's full title, with " (Sort: Ascending)" or " (Sort:
  // Descending)" on the report's sort column.
  virtual QString Text(TFieldTree tree, int row) const = 0;
  virtual QString Title(TFieldTree tree, int row) const = 0;
  // The node of the report's sort column: the left list searched first.
  virtual std::optional<TFieldNode> FindSortNode() const = 0;
  // A drop on the right list onto row target (-1: below the last row); false
  // when nothing moved (the target is one of the dragged rows).
  virtual bool DropOnActive(TFieldTree source, const std::vector<int>& selection, int target) = 0;
  // A drop on the left list; the dropped fields stand above the target in
  // reverse selection order, or at the end in selection order.
  virtual bool DropOnInactive(TFieldTree source, const std::vector<int>& selection, int target) = 0;
  // The selection goes to the end of the other list.
  virtual void DoubleClick(TFieldTree source, const std::vector<int>& selection) = 0;
  // The report sorted by the node's column.
  virtual void Sort(TFieldNode node, bool ascending) = 0;
  // The rows the last move put its fields on, in their list.
  const std::vector<int>& Moved() const { return fMoved; }
  TFieldTree MovedTree() const { return fMovedTree; }
  // Whether the report writes any column.
  virtual bool HasReportColumns() const = 0;

protected:
  std::vector<int> fMoved;
  TFieldTree fMovedTree = TFieldTree::ftInactive;
};

template <class TReport> class TReportFields : public IReportFields {
public:
  using TColumn = typename TReport::TColumn;

  explicit TReportFields(TReport& aReport) : fReport(aReport) { Fill(); }

  void Fill() override
  {
    fTrees[0].clear();
    fTrees[1].clear();
    const auto& chosen = fReport.Report();
    for (const auto& column : fReport.ColumnList())
      if (std::find(chosen.begin(), chosen.end(), column.get()) == chosen.end())
        fTrees[0].push_back(column.get());
    fTrees[1] = chosen;
    fMoved.clear();
  }
  int Count(TFieldTree tree) const override { return int(List(tree).size()); }
  TColumn* Column(TFieldTree tree, int row) const { return List(tree)[std::size_t(row)]; }
  QString Title(TFieldTree tree, int row) const override { return Column(tree, row)->FullTitle(); }
  QString Text(TFieldTree tree, int row) const override
  {
    QString text = Title(tree, row);
    if (FindSortNode() == TFieldNode{tree, row})
      text += fReport.SortAscending() ? QStringLiteral(" (Sort: Ascending)") : QStringLiteral(" (Sort: Descending)");
    return text;
  }
  std::optional<TFieldNode> FindSortNode() const override
  {
    const auto type = fReport.SortType();
    const bool keyed = TReport::IsIndexed(type);
    for (TFieldTree tree : {TFieldTree::ftInactive, TFieldTree::ftActive})
      for (int row = 0; row < Count(tree); ++row) {
        const TColumn* column = Column(tree, row);
        if (column->ColumnType() == type && (!keyed || column->Index() == fReport.SortIndex()))
          return TFieldNode{tree, row};
      }
    return std::nullopt;
  }

  bool DropOnActive(TFieldTree source, const std::vector<int>& selection, int target) override
  {
    if (target >= 0 && std::find(selection.begin(), selection.end(), target) != selection.end() &&
        source == TFieldTree::ftActive)
      return false;
    std::vector<int> rows = selection;
    std::sort(rows.begin(), rows.end());
    std::vector<TColumn*> moved;
    for (int row : rows)
      moved.push_back(Column(source, row));
    std::vector<TColumn*>& to = List(TFieldTree::ftActive);
    std::optional<TColumn*> anchor;  // absent: appended
    std::size_t at = to.size();
    if (target >= 0 && source == TFieldTree::ftActive && rows.size() == 1 && rows.front() < target) {
      // One field dragged downwards within the list lands after the target.
      at = std::size_t(target) + 1;
      if (at < to.size())
        anchor = to[at];
    } else if (target >= 0) {
      at = std::size_t(target);
      anchor = to[at];
    }
    // The copies go in first, then the dragged rows are taken out.
    std::vector<TColumn*> result = to;
    result.insert(result.begin() + std::ptrdiff_t(at), moved.begin(), moved.end());
    if (source == TFieldTree::ftActive) {
      std::vector<bool> drop(result.size(), false);
      for (int row : rows)
        drop[std::size_t(row) + (std::size_t(row) >= at ? moved.size() : 0)] = true;
      std::vector<TColumn*> kept;
      for (std::size_t i = 0; i < result.size(); ++i)
        if (!drop[i])
          kept.push_back(result[i]);
      result = std::move(kept);
    } else {
      Erase(source, rows);
    }
    to = std::move(result);
    for (TColumn* column : moved)
      fReport.RemoveFromReport(column);
    if (anchor) {
      const auto& chosen = fReport.Report();
      const int base = int(std::find(chosen.begin(), chosen.end(), *anchor) - chosen.begin());
      for (std::size_t i = 0; i < moved.size(); ++i) {
        const int index = base + int(i);
        fReport.AddToReport(moved[i], index < int(fReport.Report().size()) ? index : -1);
      }
    } else {
      for (TColumn* column : moved)
        fReport.AddToReport(column, -1);
    }
    MarkMoved(TFieldTree::ftActive, moved);
    return true;
  }

  bool DropOnInactive(TFieldTree source, const std::vector<int>& selection, int target) override
  {
    if (target >= 0 && source == TFieldTree::ftInactive &&
        std::find(selection.begin(), selection.end(), target) != selection.end())
      return false;
    std::vector<TColumn*> moved;
    for (int row : selection)
      moved.push_back(Column(source, row));
    std::vector<TColumn*>& to = List(TFieldTree::ftInactive);
    TColumn* before = target >= 0 ? to[std::size_t(target)] : nullptr;
    Erase(source, selection);
    for (TColumn* column : moved) {
      const auto it = before ? std::find(to.begin(), to.end(), before) : to.end();
      to.insert(it, column);
      if (before)
        before = column;
    }
    for (TColumn* column : moved)
      fReport.RemoveFromReport(column);
    MarkMoved(TFieldTree::ftInactive, moved);
    return true;
  }

  void DoubleClick(TFieldTree source, const std::vector<int>& selection) override
  {
    const TFieldTree other = source == TFieldTree::ftActive ? TFieldTree::ftInactive : TFieldTree::ftActive;
    std::vector<TColumn*> moved;
    for (int row : selection)
      moved.push_back(Column(source, row));
    Erase(source, selection);
    List(other).insert(List(other).end(), moved.begin(), moved.end());
    for (TColumn* column : moved)
      fReport.RemoveFromReport(column);
    if (other == TFieldTree::ftActive)
      for (TColumn* column : moved)
        fReport.AddToReport(column, -1);
    MarkMoved(other, moved);
  }

  void Sort(TFieldNode node, bool ascending) override
  {
    const TColumn* column = Column(node.fTree, node.fRow);
    fReport.SetSortType(column->ColumnType());
    fReport.SetSortIndex(column->Index());
    fReport.SetSortAscending(ascending);
  }

  bool HasReportColumns() const override { return !fReport.Report().empty(); }

private:
  std::vector<TColumn*>& List(TFieldTree tree) { return fTrees[tree == TFieldTree::ftActive ? 1 : 0]; }
  const std::vector<TColumn*>& List(TFieldTree tree) const { return fTrees[tree == TFieldTree::ftActive ? 1 : 0]; }
  void Erase(TFieldTree tree, std::vector<int> rows)
  {
    std::sort(rows.begin(), rows.end());
    std::vector<TColumn*>& list = List(tree);
    for (std::size_t i = rows.size(); i-- > 0;)
      list.erase(list.begin() + rows[i]);
  }
  void MarkMoved(TFieldTree tree, const std::vector<TColumn*>& moved)
  {
    fMovedTree = tree;
    fMoved.clear();
    const std::vector<TColumn*>& list = List(tree);
    for (TColumn* column : moved)
      fMoved.push_back(int(std::find(list.begin(), list.end(), column) - list.begin()));
  }

  TReport& fReport;
  std::vector<TColumn*> fTrees[2];
};
