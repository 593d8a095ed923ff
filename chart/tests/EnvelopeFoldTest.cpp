// The envelope a recording's binding folds from a channel's own buffer is the one the
// chart's pass over the data source builds, block for block at every level, with the
// same data range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ChartCore.h"
#include "ChartData.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "Envelope.h"
#include "EnvelopeCache.h"

namespace corvanta {
namespace {

struct TEnvelopeDump {
  int32_t Count = 0;
  // Per level: min, max, any (level 0 also the end samples' values), or for binary
  // channels first, last, changes, any.
  std::vector<std::vector<double>> Blocks;
  double Min = 0, Max = 0;

  static TEnvelopeDump Of(TPointSet& ps) {
    TEnvelopeDump d;
    const TSampleEnvelope* e = ps.GetEnvelope();
    if (!e) return d;
    d.Count = e->Count();
    for (int l = 0; l < e->Levels(); ++l) {
      std::vector<double> v;
      for (int64_t b = 0; b < e->BlockCount(l); ++b) {
        if (e->Binary()) {
          bool first = false, last = false;
          int changes = 0;
          const bool any = e->States(l, b, b + 1, first, last, changes);
          v.insert(v.end(), {double(first), double(last), double(changes), double(any)});
        } else {
          double mn = 0, mx = 0, first = -1, last = -1;
          const bool any = e->MinMax(l, b, b + 1, mn, mx);
          v.insert(v.end(), {mn, mx, double(any)});
          if (l == 0) {
            const bool f = e->BlockFirst(b, first), k = e->BlockLast(b, last);
            v.insert(v.end(), {first, last, double(f), double(k)});
          }
        }
      }
      d.Blocks.push_back(std::move(v));
    }
    ps.GetDataRange(d.Min, d.Max);
    return d;
  }
  bool operator==(const TEnvelopeDump& o) const {
    return Count == o.Count && Blocks == o.Blocks && Min == o.Min && Max == o.Max;
  }
};

struct TFoldCase {
  int32_t Count;
  double Multipl, Offset;
  TDataMode Mode;
};
const TFoldCase kFoldCases[] = {
    {1, 0.01, 0, dmPrimary},          {15, -0.37, 12.5, dmPrimary}, {16, 0.1, -3, dmSecoundary},
    {17, 1e-7, 1e9, dmPrimary},       {4099, -2.5, 0.25, dmBinary}, {70001, 0.003, 7, dmProc},
    {70001, -0.003, -7, dmSecoundary}};

// One analog channel of 16-bit samples (a missing-sample marker among them) and one
// binary channel.
void BuildFoldRecording(TComtrade& rec, const TFoldCase& k) {
  rec.RateList().AddRate()->Freq = 1000;
  rec.RateList().SetSegmentEnd(0, k.Count);
  TAnalogDescr* a = rec.AnList().AddSyg(mmINT16);
  a->RangMin = -32767;
  a->RangMax = 32767;
  a->Multipl = k.Multipl;
  a->Offset = k.Offset;
  a->Primary = 400;
  a->Secondary = 3;
  a->PS = svSecoundary;
  a->SetDataMode(k.Mode);
  TCyfrDescr* d = rec.CyfList().AddSyg();
  rec.FSetBufSize(k.Count);
  for (int32_t i = 0; i < k.Count; ++i) {
    const int32_t raws[] = {(i * 7919) % 65535 - 32767, i % 5 - 2, I_MISSING_VAL, 32767 - i % 3};
    a->SDATA[i] = raws[(i / 11) % 4];
    d->BData[i] = (i / (1 + i % 7)) % 3 == 0;
  }
  rec.ValidateData();
}

TEST(EnvelopeFold, MatchesTheChartsOwnPass) {
  for (const TFoldCase& k : kFoldCases) {
    TComtrade rec;
    BuildFoldRecording(rec, k);
    TChartCore chart;
    TComtradeChartBinding binding(chart);
    binding.Fill(rec);
    for (int p = 0; p < 2; ++p) {
      TPointSet& ps = *chart.Plots().GetPlot(p)->GetSignal(0)->GetPointSet(0);
      const TEnvelopeDump folded = TEnvelopeDump::Of(ps);
      ASSERT_EQ(folded.Count, k.Count) << "folded when first asked for";
      ps.Envelope().BuildByPass();  // the chart's own pass over the data source
      EXPECT_TRUE(folded == TEnvelopeDump::Of(ps)) << "count " << k.Count << " plot " << p;
    }
  }
}

// Bound to fold when first needed: the analog data range comes at once from the raw
// extremes, the envelopes when first asked for; all as the chart's own pass gives them.
TEST(EnvelopeFold, RangeAtOnceAndEnvelopeWhenFirstNeeded) {
  for (const TFoldCase& k : kFoldCases) {
    TComtrade rec;
    BuildFoldRecording(rec, k);
    TChartCore chart;
    TComtradeChartBinding binding(chart);
    binding.Fill(rec);  // the chart's own pass: plots 0 and 1
    binding.Fill(rec);  // folded when first needed: plots 2 and 3
    for (int p = 0; p < 2; ++p) {
      TPointSet& own = *chart.Plots().GetPlot(p)->GetSignal(0)->GetPointSet(0);
      TPointSet& lazy = *chart.Plots().GetPlot(p + 2)->GetSignal(0)->GetPointSet(0);
      own.Envelope().BuildByPass();
      lazy.DataChanged();  // forgets whatever it kept
      double mn = 0, mx = 0, ownMn = 0, ownMx = 0;
      ASSERT_TRUE(lazy.GetDataRange(mn, mx));
      EXPECT_EQ(!lazy.Envelope().Current(), p == 0) << "analog channels only";
      ASSERT_TRUE(own.GetDataRange(ownMn, ownMx));
      EXPECT_EQ(mn, ownMn) << "count " << k.Count << " plot " << p;
      EXPECT_EQ(mx, ownMx) << "count " << k.Count << " plot " << p;
      EXPECT_TRUE(TEnvelopeDump::Of(lazy) == TEnvelopeDump::Of(own)) << "count " << k.Count << " plot " << p;
    }
  }
}

// A channel of doubles is folded by the chart's own pass, as before.
TEST(EnvelopeFold, LeavesChannelsOfDoublesToTheChart) {
  TComtrade rec;
  rec.RateList().AddRate()->Freq = 1000;
  rec.RateList().SetSegmentEnd(0, 100);
  TAnalogDescr* a = rec.AnList().AddSyg(mmDOUBLE);
  rec.FSetBufSize(100);
  for (int i = 0; i < 100; ++i) a->RData[i] = i == 50 ? NAN : i;
  rec.ValidateData();
  TChartCore chart;
  TComtradeChartBinding binding(chart);
  binding.Fill(rec);
  TPointSet& ps = *chart.Plots().GetPlot(0)->GetSignal(0)->GetPointSet(0);
  EXPECT_FALSE(ps.Envelope().FoldChannel());
  double mn, mx;
  ASSERT_TRUE(ps.GetDataRange(mn, mx));
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 99);
}

// Values that change while the count stays (another data mode, an edited sample) are
// folded again once the owner says so; the drawing never keeps the old extremes.
TEST(EnvelopeFold, FollowsChangedValuesOfTheSameLength) {
  struct TCase {
    const char* What;
    TDataMode Mode;   // set after binding
    int32_t Edit;     // sample given a new raw value; -1 none
    bool Doubles;     // a channel of doubles, folded by the chart's own pass
  } cases[] = {{"secondary", dmSecoundary, -1, false},
               {"percent", dmProc, -1, false},
               {"edit", dmPrimary, 77, false},
               {"doubles secondary", dmSecoundary, -1, true},
               {"doubles edit", dmPrimary, 77, true}};
  for (const TCase& k : cases) {
    TComtrade rec;
    rec.RateList().AddRate()->Freq = 1000;
    rec.RateList().SetSegmentEnd(0, 300);
    TAnalogDescr* a = rec.AnList().AddSyg(k.Doubles ? mmDOUBLE : mmINT16);
    a->RangMin = -32767;
    a->RangMax = 32767;
    a->Multipl = 0.5;
    a->Primary = 400;
    a->Secondary = 3;
    a->PS = svPrimary;
    TCyfrDescr* d = rec.CyfList().AddSyg();
    rec.FSetBufSize(300);
    for (int32_t i = 0; i < 300; ++i) {
      if (k.Doubles) a->RData[i] = i % 50 - 25;
      else a->SDATA[i] = i % 50 - 25;
      d->BData[i] = 0;
    }
    rec.ValidateData();
    TChartCore chart;
    TComtradeChartBinding binding(chart);
    binding.Fill(rec);
    TPointSet& an = *chart.Plots().GetPlot(0)->GetSignal(0)->GetPointSet(0);
    TPointSet& bin = *chart.Plots().GetPlot(1)->GetSignal(0)->GetPointSet(0);
    const TEnvelopeDump before = TEnvelopeDump::Of(an);
    a->SetDataMode(k.Mode);
    if (k.Edit >= 0) {
      if (k.Doubles) a->RData[k.Edit] = 30000;
      else a->SDATA[k.Edit] = 30000;
      d->BData[k.Edit] = 1;
    }
    binding.DataChanged(rec);
    for (TPointSet* ps : {&an, &bin}) {
      const TEnvelopeDump folded = TEnvelopeDump::Of(*ps);
      ps->Envelope().BuildByPass();  // the chart's own pass over the changed source
      EXPECT_TRUE(folded == TEnvelopeDump::Of(*ps)) << k.What;
    }
    EXPECT_FALSE(before == TEnvelopeDump::Of(an)) << k.What;
    double amn = 0, amx = 0;
    ASSERT_TRUE(an.GetDataRange(amn, amx));
    if (k.Edit >= 0) { EXPECT_GT(amx, 1000) << k.What; }
    double mn = 0, mx = 0;
    ASSERT_TRUE(bin.GetDataRange(mn, mx));
    EXPECT_EQ(mx, k.Edit >= 0 ? 1 : 0) << k.What;
  }
}

}  // namespace
}  // namespace corvanta
