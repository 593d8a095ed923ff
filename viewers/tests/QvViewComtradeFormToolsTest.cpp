// The recording viewer's way back from the chart into the recordings (view windows from
// the selected slice, names, colours, visibility), saving through the save dialog, the
// .inf files, the recording editor's modes, fault location and printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "CommaLocale.h"
#include "ChartConfigDlg.h"
#include "ChartCore.h"
#include "ChartData.h"
#include "ComtradeEditForm.h"
#include "ComtradeEditPanel.h"
#include "FaultLocForm.h"
#include "FileSizeLimit.h"
#include "FileText.h"
#include "FolderWatch.h"
#include "IniFile.h"
#include "Markers.h"
#include "MathEngine.h"
#include "QvViewComtradeFormTestFiles.h"
#include "RecordingSave.h"
#include "SafeFile.h"
#include "SaveComtradeDialog.h"
#include "UserLocale.h"
#include "VkChart.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

using namespace qvtest;
namespace fs = std::filesystem;

constexpr long double kDay = 86400.0L;

using testfiles::ReadText;

class QvViewerTools : public ViewerFixture, public ::testing::Test {
protected:
  // x at 10:00:00 and y at 10:00:01 (one recorder), 50 samples at 1 kHz each; z: another recorder.
  void LoadThree() {
    TRecordingPlan x;
    x.Analog = {{"Ua"}, {"Ib", 15000, 0, "A"}};
    x.Digital = {{"Wyl"}};
    WriteRecording(X, x);
    x.Start = "10:00:01.000000";
    WriteRecording(Y, x);
    x.Device = "REJ2";
    WriteRecording(Z, x);
    ASSERT_TRUE(Viewer->LoadFiles({X, Y, Z}, false, -1));
    ASSERT_TRUE(Dialogs.Done());
  }
  TComtradeEx& Rec(int i) { return *Viewer->Data().Recordings().GetItem(i); }
  TChartTime StartOf(int i) { return TQvViewComtradeData::StartOf(Rec(i)); }
  void Select(TChartTime From, TChartTime To) {
    Viewer->Chart().Selection.BeginAt(From);
    Viewer->Chart().Selection.ExtendTo(To);
  }
  TSignal* SignalOf(TSygDescr* Channel) {
    return FindSignal(Viewer->Chart(), [&](TSignal& s) {
      for (int k = 0; k < s.PointSetCount(); ++k)
        if (s.GetPointSet(k)->Channel == Channel) return true;
      return false;
    });
  }
  // The save dialog answered with a file and type; Check sees it before.
  void AnswerSave(const std::string& File, int Filter, std::function<void(TSaveComtradeDialog&)> Check = {}) {
    Dialogs.AnswerModal([=](QDialog& d) {
      auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
      if (Check) Check(s);
      s.SetFilterIndex(Filter);
      s.SetFileName(File);
      s.SetOverwritePrompt(false);
      s.accept();
    });
  }

  std::string X = Dir / "x.cfg", Y = Dir / "y.cfg", Z = Dir / "z.cfg";
};

TEST_F(QvViewerTools, SelectionSetsEachRecordingsViewWindow) {
  LoadThree();
  TQvViewComtradeData& d = Viewer->Data();
  struct TCase {
    const char* What;
    double FromSec, ToSec;  // from x's start
    double Begin[2], End[2];  // x and y; -1 = cleared
  };
  const TCase cases[] = {
      {"only the second covered, beginning before its start", 0.9, 1.02, {-1, 0}, {-1, 0.02}},
      {"ending after the last sample", 1.03, 1.2, {-1, 0.03}, {-1, 0.049}},
      {"inside the first", 0.01, 0.02, {0.01, -1}, {0.02, -1}},
      {"ending at the second's start", 0.04, 1.0, {0.04, -1}, {0.049, -1}},
      {"starting after the first's last sample", 0.0495, 0.06, {-1, -1}, {-1, -1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Select(StartOf(0) + c.FromSec / kDay, StartOf(0) + c.ToSec / kDay);
    d.StoreChartToChannels();
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(Rec(i).ViewParam.Start(), c.Begin[i], 1e-6) << i;
      EXPECT_NEAR(Rec(i).ViewParam.Stop(), c.End[i], 1e-6) << i;
    }
  }
  // No selection: every window cleared.
  Viewer->Chart().Selection.Clear();
  d.StoreChartToChannels();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Rec(i).ViewParam.IsSet());
}

TEST_F(QvViewerTools, ChartChangesReachTheChannels) {
  LoadThree();
  TAnalogDescr* ua = Rec(0).AnList().GetItem(0);
  TSignal* s = SignalOf(ua);
  ASSERT_NE(s, nullptr);
  const std::string longName = std::string(60, 'n') + ",a,b,c,d,e";
  s->SignalName()->SetAsString(longName);
  s->SignalDescr()->SetAsString("opis,1");
  s->SetUnits("kV");
  s->Color = 0x123456;
  s->Plot->Color = 0x654321;
  s->Plot->SetVisible(false);
  // The view alone: colours and visibility, names untouched.
  Viewer->Data().StoreViewToChannels();
  EXPECT_EQ(ua->PenColor, 0x123456u);
  EXPECT_EQ(ua->BkColor(), 0x654321u);
  EXPECT_FALSE(ua->Visible());
  EXPECT_EQ(ua->Name(), "Ua");
  // Everything before saving: the name cut to 64 with "," written as ".".
  Viewer->Data().StoreChartToChannels();
  EXPECT_EQ(ua->Name(), (std::string(60, 'n') + ".a.b").substr(0, 64));
  EXPECT_EQ(ua->Opis(), "opis.1");
  EXPECT_EQ(ua->Units(), "kV");
  // The second recording's channel shares the signal and takes the same.
  EXPECT_EQ(Rec(1).AnList().GetItem(0)->Name(), ua->Name());
  EXPECT_EQ(Rec(2).AnList().GetItem(0)->Name(), "Ua");
}

// The channel editor opened and closed without a change leaves the recording unmodified;
// a change made in it marks the recording.
TEST_F(QvViewerTools, TheChannelEditorMarksTheRecordingOnlyWhenItChangedSomething) {
  LoadThree();
  ASSERT_FALSE(Viewer->Modified());
  Dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  Viewer->EditChannelActExecute();
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_FALSE(Viewer->Modified());
  Dialogs.AnswerModal([](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.VarListBox->clearSelection();
    e.VarListBox->topLevelItem(0)->setSelected(true);
    e.HideAct->trigger();
    d.accept();
  });
  Viewer->EditChannelActExecute();
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_TRUE(Viewer->Modified());
}

TEST_F(QvViewerTools, SavingAllTakesVisibleChannelsAndTheSliceAndCsv) {
  LoadThree();
  // Hide Ib in the chart, select 10 ms of x.
  SignalOf(Rec(0).AnList().GetItem(1))->Plot->SetVisible(false);
  Select(StartOf(0) + 0.0102L / kDay, StartOf(0) + 0.0192L / kDay);
  // The spreadsheet takes the user's decimal separator.
  auto polish = std::make_unique<TScopedUserLocale>();
  const std::string out1 = Dir / "out1.cfg", out2 = Dir / "out2.csv", out3 = Dir / "out3.cfg";
  // What the dialog says the file will hold, with the boxes as preset and both cleared.
  std::string said, saidWhole;
  AnswerSave(out1, 1, [&](TSaveComtradeDialog& s) {
    EXPECT_TRUE(s.ContentsLabel->isVisibleTo(&s));
    said = s.ContentsLabel->text().toStdString();
    s.SetVisibleOnly(false);
    s.SetSelectedOnly(false);
    saidWhole = s.ContentsLabel->text().toStdString();
    s.SetVisibleOnly(true);
    s.SetSelectedOnly(true);
    EXPECT_EQ(s.ContentsLabel->text().toStdString(), said);
    EXPECT_EQ(s.Title(), "Zapis pliku 1 z 3");
    EXPECT_TRUE(s.GetVisibleOnly());
    EXPECT_TRUE(s.VisibleOnlyBox->isEnabled());
    EXPECT_TRUE(s.GetSelectedOnly());
    EXPECT_FALSE(s.GetIsaFormat());
    EXPECT_EQ(s.GetDataFormat(), 0);
    // Never the recording's own name.
    EXPECT_EQ(s.FileName(), (fs::path(s.FileName()).parent_path() / "x_1.cfg").string());
  });
  AnswerSave(out2, 2, [](TSaveComtradeDialog& s) {
    EXPECT_EQ(s.Title(), "Zapis pliku 2 z 3");
    EXPECT_FALSE(s.GetSelectedOnly());  // the slice does not reach y
    EXPECT_FALSE(s.SelectedOnlyBox->isEnabled());
  });
  AnswerSave(out3, 1);
  Viewer->Data().Modified = true;
  Viewer->SaveToFileActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_FALSE(Viewer->Modified());

  TComtradeEx back;
  back.LoadFromFile(out1);
  ASSERT_EQ(back.AnList().Count(), 1);
  EXPECT_EQ(back.AnList().GetItem(0)->Name(), "Ua");
  EXPECT_EQ(back.CyfList().Count(), 1);
  polish.reset();
  // The dialog said what was written, and what the whole recording holds.
  const int all = Rec(0).AnList().Count() + Rec(0).CyfList().Count();
  const std::string written = "Plik będzie zawierał kanały: " + std::to_string(back.AnList().Count() + back.CyfList().Count()) +
                              " z " + std::to_string(all) + ", próbki: " + std::to_string(back.GetProbCnt()) + " z " +
                              std::to_string(Rec(0).GetProbCnt()) + " (";
  EXPECT_EQ(said.rfind(written, 0), 0u) << said;
  const std::string whole = "Plik będzie zawierał kanały: " + std::to_string(all) + " z " + std::to_string(all) +
                            ", próbki: " + std::to_string(Rec(0).GetProbCnt()) + " z " + std::to_string(Rec(0).GetProbCnt());
  EXPECT_EQ(saidWhole.rfind(whole, 0), 0u) << saidWhole;
  // 10.2 ms to 19.2 ms: the samples from about 10 to 19, as the recording's rule picks them.
  const int n = back.GetProbCnt();
  EXPECT_GE(n, 9);
  EXPECT_LE(n, 10);
  int first = -1;
  for (int k = 9; k <= 11 && first < 0; ++k) {
    bool same = true;
    for (int i = 0; i < n && same; ++i)
      same = std::abs(back.AnList().GetItem(0)->GetValue(i) - Rec(0).AnList().GetItem(0)->GetValue(k + i)) < 1e-9;
    if (same) first = k;
  }
  EXPECT_GE(first, 10);
  EXPECT_LE(first + n - 1, 19);
  // The CSV of y: the visible channels, all 50 samples after five header lines, a
  // decimal comma.
  const std::string csv = ReadText(out2);
  ASSERT_FALSE(csv.empty());
  std::vector<std::string> lines;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(std::count(lines[5].begin(), lines[5].end(), ';'), 4) << lines[5];  // number, ms, time, Ua, Wyl
  EXPECT_NE(lines[6].find(','), std::string::npos) << lines[6];
  EXPECT_EQ(csv.find("Ib"), std::string::npos);
  EXPECT_NE(csv.find("Ua"), std::string::npos);
  TComtradeEx third;
  third.LoadFromFile(out3);
  EXPECT_EQ(third.AnList().Count(), 2);  // z's Ib is its own and visible
  EXPECT_EQ(third.GetProbCnt(), 50);
}

TEST_F(QvViewerTools, CancelOnTheFirstOffersNoFurtherDialog) {
  LoadThree();
  Dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  Viewer->SaveToFileActExecute();
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Viewer->SaveRecording(0), 7);  // nothing answered: cancelled
}

TEST_F(QvViewerTools, AFailedSaveSaysWhyReturns3AndStops) {
  LoadThree();
  const std::string out1 = Dir / "out1.cfg";
  std::ofstream(Dir / "plain") << "a file, not a folder";
  AnswerSave(out1, 1);
  AnswerSave(Dir / "plain/out2.cfg", 1);
  Dialogs.AnswerMessage(mrOk);
  Viewer->SaveToFileActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  const auto& box = Dialogs.Calls().back();
  EXPECT_EQ(box.Kind, TScriptedDialogService::kMessage);
  EXPECT_EQ(box.Caption, "Wyjątek w trakcie zapisu do pliku:");
  EXPECT_EQ(box.Buttons, mbOK);
  // It names the file chosen, not the writer's temporary file.
  EXPECT_EQ(box.Text.rfind(std::string(Dir / "plain/out2.cfg") + "\n", 0), 0u) << box.Text;
  EXPECT_EQ(box.Text.find(".tmp"), std::string::npos) << box.Text;
  EXPECT_EQ(Dialogs.Calls().size(), 3u);  // no dialog for z
  // The file saved before stays whole.
  TComtradeEx back;
  back.LoadFromFile(out1);
  EXPECT_EQ(back.GetProbCnt(), 50);
  EXPECT_EQ(ReadText(Dir / "plain"), "a file, not a folder");
  AnswerSave(Dir / "plain/out2.cfg", 1);
  Dialogs.AnswerMessage(mrOk);
  EXPECT_EQ(Viewer->SaveRecording(1), 3);
}

TEST_F(QvViewerTools, InfFilesHoldTheChartsColoursAndVisibility) {
  LoadThree();
  for (int i : {0, 2}) {
    TSignal* s = SignalOf(Rec(i).AnList().GetItem(0));
    s->Color = 0x00AA11;
    s->Plot->SetVisible(false);
  }
  TSignal* s = SignalOf(Rec(0).AnList().GetItem(0));
  s->Plot->SetVisible(false);
  Viewer->SaveSettActExecute();
  ASSERT_TRUE(fs::exists(Dir / "x.inf"));
  TComtradeEx back;
  back.LoadFromFile(X);
  EXPECT_EQ(back.AnList().GetItem(0)->PenColor, 0x00AA11u);
  EXPECT_FALSE(back.AnList().GetItem(0)->Visible());
  EXPECT_TRUE(back.AnList().GetItem(1)->Visible());
  // Every recording writes its folder's defaults: here the last one, z, wins.
  Viewer->SaveDefaultSettActExecute();
  ASSERT_TRUE(fs::exists(Dir / "Default.inf"));
  const std::string inf = ReadText(Dir / "Default.inf");
  EXPECT_NE(inf.find("Pen_Color=" + std::to_string(0x00AA11)), std::string::npos) << inf;
  EXPECT_NE(inf.find("Channel_Visible=0"), std::string::npos) << inf;
}

TEST_F(QvViewerTools, ChannelDeletedInTheEditorLosesItsPointSetAndEmptiedPlot) {
  LoadThree();
  TChartCore& chart = Viewer->Chart();
  const int plots = chart.Plots().Count();
  TSygDescr* ib = Rec(0).AnList().GetItem(1);
  TSygDescr* zIb = Rec(2).AnList().GetItem(1);
  // Ib of x and y share a plot: deleting it in x and y empties the plot.
  auto deleteIb = [&](int Tab) {
    Dialogs.AnswerModal([Tab](QDialog& d) {
      auto& e = dynamic_cast<TComtradeEditForm&>(d);
      if (Tab > 0) e.tsDevices->setCurrentIndex(Tab);
      e.VarListBox->clearSelection();
      QTreeWidgetItem* row = e.VarListBox->topLevelItem(1);
      row->setSelected(true);
      e.VarListBox->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
      e.DeleteSelected();
      e.accept();
    });
    Dialogs.AnswerModal([](QDialog& q) { q.findChild<QPushButton*>("Answer0")->click(); });  // Yes
  };
  deleteIb(0);
  Viewer->EditChannelActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(Rec(0).AnList().Count(), 1);
  EXPECT_EQ(SignalOf(ib), nullptr);
  EXPECT_EQ(chart.Plots().Count(), plots);  // y's Ib still holds the plot
  deleteIb(1);
  Viewer->EditChannelActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(Rec(1).AnList().Count(), 1);
  EXPECT_EQ(chart.Plots().Count(), plots - 1);
  EXPECT_TRUE(Viewer->Modified());
  // Every channel left is still bound, the other recorder's too.
  EXPECT_NE(SignalOf(zIb), nullptr);
  for (int i = 0; i < 3; ++i) {
    for (TAnalogDescr* a : Rec(i).AnList()) EXPECT_NE(SignalOf(a), nullptr) << i << a->Name();
    for (TCyfrDescr* c : Rec(i).CyfList()) EXPECT_NE(SignalOf(c), nullptr) << i << c->Name();
  }
  // And it draws.
  Viewer->show();
  Viewer->Chart().DoRedraw();
  EXPECT_FALSE(Viewer->grab().toImage().isNull());
}

const TMathFunc* SelectMathFunc(TComtradeEditForm& Form, const std::string& Name) {
  for (int i = 0; i < Form.FuncListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = Form.FuncListView->topLevelItem(i);
    if (it->text(0).toStdString() == Name) {
      Form.FuncListView->clearSelection();
      it->setSelected(true);
      return reinterpret_cast<const TMathFunc*>(it->data(0, Qt::UserRole).value<quintptr>());
    }
  }
  return nullptr;
}

TEST_F(QvViewerTools, AMathFunctionAddsAChannelToTheChartAndSetsModified) {
  TMathEngine engine{CORVANTA_BIN_DIR};
  Viewer->MathEngine = &engine;
  LoadThree();
  const int plots = Viewer->Chart().Plots().Count();
  // Closed without a function: nothing changes.
  Dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  Viewer->MathActExecute();
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_FALSE(Viewer->Modified());
  Dialogs.AnswerModal([](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.FormActivate();
    ASSERT_NE(SelectMathFunc(e, "SUMA"), nullptr);
    std::vector<QComboBox*> boxes;
    for (QComboBox* b : e.InpSygBox->findChildren<QComboBox*>()) boxes.push_back(b);
    std::sort(boxes.begin(), boxes.end(),
              [](QComboBox* a, QComboBox* b) { return a->parentWidget()->y() < b->parentWidget()->y(); });
    ASSERT_GE(boxes.size(), 2u);
    boxes[0]->setCurrentIndex(0);
    boxes[1]->setCurrentIndex(1);
    e.GenerujAct->trigger();
    e.accept();
  });
  Dialogs.AnswerMessage(mrOk);
  Viewer->MathActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  ASSERT_EQ(Rec(0).AnList().Count(), 3);
  EXPECT_EQ(Viewer->Chart().Plots().Count(), plots + 1);
  EXPECT_NE(SignalOf(Rec(0).AnList().GetItem(2)), nullptr);
  EXPECT_TRUE(Viewer->Modified());
  EXPECT_EQ(Viewer->windowTitle().back(), '*');
}

// Closing a changed viewer asks: Yes saves every recording first; a save dialog cancelled
// keeps the window and the change; an unchanged viewer closes without a question.
TEST_F(QvViewerTools, ClosingAChangedViewerAsksAndYesSavesFirst) {
  TRecordingPlan x;
  x.Analog = {{"Ua"}};
  WriteRecording(X, x);
  ASSERT_TRUE(Viewer->OpenFile(X));
  Viewer->show();
  Viewer->Data().Modified = true;
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerModal([](QDialog& d) { d.reject(); });  // the save dialog
  EXPECT_FALSE(Viewer->close());
  EXPECT_TRUE(Viewer->Modified());
  ASSERT_EQ(Dialogs.Calls().size(), 2u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Rejestracja została zmieniona. Czy chcesz zapisać?");
  EXPECT_EQ(Dialogs.Calls()[0].Buttons, mbYesNoCancel);

  const std::string out = Dir / "saved.cfg";
  Dialogs.AnswerMessage(mrYes);
  AnswerSave(out, 1);
  EXPECT_TRUE(Viewer->close());
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(Viewer->Modified());
  Viewer->show();
  EXPECT_TRUE(Viewer->close());  // nothing changed since: no question
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(QvViewerTools, ResamplingRedrawsTheWholeRecording) {
  TRecordingPlan fast;
  fast.Analog = {{"Ua"}};
  fast.Samples = 400;
  fast.Rate = 4000;
  WriteRecording(X, fast);
  ASSERT_TRUE(Viewer->OpenFile(X));
  Dialogs.AnswerModal([](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.NewFreqEdit->setText("2000");
    EXPECT_TRUE(e.RunResample());
    e.accept();
  });
  Viewer->ReSampleActExecute();
  while (Dialogs.Pending()) Dialogs.MessageDlg("", "", mtInformation, mbOK);
  TPointSet& ps = *SignalOf(Viewer->Data().First()->AnList().GetItem(0))->GetPointSet(0);
  EXPECT_EQ(ps.Count, 200);
  EXPECT_NEAR(static_cast<double>(ps.Duration), 199 / 2000.0, 1e-9);
  EXPECT_TRUE(ps.Equidistant);
  EXPECT_TRUE(Viewer->Modified());
  double v = 0;
  TChartTime t = 0;
  EXPECT_TRUE(Viewer->Data().Binding().GetVal(ps, 199, v));
  EXPECT_TRUE(Viewer->Data().Binding().GetTime(ps, 199, t));
  EXPECT_FALSE(Viewer->Data().Binding().GetTime(ps, 200, t));
  // The chart spans the whole recording again.
  EXPECT_NEAR(static_cast<double>(Viewer->Chart().GetLengthSec()), 199 / 2000.0, 1e-6);
}

TEST_F(QvViewerTools, HarmonicItemsFollowTheMarkersAndHandTheWindowOver) {
  LoadThree();
  Viewer->harmFunPopupPopup();
  EXPECT_FALSE(Viewer->acMarker1Harm->isEnabled());
  EXPECT_FALSE(Viewer->acMarker2Harm->isEnabled());
  EXPECT_FALSE(Viewer->acMarkersBoundHarm->isEnabled());
  TVkChart& chart = Viewer->Chart();
  chart.Marker1()->SetTime(StartOf(0) + 0.025L / kDay);
  Viewer->harmFunPopupPopup();
  EXPECT_TRUE(Viewer->acMarker1Harm->isEnabled());
  EXPECT_FALSE(Viewer->acMarker2Harm->isEnabled());
  EXPECT_FALSE(Viewer->acMarkersBoundHarm->isEnabled());
  chart.Marker2()->SetTime(StartOf(0) + 0.045L / kDay);
  Viewer->harmFunPopupPopup();
  EXPECT_TRUE(Viewer->acMarker2Harm->isEnabled());
  EXPECT_TRUE(Viewer->acMarkersBoundHarm->isEnabled());

  double begin = -5, end = -5;
  TComtradeEditForm::TMode mode = TComtradeEditForm::mdSignals;
  auto look = [&](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    mode = e.Mode();
    begin = e.Comtrade()->ViewParam.Start();
    end = e.Comtrade()->ViewParam.Stop();
    d.reject();
  };
  Dialogs.AnswerModal(look);
  Viewer->acMarker1Harm->trigger();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(mode, TComtradeEditForm::mdHarmonics);
  const TMarker& m1 = *chart.Marker1();
  EXPECT_NEAR(begin, static_cast<double>((m1.GetWindowStart() - StartOf(0)) * kDay), 1e-6);
  EXPECT_NEAR(end, static_cast<double>((m1.GetWindowEnd() - StartOf(0)) * kDay), 1e-6);
  Dialogs.AnswerModal(look);
  Viewer->acMarkersBoundHarm->trigger();
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_NEAR(begin, 0.025, 1e-6);
  EXPECT_NEAR(end, 0.045, 1e-6);
}

// Steady signals, hidden when the recording opens, shown by the user in the chart's
// properties: the analysis between the markers takes them, as the chart shows them.
class QvViewerHarmonics : public QvViewerTools {
protected:
  void SetUp() override {
    TRecordingPlan plan;
    // 20 V peak with 20 % of the third and 10 % of the fifth harmonic: THD 22.36 %.
    plan.Analog = {{"Ua", 20000, 0, "V", true, 0.2, 0.1}, {"Ub", 10000, 0, "V", true}};
    plan.Digital = {{"Wyl"}};
    plan.Rate = 4000;
    plan.Samples = 800;
    WriteRecording(X, plan);
    ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
    ASSERT_TRUE(Dialogs.Done());
  }
  // Markers 40 ms apart inside the recording, and the analysis between them; Look sees
  // the editor's window.
  void AnalyseBetweenMarkers(const std::function<void(TComtradeEditForm&)>& Look) {
    Viewer->Chart().Marker1()->SetTime(StartOf(0) + 0.05L / kDay);
    Viewer->Chart().Marker2()->SetTime(StartOf(0) + 0.09L / kDay);
    Viewer->harmFunPopupPopup();
    ASSERT_TRUE(Viewer->acMarkersBoundHarm->isEnabled());
    Dialogs.AnswerModal([&](QDialog& d) {
      Look(dynamic_cast<TComtradeEditForm&>(d));
      d.reject();
    });
    Viewer->acMarkersBoundHarm->trigger();
  }
  // The table's cell of a row title in a column, as shown.
  static std::string Cell(const QTableWidget& Grid, const std::string& Row, int Column) {
    for (int r = 0; r < Grid.rowCount(); ++r)
      if (Grid.item(r, 0) && Grid.item(r, 0)->text().toStdString() == Row) {
        const QTableWidgetItem* item = Grid.item(r, Column);
        return item ? item->text().trimmed().toStdString() : "";
      }
    return "(no row " + Row + ")";
  }
};

TEST_F(QvViewerHarmonics, SignalsShownAfterOpeningAreAnalysed) {
  // Steady: hidden at opening; the user shows every trace in the chart's properties.
  TChartCore& chart = Viewer->Chart();
  ASSERT_FALSE(SignalOf(Rec(0).AnList().GetItem(0))->Plot->Visible());
  ASSERT_FALSE(Rec(0).AnList().GetItem(0)->Visible());
  Dialogs.AnswerModal([](QDialog& d) {
    auto& config = dynamic_cast<TfrmChartConfig&>(d);
    config.acShowAll->trigger();
    config.btnOKClick();
  });
  Viewer->Chart().FindAction("B_PROPERTY")->trigger();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  for (int p = 0; p < chart.Plots().Count(); ++p) EXPECT_TRUE(chart.Plots().GetPlot(p)->Visible()) << p;

  std::vector<std::string> names, thd, h3, h5, rms;
  std::string done;
  AnalyseBetweenMarkers([&](TComtradeEditForm& e) {
    const QTableWidget& grid = *e.HarmGrid;
    for (int c = 1; c < grid.columnCount(); ++c) {
      names.push_back(grid.item(0, c)->text().toStdString());
      rms.push_back(Cell(grid, "RMS", c));
      thd.push_back(Cell(grid, "THD", c));
      h3.push_back(Cell(grid, LocaleDecimals("h3 (150.0Hz)"), c));
      h5.push_back(Cell(grid, LocaleDecimals("h5 (250.0Hz)"), c));
    }
    // Computed again, the same signals: "Done" says there is a result.
    Dialogs.AnswerMessage(mrOk);
    e.ReSolveBtn->click();
    done = Dialogs.Calls().back().Text;
    EXPECT_EQ(e.HarmGrid->columnCount(), 3);
  });
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Ua", "Ub"}));
  // Ua: 20 V x sqrt(1.05) / sqrt(2) RMS, harmonics of 4 V and 2 V peak.
  // Shown in the user's number format.
  EXPECT_EQ(rms, (std::vector<std::string>{LocaleDecimals("14.49V"), LocaleDecimals("7.07V")}));
  EXPECT_EQ(thd, (std::vector<std::string>{LocaleDecimals("22.36%"), LocaleDecimals("0.00%")}));
  EXPECT_EQ(h3, (std::vector<std::string>{LocaleDecimals("2.83V"), ""}));
  EXPECT_EQ(h5, (std::vector<std::string>{LocaleDecimals("1.41V"), ""}));
  EXPECT_EQ(done, "Gotowe");
}

TEST_F(QvViewerHarmonics, AnAnalysisWithoutAVisibleSignalSaysSo) {
  // Nothing shown: no window with an empty table, no "Done"; the reason instead.
  Viewer->Chart().Marker1()->SetTime(StartOf(0) + 0.05L / kDay);
  Viewer->Chart().Marker2()->SetTime(StartOf(0) + 0.09L / kDay);
  Viewer->harmFunPopupPopup();
  const size_t asked = Dialogs.Calls().size();
  std::string said;
  try {
    Viewer->acMarkersBoundHarmExecute();
  } catch (const std::exception& e) {
    said = e.what();
  }
  EXPECT_EQ(said, "Brak widocznych sygnałów analogowych: nie ma czego analizować.");
  EXPECT_EQ(Dialogs.Calls().size(), asked);  // no window opened, no box
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(QvViewerTools, FaultLocationGetsTheRecordingAndItsFolder) {
  EXPECT_THROW(
      {
        try {
          Viewer->ExecFaultLoc();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Ranvel miejsca zwarcia: nie załadowano pliku Comtrade");
          throw;
        }
      },
      std::exception);
  LoadThree();
  Settings.FaultLoc.LocExeVisible = true;
  Settings.FaultLoc.Prefix = "P";
  TFaultLocCfg seen;
  Dialogs.AnswerModal([&](QDialog& d) {
    seen = dynamic_cast<TfrmFaultLoc&>(d).Settings();
    d.reject();
  });
  Viewer->Chart().OnExecFaultLoc()();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(seen.RecFileName, X);
  EXPECT_EQ(seen.IniFileName, Dir / "faultloc.ini");
  EXPECT_FALSE(seen.LocExeVisible);
  EXPECT_EQ(seen.Prefix, "");
}

TEST_F(QvViewerTools, PrintingWritesAPdfAndAnEmptyChartSaysSo) {
  Dialogs.AnswerMessage(mrOk);
  Viewer->acPrintExecute();
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Wykres jest pusty, brak danych do wydruku");
  LoadThree();
  const std::string pdf = Dir / "print.pdf";
  Viewer->Chart().Printer().setOutputFileName(QString::fromStdString(pdf));
  Viewer->show();
  Dialogs.AnswerModal([](QDialog& d) { d.accept(); });
  Viewer->acPrint->trigger();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(ReadText(pdf).rfind("%PDF", 0), 0u);
  fs::remove(pdf);
  Dialogs.AnswerModal([](QDialog& d) { d.accept(); });
  Viewer->PrintActExecute();
  EXPECT_TRUE(fs::exists(pdf));
}

// The set a device sent, as the program keeps it: U1, I1 and B1, its .inf with the
// recording's attributes and the device listing.
class QvViewerDeviceSet : public QvViewerTools {
protected:
  void SetUp() override {
    fs::create_directories(Dir / "dev");
    TRecordingPlan known;
    known.Analog = {{"U1"}, {"I1", 15000, 0, "A"}};
    known.Digital = {{"B1"}};
    WriteRecording(RecFile, known);
    std::ofstream(Dir / "dev/rec.inf", std::ios::binary)
        << "[Vorntek RecAttribs]\r\nTrigSrcDescr=U1>\r\nKomment=zwarcie\r\nID=5\r\nInterrupted=0\r\n"
           "ListedID=5\r\nListedRmtName=REC0005.CFG\r\nListedPcName=rec.cfg\r\n";
    for (const char* ext : {".cfg", ".dat", ".inf"}) Original.push_back(ReadText(Dir / ("dev/rec" + std::string(ext))));
    ASSERT_TRUE(Viewer->LoadFiles({RecFile}, false, -1));
    // The user hides U1.
    SignalOf(Viewer->Data().First()->AnList().GetItem(0))->Plot->SetVisible(false);
  }
  bool OriginalKept() {
    std::vector<std::string> now;
    for (const char* ext : {".cfg", ".dat", ".inf"}) now.push_back(ReadText(Dir / ("dev/rec" + std::string(ext))));
    return now == Original;
  }
  static std::string ListedOf(const std::string& Inf) {
    TMemIniFile ini;
    ini.SetText(ReadText(Inf));
    return ini.ReadString("Vorntek RecAttribs", "ListedID", "") + " " +
           ini.ReadString("Vorntek RecAttribs", "ListedRmtName", "") + " " +
           ini.ReadString("Vorntek RecAttribs", "ListedPcName", "") + " " +
           ini.ReadString("Vorntek RecAttribs", "Komment", "");
  }

  std::string RecFile = Dir / "dev/rec.cfg";
  std::vector<std::string> Original;
};

TEST_F(QvViewerDeviceSet, TheDefaultSaveIsACopyThatSaysWhatItLeavesOut) {
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
    EXPECT_EQ(s.FileName(), Dir / "dev/rec_1.cfg");
    EXPECT_TRUE(s.GetVisibleOnly());
    EXPECT_TRUE(s.LeftOutLabel->isVisible());
    EXPECT_EQ(s.LeftOutLabel->text().toStdString(), "Pominięte: U1");
    s.accept();
  });
  Viewer->SaveToFileActExecute();
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_TRUE(OriginalKept());
  TComtradeEx copy;
  copy.LoadFromFile(Dir / "dev/rec_1.cfg");
  ASSERT_EQ(copy.AnList().Count(), 1);
  EXPECT_EQ(copy.AnList().GetItem(0)->Name(), "I1");
  EXPECT_EQ(copy.CyfList().Count(), 1);
  EXPECT_EQ(copy.RecAttribs.ID, 5);
  EXPECT_EQ(ListedOf(Dir / "dev/rec_1.inf"), "5 REC0005.CFG rec.cfg zwarcie");
  // The next save proposes the next free name.
  Dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_EQ(dynamic_cast<TSaveComtradeDialog&>(d).FileName(), Dir / "dev/rec_2.cfg");
    d.reject();
  });
  EXPECT_EQ(Viewer->SaveRecording(0), 7);
}

TEST_F(QvViewerDeviceSet, ReplacingTheOriginalSaysWhatIsLostAndKeepsItsAttributes) {
  struct TCase {
    TModalResult Answer;
    bool Replaced;
  } cases[] = {{mrNo, false}, {mrYes, true}};
  for (const TCase& c : cases) {
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
      s.SetFileName(RecFile);
      s.accept();
      if (s.isVisible()) s.reject();  // No: the dialog stayed for another name
    });
    Dialogs.AnswerMessage(c.Answer);
    Viewer->SaveToFileActExecute();
    ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
    const auto& question = Dialogs.Calls().back();
    ASSERT_EQ(question.Kind, TScriptedDialogService::kMessage);
    EXPECT_EQ(question.Default, mrNo);
    EXPECT_EQ(question.Type, mtWarning);
    EXPECT_NE(question.Text.find("pobrana z urządzenia: jej oryginał zostanie utracony"), std::string::npos)
        << question.Text;
    EXPECT_NE(question.Text.find("Zapis pominie ukryte kanały: U1."), std::string::npos) << question.Text;
    EXPECT_EQ(OriginalKept(), !c.Replaced);
  }
  TComtradeEx back;
  back.LoadFromFile(RecFile);
  EXPECT_EQ(back.AnList().Count(), 1);
  EXPECT_EQ(ListedOf(Dir / "dev/rec.inf"), "5 REC0005.CFG rec.cfg zwarcie");
}

// A long save shows its progress over the viewer, which answers meanwhile, and stops at
// Cancel: as CSV, ASCII or BINARY it then leaves the files it was to replace as they were
// and nothing beside them, and says nothing. Not cancelled, it writes the whole file
// while its box goes forward.
TEST_F(QvViewerTools, ALongSaveShowsItsProgressAndACancelLeavesEveryFileAsItWas) {
  TRecordingPlan set;
  set.Analog = {{"U1"}, {"I1"}};
  set.Digital = {{"Wyl"}};
  set.Samples = 200000;
  WriteRecording(X, set);
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  const fs::path out = Dir / "out";
  fs::create_directories(out);
  struct TCase {
    const char* What;
    int Filter, Format;
    std::vector<std::string> Files;
  };
  const TCase cases[] = {
      {"CSV", 2, 0, {"rec.csv"}},
      {"ASCII", 1, 0, {"rec.cfg", "rec.dat", "rec.hdr", "rec.inf"}},
      {"BINARY", 1, 1, {"rec.cfg", "rec.dat", "rec.hdr", "rec.inf"}},
  };
  viewtest::TCancellingUser user;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(out);
    fs::create_directories(out);
    for (const std::string& f : c.Files) std::ofstream(out / f) << "kept " << f;
    const std::string name = out / c.Files[0];
    AnswerSave(name, c.Filter, [&](TSaveComtradeDialog& s) { s.DataFormatGroup->SetItemIndex(c.Format); });
    user.Watch(Viewer.get());
    EXPECT_EQ(Viewer->SaveRecording(0), 7);
    user.Stop();
    ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
    EXPECT_GT(user.ShownValue, 0);
    EXPECT_LT(user.ShownValue, 1000);
    EXPECT_EQ(user.Label, "Zapisywanie pliku " + name);
    EXPECT_EQ(user.CancelText, "Anuluj");
    EXPECT_EQ(Viewer->findChild<QProgressDialog*>("LoadProgress"), nullptr);
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(out)) there.insert(e.path().filename().string());
    EXPECT_EQ(there, std::set<std::string>(c.Files.begin(), c.Files.end()));
    for (const std::string& f : c.Files) EXPECT_EQ(ReadText(out / f), "kept " + f);
  }
  EXPECT_EQ(Dialogs.Calls().size(), 3u);  // the save dialogs: a cancel is not an error

  // Not cancelled: the whole export, while the box went forward.
  user.Cancels = false;
  const std::string whole = out / "whole.csv";
  AnswerSave(whole, 2);
  user.Watch(Viewer.get());
  EXPECT_EQ(Viewer->SaveRecording(0), 1);
  user.Stop();
  EXPECT_GT(user.Values.size(), 2u);
  EXPECT_TRUE(std::is_sorted(user.Values.begin(), user.Values.end()));
  EXPECT_EQ(Viewer->findChild<QProgressDialog*>("LoadProgress"), nullptr);
  EXPECT_TRUE(ReadText(whole) == Rec(0).CsvText(false, false, Rec(0).GetDataMode(), TCsvFormat{UserDecimalSeparator()}));
}

// An export answers the window's events from its first moment, long before its box
// would show; what the user does waits until the box is up.
TEST_F(QvViewerTools, AnExportLetsTheProgramAnswerFromItsFirstMoment) {
  viewtest::TBoxKeptAway noBox;
  TRecordingPlan set;
  set.Analog = {{"U1"}};
  set.Samples = 20000;
  WriteRecording(X, set);
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  const fs::path out = Dir / "first";
  fs::create_directories(out);
  const fs::path target = out / "rec.csv";
  AnswerSave(target, 2);
  // Taken while the export writes: something of it is there, not yet under its name.
  bool underWay = false, boxThen = false, taken = false;
  QTimer::singleShot(0, [&] {
    taken = true;
    underWay = !fs::exists(target) && !fs::is_empty(out);
    boxThen = Viewer->findChild<QProgressDialog*>("LoadProgress") != nullptr;
  });
  EXPECT_EQ(Viewer->SaveRecording(0), 1);
  ASSERT_TRUE(Dialogs.Done());
  EXPECT_TRUE(taken);
  EXPECT_TRUE(underWay);
  EXPECT_FALSE(boxThen);
  EXPECT_TRUE(fs::exists(target));
}

// A close of the viewer while it saves stops the save, as Cancel does, and the viewer
// stays; a close after it closes the viewer.
TEST_F(QvViewerTools, AClosedViewerStopsItsSaveAndStays) {
  TRecordingPlan set;
  set.Analog = {{"U1"}, {"I1"}};
  set.Samples = 200000;
  WriteRecording(X, set);
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  Viewer->show();
  const std::string csv = Dir / "closed.csv";
  AnswerSave(csv, 2);
  viewtest::TCancellingUser shows;  // the box at once, brought up to date at every piece
  shows.Cancels = false;
  shows.Watch(Viewer.get());
  bool closed = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!shows.Values.empty() && !closed) closed = true, Viewer->close();
  });
  closer.start(0);
  EXPECT_EQ(Viewer->SaveRecording(0), 7);
  closer.stop();
  shows.Stop();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Viewer->isVisible());
  for (const auto& e : fs::directory_iterator(Dir.Path))
    EXPECT_EQ(e.path().filename().string().find("closed"), std::string::npos) << e.path();
  EXPECT_TRUE(Viewer->close());
}

TEST_F(QvViewerTools, ASaveOnAFullDiskLeavesNoFileAndSaysWhy) {
  TRecordingPlan set;
  set.Analog = {{"U1"}, {"I1"}};
  set.Samples = 20000;
  WriteRecording(X, set);
  ASSERT_TRUE(Viewer->LoadFiles({X}, false, -1));
  fs::create_directories(Dir / "out");
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
    s.SetFileName(Dir / "out/out.cfg");
    s.accept();
  });
  Dialogs.AnswerMessage(mrOk);
  int result = 0;
  {
    FileSizeLimit disk(64 << 10);
    result = Viewer->SaveRecording(0);
  }
  EXPECT_EQ(result, 3);
  ASSERT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  EXPECT_EQ(Dialogs.Calls().back().Caption, "Wyjątek w trakcie zapisu do pliku:");
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
}

// The container folder of a recording exchanged for another user's link to a folder of
// the user's outside the tree: the save's lookups (a free copy name, whether the
// recording is a device's) neither list nor look into that folder.
TEST(RecordingSave, NothingIsLookedUpThroughAnotherUsersLink) {
  TempFolder base;
  const std::string fault = base / "team/Dev/FAULT";
  TPlantedLink link(base / "mine", fault, {"X.cfg", "X.INF", "X_1.CFG", "SPIS.XML"});
  if (!link.Planted) GTEST_SKIP() << "planting another user's link needs root";
  WriteFileSafely(base / "mine/X.inf", "[Vorntek RecAttribs]\nListedRmtName=R1\n");
  link.Watch.Events();
  EXPECT_EQ(CopyNameFor(fault + "/X.cfg"), fault + "/X_1.cfg");
  EXPECT_FALSE(IsDeviceRecording(fault + "/X.cfg"));
  EXPECT_EQ(link.Watch.Events(), 0);
}

}  // namespace
}  // namespace corvanta
