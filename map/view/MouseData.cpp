/*
 * Collects the points of a mouse gesture and keeps their bounds current as points arrive. Clear
 * has to come before a gesture's first AddClick: it sets the bounds inside out so that the first
 * point becomes both minimum and maximum, while a new object starts with both at (0, 0).
 */
#include "map/view/MouseData.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

TMouseData::TMouseData()
  : fMaximum(std::make_unique<TMousePoint>()), fMinimum(std::make_unique<TMousePoint>()),
    fCenter(std::make_unique<TMousePoint>())
{
}

TMouseData::~TMouseData() = default;

void TMouseData::Clear()
{
  fList.clear();
  fOriginalClick = kUnset;
  fCurrentClick = kUnset;
  *fMinimum = TMousePoint(INT_MAX, INT_MAX);
  *fMaximum = TMousePoint(-1, -1);
}

void TMouseData::AddClick(const QPoint& point)
{
  fList.push_back(std::make_unique<TMousePoint>(point.x(), point.y()));
  fMaximum->x = std::max(fMaximum->x, point.x());
  fMaximum->y = std::max(fMaximum->y, point.y());
  fMinimum->x = std::min(fMinimum->x, point.x());
  fMinimum->y = std::min(fMinimum->y, point.y());
  // A press point already set through SetOriginalClick is kept.
  if (fOriginalClick == kUnset)
    fOriginalClick = point;
}

const TMousePoint& TMouseData::GetClick(int index) const
{
  if (index < 0 || index >= ClickCount())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *fList[std::size_t(index)];
}

void TMouseData::SetClick(int index, const QPoint& point)
{
  if (index < 0 || index >= ClickCount())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  // The old point is destroyed, so references obtained from GetClick for this index become
  // invalid.
  fList[std::size_t(index)] = std::make_unique<TMousePoint>(point.x(), point.y());
}

const TMousePoint& TMouseData::Center() const
{
  // Integer division truncates toward zero.
  fCenter->x = (fMaximum->x + fMinimum->x) / 2;
  fCenter->y = (fMaximum->y + fMinimum->y) / 2;
  return *fCenter;
}
