#pragma once
// What the query windows share beyond the table grid: their sorts, column
// sizing, the owner-drawn combo item (a colour swatch and the text) and the
// guard that shows a hidden window again.

#include "support/Parallel.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "support/Colors.h"
#include "views/TableGrid.h"

class QComboBox;

inline constexpr int kQueryRowHeight = 22;
// Rows read when a column of a long list is auto-sized (beside the header
// and total rows).
inline constexpr int kQueryAutoSizeSample = 200;

namespace query_detail {
template <class T> const T* Raw(const std::unique_ptr<T>& p) { return p.get(); }
template <class T> const T* Raw(T* p) { return p; }
}  // namespace query_detail

// Lists this long are sorted on the worker threads.
inline constexpr std::size_t kParallelSortSize = 4096;

// Sorts in place by compare (negative: first), then by the current
// position, the whole comparison reversed when descending: a strict weak
// ordering whatever compare's ties, so the order is the same however the
// sort runs. compare must be safe to call from several threads.
template <class T, class Compare> void SortByCompare(std::vector<T>& items, bool ascending, Compare compare)
{
  const int factor = ascending ? 1 : -1;
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  const auto less = [&](std::size_t a, std::size_t b) {
    int c = compare(query_detail::Raw(items[a]), query_detail::Raw(items[b]));
    if (c == 0)
      c = a < b ? -1 : a > b ? 1 : 0;
    return factor * c < 0;
  };
  if (order.size() >= kParallelSortSize)
    par::parallel_sort(order.begin(), order.end(), less);
  else
    std::sort(order.begin(), order.end(), less);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order)
    sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

// SortByCompare for a text key (ordinal, case-sensitive), then tie, then
// the current position. key returns a view of text the item keeps (not of
// a temporary); the views are taken once, so a comparison reads the texts
// only.
template <class T, class Key, class Tie> void SortByText(std::vector<T>& items, bool ascending, Key key, Tie tie)
{
  struct TKeyed {
    QStringView fText;
    std::size_t fPos;
  };
  const int factor = ascending ? 1 : -1;
  std::vector<TKeyed> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    keys[i] = {key(query_detail::Raw(items[i])), i};
  const auto less = [&](const TKeyed& a, const TKeyed& b) {
    int c = a.fText.compare(b.fText, Qt::CaseSensitive);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    if (c == 0)
      c = tie(query_detail::Raw(items[a.fPos]), query_detail::Raw(items[b.fPos]));
    if (c == 0)
      c = a.fPos < b.fPos ? -1 : a.fPos > b.fPos ? 1 : 0;
    return factor * c < 0;
  };
  if (keys.size() >= kParallelSortSize)
    par::parallel_sort(keys.begin(), keys.end(), less);
  else
    std::sort(keys.begin(), keys.end(), less);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const TKeyed& k : keys)
    sorted.push_back(std::move(items[k.fPos]));
  items = std::move(sorted);
}

// Nearest first by the distance each item is given (kept beside the
// items, never in the model), stable for equal distances.
template <class T, class Distance> void SortByDistance(std::vector<T*>& items, Distance distance)
{
  std::vector<std::pair<double, T*>> keyed;
  keyed.reserve(items.size());
  for (T* item : items)
    keyed.emplace_back(distance(item), item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i] = keyed[i].second;
}

// The column sized to its content over a bounded sample, plus padding.
void AutoSizeSampled(TTableGrid& grid, int aCol, int padding);
// The count columns from first get one width: the widest of them sized to
// its content (the first headerRows rows left out), times factor, at least
// minimum.
void SizeColumnGroup(TTableGrid& grid, int first, int count, double factor, int headerRows = 0, double minimum = 0);

// The owner-drawn item of the query windows' and paste wizard's combo
// boxes: a swatch in the item's colour (SwatchRole; none: nothing drawn)
// and its text, 24 pixels high.
class TSwatchItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int SwatchRole = Qt::UserRole + 40;
  static constexpr int kItemHeight = 24;
  using QStyledItemDelegate::QStyledItemDelegate;

  static QVariant SwatchOf(TColor color);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A grid whose cells come from a source stores its last row; where that
// row is a data row as well, this copies the source's texts into it.
void StoreLastRow(TTableGrid& grid, const std::function<QString(int aCol, int aRow)>& source);

// A group of count header columns from first: the caption merged over them
// in the first header row, each column's title in the second.
void SetGroupCaptions(TTableGrid& grid, int first, int count, const QString& caption,
                      const std::function<QString(int)>& title);

// An item of a combo box drawn by TSwatchItemDelegate: its text, the object
// it stands for and its swatch.
void AddSwatchComboItem(QComboBox* combo, const QString& text, void* object, TColor color);
// The text of a territory, district or region item: "ID (name)" when the
// name is given and differs from the ID, else the ID.
QString IdNameText(const QString& id, const QString& name);

// Shows the window again when the scope ends, an exception included.
class TShowAgain {
public:
  explicit TShowAgain(QWidget& window) : fWindow(&window) {}
  ~TShowAgain()
  {
    if (fWindow)
      fWindow->show();
  }
  TShowAgain(const TShowAgain&) = delete;
  TShowAgain& operator=(const TShowAgain&) = delete;

private:
  QPointer<QWidget> fWindow;
};
