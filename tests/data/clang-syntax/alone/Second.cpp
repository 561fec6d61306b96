// Includes both headers, as the first source does.
#include "Common.h"
#include "Extra.h"

std::size_t SecondSize(const TCommon& c) { return c.fValues.size() + ExtraName().size(); }
