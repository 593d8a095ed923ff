// The older recording viewer: recordings written to disk and opened as a user would,
// the panel filled from them, the block taken into the view window, saving, printing,
// the editor's changes coming back, and the open failures.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QToolBar>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ComtrToWykr.h"
#include "ComtradeEditForm.h"
#include "ComtradeEditPanel.h"
#include "ComtradeFiles.h"
#include "LoadProgress.h"
#include "ModuleVersions.h"
#include "SaveComtradeDialog.h"
#include "ScriptedDialogService.h"
#include "ViewComtradeForm.h"
#include "ViewerTestSupport.h"
#include "Wykres.h"
#include "WykresModel.h"

using namespace corvanta;
using namespace corvanta::viewtest;

namespace {

// 3 analog channels (the first with ratio 110000/100 on the primary side) and 2 digital
// ones, 1000 samples at 1 kHz.
std::unique_ptr<TComtradeEx> ThreeAndTwo(double freq = 1000, std::vector<int32_t> counts = {1000}) {
  auto c = MakeRecording({{"U1", "V", 1, 0, 2, 0x0000FF}, {"U2", "A"}, {"U3", "kV"}}, freq, counts);
  TAnalogDescr* u1 = c->AnList().GetItem(0);
  u1->SetOpis("faza L1");
  u1->Primary = 110000;
  u1->Secondary = 100;
  u1->PS = svPrimary;
  AddDigital(*c, "D1", true);
  AddDigital(*c, "D2", false);
  c->FileParam.SetWzwTime(c->FileParam.StartPomTime() + 0.1 / 86400);
  c->ViewParam = TViewParam{};
  return c;
}

class ViewerForm : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Other suites of this program may have registered the formats already.
    if (!FindParser("COMTRADE") || !FindComtradeDataFileParser("BINARY")) InitComtradeSubsystem();
    InitComtradeEx();
  }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    form = new TViewComtradeForm;
    form->OnMsgOut = [this](const std::string& t) { messages.push_back(t); };
    form->Model().GraphCfg = [this] { return cfg; };
    form->resize(808, 579);
  }
  void TearDown() override { delete form.data(); }

  std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  // Writes c as a BINARY COMTRADE set and returns the .cfg name.
  std::string Write(TComtradeEx& c, const std::string& name) {
    const std::string file = Path(name);
    if (c.FileParam.WzwTime() < c.FileParam.StartPomTime()) c.FileParam.SetWzwTime(c.FileParam.StartPomTime());
    c.SaveToFile(file, false, fmBINARY, false, false);
    return file;
  }
  TWykresModel& W() { return form->Wykres1->Model(); }
  std::string Said() const {
    std::string all;
    for (const std::string& m : messages) all += m + "|";
    return all;
  }
  bool Said(const std::string& part) const {
    for (const std::string& m : messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  // Shown and active, so that its shortcuts work.
  void Show() {
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  QImage Grab() {
    Show();
    return form->Wykres1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  QTemporaryDir dir;
  TScriptedDialogService dialogs;
  TScopedDialogService use{dialogs};
  QPointer<TViewComtradeForm> form;
  // The file's own visibility unless a test asks for the automatic one.
  TWykresGraphCfg cfg{.ShowAnalog = false, .ShowDigit = false};
  std::vector<std::string> messages;
};

}  // namespace

TEST_F(ViewerForm, FillsOneBandPerChannel) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "rec.cfg")));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(form->windowTitle().toStdString(), Path("rec.cfg"));
  EXPECT_EQ(form->GetFileName(), Path("rec.cfg"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(W().Panels[i].NrKan, i);
  EXPECT_EQ(W().Panels[0].Name, "U1:faza L1");
  EXPECT_EQ(W().Panels[3].Name, "D1:");
  EXPECT_EQ(W().Panels[0].State, 3);  // shown and active
  for (int i = 1; i < 5; ++i) EXPECT_EQ(W().Panels[i].State, 2) << i;
  for (int i = 5; i < TWykresModel::kPanels; ++i) ASSERT_EQ(W().Panels[i].State, 0) << i;
  // A channel hidden later is a hidden band after the next refill.
  form->Recording().AnList().GetItem(2)->SetVisible(false);
  form->RefreshView();
  EXPECT_EQ(W().Panels[2].State, 1);
  // The automatic visibility of the chart settings shows only what changes: the steady
  // sines and the digital channel that never changes are hidden bands.
  cfg.ShowAnalog = cfg.ShowDigit = true;
  ASSERT_TRUE(form->OpenFile(Path("rec.cfg")));
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(W().Panels[i].State, 1) << i;
  EXPECT_EQ(W().Panels[3].State, 3);
  EXPECT_EQ(W().Panels[3].Max, 1.2);
  EXPECT_EQ(W().Panels[3].Min, -0.2);
  EXPECT_EQ(W().Panels[0].Units, "V");
  EXPECT_DOUBLE_EQ(W().SamplePeriod, 1.0);
  EXPECT_EQ(W().ProbCnt, 1000);
  EXPECT_NEAR(W().TrigOffset, 100, 1e-3);
  ASSERT_GE(W().TitleLines.size(), 2u);
  EXPECT_EQ(W().TitleLines[0], "Stacja   REJ1");
  EXPECT_EQ(W().TitleLines[1], "WzwTime=2026.12.12 12:00:00.100");
  // Samples through the converter: analog values, digital states, nothing beyond.
  double v = -1;
  EXPECT_TRUE(W().OnGetVal(3, 3, 999, v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(W().OnGetVal(3, 3, 0, v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(W().OnGetVal(0, 0, 5, v));
  EXPECT_NEAR(v, std::sin(2 * M_PI * 50 * 0.005), 1e-3);
  EXPECT_FALSE(W().OnGetVal(5, 5, 0, v));
  EXPECT_FALSE(W().OnGetVal(0, 0, 1000, v));
}

TEST_F(ViewerForm, MultiplierShownOnlyForPrimaryRatio) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "p.cfg")));
  auto has = [&](int band, const std::string& line) {
    auto lines = W().PanelInfoLines(band, false);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(0, "M=1100.00"));
  EXPECT_EQ(W().Panels[1].M, 1);
  c->AnList().GetItem(0)->PS = svSecoundary;
  ASSERT_TRUE(form->OpenFile(Write(*c, "s.cfg")));
  EXPECT_EQ(W().Panels[0].M, 1);
  EXPECT_FALSE(has(0, "M=1100.00"));
}

TEST_F(ViewerForm, NoSamplesOpensToTheEmptyPicture) {
  const std::string file = Path("empty.cfg");
  std::ofstream(file) << "Stacja,REJ1,1999\r\n2,1A,1D\r\n1,U1,,,V,0.001,0,0,-32767,32767,1,1,P\r\n"
                         "1,D1,,,0\r\n50\r\n1\r\n1000,0\r\n12/12/2026,12:00:00.000000\r\n"
                         "12/12/2026,12:00:00.000000\r\nASCII\r\n1\r\n";
  std::ofstream(Path("empty.dat"));
  ASSERT_TRUE(form->OpenFile(file)) << Said();
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(W().ProbCnt, 0);
  EXPECT_FALSE(W().HasPanels);
  QImage img = Grab();
  const TWRect& a = W().PanelArea;
  // The empty picture: a crossed rectangle in the middle of a white area.
  const int cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
  int black = 0;
  for (int d = -2; d <= 2; ++d)
    for (int e = -2; e <= 2; ++e) black += (img.pixel(cx + d, cy + e) & 0xFFFFFF) == 0;
  EXPECT_GT(black, 0);
  EXPECT_EQ(img.pixel(a.Left + 5, a.Top + 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_FALSE(form->Wykres1->SetTimeZoom(50, 0));
}

TEST_F(ViewerForm, TwoRatesWarnThenShow) {
  auto c = ThreeAndTwo(1000, {500, 500});
  const std::string file = Write(*c, "two.cfg");
  dialogs.AnswerMessage(mrOk);
  ASSERT_TRUE(form->OpenFile(file));
  ASSERT_TRUE(dialogs.Done());
  const auto& call = dialogs.Calls().at(0);
  EXPECT_EQ(call.Caption, file);
  EXPECT_EQ(call.Type, mtError);
  EXPECT_EQ(call.Text,
            "Otwierany plik zawiera dane,które nie mają jednorodnej podstawy czasu.\n"
            "Dane nie zostaną prawidłowo pokazane !\nDo prezentacji tych danych użyj Duzezi2");
  // Drawn on the mean period: 1000 samples in 1.5 s.
  EXPECT_EQ(W().ProbCnt, 1000);
  EXPECT_NEAR(W().SamplePeriod, 1.5, 1e-3);
  EXPECT_TRUE(W().HasPanels);
}

TEST_F(ViewerForm, UnknownFileClosesTheViewer) {
  const std::string file = Path("junk.xyz");
  std::ofstream(file) << "nothing a reader knows\n";
  form->show();
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->OpenFileAs(file, 0));
  ASSERT_TRUE(dialogs.Done());
  EXPECT_EQ(dialogs.Calls().at(0).Caption, file);
  // The box says why, not only the pane.
  const std::string text = dialogs.Calls().at(0).Text;
  EXPECT_EQ(text.rfind("Błąd podczas otwierania pliku: " + file + "\nZakładany typ pliku: COMTRADE\nBłąd w ", 0), 0u)
      << text;
  EXPECT_NE(text.find("linii pliku .cfg"), std::string::npos) << text;
  // Once, though the format named first is asked again among the others; the
  // conclusion last.
  EXPECT_EQ(text.find("linii pliku .cfg", text.find("linii pliku .cfg") + 1), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nNierozpoznany format pliku: " + file)) << text;
  EXPECT_FALSE(form->isVisible());
  // Deleted by the event loop, not under the caller.
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }));
  EXPECT_TRUE(Said("Nierozpoznany format pliku"));
}

TEST_F(ViewerForm, NoFormatNamedWithoutARegisteredIndex) {
  const std::string file = Path("junk2.xyz");
  std::ofstream(file) << "x\n";
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->OpenFileAs(file, -1));
  const std::string text = dialogs.Calls().at(0).Text;
  EXPECT_EQ(text.rfind("Błąd podczas otwierania pliku: " + file + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("Nierozpoznany format pliku"), std::string::npos) << text;
}

TEST_F(ViewerForm, BrokenDataFileKeepsTheViewerOpen) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "good.cfg")));
  form->show();
  // A text data file cut in the middle of a line: the reader's error with "\e\n".
  c->SaveToFile(Path("cut.cfg"), false, fmASCII, false, false);
  std::filesystem::resize_file(Path("cut.dat"), 101);
  messages.clear();
  EXPECT_FALSE(form->OpenFile(Path("cut.cfg")));
  EXPECT_TRUE(dialogs.Done());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Błąd w linii 4 pliku danych: Brak pola\\e\\n");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  // What was shown before stays: the failed file never replaced it.
  EXPECT_TRUE(W().HasPanels);
  EXPECT_EQ(form->GetFileName(), Path("good.cfg"));
  // A binary data file cut short opens with its missing samples marked, said as a warning
  // that ends its own line.
  Write(*c, "short.cfg");
  std::filesystem::resize_file(Path("short.dat"), 100);
  messages.clear();
  EXPECT_TRUE(form->OpenFile(Path("short.cfg")));
  EXPECT_EQ(messages.back(),
            "Plik danych jest krótszy niż podaje plik cfg: brak 994 z 1000 próbek (oznaczone jako brakujące)\\w\\n");
}

// The information column holds the multiplier and the block's statistics whole, left
// of the value labels: nothing cut, nothing drawn over.
TEST_F(ViewerForm, InformationColumnHoldsItsTextsWhole) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "info.cfg")));
  Show();
  const TWRect& plot = W().Panels[0].PlotRect;
  form->Wykres1->SelectBlock(plot.Left + 10, plot.Left + (plot.Right - plot.Left) / 2);
  ASSERT_TRUE(W().Block.Valid);
  const QImage img = Grab();
  if (const char* d = std::getenv("VIEWERS_PNG_DIR")) img.save(QString(d) + "/older-viewer-info.png");
  const QFontMetrics fm(form->Wykres1->font());
  QFont boldFont = form->Wykres1->font();
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  for (int band : {0, 1, 2}) {
    const TWykresPanel& p = W().Panels[band];
    const int width = p.InfoRect.Right - p.InfoRect.Left;
    const std::vector<std::string> lines = W().PanelInfoLines(band, false);
    ASSERT_FALSE(lines.empty());
    int widestLine = 0;
    for (const std::string& l : lines) widestLine = std::max(widestLine, fm.horizontalAdvance(QString::fromStdString(l)));
    EXPECT_LE(3 + widestLine, width * 2 / 3) << "band " << band << ": a line is cut";
    double lo = 0, hi = 0;
    W().VisibleRange(band, lo, hi);
    const double mag = std::max(std::fabs(lo), std::fabs(hi));
    int widestLabel = 0;
    for (double pos : p.ValGrid) {
      const double v = p.Min + (p.Max - p.Min) * pos / 100;
      widestLabel = std::max(widestLabel, bold.horizontalAdvance(QString::fromStdString(FormatSIValue("", mag, v))));
    }
    EXPECT_LT(3 + widestLine, width - 3 - widestLabel) << "band " << band << ": a label is drawn over a line";
  }
  const std::vector<std::string> lines = W().PanelInfoLines(0, false);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "M=1100.00"), lines.end());
}

TEST_F(ViewerForm, BlockBecomesTheViewWindowAndTheSavedSlice) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "blk.cfg")));
  EXPECT_FALSE(form->Recording().ViewParam.IsSet());
  W().OnSetPomiarBlok(200, 400);
  EXPECT_DOUBLE_EQ(form->Recording().ViewParam.Start(), 0.2);
  EXPECT_DOUBLE_EQ(form->Recording().ViewParam.Stop(), 0.4);
  // Clearing the block on the panel keeps the view window.
  form->Wykres1->ClearBlock();
  EXPECT_TRUE(form->Recording().ViewParam.IsSet());

  const std::string out = Path("slice");
  dialogs.AnswerModal([&](QDialog& d) {
    auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
    EXPECT_TRUE(s.GetSelectedOnly());
    EXPECT_TRUE(s.SelectedOnlyBox->isEnabled());
    EXPECT_FALSE(s.GetVisibleOnly());  // every channel shown
    EXPECT_FALSE(s.VisibleOnlyBox->isEnabled());
    EXPECT_EQ(s.FileName(), Path("blk_1.cfg"));  // never the recording's own name
    s.SetFileName(out);
    s.accept();
  });
  form->SaveToFileAct->trigger();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  TComtradeEx back;
  int fmt = -1;
  ASSERT_TRUE(back.LoadFromFileAuto(out + ".cfg", fmt));
  EXPECT_NEAR(back.GetProbCnt(), 201, 1);
}

TEST_F(ViewerForm, SavesHiddenChannelsOutAsCsv) {
  auto c = ThreeAndTwo();
  c->AnList().GetItem(1)->SetVisible(false);
  cfg.ShowAnalog = false;  // keep the file's own visibility
  cfg.ShowDigit = false;
  ASSERT_TRUE(form->OpenFile(Write(*c, "vis.cfg")));
  form->Recording().AnList().GetItem(1)->SetVisible(false);
  dialogs.AnswerModal([&](QDialog& d) {
    auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
    EXPECT_TRUE(s.GetVisibleOnly());
    EXPECT_TRUE(s.VisibleOnlyBox->isEnabled());
    EXPECT_FALSE(s.GetSelectedOnly());
    EXPECT_FALSE(s.SelectedOnlyBox->isEnabled());
    s.SetFileName(Path("table"));
    s.SetFilterIndex(sfCsv);
    s.accept();
  });
  form->SaveToFileAct->trigger();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  std::ifstream in(Path("table.csv"));
  std::string header;
  std::getline(in, header);
  EXPECT_NE(header.find("U1"), std::string::npos) << header;
  EXPECT_EQ(header.find("U2"), std::string::npos) << header;
}

// CSV cells take the user's decimal separator, as the recording viewer's do; a save
// that fails says so under the file chosen, and the file saved before stays.
TEST_F(ViewerForm, CsvTakesTheUsersSeparatorAndAFailedSaveSaysIt) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "sep.cfg")));
  auto saveAs = [&](const std::string& name, bool fails) {
    dialogs.AnswerModal([&](QDialog& d) {
      auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
      s.SetFileName(name);
      s.SetFilterIndex(sfCsv);
      s.accept();
    });
    if (fails) dialogs.AnswerMessage(mrOk);
    form->SaveToFileAct->trigger();
  };
  saveAs(Path("comma"), false);
  QLocale::setDefault(before);
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  std::ifstream in(Path("comma.csv"));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  // The time of day keeps its own "." before the milliseconds.
  EXPECT_EQ(last.rfind("1000;999,00;12:00:00.999;-0,309", 0), 0u) << last;
  EXPECT_EQ(last.find('.', last.find(".999") + 1), std::string::npos) << last;

  std::ofstream(Path("plain")) << "a file, not a folder";
  saveAs(Path("plain/t"), true);
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  const auto& box = dialogs.Calls().back();
  EXPECT_EQ(box.Kind, TScriptedDialogService::kMessage);
  EXPECT_EQ(box.Text.rfind(Path("plain/t.csv") + "\n", 0), 0u) << box.Text;
  EXPECT_EQ(box.Text.find(".tmp"), std::string::npos) << box.Text;
}

TEST_F(ViewerForm, ChartSettingsReachThePanel) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "g.cfg")));
  EXPECT_TRUE(W().ShowPoints);
  EXPECT_TRUE(W().flWyrownOkres);
  EXPECT_EQ(W().DrawMode, dmCROSS);
  cfg.ShowPoint = false;
  cfg.EquFragment = false;
  cfg.EquLength = 1000.0 / 60;
  cfg.ConnectByLine = false;
  form->ApplyGraphCfg();
  EXPECT_FALSE(W().ShowPoints);
  EXPECT_FALSE(W().flWyrownOkres);
  EXPECT_DOUBLE_EQ(W().WyrownOkres, 1000.0 / 60);
  EXPECT_EQ(W().DrawMode, dmSTAIRS);
}

TEST_F(ViewerForm, ColourCycleAndZoomButtons) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "z.cfg")));
  form->show();
  for (TColorMode m : {pmdHalfColor, pmdMono, pmdFullColor}) {
    QTest::mouseClick(form->SwColorBtn, Qt::LeftButton);
    EXPECT_EQ(W().ColorMode, m);
  }
  QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(W().TimeWidth, 50);
  EXPECT_DOUBLE_EQ(W().TimeStart, 25);
  QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(W().TimeWidth, 25);
  EXPECT_DOUBLE_EQ(W().TimeStart, 37.5);
  QTest::mouseClick(form->ToolButton2, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(W().TimeWidth, 50);
  EXPECT_DOUBLE_EQ(W().TimeStart, 31.25);
  QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(W().TimeWidth, 100);
  EXPECT_DOUBLE_EQ(W().TimeStart, 0);
}

TEST_F(ViewerForm, TextsAndSettingsActions) {
  EXPECT_EQ(form->SaveToFileAct->text().toStdString(), "Zapisz");
  EXPECT_EQ(form->EditCannelAct->text().toStdString(), "Edycja kanałów");
  EXPECT_EQ(form->OpenAct->toolTip().toStdString(), "Otwórz");
  EXPECT_EQ(form->WykresItem->title().toStdString(), "Wykres");
  EXPECT_EQ(form->EditCannelAct->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(form->MathAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_EQ(form->WykresItem->actions().size(), 6);
  // Many viewers, one version line.
  TViewComtradeForm another;
  std::vector<std::string> versions;
  GetModuleVersions(versions);
  EXPECT_EQ(std::count_if(versions.begin(), versions.end(),
                          [](const std::string& v) { return v.find("older recording viewer") != std::string::npos; }),
            1);
  // Nothing loaded: no display settings to save.
  EXPECT_FALSE(form->SaveSettAct->isEnabled());
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "inf.cfg")));
  EXPECT_TRUE(form->SaveSettAct->isEnabled());
  EXPECT_TRUE(form->SaveDefaultSettAct->isEnabled());
  form->SaveSettAct->trigger();
  EXPECT_TRUE(std::filesystem::exists(Path("inf.inf")));
  form->SaveDefaultSettAct->trigger();
  EXPECT_TRUE(std::filesystem::exists(Path("Default.inf")));
}

TEST_F(ViewerForm, OpenDialogReplacesTheRecording) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "a.cfg")));
  auto one = MakeRecording({{"X"}}, 2000, {300});
  const std::string second = Write(*one, "b.cfg");
  dialogs.AnswerOpen({second}, 1);
  form->OpenAct->trigger();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(dialogs.Calls()[0].Value, Path("a.cfg"));
  EXPECT_EQ(dialogs.Calls()[0].FilterIndex, 1);  // the last format + 1
  EXPECT_EQ(form->GetFileName(), second);
  EXPECT_EQ(W().ProbCnt, 300);
  EXPECT_EQ(W().Panels[0].State, 3);
  EXPECT_EQ(W().Panels[1].State, 0);
}

TEST_F(ViewerForm, EditorChangesRefillThePanel) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "ed.cfg")));
  ASSERT_EQ(W().Panels[1].State, 2);
  Show();
  dialogs.AnswerModal([&](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.VarListBox->clearSelection();
    e.VarListBox->topLevelItem(1)->setSelected(true);
    e.VarListBox->setCurrentItem(e.VarListBox->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    e.ShowSelected(false);
    d.accept();
  });
  QTest::keyClick(form->Wykres1, Qt::Key_F4);
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(W().Panels[1].State, 1);

  dialogs.AnswerModal([&](QDialog& d) {
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.NewFreqEdit->setText("500");
    EXPECT_TRUE(e.RunResample());
    d.reject();
  });
  form->ReSampleAct->trigger();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(W().ProbCnt, 500);
  EXPECT_DOUBLE_EQ(W().SamplePeriod, 2);
}

TEST_F(ViewerForm, PrintsOneLandscapePage) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "pr.cfg")));
  Show();
  const QString pdf = dir.filePath("print.pdf");
  dialogs.AnswerModal([&](QDialog& d) {
    auto& p = dynamic_cast<QPrintDialog&>(d);
    p.printer()->setOutputFormat(QPrinter::PdfFormat);
    p.printer()->setOutputFileName(pdf);
    d.done(QDialog::Accepted);  // accept() would take the dialog's own fields
  });
  QTest::keyClick(form->Wykres1, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
  // A cancelled printer dialog prints nothing.
  QFile::remove(pdf);
  dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  form->PrintAct->trigger();
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ViewerForm, BandsBeyondTwoHundredAreReported) {
  std::vector<TSine> many(203, TSine{"A"});
  auto c = MakeRecording(many, 1000, {100});
  ASSERT_TRUE(form->OpenFile(Write(*c, "many.cfg"))) << Said();
  EXPECT_EQ(W().Panels[199].NrKan, 199);
  EXPECT_TRUE(Said("nie pokazane: 3\\w\\n"));
  // Once: a change the recording announces refills without saying it again.
  messages.clear();
  form->Recording().DoDrawComtrade();
  EXPECT_FALSE(Said("nie pokazane"));
}

// Dark red text pixels inside r.
int NotePixels(const QImage& img, const TWRect& r) {
  int n = 0;
  for (int y = std::max(0, r.Top); y < std::min(img.height(), r.Bottom); ++y)
    for (int x = std::max(0, r.Left); x < std::min(img.width(), r.Right); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.red() > 90 && c.red() < 200 && c.green() < 60 && c.blue() < 60;
    }
  return n;
}

TEST_F(ViewerForm, HiddenChannelsAreAnnouncedAsTheChartDoes) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "all.cfg")));
  EXPECT_EQ(W().HiddenPanelsText(), "");
  const QImage shown = Grab();
  EXPECT_EQ(NotePixels(shown, W().TitleBox), 0);
  // The automatic visibility hides the digital channel that never changes.
  cfg.ShowDigit = true;
  ASSERT_TRUE(form->OpenFile(Write(*c, "auto.cfg")));
  ASSERT_EQ(W().Panels[4].State, 1);
  EXPECT_EQ(W().HiddenPanelsText(), "Ukryte przebiegi: 1 z 5 (Właściwości -> Pokaż wszystkie)");
  form->resize(1300, 579);
  QImage img = Grab();
  if (const char* d = std::getenv("VIEWERS_PNG_DIR")) img.save(QString(d) + "/older-viewer-hidden.png");
  const TWRect& t = W().TitleBox;
  // Right of the centred title, in the title box's first row.
  EXPECT_GT(NotePixels(img, {t.Left + t.Width() / 2, t.Top, t.Right, t.Top + t.Height() / 2 + 2}), 20);
  EXPECT_EQ(NotePixels(img, {t.Left, t.Top, t.Left + t.Width() / 3, t.Bottom}), 0);
  // Hiding one more with Delete counts it.
  W().SetActivPanel(0);
  form->Wykres1->setFocus();
  QTest::keyClick(form->Wykres1, Qt::Key_Delete);
  EXPECT_EQ(W().HiddenPanelsText(), "Ukryte przebiegi: 2 z 5 (Właściwości -> Pokaż wszystkie)");
  // The recording keeps it: the editor and the analyses see the channel hidden.
  EXPECT_FALSE(form->Recording().AnList().GetItem(0)->Visible());
  EXPECT_EQ(form->Recording().GetAnList().GetVisibleCount(), c->AnList().Count() - 1);
  // A narrow window shortens the note rather than writing over the title.
  form->resize(500, 579);
  img = Grab();
  const TWRect& n = W().TitleBox;
  EXPECT_EQ(NotePixels(img, {n.Left, n.Top, n.Left + n.Width() / 3, n.Bottom}), 0);
}

TEST_F(ViewerForm, RenderedRecording) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "look.cfg")));
  QImage img = Grab();
  if (const char* d = std::getenv("VIEWERS_PNG_DIR")) {
    img.save(QString(d) + "/older-viewer.png");
    form->grab().save(QString(d) + "/older-viewer-window.png");
  }
  // Band 0 holds its pen colour (red) somewhere in its plot.
  const TWRect& r = W().Panels[0].PlotRect;
  int red = 0;
  for (int y = r.Top; y < r.Bottom; ++y) red += (img.pixel((r.Left + r.Right) / 2, y) & 0xFFFFFF) == 0xFF0000;
  EXPECT_GT(red, 0);
}

TEST_F(ViewerForm, EachEditorActionOpensItsMode) {
  auto c = ThreeAndTwo();
  ASSERT_TRUE(form->OpenFile(Write(*c, "modes.cfg")));
  // Harmonics are computed over the view window, which here only a block sets: without one
  // the editor's error goes to the application before any window opens.
  EXPECT_THROW(form->HarmonActExecute(), std::exception);
  EXPECT_TRUE(dialogs.Calls().empty());
  W().OnSetPomiarBlok(200, 400);
  const std::pair<QAction*, TComtradeEditForm::TMode> cases[] = {{form->EditCannelAct, TComtradeEditForm::mdSignals},
                                                                 {form->MathAct, TComtradeEditForm::mdMath},
                                                                 {form->HarmonAct, TComtradeEditForm::mdHarmonics},
                                                                 {form->ReSampleAct, TComtradeEditForm::mdResample}};
  for (const auto& [action, mode] : cases) {
    TComtradeEditForm::TMode shown = TComtradeEditForm::TMode(-1);
    TComtradeEx* edited = nullptr;
    dialogs.AnswerModal([&](QDialog& d) {
      auto& e = dynamic_cast<TComtradeEditForm&>(d);
      shown = e.Mode();
      edited = e.Comtrade();
      d.reject();
    });
    action->trigger();
    ASSERT_TRUE(dialogs.Done()) << action->objectName().toStdString();
    EXPECT_EQ(shown, mode) << action->objectName().toStdString();
    EXPECT_EQ(edited, &form->Recording());
  }
}

// A load that takes more than a moment shows the file, how far it is and Cancel over the
// viewer; cancelled, the viewer shows what it showed, with no box and no pane line, and a
// viewer that showed nothing yet goes.
TEST_F(ViewerForm, ALongLoadShowsProgressAndCancelLeavesTheViewerAsItWas) {
  auto c = ThreeAndTwo();
  const std::string shown = Write(*c, "shown.cfg");
  ASSERT_TRUE(form->OpenFile(shown));
  Show();
  const int states[2] = {W().Panels[0].State, W().Panels[1].State};
  const QString title = form->windowTitle();
  const std::string large = Path("large.cfg");
  WriteLargeSet(large, 2'000'000);  // 24 MB: several pieces of the reader
  // The user waits until part of the file is read, reads the box and cancels.
  viewtest::TCancellingUser user;
  user.Watch(form);
  messages.clear();
  EXPECT_FALSE(form->OpenFile(large));
  user.Stop();
  EXPECT_GT(user.ShownValue, 0);
  EXPECT_LT(user.ShownValue, 1000);
  EXPECT_EQ(user.Label, "Wczytywanie pliku " + large);
  EXPECT_EQ(user.CancelText, "Anuluj");
  EXPECT_EQ(form->findChild<QProgressDialog*>("LoadProgress"), nullptr);
  EXPECT_EQ(form->GetFileName(), shown);
  EXPECT_EQ(form->windowTitle(), title);
  EXPECT_EQ(W().ProbCnt, 1000);
  EXPECT_TRUE(W().HasPanels);
  EXPECT_EQ(W().Panels[0].State, states[0]);
  EXPECT_EQ(W().Panels[1].State, states[1]);
  EXPECT_TRUE(dialogs.Calls().empty());  // a cancel is not an error
  for (const std::string& m : messages) EXPECT_EQ(m.find("\\e"), std::string::npos) << m;
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());

  // Not cancelled, it loads as any load.
  ASSERT_TRUE(form->OpenFile(large));
  EXPECT_EQ(form->GetFileName(), large);
  EXPECT_EQ(form->Recording().GetProbCnt(), 2'000'000);

  // A viewer opened for the load alone goes with it.
  QPointer<TViewComtradeForm> fresh = new TViewComtradeForm;
  fresh->setAttribute(Qt::WA_DeleteOnClose);
  fresh->show();
  user.Watch(fresh);
  EXPECT_FALSE(fresh->OpenFile(large));
  user.Stop();
  EXPECT_GT(user.ShownValue, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.isNull(); }));
}

// A long export shows its progress over the viewer and stops at Cancel, leaving the file
// it was to replace as it was and nothing beside it, without a word; not cancelled, it
// writes the whole file while its box goes forward.
TEST_F(ViewerForm, ALongExportShowsProgressAndCancelLeavesTheOldFile) {
  auto c = ThreeAndTwo(1000, {100000});
  ASSERT_TRUE(form->OpenFile(Write(*c, "long.cfg")));
  Show();
  const std::string csv = Path("table.csv");
  std::ofstream(csv) << "kept";
  auto saveAs = [&] {
    dialogs.AnswerModal([&](QDialog& d) {
      auto& s = dynamic_cast<TSaveComtradeDialog&>(d);
      s.SetFileName(Path("table"));
      s.SetFilterIndex(sfCsv);
      s.SetOverwritePrompt(false);
      s.accept();
    });
    form->SaveToFileAct->trigger();
  };
  viewtest::TCancellingUser user;
  user.Watch(form);
  saveAs();
  user.Stop();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(dialogs.Calls().size(), 1u);  // a cancel is not an error
  EXPECT_GT(user.ShownValue, 0);
  EXPECT_LT(user.ShownValue, 1000);
  EXPECT_EQ(user.Label, "Zapisywanie pliku " + csv);
  EXPECT_EQ(form->findChild<QProgressDialog*>("LoadProgress"), nullptr);
  std::ifstream kept(csv);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
    EXPECT_TRUE(!name.startsWith("table") || name == "table.csv") << name.toStdString();

  user.Cancels = false;
  user.Watch(form);
  saveAs();
  user.Stop();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_GT(user.Values.size(), 2u);
  EXPECT_TRUE(std::is_sorted(user.Values.begin(), user.Values.end()));
  std::ifstream in(csv);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 100005);
}
