// Harmonic analysis without widgets: number texts, settings texts, the table, the
// bar series and the title, on generated recordings.
#include <gtest/gtest.h>

#include <cmath>

#include "CommaLocale.h"
#include "Harmonics.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

using viewtest::MakeRecording;

// The second argument, not the value, picks both the prefix and the number of decimals, so a
// column of readings can share one scale. With 1000 the value 5 prints as 5.0A with one decimal,
// while with 10000 the value 12345 is divided by 1000 and gets the kilo prefix.
TEST(FormatWithPrefix, Table) {
  struct Case {
    const char* unit;
    double m;
    double v;
    const char* text;
  };
  const Case cases[] = {
      {"V", 0.5, 0.123, "123.0mV"},
      {"V", 0.01, 0.00125, "1.250mV"},  // below 0.02: three decimals of milli
      {"V", 0.1, 0.01, "10.00mV"},
      {"V", 1, 0.001, "  1.0mV"},  // width 5, padded with blanks
      {"A", 10, 1, "1.000A"},
      {"A", 100, 12.345, "12.35A"},  // rounded on its decimal digits
      {"A", 1000, 5, "  5.0A"},
      {"kV", 10000, 12345, "12.345MV"},  // a prefixed unit takes the combined prefix
      {" A", 10000, 12345, "12.345kA"},
      {"W", 100000, 1500, " 1.50kW"},
      {"W", 1e6, 250000, "250.0kW"},
      {"%", 100, 10.0, "10.00%"},
      {"%", 100, 100, "100.00%"},
      {"V", 0.5, -0.001, " -1.0mV"},
      {"V", 2, 1, "1.000V"},  // 2 is not below 2
  };
  for (const Case& c : cases) EXPECT_EQ(FormatWithPrefix(c.unit, c.m, c.v, '.'), c.text) << c.m << " " << c.v;
  EXPECT_EQ(FormatWithPrefix("V", 0.5, 0.123, ','), "123,0mV");
  // The mean of a pure sine may come out a hair below zero: it reads zero, unsigned.
  EXPECT_EQ(FormatWithPrefix("A", 5000, -0.0004, '.'), "0.000kA");
  // The sign is decided after rounding: -0.6 A is -0.0006 kA, which rounds to -0.001 and keeps its
  // minus, unlike the value before it.
  EXPECT_EQ(FormatWithPrefix("A", 5000, -0.6, '.'), "-0.001kA");
  EXPECT_EQ(FormatFloat(-0.004, 5, 2, ','), " 0,00");
  // The minus counts towards the width of 5, so this text fills it and gets no leading blank.
  EXPECT_EQ(FormatFloat(-0.006, 5, 2, ','), "-0,01");
}

// Each number is stored as soon as its text parses, and reading ends at the first bad one. With
// "12" and "x" the count is already 12, while both thresholds keep their defaults of 0.01 and
// 0.001. Percent texts are stored as fractions, so "2.5" becomes 0.025.
TEST(HarmSettings, ReadInOrderStoppingAtTheFirstBadText) {
  struct Case {
    THarmSettingTexts texts;
    THarmField failed;
    int32_t count;
    double rms;
    double range;
  };
  const Case cases[] = {
      {{"20", "2.5", "0.5", true, 1}, THarmField::None, 20, 0.025, 0.005},
      {{"abc", "2.5", "0.5", true, 1}, THarmField::HarmCount, 40, 0.01, 0.001},
      {{"0", "2.5", "0.5", true, 1}, THarmField::HarmCount, 40, 0.01, 0.001},
      {{"-3", "2.5", "0.5", true, 1}, THarmField::HarmCount, 40, 0.01, 0.001},
      {{"12", "x", "0.5", true, 1}, THarmField::MinPercentRms, 12, 0.01, 0.001},
      {{"12", "3", "", true, 1}, THarmField::MinPercentRange, 12, 0.03, 0.001},
      {{" 7 ", " 1 ", " 2 ", false, 0}, THarmField::None, 7, 0.01, 0.02},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that a field not reached still shows its default.
    THarmSettings s;
    EXPECT_EQ(ReadHarmSettings(c.texts, '.', s), c.failed) << c.texts.HarmCount;
    EXPECT_EQ(s.HarmCount, c.count);
    EXPECT_DOUBLE_EQ(s.MinPercentRms, c.rms);
    EXPECT_DOUBLE_EQ(s.MinPercentRange, c.range);
    // Check box and mode are taken only when every text parsed.
    EXPECT_EQ(s.ShowPhase, c.failed == THarmField::None && c.texts.ShowPhase);
  }
  THarmSettings s;
  EXPECT_EQ(ReadHarmSettings({"10", "1,5", "0,25", false, 2}, ',', s), THarmField::None);
  EXPECT_DOUBLE_EQ(s.MinPercentRms, 0.015);
  EXPECT_EQ(s.DisplayMode, 2);
  // The separator is strict: with a comma expected, "1.5" is refused rather than read as 1.
  EXPECT_EQ(ReadHarmSettings({"10", "1.5", "0", false, 2}, ',', s), THarmField::MinPercentRms);
}

// The reverse of reading: a stored fraction is shown as a percentage with two decimals, 0.001 as
// 0,10.
TEST(HarmSettings, FieldTexts) {
  THarmSettings s;
  EXPECT_EQ(HarmFieldText(s, THarmField::HarmCount, '.'), "40");
  EXPECT_EQ(HarmFieldText(s, THarmField::MinPercentRms, '.'), "1.00");
  EXPECT_EQ(HarmFieldText(s, THarmField::MinPercentRange, ','), "0,10");
}

class HarmTable : public testing::Test {
protected:
  // 1 s at 4000 Hz: a 50 Hz sine with 10 % of the third harmonic.
  std::unique_ptr<TComtradeEx> c = MakeRecording({{"U1", "V", 1, 0.1}});
  THarmSettings s;
  // The computation must come before the table, because it fills the measured values of the
  // channels and may lower HarmCount in s. The thresholds in s are left alone, so a test can set
  // them before calling this.
  THarmTable Table(int mode, bool phase = false) {
    s.DisplayMode = mode;
    s.ShowPhase = phase;
    ComputeHarmonics(*c, s, "U1");
    return BuildHarmTable(*c, s, "Nazwa", "ZAKRES", '.');
  }
};

TEST_F(HarmTable, RowsAndTitles) {
  THarmTable t = Table(1);
  EXPECT_EQ(s.HarmCount, 40);
  // Nine heading rows and 40 harmonics, h0 to h39, so harmonic n stands in row 9 + n.
  ASSERT_EQ(t.size(), 49u);
  ASSERT_EQ(t[0].size(), 2u);
  const char* titles[] = {"Nazwa", "ZAKRES", "RMS", "RMZ", "AVR", "MAX", "MIN", "THD", "THS"};
  for (int r = 0; r < 9; ++r) EXPECT_EQ(t[r][0], titles[r]);
  EXPECT_EQ(t[9][0], "h0 (0.0Hz)");
  EXPECT_EQ(t[12][0], "h3 (150.0Hz)");
  EXPECT_EQ(t[48][0], "h39 (1950.0Hz)");
  EXPECT_EQ(t[0][1], "U1");
  EXPECT_EQ(t[1][1], "2.000V");
  // Mode 1 gives percentages of the fundamental, so h1 reads 100 and the third harmonic 10.
  EXPECT_EQ(t[10][1], "100.00%");
  EXPECT_EQ(t[12][1], "10.00%");
  EXPECT_EQ(t[9][1], "");  // the mean is far below the thresholds
  EXPECT_EQ(t[11][1], "");
  const double thd = LeadingDotNumber(t[7][1]);
  EXPECT_NEAR(thd, 10, 0.05);
  // RMS of the sine with its harmonic: sqrt((1 + 0.01) / 2).
  EXPECT_EQ(t[2][1], FormatWithPrefix("V", 2, std::sqrt(1.01 / 2), '.'));
}

TEST_F(HarmTable, AbsoluteAndRmsModes) {
  THarmTable t = Table(0);
  EXPECT_EQ(t[10][1], FormatWithPrefix("V", 2, 1 / std::sqrt(2.0), '.'));
  t = Table(2);
  // Mode 2 relates to the RMS of the whole signal. The third harmonic raises that RMS by the
  // factor sqrt(1.01), so h1 comes out at about 99.50 % instead of 100.
  EXPECT_NEAR(LeadingDotNumber(t[10][1]), 100 / std::sqrt(1.01), 0.01);
}

TEST_F(HarmTable, PhaseFollowsEveryHarmonicButTheMean) {
  // A negative fraction puts the threshold below zero, and no modulus can fall under that.
  s.MinPercentRms = -1;  // show even h0
  s.MinPercentRange = -1;
  THarmTable t = Table(0, true);
  EXPECT_EQ(t[9][1].find('['), std::string::npos) << t[9][1];
  EXPECT_NE(t[10][1].find(" [0.0]"), std::string::npos) << t[10][1];  // the reference's own fundamental
  EXPECT_NE(t[12][1].find(" ["), std::string::npos);
}

TEST_F(HarmTable, HarmonicExactlyAtTheRmsThresholdIsLeftOut) {
  // Called only for the computation; the tables checked below are built again from the same
  // measured values with other thresholds.
  Table(0);
  auto* a = c->GetAnList().GetItem(0);
  const TPomValues& p = a->PomValues();
  // The fraction whose product with the RMS is exactly the modulus of h3.
  double x = p.Harm[3].Ampl / p.Rms;
  while (x * p.Rms < p.Harm[3].Ampl) x = std::nextafter(x, 1.0);
  while (x * p.Rms > p.Harm[3].Ampl) x = std::nextafter(x, 0.0);
  // The test means something only if the product equals the modulus to the last bit, since a
  // rounding step either way would no longer probe the strict comparison.
  ASSERT_EQ(x * p.Rms, p.Harm[3].Ampl);
  s.MinPercentRms = x;
  // A zero range threshold leaves the RMS threshold alone to decide.
  s.MinPercentRange = 0;
  THarmTable t = BuildHarmTable(*c, s, "Nazwa", "ZAKRES", '.');
  EXPECT_EQ(t[12][1], "");
  EXPECT_NE(t[10][1], "");
  // One millionth less puts the threshold just under the modulus, and the cell is filled.
  s.MinPercentRms *= 0.999999;
  t = BuildHarmTable(*c, s, "Nazwa", "ZAKRES", '.');
  EXPECT_NE(t[12][1], "");
}

TEST_F(HarmTable, HiddenChannelsHaveNoColumn) {
  c = MakeRecording({{"U1", "V", 1, 0.1}, {"U2"}, {"U3"}});
  c->AnList().GetItem(1)->SetVisible(false);
  THarmTable t = Table(0);
  ASSERT_EQ(t[0].size(), 3u);
  EXPECT_EQ(t[0][2], "U3");
  std::vector<THarmSeries> series = BuildHarmSeries(*c, s);
  ASSERT_EQ(series.size(), 2u);
  // The index counts hidden channels too: U3 is second among the series but keeps index 2 of the
  // full list.
  EXPECT_EQ(series[1].ChannelIndex, 2);
}

// The count is limited to half the samples of a 50 Hz period: 4000 / 50 = 80 samples allow 40, and
// 1000 / 50 = 20 allow 10. The result is written back into the settings.
TEST(HarmCount, StaysAt4000HzAndDropsTo10At1000Hz) {
  struct Case {
    double freq;
    int32_t count;
  };
  for (Case k : {Case{4000, 40}, Case{1000, 10}}) {
    auto c = MakeRecording({{"U1"}}, k.freq, {int32_t(k.freq)});
    THarmSettings s;
    ComputeHarmonics(*c, s, "");
    EXPECT_EQ(s.HarmCount, k.count) << k.freq;
  }
}

TEST(HarmCompute, TwoSegmentsAreRefused) {
  // The last argument lists the samples of each segment, so two entries make two segments.
  auto c = MakeRecording({{"U1"}}, 4000, {2000, 1000});
  THarmSettings s;
  try {
    ComputeHarmonics(*c, s, "U1");
    // Reached only if nothing was thrown; without it the test would pass silently.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Obliczenia możliwe dla danych z stałą podstawą czasu.");
  }
}

TEST(HarmCompute, ReferenceMakesPhasesRelative) {
  // U2 lags U1 by 30 degrees; relative to U2 the fundamental of U1 leads by 30.
  auto c = MakeRecording({{"U1"}, {"U2"}});
  auto* u2 = c->AnList().GetItem(1);
  // Overwrites the generated samples of U2, using the recording's own sample times so that the
  // shift is exactly 30 degrees.
  for (int32_t k = 0; k < u2->BufferSize(); ++k)
    u2->FSetValue(k, std::sin(2 * std::numbers::pi * 50 * c->RateList().Time(k) - std::numbers::pi / 6));
  THarmSettings s;
  ComputeHarmonics(*c, s, "U2");
  auto ph = [&](int i) { return c->GetAnList().GetItem(i)->PomValues().Harm[1].Phase * 180 / std::numbers::pi; };
  EXPECT_NEAR(ph(1), 0, 0.01);
  // Only the size of the angle is checked, not its sign.
  EXPECT_NEAR(std::fabs(ph(0)), 30, 0.01);
}

TEST(HarmSeries, BarsOfTheShownHarmonicsInThePenColour) {
  auto c = MakeRecording({{"U1", "V", 1, 0.1, 2, 0x00FF00}});
  THarmSettings s;
  ComputeHarmonics(*c, s, "U1");
  std::vector<THarmSeries> series = BuildHarmSeries(*c, s);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0].Title, "U1");
  EXPECT_EQ(series[0].Color, 0x00FF00u);
  ASSERT_EQ(series[0].Bars.size(), 2u);
  // Harmonics under the thresholds get no bar, so the position in the list is not the harmonic
  // number; Order carries it.
  EXPECT_EQ(series[0].Bars[0].Order, 1);
  EXPECT_EQ(series[0].Bars[1].Order, 3);
  EXPECT_NEAR(series[0].Bars[0].Value / series[0].Bars[1].Value, 10, 0.01);
}

TEST(HarmCompute, APeriodWindowOfAPureSineShowsItsFundamentalAsRms) {
  // 53.6 kV RMS at 2000 Hz: 40 samples a period; a 20 ms window from 3.5 ms.
  const double rms = 53600;
  auto c = MakeRecording({{"U1", "V", rms * std::sqrt(2.0), 0, 80000}}, 2000, {2000});
  // At 2 samples per millisecond the window runs from sample 7 up to, but not including, sample
  // 47, which is exactly one period.
  c->ViewParam.SetBegTime(0.0035);
  c->ViewParam.SetEndTime(0.0235);
  THarmSettings s;
  ComputeHarmonics(*c, s, "");
  const TPomValues& p = c->GetAnList().GetItem(0)->PomValues();
  // Expected from the recording's own samples of that period.
  double sum = 0, sum2 = 0;
  const TAnalogDescr& a = *c->AnList().GetItem(0);
  for (int32_t k = 7; k < 47; ++k) {
    sum += a.GetValue(k);
    sum2 += a.GetValue(k) * a.GetValue(k);
  }
  EXPECT_NEAR(p.Rms, std::sqrt(sum2 / 40), 1e-9);
  EXPECT_NEAR(p.Mean, sum / 40, 1e-9);
  // Harmonic amplitudes are held as RMS values, not peaks, so h1 compares directly with the RMS.
  // The tolerance is about 5 V here, far wider than the 1e-9 used where both sides come from the
  // same samples.
  EXPECT_NEAR(p.Rms, p.Harm[1].Ampl, rms * 1e-4);
  EXPECT_NEAR(p.AcRms, p.Harm[1].Ampl, rms * 1e-4);
  EXPECT_LT(std::fabs(p.Mean), rms * 1e-4);
  // The table says so: the same text for RMS, RMZ and h1.
  THarmTable t = BuildHarmTable(*c, s, "Nazwa", "ZAKRES", '.');
  EXPECT_EQ(t[2][1], t[10][1]);
  EXPECT_EQ(t[3][1], t[10][1]);
}

TEST(HarmTitle, ThreeLines) {
  auto c = MakeRecording({{"U1"}});
  c->ViewParam.SetBegTime(0.1);
  c->ViewParam.SetEndTime(0.35);
  std::vector<std::string> t = HarmChartTitle(*c, "12.12.2026 10:00", '.');
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "/tmp/test-recording.cfg");
  EXPECT_EQ(t[1], "12.12.2026 10:00   Stacja");
  // The window appears as start and length, not start and end: 0.35 - 0.1 s gives 250.00 ms.
  EXPECT_EQ(t[2], "Time from begin =100.00[ms], Length= 250.00[ms] Freq=4000.00 [Hz],  LineFreq=50.00 [Hz]");
}

}  // namespace
}  // namespace corvanta
