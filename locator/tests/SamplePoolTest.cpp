#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <vector>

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

// Resident pages of [p, p + bytes) that lie wholly inside it.
size_t ResidentPages(const void* p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// A long array freed while one handed out after it lives gives its pages back at once;
// the array handed out last keeps them for the next, which takes its place.
TEST(SamplePoolTest, FreedLongArraysGiveTheirPagesBack) {
  const size_t n = (size_t(4) << 20) / sizeof(double);
  auto* first = new TSignal(n, 1.0);
  const double* firstData = first->data();
  TSignal second(n, 2.0);
  ASSERT_GT(ResidentPages(firstData, n * sizeof(double)), 0u);
  delete first;
  EXPECT_EQ(ResidentPages(firstData, n * sizeof(double)), 0u);
  const double* thirdData = nullptr;
  {
    TSignal third(n, 3.0);
    thirdData = third.data();
  }
  EXPECT_EQ(ResidentPages(thirdData, n * sizeof(double)), n * sizeof(double) / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
  TSignal fourth(n, 4.0);
  EXPECT_EQ(fourth.data(), thirdData);
  EXPECT_EQ(second[n - 1], 2.0);
  EXPECT_EQ(fourth[n - 1], 4.0);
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
