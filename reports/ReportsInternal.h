#pragma once
// Short names the column tables of the level reports share.

#include "reports/TableReport.h"

#include <cstdint>

namespace reports::internal {

constexpr std::uint32_t kStd = kfStandard, kNum = kfNumericSort;
constexpr TSortPattern kRel = TSortPattern::Related, kNumeric = TSortPattern::Numeric, kIDSort = TSortPattern::ID,
                       kText = TSortPattern::Name;

} // namespace reports::internal
