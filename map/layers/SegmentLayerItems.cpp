/*
 * Collects the alignment's segments by ascending index, so that layers appended in this order sit
 * at their segment's index; the pointers stay borrowed.
 */
#include "map/layers/SegmentLayerItems.h"

#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"

std::vector<TSegment*> AlignmentSegments(TSalesForceAlignment* alignment)
{
  std::vector<TSegment*> segments;
  if (!alignment)
    return segments;
  const TSegmentList& list = alignment->Account().Segment();
  for (std::int32_t i = 0; i < list.Count(); ++i)
    segments.push_back(list.GetSegment(i));
  return segments;
}
