// The number texts of the CSV export: every cell is the text the channel's
// GetValueStr gives (DotFloatToStr's fifteen digits, the raw integer, the percentage
// with two decimals), however the texts are made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "AllocationMeter.h"
#include "ComtradeEx.h"
#include "ComtradeTestUtil.h"
#include "ComtradeText.h"
#include "DotNumber.h"

namespace corvanta {
namespace {

std::string WithSep(std::string text, char sep) {
  std::replace(text.begin(), text.end(), '.', sep);
  return text;
}

std::string General(double v, char sep) {
  char buf[kGeneralTextRoom];
  return std::string(buf, PutGeneral(buf, v, sep));
}

// PutGeneral writes FloatToStrGeneral's fifteen digits (the long double's rounding in
// the C library), with the separator asked for: at ties of the sixteenth digit (to the
// even neighbour), at the edges of the fixed notation, at the ends of the doubles, and
// for a great many values of every size.
TEST(GeneralTexts, PutGeneralIsDotFloatToStr) {
  struct TCase {
    double Value;
    const char* Text;
  };
  const TCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {27278 * 0.001, "27.278"},
      {0.30000000000000004, "0.3"},
      {0.0001, "0.0001"},
      {0.00009999999999999999, "0.0001"},
      {0.000099999999999999, "9.9999999999999E-5"},
      {0.00012345678901234567, "0.000123456789012346"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E15"},
      {1e15, "1E15"},
      {123456789012345.5, "123456789012346"},
      {123456789012344.5, "123456789012344"},
      {1234567890123455.0, "1.23456789012346E15"},
      {1234567890123445.0, "1.23456789012344E15"},
      {-1.5e-7, "-1.5E-7"},
      {1e100, "1E100"},
      {5e-324, "4.94065645841247E-324"},
      {DBL_MAX, "1.79769313486232E308"},
      {-DBL_MIN, "-2.2250738585072E-308"},
  };
  for (const TCase& t : cases) {
    EXPECT_EQ(General(t.Value, '.'), t.Text) << t.Value;
    EXPECT_EQ(General(t.Value, '.'), DotFloatToStr(t.Value)) << t.Value;
    EXPECT_EQ(General(t.Value, ','), FloatToStrGeneral(t.Value, 15, 0, ',')) << t.Value;
  }
  for (double v : {NAN, INFINITY, -INFINITY}) EXPECT_EQ(General(v, '.'), DotFloatToStr(v));

  std::mt19937_64 rng(86);
  std::vector<double> values;
  // Any double.
  for (int i = 0; i < 40000; ++i) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  // Raw counts times factors, and numbers of sixteen digits that end in 5 (ties).
  for (int i = 0; i < 40000; ++i) {
    const int raw = static_cast<int>(rng() % 65535) - 32767;
    const double factors[] = {0.01, 0.001, 1.0 / 3, 0.0030517578125, 1e-7, 123.456, 1e12, 2.5e-5};
    values.push_back(raw * factors[i % 8] + (i % 3 == 0 ? 12.5 : 0));
    values.push_back(static_cast<double>((rng() % 900000000000000 + 100000000000000) * 10 + 5) /
                     std::pow(10.0, double(rng() % 30)));
  }
  for (double v : values)
    for (char sep : {'.', ','}) ASSERT_EQ(General(v, sep), FloatToStrGeneral(v, 15, 0, sep)) << v;
}

// The double nearest to the decimal units / 10^decimals.
double Nearest(int64_t units, int decimals) {
  return std::strtod((std::to_string(units) + "e-" + std::to_string(decimals)).c_str(), nullptr);
}

template <int Decimals>
bool NearOf(char*& p, double v, int64_t units, char sep) {
  return PutGeneralNearOf<Decimals>(p, v, units, sep);
}

// PutGeneralNear writes DotFloatToStr's text of a value or nothing, whatever decimal it
// is given: near the value's own decimal (the text written, as it must be for the
// nearest double of a decimal of up to fifteen digits), a few roundings away from it,
// far from it, at ties and at powers of ten; the forms with the decimals known when
// compiled the same.
TEST(GeneralTexts, PutGeneralNearWritesTheTextOrNothing) {
  using TNear = bool (*)(char*&, double, int64_t, char);
  const TNear known[] = {NearOf<0>, NearOf<1>, NearOf<2>, NearOf<3>, NearOf<4>,
                         NearOf<5>, NearOf<6>, NearOf<7>, NearOf<8>};
  std::mt19937_64 rng(1986);
  std::vector<std::pair<int64_t, int>> decimals;
  const int64_t special[] = {0,
                             1,
                             5,
                             100000000000000,
                             999999999999999,
                             1000000000000000,
                             9999999999999995,
                             1000000000000005,
                             100000000000000050,
                             99999999999999950,
                             std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min() + 1};
  for (int d = 0; d <= 22; ++d)
    for (int64_t u : special) {
      decimals.emplace_back(u, d);
      decimals.emplace_back(-u, d);
    }
  for (int i = 0; i < 15000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 19);
    // Nineteen digits may pass the largest int64_t: those stop at it.
    const uint64_t first = static_cast<uint64_t>(std::pow(10.0, digits - 1));
    const uint64_t drawn = rng() % (first * 9) + first;
    int64_t u = static_cast<int64_t>(std::min<uint64_t>(drawn, std::numeric_limits<int64_t>::max()));
    if (rng() % 2) u = -u;
    decimals.emplace_back(u, static_cast<int>(rng() % 23));
  }
  int written = 0;
  for (const auto& [units, d] : decimals) {
    const double x = Nearest(units, d);
    std::vector<double> values = {x, -x, x * 1.5, 0.0};
    double up = x, down = x;
    for (int k = 0; k < 6; ++k) {
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, -INFINITY);
      values.push_back(up);
      values.push_back(down);
    }
    for (double v : values)
      for (char sep : {'.', ','}) {
        const std::string want = FloatToStrGeneral(v, 15, 0, sep);
        char buf[kGeneralTextRoom] = {};
        char* p = buf;
        if (PutGeneralNear(p, v, units, d, sep)) {
          ++written;
          ASSERT_EQ(std::string(buf, p), want) << units << "e-" << d << " for " << v;
        } else {
          ASSERT_EQ(p, buf);
        }
        if (d <= 8) {
          p = buf;
          if (known[d](p, v, units, sep)) ASSERT_EQ(std::string(buf, p), want) << units << "e-" << d << " for " << v;
          else ASSERT_EQ(p, buf);
        }
      }
    // The usual case is written.
    const uint64_t magnitude = units < 0 ? 0 - uint64_t(units) : uint64_t(units);
    if (magnitude < 1000000000000000 && (units == 0 || std::fabs(x) >= 1e-4)) {
      char buf[kGeneralTextRoom];
      char* p = buf;
      EXPECT_TRUE(PutGeneralNear(p, x, units, d, '.')) << units << "e-" << d;
    }
  }
  EXPECT_GT(written, 50000);
}

// A recording with one channel for each kind of value the export meets: 16-bit
// channels with decimal factors (with and without offsets, negative, tiny, large), a
// factor of no short decimal, a power-of-two one, ratios of primary to secondary either
// way, raw values beyond 16 bits, and a channel of physical values with numbers of every
// size, zeros, no numbers and infinities; noisy sines through every raw value, the
// extremes, zero and the missing-sample marker; a channel shorter than the recording;
// status channels.
std::unique_ptr<TComtradeEx> EveryKindOfValue() {
  auto c = std::make_unique<TComtradeEx>();
  const int n = 2500;
  c->RateList().AddRate()->Freq = 1000;
  c->RateList().SetSegmentEnd(0, n);
  struct TSetup {
    double Multipl, Offset;
    TSourceVal PS;
    double Primary, Secondary;
    int32_t RangMin, RangMax;
  };
  const TSetup setups[] = {
      {0.01, 0, svPrimary, 1, 1, -32767, 32767},
      {0.001, 12.5, svPrimary, 1, 1, -32767, 32767},
      {-0.37, 12.5, svSecoundary, 400, 1, -32767, 32767},
      {1.0 / 3, 0, svPrimary, 1, 1, -32767, 32767},
      {0.0030517578125, -0.5, svPrimary, 1, 1, -32768, 32767},
      {1e-7, 0, svPrimary, 1, 1, -32767, 32767},
      {2.5e-9, 1e-9, svSecoundary, 110000, 100, -32767, 32767},
      {1e12, 0, svPrimary, 1, 1, -32767, 32767},
      {123456.789, -1e6, svSecoundary, 110000, 100, 0, 65535},
      {0.01, 0, svSecoundary, 110000, 100, -32767, 32767},
      {0.01, 0, svPrimary, 63508.5, 57.735, -32767, 32767},
      {3.0518509e-05, 0.25, svPrimary, 20000, 5, -32767, 32767},
      {0.001, 0, svPrimary, 1, 1, -2000000000, 2000000000},
      {0.123456789012345, 0, svPrimary, 1, 1, -32767, 32767},
      {1, 0, svPrimary, 1, 1, -32767, 32767},
      {1, -32767, svPrimary, 1, 1, 0, 65535},
  };
  std::mt19937_64 rng(7);
  int ch = 0;
  for (const TSetup& s : setups) {
    TAnalogDescr* a = c->AnList().AddSyg(mmINT16);
    a->SetName("A" + std::to_string(++ch));
    a->Multipl = s.Multipl;
    a->Offset = s.Offset;
    a->PS = s.PS;
    a->Primary = s.Primary;
    a->Secondary = s.Secondary;
    a->RangMin = s.RangMin;
    a->RangMax = s.RangMax;
  }
  TAnalogDescr* phys = c->AnList().AddSyg(mmDOUBLE);
  phys->SetName("Phys");
  phys->Multipl = 0.01;
  phys->RangMin = -32767;
  phys->RangMax = 32767;
  TAnalogDescr* shortOne = c->AnList().AddSyg(mmINT16);
  shortOne->SetName("Short");
  shortOne->Multipl = 0.1;
  shortOne->RangMin = -32767;
  shortOne->RangMax = 32767;
  for (int k = 0; k < 3; ++k) c->CyfList().AddSyg()->SetName("D" + std::to_string(k + 1));
  c->FSetBufSize(n);
  for (int i = 0; i < c->AnList().Count() - 2; ++i) {
    TAnalogDescr* a = c->AnList().GetItem(i);
    const double span = (double(a->RangMax) - a->RangMin) / 2, mid = (double(a->RangMax) + a->RangMin) / 2;
    for (int k = 0; k < n; ++k) {
      double raw = mid + 0.9 * span * std::sin(2 * 3.14159265358979 * k / 97.3) + double(rng() % 201) - 100;
      if (k % 250 == 1) raw = a->RangMin;
      if (k % 250 == 2) raw = a->RangMax;
      if (k % 250 == 3) raw = 0;
      if (k % 250 == 4) raw = I_MISSING_VAL;
      a->SDATA[k] = static_cast<int32_t>(std::clamp(raw, double(INT32_MIN), double(INT32_MAX)));
    }
  }
  const double specials[] = {0, -0.0, NAN, INFINITY, -INFINITY, 1e-300, -5e-324, 1e300, 0.1, 1e15, 999999999999999.5};
  for (int k = 0; k < n; ++k) {
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    phys->RData[k] = k % 3 == 0 ? specials[k / 3 % std::size(specials)] : k % 3 == 1 ? any : (k - 1250) * 0.01;
  }
  shortOne->FSetBufferSize(n / 2);
  for (int k = 0; k < n / 2; ++k) shortOne->SDATA[k] = k - 600;
  for (int d = 0; d < 3; ++d)
    for (int k = 0; k < n; ++k) c->CyfList().GetItem(d)->BData[k] = (k / (7 + d)) % 2;
  c->AnList().GetItem(3)->SetVisible(false);
  c->CyfList().GetItem(1)->SetVisible(false);
  c->ViewParam.SetStart(0.5432);
  c->ViewParam.SetStop(1.9);
  return c;
}

// Every cell of the export, in every data mode, with either separator, of the whole
// recording and of the slice, of all channels and of the visible ones, is the text the
// channel gives for the sample.
TEST(CsvTexts, EveryCellIsTheSamplesText) {
  InitComtradeEx();
  auto c = EveryKindOfValue();
  for (TDataMode mode : {dmPrimary, dmSecoundary, dmBinary, dmProc})
    for (char sep : {'.', ','})
      for (bool slice : {false, true})
        for (bool visible : {false, true}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " sep " << sep << " slice " << slice << " visible "
                                          << visible);
          TAnalogList an(nullptr);
          TCyfrList cy(nullptr);
          c->GetVisList(visible, an, cy);
          const int32_t start = slice ? c->RateList().GetNrProbki(c->ViewParam.Start()) : 0;
          const int32_t stop = slice ? c->RateList().GetNrProbki(c->ViewParam.Stop()) : c->GetProbCnt();
          std::string text;
          try {
            text = c->CsvText(slice, visible, mode, TCsvFormat{sep});
          } catch (const std::exception& e) {
            // The export fails exactly where a sample's text fails.
            std::string first;
            try {
              for (int32_t k = start; k < stop; ++k)
                for (TAnalogDescr* a : an) a->GetValueStr(mode, k);
            } catch (const std::exception& f) {
              first = f.what();
            }
            ASSERT_EQ(first, e.what());
            continue;
          }
          const std::vector<std::string> lines = SplitLines(text);
          ASSERT_EQ(lines.size(), size_t(stop - start) + 5);
          for (int32_t k = start; k < stop; ++k) {
            const std::vector<std::string> cells = CmtrStringToStrings(lines[size_t(k - start) + 5], ';');
            ASSERT_EQ(cells.size(), size_t(3 + an.Count() + cy.Count()));
            for (int i = 0; i < an.Count(); ++i)
              ASSERT_EQ(cells[size_t(3 + i)], WithSep(an[i]->GetValueStr(mode, k), sep))
                  << an[i]->Name() << " sample " << k;
            for (int i = 0; i < cy.Count(); ++i)
              ASSERT_EQ(cells[size_t(3 + an.Count() + i)], cy[i]->FGetValue(k) ? "1" : "0") << cy[i]->Name();
          }
        }
}

// A recording of thousands of channels is made in blocks of a few samples: every cell
// is still its sample's text.
TEST(CsvTexts, ManyChannelsGiveTheSamplesTexts) {
  InitComtradeEx();
  TComtradeEx c;
  const int n = 25, channels = 3000;
  c.RateList().AddRate()->Freq = 1000;
  c.RateList().SetSegmentEnd(0, n);
  for (int i = 0; i < channels; ++i) {
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName("A" + std::to_string(i));
    a->Multipl = i % 2 ? 0.01 : 1.0 / (i + 3);
    a->RangMin = -32767;
    a->RangMax = 32767;
  }
  c.FSetBufSize(n);
  for (int i = 0; i < channels; ++i)
    for (int k = 0; k < n; ++k) c.AnList().GetItem(i)->SDATA[k] = (k * 7919 + i * 104729) % 65535 - 32767;
  const std::vector<std::string> lines = SplitLines(c.CsvText(false, false, dmPrimary));
  ASSERT_EQ(lines.size(), size_t(n) + 5);
  for (int k = 0; k < n; ++k) {
    const std::vector<std::string> cells = CmtrStringToStrings(lines[size_t(k) + 5], ';');
    ASSERT_EQ(cells.size(), size_t(3 + channels));
    for (int i = 0; i < channels; ++i)
      ASSERT_EQ(cells[size_t(3 + i)], c.AnList().GetItem(i)->GetValueStr(dmPrimary, k)) << i << " " << k;
  }
}

// A recording as a recorder in the field takes it: noisy values of every channel, with
// factors whose texts are short and long.
std::unique_ptr<TComtradeEx> NoisyRecording(int Samples) {
  auto c = std::make_unique<TComtradeEx>();
  c->RateList().AddRate()->Freq = 10000;
  c->RateList().SetSegmentEnd(0, Samples);
  const double factors[] = {0.01, 1.0 / 3, 0.0030517578125, 123.456};
  for (double f : factors) {
    TAnalogDescr* a = c->AnList().AddSyg(mmINT16);
    a->SetName("A" + std::to_string(c->AnList().Count()));
    a->Multipl = f;
    a->RangMin = -32767;
    a->RangMax = 32767;
  }
  c->CyfList().AddSyg()->SetName("D1");
  c->FSetBufSize(Samples);
  std::mt19937 rng(86);
  for (int i = 0; i < c->AnList().Count(); ++i)
    for (int k = 0; k < Samples; ++k)
      c->AnList().GetItem(i)->SDATA[k] =
          static_cast<int32_t>(30000 * std::sin(2 * 3.14159265358979 * 49.95 * k / 10000 + i)) +
          static_cast<int32_t>(rng() % 201) - 100;
  for (int k = 0; k < Samples; ++k) c->CyfList().GetItem(0)->BData[k] = k / 500 % 2;
  return c;
}

// The memory an export of a noisy recording asks for is the same whatever the
// recording's length: nothing is kept for each sample or each distinct value.
TEST(CsvTexts, AnExportAsksTheSameMemoryWhateverItsLength) {
  InitComtradeEx();
  TempDir dir;
  std::vector<size_t> asked;
  for (int samples : {20000, 80000}) {
    auto c = NoisyRecording(samples);
    test::AllocationMeter meter;
    c->SaveToCsv(dir / "noisy.cfg", false, false, dmPrimary);
    asked.push_back(meter.Total());
  }
  EXPECT_EQ(asked[1], asked[0]);
}

// A channel whose binary values divide by a zero factor fails the export as its own
// text fails, and no mode of another channel is asked for a text it cannot give.
TEST(CsvTexts, AChannelWithoutTextsFailsTheExportAsItsTextsFail) {
  InitComtradeEx();
  auto c = EveryKindOfValue();
  c->AnList().GetItem(0)->Multipl = 0;
  for (TDataMode mode : {dmBinary, dmProc}) {
    std::string own;
    try {
      c->AnList().GetItem(0)->GetValueStr(mode, 0);
    } catch (const std::exception& e) {
      own = e.what();
    }
    ASSERT_FALSE(own.empty());
    try {
      c->CsvText(false, false, mode);
      ADD_FAILURE() << "no failure in mode " << mode;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), own);
    }
  }
  EXPECT_NO_THROW(c->CsvText(false, false, dmPrimary));
}

}  // namespace
}  // namespace corvanta
