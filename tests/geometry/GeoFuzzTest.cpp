/*
 * Runs 300 rounds from one fixed seed, so a failure repeats. Each round edits a copy of every
 * random ring but merges the unedited one, so the dissolve meets raw spikes and duplicates. The
 * outline is then written, read back, changed by a removal and a merge, and its earlier bytes are
 * read cut short.
 */
#include <gtest/gtest.h>

#include "GeometryTestSupport.h"
#include "geometry/GeoShape.h"
#include "support/Random.h"
#include "support/Streams.h"

// Rings of repeated, backtracking and colinear points on a coarse lattice:
// the ring edits and the dissolve must keep their invariants and never fail.
TEST(GeoFuzz, RingEditsAndDissolveKeepInvariants)
{
  TRandomSource random(2024);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::unique_ptr<TGeoShape>> shapes;
    TGeoShapeList list;
    const int count = 1 + int(random.NextInt(5));
    for (int s = 0; s < count; ++s) {
      auto part = std::make_unique<TGeoPart>();
      const int n = 1 + int(random.NextInt(14));
      for (int k = 0; k < n; ++k)
        part->AddPoint(double(random.NextInt(4)), double(random.NextInt(4)));
      if (random.NextInt(2))
        part->ClosePolygon();
      TGeoPart copy(*part);
      copy.RemoveSpikes();
      copy.Clean();
      if (copy.PointCount() > 0 && random.NextInt(2))
        copy.Delete(int(random.NextInt(copy.PointCount())));
      // The max covers a ring whose edits left no points, where 0 - 1 must read as 0 lines.
      EXPECT_EQ(copy.LineCount(), std::max(0, copy.PointCount() - 1));
      EXPECT_EQ(int(copy.Lengths().size()), copy.LineCount());
      EXPECT_GE(copy.Area(), 0);
      auto shape = std::make_unique<TGeoShape>();
      shape->Add(std::move(part));
      list.Add(shape.get());
      shapes.push_back(std::move(shape));
    }
    auto merged = TGeoShape::Merge(list, random.NextInt(2) == 1);
    for (int i = 0; i < merged->Count(); ++i) {
      // A closed ring repeats its first vertex at the end, so even a triangle stores 4 points.
      EXPECT_GT(merged->Part(i).PointCount(), 3);
      EXPECT_TRUE(merged->Part(i).Closed());
    }
    // Round trip of whatever came out.
    QByteArray buf;
    TBinaryWriter w(buf);
    merged->Put(w);
    TGeoShape back;
    TBinaryReader r(buf);
    back.Get(r);
    EXPECT_EQ(back.Count(), merged->Count());
    if (!shapes.empty()) {
      merged->DeMerge(*shapes[0]);
      merged->MergeShape(*shapes[0]);
    }
    // Truncated bytes raise, never crash.
    if (buf.size() > 8) {
      TBinaryReader cut(buf.left(qsizetype(random.NextInt(buf.size()))));
      TGeoShape partial;
      // Only EStreamError is accepted; any other exception escapes and fails the test.
      try {
        partial.Get(cut);
      } catch (const EStreamError&) {
      }
    }
  }
}
