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

// Reads a whole file image into header and a fresh list of units (Index =
// position) with dataCount values and textCount texts each. Without
// geography the shapes are removed and the links read past. A truncated or
// damaged image raises EStreamError; a code that occurs twice, or a link to a
// position outside the units, raises std::invalid_argument naming the code.
// Progress is reported every 1024 units.
std::vector<std::unique_ptr<TZipcode>> ReadBaseGeography(const QByteArray& bytes, TBaseGeography& header,
                                                          bool withGeography, std::int32_t dataCount,
                                                          std::int32_t textCount,
                                                          const TBaseGeographyProgress& progress = {});
