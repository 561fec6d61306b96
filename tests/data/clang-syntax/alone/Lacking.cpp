// Calls ExtraName without including Extra.h: the unit's earlier sources make
// up for it, alone it does not compile.
#include "Common.h"

std::size_t LackingSize(const TCommon& c) { return c.fValues.size() + ExtraName().size(); }
