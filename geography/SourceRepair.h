#pragma once
#include "geography/GeographyBuild.h"

class TSHP;

// Repairs the polygon shapes of a source whose rings cross or touch
// themselves or double back (RepairRing), keeping the shapes a tiling whose
// shared edges match: every vertex a repair adds is inserted into the
// neighbouring edges that pass through it, and a region a repaired ring
// claims (a loop its crossing had wound the other way round) is taken from
// the shapes that also hold it. Each shape so changed goes to the report
// with the change of its area. The shapes' neighbours are left to be found
// afterwards.
void RepairSourcePolygons(TSHP& shp, TBuildReport& report);
