#pragma once
#include <cstddef>
#include <vector>

#include "export/TopoJSONWriter.h"

// One feature's rings on an integer grid (each in stored order, closed by a
// repeat of its first point or not), all polygons together.
using TGridRings = std::vector<std::vector<TTopoJSONWriter::TQuantizedPoint>>;

// Rounding onto a coarse grid can make rings that were valid cross: two
// sides of a channel narrower than a step, a spike that folds back. Finds,
// exactly, every pair of segments that would make the feature invalid (a
// ring touching or crossing itself away from its own corners, or running
// back along itself; rings crossing or overlapping along a stretch; rings
// may still touch at a point) and mends them by dropping the corner of the
// pair whose loss changes the area least, round after round until none is
// left. A ring left with fewer than three corners is emptied. A feature
// without such a pair is left exactly as it was; otherwise its rings lose
// repeated consecutive points too. Returns the number of points dropped.
std::size_t MendGridRings(TGridRings& rings);
