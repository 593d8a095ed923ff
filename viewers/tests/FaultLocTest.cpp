// The fault-location window: its decisions as tables, and the window itself running
// the real locator on a generated fault.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommaLocale.h"
#include "Comtrade.h"
#include "ComtradeEx.h"
#include "DialogService.h"
#include "FaultLocForm.h"
#include "FaultLocRun.h"
#include "FileText.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "GuiImages.h"
#include "IniFile.h"
#include "Language.h"
#include "LocatorTesting.h"
#include "Markers.h"
#include "QvControls.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "ViewerTestSupport.h"
#include "VkBase.h"
#include "ChartTexts.h"
#include "VkChart.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

using testfiles::ReadText;

TDateTime Day(int y, int m, int d) {
  TDateTime v = 0;
  TryEncodeDate(y, m, d, v);
  return v;
}

// ---------------------------------------------------------------- decisions

TEST(FaultLocRun, ChecksGiveTheirExactTexts) {
  TLocatorRunInput ok;
  ok.LineChosen = ok.RecordingNamed = ok.RecordingHasSamples = true;
  ok.Channels = {1, 2, 3, 4, 5, 6};
  ok.RecordingStart = 100.0;
  ok.RecordingEnd = 100.5;
  DefaultFaultLocCfg(ok.Settings);
  EXPECT_TRUE(CheckLocatorRun(ok).empty());

  struct Case {
    const char* What;
    std::function<void(TLocatorRunInput&)> Change;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"IS alone missing", [](auto& in) { in.Channels[1] = 0; }, {"Wybierz IS -nr kanału"}},
      {"no line", [](auto& in) { in.LineChosen = false; }, {"Wybierz plik konfiguracji linii"}},
      {"nothing loaded",
       [](auto& in) {
         in.RecordingNamed = in.RecordingHasSamples = false;
         in.Channels = {};
       },
       {"Nie załadowano pliku rejestracji"}},
      {"no samples",
       [](auto& in) { in.RecordingHasSamples = false; },
       {"Nie załadowano pliku rejestracji",
        "Niewłaściwy lub uszkodzony plik rejestracji, nie udało się załadować próbek"}},
      {"fault time before the recording",
       [](auto& in) {
         in.Settings.ForceTF = true;
         in.Settings.TF = 99.9;
       },
       {"Data punktu zwarcia poza czasem rejestracji"}},
      {"fault time inside", [](auto& in) {
         in.Settings.ForceTF = true;
         in.Settings.TF = 100.25;
       }, {}},
      {"healthy time after it",
       [](auto& in) {
         in.Settings.ForceTH = true;
         in.Settings.TH = 100.6;
       },
       {"Data punktu zdrowego poza czasem rejestracji"}},
      {"window without a length",
       [](auto& in) {
         in.Settings.SetWinTime = true;
         in.Settings.WinTime = 0;
         in.WinTimeCaption = "Okno";
       },
       {"Wybrano Okno a nie podano szerokości okna [ms]"}},
      {"no periods",
       [](auto& in) {
         in.Settings.ForceNumPeriods = true;
         in.Settings.NumPeriods = 0;
         in.NumPeriodsCaption = "Okresy";
       },
       {"Wybrano Okresy a nie podano ilości okresów"}},
      {"Fn zero",
       [](auto& in) {
         in.Settings.ForceFn = true;
         in.Settings.Fn = 0;
         in.FnCaption = "Fn";
       },
       {"Wybrano Fn a nie podano częstotliwości sieci Fn"}},
  };
  for (const Case& c : cases) {
    TLocatorRunInput in = ok;
    c.Change(in);
    EXPECT_EQ(CheckLocatorRun(in), c.Expected) << c.What;
  }
}

TEST(FaultLocRun, CommandLineFollowsTheBoxes) {
  const TDateTime tf = Day(2012, 1, 19) + (23 * 3600 + 11 * 60 + 18.100001) / 86400.0;
  struct Case {
    bool Invert, ForceTF, ForceTH, ForceFn;
    std::string Text;
    std::vector<std::string> Args;
  };
  const Case cases[] = {
      {false, false, false, false, "/w /d -L \"/l/a b.hdr\"", {"/w", "/d", "-L", "/l/a b.hdr", "r.dat"}},
      {true, false, false, false, "/M /w /d -L \"/l/a b.hdr\"", {"/M", "/w", "/d", "-L", "/l/a b.hdr", "r.dat"}},
      {true, true, false, false, "/M /w /d  -TF 19/01/2012,23:11:18.100001 -L \"/l/a b.hdr\"",
       {"/M", "/w", "/d", "-TF", "19/01/2012,23:11:18.100001", "-L", "/l/a b.hdr", "r.dat"}},
      // The healthy time alone keeps the run automatic: no times at all.
      {false, false, true, false, "/w /d -L \"/l/a b.hdr\"", {"/w", "/d", "-L", "/l/a b.hdr", "r.dat"}},
      {false, false, true, true, "/w /d  -TH 19/01/2012,23:11:18.100001 -L \"/l/a b.hdr\"",
       {"/w", "/d", "-TH", "19/01/2012,23:11:18.100001", "-L", "/l/a b.hdr", "r.dat"}},
  };
  for (const Case& c : cases) {
    TFaultLocCfg s;
    s.ForceTF = c.ForceTF;
    s.ForceFn = c.ForceFn;
    TLocatorOptions o;
    o.InvertCurrents = c.Invert;
    o.ForceTF = c.ForceTF;
    o.ForceTH = c.ForceTH;
    o.TF = o.TH = tf;
    o.LineFile = "/l/a b.hdr";
    EXPECT_EQ(BuildLocatorOptions(IsAutomaticRun(s), o), c.Text);
    EXPECT_EQ(LocatorArguments(IsAutomaticRun(s), o, "r.dat"), c.Args) << c.Text;
  }
  EXPECT_EQ(LocatorExitCode(252), -4);
  EXPECT_EQ(LocatorExitCode(27), 27);
}

TEST(FaultLocRun, NamesTitlesAndRecognition) {
  TempFolder dir;
  EXPECT_EQ(LineFullPath("line1", dir.Path), dir / "line1.hdr");
  EXPECT_EQ(LineFullPath("/x/line2.txt", dir.Path), "/x/line2.txt");
  int counter = 1;
  EXPECT_EQ(NextNewLineName(dir.Path, counter), dir / "Nowa Linia 1.hdr");
  std::ofstream(dir / "Nowa Linia 1.hdr") << "";
  EXPECT_EQ(NextNewLineName(dir.Path, counter), dir / "Nowa Linia 2.hdr");

  // A title shown to the user: its numbers in the user's locale.
  EXPECT_EQ(FaultLocChartTitle("S", "D", "T", 1, 800), LocaleDecimals("S, D, T, fn=800.00Hz"));
  EXPECT_EQ(FaultLocChartTitle("S", "D", "T", 1, 4000), LocaleDecimals("S, D, T, fn= 4.00 kHz"));
  EXPECT_EQ(FaultLocChartTitle("S", "D", "T", 2, 4000), "S, D, T");

  const struct {
    std::vector<std::string> Names;
    std::array<int, frRoleCount> Found;  // IR IS IT UR US UT I0 U0
  } recognised[] = {
      {{"UL1", "uL2", "UL3x", "IL1", "il2", "IL3", "U0"}, {4, 5, 6, 1, 2, 3, 0, 7}},
      {{"UA", "UB", "UC", "IA", "IB", "IC", "IN", "UN"}, {4, 5, 6, 1, 2, 3, 7, 8}},
      {{"ua [kV]", "Ub_line", "UC", "Ia", "ib", "ic", "3I0", "3U0"}, {4, 5, 6, 1, 2, 3, 7, 8}},
      {{"UAB", "IAx", "INPUT", "UNIT", "Uc2"}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{"IA", "iL1"}, {2, 0, 0, 0, 0, 0, 0, 0}},  // the role's own name first
  };
  for (const auto& c : recognised)
    EXPECT_EQ(RecognizeChannelsByName(c.Names), c.Found) << ::testing::PrintToString(c.Names);
  EXPECT_EQ(ChannelBoxText("Ua", "Napięcie"), "Ua Opis: Napięcie");
  std::string longDescr;
  for (int i = 0; i < 100; ++i) longDescr += "ł";
  EXPECT_EQ(ChannelBoxText(std::string(80, 'a'), longDescr).size(), 71u + 7u + 2u * (135u - 78u));

  const TLocatorFiles f = LocatorFilesOf("/r/REC.DAT");
  EXPECT_EQ(f.Results, "/r/REC.LOC2");
  EXPECT_EQ(f.Copy, "/r/REC_X.cfg");
  EXPECT_EQ(f.ShownCopy, "/r/FaultLoc/REC_X.cfg");
  EXPECT_EQ(TimeFieldColor(false, 5, 1, 9), clFieldGrey);
  EXPECT_EQ(TimeFieldColor(true, 5, 1, 9), clFieldWhite);
  EXPECT_EQ(TimeFieldColor(true, 0, 0, 9), clFieldRed);
  EXPECT_EQ(TimeFieldColor(true, 10, 1, 9), clFieldRed);
}

// ---------------------------------------------------------------- the window

class FaultLocWindow : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InitVkBase();
    InitComtradeSubsystem();
    InitComtradeEx();
    InitFaultLocForm();
    InitChart();
  }
  void SetUp() override {
    test::TRecordingSetup setup;
    setup.Case.Fs = 1000;
    setup.Case.Count = 240;
    setup.Case.FaultSample = 120;
    const char* names[6] = {"uL1", "uL2", "uL3", "iL1", "iL2", "iL3"};
    std::copy(std::begin(names), std::end(names), setup.Names);
    Generated = setup;
    test::WriteRecording(Dir / "rec.cfg", setup);
    fs::create_directories(Dir / "Lines");
    test::WriteLine(Dir / "Lines/line1.hdr", 100, setup.Case);
    Cfg.ExeName = CORVANTA_BIN_DIR "/Ranvel";
    Cfg.LineConfDir = Dir / "Lines";
    Cfg.RecFileName = Dir / "rec.dat";
    Cfg.IniFileName = Dir / "faultloc.ini";
  }

  // The window shown on the settings, the generated recording loaded.
  std::unique_ptr<TfrmFaultLoc> Open() {
    auto form = std::make_unique<TfrmFaultLoc>();
    form->ApplySettings(Cfg);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  bool WaitForRun(TfrmFaultLoc& form) {
    for (int i = 0; i < 600 && form.Running(); ++i) QTest::qWait(50);
    return !form.Running();
  }

  TempFolder Dir;
  test::TRecordingSetup Generated;
  TFaultLocCfg Cfg;
  TScriptedDialogService Dialogs;
  TScopedDialogService Use{Dialogs};
};

TEST_F(FaultLocWindow, LocatesTheGeneratedFaultWithTheRealLocator) {
  auto form = Open();
  for (const auto& c : Dialogs.Calls()) ADD_FAILURE() << c.Caption << ": " << c.Text;
  form->RecognizeChannels();
  EXPECT_EQ(form->RoleEdits[frIR]->Text(), "4");
  EXPECT_EQ(form->RoleEdits[frUT]->Text(), "3");
  EXPECT_EQ(form->RoleBoxes[frI0]->currentIndex(), 0);  // no "iE" channel
  form->SelectLine("line1");
  EXPECT_EQ(form->Settings().LineName, Dir / "Lines/line1.hdr");
  // A copy from an earlier run must not be shown after this one.
  std::ofstream(Dir / "rec_X.cfg") << "stale";

  ASSERT_TRUE(form->ExecFaultLoc()) << (Dialogs.Calls().empty() ? "" : Dialogs.Calls()[0].Text);
  EXPECT_FALSE(form->btnExecFaultLoc->isEnabled());
  ASSERT_TRUE(WaitForRun(*form));
  EXPECT_GE(form->ExitCode(), 0);
  const std::string console = form->dbgMemo->toPlainText().toStdString();
  EXPECT_NE(console.find("/w /d -L \"" + (Dir / "Lines/line1.hdr") + "\""), std::string::npos) << console;
  EXPECT_NE(console.find("Ranvel"), std::string::npos);
  EXPECT_NE(console.find("ExitCode: " + std::to_string(form->ExitCode())), std::string::npos);
  const std::string report = form->rptMemo->toPlainText().toStdString();
  EXPECT_NE(report.find("Odległość"), std::string::npos) << report;
  // The generated fault lies 40 km away; the report gives it to the metre.
  EXPECT_NE(report.find(": 40.0"), std::string::npos) << report;
  EXPECT_FALSE(form->Rpt2Memo->toPlainText().isEmpty());
  // The recomputed copy with its auxiliary signals is shown, from beside the recordings
  // (where it would list as one more recording of the device).
  EXPECT_EQ(form->Chart->AnalogPlots().size(), 6u + 2u + 12u);
  EXPECT_FALSE(fs::exists(Dir / "rec_X.cfg"));
  EXPECT_FALSE(fs::exists(Dir / "rec_X.dat"));
  EXPECT_TRUE(fs::exists(Dir / "FaultLoc/rec_X.cfg"));
  EXPECT_TRUE(fs::exists(Dir / "FaultLoc/rec_X.dat"));
  TLocResults r;
  std::string err;
  ASSERT_TRUE(LoadLocResultsFromFile(Dir / "rec.LOC2", r, err));
  ASSERT_TRUE(r.TfValid);
  EXPECT_NEAR(static_cast<double>(form->Chart->Marker1()->Time()), r.Tf, 1e-9);
  EXPECT_NEAR(form->edTfDate->Date() + form->edTFTime->Time(), r.Tf, 1e-9);
  if (r.ThValid) {
    EXPECT_NEAR(static_cast<double>(form->Chart->Marker2()->Time()), r.Th, 1e-9);
  }
  // The locator got the options one argument each, the recording last.
  EXPECT_EQ(TMemIniFile(Dir / "rec.LOC2").ReadString("PARAMS", "COMMAND_LINE", ""),
            std::string(CORVANTA_BIN_DIR "/Ranvel /w /d -L ") + (Dir / "Lines/line1.hdr") + " " + (Dir / "rec.dat"));
  TMemIniFile ini(Dir / "faultloc.ini");
  EXPECT_EQ(ini.ReadString("_FAULT_LOC", "PARAMS_VISIBLE", ""), "1");
  EXPECT_TRUE(Dialogs.Done());
  SaveTestImage(form->grab().toImage(), "fault-location-window");
}

TEST_F(FaultLocWindow, ARefusedLineFailsWithoutReports) {
  test::WriteLine(Dir / "Lines/line1.hdr", -5, Generated.Case);  // no line length
  std::ofstream(Dir / "rec_X.cfg") << "stale";
  auto form = Open();
  form->RecognizeChannels();
  form->SelectLine("line1");
  Dialogs.AnswerMessage(mrOk);
  ASSERT_TRUE(form->ExecFaultLoc());
  ASSERT_TRUE(WaitForRun(*form));
  EXPECT_EQ(form->ExitCode(), -4);
  EXPECT_EQ(form->Results().RetCode, -4);
  // The locator's console page says why, in the locator's words.
  const std::string console = form->dbgMemo->toPlainText().toStdString();
  EXPECT_NE(console.find("\nBrak informacji o długości linii lub zasięgu.\n"), std::string::npos) << console;
  EXPECT_TRUE(form->rptMemo->toPlainText().isEmpty());
  EXPECT_FALSE(fs::exists(Dir / "rec_X.cfg"));
  EXPECT_EQ(form->Chart->AnalogPlots().size(), 6u);
  EXPECT_TRUE(Dialogs.Done());
}

// A run that fails after a good one shows nothing of the good one's copy: the window
// goes back to the recording and the copy is gone from where the window keeps it.
TEST_F(FaultLocWindow, AFailedRunAfterAGoodOneShowsNoEarlierCopy) {
  auto form = Open();
  form->RecognizeChannels();
  form->SelectLine("line1");
  ASSERT_TRUE(form->ExecFaultLoc());
  ASSERT_TRUE(WaitForRun(*form));
  ASSERT_GE(form->ExitCode(), 0);
  ASSERT_TRUE(fs::exists(Dir / "FaultLoc/rec_X.cfg"));
  ASSERT_EQ(form->Chart->AnalogPlots().size(), 6u + 2u + 12u);

  test::WriteLine(Dir / "Lines/line1.hdr", -5, Generated.Case);  // refused: no line length
  Dialogs.AnswerMessage(mrOk);
  ASSERT_TRUE(form->ExecFaultLoc());
  ASSERT_TRUE(WaitForRun(*form));
  EXPECT_EQ(form->ExitCode(), -4);
  for (const char* f : {"FaultLoc/rec_X.cfg", "FaultLoc/rec_X.dat", "FaultLoc/rec_X.inf", "rec_X.cfg", "rec_X.dat"})
    EXPECT_FALSE(fs::exists(Dir / f)) << f;
  EXPECT_EQ(form->Chart->AnalogPlots().size(), 6u);
  EXPECT_EQ(form->windowTitle().toStdString(), "rec.cfg");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(FaultLocWindow, ChecksUseWhatTheWindowShows) {
  auto form = Open();
  form->RecognizeChannels();
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->ExecFaultLoc());  // no line chosen
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Wybierz plik konfiguracji linii");

  form->SelectLine("line1");
  form->RoleEdits[frIS]->SetTextA("");
  form->RoleBoxes[frIS]->setCurrentIndex(0);
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->ExecFaultLoc());
  EXPECT_EQ(Dialogs.Calls().back().Text, "Wybierz IS -nr kanału");

  // A typed fault time before the recording is refused; checking the box brings it
  // to the recording's first sample.
  form->SelectLine("line1");
  form->edTfDate->SetDate(Day(2020, 1, 1));
  form->chkBoxForceTF->setChecked(true);
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->ExecFaultLoc());
  EXPECT_EQ(Dialogs.Calls().back().Text, "Data punktu zwarcia poza czasem rejestracji");
  form->chkBoxForceTF->setChecked(false);
  form->chkBoxForceTF->click();
  ASSERT_TRUE(form->chkBoxForceTF->isChecked());
  EXPECT_NEAR(form->edTfDate->Date() + form->edTFTime->Time(), test::StartTime(), 1e-9);
  EXPECT_EQ(form->Chart->Marker1()->Time(), form->edTfDate->Date() + form->edTFTime->Time());
  EXPECT_TRUE(Dialogs.Done());
  SaveTestImage(form->grab().toImage(), "fault-location-checks");
}

TEST(FaultLocPlacementTest, CentredOverTheOwnerWithinTheScreen) {
  const QRect screen(0, 0, 1366, 738);
  struct Case {
    QSize size;
    QRect owner;
    QRect placed;
  } cases[] = {
      {{600, 400}, {0, 0, 1366, 738}, {383, 169, 600, 400}},        // centred in the main window
      {{600, 400}, {}, {383, 169, 600, 400}},                       // no owner: the screen's centre
      {{600, 400}, {900, 500, 400, 200}, {766, 338, 600, 400}},     // pulled in from the corner
      {{1100, 712}, {0, 0, 1366, 738}, {133, 13, 1100, 712}},       // tall: not at the top edge
      {{1600, 900}, {100, 100, 800, 500}, {0, 0, 1366, 738}},       // larger than the screen: cut
  };
  for (const Case& c : cases) EXPECT_EQ(FaultLocPlacement(c.size, c.owner, screen), c.placed) << c.size.width();
}

TEST_F(FaultLocWindow, OpensCentredOverTheCallingWindowOnTheScreen) {
  QWidget owner;
  const QRect free = owner.screen()->availableGeometry();
  owner.setGeometry(free.adjusted(free.width() / 8, free.height() / 8, -free.width() / 8, -free.height() / 8));
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  TfrmFaultLoc form(&owner);
  form.ApplySettings(Cfg);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect placed = form.frameGeometry();
  EXPECT_TRUE(free.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                     << placed.height();
  EXPECT_LE((placed.center() - owner.frameGeometry().center()).manhattanLength(), 40);
  // It takes most of the screen, and the chart's traces most of the chart.
  EXPECT_GE(placed.width(), free.width() * 8 / 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Chart->CyclesRun() > 0; }, 5000));
  form.Chart->RequestRebuild();
  form.Chart->DoRedraw();
  const TDrawContext& c = form.Chart->Screen();
  EXPECT_LE(RectWidth(c.Work) - RectWidth(c.TimeAxis), form.Chart->width() / 4 + 1);
  EXPECT_GT(RectWidth(c.TimeAxis), RectWidth(c.Work) / 2);
}

TEST_F(FaultLocWindow, LineFilesAndRoleBoxes) {
  auto form = Open();
  form->LineNew();
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), Dir / "Lines/Nowa Linia 1.hdr");
  form->lineParams->item(2, 1)->setText("0.12");  // R1
  form->lineParams->item(8, 1)->setText("42.5");  // dl
  for (int r = 0; r < 6; ++r) form->RoleEdits[r]->SetTextA(std::to_string(r + 1));
  ASSERT_TRUE(form->LineSave());
  TLineObj saved(Dir / "Lines/Nowa Linia 1.hdr", DotFormatSettings());
  EXPECT_TRUE(saved.Valid);
  EXPECT_DOUBLE_EQ(saved.R1, 0.12);
  EXPECT_DOUBLE_EQ(saved.Dl, 42.5);
  EXPECT_EQ(saved.UT, 6);
  form->LineNew();
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), Dir / "Lines/Nowa Linia 2.hdr");

  // Channels recognised by name are chosen ones: their boxes turn white.
  form->RecognizeChannels();
  EXPECT_EQ(form->RoleBoxes[frIR]->palette().color(QPalette::Base), QColor(Qt::white));
  // Entry n of a role box is channel n; a number beyond them shows "An<n>" in red.
  form->SelectLine("line1");
  EXPECT_EQ(form->RoleBoxes[frUR]->currentIndex(), 1);
  EXPECT_TRUE(form->RoleBoxes[frUR]->currentText().startsWith("uL1 Opis: "));
  form->RoleEdits[frUR]->setFocus();
  form->RoleEdits[frUR]->selectAll();
  QTest::keyClicks(form->RoleEdits[frUR], "9");
  QTest::keyClick(form->RoleEdits[frUR], Qt::Key_Return);
  EXPECT_EQ(form->RoleBoxes[frUR]->currentText(), "An9");
  EXPECT_EQ(form->RoleBoxes[frUR]->palette().color(QPalette::Base), QColor(Qt::red));
  form->Pages->setCurrentIndex(1);
  SaveTestImage(form->grab().toImage(), "fault-location-line-page");

  // The message page keeps its last 5000 lines.
  for (int i = 0; i < 5100; ++i) form->AddReportLine("line " + std::to_string(i));
  EXPECT_EQ(form->rptMemo->document()->blockCount(), 5000);
  EXPECT_TRUE(form->rptMemo->toPlainText().endsWith("line 5099"));
}

// A recording of phases named A, B, C with its line file beside it: the window takes the
// line the locator would read, and recognises the channels by those names; a role with
// no channel shows nothing that looks chosen.
TEST_F(FaultLocWindow, TakesTheLineBesideTheRecordingAndRecognisesPhasesByLetter) {
  test::TRecordingSetup setup = Generated;
  const char* names[6] = {"UA", "UB", "UC", "IA", "IB", "IC"};
  std::copy(std::begin(names), std::end(names), setup.Names);
  test::WriteRecording(Dir / "phases.cfg", setup);
  test::WriteLine(Dir / "phases.hdr", 77, setup.Case);
  Cfg.RecFileName = Dir / "phases.dat";
  auto form = Open();
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), Dir / "phases.hdr");
  form->RecognizeChannels();
  const std::pair<int, const char*> chosen[] = {{frIR, "IA"}, {frIS, "IB"}, {frIT, "IC"},
                                                {frUR, "UA"}, {frUS, "UB"}, {frUT, "UC"}};
  for (const auto& [role, name] : chosen) {
    EXPECT_TRUE(form->RoleBoxes[role]->currentText().startsWith(QString(name) + " ")) << name;
    EXPECT_EQ(form->RoleEdits[role]->text(), QString::number(role < frUR ? role + 4 : role - 2)) << name;
  }
  for (int role : {frI0, frU0}) {
    EXPECT_EQ(form->RoleBoxes[role]->currentText(), "") << role;
    EXPECT_EQ(form->RoleEdits[role]->text(), "") << role;
  }
}

// The name typed in "Nazwa" is the name the file keeps and the table shows again; an
// emptied name falls back to the file's.
TEST_F(FaultLocWindow, TheLineNameTypedIsTheNameSaved) {
  auto form = Open();
  form->LineNew();
  const std::string file = Dir / "Lines/Nowa Linia 1.hdr";
  EXPECT_EQ(form->lineParams->item(0, 1)->text(), "Nowa Linia 1");
  form->lineParams->item(0, 1)->setText("L100");
  form->lineParams->item(1, 1)->setText("Linia 110 kV");
  for (int r = 0; r < 6; ++r) form->RoleEdits[r]->SetTextA(std::to_string(r + 1));
  ASSERT_TRUE(form->LineSave());
  TLineObj saved(file, DotFormatSettings());
  ASSERT_TRUE(saved.Valid);
  EXPECT_EQ(saved.Name, "L100");
  EXPECT_EQ(saved.Descr, "Linia 110 kV");
  // Reopened: the table shows what was typed.
  form->SelectLine("line1");
  EXPECT_NE(form->lineParams->item(0, 1)->text(), "L100");
  form->SelectLine(file);
  EXPECT_EQ(form->lineParams->item(0, 1)->text(), "L100");
  EXPECT_EQ(form->lineParams->item(1, 1)->text(), "Linia 110 kV");

  form->lineParams->item(0, 1)->setText("  ");
  ASSERT_TRUE(form->LineSave());
  EXPECT_EQ(TLineObj(file, DotFormatSettings()).Name, "Nowa Linia 1");
  EXPECT_TRUE(Dialogs.Done());
}

// The line shown when the window closes is the one it opens on next time.
TEST_F(FaultLocWindow, TheNextOpeningStartsOnTheLineLastChosen) {
  std::vector<std::string> kept;
  SetFaultLocLineMemory([&](const std::string& Line) { kept.push_back(Line); });
  const std::string line1 = Dir / "Lines/line1.hdr";
  fs::copy_file(line1, Dir / "Lines/line2.hdr");
  Dialogs.AnswerModal([](QDialog& d) {
    dynamic_cast<TfrmFaultLoc&>(d).SelectLine("line2");
    d.reject();
  });
  ShowFaultLocDialog(Cfg);
  ASSERT_EQ(kept, std::vector<std::string>{Dir / "Lines/line2.hdr"});
  Cfg.LineName = kept.back();
  std::string shown;
  Dialogs.AnswerModal([&](QDialog& d) {
    shown = FromQ(dynamic_cast<TfrmFaultLoc&>(d).cbLineName->currentText());
    d.reject();
  });
  ShowFaultLocDialog(Cfg);
  SetFaultLocLineMemory(nullptr);
  EXPECT_EQ(shown, Dir / "Lines/line2.hdr");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(FaultLocWindow, AFreshDataFolder) {
  fs::remove_all(Dir / "Lines");
  auto form = Open();
  // Times never set show the recording's day, not the epoch of 1899.
  EXPECT_EQ(form->edTfDate->Date(), std::floor(test::StartTime()));
  EXPECT_EQ(form->edThDate->Date(), std::floor(test::StartTime()));
  EXPECT_NE(form->edTfDate->text(), "30/12/1899");

  form->LineNew();
  const std::string first = Dir / "Lines/Nowa Linia 1.hdr";
  ASSERT_EQ(FromQ(form->cbLineName->currentText()), first);
  // "Zapisz jako" starts in the line folder, which exists by then, with the line's name.
  Dialogs.AnswerSave(std::nullopt);
  form->acLineSaveAs->trigger();
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].InitialDir, Dir / "Lines");
  EXPECT_TRUE(fs::is_directory(Dialogs.Calls()[0].InitialDir));
  EXPECT_EQ(Dialogs.Calls()[0].Value, "Nowa Linia 1.hdr");
  fs::remove_all(Dir / "Lines");

  // "Nowy" over typed values asks first; Cancel keeps them.
  form->lineParams->item(8, 1)->setText("42.5");  // dl
  for (int r = 0; r < 6; ++r) form->RoleEdits[r]->SetTextA(std::to_string(r + 1));
  Dialogs.AnswerMessage(mrCancel);
  form->LineNew();
  ASSERT_EQ(Dialogs.Calls().size(), 2u);
  EXPECT_EQ(Dialogs.Calls()[1].Text, "Parametry linii zostały zmienione. Czy zapisać zmiany?");
  EXPECT_EQ(Dialogs.Calls()[1].Buttons, mbYesNoCancel);
  EXPECT_EQ(form->lineParams->item(8, 1)->text(), "42.5");
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), first);

  // Yes saves them ("Zapisz" of a new line on a folder that does not exist yet), then
  // starts the next line.
  Dialogs.AnswerMessage(mrYes);
  form->LineNew();
  EXPECT_EQ(Dialogs.Calls().size(), 3u);
  TLineObj saved(first, DotFormatSettings());
  EXPECT_TRUE(saved.Valid);
  EXPECT_DOUBLE_EQ(saved.Dl, 42.5);
  EXPECT_EQ(saved.UR, 4);
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), Dir / "Lines/Nowa Linia 2.hdr");
  EXPECT_NE(form->lineParams->item(8, 1)->text(), "42.5");

  // Nothing typed: no question. No: the typed values go.
  form->LineNew();
  EXPECT_EQ(Dialogs.Calls().size(), 3u);
  form->lineParams->item(1, 1)->setText("opis");
  Dialogs.AnswerMessage(mrNo);
  form->LineNew();
  EXPECT_EQ(Dialogs.Calls().size(), 4u);
  EXPECT_EQ(form->lineParams->item(1, 1)->text(), "");
  EXPECT_TRUE(Dialogs.Done());

  // A line saved with "Zapisz" on a fresh folder.
  fs::remove_all(Dir / "Lines");
  form->LineNew();
  for (int r = 0; r < 6; ++r) form->RoleEdits[r]->SetTextA(std::to_string(r + 1));
  ASSERT_TRUE(form->LineSave()) << (Dialogs.Calls().empty() ? "" : Dialogs.Calls().back().Text);
  EXPECT_TRUE(fs::exists(FromQ(form->cbLineName->currentText())));
  EXPECT_TRUE(Dialogs.Done());
}

// Types Text into a cell of the line table as the user does, and ends with Enter.
void TypeIntoCell(QTableWidget& Table, int Row, const QString& Text) {
  Table.setCurrentCell(Row, 1);
  Table.editItem(Table.item(Row, 1));
  auto* editor = Table.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, Text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The table takes the editor's value by a queued call, and lets the editor go later.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Values typed before any line file exists stay until they are saved or discarded: "Nowy"
// asks, "Tak" asks for a file name and saves them there, a cancelled name keeps them. A
// number the save would refuse (a decimal comma) is refused where it is typed, in the
// window's language, and the cell keeps its value.
TEST_F(FaultLocWindow, ValuesTypedBeforeAnyLineFileAreKeptAndNumbersCheckedAtEntry) {
  auto form = Open();
  ASSERT_TRUE(form->cbLineName->currentText().isEmpty());
  QTableWidget& table = *form->lineParams;
  const QString before = table.item(2, 1)->text();
  Dialogs.AnswerMessage(mrOk);
  TypeIntoCell(table, 2, "0,1");  // R1
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text,
            "Brak/błędna nastawa R1 [Ohm/km] błąd: '0,1' nie jest liczbą (część ułamkową oddziela kropka)");
  EXPECT_EQ(table.item(2, 1)->text(), before);
  TypeIntoCell(table, 2, "0.1");
  TypeIntoCell(table, 8, "42.5");  // dl
  TypeIntoCell(table, 1, "typed, 0,5 km");  // a text row takes anything
  EXPECT_EQ(Dialogs.Calls().size(), 1u);
  for (int r = 0; r < 6; ++r) form->RoleEdits[r]->SetTextA(std::to_string(r + 1));
  EXPECT_TRUE(form->acLineSaveAs->isEnabled());

  // "Nowy", "Tak", and no name given: nothing is lost.
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerSave(std::nullopt);
  form->LineNew();
  ASSERT_EQ(Dialogs.Calls().size(), 3u);
  EXPECT_EQ(Dialogs.Calls()[1].Text, "Parametry linii zostały zmienione. Czy zapisać zmiany?");
  EXPECT_EQ(table.item(2, 1)->text(), "0.1");
  EXPECT_EQ(table.item(8, 1)->text(), "42.5");
  EXPECT_TRUE(form->cbLineName->currentText().isEmpty());

  // "Nowy", "Tak", a name: saved there, then the new line starts.
  const std::string file = Dir / "Lines/typed.hdr";
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerSave(file);
  form->LineNew();
  ASSERT_EQ(Dialogs.Calls().size(), 5u);
  TLineObj saved(file, DotFormatSettings());
  ASSERT_TRUE(saved.Valid);
  EXPECT_DOUBLE_EQ(saved.R1, 0.1);
  EXPECT_DOUBLE_EQ(saved.Dl, 42.5);
  EXPECT_EQ(saved.Descr, "typed, 0,5 km");
  EXPECT_EQ(saved.UT, 6);
  EXPECT_EQ(FromQ(form->cbLineName->currentText()), Dir / "Lines/Nowa Linia 1.hdr");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(FaultLocWindow, ARunningLocatorHoldsTheFieldsAndEndsWithTheWindow) {
  // A program named as the locator that waits; and a settings file beside the
  // recording naming another program, which must not be started.
  const std::string waiter = Dir / "waiter.sh";
  // The number is written aside and renamed into place, so that a reader never finds the
  // file before its text.
  std::ofstream(waiter) << "#!/bin/sh\necho $$ > \"" << (Dir / "pid.new") << "\"\nmv \"" << (Dir / "pid.new")
                        << "\" \"" << (Dir / "pid") << "\"\nexec sleep 60\n";
  fs::permissions(waiter, fs::perms::owner_all);
  {
    TMemIniFile ini(Dir / "faultloc.ini");
    ini.WriteString("_FAULT_LOC", "EXE_NAME", Dir / "other.sh");
    ini.UpdateFile();
  }
  Cfg.ExeName = waiter;
  auto form = Open();
  form->RecognizeChannels();
  form->SelectLine("line1");
  ASSERT_TRUE(form->ExecFaultLoc());
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Dir / "pid"); }, 5000));
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(form->btnExecFaultLoc->isEnabled());
  EXPECT_FALSE(form->cbLineName->isEnabled());
  EXPECT_FALSE(form->acLineSave->isEnabled());
  EXPECT_EQ(form->Settings().ExeName, waiter);
  const int pid = std::stoi(ReadText(Dir / "pid"));
  form->reject();
  EXPECT_FALSE(form->Running());
  EXPECT_NE(kill(pid, 0), 0);  // the waiting program is gone
}

// ---------------------------------------------------------------- language

TEST(FaultLocTexts, FollowTheChosenLanguage) {
  viewtest::RegisterLanguageElements();
  TScopedDictionary dict;
  InitVkBase();
  InitComtradeSubsystem();
  InitComtradeEx();
  InitFaultLocForm();
  InitChart();
  ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_EN));
  ASSERT_EQ(dict.Dictionary().CurrentLanguage(), "English");
  TfrmFaultLoc form;
  TLocatorRunInput in;
  in.RecordingNamed = in.RecordingHasSamples = true;
  in.LineChosen = true;
  in.Settings.ForceTF = true;
  in.Settings.TF = 1;
  const std::vector<std::string> errors = CheckLocatorRun(in);
  ASSERT_GE(errors.size(), 2u);
  const std::pair<std::string, std::string> cases[] = {
      {FromQ(form.windowTitle()), "Lokalizacja zwarcia"},
      {FromQ(form.Pages->tabText(1)), "Parametry linii"},
      {FromQ(form.pgProcess->tabText(0)), "Wykres"},
      {FromQ(form.pgProcess->tabText(1)), "Linia poleceń"},
      {FromQ(form.pgProcess->tabText(3)), "Raport rozszerzony"},
      {FromQ(form.btnExecFaultLoc->text()), "Lokalizuj >"},
      {FromQ(form.btnCancel->text()), "Anuluj"},
      {FromQ(form.autoDetectChnl->text()), "Rozpoznaj po nazwie sygnału"},
      {FromQ(form.acLineSaveAs->text()), "Zapisz jako..."},
      {FromQ(form.lineParams->horizontalHeaderItem(1)->text()), "Wartość"},
      {FromQ(form.lineParams->item(0, 0)->text()), "Nazwa"},
      {FromQ(form.lineParams->item(8, 0)->text()), "dl"},
      {FromQ(form.lineParams->item(9, 0)->text()), "RANGE"},
      {FromQ(form.RoleLabels[frIS]->text()), "IS -nr kanału"},
      {errors[0], "Wybierz IR -nr kanału"},
      {errors.back(), "Data punktu zwarcia poza czasem rejestracji"},
      {ChannelBoxText("U1", "opis"), "U1 Opis: opis"},
  };
  for (const auto& [shown, polish] : cases) {
    SCOPED_TRACE(polish);
    EXPECT_NE(shown, polish);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find("!!"), std::string::npos) << shown;
  }
  // The technical rows keep their symbols and units; the unit goes to its own column.
  EXPECT_EQ(FromQ(form.lineParams->item(2, 0)->text()), "R1");
  EXPECT_EQ(FromQ(form.lineParams->item(2, 2)->text()), "Ohm/km");
  EXPECT_EQ(FromQ(form.lineParams->item(8, 2)->text()), "km");
  // The name of a new line file, which the user keeps, is in the chosen language too.
  TempFolder dir;
  int counter = 1;
  EXPECT_EQ(NextNewLineName(dir.Path, counter), dir / "New line 1.hdr");
}

}  // namespace
}  // namespace corvanta
