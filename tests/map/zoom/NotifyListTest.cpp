/*
 * Runs TNotifyList against listeners that write their ids to a shared log, so the log shows who
 * was told and in what order. Positions count from 0 and close up after a removal. The list refers
 * to the test's local recorders and does not own them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "map/zoom/NotifyList.h"

namespace {

struct TRecorder : IZoomListener {
  std::vector<int>* fLog = nullptr;
  int fId = 0;
  // Runs inside the notification, after the id is logged, so a test can change the list while it
  // is being executed.
  std::function<void()> fAction;
  void OnZoomChange() override
  {
    fLog->push_back(fId);
    if (fAction)
      fAction();
  }
};

} // namespace

TEST(NotifyList, AddDeleteAndIndexedAccess)
{
  std::vector<int> log;
  TRecorder a, b, c;
  TNotifyList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  list.Add(&c);
  EXPECT_EQ(list.Count(), 4);

  list.Delete(&a); // the first entry only
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.NotifyObject(0), &b);
  EXPECT_EQ(list.NotifyObject(1), &a);

  TRecorder absent;
  list.Delete(&absent);
  EXPECT_EQ(list.Count(), 3);

  // The list is now b, a, c, so position 2 drops c.
  list.Delete(2);
  EXPECT_EQ(list.Count(), 2);
  list.SetNotifyObject(0, &c);
  EXPECT_EQ(list.NotifyObject(0), &c);

  EXPECT_THROW(list.Delete(2), std::out_of_range);
  EXPECT_THROW(list.NotifyObject(-1), std::out_of_range);
  try {
    list.NotifyObject(5);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(NotifyList, ExecuteTellsEachInRegistrationOrder)
{
  std::vector<int> log;
  TRecorder r[3];
  TNotifyList list;
  for (int i : {2, 0, 1}) {
    r[i].fLog = &log;
    r[i].fId = i;
    list.Add(&r[i]);
  }
  // A null entry takes up a place, hence the count of 4, but Execute() passes over it.
  list.Add(nullptr);
  list.Execute();
  EXPECT_EQ(log, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(list.Count(), 4); // nothing is removed or freed
}

// A listener may unregister others or itself, or register new ones, while
// the list runs: removed ones are not told, new ones wait for the next run.
TEST(NotifyList, ChangesDuringExecute)
{
  std::vector<int> log;
  TRecorder first, second, third, late;
  TNotifyList list;
  for (TRecorder* r : {&first, &second, &third, &late})
    r->fLog = &log;
  first.fId = 1;
  second.fId = 2;
  third.fId = 3;
  late.fId = 4;
  list.Add(&first);
  list.Add(&second);
  list.Add(&third);
  // The first run logs 1, drops first and second and adds late. What remains is third, late, so
  // that run ends as 1, 3 and the next gives 3, 4.
  first.fAction = [&] {
    list.Delete(&first);
    list.Delete(&second);
    list.Add(&late);
  };
  list.Execute();
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  log.clear();
  list.Execute();
  EXPECT_EQ(log, (std::vector<int>{3, 4}));
}
