#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <unordered_set>

#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "model/Territory.h"

class QWidget;
class TCommandCenter;
class TMouseData;
class TProject;
class TSalesForceAlignment;
class TTerritoryMapView;

// The map gesture that re-optimizes neighbouring territories: while a circle
// is dragged over a territory map, every unlocked, visible territory it
// touches is collected and outlined; on release the collected territories
// are optimized among themselves, with the saved criteria at once when Ctrl
// is held, else through the optimizer wizard. Main thread only.
class TTouchOptimize {
public:
  // parent gives the window the wizard and messages belong to.
  explicit TTouchOptimize(TCommandCenter& xCommandCenter, std::function<QWidget*()> parent = {});
  ~TTouchOptimize();
  TTouchOptimize(const TTouchOptimize&) = delete;
  TTouchOptimize& operator=(const TTouchOptimize&) = delete;

  // Starts a gesture at a point (longitude, Mercator latitude) with a radius
  // in map degrees: the collected territories and the outline are emptied,
  // then the point is handled as a move.
  void MouseDown(TProject& xProject, TTerritoryMapView& xTerritoryView, double xLongitude, double xLatitude,
                 double xRadius);
  // Collects the territories the circle meets; the outline is merged and
  // the view repaints it only when one was added. Nothing without a gesture.
  void MouseMove(double xLongitude, double xLatitude);
  // Ends the gesture and, with two territories or more, optimizes them.
  // Fewer than two after a drag of more than 10 points is told.
  void MouseUp(const TMouseData& xMouseData);

  bool InProgress() const { return fInProgress; }
  // The collected territories in the order the circle met them: the order
  // they enter the scope.
  const TSimpleTerritoryList& Territories() const { return fTerritories; }
  std::int32_t TerritoryCount() const { return std::int32_t(fTerritories.size()); }
  const TGeoShape& Shape() const { return *fShape; }
  double Radius() const { return fRadius; }

private:
  void RunDirect();
  void RunWizard();
  QWidget* Parent() const { return fParent ? fParent() : nullptr; }

  TCommandCenter& fCommandCenter;
  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  std::unique_ptr<TGeoShape> fShape;
  double fRadius = 0;
  TTerritoryMapView* fMapView = nullptr;
  bool fInProgress = false;
  std::unordered_set<const TTerritory*> fTerritoryDict;
  TSimpleTerritoryList fTerritories;
  TGeoShapeList fShapeList;
  TGeoPoint fPoint;
  std::function<QWidget*()> fParent;
};
