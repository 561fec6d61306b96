#pragma once
#include <functional>

// The parameterless repaint handler of the main window.
using TOnRefreshDisplay = std::function<void()>;
