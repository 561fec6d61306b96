/*
 * Keeps the map's visible window as a canvas size in pixels, two corner points and one scale in
 * pixels per degree (PPD), and converts between pixels and coordinates. Latitudes count in
 * Mercator units, as LoadDefault produces them, so one scale serves both axes. A zoom operation
 * sets corners and centre, then scale and box, and only then runs the handler and the listeners,
 * so that these see a finished state. A PPD of 0 means nothing has been fitted yet; SetZoom with a
 * real extent or ZoomBoxAtPPD ends that state, while relative operations such as Pan and
 * ZoomAtPoint return early in it.
 */
#include "map/zoom/MapZoom.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "geometry/Projection.h"
#include "support/IniFile.h"
#include "support/System.h"

namespace {

double ClampPPD(double ppd, double minPPD, double maxPPD)
{
  // The lower limit is applied last and wins should the limits ever cross, a case in which
  // std::clamp would be undefined.
  return std::max(minPPD, std::min(maxPPD, ppd));
}

// Exact copy; TGeoPoint::Copy keeps coordinates that agree within 1e-8.
void SetPoint(TGeoPoint& target, const TGeoPoint& source)
{
  target.SetLatitude(source.Latitude());
  target.SetLongitude(source.Longitude());
}

} // namespace

TMapZoom::TMapZoom()
    : fZoomChange(std::make_unique<TNotifyList>()),
      fCanvasChange(std::make_unique<TNotifyList>()),
      fMaximum(std::make_unique<TGeoPoint>()),
      fMinimum(std::make_unique<TGeoPoint>()),
      fBox(std::make_unique<TGeoBox>()),
      fCenter(std::make_unique<TGeoPoint>()),
      fDefaultZoom(std::make_unique<TGeoBox>()),
      fStoreMinimum(std::make_unique<TGeoPoint>()),
      fStoreMaximum(std::make_unique<TGeoPoint>()),
      fStoreCenter(std::make_unique<TGeoPoint>())
{
}

TMapZoom::~TMapZoom() = default;

void TMapZoom::AddNotify(IZoomListener* listener)
{
  // One registration covers both events: fZoomChange runs after zooms, fCanvasChange after Resize
  // and Pan.
  fZoomChange->Add(listener);
  fCanvasChange->Add(listener);
}

void TMapZoom::DeleteNotify(IZoomListener* listener)
{
  fZoomChange->Delete(listener);
  fCanvasChange->Delete(listener);
}

void TMapZoom::SetToDirty()
{
  // Runs the zoom listeners although nothing has changed here; the fOnChange handler is not
  // called.
  fZoomChange->Execute();
}

void TMapZoom::FireChange()
{
  if (fOnChange)
    fOnChange(*this);
}

bool TMapZoom::ScaleWithinLimits() const
{
  return fMinPPD <= fPPD && fPPD <= fMaxPPD;
}

void TMapZoom::UpdateFormat()
{
  fLatLongFormat = QStringLiteral("###0");
  // One decimal for each power of ten in the scale, so a displayed step is about a pixel: PPD 500
  // has log10 2.7, rounded to 3, giving "###0.000"; PPD 2 rounds to 0 and gets no decimal point.
  const double digits = std::nearbyint(std::log10(fPPD));
  if (digits > 0)
    fLatLongFormat += QLatin1Char('.') + QString(static_cast<int>(std::min(digits, 16.0)), QLatin1Char('0'));
}

void TMapZoom::FitScale()
{
  const double dLat = fMaximum->Latitude() - fMinimum->Latitude();
  const double dLon = fMaximum->Longitude() - fMinimum->Longitude();
  // An empty canvas or a window without extent has no scale, and the divisions below would fail.
  // The sizes are widened to double first because their integer product could overflow.
  if (std::fabs(double(fHeight) * double(fWidth) * dLat * dLon) < kZeroTolerance) {
    fPPD = 0;
    return;
  }
  // The smaller scale lets both spans fit: 800 x 600 pixels over 8 by 3 degrees gives min(600 / 3,
  // 800 / 8) = 100.
  fPPD = std::min(fHeight / dLat, fWidth / dLon);
  fPPD = std::min(fMaxPPD, fPPD);
  fPPD = std::max(fMinPPD, fPPD);
  UpdateFormat();
  FireChange();
}

void TMapZoom::RebuildCenter()
{
  fCenter->SetLatitude((fMaximum->Latitude() + fMinimum->Latitude()) / 2);
  fCenter->SetLongitude((fMaximum->Longitude() + fMinimum->Longitude()) / 2);
}

void TMapZoom::RebuildBox()
{
  // The box spanned by both corners, set directly: growing an empty box from a
  // corner at (0, 0) would lose that corner.
  fBox->Reset();
  // Sorting the corners for each axis keeps the box upright even if they are swapped. Intersect
  // reads this box, so it has to be rebuilt after the corners move.
  fBox->Minimum().SetLatitude(std::min(fMinimum->Latitude(), fMaximum->Latitude()));
  fBox->Minimum().SetLongitude(std::min(fMinimum->Longitude(), fMaximum->Longitude()));
  fBox->Maximum().SetLatitude(std::max(fMinimum->Latitude(), fMaximum->Latitude()));
  fBox->Maximum().SetLongitude(std::max(fMinimum->Longitude(), fMaximum->Longitude()));
}

void TMapZoom::FinishZoom(double ppd)
{
  // Common ending of the zooms that already know their scale. The caller must have set corners and
  // centre before, since the handler and listeners run from here.
  RebuildBox();
  fPPD = ppd;
  UpdateFormat();
  FireChange();
  fZoomChange->Execute();
}

void TMapZoom::SetWidth(int width)
{
  if (width == fWidth)
    return;
  fWidth = width;
  // Refits the scale to the unchanged corners. Only the fOnChange handler hears of it, not the
  // listener lists.
  FitScale();
}

void TMapZoom::SetHeight(int height)
{
  if (height == fHeight)
    return;
  fHeight = height;
  FitScale();
}

void TMapZoom::SetMaxPixelsPerDegree(double ppd)
{
  if (ppd == fMaxPPD)
    return;
  fMaxPPD = ppd;
  if (fPPD > fMaxPPD) {
    fPPD = fMaxPPD;
    fZoomChange->Execute();
  }
}

void TMapZoom::SetMinPixelsPerDegree(double ppd)
{
  if (ppd == fMinPPD)
    return;
  fMinPPD = ppd;
  // An unfitted zoom (PPD 0) stays unfitted.
  if (fPPD > kZeroTolerance && fPPD < fMinPPD) {
    fPPD = fMinPPD;
    fZoomChange->Execute();
  }
}

int TMapZoom::PPD2ZoomLevel(double ppd) const
{
  // Levels are equal ratios, not equal differences. With limits 1 and 1024 and 10 levels the step
  // is 2, so a PPD of 8 is level log 8 / log 2 = 3.
  const double step = std::exp(std::log(fMaxPPD / fMinPPD) / fZoomLevels);
  const double level = std::log(ppd / fMinPPD) / std::log(step);
  // A PPD of 0 has an infinite logarithm and counts as level 0. The clamp below keeps the
  // conversion to int defined; it does not limit the result to the existing levels.
  if (!std::isfinite(level))
    return 0;
  return static_cast<int>(std::nearbyint(std::clamp(level, double(INT_MIN), double(INT_MAX))));
}

double TMapZoom::ZoomLevel2PPD(int level) const
{
  // The ends are the limits themselves, so a zoom to the last level is not
  // refused for lying a rounding error beyond the largest scale.
  if (level == 0)
    return fMinPPD;
  if (level == fZoomLevels)
    return fMaxPPD;
  const double step = std::exp(std::log(fMaxPPD / fMinPPD) / fZoomLevels);
  return fMinPPD * std::pow(step, level);
}

int TMapZoom::GetZoomLevel() const
{
  return PPD2ZoomLevel(fPPD);
}

void TMapZoom::SetZoomLevel(int level)
{
  if (!ScaleWithinLimits() || std::fabs(fPPD) < kZeroTolerance)
    return;
  // The level becomes a factor on the current scale, hence the guard against dividing by 0.
  // Zooming about the centre leaves the centre in place, and ZoomAtPoint limits levels that are
  // out of range.
  ZoomAtPoint(fCenter->Longitude(), fCenter->Latitude(), ZoomLevel2PPD(level) / fPPD);
}

double TMapZoom::CalcLongitude(double x) const
{
  return fMinimum->Longitude() + x / fPPD;
}

double TMapZoom::CalcLatitude(double y) const
{
  // Pixel rows count downwards from the top edge while latitude grows upwards, so y is subtracted
  // from the maximum. The scale must not be 0.
  return fMaximum->Latitude() - y / fPPD;
}

int TMapZoom::DegreesToPixels(double degrees, double ppd)
{
  return static_cast<int>(std::lrint(degrees * ppd));
}

int TMapZoom::LongitudeToX(double longitude) const
{
  return DegreesToPixels(longitude - fMinimum->Longitude(), fPPD);
}

int TMapZoom::LatitudeToY(double latitude) const
{
  return DegreesToPixels(fMaximum->Latitude() - latitude, fPPD);
}

bool TMapZoom::Intersect(const TGeoBox& box) const
{
  return fBox->Intersect(box);
}

void TMapZoom::SetZoom(int width, int height, const TGeoPoint& minPoint, const TGeoPoint& maxPoint)
{
  if (width == fWidth && height == fHeight && fMinimum->Equal(minPoint, kPointTolerance) &&
      fMaximum->Equal(maxPoint, kPointTolerance))
    return;
  fWidth = width;
  fHeight = height;
  fMinimum->Copy(minPoint);
  fMaximum->Copy(maxPoint);
  RebuildCenter();
  FitScale();
  // Widens the looser axis so that the corners match the canvas exactly. For 800 x 600 pixels at
  // PPD 100, a request of 8 by 3 degrees becomes 8 by 6 around the same centre.
  if (std::fabs(fPPD) > kZeroTolerance) {
    const double halfWidth = (fWidth / 2.0) / fPPD;
    const double halfHeight = (fHeight / 2.0) / fPPD;
    fMinimum->SetLongitude(fCenter->Longitude() - halfWidth);
    fMaximum->SetLongitude(fCenter->Longitude() + halfWidth);
    fMinimum->SetLatitude(fCenter->Latitude() - halfHeight);
    fMaximum->SetLatitude(fCenter->Latitude() + halfHeight);
  }
  RebuildBox();
  // FitScale has already called the handler with the requested corners; this call shows it the
  // final corners and box.
  FireChange();
  fZoomChange->Execute();
}

void TMapZoom::SetZoom(int width, int height, double minLatitude, double minLongitude,
                       double maxLatitude, double maxLongitude)
{
  // The parameters come latitude first, but TGeoPoint takes longitude first.
  const TGeoPoint minPoint(minLongitude, minLatitude);
  const TGeoPoint maxPoint(maxLongitude, maxLatitude);
  SetZoom(width, height, minPoint, maxPoint);
}

void TMapZoom::SetZoom(int width, int height, const TGeoBox& box)
{
  // A single point has no extent to fit a scale to, so it is centred one level below the largest
  // scale.
  if (box.IsPoint()) {
    const double longitude = box.Minimum().Longitude();
    const double latitude = box.Minimum().Latitude();
    CenterAtLevel(longitude, latitude, fZoomLevels - 1);
    return;
  }
  const TGeoPoint minPoint(box.Minimum().Longitude(), box.Minimum().Latitude());
  const TGeoPoint maxPoint(box.Maximum().Longitude(), box.Maximum().Latitude());
  SetZoom(width, height, minPoint, maxPoint);
}

void TMapZoom::SetZoom(const TGeoBox& box)
{
  SetZoom(fWidth, fHeight, box);
}

void TMapZoom::ZoomToPixelRect(int width, int height, int x1, int y1, int x2, int y2)
{
  // The corners are converted with the present scale before SetZoom replaces it, then sorted, so
  // the rectangle may be drawn in either direction.
  const double lon1 = CalcLongitude(x1), lon2 = CalcLongitude(x2);
  const double lat1 = CalcLatitude(y1), lat2 = CalcLatitude(y2);
  const TGeoPoint minPoint(std::min(lon1, lon2), std::min(lat1, lat2));
  const TGeoPoint maxPoint(std::max(lon1, lon2), std::max(lat1, lat2));
  SetZoom(width, height, minPoint, maxPoint);
}

void TMapZoom::ZoomAtPixel(int x, int y, double multiplier)
{
  if (std::fabs(fPPD) < kZeroTolerance)
    return;
  ZoomAtPoint(CalcLongitude(x), CalcLatitude(y), multiplier);
}

void TMapZoom::ZoomAtPoint(double longitude, double latitude, double multiplier)
{
  if (!ScaleWithinLimits() || std::fabs(fPPD) < kZeroTolerance)
    return;
  const double newPPD = std::min(std::max(fPPD * multiplier, fMinPPD), fMaxPPD);
  // The effective factor comes from the limited scale, not from multiplier, so at a limit c is 1
  // and the window stays put.
  const double c = newPPD / fPPD;
  const double lonSpan = fMaximum->Longitude() - fMinimum->Longitude();
  const double latSpan = fMaximum->Latitude() - fMinimum->Latitude();
  // Solved so that the given point keeps its pixel. With longitudes 0 to 8, a point at 2 and c =
  // 2, left becomes (2 + 0) / 2 = 1 and right 1 + 8 / 2 = 5; the point stays a quarter of the way
  // across.
  const double left = (longitude * (c - 1) + fMinimum->Longitude()) / c;
  const double top = (latitude * (c - 1) + fMaximum->Latitude()) / c;
  fMinimum->SetLongitude(left);
  fMaximum->SetLongitude(left + lonSpan / c);
  fMaximum->SetLatitude(top);
  fMinimum->SetLatitude(top - latSpan / c);
  RebuildCenter();
  FinishZoom(newPPD);
}

void TMapZoom::CenterAtLevel(double longitude, double latitude, int level)
{
  if (!ScaleWithinLimits() || std::fabs(fPPD) < kZeroTolerance)
    return;
  // Unlike ZoomAtPoint, this moves the given point to the middle of the canvas. The clamp pulls a
  // level beyond either end back to the limit.
  const double c = ClampPPD(ZoomLevel2PPD(level), fMinPPD, fMaxPPD);
  const double halfWidth = (fWidth / 2) / c;
  const double halfHeight = (fHeight / 2) / c;
  fMinimum->SetLongitude(longitude - halfWidth);
  fMaximum->SetLongitude(longitude + halfWidth);
  fMaximum->SetLatitude(latitude + halfHeight);
  fMinimum->SetLatitude(latitude - halfHeight);
  fCenter->SetLatitude(latitude);
  fCenter->SetLongitude(longitude);
  FinishZoom(c);
}

void TMapZoom::ZoomBoxAtPPD(const TGeoBox& box, double ppd)
{
  // Written as a negation so that a NaN scale is refused too. No earlier fit is needed, because
  // the current scale is not used.
  if (!(fMinPPD <= ppd && ppd <= fMaxPPD))
    return;
  // Here box and scale are given and the canvas size follows: 8 by 6 degrees at PPD 100 make 800 x
  // 600 pixels.
  const int width = DegreesToPixels(box.Width(), ppd);
  const int height = DegreesToPixels(box.Height(), ppd);
  SetPoint(*fMinimum, box.Minimum());
  SetPoint(*fMaximum, box.Maximum());
  RebuildCenter();
  fWidth = width;
  fHeight = height;
  FinishZoom(ppd);
}

void TMapZoom::ZoomBoxAtLevel(const TGeoBox& box, int level)
{
  ZoomBoxAtPPD(box, ZoomLevel2PPD(level));
}

void TMapZoom::Resize(int width, int height, bool fixedScale)
{
  if ((width == fWidth && height == fHeight) || std::fabs(fPPD) < kZeroTolerance)
    return;
  fWidth = width;
  fHeight = height;
  // The top left corner stays fixed; the window grows or shrinks at the right and bottom with the
  // scale unchanged.
  fMinimum->SetLatitude(fMaximum->Latitude() - fHeight / fPPD);
  fMaximum->SetLongitude(fMinimum->Longitude() + fWidth / fPPD);
  RebuildCenter();
  RebuildBox();
  // The corners were just derived from the scale, so for a positive canvas size the fit returns
  // the same scale, apart from rounding and the limits.
  if (!fixedScale)
    FitScale();
  FireChange();
  fCanvasChange->Execute();
}

void TMapZoom::Pan(int xInc, int yInc)
{
  // Before the first fit there is no scale to shift by.
  if (std::fabs(fPPD) < kZeroTolerance)
    return;
  // The spans are taken before a corner moves and then reapplied, so panning cannot change the
  // window's size. Positive increments move the map content right and down: 50 pixels at PPD 100
  // lower both longitudes by 0.5.
  const double lonSpan = fMaximum->Longitude() - fMinimum->Longitude();
  const double latSpan = fMaximum->Latitude() - fMinimum->Latitude();
  fMinimum->SetLongitude(fMinimum->Longitude() - xInc / fPPD);
  fMaximum->SetLongitude(fMinimum->Longitude() + lonSpan);
  fMaximum->SetLatitude(fMaximum->Latitude() + yInc / fPPD);
  fMinimum->SetLatitude(fMaximum->Latitude() - latSpan);
  RebuildCenter();
  RebuildBox();
  FireChange();
  fCanvasChange->Execute();
}

void TMapZoom::ZoomToDefault(int legendWidth)
{
  if (!IsDefaultValid())
    return;
  const TGeoPoint minPoint(fDefaultZoom->Minimum().Longitude(), fDefaultZoom->Minimum().Latitude());
  const TGeoPoint maxPoint(fDefaultZoom->Maximum().Longitude(), fDefaultZoom->Maximum().Latitude());
  // The width left beside the legend is what SetZoom stores as the canvas width.
  SetZoom(fWidth - legendWidth, fHeight, minPoint, maxPoint);
}

bool TMapZoom::IsDefaultValid() const
{
  // Both spans must be strictly positive, which rejects an unset, single-point or inverted
  // default.
  return fDefaultZoom->Maximum().Latitude() > fDefaultZoom->Minimum().Latitude() &&
         fDefaultZoom->Maximum().Longitude() > fDefaultZoom->Minimum().Longitude();
}

bool TMapZoom::IsDefault() const
{
  const auto near = [](double a, double b) { return std::fabs(a - b) <= kZeroTolerance; };
  // One matching axis is enough, because SetZoom widens the other one to fill the canvas.
  if (near(fMaximum->Latitude(), fDefaultZoom->Maximum().Latitude()) &&
      near(fMinimum->Latitude(), fDefaultZoom->Minimum().Latitude()))
    return true;
  return near(fMinimum->Longitude(), fDefaultZoom->Minimum().Longitude()) &&
         near(fMaximum->Longitude(), fDefaultZoom->Maximum().Longitude());
}

void TMapZoom::LoadDefault(const QString& fileName, const QSize& desktopSize)
{
  double maxLatitude = 80, minLatitude = -80, maxLongitude = 175, minLongitude = -175;
  const bool exists = QFileInfo(fileName).isFile();
  if (exists) {
    const TIniFile ini(fileName);
    const QString section = QStringLiteral("DefaultZoom");
    const auto read = [&](const char* key, const char* def) {
      const QString text = ini.ReadString(section, QString::fromLatin1(key), QString::fromLatin1(def));
      try {
        return StrToFloatAnySeparator(text);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(QStringLiteral("%1: [%2] %3: %4")
                                        .arg(QDir::toNativeSeparators(fileName), section,
                                             QString::fromLatin1(key), QString::fromUtf8(e.what()))
                                        .toStdString());
      }
    };
    // All four values are read before fDefaultZoom is touched, so an unreadable number throws and
    // leaves the old default intact.
    maxLatitude = read("MaxLatitude", "80");
    minLatitude = read("MinLatitude", "-80");
    maxLongitude = read("MaxLongitude", "175");
    minLongitude = read("MinLongitude", "-175");
  }
  // Only latitudes are projected; longitudes remain in degrees.
  fDefaultZoom->Maximum().SetLatitude(LatitudeToMercator(maxLatitude));
  fDefaultZoom->Minimum().SetLatitude(LatitudeToMercator(minLatitude));
  fDefaultZoom->Maximum().SetLongitude(maxLongitude);
  fDefaultZoom->Minimum().SetLongitude(minLongitude);
  if (!exists)
    return;
  const double latSpan = fDefaultZoom->Maximum().Latitude() - fDefaultZoom->Minimum().Latitude();
  const double lonSpan = fDefaultZoom->Maximum().Longitude() - fDefaultZoom->Minimum().Longitude();
  // The smallest scale is only ever lowered here, so that the whole default box can be shown. A
  // 1920 x 1080 desktop with spans of 40 by 60 gives min(940 / 40, 1920 / 60) = 23.5, which
  // replaces a limit of 30 but not one of 10.
  const double fit = std::min((desktopSize.height() - 140) / latSpan, desktopSize.width() / lonSpan);
  // An inverted box or a desktop too small to show it would give a limit of
  // zero or below, which no scale could reach.
  if (std::isfinite(fit) && fit > 0)
    fMinPPD = std::min(fMinPPD, fit);
}

void TMapZoom::LoadDefault(const QString& fileName)
{
  // Without a screen the size stays at Qt's invalid -1 x -1, which makes the fit negative for an
  // upright box and leaves the scale limit alone.
  QSize desktop;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    desktop = screen->virtualSize();
  LoadDefault(fileName, desktop);
}

void TMapZoom::StoreZoom()
{
  // There is one storage slot, so a second call overwrites the first. Box and format are not saved
  // because RestoreZoom derives them again.
  fStoreWidth = fWidth;
  fStoreHeight = fHeight;
  SetPoint(*fStoreMinimum, *fMinimum);
  SetPoint(*fStoreMaximum, *fMaximum);
  SetPoint(*fStoreCenter, *fCenter);
  fStorePPD = fPPD;
}

void TMapZoom::RestoreZoom()
{
  fWidth = fStoreWidth;
  fHeight = fStoreHeight;
  SetPoint(*fMinimum, *fStoreMinimum);
  SetPoint(*fMaximum, *fStoreMaximum);
  SetPoint(*fCenter, *fStoreCenter);
  fPPD = fStorePPD;
  // The box and the format follow the restored corners and scale, so that
  // Intersect and the coordinate display match what is shown.
  RebuildBox();
  if (fPPD > 0)
    UpdateFormat();
  // Only the handler is told; the zoom and canvas listeners are not run by a restore.
  FireChange();
}
