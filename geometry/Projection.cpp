/*
 * Converts latitudes to the stored Mercator scale, measures great-circle distances and formats
 * angles and counts as text. The four-coordinate distance builds two precomputed points and passes
 * them to the other overload, so both share one formula. The latitude and longitude texts take
 * their digits from DegreesToText, which drops the sign, and add a hemisphere letter to restore
 * it.
 */
#include "geometry/Projection.h"

#include <QLocale>
#include <algorithm>

double LatitudeToMercator(double latitude)
{
  if (latitude < -90 || latitude > 90)
    return latitude;
  double phi;
  // Tangent and secant grow without bound towards the poles; 1.553343 is 89 degrees in radians, so
  // 89.5 gives the same y as 89, about 271.7.
  if (latitude < -89)
    phi = -1.553343;
  else if (latitude > 89)
    phi = 1.553343;
  else
    phi = latitude * kDegToRad;
  return std::log(std::fabs(std::tan(phi) + 1 / std::cos(phi))) * kRadToDeg;
}

TGreatCirclePoint GreatCirclePoint(double latitude, double longitude)
{
  const double p = latitude * kDegToRad;
  return {latitude, longitude, std::sin(p), std::cos(p)};
}

double GreatCircleDistance(const TGreatCirclePoint& a, const TGreatCirclePoint& b, bool miles)
{
  if (std::fabs(a.fLatitude - b.fLatitude) <= 1e-4 && std::fabs(a.fLongitude - b.fLongitude) <= 1e-4)
    return 0;
  double c = a.fCos * b.fCos * std::cos((a.fLongitude - b.fLongitude) * kDegToRad) + a.fSin * b.fSin;
  // Rounding can push the cosine just past 1 for near or opposite points, and acos would then
  // return NaN.
  c = std::clamp(c, -1.0, 1.0);
  const double d = std::acos(c) * kEarthRadiusMiles;
  return miles ? d : d * kKilometersPerMile;
}

double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, bool miles)
{
  return GreatCircleDistance(GreatCirclePoint(lat1, lon1), GreatCirclePoint(lat2, lon2), miles);
}

QString DegreesToText(double angle, bool seconds)
{
  const double a = std::fabs(angle);
  const double whole = std::trunc(a);
  const double frac = a - whole;
  const double minutes = std::trunc(frac * 60);
  QString text = QStringLiteral("%1\u00B0 %2\u00B4").arg(qint64(whole)).arg(qint64(minutes));
  if (seconds)
    text += QStringLiteral(" %1\"").arg(qint64(std::nearbyint(frac * 3600 - minutes * 60)));
  return text;
}

QString LatitudeToText(double latitude, bool seconds)
{
  return DegreesToText(latitude, seconds) + (latitude >= 0 ? "N" : "S");
}

QString LongitudeToText(double longitude, bool seconds)
{
  return DegreesToText(longitude, seconds) + (longitude >= 0 ? "E" : "W");
}

QString FormatIntegerOrDash(std::int32_t n)
{
  if (n == 0)
    return QStringLiteral("-");
  QLocale locale = QLocale::system();
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(n);
}
