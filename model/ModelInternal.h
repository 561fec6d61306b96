#pragma once
// Helpers the model sources share.

namespace model_internal {

// A weight or range at most this far from zero counts as zero.
constexpr double kZero = 1e-6;

} // namespace model_internal
