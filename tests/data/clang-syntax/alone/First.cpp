// The first source of the unit: it includes both headers.
#include "Common.h"
#include "Extra.h"

std::size_t FirstSize(const TCommon& c) { return c.fValues.size() + ExtraName().size(); }
