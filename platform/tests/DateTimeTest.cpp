/*
 * Checks the conversion between calendar parts and a date value counted in days from 30 December
 * 1899, the refusal of impossible parts, and the rounding to milliseconds.
 */
#include <gtest/gtest.h>

#include "DateTime.h"

using namespace corvanta;

TEST(DateTime, EncodeDecodeTable) {
  // The fraction is the time of day and counts away from zero, also before day 0: 29 December 1899
  // 06:00 is -(1 + 0.25) = -1.25, not -0.75.
  const struct {
    TDateTimeParts parts;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2021, 3, 5, 0, 0, 0, 0}, 44260.0},
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
  };
  for (const auto& c : cases) {
    TDateTime dt = -999;
    ASSERT_TRUE(TryEncodeDateTime(c.parts, dt));
    EXPECT_DOUBLE_EQ(dt, c.value);
    TDateTimeParts back = DecodeDateTime(c.value);
    EXPECT_EQ(back.Year, c.parts.Year);
    EXPECT_EQ(back.Month, c.parts.Month);
    EXPECT_EQ(back.Day, c.parts.Day);
    EXPECT_EQ(back.Hour, c.parts.Hour);
  }
  TDateTime dt = 0;
  TDateTimeParts p{2021, 3, 5, 8, 7, 9, 45};
  ASSERT_TRUE(TryEncodeDateTime(p, dt));
  TDateTimeParts q = DecodeDateTime(dt);
  EXPECT_EQ(q.Second, 9);
  EXPECT_EQ(q.MilliSecond, 45);
  EXPECT_EQ(q.Minute, 7);

  const TDateTimeParts bad[] = {{2021, 2, 29}, {2020, 13, 1}, {0, 1, 1}, {2021, 1, 1, 24},
                                {2021, 1, 1, 0, 60}, {2021, 1, 1, 0, 0, 60}, {2021, 1, 1, 0, 0, 0, 1000}};
  for (const auto& b : bad) EXPECT_FALSE(TryEncodeDateTime(b, dt));
  EXPECT_TRUE(TryEncodeDateTime({2020, 2, 29}, dt));

  // Rounded to whole milliseconds, 23:59:59.9996 on 4 March becomes 24:00, which has to carry into
  // 5 March 00:00.
  TDateTimeParts carry = DecodeDateTime(44260.0 - 0.0004 / 86400);  // 0.4 ms before midnight
  EXPECT_EQ(carry.Day, 5);
  EXPECT_EQ(carry.Hour, 0);
}
