#pragma once
// Helpers the page renderer's sources share.

#include <cmath>

namespace render_internal {

// A page distance in whole pixels, halves to even.
inline int RoundInt(double v) { return int(std::nearbyint(v)); }

} // namespace render_internal
