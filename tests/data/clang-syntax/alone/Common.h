/*
 * Gives the unit's sources one shared type, defined once per translation unit.
 */
#pragma once
#include <vector>

struct TCommon {
  std::vector<int> fValues;
};
