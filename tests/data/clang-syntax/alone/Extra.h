/*
 * Defines an inline function, so several sources can include it and still link.
 */
#pragma once
#include <string>

inline std::string ExtraName() { return "extra"; }
