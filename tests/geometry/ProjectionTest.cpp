/*
 * Checks the Mercator conversions, the distance functions and the text forms against formulas
 * worked out separately or literal values. Distances take degrees with latitude first and come out
 * in miles unless the last argument is false, which gives kilometres.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "geometry/Projection.h"

namespace {
// The plain formula without a clamp, so it serves as a reference for the converter.
double Mercator(double deg)
{
  const double phi = deg * M_PI / 180;
  return std::log(std::tan(phi) + 1 / std::cos(phi)) * 180 / M_PI;
}
} // namespace

TEST(Projection, MercatorAndClamp)
{
  const double clamp = Mercator(1.553343 * 180 / M_PI);
  // Between 89 and 90 degrees the result stays at the clamp, the value for about 89 degrees;
  // beyond 90 the input comes back unchanged, as 90.5 does.
  struct Case {
    double in, out;
  } cases[] = {
      {0, 0},       {45, std::log(1 + std::sqrt(2.0)) * 180 / M_PI},
      {89.5, clamp}, {90, clamp}, {89.0001, clamp}, {-90, -clamp}, {90.5, 90.5}, {-120, -120},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(LatitudeToMercator(c.in), c.out, 1e-9) << c.in;
  EXPECT_NEAR(clamp, 271.659, 1e-3);
  // The round trip stops at 89, as clamped latitudes cannot be recovered.
  for (double lat = -89; lat <= 89; lat += 0.37)
    EXPECT_NEAR(MercatorToLatitude(LatitudeToMercator(lat)), lat, 1e-10);
  EXPECT_NEAR(SinOfMercator(LatitudeToMercator(30)), 0.5, 1e-14);
}

TEST(Projection, GreatCircle)
{
  const double degree = 3963 * M_PI / 180;
  // Differences of about 1e-4 degrees in both coordinates count as the same place, in either unit.
  EXPECT_EQ(GreatCircleDistance(10, 20, 10.0001, 20.0001, true), 0);
  EXPECT_EQ(GreatCircleDistance(10, 20, 10.0001, 20.0001, false), 0);
  EXPECT_NEAR(GreatCircleDistance(0, 0, 0, 1, true), degree, 1e-9);
  EXPECT_NEAR(GreatCircleDistance(0, 0, 0, 1, false), degree * 1.609344, 1e-9);
  // Very close points beyond the 1e-4 test must not give NaN.
  EXPECT_FALSE(std::isnan(GreatCircleDistance(45, 7, 45.00011, 7.00000001)));
  EXPECT_NEAR(GreatCircleDistance(90, 0, -90, 0), M_PI * 3963, 1e-6);
  EXPECT_NEAR(SquareMilesToSquareKilometers(1), 2.5899881103360003, 0);
  EXPECT_NEAR(KilometersToMiles(MilesToKilometers(12.5)), 12.5, 1e-12);
}

// One precomputed point against many: the haversine form agrees on
// separated points, and the 1e-4 rule holds on the stored coordinates.
TEST(Projection, GreatCirclePoints)
{
  const auto haversine = [](double lat1, double lon1, double lat2, double lon2) {
    const double r = M_PI / 180, a = std::sin((lat2 - lat1) * r / 2), b = std::sin((lon2 - lon1) * r / 2);
    return 2 * 3963 * std::asin(std::sqrt(a * a + std::cos(lat1 * r) * std::cos(lat2 * r) * b * b));
  };
  const TGreatCirclePoint centre = GreatCirclePoint(40.7, -74.0);
  struct Case {
    double lat, lon;
  } cases[] = {{34.05, -118.25}, {41.88, -87.63}, {-33.87, 151.21}, {40.9, -74.0}, {64.84, -147.72}};
  for (const auto& c : cases) {
    const double want = haversine(40.7, -74.0, c.lat, c.lon);
    EXPECT_NEAR(GreatCircleDistance(centre, GreatCirclePoint(c.lat, c.lon)), want, want * 1e-9) << c.lat;
    EXPECT_NEAR(GreatCircleDistance(GreatCirclePoint(c.lat, c.lon), centre, false), want * 1.609344, want * 2e-9);
  }
  // Both differences, 5e-5 and 9e-5, lie under 1e-4, so the distance is zero; 2e-4 in latitude
  // alone is enough to leave the rule.
  EXPECT_EQ(GreatCircleDistance(centre, GreatCirclePoint(40.70005, -74.00009)), 0);
  EXPECT_GT(GreatCircleDistance(centre, GreatCirclePoint(40.7002, -74.0)), 0);
}

TEST(Projection, Texts)
{
  // Minutes are cut, not rounded: 10.99999 gives 59 minutes. 1.2575 is 15.45 minutes past 1
  // degree, so 15 minutes and 27 seconds.
  struct Case {
    QString got, want;
  } cases[] = {
      {DegreesToText(-12.5), QString::fromUtf8("12\u00B0 30\u00B4")},
      {DegreesToText(10.99999), QString::fromUtf8("10\u00B0 59\u00B4")},
      {LatitudeToText(-33.25), QString::fromUtf8("33\u00B0 15\u00B4S")},
      {LongitudeToText(0), QString::fromUtf8("0\u00B0 0\u00B4E")},
      {LongitudeToText(-0.5), QString::fromUtf8("0\u00B0 30\u00B4W")},
      {DegreesToText(1.2575, true), QString::fromUtf8("1\u00B0 15\u00B4 27\"")},
      {FormatIntegerOrDash(0), "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
  QLocale::setDefault(QLocale::c());
  const QString n = FormatIntegerOrDash(98765);
  // Six characters are five digits and one separator, whichever character that is.
  EXPECT_TRUE(n.startsWith("98") && n.endsWith("765") && n.size() == 6) << n.toStdString();
  EXPECT_TRUE(FormatIntegerOrDash(-1234).startsWith("-1"));
}
