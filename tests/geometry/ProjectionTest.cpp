#include <gtest/gtest.h>

#include <QLocale>

#include "geometry/Projection.h"

namespace {
double Mercator(double deg)
{
  const double phi = deg * M_PI / 180;
  return std::log(std::tan(phi) + 1 / std::cos(phi)) * 180 / M_PI;
}
} // namespace

TEST(Projection, MercatorAndClamp)
{
  const double clamp = Mercator(1.553343 * 180 / M_PI);
  struct Case {
    double in, out;
  } cases[] = {
      {0, 0},       {45, std::log(1 + std::sqrt(2.0)) * 180 / M_PI},
      {89.5, clamp}, {90, clamp}, {89.0001, clamp}, {-90, -clamp}, {90.5, 90.5}, {-120, -120},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(LatitudeToMercator(c.in), c.out, 1e-9) << c.in;
  EXPECT_NEAR(clamp, 271.659, 1e-3);
  for (double lat = -89; lat <= 89; lat += 0.37)
    EXPECT_NEAR(MercatorToLatitude(LatitudeToMercator(lat)), lat, 1e-10);
  EXPECT_NEAR(SinOfMercator(LatitudeToMercator(30)), 0.5, 1e-14);
}

TEST(Projection, GreatCircle)
{
  const double degree = 3963 * M_PI / 180;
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

TEST(Projection, Texts)
{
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
  EXPECT_TRUE(n.startsWith("98") && n.endsWith("765") && n.size() == 6) << n.toStdString();
  EXPECT_TRUE(FormatIntegerOrDash(-1234).startsWith("-1"));
}
