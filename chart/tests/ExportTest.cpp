/*
 * Checks the semicolon-separated text that a chart's selected plots give for a time slice, down to
 * exact lines and error messages, and apart from that the station list's lookup. The fixture feeds
 * a chart with fake channels under pinned format settings, takes the table as a string and splits
 * it with Lines and Fields, so that assertions address a value by row and column. One test instead
 * binds a recording to a chart in a shown window and saves through the chart's action. Each signal
 * takes four columns, and rows are 20 ms apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <QMainWindow>
#include <QTest>

#include "ChartTestSupport.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "DialogService.h"
#include "ScriptedDialogService.h"
#include "VkChart.h"
#include "Cp1250.h"
#include "ExportSignals.h"
#include "SafeFile.h"
#include "StationList.h"
#include "TempFolder.h"
#include "VkBase.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// Steps from one CR LF to the next, so pos reaches the text's size only if the last line is
// terminated too; an unterminated tail is left out of the result and fails the expectation.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) out.push_back(text.substr(pos, end - pos));
  EXPECT_EQ(pos, text.size()) << "every line ends with CR LF";
  return out;
}

// std::getline yields nothing after a final ';', so the empty last field is added by hand: "a;"
// gives two fields. Without this, a row whose last signal has no value would come out one column
// short.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ';');) out.push_back(f);
  if (!line.empty() && line.back() == ';') out.push_back("");
  return out;
}

// A chart whose plots are filled by the tests; the user's formats pinned to
// "dd.mm.yyyy" and ":" while it lives.
class ExportTest : public testing::Test {
protected:
  // The '/' in the date pattern stands for DateSeparator, which is how dates come out as
  // 12.05.2016. The settings outlive the fixture, so TearDown has to put the saved ones back.
  void SetUp() override {
    Saved = LocaleFormatSettings();
    TFormatSettings fs = Saved;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.ShortTimeFormat = "hh:nn";
    SetLocaleFormatSettings(fs);
    Source.Attach(Chart);
  }
  void TearDown() override {
    SetLocaleFormatSettings(Saved);
    EXPECT_EQ(Source.OutsideCalls, 0);
  }
  TSignal* AddSignal(TPlot* plot, TFakeChannel& ch, const char* name, const char* units) {
    TSignal* s = plot->AddSignal();
    s->SignalName()->SetAsString(name);
    s->SetUnits(units);
    AddChannel(*s, ch, pskAnalog);
    return s;
  }
  // Gives the table or, with expectOk false, the error text, so one call serves both outcomes.
  std::string Export(TChartTime start, TChartTime end, bool expectOk = true) {
    std::string text, error;
    EXPECT_EQ(BuildSelectedSignalsTable(Chart, text, error, start, end), expectOk) << error;
    return expectOk ? text : error;
  }

  TFormatSettings Saved;
  TChartCore Chart;
  // Declared after Chart, so it is destroyed before the chart it was attached to.
  TFakeSource Source;
};

TEST_F(ExportTest, GoldenLinesOfOneSecond) {
  TFakeChannel ch = Regular(1001, 0, 0.001, [](int i) { return i == 20 ? 12.5 : i * 0.5; });
  TPlot* plot = Chart.Plots().AddPlot();
  AddSignal(plot, ch, "Ua, faza L1", " kV");  // a unit as a ".cfg" may pad it
  plot->Selected = true;
  const std::vector<std::string> lines = Lines(Export(At(0), At(1)));
  ASSERT_EQ(lines.size(), 1u + 50u);  // the end of the slice is not a step
  // The comma in the name becomes a space, hence two spaces in a row, and the unit loses its
  // padding.
  EXPECT_EQ(lines[0], "Ua  faza L1 [kV] Data;Godzina;DataGodzFloat;Y(t)");
  // 10:15:30 is 36930 s, and 36930 / 86400 = 0.4274305556 of a day. In the next row 36930.02 /
  // 86400 = 0.4274307870, written without its trailing zero.
  EXPECT_EQ(lines[1], "12.05.2016;10:15:30 000000 us;42502,4274305556;0");
  EXPECT_EQ(lines[2], "12.05.2016;10:15:30 020000 us;42502,427430787;12,5");
  EXPECT_EQ(lines[50], "12.05.2016;10:15:30 980000 us;42502,4274418981;490");
}

TEST_F(ExportTest, StepsTakeTheNearestSampleWithinTwoMilliseconds) {
  TPlot* plot = Chart.Plots().AddPlot();
  TFakeChannel dense = Regular(1000, 0, 0.001);        // every 1 ms
  TFakeChannel offset = Regular(100, 0.005, 0.010);    // every 10 ms, 5 ms off the steps
  TFakeChannel late = Regular(50, 0.0015, 0.020);      // 1.5 ms after each step
  AddSignal(plot, dense, "A", "V");
  AddSignal(plot, offset, "B", "V");
  AddSignal(plot, late, "C", "V");
  plot->Selected = true;
  const std::vector<std::string> lines = Lines(Export(At(0), At(0.2)));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(Fields(lines[0]).size(), 12u);
  // Row 2 is the step at 20 ms: A has sample 20 exactly there, B's nearest samples at 15 and 25 ms
  // are both 5 ms away, and C's sample 1 at 21.5 ms is close enough.
  for (size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> f = Fields(lines[r]);
    ASSERT_EQ(f.size(), 12u) << lines[r];
    EXPECT_EQ(f[3], std::to_string((r - 1) * 20)) << "the sample at the step";
    EXPECT_EQ(f[7], "") << "no sample within 2 ms";
    // The sample after the step; before a signal's first sample there is none to follow.
    EXPECT_EQ(f[11], r == 1 ? "" : std::to_string(r - 1)) << "the sample after the step";
  }
}

TEST_F(ExportTest, ColumnsOfSeveralPlots) {
  TFakeChannel a = Regular(100, 0, 0.01), b = Regular(10, 0.5, 0.01);
  for (int p = 0; p < 3; ++p) {
    TPlot* plot = Chart.Plots().AddPlot();
    AddSignal(plot, a, "x", "A");
    AddSignal(plot, b, "y", "A");
    // Leaves out the middle plot, so the third collected signal must come from plot 2 and the
    // header has 2 plots x 2 signals x 4 columns.
    plot->Selected = p != 1;
  }
  std::vector<TSignal*> selected;
  CollectSelectedSignals(Chart, selected);
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[2], Chart.Plots().GetPlot(2)->GetSignal(0));
  const std::vector<std::string> lines = Lines(Export(At(0.4), At(0.59)));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(Fields(lines[0]).size(), 16u);
  // Before its first sample a column has an empty value; after its last one as well.
  EXPECT_EQ(Fields(lines[1])[7], "");
  // Row 6 is the step at 0.4 + 5 x 0.02 = 0.5 s, where the second signal has its first sample.
  EXPECT_NE(Fields(lines[6])[7], "");
}

TEST_F(ExportTest, MicrosecondsCarryIntoTheSeconds) {
  TFakeChannel ch;
  // 0.9999996 s rounds to 1000000 us, which must show as the next second with 000000 us. The start
  // of 0 below makes this sample the first step; a third step, near 1.04 s, would lie past the
  // end.
  ch.Times = {At(0.9999996), At(1.0199996)};
  ch.Values = {1, 2};
  TPlot* plot = Chart.Plots().AddPlot();
  AddSignal(plot, ch, "s", "");
  plot->Selected = true;
  const std::vector<std::string> lines = Lines(Export(0, At(1.03)));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Fields(lines[1])[1], "10:15:31 000000 us");
  EXPECT_EQ(Fields(lines[2])[1], "10:15:31 020000 us");
}

// A recording of 1 kHz whose sample i holds the value i, started at a time with
// microseconds; exported from the second sample through the chart's own action.
TEST(ExportOfARecording, EveryStepTakesTheSampleAtItsTime) {
  TDateTime day = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 5, 17, day));
  // With 999999 us the second sample already falls in the next second.
  for (double startUs : {0.0, 123457.0, 999999.0}) {
    SCOPED_TRACE(startUs);
    TComtrade rec;
    rec.FileParam.NominalLineFreq = 50;
    rec.FileParam.UsStartPomTime.FromMicroseconds(static_cast<int64_t>(
        std::llround(day * 86400e6) + (10 * 3600 + 15 * 60 + 30) * 1000000LL + static_cast<int64_t>(startUs)));
    rec.FileParam.UsWzwTime = rec.FileParam.UsStartPomTime;
    TRateDescr* rate = rec.RateList().AddRate();
    rate->Freq = 1000;
    rec.FSetBufSize(1100);
    rate->SetEndSamplNumber(1100);
    TAnalogDescr* a = rec.AnList().AddSyg(mmDOUBLE);
    a->SetName("U");
    a->SetUnits("V");
    for (int32_t i = 0; i < 1100; ++i) a->FSetValue(i, i);

    QMainWindow window;
    auto* chart = new TVkChart(&window);
    window.setCentralWidget(chart);
    window.resize(800, 400);
    TComtradeChartBinding binding(*chart);
    binding.Fill(rec);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TPointSet* ps = chart->Plots().GetPlot(0)->GetSignal(0)->GetPointSet(0);
    TChartTime from = 0, to = 0;
    // Samples 1 and 1001 are 1 s apart, so there are 50 steps, from sample 1 to sample 1 + 49 x 20
    // = 981; sample 1001 is the excluded end.
    ASSERT_TRUE(ps->GetTime(1, from));
    ASSERT_TRUE(ps->GetTime(1001, to));
    chart->SelectAllPlots();
    chart->Selection.BeginAt(from);
    chart->Selection.ExtendTo(to);
    // A disabled QAction ignores trigger(), so the actions are brought up to date after the
    // selection is made.
    chart->UpdateActions();
    TempFolder dir;
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    // The answer has to be queued before the action runs, since the save dialog is asked for
    // during trigger().
    dialogs.AnswerSave(dir.Path + "/u.csv");
    chart->FindAction("B_SAVE_TO_CSV")->trigger();
    ASSERT_TRUE(dialogs.Done());

    const std::vector<std::string> lines = Lines(ReadWholeFile(dir.Path + "/u.csv"));
    ASSERT_EQ(lines.size(), 1u + 50u);
    for (size_t r = 1; r < lines.size(); ++r)
      EXPECT_EQ(Fields(lines[r])[3], std::to_string(1 + (r - 1) * 20)) << lines[r];
  }
}

TEST_F(ExportTest, ErrorsWriteNoFile) {
  TempFolder dir;
  std::string error;
  TFakeChannel ch = Regular(10, 0, 0.01);
  TPlot* plot = Chart.Plots().AddPlot();
  AddSignal(plot, ch, "s", "V");
  EXPECT_FALSE(ExportSelectedSignals(Chart, dir / "a.csv", error, At(0), At(1)));
  EXPECT_EQ(error, "Zaznacz co najmniej jeden sygnał");
  plot->Selected = true;
  // The samples end at 0.09 s, so this slice holds none although a plot is now selected.
  EXPECT_FALSE(ExportSelectedSignals(Chart, dir / "a.csv", error, At(5), At(6)));
  EXPECT_EQ(error, "Brak danych w podanym przedziale czasu");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.csv"));

  // Written in code page 1250; a slice start of 0 takes each signal from its first sample.
  plot->GetSignal(0)->SignalName()->SetAsString("Napięcie");
  ASSERT_TRUE(ExportSelectedSignals(Chart, dir / "a.csv", error, 0, At(0.1)));
  const std::string bytes = ReadWholeFile(dir / "a.csv");
  // The name has 8 characters but 9 bytes in UTF-8, so 8 matching bytes show the conversion took
  // place.
  EXPECT_EQ(bytes.substr(0, 8), Utf8ToCp1250("Napięcie"));
  EXPECT_EQ(Lines(bytes).size(), 1u + 5u);
}

// FindRecorder adds the station and recorder it doesn't find, while FindStation returns null for
// an unknown name. Matching ignores case for Polish letters too.
TEST(StationList, FindRecorderIgnoresCase) {
  TStationList list;
  TRecorderObj* r = list.FindRecorder("Stacja Łódź", "R1");
  EXPECT_EQ(list.FindRecorder("STACJA ŁÓDŹ", "r1"), r);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetItem(0)->Recorders.size(), 1u);
  EXPECT_EQ(r->Station, list.GetItem(0));
  EXPECT_EQ(list.GetItem(0)->List, &list);
  // A new recorder name under a known station joins that station, which then holds two.
  EXPECT_NE(list.FindRecorder("Stacja Łódź", "R2"), r);
  EXPECT_EQ(list.FindStation("other"), nullptr);
  EXPECT_EQ(list.GetItem(0)->Recorders.size(), 2u);
}

}  // namespace
