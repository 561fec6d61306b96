#pragma once
#include <QPoint>
#include <memory>
#include <vector>

// A pixel of the map window.
class TMousePoint {
public:
  TMousePoint() = default;
  TMousePoint(int ax, int ay) : x(ax), y(ay) {}
  QPoint Point() const { return QPoint(x, y); }
  bool operator==(const TMousePoint&) const = default;

  int x = 0;
  int y = 0;
};

// One mouse gesture on the map in pixels: its points in the order added,
// their bounds and centre, the press point, the current pointer position and
// the point where the radial menu was opened. (-1, -1) marks an unset point.
class TMouseData {
public:
  TMouseData();
  ~TMouseData();
  TMouseData(const TMouseData&) = delete;
  TMouseData& operator=(const TMouseData&) = delete;

  // Empties the points, unsets the press and current points, Minimum becomes
  // (INT_MAX, INT_MAX) and Maximum (-1, -1); RadialClick stays.
  void Clear();
  // Appends a point and widens the bounds; the first point after Clear is
  // also the press point.
  void AddClick(const QPoint& point);
  void AddClick(int x, int y) { AddClick(QPoint(x, y)); }

  int ClickCount() const { return int(fList.size()); }
  // std::out_of_range outside 0..ClickCount()-1.
  const TMousePoint& GetClick(int index) const;
  const TMousePoint& Click(int index) const { return GetClick(index); }
  // Replaces the point at a position; the bounds stay.
  void SetClick(int index, const QPoint& point);

  // Writable: the circle overlay sets them to the corners of its box.
  TMousePoint& Maximum() { return *fMaximum; }
  const TMousePoint& Maximum() const { return *fMaximum; }
  TMousePoint& Minimum() { return *fMinimum; }
  const TMousePoint& Minimum() const { return *fMinimum; }
  // The centre of the bounds, halves toward zero.
  const TMousePoint& Center() const;
  int Width() const { return fMaximum->x - fMinimum->x; }
  int Height() const { return fMaximum->y - fMinimum->y; }

  QPoint OriginalClick() const { return fOriginalClick; }
  void SetOriginalClick(const QPoint& point) { fOriginalClick = point; }
  QPoint CurrentClick() const { return fCurrentClick; }
  void SetCurrentClick(const QPoint& point) { fCurrentClick = point; }
  QPoint RadialClick() const { return fRadialClick; }
  void SetRadialClick(const QPoint& point) { fRadialClick = point; }

  static constexpr QPoint kUnset{-1, -1};

private:
  std::vector<std::unique_ptr<TMousePoint>> fList;
  std::unique_ptr<TMousePoint> fMaximum;
  std::unique_ptr<TMousePoint> fMinimum;
  std::unique_ptr<TMousePoint> fCenter;
  QPoint fOriginalClick = kUnset;
  QPoint fCurrentClick = kUnset;
  QPoint fRadialClick = kUnset;
};
