#pragma once
// Helpers the model sources share.

#include <QString>
#include <string>

namespace model_internal {

// An account named in an error message: account "<id>".
inline std::string AccountText(const QString& id) { return "account \"" + id.toStdString() + "\""; }

// A weight or range at most this far from zero counts as zero.
constexpr double kZero = 1e-6;

} // namespace model_internal
