#pragma once
#include <QString>
#include <functional>

// The progress callback of long loads and jobs: the sender (the object that
// reports, or nullptr), a caption and a fraction from 0 to 1. An empty
// handler is skipped.
using TOnTaskProgress = std::function<void(const void* sender, const QString& caption, double fraction)>;
