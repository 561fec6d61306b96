// The priority queue and dictionary: the tie rules and edge cases one by one,
// then long random sequences of mixed operations against a brute-force list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/PriorityQueue.h"
#include "support/Random.h"

namespace {

using TQueue = TkvPriorityQueue<int>;
using TDict = TkvPriorityDictionary<int>;

// Works by dequeuing until nothing is left, so the queue is empty afterwards. A dictionary can be
// passed too, as the calls below do.
std::vector<int> Drain(TQueue& q)
{
  std::vector<int> out;
  while (!q.IsEmpty())
    out.push_back(q.Dequeue());
  return out;
}

// No parent gives way to a child.
template <class Q> void ExpectHeapOrder(const Q& q)
{
  // The tree lies flat in the array: the parent of node i is (i - 1) / 2, so nodes 5 and 6 both
  // hang under node 2. The root has no parent, hence the start at 1.
  const auto& items = q.Items();
  for (std::size_t i = 1; i < items.size(); ++i) {
    const double parent = items[(i - 1) / 2].Value, child = items[i].Value;
    // Equal keys pass in both directions. A failed ASSERT leaves this helper but not the test that
    // called it.
    if (q.Priority() == qpMaximum)
      ASSERT_GE(parent, child) << "at " << i;
    else
      ASSERT_LE(parent, child) << "at " << i;
  }
}

// Gives back the message of the exception f throws. Without a throw the result is empty, so
// comparing it with an expected message also catches a missing error.
std::string ErrorOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(PriorityQueue, EdgeCases)
{
  // Each check builds its own queue, so the cases can be reordered or extended freely.
  struct Case {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"max order",
       [] {
         TQueue q(qpMaximum, 4);
         for (int v : {3, 7, 5})
           q.Enqueue(v, v);
         EXPECT_EQ(Drain(q), (std::vector<int>{7, 5, 3}));
       }},
      {"min order",
       [] {
         TQueue q(qpMinimum, 4);
         for (int v : {3, 7, 5})
           q.Enqueue(v, v);
         EXPECT_EQ(Drain(q), (std::vector<int>{3, 5, 7}));
       }},
      {"equal keys: the earlier first",
       [] {
         TQueue q(qpMaximum, 4);
         EXPECT_EQ(q.Enqueue(1, 2.0), 0);
         EXPECT_EQ(q.Enqueue(2, 2.0), 1);  // stops below the equal parent
         EXPECT_EQ(q.Dequeue(), 1);
       }},
      {"equal children: the left rises",
       [] {
         TQueue q(qpMaximum, 4);
         q.Enqueue(9, 9);
         q.Enqueue(1, 5);
         q.Enqueue(2, 5);
         // Item 9 now has key 0 below two children of key 5. On the tie the left child, item 1,
         // takes the root, 9 drops into its slot at index 1, and item 2 stays put.
         q.SetRootValue(0);
         EXPECT_EQ(q.Peek(), 1);
         EXPECT_EQ(q.Items()[1].Item, 9);
         EXPECT_EQ(q.Items()[2].Item, 2);
       }},
      {"a sinking node stops above equal children",
       [] {
         TQueue q(qpMaximum, 4);
         q.Enqueue(9, 9);
         q.Enqueue(1, 5);
         q.Enqueue(2, 5);
         // Key 5 is no worse than the children's 5, and only a strictly better child may rise.
         q.SetRootValue(5);
         EXPECT_EQ(q.Peek(), 9);
       }},
      {"empty queue",
       [] {
         // A pointer item type shows the default value an empty queue hands out. The root key has
         // no such default, so both of its accessors throw instead.
         TkvPriorityQueue<int*> q(qpMaximum, 0);
         EXPECT_EQ(q.Dequeue(), nullptr);
         EXPECT_EQ(q.Peek(), nullptr);
         EXPECT_THROW(q.GetRootValue(), std::out_of_range);
         EXPECT_THROW(q.SetRootValue(1), std::out_of_range);
       }},
      {"root key: lowered moves the child up, the same key changes nothing",
       [] {
         TQueue q(qpMaximum, 4);
         q.Enqueue(1, 10);
         q.Enqueue(2, 8);
         q.Enqueue(3, 5);
         q.SetRootValue(10);
         EXPECT_EQ(q.Peek(), 1);
         // Item 1 falls from 10 to 1, below 8 and 5; the better child, item 2, takes the root.
         q.SetRootValue(1);
         EXPECT_EQ(q.Peek(), 2);
         EXPECT_EQ(q.GetRootValue(), 8);
         EXPECT_EQ(Drain(q), (std::vector<int>{2, 3, 1}));
       }},
      {"clear keeps the capacity",
       [] {
         TQueue q(qpMaximum, 3);
         for (int i = 1; i <= 10; ++i)
           q.Enqueue(i, i);
         // Read after the pool has outgrown the 3 it started with, so Clear is shown to keep the
         // grown size and not the first one.
         const std::int32_t capacity = q.Capacity();
         q.Clear();
         EXPECT_TRUE(q.IsEmpty());
         EXPECT_EQ(q.Capacity(), capacity);
       }},
      {"the pool grows by half the room again, halves to even",
       [] {
         TQueue q(qpMaximum, 0);
         // The increment is 1.5 times the capacity, rounded. At 3 it is 4.5, which becomes 4 and
         // gives 7; rounding halves up would give 8.
         const std::int32_t expected[] = {1, 3, 3, 7, 7, 7, 7, 17};  // 1, +2 (1.5), +4 (4.5), +10 (10.5)
         for (int i = 0; i < 8; ++i) {
           q.Enqueue(i, i);
           EXPECT_EQ(q.Capacity(), expected[i]) << "after " << i + 1;
         }
         TQueue r(qpMaximum, 100);
         for (int i = 0; i < 100; ++i)
           r.Enqueue(i, i);
         EXPECT_EQ(r.Capacity(), 100);
         // Item 101 is the first without room and adds 150 at once. Taking an item out afterwards
         // gives no room back.
         r.Enqueue(100, 100);
         EXPECT_EQ(r.Capacity(), 250);
         r.Dequeue();
         EXPECT_EQ(r.Capacity(), 250);
       }},
      {"set capacity",
       [] {
         TQueue q(qpMaximum, 10);
         for (int i = 0; i < 4; ++i)
           q.Enqueue(i, i);
         q.SetCapacity(3);  // fewer than the heap holds: nothing
         EXPECT_EQ(q.Capacity(), 10);
         q.SetCapacity(6);
         EXPECT_EQ(q.Capacity(), 6);
         q.SetCapacity(20);
         EXPECT_EQ(q.Capacity(), 20);
         EXPECT_EQ(Drain(q), (std::vector<int>{3, 2, 1, 0}));
       }},
      {"dictionary: duplicates, membership after dequeue",
       [] {
         TDict d(qpMaximum, 4);
         d.Enqueue(1, 1);
         // The refusal must come before the heap is touched, which the count of 1 confirms.
         EXPECT_EQ(ErrorOf([&] { d.Enqueue(1, 2); }), "Duplicates not allowed");
         EXPECT_EQ(d.Count(), 1);
         EXPECT_TRUE(d.Contains(1));
         EXPECT_EQ(d.Dequeue(), 1);
         EXPECT_FALSE(d.Contains(1));
         EXPECT_EQ(d.IndexOf(1), -1);
         EXPECT_EQ(d.Dequeue(), 0);
       }},
      {"dictionary: absent items",
       [] {
         TDict d(qpMaximum, 4);
         d.Enqueue(1, 1);
         EXPECT_EQ(ErrorOf([&] { d.GetValue(2); }), "Item not found");
         EXPECT_EQ(ErrorOf([&] { d.SetValue(2, 3); }), "Item not found");
         // Removing an absent item is silent, unlike reading or setting its key.
         d.Remove(2);
         EXPECT_EQ(d.Count(), 1);
       }},
      {"dictionary: a key raised rises, lowered sinks",
       [] {
         TDict d(qpMinimum, 4);
         for (int v : {1, 2, 3, 4, 5})
           d.Enqueue(v, v);
         // The smallest key is served first here, so 0 lifts item 5 from a leaf to the root and 9
         // sends it back down.
         d.SetValue(5, 0);
         EXPECT_EQ(d.Peek(), 5);
         d.SetValue(5, 9);
         EXPECT_EQ(d.GetValue(5), 9);
         EXPECT_EQ(Drain(d), (std::vector<int>{1, 2, 3, 4, 5}));
       }},
      {"dictionary: remove deep in a branch, the last node rises",
       [] {
         TDict d(qpMaximum, 8);
         // These enter without a single swap: 50 and 90 under 100, then 10 and 20 under 50, 80 and
         // 85 under 90.
         for (int v : {100, 50, 90, 10, 20, 80, 85})
           d.Enqueue(v, v);
         ASSERT_EQ(d.Items()[3].Item, 10);
         ASSERT_EQ(d.Items()[6].Item, 85);
         // The last node, 85, fills the gap at index 3 under the parent 50. It has to rise from
         // there, so a removal that only sinks the moved node would break the heap.
         d.Remove(10);
         EXPECT_EQ(d.Items()[1].Item, 85);
         EXPECT_EQ(d.Items()[3].Item, 50);
         ExpectHeapOrder(d);
         EXPECT_EQ(Drain(d), (std::vector<int>{100, 90, 85, 80, 50, 20}));
       }},
      {"dictionary: clear empties the positions",
       [] {
         TDict d(qpMaximum, 2);
         d.Enqueue(1, 1);
         d.Enqueue(2, 2);
         d.Clear();
         EXPECT_FALSE(d.Contains(1));
         // A position left over from before Clear would make this a duplicate.
         d.Enqueue(1, 3);
         d.TrimExcess();
         EXPECT_EQ(d.GetValue(1), 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

class PriorityDictionaryOracle : public ::testing::TestWithParam<TQueuePriority> {};

TEST_P(PriorityDictionaryOracle, RandomMixedOperations)
{
  const TQueuePriority priority = GetParam();
  TRandomSource random(priority == qpMaximum ? 41 : 43);
  TDict d(priority, 8);
  std::map<int, double> oracle;  // item -> key
  const auto better = [&](double a, double b) { return priority == qpMaximum ? a > b : a < b; };
  // One key in four comes from a few whole numbers, so ties turn up often.
  const auto key = [&]() { return random.NextInt(4) == 0 ? double(random.NextInt(8)) : random.NextDouble() * 100; };
  // Needs a non-empty oracle. The first branch below takes over when it is empty, so the later
  // branches may call this.
  const auto anyItem = [&]() {
    auto it = oracle.begin();
    std::advance(it, random.NextInt(std::int64_t(oracle.size())));
    return it->first;
  };
  for (int step = 0; step < 100000; ++step) {
    const std::int64_t op = random.NextInt(100);
    if (op < 40 || oracle.empty()) {
      int item;
      // Enqueue refuses duplicates, so draw until the item is new. This ends because the trimming
      // below leaves at most 300 of the 400 possible items in use.
      do
        item = 1 + int(random.NextInt(400));
      while (oracle.count(item));
      d.Enqueue(item, oracle[item] = key());
    } else if (op < 60) {
      double best = oracle.begin()->second;
      for (const auto& [item, value] : oracle)
        if (better(value, best))
          best = value;
      ASSERT_EQ(d.GetRootValue(), best);
      const int item = d.Dequeue();
      // Among equal keys any item may come out, so just its key is compared. The count is checked
      // first because operator[] would insert a missing item.
      ASSERT_EQ(oracle.count(item), 1u);
      ASSERT_EQ(oracle[item], best);
      oracle.erase(item);
    } else if (op < 80) {
      const int item = anyItem();
      d.SetValue(item, oracle[item] = key());
    } else if (op < 92) {
      // One removal in five draws from the whole range and may name an absent item, which must
      // change nothing.
      const int item = random.NextInt(5) == 0 ? 1 + int(random.NextInt(400)) : anyItem();
      d.Remove(item);
      oracle.erase(item);
    } else {
      const int root = d.Peek();
      // A third of the draws write the key the root already has.
      const double value = random.NextInt(3) == 0 ? oracle[root] : key();
      d.SetRootValue(value);
      oracle[root] = value;
    }
    ASSERT_EQ(d.Count(), std::int32_t(oracle.size())) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(ExpectHeapOrder(d)) << "step " << step;
    // Every position the dictionary holds names the node of its item.
    for (std::int32_t k = 0; k < d.Count(); ++k) {
      const auto& node = d.Items()[std::size_t(k)];
      // An item has one position, so passing this for each k also rules out the same item sitting
      // in two nodes.
      ASSERT_EQ(d.IndexOf(node.Item), k) << "step " << step;
      ASSERT_EQ(d.GetValue(node.Item), node.Value) << "step " << step;
      ASSERT_EQ(oracle[node.Item], node.Value) << "step " << step;
    }
    // Insertions outnumber removals, so the size creeps up. Cutting it back to 100 keeps the full
    // check after each step affordable.
    if (oracle.size() > 300)
      while (oracle.size() > 100) {
        oracle.erase(d.Peek());
        d.Dequeue();
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Priorities, PriorityDictionaryOracle, ::testing::Values(qpMaximum, qpMinimum));
