#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/BaseGeography.h"
#include "model/Zipcode.h"

// The whole base-geography file: the header, the unit codes, then one
// record per unit (name, location longitude first, parts with their points
// latitude first, neighbour links by position). Latitudes are true in the
// file and Mercator in memory.

using TBaseGeographyProgress = std::function<void(std::int32_t done, std::int32_t total)>;

// The file image of the units in list order, with links written as each
// neighbour's Index. The header's ShapeCount is the number of units.
QByteArray WriteBaseGeography(const TBaseGeography& header, const std::vector<std::unique_ptr<TZipcode>>& units);

// The units of a file in file order (Index = position), and the positions
// of the point units (those without parts; without geography their shapes
// are gone, so this is the only record of them).
struct TBaseGeographyUnits {
  std::vector<std::unique_ptr<TZipcode>> fUnits;
  std::vector<std::int32_t> fPointUnits;
};

// Reads a whole file image into header and fresh units with dataCount values
// and textCount texts each. A unit whose location lies outside its shape gets
// DefineCenter. Without geography the shapes are then removed and the links
// read past. A truncated or damaged image raises EStreamError; a code that
// occurs twice, or a link to a position outside the units, raises
// std::invalid_argument naming the code. Progress is reported before every
// 1024th unit (0, 1024, ...).
TBaseGeographyUnits ReadBaseGeography(const QByteArray& bytes, TBaseGeography& header, bool withGeography,
                                      std::int32_t dataCount, std::int32_t textCount,
                                      const TBaseGeographyProgress& progress = {});
