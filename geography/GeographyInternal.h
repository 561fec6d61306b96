#pragma once
// Helpers the geography builds share.

#include <QString>

#include "support/TaskProgress.h"

namespace geography_internal {

// Reports a step of a build to its progress callback, if it has one.
inline void Progress(const TOnTaskProgress& onUpdate, const QString& caption, double fraction)
{
  if (onUpdate)
    onUpdate(nullptr, caption, fraction);
}

} // namespace geography_internal
