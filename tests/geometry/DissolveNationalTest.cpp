// The dissolve on the national zip-code cells, pinned to the outlines it
// gives: the rings, their vertex order, their lengths and the parts' order
// of every result are folded into one digest per way of merging, taken once
// from a known-good build. A change to the dissolve that alters any bit of
// any outline changes a digest.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "geometry/GeoShape.h"
#include "tests/common/TestSupport.h"
#include "tests/geometry/PolygonFileReader.h"

namespace {

const QString kCells = QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp");

struct TDigest {
  std::uint64_t fHash = 0xcbf29ce484222325ull;
  void Add(std::uint64_t v)
  {
    for (int i = 0; i < 8; ++i) {
      fHash ^= (v >> (8 * i)) & 0xff;
      fHash *= 0x100000001b3ull;
    }
  }
  void Add(double v) { Add(std::bit_cast<std::uint64_t>(v)); }
  void Add(const TGeoShape& shape)
  {
    Add(std::uint64_t(shape.Count()));
    Add(shape.Area());
    for (int p = 0; p < shape.Count(); ++p) {
      const TGeoPart& part = shape.Part(p);
      Add(std::uint64_t(part.IsHole()) << 32 | std::uint64_t(part.PointCount()));
      for (const TGeoVertex& v : part.Vertices()) {
        Add(v.fLongitude);
        Add(v.fLatitude);
      }
      for (const double length : part.Lengths())
        Add(length);
    }
  }
};

class DissolveNational : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    if (QFileInfo::exists(SharedDataPath(kCells)))
      fCells = new std::vector<std::unique_ptr<TGeoShape>>(ReadPolygonFile(SharedDataPath(kCells)));
  }
  static void TearDownTestSuite()
  {
    delete fCells;
    fCells = nullptr;
  }
  // The cells' indices in file order, or shuffled for a seed other than 0
  // (the order in which a territory is assigned its zip codes).
  static std::vector<std::size_t> Order(std::uint32_t seed)
  {
    std::vector<std::size_t> order(fCells->size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    if (seed != 0)
      std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
  }
  // The digest of the order's cells dissolved in chunks of `chunk`, each
  // chunk one result.
  static std::uint64_t Chunks(const std::vector<std::size_t>& order, std::size_t chunk)
  {
    TDigest digest;
    for (std::size_t from = 0; from < order.size(); from += chunk) {
      TGeoShapeList list;
      for (std::size_t i = from; i < std::min(order.size(), from + chunk); ++i)
        list.Add((*fCells)[order[i]].get());
      digest.Add(*TGeoShape::Merge(list));
    }
    return digest.fHash;
  }
  static std::vector<std::unique_ptr<TGeoShape>>* fCells;
};

std::vector<std::unique_ptr<TGeoShape>>* DissolveNational::fCells = nullptr;

}  // namespace

TEST_F(DissolveNational, OutlinesAsBefore)
{
  SKIP_WITHOUT_SHARED_DATA(kCells);
  ASSERT_EQ(fCells->size(), 37396u);
  struct TCase {
    const char* fName;
    std::uint32_t fSeed;
    std::size_t fChunk;
    std::uint64_t fDigest;
  };
  const TCase cases[] = {
      {"the nation in file order", 0, 37396, 17304270286129133791ull},
      {"the nation in assigned order", 11, 37396, 17304270286129133791ull},
      {"compact territories of 75 cells", 0, 75, 11475502645094540595ull},
      {"scattered territories of 75 cells", 13, 75, 2378929908279889899ull},
      {"scattered pieces of 2,000 cells", 5, 2000, 3347509404420256721ull},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Chunks(Order(c.fSeed), c.fChunk), c.fDigest) << c.fName;
}

// The brush's path: pieces merged into an outline one after another and
// taken out again.
TEST_F(DissolveNational, BrushStepsAsBefore)
{
  SKIP_WITHOUT_SHARED_DATA(kCells);
  const std::vector<std::size_t> order = Order(0);
  TGeoShapeList first;
  for (std::size_t i = 0; i < 3000; ++i)
    first.Add((*fCells)[order[i]].get());
  TGeoShape outline;
  outline.Copy(*TGeoShape::Merge(first));
  TDigest digest;
  for (std::size_t i = 3000; i < 3200; ++i) {
    outline.MergeShape(*(*fCells)[order[i]]);
    digest.Add(outline);
  }
  for (std::size_t i = 3100; i < 3200; i += 2) {
    outline.DeMerge(*(*fCells)[order[i]]);
    digest.Add(outline);
  }
  EXPECT_EQ(digest.fHash, 11399787183191045032ull);
}
