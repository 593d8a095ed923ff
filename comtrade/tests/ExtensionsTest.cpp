// Statistics, harmonic analysis, phase rotation, resampling, visibility and the
// CSV export of the extended recording model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "CommaLocale.h"
#include "ComtradeEx.h"
#include "ComtradeTestUtil.h"
#include "ComtradeText.h"

namespace corvanta {
namespace {

using test::TempDir;
constexpr double kPi = std::numbers::pi;

class Extensions : public ::testing::Test {
protected:
  void SetUp() override { InitComtradeEx(); }
  void TearDown() override { InitComtradeClasses(); }

  // One physical-value channel per function, n samples at fs, view window over
  // every sample.
  static std::unique_ptr<TComtradeEx> Make(double fs, int n, const std::vector<std::function<double(int)>>& fns) {
    auto c = std::make_unique<TComtradeEx>();
    TRateDescr* r = c->RateList().AddRate();
    r->Freq = fs;
    c->RateList().SetSegmentEnd(0, n);
    for (size_t k = 0; k < fns.size(); ++k) {
      TAnalogDescr* a = c->AnList().AddSyg(mmDOUBLE);
      a->SetName("K" + std::to_string(k + 1));
      a->SetUnits("V");
      a->RangMin = -32767;
      a->RangMax = 32767;
      a->Multipl = 0.01;
    }
    c->FSetBufSize(n);
    for (size_t k = 0; k < fns.size(); ++k)
      for (int i = 0; i < n; ++i) c->AnList()[int(k)]->RData[i] = fns[k](i);
    c->ValidateData();
    c->ViewParam.SetStart(0);
    c->ViewParam.SetStop((n - 1) / fs);
    return c;
  }
};

double Sine(double rms, int i, int period, double phase = 0) {
  return rms * std::sqrt(2.0) * std::sin(2 * kPi * i / period + phase);
}
double Square(double a, int i, int period) { return (i % period) < period / 2 ? a : -a; }
// RMS amplitude of odd order k of a sampled square wave of amplitude a.
double SquareOrder(double a, int k, int period) {
  return 2 * std::sqrt(2.0) * a / (period * std::sin(kPi * k / period));
}

TEST_F(Extensions, EveryRecordingHoldsExtendedChannels) {
  TComtrade plain;
  EXPECT_NE(dynamic_cast<TAnalogListEx*>(&plain.AnList()), nullptr);
  EXPECT_NE(dynamic_cast<TCyfrListEx*>(&plain.CyfList()), nullptr);
  EXPECT_NE(dynamic_cast<TAnalogDescrEx*>(plain.AnList().AddSyg(mmINT16)), nullptr);
  EXPECT_NE(dynamic_cast<TCyfrDescrEx*>(plain.CyfList().AddSyg()), nullptr);
  TComtradeExList list;
  list.Add()->FileParam.Station_Name = "A";
  list.Add()->FileParam.Station_Name = "B";
  list.Delete(0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->FileParam.Station_Name, "B");
  EXPECT_THROW(list.Delete(3), std::out_of_range);
}

TEST_F(Extensions, StatisticsOfSineAndSquare) {
  auto c = Make(1000, 200, {[](int i) { return Sine(100, i, 20); }, [](int i) { return Square(10, i, 20); },
                            [](int i) { return 3.0 + Square(2, i, 20); }});
  c->AnList()[2]->SetVisible(true);
  c->CalcValues();
  struct Case {
    int ch;
    double mean, rms, acRms, max, min;
  } cases[] = {
      {0, 0, 100, 100, 100 * std::sqrt(2.0), -100 * std::sqrt(2.0)},
      {1, 0, 10, 10, 10, -10},
      {2, 3, std::sqrt(13.0), 2, 5, 1},
  };
  for (const Case& k : cases) {
    const TPomValues& p = c->GetAnList().GetItem(k.ch)->PomValues();
    SCOPED_TRACE(k.ch);
    ASSERT_TRUE(p.StatOk);
    EXPECT_NEAR(p.Mean, k.mean, 1e-9);
    EXPECT_NEAR(p.Rms, k.rms, 1e-9);
    EXPECT_NEAR(p.AcRms, k.acRms, 1e-9);
    EXPECT_NEAR(p.MaxValue, k.max, 1e-9);
    EXPECT_NEAR(p.MinValue, k.min, 1e-9);
  }
  // A hidden channel gets no statistics.
  c->AnList()[1]->SetVisible(false);
  c->CalcValues();
  EXPECT_FALSE(c->GetAnList().GetItem(1)->PomValues().StatOk);
  EXPECT_TRUE(c->GetAnList().GetItem(0)->PomValues().StatOk);
}

// Most channels of a large recording are never measured: a channel keeps its measured
// values only once it is (they were a hundred bytes on every channel), and a channel
// never measured reads as one with nothing computed.
TEST_F(Extensions, AChannelKeepsMeasuredValuesOnlyOnceMeasured) {
  auto c = Make(1000, 200, {[](int i) { return Sine(100, i, 20); }, [](int i) { return Sine(10, i, 20); }});
  c->AnList()[1]->SetVisible(false);
  const TAnalogDescrEx& hidden = *c->GetAnList().GetItem(1);
  c->CalcValues();
  int32_t count = 5;
  c->CalcHarmonics(count);
  EXPECT_TRUE(c->GetAnList().GetItem(0)->HasPomValues());
  EXPECT_FALSE(hidden.HasPomValues());
  EXPECT_FALSE(hidden.PomValues().StatOk);
  EXPECT_FALSE(hidden.PomValues().HarmOk);
  std::string units;
  double value = -1;
  EXPECT_FALSE(hidden.PomValues().GetHarmonic(0, 1, units, value, 0, 0));
  EXPECT_LT(sizeof(TAnalogDescrEx), sizeof(TAnalogDescr) + sizeof(TPomValues));
}

TEST_F(Extensions, HarmonicsAndThdMatchAnalyticValues) {
  auto c = Make(1000, 200,
                {[](int i) { return Sine(100, i, 20); }, [](int i) { return Sine(100, i, 20, kPi / 2); },
                 [](int i) { return Square(10, i, 20); },
                 [](int i) { return Sine(100, i, 20) + Sine(10, 3 * i, 20) + Sine(5, 5 * i, 20); }});
  int32_t count = 40;
  c->CalcHarmonics(count);
  EXPECT_EQ(count, 10);  // 20 samples a period allow 10 orders

  const TPomValues& sine = c->GetAnList().GetItem(0)->PomValues();
  ASSERT_TRUE(sine.HarmOk);
  EXPECT_EQ(sine.HarmCount, 10);
  EXPECT_NEAR(sine.Harm[0].Ampl, 0, 1e-9);
  EXPECT_NEAR(sine.Harm[1].Ampl, 100, 1e-9);
  EXPECT_NEAR(sine.Harm[1].Phase, 0, 1e-9);
  EXPECT_NEAR(sine.ThdF, 0, 1e-9);
  EXPECT_NEAR(sine.ThdR, 0, 1e-9);
  EXPECT_NEAR(c->GetAnList().GetItem(1)->PomValues().Harm[1].Phase, kPi / 2, 1e-9);

  const TPomValues& sq = c->GetAnList().GetItem(2)->PomValues();
  double h = 0;
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    double expected = k % 2 ? SquareOrder(10, k, 20) : 0;
    EXPECT_NEAR(sq.Harm[k].Ampl, expected, 1e-9);
    if (k >= 2) h += expected * expected;
  }
  const double a1 = SquareOrder(10, 1, 20);
  EXPECT_NEAR(sq.ThdF, std::sqrt(h) * 100 / a1, 1e-9);
  EXPECT_NEAR(sq.ThdR, std::sqrt(h) * 100 / std::sqrt(h + a1 * a1), 1e-9);

  const TPomValues& mix = c->GetAnList().GetItem(3)->PomValues();
  EXPECT_NEAR(mix.Harm[3].Ampl, 10, 1e-9);
  EXPECT_NEAR(mix.Harm[5].Ampl, 5, 1e-9);
  EXPECT_NEAR(mix.ThdF, std::sqrt(125.0), 1e-9);
  EXPECT_NEAR(mix.ThdR, std::sqrt(125.0) * 100 / std::sqrt(125.0 + 10000), 1e-9);

  // Display values: absolute, percent of the fundamental, percent of the RMS.
  c->CalcValues();
  std::string units;
  double v = 0;
  ASSERT_TRUE(mix.GetHarmonic(0, 3, units, v, 0, 0));
  EXPECT_NEAR(v, 10, 1e-9);
  EXPECT_EQ(units, "V");
  ASSERT_TRUE(mix.GetHarmonic(1, 3, units, v, 0, 0));
  EXPECT_NEAR(v, 10, 1e-9);
  EXPECT_EQ(units, "%");
  ASSERT_TRUE(mix.GetHarmonic(2, 3, units, v, 0, 0));
  EXPECT_NEAR(v, 1000 / mix.Rms, 1e-9);
  EXPECT_FALSE(mix.GetHarmonic(0, 3, units, v, 0.2, 0));  // below 20 % of the RMS
  EXPECT_FALSE(mix.GetHarmonic(0, 10, units, v, 0, 0));   // beyond the orders computed
}

TEST_F(Extensions, PeriodStatisticsCoverTheSamplesOfTheHarmonics) {
  // 40 samples a period; windows from sample 13 (not a zero crossing).
  const double rms = 53600;
  auto c = Make(2000, 400, {[&](int i) { return Sine(rms, i, 40, 0.3); }, [](int i) { return 7.0 + (i % 3); }});
  struct Case {
    const char* name;
    double length;  // seconds
    int samples;    // the samples the statistics cover
  } cases[] = {
      {"one period", 0.020, 40},
      {"two and a half periods", 0.050, 80},
      {"less than a period", 0.010, 21},  // no whole period: the window, both ends included
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->ViewParam.SetStart(13 / 2000.0);
    c->ViewParam.SetStop(13 / 2000.0 + k.length);
    c->CalcPeriodValues();
    // Expected figures from the samples themselves.
    const TAnalogDescrEx& ramp = *c->GetAnList().GetItem(1);
    double sum = 0, sum2 = 0;
    for (int i = 13; i < 13 + k.samples; ++i) {
      sum += ramp.GetValue(i);
      sum2 += ramp.GetValue(i) * ramp.GetValue(i);
    }
    EXPECT_NEAR(ramp.PomValues().Mean, sum / k.samples, 1e-9);
    EXPECT_NEAR(ramp.PomValues().Rms, std::sqrt(sum2 / k.samples), 1e-9);
    const TPomValues& sine = c->GetAnList().GetItem(0)->PomValues();
    ASSERT_TRUE(sine.StatOk);
    if (k.samples % 40) continue;
    // Whole periods of a pure sine: the RMS is the fundamental's, the mean 0.
    EXPECT_NEAR(sine.Rms, rms, 1e-6);
    EXPECT_NEAR(sine.AcRms, rms, 1e-6);
    EXPECT_NEAR(sine.Mean, 0, 1e-6);
    int32_t count = 5;
    c->CalcHarmonics(count);
    EXPECT_NEAR(sine.Harm[1].Ampl, sine.Rms, 1e-6);
  }
  // The window as such is still there for whoever wants both ends.
  c->ViewParam.SetStart(13 / 2000.0);
  c->ViewParam.SetStop(13 / 2000.0 + 0.020);
  c->CalcValues();
  EXPECT_GT(std::fabs(c->GetAnList().GetItem(0)->PomValues().Mean), 1000);
}

TEST_F(Extensions, PhaseRotation) {
  auto c = Make(1000, 40, {[](int) { return 0.0; }});
  TPomValues& p = c->GetAnList().GetItem(0)->PomValues();
  p.HarmCount = 4;
  p.Harm.assign(4, {});
  p.Harm[3].Phase = 0.1;
  p.Harm[1].Phase = kPi;
  c->ShiftPhases(kPi / 2);
  EXPECT_NEAR(p.Harm[3].Phase, 0.1 - 3 * kPi / 2 + 2 * kPi, 1e-12);
  EXPECT_NEAR(p.Harm[1].Phase, kPi / 2, 1e-12);
  c->ShiftPhases(-kPi / 2);  // pi stays pi: the interval is (-pi, pi]
  EXPECT_NEAR(p.Harm[1].Phase, kPi, 1e-12);
}

TEST_F(Extensions, ResampleKeepsFrequencyAndAmplitude) {
  auto c = Make(10000, 1000, {[](int i) { return Sine(100, i, 200); }, [](int) { return 5.0; }});
  c->CyfList().AddSyg()->SetName("D");
  c->Resample(2000);
  ASSERT_EQ(c->RateList().Count(), 1);
  EXPECT_EQ(c->RateList().Items(0)->Freq, 2000);
  EXPECT_EQ(c->GetProbCnt(), 200);
  EXPECT_EQ(c->AnList()[0]->BufferSize(), 200);
  EXPECT_EQ(c->CyfList()[0]->BufferSize(), 200);
  for (int i = 0; i < 200; ++i) ASSERT_NEAR(c->AnList()[1]->RData[i], 5.0, 1e-9);
  // The mean over one output period of a 50 Hz sine scales it by sinc(pi f T).
  c->ViewParam.SetStart(0);
  c->ViewParam.SetStop(199 / 2000.0);
  int32_t count = 10;
  c->CalcHarmonics(count);
  const TPomValues& p = c->GetAnList().GetItem(0)->PomValues();
  const double x = kPi * 50 / 2000;
  EXPECT_NEAR(p.Harm[1].Ampl, 100 * std::sin(x) / x, 0.01);
  EXPECT_LT(p.ThdF, 0.05);  // percent

  // An even number of samples from 1000 Hz to 500 Hz halves the count.
  auto d = Make(1000, 100, {[](int i) { return double(i); }});
  d->Resample(500);
  EXPECT_EQ(d->GetProbCnt(), 50);
  EXPECT_EQ(d->RateList().Items(0)->EndSamplNumber(), 50);
  // Output k is the mean of the linear signal over [2k, 2k + 2] ms: samples stand
  // at the ends of their intervals, sample 0 also covers the first one.
  EXPECT_NEAR(d->AnList()[0]->RData[0], 0.25, 1e-9);
  EXPECT_NEAR(d->AnList()[0]->RData[1], 2.0, 1e-9);
}

TEST_F(Extensions, ResampleDigitalNeedsMoreThanHalf) {
  struct Case {
    std::vector<uint8_t> in;
    bool out;
  } cases[] = {{{1, 1, 0, 0}, false}, {{1, 1, 1, 0}, true}, {{0, 0, 1, 1}, false}, {{1, 1, 1, 1}, true}};
  for (const Case& k : cases) {
    auto c = Make(1000, 4, {[](int) { return 1.0; }});
    TCyfrDescr* d = c->CyfList().AddSyg();
    for (int i = 0; i < 4; ++i) d->BData[i] = k.in[i];
    c->Resample(250);
    ASSERT_EQ(d->BufferSize(), 1);
    EXPECT_EQ(d->BData[0] != 0, k.out) << int(k.in[0]) << int(k.in[1]) << int(k.in[2]) << int(k.in[3]);
  }
}

TEST_F(Extensions, Visibility) {
  auto c = Make(1000, 5, {[](int) { return 1.0; }, [](int) { return 2.0; }});
  for (int k = 0; k < 3; ++k) c->CyfList().AddSyg();
  c->CyfList()[0]->BData[0] = 1;  // only the first sample: still both states
  c->CyfList()[2]->FSetBufferSize(0);
  c->GetCyList().SetVisibleAll(false);
  c->CyfList()[1]->SetVisible(true);
  c->GetCyList().AutoVisible();
  EXPECT_TRUE(c->CyfList()[0]->Visible());
  EXPECT_FALSE(c->CyfList()[1]->Visible());
  EXPECT_FALSE(c->CyfList()[2]->Visible());
  EXPECT_EQ(c->GetCyList().GetVisibleCount(), 1);
  c->GetAnList().SetVisibleAll(false);
  EXPECT_EQ(c->GetAnList().GetVisibleCount(), 0);
}

TEST_F(Extensions, Errors) {
  auto two = Make(1000, 100, {[](int i) { return Sine(1, i, 20); }});
  two->RateList().AddRate()->Freq = 500;
  two->RateList().SetSegmentEnd(1, 100);
  two->RateList().SetSegmentEnd(0, 50);
  auto tooShort = Make(1000, 100, {[](int i) { return Sine(1, i, 20); }});
  tooShort->ViewParam.SetStop(0.010);
  auto unset = Make(1000, 100, {[](int i) { return Sine(1, i, 20); }});
  unset->ViewParam = TViewParam();
  auto lowRate = Make(20, 100, {[](int i) { return double(i); }});
  auto noAnalog = Make(1000, 10, {});
  auto ok = Make(1000, 100, {[](int i) { return double(i); }});
  int32_t count = 5;
  struct Case {
    std::function<void()> run;
    std::string text;
  } cases[] = {
      {[&] { two->CalcValues(); }, "Obliczenia możliwe dla danych z stałą podstawą czasu."},
      {[&] { two->CalcHarmonics(count); }, "Obliczenia możliwe dla danych ze stałą podstawą czasu"},
      {[&] { tooShort->CalcHarmonics(count); }, "Ilość próbek mniejsza od długosc jednego okresu"},
      {[&] { unset->CalcHarmonics(count); }, "Ilość próbek mniejsza od długosc jednego okresu"},
      {[&] { unset->CalcValues(); }, "Wskaźnik początku >= końca danych "},
      {[&] { lowRate->CalcHarmonics(count); }, "Okres sieci krótszy niż jedna próbka"},
      {[&] { ok->Resample(0); }, "Niepoprawna częstotliwość próbkowania: 0"},
      {[&] { ok->Resample(-5); }, "Niepoprawna częstotliwość próbkowania: -5"},
      {[&] { noAnalog->Resample(500); }, "kanały analogowe: za mało elementów (jest 0, potrzeba 1)"},
      {[&] { ok->CsvText(true, false, dmPrimary); }, "Brak próbek do eksportu CSV"},
  };
  ok->ViewParam.SetStop(0);
  for (const Case& k : cases) {
    try {
      k.run();
      ADD_FAILURE() << "no error, expected " << k.text;
    } catch (const EComtrade& e) {
      EXPECT_EQ(std::string(e.what()), k.text);
    }
  }
  EXPECT_EQ(ok->GetProbCnt(), 100);  // a refused resampling leaves the recording as it was

  InitComtradeClasses();
  TComtradeEx plain;
  EXPECT_THROW(
      {
        try {
          plain.GetAnList();
        } catch (const EComtrade& e) {
          EXPECT_STREQ(e.what(), "FAnList is no TAnalogListEx type");
          throw;
        }
      },
      EComtrade);
}

TEST_F(Extensions, CsvMatchesGoldenFile) {
  TempDir dir;
  TComtradeEx c;
  test::BuildFixture(c);
  c.AnList()[0]->SetName("Ua;L1");
  std::string written = c.SaveToCsv(dir / "rec.cfg", false, false, dmPrimary);
  EXPECT_EQ(written, dir / "rec.csv");
  const std::string golden = test::ReadFile(std::string(CORVANTA_TEST_DATA) + "/fixture_ex.csv");
  EXPECT_EQ(test::ReadFile(written), golden);

  // The user's separator, never the process locale's.
  std::string locale = UseCommaLocale();
  std::string dotted = c.CsvText(false, false, dmPrimary);
  UseClassicLocale();
  EXPECT_EQ(dotted, test::ReadFile(written)) << "locale " << locale;
  std::string comma = c.CsvText(false, false, dmPrimary, TCsvFormat{','});
  // Every number with a fraction changes its separator; names and times keep theirs.
  EXPECT_NE(comma.find("\r\n1;0,00;12:30:15.250;-55000;-48,5;0;1;0\r\n"), std::string::npos);
  EXPECT_NE(comma.find("Max;;;360437;501,5\r\n"), std::string::npos);
  EXPECT_NE(comma.find("Nazwa;;;Ua,L1;Ia;"), std::string::npos);
  EXPECT_EQ(comma.size(), golden.size());

  // The view window's samples only, numbered from 1.
  c.ViewParam.SetStart(0.002);
  c.ViewParam.SetStop(0.004);
  std::vector<std::string> lines = SplitLines(c.CsvText(true, true, dmSecoundary));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Nazwa;;;Ua,L1;Wyl;Zal;Pobudzenie");
  EXPECT_EQ(lines[5].substr(0, 19), "1;2.00;12:30:15.252");
}

// Every sample cell of a 16-bit channel as GetValueStr gives it, also where raw values
// repeat, differ by large powers of two or are the missing-sample marker; in each mode.
TEST_F(Extensions, CsvCellsAreTheSamplesTexts) {
  TComtradeEx c;
  c.RateList().AddRate()->Freq = 1000;
  const int n = 20000;
  c.RateList().SetSegmentEnd(0, n);
  TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
  a->SetName("U");
  a->RangMin = -32767;
  a->RangMax = 32767;
  a->Multipl = -0.37;
  a->Offset = 12.5;
  a->Primary = 400;
  a->Secondary = 1;
  a->PS = svSecoundary;
  c.FSetBufSize(n);
  for (int i = 0; i < n; ++i) {
    const int32_t raws[] = {i % 7, (i * 4096) % 65536 - 32768, (i * 7919) % 65535 - 32767, I_MISSING_VAL};
    a->SDATA[i] = raws[(i / 3) % 4];
  }
  c.ValidateData();
  for (TDataMode mode : {dmPrimary, dmSecoundary, dmBinary, dmProc}) {
    for (char sep : {'.', ','}) {
      const std::vector<std::string> lines = SplitLines(c.CsvText(false, false, mode, TCsvFormat{sep}));
      ASSERT_EQ(lines.size(), size_t(n) + 5);
      for (int i = 0; i < n; ++i) {
        std::string want = a->GetValueStr(mode, i);
        std::replace(want.begin(), want.end(), '.', sep);
        const std::string& line = lines[size_t(i) + 5];
        ASSERT_EQ(line.substr(line.rfind(';') + 1), want) << "sample " << i << " mode " << mode << " sep " << sep;
      }
    }
  }
}

// PutFixed writes what FormatFixed gives, with the separator asked for: at halves
// (exact ones go to the even neighbour, others by their binary value), near zero
// from both sides, at the edge of its quick way and beyond it.
TEST(FixedTexts, PutFixedIsFormatFixed) {
  struct TCase {
    double Value;
    int Digits;
    char Sep;
    const char* Text;
  };
  const TCase cases[] = {
      {0, 2, '.', "0.00"},
      {-0.0, 2, '.', "-0.00"},
      {-0.001, 2, ',', "-0,00"},
      {0.125, 2, '.', "0.12"},
      {0.375, 2, '.', "0.38"},
      {-0.125, 2, ',', "-0,12"},
      {0.005, 2, '.', "0.01"},
      {2.675, 2, '.', "2.67"},
      {2.5, 0, '.', "2"},
      {3.5, 0, ',', "4"},
      {-1234.5678, 2, ',', "-1234,57"},
      {0.1, 8, '.', "0.10000000"},
      {0.1, 9, '.', "0.100000000"},
      {9999999999999.99, 2, '.', "9999999999999.99"},
      {1e15, 2, '.', "1000000000000000.00"},
      {-1e20, 1, ',', "-100000000000000000000,0"},
      {123456.5, 0, '.', "123456"},
  };
  for (const TCase& t : cases) {
    char buf[kFixedTextRoom];
    EXPECT_EQ(std::string(buf, PutFixed(buf, t.Value, t.Digits, t.Sep)), t.Text) << t.Value << " " << t.Digits;
  }
  // And everywhere else the old text, whatever the value.
  std::vector<double> values = {NAN, INFINITY, -INFINITY, 1e300, -5e-324, 4503599627370495.5, 0.045, 1.005};
  for (int i = -3000; i <= 3000; ++i) values.push_back(i * 0.0005);
  for (int i = 0; i < 3000; ++i) values.push_back(i * 0.1 * 1000);
  for (int i = 1; i < 60; ++i) values.push_back(std::ldexp(1.0 + i / 64.0, i - 10) * (i % 2 ? 1 : -1));
  for (double v : values)
    for (int digits : {0, 1, 2, 3, 6, 8, 9})
      for (char sep : {'.', ','}) {
        std::string want = FormatFixed(v, digits);
        std::replace(want.begin(), want.end(), '.', sep);
        char buf[kFixedTextRoom];
        ASSERT_EQ(std::string(buf, PutFixed(buf, v, digits, sep)), want) << v << " " << digits;
      }
}

// The time cells of the CSV lines are the sample times in ms with two decimals, at
// halves, below zero and far from it, with either separator.
TEST_F(Extensions, CsvTimeCellsAreTheFixedTexts) {
  TComtradeEx c;
  c.RateList().AddRate()->Freq = 1000;
  const double times[] = {0,           0.0000125,  0.000005,        -0.0000015, -0.25,
                          0.000001125, 86399.9995, 1e9 + 0.0000005, 123.456789};
  const int n = static_cast<int>(std::size(times));
  c.RateList().SetSegmentEnd(0, n);
  c.AnList().AddSyg(mmINT16)->SetName("U");
  c.FSetBufSize(n);
  for (int i = 0; i < n; ++i) c.RateList().FSetTime(i, times[i]);
  for (char sep : {'.', ','}) {
    const std::vector<std::string> lines = SplitLines(c.CsvText(false, false, dmPrimary, TCsvFormat{sep}));
    ASSERT_EQ(lines.size(), size_t(n) + 5);
    for (int i = 0; i < n; ++i) {
      std::string want = FormatFixed(times[i] * 1000, 2);
      std::replace(want.begin(), want.end(), '.', sep);
      const std::vector<std::string> cells = CmtrStringToStrings(lines[size_t(i) + 5], ';');
      ASSERT_EQ(cells.size(), 4u);
      EXPECT_EQ(cells[1], want) << times[i];
    }
  }
  // Spelled out for a few, as the sheet shows them.
  const std::vector<std::string> lines = SplitLines(c.CsvText(false, false, dmPrimary, TCsvFormat{','}));
  EXPECT_EQ(lines[5].substr(0, 7), "1;0,00;");
  EXPECT_EQ(lines[6].substr(0, 7), "2;0,01;");
  EXPECT_EQ(lines[8].substr(0, 8), "4;-0,00;");
  EXPECT_EQ(lines[9].substr(0, 10), "5;-250,00;");
}

// The file holds the lines in the recording files' code page: names, descriptions and
// units beyond ASCII are converted, the numbers are as the text has them.
TEST_F(Extensions, CsvFileIsInTheFilesCodePage) {
  TempDir dir;
  TComtradeEx c;
  test::BuildFixture(c);
  c.AnList()[0]->SetName("Prąd fazy Ł1");
  c.AnList()[0]->SetUnits("°C");
  c.CyfList()[0]->SetOpis("Wyłącznik źródła");
  for (char sep : {'.', ','}) {
    const std::string written = c.SaveToCsv(dir / "rec.cfg", false, false, dmPrimary, TCsvFormat{sep});
    const std::string text = c.CsvText(false, false, dmPrimary, TCsvFormat{sep});
    ASSERT_NE(text.find("Prąd fazy Ł1"), std::string::npos);
    EXPECT_EQ(test::ReadFile(written), Utf8ToFileText(text)) << sep;
  }
}

// An export of several of the file writer's blocks holds exactly the text, across the
// blocks' joins and the last block's tail.
TEST_F(Extensions, LargeCsvFileHoldsExactlyTheText) {
  TempDir dir;
  std::vector<std::function<double(int)>> fns;
  for (int k = 0; k < 8; ++k) fns.push_back([k](int i) { return Sine(200.0 + 37 * k, i, 199 + k, k); });
  auto c = Make(10000, 100000, fns);
  const std::string written = c->SaveToCsv(dir / "big.cfg", false, false, dmPrimary);
  const std::string file = test::ReadFile(written);
  EXPECT_GT(file.size(), size_t(9) << 20);
  EXPECT_TRUE(file == c->CsvText(false, false, dmPrimary));
}

// An export that fails on its way leaves the file that was there and nothing beside it.
TEST_F(Extensions, CsvThatFailsLeavesTheOldFile) {
  TempDir dir;
  TComtradeEx c;
  test::BuildFixture(c);
  const std::string csv = dir / "rec.csv";
  test::WriteFile(csv, "kept");
  // A status channel shorter than the recording: its first missing sample fails.
  c.CyfList()[0]->FSetBufferSize(c.GetProbCnt() - 1);
  EXPECT_THROW(c.SaveToCsv(dir / "rec.cfg", false, false, dmPrimary), EComtrade);
  EXPECT_EQ(test::ReadFile(csv), "kept");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace corvanta
