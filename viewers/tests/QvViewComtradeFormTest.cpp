// The recording viewer: loading recordings onto one chart (matching of one recorder's
// channels, the properties of plots, signals and point sets), its data source with
// skew, caption and chart title, the question after automatic visibility, open errors,
// the chart settings file, and the rendered window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "AllocationMeter.h"
#include "ChartCore.h"
#include "ChartData.h"
#include "GrphUtils.h"
#include "LoadProgress.h"
#include "ViewerTestSupport.h"
#include "QvViewComtradeFormTestFiles.h"
#include "VkChart.h"

namespace corvanta {
namespace {

using namespace qvtest;
namespace fs = std::filesystem;

TSignal* FindSignalNamed(TChartCore& Chart, const std::string& Device, const std::string& Name) {
  return FindSignal(Chart, [&](TSignal& s) {
    return s.DeviceName()->GetAsString() == Device && s.SignalName()->GetAsString() == Name;
  });
}

std::string Prop(TProperties& Props, const char* Name) {
  TProperty* p = Props.Find(Name);
  return std::string(p ? p->GetAsString() : "<none>");
}

class QvViewer : public ViewerFixture, public ::testing::Test {
protected:
  // x and y: one recorder, one second apart; y names Ua "UA" and skews Ib by 500 us;
  // z: another recorder.
  void WriteThree() {
    TRecordingPlan x;
    x.Analog = {{"Ua"}, {"Ib", 15000, 0, "A"}};
    x.Digital = {{"Wyl"}};
    WriteRecording(X, x);
    TRecordingPlan y = x;
    y.Analog = {{"UA"}, {"Ib", 15000, 500, "A"}};
    y.Start = "10:00:01.000000";
    WriteRecording(Y, y);
    TRecordingPlan z;
    z.Device = "REJ2";
    z.Analog = {{"Ua"}};
    WriteRecording(Z, z);
  }

  std::string X = Dir / "x.cfg", Y = Dir / "y.cfg", Z = Dir / "z.cfg";
};

TEST(QvViewerNames, MatchWithoutRegardToCaseInAnyAlphabet) {
  EXPECT_TRUE(SameTextFolded("Ua", "UA"));
  EXPECT_TRUE(SameTextFolded("Łącznik Ś", "łĄCZNIK ś"));
  EXPECT_FALSE(SameTextFolded("Ua", "Ub"));
  EXPECT_FALSE(SameTextFolded("Ua", "Ua "));
}

// An open on the screen draws each shown plot once: the first cycle after it repaints
// from the pictures the open drew.
TEST_F(QvViewer, AnOpenDrawsEachShownPlotOnce) {
  WriteThree();
  Viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
  TVkChart& chart = Viewer->Chart();
  chart.DoRedraw();
  const uint64_t before = chart.PlotsDrawn();
  ASSERT_TRUE(Viewer->OpenFile(X));
  EXPECT_TRUE(Dialogs.Done());
  const uint64_t drawn = chart.PlotsDrawn() - before;
  EXPECT_GT(drawn, 0u);
  EXPECT_LE(drawn, static_cast<uint64_t>(chart.Plots().Count()));
  const uint64_t cycles = chart.CyclesRun();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart.CyclesRun() > cycles; }, 5000));
  EXPECT_EQ(chart.PlotsDrawn() - before, drawn);
}

TEST_F(QvViewer, OneRecorderSharesSignalsAndAnotherGetsPlotsOfItsOwn) {
  WriteThree();
  ASSERT_TRUE(Viewer->LoadFiles({X, Y, Z}, false, -1));
  EXPECT_TRUE(Dialogs.Done());
  TQvViewComtradeData& d = Viewer->Data();
  TChartCore& chart = Viewer->Chart();
  ASSERT_EQ(d.RecordingCount(), 3);
  // x: Ua, Ib, Wyl; y joins them; z: its own Ua.
  ASSERT_EQ(chart.Plots().Count(), 4);
  TSignal* ua = FindSignalNamed(chart, "REJ1", "UA");  // the signal takes the name bound last
  ASSERT_NE(ua, nullptr);
  ASSERT_EQ(ua->PointSetCount(), 2);
  EXPECT_EQ(ua->GetPointSet(0)->Recording, d.Recordings().GetItem(0));
  EXPECT_EQ(ua->GetPointSet(1)->Recording, d.Recordings().GetItem(1));
  EXPECT_EQ(ua->GetPointSet(1)->Channel, static_cast<TSygDescr*>(d.Recordings().GetItem(1)->AnList().GetItem(0)));
  TSignal* zua = FindSignalNamed(chart, "REJ2", "Ua");
  ASSERT_NE(zua, nullptr);
  EXPECT_NE(zua->Plot, ua->Plot);

  // Plot, signal and point-set properties.
  TPlot& plot = *ua->Plot;
  EXPECT_EQ(Prop(plot.Properties, "STATION_NAME"), "Stacja");
  EXPECT_EQ(Prop(plot.Properties, "DEVICE_NAME"), "REJ1");
  EXPECT_EQ(Prop(plot.Properties, "SIGNAL_ID"), "AN1");
  EXPECT_EQ(Prop(plot.Properties, "SIGNAL_NAME"), "Ua");  // from the channel that made the plot
  EXPECT_EQ(plot.Key, "[Stacja].[REJ1].[AN1]");
  EXPECT_EQ(ua->StationName()->GetAsString(), "Stacja");
  EXPECT_EQ(ua->SignalId()->GetAsString(), "AN1");
  EXPECT_EQ(ua->SignalDescr()->GetAsString(), "Pole");  // the monitored component
  EXPECT_EQ(ua->GetUnits(), "V");
  TPointSet& ps = *ua->GetPointSet(1);
  EXPECT_EQ(ps.Kind, pskAnalog);
  EXPECT_EQ(ps.RecId()->GetAsString(), "y.cfg");
  EXPECT_EQ(Prop(ps.Properties, "WAVE_COMMENT"), "");
  EXPECT_EQ(ps.Count, 50);
  EXPECT_TRUE(ps.Equidistant);
  EXPECT_NEAR(static_cast<double>(ps.Duration), 0.049, 1e-9);
  EXPECT_NEAR(static_cast<double>((ps.StartDateTime - ua->GetPointSet(0)->StartDateTime) * 86400), 1.0, 1e-6);
  EXPECT_TRUE(ps.RangeValid);
  EXPECT_NEAR(ps.RangeMin, -32.767, 1e-9);
  EXPECT_NEAR(ps.RangeMax, 32.767, 1e-9);
  EXPECT_FALSE(ps.LinkLimitOn);  // the chart's sample-link limit is off
  EXPECT_NEAR(ps.LinkTimeLimit, 1.99 / 1000, 1e-12);
  TSignal* wyl = FindSignalNamed(chart, "REJ1", "Wyl");
  ASSERT_NE(wyl, nullptr);
  EXPECT_EQ(wyl->GetPointSet(0)->Kind, pskBinary);
  EXPECT_EQ(wyl->GetUnits(), "");
  EXPECT_EQ(wyl->PointSetCount(), 2);
}

TEST_F(QvViewer, DataSourceReadsSamplesAndTimesWithSkew) {
  WriteThree();
  ASSERT_TRUE(Viewer->LoadFiles({X, Y}, false, -1));
  TQvViewComtradeData& d = Viewer->Data();
  TChartCore& chart = Viewer->Chart();
  TSignal* ib = FindSignalNamed(chart, "REJ1", "Ib");
  TSignal* wyl = FindSignalNamed(chart, "REJ1", "Wyl");
  ASSERT_TRUE(ib && wyl);
  TPointSet& skewed = *ib->GetPointSet(1);
  TPointSet& digital = *wyl->GetPointSet(1);
  TChartTime ta = 0, td = 0;
  ASSERT_TRUE(d.Binding().GetTime(skewed, 10, ta));
  ASSERT_TRUE(d.Binding().GetTime(digital, 10, td));
  EXPECT_NEAR(static_cast<double>((ta - td) * 86400000.0L), 0.5, 1e-6);
  EXPECT_NEAR(static_cast<double>((td - digital.StartDateTime) * 86400000.0L), 10.0, 1e-6);
  // Sample count and beyond: no time, the time untouched.
  TChartTime untouched = 7;
  EXPECT_FALSE(d.Binding().GetTime(digital, 50, untouched));
  EXPECT_EQ(untouched, 7);
  EXPECT_TRUE(d.Binding().GetTime(digital, 49, untouched));

  double v = -1;
  ASSERT_TRUE(d.Binding().GetVal(*ib->GetPointSet(0), 5, v));
  EXPECT_NEAR(v, 0.001 * std::lround(15000 * std::sin(2 * std::numbers::pi * 50 * 5 / 1000.0 + 1)), 1e-9);
  ASSERT_TRUE(d.Binding().GetVal(digital, 0, v));
  EXPECT_EQ(v, 0.0);  // state 0 is a valid sample
  ASSERT_TRUE(d.Binding().GetVal(digital, 30, v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(d.Binding().GetVal(*ib->GetPointSet(0), 50, v));
  EXPECT_EQ(v, 0.0);
  // A digital point set without a channel reads 0.0 and no sample.
  TPointSet* bare = wyl->AddPointSet();
  bare->Kind = pskBinary;
  v = 5;
  EXPECT_FALSE(d.Binding().GetVal(*bare, 0, v));
  EXPECT_EQ(v, 0.0);
  wyl->DeletePointSet(wyl->IndexOfPointSet(bare));
}

// Samples of two rates are found by their time: each rate is even, the whole is not.
TEST_F(QvViewer, ARecordingOfTwoRatesFindsItsSamplesByTime) {
  const std::string two = Dir / "two.cfg";
  {
    std::ofstream cfg(two, std::ios::binary);
    cfg << "Stacja,REJ1,1999\r\n1,1A,0D\r\n1,Ua,L1,Pole,V,0.001,0,0,-32767,32767,1,1,P\r\n"
           "50\r\n2\r\n1000,20\r\n500,40\r\n12/12/2026,10:00:00.000000\r\n12/12/2026,10:00:00.000000\r\n"
           "ASCII\r\n1\r\n";
    std::ofstream dat(Dir / "two.dat", std::ios::binary);
    for (int k = 0; k < 40; ++k) dat << k + 1 << ",0," << k << "\r\n";
  }
  ASSERT_TRUE(Viewer->LoadFiles({two}, false, -1));
  TPointSet& ps = *FindSignalNamed(Viewer->Chart(), "REJ1", "Ua")->GetPointSet(0);
  EXPECT_FALSE(ps.Equidistant);
  for (int32_t k : {5, 19, 20, 30, 38}) {
    TChartTime t = 0;
    ASSERT_TRUE(ps.GetTime(k, t)) << k;
    TPointPos pos;
    ASSERT_TRUE(ps.Locate(pos, t)) << k;
    EXPECT_EQ(pos.Index, k);
  }
}

TEST_F(QvViewer, CaptionAndChartTitle) {
  WriteThree();
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  ASSERT_TRUE(Viewer->LoadFiles({Y, Z}, true, -1));
  EXPECT_EQ(Viewer->windowTitle().toStdString(), X + " + y.cfg + z.cfg");
  TQvViewComtradeData& d = Viewer->Data();
  d.Modified = true;
  EXPECT_EQ(d.Caption(), X + " + y.cfg + z.cfg*");
  // Adding keeps modified and what is shown; opening anew clears both.
  ASSERT_TRUE(Viewer->LoadFiles({Z}, true, -1));
  EXPECT_TRUE(d.Modified);
  EXPECT_EQ(d.RecordingCount(), 4);
  ASSERT_TRUE(Viewer->OpenFileAs(Y, -1));
  EXPECT_FALSE(d.Modified);
  EXPECT_EQ(d.RecordingCount(), 1);
  EXPECT_EQ(Viewer->GetFileName(), Y);
  EXPECT_EQ(Viewer->windowTitle().toStdString(), Y);

  // Trigger sources make the title; recordings without one are left out; 250 at most.
  ASSERT_TRUE(Viewer->LoadFiles({X, Z}, true, -1));
  d.Recordings().GetItem(1)->RecAttribs.TrigSrcDescr = "Ua>";
  d.Recordings().GetItem(1)->RecAttribs.Komment = "proba";
  d.Recordings().GetItem(2)->RecAttribs.TrigSrcDescr = "Wyl";
  EXPECT_EQ(d.ChartTitle(), "File: x.cfg, Rec: REJ1, TrigSrc: Ua>, Comment: proba;File: z.cfg, Rec: REJ2, TrigSrc: Wyl, Comment: ;");
  d.Recordings().GetItem(2)->RecAttribs.Komment = std::string(300, 'k');
  const std::string cut = d.ChartTitle();
  EXPECT_EQ(cut.size(), 250u);
  EXPECT_EQ(cut.substr(247), "...");
  // The chart shows it after loading.
  ASSERT_TRUE(Viewer->LoadFiles({}, true, -1) == false);
  EXPECT_EQ(Viewer->Chart().Title(), cut);
}

TEST_F(QvViewer, AllHiddenAsksOnceAndYesShowsEverything) {
  TRecordingPlan quiet;
  quiet.Analog = {{"Ua", 10}, {"Ub", 10}};  // far below the level
  quiet.Digital = {{"Wyl", false}};
  WriteRecording(Dir / "q1.cfg", quiet);
  WriteRecording(Dir / "q2.cfg", quiet);
  Settings.AnalogLevel = 5;
  Dialogs.AnswerMessage(mrNo);
  ASSERT_TRUE(Viewer->LoadFiles({Dir / "q1.cfg", Dir / "q2.cfg"}, false, -1));
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Caption, "Informacja");
  EXPECT_EQ(Dialogs.Calls()[0].Buttons, mbYesNo);
  EXPECT_NE(Dialogs.Calls()[0].Text.find("Czy pokazać wszystkie przebiegi?"), std::string::npos);
  TChartCore& chart = Viewer->Chart();
  for (int p = 0; p < chart.Plots().Count(); ++p) EXPECT_FALSE(chart.Plots().GetPlot(p)->Visible()) << p;

  Dialogs.AnswerMessage(mrYes);
  ASSERT_TRUE(Viewer->OpenFile(Dir / "q1.cfg"));
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_EQ(chart.Plots().Count(), 3);
  for (int p = 0; p < chart.Plots().Count(); ++p) EXPECT_TRUE(chart.Plots().GetPlot(p)->Visible()) << p;
  const TComtradeEx& r = *Viewer->Data().First();
  for (const TAnalogDescr* a : r.AnList()) EXPECT_TRUE(a->Visible());
  for (const TCyfrDescr* c : r.CyfList()) EXPECT_TRUE(c->Visible());
}

// Every channel hidden by the automatic visibility, then "show all": the window draws
// every channel of the recording, not an empty analog area.
TEST_F(QvViewer, ShowAllAfterTheQuestionDrawsEveryChannel) {
  // The shared sample with its binary channels held at 0: the automatic visibility
  // then hides every channel (its analog ones have no whole second period to judge).
  const fs::path sample = fs::path(CORVANTA_SHARED_DATA) / "comtrade";
  {
    // A line frequency of 120 Hz gives the 40 samples four line periods to compare.
    std::ifstream in(sample / "sample_ascii.cfg");
    std::ofstream out(Dir / "quiet.cfg", std::ios::binary);
    std::string row;
    while (std::getline(in, row)) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      out << (row == "60" ? "120" : row) << "\r\n";
    }
  }
  {
    std::ifstream in(sample / "sample_ascii.dat");
    std::ofstream out(Dir / "quiet.dat", std::ios::binary);
    std::string row;
    while (std::getline(in, row)) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      size_t at = 0;
      for (int comma = 0; comma < 6 && at != std::string::npos; ++comma) at = row.find(',', at + 1);
      if (at == std::string::npos) continue;
      out << row.substr(0, at) << ",0,0,0,0\r\n";
    }
  }
  Settings.AnalogLevel = 5;
  // The window is on screen before the recording comes, as the main window opens it.
  Viewer->show();
  TVkChart& chart = Viewer->Chart();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
  chart.DoRedraw();
  Dialogs.AnswerMessage(mrYes);
  ASSERT_TRUE(Viewer->OpenFile(Dir / "quiet.cfg"));
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart.CyclesRun() > 0 && chart.RebuildCount() == 0 && chart.RepaintCount() == 0; }, 5000));
  chart.DoRedraw();
  const QImage image = chart.grab().toImage();
  if (const char* keep = std::getenv("QV_VIEWER_PNG")) image.save(keep);
  int analog = 0;
  for (int p = 0; p < chart.Plots().Count(); ++p) {
    TPlot& plot = *chart.Plots().GetPlot(p);
    EXPECT_TRUE(plot.Visible()) << p;
    if (plot.GetKind() != pskAnalog) continue;
    ++analog;
    // Drawn in the analog area, with a trace in its signal's colour.
    const TRect& b = plot.Bounds();
    ASSERT_GT(b.Bottom, b.Top) << "plot " << p << " is not drawn";
    const TColor c = plot.GetSignal(0)->Color;
    const QColor want(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    int pixels = 0;
    for (int y = std::max(b.Top, 0); y < std::min(b.Bottom, image.height()); ++y)
      for (int x = std::max(b.Left, 0); x < std::min(b.Right, image.width()); ++x) pixels += image.pixelColor(x, y) == want;
    EXPECT_GT(pixels, 20) << "plot " << p;
  }
  EXPECT_EQ(analog, 4);
}

TEST_F(QvViewer, AHiddenChannelOfASecondRecordingLeavesAVisiblePlotVisible) {
  TRecordingPlan loud;
  loud.Analog = {{"Ua"}};
  loud.Digital = {{"Wyl"}};
  TRecordingPlan quiet = loud;
  quiet.Analog = {{"Ua", 10}};
  quiet.Digital = {{"Wyl", false}};
  WriteRecording(Dir / "loud.cfg", loud);
  WriteRecording(Dir / "quiet.cfg", quiet);
  Settings.AnalogLevel = 5;
  ASSERT_TRUE(Viewer->LoadFiles({Dir / "loud.cfg", Dir / "quiet.cfg"}, false, -1));
  EXPECT_TRUE(Dialogs.Done());
  TChartCore& chart = Viewer->Chart();
  EXPECT_TRUE(FindSignalNamed(chart, "REJ1", "Ua")->Plot->Visible());
  // A digital plot takes the visibility of the channel bound last.
  EXPECT_FALSE(FindSignalNamed(chart, "REJ1", "Wyl")->Plot->Visible());
}

TEST_F(QvViewer, AnUnreadableFileIsReportedAndTheOthersLoad) {
  WriteThree();
  const std::string bad = Dir / "bad.cfg";
  std::ofstream(bad) << "not a recording\n";
  const std::string missing = Dir / "missing.cfg";
  Dialogs.AnswerMessage(mrOk);
  Dialogs.AnswerMessage(mrOk);
  ASSERT_TRUE(Viewer->LoadFiles({bad, X, missing, Z}, false, 0));
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_EQ(Viewer->Data().RecordingCount(), 2);
  ASSERT_EQ(Dialogs.Calls().size(), 2u);
  const auto& first = Dialogs.Calls()[0];
  EXPECT_EQ(first.Caption, bad);
  EXPECT_EQ(first.Type, mtError);
  EXPECT_EQ(first.Text.rfind("Błąd podczas otwierania pliku: " + bad, 0), 0u) << first.Text;
  EXPECT_NE(first.Text.find("Spodziewany typ danych pliku: COMTRADE"), std::string::npos) << first.Text;
  // The reason is in the box, not only in the pane.
  EXPECT_NE(first.Text.find("linii pliku .cfg"), std::string::npos) << first.Text;
  // Once, though the format named first is asked again among the others.
  EXPECT_EQ(first.Text.find("linii pliku .cfg", first.Text.find("linii pliku .cfg") + 1), std::string::npos)
      << first.Text;
  EXPECT_EQ(Dialogs.Calls()[1].Caption, missing);
  // Detection names no expected type.
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(Viewer->LoadFiles({bad}, true, -1));
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_EQ(Dialogs.Calls().back().Text.find("Spodziewany"), std::string::npos);
  EXPECT_EQ(Viewer->Data().RecordingCount(), 2);
}

TEST_F(QvViewer, PublicSetsLoadWithTheirChannels) {
  struct TCase {
    const char* Name;
    int Analog, Digital, Samples;
  };
  for (const TCase& c : {TCase{"sample_ascii", 4, 4, 40}, TCase{"sample_bin", 4, 16, 5},
                         TCase{"sample_iso8859-1", 4, 4, 40}}) {
    SCOPED_TRACE(c.Name);
    Dialogs.AnswerMessage(mrNo);  // in case automatic visibility hides everything
    ASSERT_TRUE(Viewer->OpenFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + c.Name + ".cfg"));
    TChartCore& chart = Viewer->Chart();
    EXPECT_EQ(chart.Plots().Count(), c.Analog + c.Digital);
    const TComtradeEx& r = *Viewer->Data().First();
    int points = 0;
    for (int p = 0; p < chart.Plots().Count(); ++p) {
      TSignal& s = *chart.Plots().GetPlot(p)->GetSignal(0);
      TPointSet& ps = *s.GetPointSet(0);
      EXPECT_EQ(ps.Count, c.Samples);
      EXPECT_EQ(s.StationName()->GetAsString(), r.FileParam.Station_Name);
      EXPECT_EQ(chart.Plots().GetPlot(p)->Key,
                "[" + r.FileParam.Station_Name + "].[" + r.FileParam.Rec_Dev_Id + "].[" + std::string(s.SignalId()->GetAsString()) + "]");
      double v = 0;
      TChartTime t = 0;
      for (int k = 0; k < c.Samples; ++k) points += Viewer->Data().Binding().GetVal(ps, k, v) && Viewer->Data().Binding().GetTime(ps, k, t);
    }
    EXPECT_EQ(points, (c.Analog + c.Digital) * c.Samples);
    while (Dialogs.Pending()) Dialogs.MessageDlg("", "", mtInformation, mbOK);  // drop an unused answer
  }
}

// A recording of many channels opens with little more at its peak than the chart keeps
// for each channel: what the window's thread holds at most during the open stays within
// 1,370 bytes a channel (1,331 now; the load runs on a thread of its own and is not
// counted, and the progress box is kept away). The chart's objects hold about 1.2 kB of
// it; the index that matches a channel to the signal of the same name, while it held a
// folded key text and a list for every signal, brought the peak to 80 bytes more.
TEST_F(QvViewer, AnOpenOfManyChannelsPeaksLittleAboveWhatTheChartKeeps) {
  constexpr int kAnalog = 3000, kDigital = 1000;
  TRecordingPlan plan;
  plan.Samples = 20;
  for (int i = 0; i < kAnalog; ++i) plan.Analog.push_back({"U" + std::to_string(i + 1)});
  for (int i = 0; i < kDigital; ++i) plan.Digital.push_back({"W" + std::to_string(i + 1)});
  const std::string file = Dir / "many.cfg";
  WriteRecording(file, plan);
  Settings.AnalogLevel = -1;  // every channel shown
  size_t peak = 0;
  bool opened = false;
  {
    viewtest::TBoxKeptAway noBox;
    test::AllocationMeter meter;
    opened = Viewer->OpenFile(file);
    peak = meter.Peak();
  }
  ASSERT_TRUE(opened);
  EXPECT_TRUE(Dialogs.Done());
  ASSERT_EQ(Viewer->Chart().Plots().Count(), kAnalog + kDigital);
  EXPECT_LE(peak / (kAnalog + kDigital), 1370u);
}

TEST_F(QvViewer, ChartSettingsFileReadOnShowAndWrittenOnClose) {
  WriteThree();
  ASSERT_FALSE(fs::exists(Settings.ChartSettingsFile));
  Viewer->show();
  ASSERT_TRUE(Viewer->OpenFile(X));
  Viewer->Chart().SetAnalogBoxPercentSize(42);
  Viewer->close();
  ASSERT_TRUE(fs::exists(Settings.ChartSettingsFile));
  // The next viewer reads it when shown, with the start and trigger labels on.
  auto next = std::make_unique<TQvViewComtradeForm>();
  next->Chart().SetDisplayStartTime(false);
  next->Chart().SetDisplayTrigTime(false);
  EXPECT_NE(next->Chart().AnalogBoxPercentSize(), 42);
  next->show();
  EXPECT_EQ(next->Chart().AnalogBoxPercentSize(), 42);
  EXPECT_TRUE(next->Chart().DisplayStartTime());
  EXPECT_TRUE(next->Chart().DisplayTrigTime());
  // A broken file is ignored.
  next.reset();
  std::ofstream(Settings.ChartSettingsFile) << "<broken";
  auto third = std::make_unique<TQvViewComtradeForm>();
  third->show();
  third->close();
}

// The title line of the chart's header, as drawn.
QImage TitleStrip(TVkChart& Chart) {
  Chart.DoRedraw();
  const QImage image = Chart.grab().toImage();
  const TRect& ax = Chart.Screen().TimeAxis;
  return image.copy(ax.Left, ax.Top, ax.Right - ax.Left, Chart.fontMetrics().height() * 2);
}

TEST_F(QvViewer, TitleDescribesThisViewersRecordingsWhateverTheSharedSettingsHold) {
  WriteThree();
  std::ofstream(Dir / "x.inf") << "[Vorntek RecAttribs]\nTrigSrcDescr=Ua>\nKomment=A\n";
  std::ofstream(Dir / "z.inf") << "[Vorntek RecAttribs]\nTrigSrcDescr=Wyl\nKomment=B\n";
  const std::string titleX = "File: x.cfg, Rec: REJ1, TrigSrc: Ua>, Comment: A;";
  const std::string titleZ = "File: z.cfg, Rec: REJ2, TrigSrc: Wyl, Comment: B;";
  // A viewer of x closes: the shared settings file keeps its title.
  Viewer->show();
  ASSERT_TRUE(Viewer->OpenFile(X));
  ASSERT_EQ(Viewer->Chart().Title(), titleX);
  Viewer->close();
  Viewer.reset();
  std::ifstream stored(Settings.ChartSettingsFile);
  const std::string xml((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  ASSERT_NE(xml.find("x.cfg"), std::string::npos);

  // z opened before the window is shown (as the main window opens it), or after.
  for (bool openFirst : {true, false}) {
    SCOPED_TRACE(openFirst ? "opened, then shown" : "shown, then opened");
    auto v = std::make_unique<TQvViewComtradeForm>();
    v->resize(1000, 700);
    if (openFirst) {
      ASSERT_TRUE(v->OpenFile(Z));
    }
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    if (!openFirst) {
      ASSERT_TRUE(v->OpenFile(Z));
    }
    TVkChart& chart = v->Chart();
    EXPECT_EQ(chart.Title(), titleZ);
    // On screen: the header shows z's title, not x's.
    const QImage shown = TitleStrip(chart);
    chart.SetTitle(titleX);
    EXPECT_NE(TitleStrip(chart), shown);
    chart.SetTitle(titleZ);
    EXPECT_EQ(TitleStrip(chart), shown);
  }

  // A recording without a trigger source leaves the title empty, not another's.
  auto v = std::make_unique<TQvViewComtradeForm>();
  ASSERT_TRUE(v->OpenFile(Y));
  v->show();
  EXPECT_EQ(v->Chart().Title(), "");
}

TEST_F(QvViewer, PrintedPageAndItsDocumentNameTheShownRecording) {
  WriteThree();
  std::ofstream(Dir / "x.inf") << "[Vorntek RecAttribs]\nTrigSrcDescr=Ua>\n";
  std::ofstream(Dir / "z.inf") << "[Vorntek RecAttribs]\nTrigSrcDescr=Wyl\n";
  Viewer->show();
  ASSERT_TRUE(Viewer->OpenFile(X));
  Viewer->close();
  Viewer.reset();
  auto v = std::make_unique<TQvViewComtradeForm>();
  v->resize(1000, 700);
  ASSERT_TRUE(v->OpenFile(Z));
  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  TVkChart& chart = v->Chart();
  chart.DoRedraw();
  const std::string pdf = Dir / "print.pdf";
  chart.Printer().setOutputFileName(QString::fromStdString(pdf));
  chart.Print(false, false);
  ASSERT_TRUE(fs::exists(pdf));
  auto run = [](const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    return out;
  };
  const std::string info = run("pdfinfo '" + pdf + "'");
  const std::string text = run("pdftotext '" + pdf + "' -");
  EXPECT_NE(info.find("z.cfg"), std::string::npos) << info;
  EXPECT_EQ(info.find("x.cfg"), std::string::npos) << info;
  EXPECT_NE(text.find("z.cfg"), std::string::npos) << text;
  EXPECT_EQ(text.find("x.cfg"), std::string::npos) << text;
}

TEST_F(QvViewer, ActionsHaveTheirTextsAndKeys) {
  EXPECT_EQ(Viewer->OpenAct->text().toStdString(), "Otwórz");
  EXPECT_EQ(Viewer->OpenAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(Viewer->SaveToFileAct->toolTip().toStdString(), "Zapisz plik");
  EXPECT_EQ(Viewer->EditChannelAct->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(Viewer->MathAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_EQ(Viewer->PrintAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(Viewer->ReSampleAct->text().toStdString(), "Zmiana częstotliwości próbkowania");
  EXPECT_EQ(Viewer->acMarkersBoundHarm->text().toStdString(), "Obszar pomiędzy znacznikami");
  EXPECT_EQ(Viewer->addActExecute->text().toStdString(), "Dodaj");
  // The device-name labels are off; the chart offers fault location.
  EXPECT_FALSE(HasOption(Viewer->Chart().DisplayOptions2(), voDevName));
  EXPECT_TRUE(static_cast<bool>(Viewer->Chart().OnExecFaultLoc()));
}

TEST_F(QvViewer, OpenDialogReplacesOrAddsWithTheChosenFormat) {
  WriteThree();
  Dialogs.AnswerOpen({X, Y});
  Viewer->OpenActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(Viewer->Data().RecordingCount(), 2);
  EXPECT_EQ(Dialogs.Calls()[0].FilterIndex, 1);  // the format last detected: COMTRADE
  // Adding through the last entry (all files) detects the format.
  const int all = GetFileParserCount() + 1;
  Dialogs.AnswerOpen({Z}, all);
  Viewer->addActExecute->trigger();
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_EQ(Viewer->Data().RecordingCount(), 3);
  EXPECT_EQ(Dialogs.Calls()[1].Value, X);  // the first recording proposed
  // Cancel changes nothing.
  Dialogs.AnswerOpen({});
  Viewer->OpenActExecute();
  EXPECT_EQ(Viewer->Data().RecordingCount(), 3);
  // Replacing changed recordings asks first: Cancel keeps them, No drops them.
  Viewer->Data().Modified = true;
  Dialogs.AnswerOpen({X});
  Dialogs.AnswerMessage(mrCancel);
  Viewer->OpenActExecute();
  EXPECT_EQ(Viewer->Data().RecordingCount(), 3);
  EXPECT_TRUE(Viewer->Modified());
  EXPECT_EQ(Dialogs.Calls().back().Text, "Rejestracja została zmieniona. Czy chcesz zapisać?");
  Dialogs.AnswerOpen({X});
  Dialogs.AnswerMessage(mrNo);
  Viewer->OpenActExecute();
  EXPECT_EQ(Viewer->Data().RecordingCount(), 1);
  EXPECT_FALSE(Viewer->Modified());
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
}

TEST_F(QvViewer, RenderedViewerShowsEveryVisibleChannelInItsColour) {
  WriteThree();
  ASSERT_TRUE(Viewer->LoadFiles({X, Y, Z}, false, -1));
  Viewer->show();
  TVkChart& chart = Viewer->Chart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart.CyclesRun() > 0 && chart.RebuildCount() == 0 && chart.RepaintCount() == 0; }, 5000));
  chart.DoRedraw();
  const QImage image = Viewer->grab().toImage();
  image.save(QString::fromStdString(Dir / "viewer.png"));
  if (const char* keep = std::getenv("QV_VIEWER_PNG")) image.save(keep);
  std::set<QRgb> present;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) present.insert(image.pixel(x, y) & 0xFFFFFF);
  for (int p = 0; p < chart.Plots().Count(); ++p) {
    TSignal& s = *chart.Plots().GetPlot(p)->GetSignal(0);
    const TColor c = s.Color;  // blue-green-red
    const QRgb rgb = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF;
    EXPECT_TRUE(present.count(rgb)) << s.SignalName()->GetAsString() << " " << std::hex << c;
  }
}

// A load that takes more than a moment shows how far it is over the viewer and can be
// cancelled: what the viewer showed stays as it was, with no error box.
TEST_F(QvViewer, ALongLoadShowsProgressAndCancelLeavesTheViewerAsItWas) {
  WriteThree();
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  const int plots = Viewer->Chart().Plots().Count();
  const std::string large = Dir / "large.cfg";
  viewtest::WriteLargeSet(large, 2'000'000);  // 24 MB: six pieces of the reader
  viewtest::TCancellingUser user;
  for (bool add : {false, true}) {
    user.Watch(Viewer.get());
    EXPECT_FALSE(Viewer->LoadFiles({large}, add, -1)) << add;
    user.Stop();
    EXPECT_TRUE(Viewer->LoadCancelled());
    EXPECT_GT(user.ShownValue, 0);
    EXPECT_LT(user.ShownValue, 1000);
    EXPECT_EQ(user.Label, "Wczytywanie pliku " + large);
    ASSERT_EQ(Viewer->Data().RecordingCount(), 1);
    EXPECT_EQ(Viewer->GetFileName(), X);
    EXPECT_EQ(Viewer->Chart().Plots().Count(), plots);
    EXPECT_EQ(Viewer->windowTitle().toStdString(), X);
    EXPECT_EQ(Viewer->findChild<QProgressDialog*>("LoadProgress"), nullptr);
  }
  EXPECT_TRUE(Dialogs.Calls().empty());  // a cancel is not an error
  // Not cancelled, it loads as any load.
  ASSERT_TRUE(Viewer->LoadFiles({large}, false, -1));
  EXPECT_FALSE(Viewer->LoadCancelled());
  EXPECT_EQ(Viewer->Data().First()->GetProbCnt(), 2'000'000);
}

// COMTRADE whose load waits, at most Bound, for an event it posts to the viewer's thread:
// it goes on at once only while that thread answers its events during the load.
class TAnsweredLoadFormat : public TComtradeInterface {
public:
  static constexpr auto Bound = std::chrono::seconds(10);
  std::string FileFormatName() const override { return "ANSWERED"; }
  void LoadFromStream(TComtrade& Comtrade, const TStringArray& Names, const std::string& Params, TStreamArray& Streams,
                      const TMsgOut& MsgOut) const override {
    QMetaObject::invokeMethod(qApp, [this] { Answered = true; }, Qt::QueuedConnection);
    const auto until = std::chrono::steady_clock::now() + Bound;
    while (!Answered && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AnsweredInTime = Answered.load();
    TComtradeInterface::LoadFromStream(Comtrade, Names, Params, Streams, MsgOut);
  }
  mutable std::atomic<bool> Answered{false}, AnsweredInTime{false};
};

// A recording, the user's or one just downloaded, is read while the windows go on
// answering their events.
TEST_F(QvViewer, TheWindowsAnswerWhileARecordingLoads) {
  WriteThree();
  auto format = std::make_shared<TAnsweredLoadFormat>();
  RegisterFileParser(format, -1);
  const int index = GetFileParserCount() - 1;
  const bool loaded = Viewer->LoadFiles({X}, false, index);
  const bool answered = format->AnsweredInTime;
  ClearComtradeRegistries();
  InitRecordingSubsystem();
  EXPECT_TRUE(answered);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Viewer->GetFileName(), X);
  EXPECT_EQ(Viewer->Data().LastFormat, index);
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

// The analog plots share the window's height; the binary area is as high as its traces.
TEST_F(QvViewer, PlotsFillTheWindowAndTheBinaryAreaFitsItsTraces) {
  struct TCase {
    int Analog, Digital;
  };
  for (const TCase& k : {TCase{1, 2}, TCase{4, 2}, TCase{3, 0}}) {
    SCOPED_TRACE(std::to_string(k.Analog) + " analog, " + std::to_string(k.Digital) + " binary");
    TRecordingPlan s;
    for (int i = 0; i < k.Analog; ++i) s.Analog.push_back({"U" + std::to_string(i)});
    for (int i = 0; i < k.Digital; ++i) s.Digital.push_back({"D" + std::to_string(i)});
    WriteRecording(X, s);
    ASSERT_TRUE(Viewer->OpenFile(X));
    Viewer->resize(1200, 800);
    Viewer->show();
    TVkChart& chart = Viewer->Chart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.CyclesRun() > 0 && chart.RebuildCount() == 0 && chart.RepaintCount() == 0; }, 5000));
    chart.DoRedraw();
    const TDrawContext& c = chart.Screen();
    int analog = 0, binary = 0, shown = 0;
    for (TPlot* p : chart.AnalogPlots())
      if (p->Visible()) analog += RectHeight(p->Bounds()), ++shown;
    for (TPlot* p : chart.BinaryPlots())
      if (p->Visible()) binary += RectHeight(p->Bounds());
    ASSERT_EQ(shown, k.Analog);
    EXPECT_EQ(RectHeight(c.Binary), binary > 0 ? binary + 2 : 0);  // and its frame
    // Whole pixels per plot: no more than one pixel per plot is left over.
    EXPECT_LE(analog, RectHeight(c.Analog));
    EXPECT_GE(analog, RectHeight(c.Analog) - k.Analog);
    EXPECT_GE(RectHeight(c.Analog) + RectHeight(c.Binary) + 5, RectHeight(c.PlotsArea));
  }
}

// The tool bar shows pictures only, one for every button.
TEST_F(QvViewer, EveryToolBarButtonHasAPicture) {
  QToolBar* bar = Viewer->ChildToolBar();
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
  int buttons = 0;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    ++buttons;
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull()) << a->objectName().toStdString();
  }
  EXPECT_GE(buttons, 10);
}

}  // namespace
}  // namespace corvanta
