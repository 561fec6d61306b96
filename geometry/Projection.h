#pragma once
#include <QString>
#include <cmath>
#include <cstdint>

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// Distances: miles on a sphere of this radius.
constexpr double kEarthRadiusMiles = 3963.0;
// Areas: square miles on a sphere of radius 3956.547 miles (its square).
constexpr double kAreaRadiusSquared = 15654264.163209;
constexpr double kKilometersPerMile = 1.609344;
constexpr double kSquareKilometersPerSquareMile = 2.5899881103360003;

// Point identity and the zero / midpoint tests.
constexpr double kPointTolerance = 1e-8;
constexpr double kZeroTolerance = 1e-6;

// True latitude (degrees) to the stored Mercator y (degrees); beyond +-89 the
// angle is clamped, outside [-90, 90] the value is returned unchanged.
double LatitudeToMercator(double latitude);
// Stored Mercator y to true latitude.
inline double MercatorToLatitude(double y) { return std::atan(std::sinh(y * kDegToRad)) * kRadToDeg; }
// sin of the true latitude of a stored latitude (= tanh of y in radians).
inline double SinOfMercator(double y) { return std::tanh(y * kDegToRad); }

// Spherical law of cosines on true latitudes, latitude before longitude.
// 0 when both coordinates agree within 1e-4 degrees.
double GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, bool miles = true);
// A true-latitude point with its latitude's sine and cosine, for many
// distances from one point: each then costs one cos and one acos.
struct TGreatCirclePoint {
  double fLatitude = 0, fLongitude = 0, fSin = 0, fCos = 1;
};
TGreatCirclePoint GreatCirclePoint(double latitude, double longitude);
// The same law of cosines as above, on precomputed points.
double GreatCircleDistance(const TGreatCirclePoint& a, const TGreatCirclePoint& b, bool miles = true);
// The same between two stored (Mercator) positions, in miles.
inline double StoredMiles(double lat1, double lon1, double lat2, double lon2)
{
  return GreatCircleDistance(MercatorToLatitude(lat1), lon1, MercatorToLatitude(lat2), lon2, true);
}

inline double MilesToKilometers(double v) { return v * kKilometersPerMile; }
inline double KilometersToMiles(double v) { return v / kKilometersPerMile; }
inline double SquareMilesToSquareKilometers(double v) { return v * kSquareKilometersPerSquareMile; }
inline double SquareKilometersToSquareMiles(double v) { return v / kSquareKilometersPerSquareMile; }

// "12° 30´" of the absolute value (minutes truncated); with seconds
// "12° 30´ 15\"".
QString DegreesToText(double angle, bool seconds = false);
QString LatitudeToText(double latitude, bool seconds = false);
QString LongitudeToText(double longitude, bool seconds = false);
// "-" for 0, else the number with the locale's grouping ("98,765").
QString FormatIntegerOrDash(std::int32_t n);
