// The recording model: values in the four modes, raw access, ranges, rate
// segments and sample times, time stamps with microseconds.

#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ComtradeTestUtil.h"
#include "Round.h"

namespace corvanta {
namespace {

std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Model, ValueModes) {
  struct Case {
    TSourceVal ps;
    double primary, secondary;
    TDataMode mode;
    double expected;
  };
  // Raw 1000, a = 0.01, b = 2: physical 12.
  const Case cases[] = {
      {svPrimary, 100, 1, dmPrimary, 12},      {svPrimary, 100, 1, dmSecoundary, 0.12},
      {svSecoundary, 100, 1, dmPrimary, 1200}, {svSecoundary, 100, 1, dmSecoundary, 12},
      {svPrimary, 100, 0, dmSecoundary, 12},   {svSecoundary, 0, 1, dmPrimary, 12},
      {svPrimary, 100, 1, dmBinary, 1000},     {svPrimary, 100, 1, dmProc, 50},
  };
  for (const Case& c : cases) {
    TAnalogDescr a(mmINT16);
    a.Multipl = 0.01;
    a.Offset = 2;
    a.RangMin = -2000;
    a.RangMax = 2000;
    a.PS = c.ps;
    a.Primary = c.primary;
    a.Secondary = c.secondary;
    a.FSetBufferSize(1);
    a.FSetBinValue(0, 1000);
    bool exist;
    EXPECT_NEAR(a.GetValue(c.mode, 0, exist), c.expected, 1e-9) << c.mode << " " << c.ps;
    EXPECT_TRUE(exist);
  }
  TAnalogDescr u(mmINT16);
  u.Multipl = 1;
  u.RangMin = 0;
  u.RangMax = 200;
  u.UniPolar = true;
  u.FSetBufferSize(1);
  u.FSetBinValue(0, 50);
  bool exist;
  EXPECT_DOUBLE_EQ(u.GetValue(dmProc, 0, exist), 25);
  EXPECT_EQ(u.GetValueStr(dmProc, 0), "25.00");
  EXPECT_EQ(u.GetValueStr(dmBinary, 0), "50");
  EXPECT_EQ(u.GetValueStr(dmPrimary, 5), "");

  // A value's text has fifteen significant digits, as every number the suite shows:
  // the binary double's own tail ("27.278000000000002") is no digit of the value.
  const struct {
    double multipl;
    int32_t raw;
    const char* text;
  } texts[] = {{0.001, 27278, "27.278"}, {0.001, -942, "-0.942"}, {0.1, 3, "0.3"},
               {1e-7, 5, "5E-7"},       {1.5, 2, "3"},          {1.0 / 3, 1, "0.333333333333333"}};
  for (const auto& t : texts) {
    TAnalogDescr v(mmINT16);
    v.Multipl = t.multipl;
    v.RangMin = -32767;
    v.RangMax = 32767;
    v.FSetBufferSize(1);
    v.FSetBinValue(0, t.raw);
    EXPECT_EQ(v.GetValueStr(dmPrimary, 0), t.text) << t.multipl << " x " << t.raw;
  }
}

// A block of values is, sample by sample, what GetValue gives: every mode and source
// side, both buffer kinds, and the divisions by zero that raise as one sample's would.
TEST(Model, BlockOfValuesEqualsEachValue) {
  struct Case {
    TBufferType mem;
    TSourceVal ps;
    double multipl, primary, secondary;
    int32_t rangMin, rangMax;
    bool uniPolar;
  };
  const Case cases[] = {
      {mmINT16, svPrimary, 0.013, 100, 3, -32767, 32767, false},
      {mmINT16, svSecoundary, -0.7, 400, 3, -2000, 2000, false},
      {mmINT16, svSecoundary, 1e-7, 0, 1, 0, 500, true},
      {mmDOUBLE, svPrimary, 0.25, 7, 11, -100, 100, false},
      {mmDOUBLE, svSecoundary, 0.25, 7, 11, 0, 100, true},
      {mmINT16, svPrimary, 0, 1, 1, -10, 10, false},  // a = 0: modes that divide raise
      {mmINT16, svPrimary, 0.5, 1, 1, 10, 10, false}, // empty range: percent raises
  };
  for (const Case& k : cases) {
    TAnalogDescr a(k.mem);
    a.Multipl = k.multipl;
    a.Offset = 0.3;
    a.PS = k.ps;
    a.Primary = k.primary;
    a.Secondary = k.secondary;
    a.RangMin = k.rangMin;
    a.RangMax = k.rangMax;
    a.UniPolar = k.uniPolar;
    a.FSetBufferSize(50);
    for (int32_t i = 0; i < 50; ++i) {
      if (k.mem == mmINT16) a.SDATA[i] = (i * 7919) % 65535 - 32767;
      else a.RData[i] = std::sin(i) * 1e3;
    }
    for (TDataMode mode : {dmPrimary, dmSecoundary, dmBinary, dmProc}) {
      double block[20];
      const std::string blockError = ThrownText([&] { a.GetValues(mode, 13, 20, block); });
      const std::string eachError = ThrownText([&] {
        for (int32_t i = 0; i < 20; ++i) {
          bool exist = false;
          const double v = a.GetValue(mode, 13 + i, exist);
          EXPECT_EQ(std::memcmp(&v, &block[i], sizeof v), 0) << mode << " sample " << i << ": " << v << " " << block[i];
        }
      });
      EXPECT_EQ(blockError, eachError) << mode << " a = " << k.multipl;
    }
  }
}

// Sample numbers 1, 2, 3 ... take no memory; the first other number makes the array,
// and every number reads back as it was set.
TEST(Model, SampleNumbersKeptOnlyWhereTheyDiffer) {
  TComtrade c;
  TRateList& r = c.RateList();
  r.AddRate()->Freq = 1000;
  r.SetSegmentEnd(0, 100);
  c.FSetBufSize(100);
  r.FSetSamplIdx(5, 6);
  EXPECT_EQ(r.FSamplNrA.Bytes(), 0u);
  EXPECT_EQ(r.SamplNr(99), 100);
  r.FSetSamplIdx(7, 1000);
  EXPECT_GE(r.FSamplNrA.Bytes(), 100 * sizeof(int64_t));
  EXPECT_EQ(r.SamplNr(7), 1000);
  EXPECT_EQ(r.SamplNr(6), 7);
  c.FSetBufSize(120);
  EXPECT_EQ(r.SamplNr(119), 120);
  EXPECT_EQ(ThrownText([&] { r.SamplNr(120); }), "TRateList.FGetSamplIdx: Index out of range.");
  r.FillSampNumArray();
  EXPECT_EQ(r.FSamplNrA.Bytes(), 0u);
  EXPECT_EQ(r.SamplNr(7), 8);
}

// On the heap a program prepares for recordings, a large recording's samples come from
// the heap's reserve, which would keep them after the recording goes: the recording
// gives them back to the system. The heap's settings hold for the whole process, so
// the case runs in a child of its own. Under a sanitizer its allocator serves malloc:
// the recording still gives its memory back to it, whose quarantine keeps it from the
// system for a while.
void LargeRecordingChild() {
  PrepareHeapForRecordings();
  size_t filled = 0, inUse = 0;
  {
    TComtrade c;
    for (int i = 0; i < 32; ++i) c.AnList().AddSyg(mmINT16);
    c.RateList().AddRate()->Freq = 1000;
    c.RateList().SetSegmentEnd(0, 400000);
    c.FSetBufSize(400000);  // 32 channels of 1.6 MB, every sample written
    filled = ResidentBytes();
    inUse = HeapInUseBytes();
    if (c.AnList()[31]->BinValue(399999) != 0) std::_Exit(2);
  }
  if (HeapInUseBytes() + (size_t(48) << 20) > inUse) std::_Exit(4);
  if (kCLibraryHeap && ResidentBytes() + (size_t(32) << 20) > filled) std::_Exit(3);
  std::_Exit(0);
}

TEST(Model, LargeRecordingGivesItsMemoryBackOnAPreparedHeap) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(LargeRecordingChild(), ::testing::ExitedWithCode(0), "");
  if (!kCLibraryHeap)
    GTEST_SKIP() << "a sanitizer's allocator serves malloc: the recording gave its memory back to it, but that "
                    "the prepared heap's reserve goes back to the system holds for the C library's heap only";
}

// A large recording written as a BINARY set, then opened, closed and opened again on the
// heap a program prepares for recordings: the second opening takes the pages the first
// left in the heap (or fresh ones once they went back), and both must read every raw
// value and status bit as written; each time the recording goes, its memory goes back
// to the system. Exit codes name the step that failed.
constexpr int32_t kLargeSamples = 300000;  // 28 channels of 1.2 MB: over 32 MiB
constexpr int kLargeAnalog = 28, kLargeStatus = 3;

int32_t LargeRaw(int Channel, int32_t Sample) {
  return int32_t((int64_t(Sample) * 7919 + int64_t(Channel) * 104729) % 65535) - 32767;
}
bool LargeBit(int Channel, int32_t Sample) { return (Sample / (Channel + 2)) % 2 == 1; }

void LargeRecordingReopened(const std::string& Cfg) {
  {
    TComtrade c;
    test::BuildFixture(c);
    c.AnList().Clear();
    c.CyfList().Clear();
    for (int a = 0; a < kLargeAnalog; ++a) {
      TAnalogDescr* d = c.AnList().AddSyg(mmINT16);
      d->SetName("A" + std::to_string(a));
      d->Multipl = 0.01;
      d->RangMin = -32767;
      d->RangMax = 32767;
    }
    for (int d = 0; d < kLargeStatus; ++d) c.CyfList().AddSyg()->SetName("D" + std::to_string(d));
    c.RateList().SetSegmentEnd(0, kLargeSamples);
    c.FSetBufSize(kLargeSamples);
    for (int a = 0; a < kLargeAnalog; ++a)
      for (int32_t i = 0; i < kLargeSamples; ++i) c.AnList()[a]->FSetBinValue(i, LargeRaw(a, i));
    for (int d = 0; d < kLargeStatus; ++d)
      for (int32_t i = 0; i < kLargeSamples; ++i) c.CyfList()[d]->FSetValue(i, LargeBit(d, i));
    c.SaveToFile(Cfg, false, fmBINARY, false, false);
  }
  for (int round = 0; round < 2; ++round) {
    size_t filled = 0, inUse = 0;
    {
      TComtrade c;
      c.LoadFromFile(Cfg);
      if (c.BufSize() != kLargeSamples || c.AnList().Count() != kLargeAnalog || c.CyfList().Count() != kLargeStatus)
        std::_Exit(10 + round);
      for (int a = 0; a < kLargeAnalog; ++a)
        for (int32_t i = 0; i < kLargeSamples; ++i)
          if (c.AnList()[a]->BinValue(i) != LargeRaw(a, i)) std::_Exit(20 + round);
      for (int d = 0; d < kLargeStatus; ++d)
        for (int32_t i = 0; i < kLargeSamples; ++i)
          if (c.CyfList()[d]->FGetValue(i) != LargeBit(d, i)) std::_Exit(30 + round);
      filled = ResidentBytes();
      inUse = HeapInUseBytes();
    }
    if (HeapInUseBytes() + (size_t(24) << 20) > inUse) std::_Exit(40 + round);
    if (kCLibraryHeap && ResidentBytes() + (size_t(24) << 20) > filled) std::_Exit(50 + round);
  }
}

void LargeRecordingReopenedChild(const std::string& Cfg) {
  PrepareHeapForRecordings();
  try {
    test::FreshRegistries();
    LargeRecordingReopened(Cfg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(9);
  }
  std::_Exit(0);
}

TEST(Model, LargeRecordingOpenedAgainReadsTheSameOnAPreparedHeap) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const std::string cfg = ::testing::TempDir() + "large_reopened_" + std::to_string(getpid()) + ".cfg";
  EXPECT_EXIT(LargeRecordingReopenedChild(cfg), ::testing::ExitedWithCode(0), "");
  for (const char* ext : {".cfg", ".dat", ".inf", ".hdr"})
    std::remove((cfg.substr(0, cfg.size() - 4) + ext).c_str());
}

// The raw values of a channel are rounded without branches; the result must be the
// suite's rounding for every value, halves, signs, large values and non-numbers too.
TEST(Model, RawRoundingIsRoundHalfEven) {
  const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, 32766.5, -32767.5,
                          1.2345, -7.75, 4503599627370495.5, 4503599627370497.0, 9.0e18, -9.0e18, 1e300,
                          INFINITY, -INFINITY, NAN};
  for (double v : cases) {
    const double want = RoundHalfEven(v), got = RoundRawHalfEven(v);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got)) << v;
    else
      EXPECT_EQ(want, got) << v;
  }
  // A noisy signal's values, as the copy's channels hold them, and their halves.
  for (int i = -100000; i <= 100000; ++i) {
    const double v = i * 0.37 + std::sin(i) * 1e-3, half = i + 0.5;
    ASSERT_EQ(RoundHalfEven(v), RoundRawHalfEven(v)) << v;
    ASSERT_EQ(RoundHalfEven(half), RoundRawHalfEven(half)) << half;
  }
}

// A channel's samples as the BINARY file's raw values: the suite's rounding of each
// scaled value, whatever the processor's rounding mode, missing beyond the limit.
TEST(Model, ScaledToRawRoundsHalvesToEvenInEveryRoundingMode) {
  const double m = 0.5, o = 1.0, limit = 32767;
  std::vector<double> values = {1.0, 1.25, 1.75, 2.25, 0.75, -0.25, -0.75, 1.0 + 0.5 * 2.5, 1.0 - 0.5 * 2.5,
                                1.0 + 0.5 * 32767, 1.0 - 0.5 * 32767, 1.0 + 0.5 * 32767.5, 1.0 + 0.5 * 32768,
                                1.0 - 0.5 * 40000, 1e300, NAN, INFINITY, -INFINITY, 1.0 + 0.5 * 3e15, 1.0 + 0.123456};
  for (int i = 0; i < 2000; ++i) values.push_back(std::sin(i) * 16000);
  std::vector<int32_t> want;
  int64_t wantLost = 0;
  for (double v : values) {
    int32_t r = I_MISSING_VAL;
    if (std::isfinite(v)) {
      const double x = RoundHalfEven((v - o) / m);
      if (x > limit || x < -limit)
        ++wantLost;
      else
        r = static_cast<int32_t>(x);
    }
    want.push_back(r);
  }
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::vector<int32_t> got(values.size());
    int64_t lost = 0;
    ASSERT_EQ(std::fesetround(mode), 0);
    ScaledToRaw(values.data(), static_cast<int32_t>(values.size()), m, o, limit, got.data(), lost);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(want, got) << mode;
    EXPECT_EQ(wantLost, lost) << mode;
  }
}

// The raw values are those of dividing each sample by the factor, whatever the factor:
// noisy samples, and samples at and beside every half between two raw values, where a
// quotient taken any other way could round the other way.
TEST(Model, ScaledToRawGivesTheQuotientsRoundedForAnyFactor) {
  struct TFactor {
    double M, O;
  };
  const TFactor factors[] = {{0.1, 0.0}, {1.0 / 3.0, 0.25}, {7.0, -3.0}, {1e-7, 1e-3}, {12345.678, 0.5},
                             {0.000305185, 0.0}, {3.0517578125e-5, 0.0}, {1e-300, 0.0}, {-0.7, 2.0}};
  for (const TFactor& f : factors) {
    std::vector<double> values;
    for (int i = 0; i < 4000; ++i) values.push_back(f.O + f.M * 30000.0 * std::sin(i * 0.37));
    for (int k = -40000; k <= 40000; k += 997) {
      const double half = f.O + f.M * (k + 0.5);
      values.insert(values.end(), {half, std::nextafter(half, INFINITY), std::nextafter(half, -INFINITY),
                                   f.O + f.M * k});
    }
    std::vector<int32_t> got(values.size());
    int64_t lost = 0, wantLost = 0;
    ScaledToRaw(values.data(), static_cast<int32_t>(values.size()), f.M, f.O, 32767, got.data(), lost);
    for (size_t i = 0; i < values.size(); ++i) {
      const double x = RoundHalfEven((values[i] - f.O) / f.M);
      const bool beyond = x > 32767 || x < -32767;
      wantLost += beyond;
      ASSERT_EQ(beyond ? I_MISSING_VAL : static_cast<int32_t>(x), got[i]) << f.M << " " << values[i];
    }
    EXPECT_EQ(wantLost, lost) << f.M;
  }
}

TEST(Model, SampleAccessAndErrors) {
  TAnalogDescr a(mmINT16);
  a.Index = 3;
  a.Multipl = 0.5;
  a.RangMin = -100;
  a.RangMax = 100;
  a.FSetBufferSize(4);
  a.FSetValue(0, 1000);  // above the range
  EXPECT_EQ(a.FGetBinValue(0), 100);
  a.FSetValue(1, -1000);
  EXPECT_EQ(a.FGetBinValue(1), -100);
  a.FSetValue(2, 1.25);  // 2.5 rounds to the even 2
  EXPECT_EQ(a.FGetBinValue(2), 2);
  a.FSetValue(3, NAN);
  EXPECT_EQ(a.FGetBinValue(3), I_MISSING_VAL);
  bool exist = true;
  EXPECT_EQ(a.GetValue(dmPrimary, 4, exist), 0);
  EXPECT_FALSE(exist);
  EXPECT_EQ(ThrownText([&] { a.GetValue(4); }), "Data no Exist");
  EXPECT_EQ(ThrownText([&] { a.FSetValue(4, 1); }), "Index out of buffer range.");
  EXPECT_EQ(ThrownText([&] { a.FGetBinValue(-1); }), "Index out of buffer range.");

  TAnalogDescr d(mmDOUBLE);
  d.Index = 7;
  d.FSetBufferSize(2);
  d.FSetValue(0, 3.25);
  d.FSetValue(1, NAN);
  EXPECT_DOUBLE_EQ(d.GetValue(0), 3.25);
  d.Multipl = 0.25;
  d.RangMin = -100;
  d.RangMax = 100;
  for (TDataMode m : {dmPrimary, dmSecoundary, dmBinary, dmProc}) EXPECT_EQ(d.GetValueStr(m, 1), "") << int(m);
  EXPECT_EQ(d.GetValueStr(dmBinary, 0), "13");
  d.Multipl = 0;
  EXPECT_EQ(ThrownText([&] { d.FGetBinValue(0); }), "Channel An7 invalid Multiplier=0");
  d.Multipl = NAN;
  EXPECT_EQ(ThrownText([&] { d.FGetBinValue(0); }), "Channel An7 has NAN Multiplier");
  d.Multipl = 1;
  d.Offset = INFINITY;
  EXPECT_EQ(ThrownText([&] { d.FGetBinValue(0); }), "Channel An7 has NAN offset");
  d.Offset = 0;
  d.RangMin = -10;
  d.RangMax = 10;
  EXPECT_EQ(d.FGetBinValue(1), I_MISSING_VAL);
  EXPECT_EQ(d.FGetBinValue(0), 3);
  // A zero multiplier cannot give a raw value: the error is explicit.
  d.Multipl = 0;
  EXPECT_EQ(ThrownText([&] { d.GetValue(dmBinary, 0, exist); }), "dzielenie przez zero");

  TCyfrDescr c;
  c.NomState = true;
  c.FSetBufferSize(1);
  EXPECT_EQ(ThrownText([&] { c.FSetValue(1, true); }), "Index out of buffer range.");
  EXPECT_TRUE(c.GetValue(5, exist));
  EXPECT_FALSE(exist);
  TComtrade rec;
  EXPECT_EQ(ThrownText([&] { rec.ChangeDataFileFormat(2); }), "Unknown DataFileFormat");
}

// What a channel keeps of its texts and rarely set values, one case a line: each item
// reads back as set, on a copy too, whatever is set after it of the rest; a text of 128
// bytes or more takes a longer length; a name and description are cut to 64
// characters and a unit to 32, commas made full stops.
TEST(Model, AChannelKeepsEachTextAndValueAsSet) {
  struct TChannel {
    std::string Name, Opis, Comment, Phase, Units;
    uint32_t BkColor;
    int32_t Tag;
    double TagR;
  };
  constexpr int kItems = 8;
  const std::string l40(40, 'a');
  const TChannel defaults{"", "", "", "", "", 0xFFFFFF, 0, 0.0};
  const struct {
    const char* What;
    TChannel Set, Read;
  } cases[] = {
      {"nothing", defaults, defaults},
      {"short texts", {"U1", "linia", "", "A", "kV", 0xFFFFFF, 0, 0}, {"U1", "linia", "", "A", "kV", 0xFFFFFF, 0, 0}},
      {"values alone", {"", "", "", "", "", 0, -7, -0.0}, {"", "", "", "", "", 0, -7, -0.0}},
      {"texts of 127 and 128 bytes", {"", "", std::string(127, 'k'), std::string(128, 'p'), "", 0xFFFFFF, 0, 0},
       {"", "", std::string(127, 'k'), std::string(128, 'p'), "", 0xFFFFFF, 0, 0}},
      {"a comment of 20000 bytes", {"n", "", std::string(20000, 'c'), "", "V", 0x123456, 5, 2.5},
       {"n", "", std::string(20000, 'c'), "", "V", 0x123456, 5, 2.5}},
      {"cut and mended", {"a,b" + l40 + l40, "ż" + l40 + l40, "c,d", "L1", "k,V" + l40, 0xFFFFFF, 0, NAN},
       {"a.b" + l40 + l40.substr(0, 21), "ż" + l40 + l40.substr(0, 23), "c,d", "L1", "k.V" + l40.substr(0, 29),
        0xFFFFFF, 0, NAN}},
  };
  const auto set = [](TAnalogDescr& a, const TChannel& c, int Item) {
    switch (Item) {
      case 0: a.SetName(c.Name); break;
      case 1: a.SetOpis(c.Opis); break;
      case 2: a.SetUserWaveComment(c.Comment); break;
      case 3: a.SetPhaseIden(c.Phase); break;
      case 4: a.SetUnits(c.Units); break;
      case 5: a.SetBkColor(c.BkColor); break;
      case 6: a.SetTag(c.Tag); break;
      default: a.SetTagR(c.TagR);
    }
  };
  const auto take = [](TChannel& to, const TChannel& from, int Item) {
    switch (Item) {
      case 0: to.Name = from.Name; break;
      case 1: to.Opis = from.Opis; break;
      case 2: to.Comment = from.Comment; break;
      case 3: to.Phase = from.Phase; break;
      case 4: to.Units = from.Units; break;
      case 5: to.BkColor = from.BkColor; break;
      case 6: to.Tag = from.Tag; break;
      default: to.TagR = from.TagR;
    }
  };
  const auto expect = [](const TAnalogDescr& a, const TChannel& c) {
    EXPECT_EQ(a.Name(), c.Name);
    EXPECT_EQ(a.Opis(), c.Opis);
    EXPECT_EQ(a.UserWaveComment(), c.Comment);
    EXPECT_EQ(a.PhaseIden(), c.Phase);
    EXPECT_EQ(a.Units(), c.Units);
    EXPECT_EQ(a.BkColor(), c.BkColor);
    EXPECT_EQ(a.Tag(), c.Tag);
    const double tagR = a.TagR();  // compared as bytes: -0.0 is not 0, NaN is NaN
    EXPECT_EQ(std::memcmp(&tagR, &c.TagR, sizeof tagR), 0) << tagR << " for " << c.TagR;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TAnalogDescr a(mmINT16);
    for (int item = 0; item < kItems; ++item) set(a, c.Set, item);
    expect(a, c.Read);
    expect(TAnalogDescr(a), c.Read);
    TChannel read = c.Read;
    for (const auto& other : cases) {
      for (int item = 0; item < kItems; ++item) {
        set(a, other.Set, item);
        take(read, other.Read, item);
        expect(a, read);
      }
    }
    for (int item = 0; item < kItems; ++item) set(a, defaults, item);
    expect(a, defaults);
  }
}

TEST(Model, ValidDataWsk) {
  TCyfrDescr c;
  c.FSetBufferSize(10);
  struct Case {
    int32_t start, stop;
    const char* error;
  } cases[] = {
      {-1, -1, ""},
      {-2, 5, "Wskaźnik początku danych < 0"},
      {10, 5, "Wskaźnik początku danych > długości bufora"},
      {0, -2, "Wskaźnik końca danych < 0"},
      {0, 10, "Wskaźnik końca danych > długości bufora"},
      {5, 5, "Wskaźnik początku >= końca danych "},
  };
  for (const Case& k : cases) {
    int32_t s = k.start, e = k.stop;
    std::string err = ThrownText([&] { c.ValidDataWsk(s, e); });
    EXPECT_EQ(err, *k.error ? k.error : "(no error)");
  }
}

TEST(Model, KorrektRangesAndScale) {
  TAnalogDescr a(mmINT16);
  a.SetName("U1");
  a.Multipl = 1;
  a.RangMin = -10;
  a.RangMax = 10;
  a.FSetBufferSize(4);
  a.FSetBinValue(0, 20);
  a.FSetBinValue(1, -32768);  // missing sample: left out
  a.FSetBinValue(2, -15);
  test::Messages m;
  a.KorrektRanges(m.Out());
  EXPECT_EQ(a.RangMax, 20);
  EXPECT_EQ(a.RangMin, -15);
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"Comtrade warning : Data > Max for : U1",
                                               "Comtrade warning : Data < Min for : U1"}));

  // Scaling keeps the physical values and the primary/secondary ratio.
  TAnalogDescr s(mmINT16);
  s.AutoScale = true;
  s.Multipl = 0.1;
  s.Offset = 1;
  s.Primary = 100;
  s.Secondary = 1;
  s.PS = svSecoundary;
  s.RangMin = -32767;
  s.RangMax = 32767;
  s.FSetBufferSize(3);
  s.FSetBinValue(0, 100);   // 11
  s.FSetBinValue(1, -500);  // -49
  s.FSetBinValue(2, 0);     // 1
  bool exist;
  double before[3];
  for (int i = 0; i < 3; ++i) before[i] = s.GetValue(dmPrimary, i, exist);
  s.ScaleAnalog();
  EXPECT_DOUBLE_EQ(s.Multipl, 49 * 1.2 / 32767);
  EXPECT_EQ(s.Offset, 0);
  EXPECT_EQ(s.Primary, 100);
  EXPECT_EQ(s.Secondary, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.GetValue(dmPrimary, i, exist), before[i], s.Multipl * 100);

  TAnalogDescr dbl(mmDOUBLE);
  dbl.AutoScale = true;
  dbl.Primary = 0;
  dbl.FSetBufferSize(2);
  dbl.FSetValue(0, 5);
  dbl.FSetValue(1, NAN);
  dbl.ScaleAnalog();
  EXPECT_DOUBLE_EQ(dbl.Primary, 6);
  EXPECT_DOUBLE_EQ(dbl.Secondary, 6);
  EXPECT_EQ(dbl.PS, svSecoundary);
  EXPECT_EQ(dbl.RangMin, -32768);
  EXPECT_EQ(dbl.FGetBinValue(0), RoundHalfEven(5 / (6.0 / 32767)));
}

// A segment's end set while a later segment still ends at 0 (segments added first, their
// ends set afterwards): the later segments follow it, and the time array holds every time.
TEST(Model, AnEarlierSegmentsEndSetBeforeALaterOnesKeepsTheTimesInside) {
  TComtrade c;
  TRateList& r = c.RateList();
  r.AddRate()->Freq = 1000;
  r.AddRate()->Freq = 500;
  r.Items(0)->SetEndSamplNumber(100);
  EXPECT_EQ(r.Items(1)->FirstItemNr(), 100);
  EXPECT_EQ(r.Items(1)->EndSamplNumber(), 100);
  ASSERT_EQ(r.BufSize(), 100);
  EXPECT_NEAR(r.Time(99), 0.099, 1e-12);
  r.Items(1)->SetEndSamplNumber(200);
  ASSERT_EQ(r.BufSize(), 200);
  EXPECT_NEAR(r.Time(150), 0.2, 1e-12);
  // A later end already beyond stays as it was.
  r.Items(0)->SetEndSamplNumber(150);
  EXPECT_EQ(r.Items(1)->EndSamplNumber(), 200);
  EXPECT_NEAR(r.Time(199), 0.15 + 49 * 0.002, 1e-12);
}

TEST(Model, RateSegmentsAndTimes) {
  TComtrade c;
  TRateList& r = c.RateList();
  r.AddRate()->Freq = 1000;
  r.Items(0)->SetEndSamplNumber(100);
  r.AddRate()->Freq = 500;
  r.Items(1)->SetEndSamplNumber(200);
  c.FSetBufSize(200);
  c.ValidateData();
  EXPECT_NEAR(r.Time(150), 0.2, 1e-12);
  EXPECT_NEAR(r.SamplNrToTime(50), 0.05, 1e-12);
  EXPECT_NEAR(r.SamplNrToTime(150), 0.2, 1e-12);
  EXPECT_EQ(r.SamplNr(0), 1);
  EXPECT_EQ(r.SamplNr(199), 200);
  EXPECT_EQ(r.GetNrProbki(0.05), 50);
  EXPECT_EQ(r.GetNrProbki(0.2), 150);
  EXPECT_EQ(r.GetNrProbki(99), 200);  // beyond the end: the last segment's end
  EXPECT_EQ(r.GetNrProbki(-1), 0);
  EXPECT_FALSE(r.IsVarPeriod());
  EXPECT_FALSE(r.IsOneStablePeriod());
  EXPECT_EQ(ThrownText([&] { r.Items(1)->SetEndSamplNumber(50); }), "Incorrect EndSample Value");
  EXPECT_NEAR(r.Time(150), 0.2, 1e-12);  // unchanged
  EXPECT_EQ(ThrownText([&] { r.Time(200); }), "RateList: Index 200, out of Bounds: <0..199>");
  EXPECT_EQ(ThrownText([&] { r.FSetTime(-1, 0); }), "TRateList.FSetTime: Index out of time buffer range.");
  double tmin, tmax, tsr;
  r.ResolveTime(tmin, tmax, tsr);
  EXPECT_NEAR(tmin, 0.001, 1e-12);
  EXPECT_NEAR(tmax, 0.002, 1e-12);
}

// The time-to-index search of a time-stamped recording reaches every index: it
// agrees with a plain scan for every length from 1 to 50.
TEST(Model, VariableRateSearchReachesEveryIndex) {
  for (int len = 1; len <= 50; ++len) {
    TComtrade c;
    TRateList& r = c.RateList();
    r.AddRate();
    r.SetSegmentEnd(0, len);
    c.FSetBufSize(len);
    for (int i = 0; i < len; ++i) r.FSetTime(i, i * 0.5);
    for (double t = -1; t <= len * 0.5 + 1; t += 0.25) {
      int expected = 0;
      for (int i = 0; i < len; ++i)
        if (r.Time(i) < t) expected = i;
      ASSERT_EQ(r.GetNrProbki(t), expected) << "len " << len << " t " << t;
    }
  }
}

TEST(Model, UsTimeCarries) {
  struct Case {
    int32_t mikro;
    int64_t add;
    uint16_t sec;
    int32_t expectMikro;
    uint16_t expectSec, expectMin;
  } cases[] = {
      {999500, 600, 59, 100, 0, 31},     // into the next minute
      {100, -500, 0, 999600, 59, 29},    // back into the previous minute
      {5, -1000000, 10, 5, 9, 30},       // one second back, exactly
      {0, 123456789, 0, 456789, 3, 32},  // 123 s forward
  };
  for (const Case& k : cases) {
    TUsTime t;
    t.Year = 2020;
    t.Month = 12;
    t.Day = 31;
    t.Hour = 10;
    t.Min = 30;
    t.Sec = k.sec;
    t.Mikro = k.mikro;
    t.IncMikro(k.add);
    EXPECT_EQ(t.Mikro, k.expectMikro);
    EXPECT_EQ(t.Sec, k.expectSec);
    EXPECT_EQ(t.Min, k.expectMin);
  }
  TUsTime t;
  t.Year = 2020;
  t.Month = 12;
  t.Day = 31;
  t.Hour = 23;
  t.Min = 59;
  t.Sec = 59;
  t.Mikro = 999999;
  t.IncMikro(1);
  EXPECT_EQ(t.GetComtradeStr(), "01/01/2021,00:00:00.000000");
  TUsTime u;
  u.SetTime(t.GetTime() + 0.5 / 86400);
  EXPECT_EQ(u.GetComtradeStr(), "01/01/2021,00:00:00.500000");
}

TEST(Model, RecordingLists) {
  TComtrade c;
  test::BuildFixture(c);
  EXPECT_EQ(c.AnList().GetCommaNames(), "\"Ua\", \"Ia\"");
  EXPECT_EQ(c.AnList().FindSygnal("Ia"), c.AnList().GetItem(1));
  EXPECT_EQ(c.AnList().FindSygnal("ia"), nullptr);
  EXPECT_EQ(c.AnList().GetItem(1)->getIdent(), "AN2");
  EXPECT_EQ(c.CyfList().GetItem(2)->getIdent(), "DG3");
  TAnalogList an(nullptr);
  TCyfrList cy(nullptr);
  c.GetVisList(true, an, cy);
  EXPECT_EQ(an.Count(), 1);
  EXPECT_EQ(cy.Count(), 3);
  EXPECT_FALSE(an.OwnsObjects());
  c.FSetDataMode(dmBinary);
  EXPECT_EQ(c.FGetDataMode(), dmBinary);
  // The same operations under the names the viewers use.
  c.SetDataMode(dmProc);
  EXPECT_EQ(c.GetDataMode(), dmProc);
  EXPECT_EQ(c.AnList().GetItem(1)->GetModeUnits(), "%");
  EXPECT_EQ(c.AnList().GetItem(1)->GetMaxValue(), 100);
  EXPECT_EQ(c.AnList().GetItem(1)->GetMinValue(), -100);
  EXPECT_EQ(c.AnList().GetNamesText(), "\"Ua\", \"Ia\"");
  EXPECT_EQ(c.AnList().FindByName("Ia"), c.AnList().GetItem(1));
  EXPECT_DOUBLE_EQ(c.RateList().GetTotalTime(), 0.009);
  EXPECT_TRUE(c.RateList().IsConstPeriod());
  c.ViewParam.SetBegTime(0.002);
  c.ViewParam.SetEndTime(0.005);
  EXPECT_EQ(c.ViewParam.Start(), 0.002);
  EXPECT_EQ(c.ViewParam.Stop(), 0.005);
  c.SetDataMode(dmPrimary);
  c.AnList().GetItem(0)->SetName("a,b");
  EXPECT_EQ(c.AnList().GetItem(0)->Name(), "a.b");
  c.AnList().GetItem(0)->SetName(std::string(70, 'x'));
  EXPECT_EQ(c.AnList().GetItem(0)->Name().size(), 64u);
}

TEST(Model, ActivityTest) {
  TComtrade c;
  c.FileParam.NominalLineFreq = 50;
  c.RateList().AddRate()->Freq = 1000;
  c.RateList().SetSegmentEnd(0, 100);
  TAnalogDescr* quiet = c.AnList().AddSyg(mmINT16);
  TAnalogDescr* busy = c.AnList().AddSyg(mmINT16);
  for (TAnalogDescr* a : {quiet, busy}) {
    a->Multipl = 1;
    a->RangMin = -1000;
    a->RangMax = 1000;
  }
  TCyfrDescr* flat = c.CyfList().AddSyg();
  TCyfrDescr* edge = c.CyfList().AddSyg();
  c.FSetBufSize(100);
  for (int i = 0; i < 100; ++i) {
    quiet->FSetBinValue(i, 10);
    busy->FSetBinValue(i, i < 50 ? 10 : 500);
    edge->FSetValue(i, i > 50);
  }
  c.SetVisibleActiv(true, true, 5);
  EXPECT_FALSE(quiet->Visible());
  EXPECT_TRUE(busy->Visible());
  EXPECT_FALSE(flat->Visible());
  EXPECT_TRUE(edge->Visible());

  // Shorter than two line periods (20 samples each): nothing to compare, so shown.
  for (int n : {0, 10, 39, 40}) {
    c.FSetBufSize(n);
    c.SetVisibleActiv(true, false, 5);
    EXPECT_TRUE(quiet->Visible()) << n;
  }
  c.FSetBufSize(41);
  c.SetVisibleActiv(true, false, 5);
  EXPECT_FALSE(quiet->Visible());
}

}  // namespace
}  // namespace corvanta
