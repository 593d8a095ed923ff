#include <gtest/gtest.h>

#include <cmath>

#include "Comtrade.h"
#include "MathVFunc.h"
#include "SamplePool.h"

namespace corvanta {
namespace {

// Long arrays live in the pool while they exist and its mappings go back when the
// last of them is freed; short ones never enter it.
TEST(SamplePoolTest, LongArraysLeaveNothingMappedWhenFreed) {
  const size_t before = SamplePoolBytes();
  {
    const size_t n = SamplePoolMinBytes / sizeof(double);
    TSignal a(n, 1.5), b(3 * n, -2.0), small(100, 7.0);
    EXPECT_GT(SamplePoolBytes(), before);
    b.resize(4 * n, 3.0);  // a new array: the old one is freed while a still lives
    TSignal c = a;
    EXPECT_EQ(a, c);
    EXPECT_EQ(b[3 * n - 1], -2.0);
    EXPECT_EQ(b[4 * n - 1], 3.0);
    EXPECT_EQ(small[99], 7.0);
  }
  EXPECT_EQ(SamplePoolBytes(), before);
}

// A channel that reads samples held elsewhere gives them as its own, and a write
// to it changes its own copy, never the samples it was given.
TEST(SamplePoolTest, SharedChannelValuesAreReadAndCopiedOnWrite) {
  const double held[4] = {1.25, -2.5, NAN, 40.0};
  TAnalogDescr a(mmDOUBLE);
  a.ShareValues(held, 4);
  EXPECT_EQ(a.BufferSize(), 4);
  EXPECT_EQ(a.GetValue(1), -2.5);
  EXPECT_EQ(a.DoubleAt(3), 40.0);
  a.Multipl = 0.5;
  a.RangMin = -100;
  a.RangMax = 100;
  EXPECT_EQ(a.FGetBinValue(0), 2);  // 1.25 / 0.5 rounded half to even
  a.FSetValue(0, 9.0);
  EXPECT_EQ(a.GetValue(0), 9.0);
  EXPECT_EQ(a.GetValue(1), -2.5);
  EXPECT_EQ(held[0], 1.25);
  TAnalogDescr b(mmDOUBLE);
  b.ShareValues(held, 4);
  b.FSetBufferSize(6);
  EXPECT_EQ(b.GetValue(3), 40.0);
  EXPECT_EQ(b.GetValue(5), 0.0);
}

}  // namespace
}  // namespace corvanta
