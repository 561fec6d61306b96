// Optimizer zip codes: the copy of an alignment zip code, the hash draws,
// the run's seed and the neighbour links.
#include <gtest/gtest.h>

#include "OptTestSupport.h"
#include "optimizer/OptZipcode.h"

// Runs the copy for three pairs of indexes, with -1 in both and 0 among them, so that a copy which
// treats either value as unset shows up.
TEST(OptZipcode, CopiesTheZipcode)
{
  struct Case {
    std::int32_t island, conurbation;
  } cases[] = {{2, 5}, {-1, -1}, {0, 3}};
  for (const Case& c : cases) {
    auto zip = MakeZip("27510", -79.1, 35.9);
    zip->SetIslandIndex(c.island);
    zip->SetConurbationIndex(c.conurbation);
    TRandomSource random(1);
    const TOptZipcode z(*zip, random);
    EXPECT_EQ(z.ID(), "27510");
    EXPECT_EQ(z.Longitude(), -79.1);
    EXPECT_EQ(z.Latitude(), 35.9);
    EXPECT_EQ(z.Area(), zip->Area());
    EXPECT_GT(z.Area(), 0);
    EXPECT_EQ(z.IslandIndex(), c.island);
    // The cluster starts out as the island, not the conurbation: 2 and not 5 in the first case.
    EXPECT_EQ(z.ClusterIndex(), c.island);
    EXPECT_EQ(z.ConurbationIndex(), c.conurbation);
    EXPECT_EQ(z.Value(), 0);
    EXPECT_EQ(z.Tag(), 0);
    EXPECT_EQ(z.FloatTag(), 0);
    EXPECT_EQ(z.AssignedTo(), -1);
    // The copy is built outside a list here, so it has no position, and 0 would name a real one.
    EXPECT_EQ(z.Index(), -1);
    EXPECT_TRUE(z.Neighbors().empty());
  }
}

TEST(OptZipcode, HashIsFourDrawsInBitOrder)
{
  // Two sources with one seed give the same draws, so b can replay what NewHash takes from a.
  TRandomSource a(77), b(77);
  std::uint64_t expected = 0;
  // The first draw fills bits 0-15, the second 16-31, and so on up to 63. The widening comes
  // before the shift, as a 32-bit value can't be shifted by 48.
  for (int g = 0; g < 4; ++g)
    expected |= std::uint64_t(b.NextInt(65535)) << (16 * g);
  EXPECT_EQ(TOptZipcode::NewHash(a), expected);

  auto zip = MakeZip("1", 0, 0);
  TRandomSource random(5);
  std::vector<std::uint64_t> hashes;
  for (int i = 0; i < 2000; ++i) {
    const TOptZipcode z(*zip, random);
    // The bound 65535 is itself not drawn, so no 16-bit group may come out as 0xFFFF.
    for (int g = 0; g < 4; ++g)
      ASSERT_NE((z.Hash() >> (16 * g)) & 0xFFFF, 0xFFFFu);
    hashes.push_back(z.Hash());
  }
  // Sorting puts equal hashes side by side, where adjacent_find sees them.
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

TEST(OptZipcodeList, TheModelSeedFixesTheRun)
{
  auto zip = MakeZip("1", 0, 0);
  // A list built without a seed takes one from ModelRandom, so seeding has to come before the
  // constructor. The third list is built without reseeding and gets the next seed.
  ModelRandom().Seed(123);
  TOptZipcodeList first;
  ModelRandom().Seed(123);
  TOptZipcodeList second;
  TOptZipcodeList third;
  EXPECT_EQ(first.Seed(), second.Seed());
  EXPECT_NE(second.Seed(), third.Seed());
  EXPECT_EQ(first.Add(*zip)->Hash(), second.Add(*zip)->Hash());
  EXPECT_NE(TOptZipcodeList(9).Add(*zip)->Hash(), TOptZipcodeList(10).Add(*zip)->Hash());
}

TEST(OptZipcodeList, AddsLooksUpAndLinks)
{
  std::vector<std::unique_ptr<TZipcode>> zips;
  for (int i = 0; i < 5; ++i)
    zips.push_back(MakeZip(QString::number(100 + i), -80 + 0.1 * i, 35));
  Link(*zips[0], *zips[1], 7);
  Link(*zips[0], *zips[4], 9);  // 4 stays outside the list
  Link(*zips[0], *zips[2], 3);
  Link(*zips[2], *zips[3], 1);
  TOptZipcodeList list(1);
  // The first four go in by order, so list[i] is the copy of zips[i].
  for (int i = 0; i < 4; ++i)
    list.Add(*zips[std::size_t(i)]);
  try {
    list.Add(*zips[1]);
    ADD_FAILURE() << "a second zip code with one ID";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Find("102"), list[2]);
  EXPECT_EQ(list.Find("104"), nullptr);
  EXPECT_EQ(list.Match(zips[3].get()), list[3]);
  EXPECT_EQ(list.Match(zips[4].get()), nullptr);
  list.LinkNeighbors();
  list.LinkNeighbors();  // replaces, does not append
  // Zip code 0 has the neighbours 1, 4 and 2 in this order. 4 has no copy in the list and drops
  // out; the others keep their order and times.
  const auto& links = list[0]->Neighbors();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Zip(), list[1]);
  EXPECT_EQ(links[0].DriveTime(), 7);
  EXPECT_EQ(links[1].Zip(), list[2]);
  EXPECT_EQ(links[1].DriveTime(), 3);
  // Links run both ways: zip code 2 got 0 first and 3 second.
  ASSERT_EQ(list[2]->Neighbors().size(), 2u);
  EXPECT_EQ(list[2]->Neighbors()[1].Zip(), list[3]);
}
