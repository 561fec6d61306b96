#pragma once
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "geometry/GeoBox.h"
#include "geometry/GeoPoint.h"
#include "map/zoom/NotifyList.h"

// The geographic-to-pixel transform that every map view, layer, selection and
// export of a project shares: the window size, the corners it shows (latitude
// in the stored Mercator form), the scale in pixels per degree (PPD) and the
// zoom level derived from it. Every zoom and pan goes through it; afterwards
// it fires OnChange and tells its listeners, which mark themselves dirty.
//
//   longitude of column x = left + x / PPD, latitude of row y = top - y / PPD
//   pixel of a point      = (Round((lon - left) * PPD), Round((top - lat) * PPD))
//
// Until the first successful fit PPD is 0: factor and level zooms, pans and
// resizes then do nothing.
class TMapZoom {
public:
  using TOnChange = std::function<void(TMapZoom& sender)>;

  TMapZoom();
  ~TMapZoom();
  TMapZoom(const TMapZoom&) = delete;
  TMapZoom& operator=(const TMapZoom&) = delete;

  // Registers a listener for both notices (zoom and canvas change); a layer,
  // road-layer list or map view registers when created and unregisters when
  // destroyed.
  void AddNotify(IZoomListener* listener);
  void DeleteNotify(IZoomListener* listener);
  // Tells every listener to redraw in full.
  void SetToDirty();

  TGeoPoint& Maximum() { return *fMaximum; }
  const TGeoPoint& Maximum() const { return *fMaximum; }
  TGeoPoint& Minimum() { return *fMinimum; }
  const TGeoPoint& Minimum() const { return *fMinimum; }
  TGeoPoint& Center() { return *fCenter; }
  const TGeoPoint& Center() const { return *fCenter; }
  TGeoBox& Box() { return *fBox; }
  const TGeoBox& Box() const { return *fBox; }
  TGeoBox& DefaultZoom() { return *fDefaultZoom; }
  const TGeoBox& DefaultZoom() const { return *fDefaultZoom; }

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  // Store a changed size and refit the scale to the corners, which stay;
  // no listener is told.
  void SetWidth(int width);
  void SetHeight(int height);

  double PixelsPerDegree() const { return fPPD; }
  double MaxPixelsPerDegree() const { return fMaxPPD; }
  double MinPixelsPerDegree() const { return fMinPPD; }
  // Store a changed limit; a current scale beyond it is set to it and the
  // zoom listeners are told. The corners stay.
  void SetMaxPixelsPerDegree(double ppd);
  void SetMinPixelsPerDegree(double ppd);

  // Number format for coordinates at this scale: "###0", "###0.0", ...
  const QString& LatLongFormat() const { return fLatLongFormat; }

  int ZoomLevel() const { return GetZoomLevel(); }
  int GetZoomLevel() const;
  // Zooms about the centre to the scale of a level.
  void SetZoomLevel(int level);
  int ZoomLevelCount() const { return fZoomLevels; }
  // Level of a scale (rounded halves to even) and scale of a level; the
  // levels step logarithmically from MinPixelsPerDegree (level 0) to
  // MaxPixelsPerDegree (level ZoomLevelCount). A scale of 0 (not fitted) is
  // level 0.
  int PPD2ZoomLevel(double ppd) const;
  double ZoomLevel2PPD(int level) const;

  const TOnChange& OnChange() const { return fOnChange; }
  void SetOnChange(TOnChange handler) { fOnChange = std::move(handler); }

  double CalcLongitude(double x) const;
  double CalcLatitude(double y) const;
  // Pixel column and row of a point at the current transform.
  int LongitudeToX(double longitude) const;
  int LatitudeToY(double latitude) const;
  // Round(degrees * ppd), halves to even: the one pixel rule of the map.
  static int DegreesToPixels(double degrees, double ppd);

  // False only when the box lies wholly beyond an edge of the current box.
  bool Intersect(const TGeoBox& box) const;

  // Fits a box into a window of the given size: centred, within the scale
  // limits; along the axis that does not bind, more than the box shows.
  // Nothing happens when size and corners are unchanged.
  void SetZoom(int width, int height, const TGeoPoint& minPoint, const TGeoPoint& maxPoint);
  void SetZoom(int width, int height, double minLatitude, double minLongitude,
               double maxLatitude, double maxLongitude);
  // As above; a box that is a single point is shown centred at level
  // ZoomLevelCount() - 1 instead.
  void SetZoom(int width, int height, const TGeoBox& box);
  void SetZoom(const TGeoBox& box);
  // Fits the rectangle between two pixel corners of the current view.
  void ZoomToPixelRect(int width, int height, int x1, int y1, int x2, int y2);
  // Zooms by a factor keeping the point (or pixel) on the same pixel.
  void ZoomAtPixel(int x, int y, double multiplier);
  void ZoomAtPoint(double longitude, double latitude, double multiplier);
  // Centres on a point at the scale of a level, the window size kept.
  void CenterAtLevel(double longitude, double latitude, int level);
  // Shows a box at a scale, the window taking the box's size in pixels.
  void ZoomBoxAtPPD(const TGeoBox& box, double ppd);
  void ZoomBoxAtLevel(const TGeoBox& box, int level);
  // Resizes the window keeping the top-left corner and the scale; the canvas
  // listeners are told.
  void Resize(int width, int height, bool fixedScale = false);
  // Shifts by whole pixels: positive x moves the content right, positive y
  // moves it down. The canvas listeners are told.
  void Pan(int xInc, int yInc);

  // Fits the default box into the window less a legend on the right; the
  // narrower width stays until the next resize.
  void ZoomToDefault(int legendWidth = 0);
  bool IsDefaultValid() const;
  bool IsDefault() const;
  // Reads the default box from a geography's "Zoom.ini" ([DefaultZoom], true
  // latitudes) and lowers MinPixelsPerDegree so that the box fits a desktop of
  // the given size with 140 pixels to spare vertically. Without the file the
  // box is latitudes -80..80, longitudes -175..175 and the limit stays. A value
  // that is not a number throws std::invalid_argument naming the file and key.
  void LoadDefault(const QString& fileName, const QSize& desktopSize);
  // The same on the whole virtual desktop.
  void LoadDefault(const QString& fileName);

  // Saves and restores size, corners, centre and scale; restoring fires
  // OnChange only.
  void StoreZoom();
  void RestoreZoom();

private:
  void FitScale();
  void UpdateFormat();
  void RebuildCenter();
  void RebuildBox();
  // Box, scale and format after a zoom; OnChange; the zoom listeners.
  void FinishZoom(double ppd);
  void FireChange();
  bool ScaleWithinLimits() const;

  std::unique_ptr<TNotifyList> fZoomChange;
  std::unique_ptr<TNotifyList> fCanvasChange;
  int fWidth = 0;
  std::unique_ptr<TGeoPoint> fMaximum;
  double fPPD = 0;
  std::unique_ptr<TGeoPoint> fMinimum;
  std::unique_ptr<TGeoBox> fBox;
  int fHeight = 0;
  std::unique_ptr<TGeoPoint> fCenter;
  TOnChange fOnChange;
  double fMaxPPD = 15000;
  double fMinPPD = 10;
  QString fLatLongFormat;
  std::unique_ptr<TGeoBox> fDefaultZoom;
  int fZoomLevels = 20;
  int fStoreWidth = 0;
  int fStoreHeight = 0;
  std::unique_ptr<TGeoPoint> fStoreMinimum;
  std::unique_ptr<TGeoPoint> fStoreMaximum;
  std::unique_ptr<TGeoPoint> fStoreCenter;
  double fStorePPD = 0;
};
