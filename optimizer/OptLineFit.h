#pragma once
#include <vector>

class TOptZipcode;

// Orderings of optimizer zip codes along their value-weighted least-squares
// line, shared by the first pass and the pairs. Locations are the stored
// plane (longitude, Mercator latitude), distances plain Euclidean there.

// Returned when no line can be fitted; the list is then left as it is.
constexpr double kNoLineFit = 1e30;

// Fits latitude on longitude and orders the list along the line (FloatTag =
// the signed position, oriented so that its value-weighted mean is not
// negative); an east-west line orders by longitude, then latitude. Returns
// MeanSquaredStep of the new order, or kNoLineFit.
double OrderByLongitudeFit(std::vector<TOptZipcode*>& zips);
// The same with the roles of latitude and longitude exchanged.
double OrderByLatitudeFit(std::vector<TOptZipcode*>& zips);
// The mean squared distance between consecutive zip codes; 0 for fewer
// than two.
double MeanSquaredStep(const std::vector<TOptZipcode*>& zips);
// The zip code nearest to the value-weighted mean location (first among
// equals); the first when the values sum to zero (within the tolerance);
// nullptr for none.
TOptZipcode* WeightedCenterZip(const std::vector<TOptZipcode*>& zips, double zeroTolerance = 1e-12);
