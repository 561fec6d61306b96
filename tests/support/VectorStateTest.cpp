/*
 * Checks that seeded Qt hashes return with the upper halves of the YMM registers clean, since
 * leftovers there can slow down later SSE code. Each test dirties the registers, confirms that the
 * processor reports it, makes the call under test and asks again.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

#include "support/VectorState.h"

namespace {

// Sets the upper halves of YMM0 (all ones), as a 256-bit instruction does.
void DirtyUpperVectorState()
{
  // Predicate 15 is true for any operands, so the old content of the register does not matter. The
  // clobber tells the compiler that the register is lost, and volatile keeps the statement
  // although it has no output.
  asm volatile("vcmpps $15, %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
}

struct THashCall {
  const char* name;
  std::function<size_t()> call;
};

class VectorStateHash : public testing::TestWithParam<THashCall> {};

} // namespace

// Every seeded hash this program calls leaves the upper vector state clean,
// whatever state it was called in and whatever the hash itself ran.
TEST_P(VectorStateHash, LeavesTheUpperHalvesClean)
{
  // This also has to come before the AVX instruction below.
  if (!UpperVectorStateVisible())
    GTEST_SKIP() << "the processor does not report the upper vector state";
  DirtyUpperVectorState();
  ASSERT_TRUE(UpperVectorStateDirty());
  // The result is stored and compared later, so that nothing runs between the hash and the state
  // check.
  const size_t h = GetParam().call();
  EXPECT_FALSE(UpperVectorStateDirty());
  EXPECT_EQ(h, GetParam().call()) << "the hash is the same on every call";
}

namespace {
const QString kKey = QStringLiteral("a territory's name longer than thirty-two bytes");
const QByteArray kBytes = kKey.toUtf8();
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Hashes, VectorStateHash,
    testing::Values(THashCall{"QString", [] { return qHash(kKey, 17); }},
                    THashCall{"QStringView", [] { return qHash(QStringView(kKey).left(9), 17); }},
                    THashCall{"QByteArray", [] { return qHash(kBytes, 17); }},
                    THashCall{"QLatin1String", [] { return qHash(QLatin1String("Latin-1 key"), 17); }},
                    THashCall{"Bits", [] { return qHashBits(kBytes.constData(), size_t(kBytes.size()), 17); }},
                    THashCall{"QHashInsert",
                              [] {
                                // Returns the value looked up, 1, so the comparison of two calls
                                // here tests the lookup and not a hash value.
                                QHash<QString, int> table;
                                table.insert(kKey, 1);
                                return size_t(table.value(kKey));
                              }}),
    [](const testing::TestParamInfo<THashCall>& info) { return std::string(info.param.name); });

TEST(VectorState, ClearUpperVectorStateClearsThem)
{
  if (!UpperVectorStateVisible())
    GTEST_SKIP() << "the processor does not report the upper vector state";
  DirtyUpperVectorState();
  ASSERT_TRUE(UpperVectorStateDirty());
  ClearUpperVectorState();
  EXPECT_FALSE(UpperVectorStateDirty());
}
