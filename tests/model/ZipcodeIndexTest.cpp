#include <gtest/gtest.h>

#include <QHash>
#include <memory>
#include <random>
#include <vector>

#include "model/Zipcode.h"
#include "model/ZipcodeIndex.h"

// Inserts, replacements and removals in any order agree with a dictionary,
// through growth and the runs that removals close up.
TEST(ZipcodeIndex, AgreesWithADictionary)
{
  std::vector<std::unique_ptr<TZipcode>> units;
  for (int i = 0; i < 3000; ++i)
    units.push_back(std::make_unique<TZipcode>(QString::number(i % 1500 * 7919), 0, 0));
  std::mt19937 random(7);
  TZipcodeIndex index;
  QHash<QString, TZipcode*> expected;
  for (int step = 0; step < 20000; ++step) {
    TZipcode* z = units[random() % units.size()].get();
    if (random() % 3 == 0) {
      EXPECT_EQ(index.remove(z->ID()), expected.remove(z->ID()));
    } else {
      index.insert(z);
      expected.insert(z->ID(), z);
    }
    ASSERT_EQ(index.size(), std::size_t(expected.size()));
    if (step % 1000 == 0) {
      for (const auto& u : units)
        ASSERT_EQ(index.value(u->ID()), expected.value(u->ID(), nullptr)) << step;
    }
  }
  for (const auto& u : units)
    EXPECT_EQ(index.contains(u->ID()), expected.contains(u->ID()));
  EXPECT_EQ(index.value("absent", units[0].get()), units[0].get());

  TZipcodeIndex moved = std::move(index);
  EXPECT_TRUE(index.isEmpty());
  EXPECT_EQ(moved.size(), std::size_t(expected.size()));
  moved.clear();
  EXPECT_EQ(moved.value(units[0]->ID()), nullptr);
  moved.insert(units[0].get());
  EXPECT_EQ(moved.value(units[0]->ID()), units[0].get());
}
