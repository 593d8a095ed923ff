// The envelope gives each level-0 block's first and last sample exactly as they were
// added, whatever the count, at every level's block boundaries and past the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Envelope.h"

namespace corvanta {
namespace {

TEST(SampleEnvelope, BlockEndsAtEveryBoundary) {
  constexpr int B = TSampleEnvelope::kBaseBlock;
  struct TCase {
    int32_t Count;
    int Unreadable;  // every n-th sample, 0: none
  } cases[] = {{0, 0},          {1, 0},          {B - 1, 0},      {B, 0},         {B + 1, 0},
               {4 * B, 0},      {4 * B + 1, 0},  {16 * B - 1, 0}, {16 * B, 0},    {64 * B + 7, 0},
               {1000 * B, 0},   {1000 * B, 7},   {4096 * B + 3, 5}};
  for (const TCase& c : cases) {
    std::vector<double> v(c.Count);
    std::vector<bool> ok(c.Count, true);
    TSampleEnvelope e;
    e.Begin(c.Count, false);
    for (int32_t i = 0; i < c.Count; ++i) {
      v[i] = std::sin(i * 0.37) * 1000 + i * 1e-3;
      ok[i] = !(c.Unreadable && i % c.Unreadable == 0);
      e.Add(ok[i], v[i]);
    }
    e.End();
    const int64_t blocks = (c.Count + B - 1) / B;
    ASSERT_EQ(e.BlockCount(0), blocks) << c.Count;
    for (int64_t b = -1; b <= blocks; ++b) {
      const int64_t first = b * B, last = std::min<int64_t>((b + 1) * B, c.Count) - 1;
      const bool inside = b >= 0 && b < blocks;
      double f = -1, l = -1;
      ASSERT_EQ(e.BlockFirst(b, f), inside && ok[first]) << c.Count << " block " << b;
      ASSERT_EQ(e.BlockLast(b, l), inside && ok[last]) << c.Count << " block " << b;
      if (inside && ok[first]) { EXPECT_EQ(f, v[first]) << c.Count << " block " << b; }
      if (inside && ok[last]) { EXPECT_EQ(l, v[last]) << c.Count << " block " << b; }
    }
  }
}

// A binary channel's state at a sample is known from its block only where the block
// holds no change and no unreadable sample; where it is known, it is the sample's.
TEST(SampleEnvelope, SteadyStateOnlyWhereTheBlockSaysIt) {
  constexpr int B = TSampleEnvelope::kBaseBlock;
  struct TCase {
    int Period;      // samples between changes
    int Unreadable;  // every n-th sample, 0: none
    int Steady;      // of the first 8 blocks, how many answer
  } cases[] = {{1000, 0, 8}, {B, 0, 0}, {2 * B, 0, 4}, {1000, 5 * B, 6}, {3, 0, 0}};
  for (const TCase& c : cases) {
    const int32_t n = 200 * B + 5;
    std::vector<int> v(n);
    TSampleEnvelope e;
    e.Begin(n, true);
    for (int32_t i = 0; i < n; ++i) {
      // A change before the last sample of each period: inside a block.
      v[i] = ((i + 1) / c.Period) % 2;
      const bool ok = !(c.Unreadable && i % c.Unreadable == 0);
      if (!ok) v[i] = -1;
      e.Add(ok, v[i]);
    }
    e.End();
    int steady = 0;
    for (int32_t i = 0; i < n; ++i) {
      bool s = false;
      if (!e.SteadyState(i, s)) continue;
      EXPECT_EQ(int(s), v[i]) << c.Period << " at " << i;
      steady += i < 8 * B && i % B == 0;
    }
    EXPECT_EQ(steady, c.Steady) << c.Period << " " << c.Unreadable;
  }
}

}  // namespace
}  // namespace corvanta
