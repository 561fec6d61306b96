#include <gtest/gtest.h>

#include <QHash>
#include <memory>
#include <random>
#include <stdexcept>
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
      // Looked up together, codes held or not, in runs of any length.
      std::vector<QString> ids;
      for (std::size_t k = 0; k < 37; ++k)
        ids.push_back(k % 5 == 4 ? QStringLiteral("absent") : units[random() % units.size()]->ID());
      std::vector<TZipcode*> found(ids.size(), units[0].get());
      index.values(ids.data(), ids.size(), found.data());
      for (std::size_t k = 0; k < ids.size(); ++k)
        ASSERT_EQ(found[k], expected.value(ids[k], nullptr)) << step << " " << ids[k].toStdString();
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
  TZipcode* none = units[0].get();
  moved.values(&units[0]->ID(), 1, &none);
  EXPECT_EQ(none, nullptr);
  moved.insert(units[0].get());
  EXPECT_EQ(moved.value(units[0]->ID()), units[0].get());
}

// Placed in parallel, the first unit of each code is taken, as inserting the
// new codes one by one in order would; gaps are passed over.
TEST(ZipcodeIndex, ParallelPlacementTakesTheFirstOfEachCode)
{
  std::vector<std::unique_ptr<TZipcode>> units;
  std::mt19937 random(11);
  for (int i = 0; i < 60000; ++i)
    units.push_back(std::make_unique<TZipcode>(QString::number(random() % 20000), 0, 0));
  std::vector<TZipcode*> order;
  for (const auto& u : units)
    order.push_back(random() % 50 == 0 ? nullptr : u.get());
  TZipcodeIndex serial;
  std::vector<char> expected;
  for (TZipcode* z : order)
    expected.push_back(z && serial.insertNew(z));
  TZipcodeIndex parallel;
  EXPECT_EQ(parallel.insertFirsts(order), expected);
  ASSERT_EQ(parallel.size(), serial.size());
  for (const auto& u : units)
    ASSERT_EQ(parallel.value(u->ID()), serial.value(u->ID()));
  EXPECT_EQ(parallel.value("absent"), nullptr);
  // Still an ordinary index afterwards.
  EXPECT_TRUE(parallel.remove(units[0]->ID()));
  EXPECT_FALSE(parallel.contains(units[0]->ID()));
  EXPECT_TRUE(parallel.insertNew(units[0].get()));
  EXPECT_FALSE(parallel.insertNew(units[0].get()));
  EXPECT_THROW(parallel.insertFirsts(order), std::logic_error);
  EXPECT_TRUE(TZipcodeIndex().insertFirsts({}).empty());
}
