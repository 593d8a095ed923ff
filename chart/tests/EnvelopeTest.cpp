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
      if (inside && ok[first]) EXPECT_EQ(f, v[first]) << c.Count << " block " << b;
      if (inside && ok[last]) EXPECT_EQ(l, v[last]) << c.Count << " block " << b;
    }
  }
}

}  // namespace
}  // namespace corvanta
