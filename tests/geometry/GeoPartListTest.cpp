/*
 * Checks the list that owns a shape's parts as a container, against a plain vector of tags and by
 * a part's address before and after a move. Tags are compared because each part has a single owner
 * and can't sit in a second list as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/GeoShape.h"

namespace {
// A part told apart by its tag.
std::unique_ptr<TGeoPart> Tagged(int tag)
{
  auto p = std::make_unique<TGeoPart>();
  p->SetTag(tag);
  return p;
}
std::vector<int> Tags(const TGeoPartList& list)
{
  std::vector<int> tags;
  for (const auto& p : list)
    tags.push_back(p->Tag());
  return tags;
}
} // namespace

// Inserts and erases at the front, middle and end agree with a vector's,
// across the change from the inline entry to an array.
TEST(GeoPartList, InsertAndEraseAgreeWithAVector)
{
  struct TStep {
    bool fInsert;
    int fAt;
  };
  // The tags run [1], [2,1], [2,1,3], [2,4,1,3], [4,1,3], [4,1,3,5], [4,1,3], [4,3], [3], [], [6],
  // [6,7], so the list also empties and grows again.
  const std::vector<TStep> steps = {{true, 0},  {true, 0},  {true, 2},  {true, 1},  {false, 0}, {true, 3},
                                    {false, 3}, {false, 1}, {false, 0}, {false, 0}, {true, 0},  {true, 1}};
  TGeoPartList list;
  std::vector<int> expected;
  int next = 1;
  for (const TStep& step : steps) {
    if (step.fInsert) {
      const auto it = list.insert(list.begin() + step.fAt, Tagged(next));
      EXPECT_EQ((*it)->Tag(), next);
      expected.insert(expected.begin() + step.fAt, next++);
    } else {
      list.erase(list.begin() + step.fAt);
      expected.erase(expected.begin() + step.fAt);
    }
    ASSERT_EQ(Tags(list), expected);
    EXPECT_EQ(list.size(), expected.size());
  }
  EXPECT_THROW(list.at(list.size()), std::out_of_range);
}

TEST(GeoPartList, OnePartNeedsNoArrayAndMovesWhole)
{
  TGeoPartList one;
  one.push_back(Tagged(7));
  EXPECT_EQ(one.capacity(), 1u);
  // An unchanged address after the move shows that the part itself was handed over, not copied.
  const TGeoPart* kept = one[0].get();
  TGeoPartList moved = std::move(one);
  EXPECT_TRUE(one.empty());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].get(), kept);

  TGeoPartList many;
  many.reserve(3);
  for (int t : {1, 2, 3})
    many.push_back(Tagged(t));
  std::stable_sort(many.begin(), many.end(), [](const auto& a, const auto& b) { return a->Tag() > b->Tag(); });
  EXPECT_EQ(Tags(many), (std::vector<int>{3, 2, 1}));
  // The target still holds the part tagged 7, which the assignment must replace.
  moved = std::move(many);
  EXPECT_EQ(Tags(moved), (std::vector<int>{3, 2, 1}));
  moved.clear();
  EXPECT_TRUE(moved.empty());
}
