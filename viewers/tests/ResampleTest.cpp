// The sample-rate list and the check of a new sampling frequency, without widgets.
#include <gtest/gtest.h>

#include "Resample.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

using viewtest::MakeRecording;

// The default recording holds 4000 samples at 4000 Hz, so its single row lasts 4000 / 4000 = 1 s
// and a totals row would only repeat it.
TEST(RateListRows, OneSegmentHasNoTotalRow) {
  auto c = MakeRecording({{"U1"}});
  std::vector<TRateRow> rows = RateListRows(c->RateList(), '.');
  // Stops the test here on a wrong count, since indexing an empty vector below would be undefined.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (TRateRow{"1", "4000", "4000", "1.00000"}));
  EXPECT_EQ(LargestFrequency(c->RateList()), 4000);
}

TEST(RateListRows, TwoSegmentsEndWithTheTotals) {
  // The second segment runs at half the first one's rate: 2000 / 4000 and 1000 / 2000 both give
  // 0.5 s.
  auto c = MakeRecording({{"U1"}}, 4000, {2000, 1000});
  std::vector<TRateRow> rows = RateListRows(c->RateList(), ',');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (TRateRow{"1", "4000", "2000", "0,50000"}));
  EXPECT_EQ(rows[1], (TRateRow{"2", "2000", "1000", "0,50000"}));
  EXPECT_EQ(rows[2][0], "S.");
  EXPECT_EQ(rows[2][1], "");
  EXPECT_EQ(rows[2][2], "3000");
  // Both segments add up to 1 s, less one period of the second: 1 - 1/2000 = 0.9995.
  EXPECT_EQ(rows[2][3], "0,99950");  // time of the last sample
  EXPECT_EQ(LargestFrequency(c->RateList()), 4000);
}

TEST(NewFrequency, Checks) {
  auto c = MakeRecording({{"U1"}, {"U2"}});
  viewtest::AddDigital(*c, "D1", true);
  struct Case {
    const char* text;
    char sep;
    uint64_t memory;
    TNewFreqCheck result;
  };
  // About 1.1e12 bytes. At 1e8 Hz this one-second recording needs 1e8 samples of 33 bytes, 3.3e9
  // bytes: within this limit, but over the 1e9 of the last case.
  const uint64_t plenty = uint64_t(1) << 40;
  const Case cases[] = {
      {"2000", '.', plenty, TNewFreqCheck::Ok},
      {" 1,5 ", ',', plenty, TNewFreqCheck::Ok},
      {"abc", '.', plenty, TNewFreqCheck::NotANumber},
      {"", '.', plenty, TNewFreqCheck::NotANumber},
      {"0", '.', plenty, TNewFreqCheck::NotANumber},
      {"-5", '.', plenty, TNewFreqCheck::NotANumber},
      {"1.5", ',', plenty, TNewFreqCheck::NotANumber},
      {"1e400", '.', plenty, TNewFreqCheck::NotANumber},
      {"1e12", '.', plenty, TNewFreqCheck::TooLarge},  // beyond the model's sample numbers
      {"1e8", '.', plenty, TNewFreqCheck::Ok},
      {"1e8", '.', 1000000000, TNewFreqCheck::TooLarge},  // beyond the memory given
  };
  for (const Case& k : cases) {
    // A value no accepted frequency can have, so a write on a refused input shows up below.
    double f = -1;
    EXPECT_EQ(CheckNewFrequency(*c, k.text, k.sep, k.memory, f), k.result) << k.text;
    if (k.result != TNewFreqCheck::Ok) {
      EXPECT_EQ(f, -1) << k.text;
    }
  }
}

TEST(NewFrequency, MemoryEstimateCoversEveryBuffer) {
  auto c = MakeRecording({{"U1"}, {"U2"}});
  viewtest::AddDigital(*c, "D1", true);
  EXPECT_EQ(ResampledCount(c->RateList(), 2000), 2000);
  // The factor is 33 bytes per sample for two analog channels and one digital; it changes with the
  // channels set up above.
  EXPECT_EQ(ResampleBytes(*c, 1000), 1000.0 * (24 + 4 + 4 + 1));
  // The amount depends on the machine, so only a non-zero answer can be checked.
  EXPECT_GT(AvailableMemory(), 0u);
}

TEST(Resample, FourThousandToTwoThousandLeavesOneSegment) {
  auto c = MakeRecording({{"U1"}});
  c->Resample(2000);
  std::vector<TRateRow> rows = RateListRows(c->RateList(), '.');
  ASSERT_EQ(rows.size(), 1u);
  // Half the rate with half the samples keeps the duration at 1 s.
  EXPECT_EQ(rows[0], (TRateRow{"1", "2000", "2000", "1.00000"}));
}

}  // namespace
}  // namespace corvanta
