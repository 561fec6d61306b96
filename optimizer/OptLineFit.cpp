/*
 * Two mirrored entry points pass their axes to one template, which fits a value-weighted line,
 * sorts the caller's vector in place along it and rates the result with MeanSquaredStep, so a
 * lower return means a shorter walk through the list. The position along the line is kept in the
 * zip codes' FloatTag, so a second fit over the same zip codes overwrites the tags of the first,
 * while a vector sorted earlier keeps its order.
 */
#include "optimizer/OptLineFit.h"

#include <algorithm>
#include <cmath>

#include "optimizer/OptZipcode.h"

namespace {

constexpr double kLineFitZero = 1e-12;

double LineDistance2(const TOptZipcode* a, const TOptZipcode* b)
{
  const double dx = a->Longitude() - b->Longitude(), dy = a->Latitude() - b->Latitude();
  return dx * dx + dy * dy;
}

template <class X, class Y> double OrderByFit(std::vector<TOptZipcode*>& zips, X x, Y y)
{
  double W = 0, Sx = 0, Sy = 0, Sxy = 0, Sxx = 0;
  for (const TOptZipcode* z : zips) {
    const double w = z->Value(), zx = x(z), zy = y(z);
    W += w;
    Sx += w * zx;
    Sy += w * zy;
    Sxy += w * zx * zy;
    Sxx += w * zx * zx;
  }
  // D is zero when all weighted x are equal. Two zip codes of value 1 at x = 2 and 4 give 2 * 20 -
  // 6 * 6 = 4; both at x = 2 give 2 * 8 - 4 * 4 = 0, and no slope exists.
  const double D = W * Sxx - Sx * Sx;
  if (std::fabs(D) <= kLineFitZero)
    return kNoLineFit;
  const double slope = (W * Sxy - Sx * Sy) / D;
  // A flat line has to be handled before the perpendicular slope -1 / slope is formed.
  if (std::fabs(slope) <= kLineFitZero) {
    // Exact keys: a tolerant comparison is no ordering.
    std::stable_sort(zips.begin(), zips.end(), [&](const TOptZipcode* a, const TOptZipcode* b) {
      const double ax = x(a), bx = x(b);
      return ax < bx || (ax == bx && y(a) < y(b));
    });
    return MeanSquaredStep(zips);
  }
  const double p = -1 / slope, norm = std::sqrt(p * p + 1);
  // The signed distance from the line y = p x through the origin; its
  // absolute value would fold the order where that line crosses the zip
  // codes. Oriented so that the weighted mean is not negative, it is the
  // same order wherever every zip code lies on one side.
  double mean = 0;
  for (TOptZipcode* z : zips) {
    // With slope 1, p is -1: (1, 1) gets -1.41 and (2, 2) gets -2.83. Their mean is negative, so
    // the signs are turned and (1, 1) comes first.
    const double position = (p * x(z) - y(z)) / norm;
    z->SetFloatTag(position);
    mean += z->Value() * position;
  }
  if (mean < 0)
    for (TOptZipcode* z : zips)
      z->SetFloatTag(-z->FloatTag());
  std::stable_sort(zips.begin(), zips.end(),
                   [](const TOptZipcode* a, const TOptZipcode* b) { return a->FloatTag() < b->FloatTag(); });
  return MeanSquaredStep(zips);
}

}  // namespace

double OrderByLongitudeFit(std::vector<TOptZipcode*>& zips)
{
  return OrderByFit(
      zips, [](const TOptZipcode* z) { return z->Longitude(); }, [](const TOptZipcode* z) { return z->Latitude(); });
}

double OrderByLatitudeFit(std::vector<TOptZipcode*>& zips)
{
  return OrderByFit(
      zips, [](const TOptZipcode* z) { return z->Latitude(); }, [](const TOptZipcode* z) { return z->Longitude(); });
}

double MeanSquaredStep(const std::vector<TOptZipcode*>& zips)
{
  if (zips.size() < 2)
    return 0;
  double sum = 0;
  for (std::size_t i = 1; i < zips.size(); ++i)
    sum += LineDistance2(zips[i - 1], zips[i]);
  return sum / double(zips.size() - 1);
}

TOptZipcode* WeightedCenterZip(const std::vector<TOptZipcode*>& zips, double zeroTolerance)
{
  if (zips.empty())
    return nullptr;
  double weight = 0, latitude = 0, longitude = 0;
  for (const TOptZipcode* z : zips) {
    weight += z->Value();
    latitude += z->Value() * z->Latitude();
    longitude += z->Value() * z->Longitude();
  }
  // Tested before the division below, which needs a nonzero weight.
  if (std::fabs(weight) <= zeroTolerance)
    return zips.front();
  latitude /= weight;
  longitude /= weight;
  TOptZipcode* best = nullptr;
  double bestDistance = 0;
  for (TOptZipcode* z : zips) {
    const double dx = z->Longitude() - longitude, dy = z->Latitude() - latitude;
    const double d = dx * dx + dy * dy;
    if (!best || d < bestDistance) {
      best = z;
      bestDistance = d;
    }
  }
  return best;
}
