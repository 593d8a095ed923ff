#include "Round.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvanta;

TEST(Round, HalvesToEvenAndNoUndefinedConversion) {
  struct Case { double in; int64_t out; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7.0, 7}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt64(c.in), c.out) << c.in;
  EXPECT_THROW(RoundToInt64(std::nan("")), Exception);
  EXPECT_THROW(RoundToInt64(std::numeric_limits<double>::infinity()), Exception);
  EXPECT_THROW(RoundToInt64(1e19), Exception);
}
