// The program settings dialog: the values it moves both ways, the number format of
// the user's locale, validation that changes nothing, Apply, and the check boxes that
// enable their edits.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "DeviceTestSupport.h"
#include "DevTreeView.h"
#include "GuiConvert.h"
#include "GuiImages.h"
#include "Language.h"
#include "Main.h"
#include "ProgCfg.h"
#include "ScriptedDialogService.h"
#include "TreeAct.h"
#include "UstProg.h"
#include "VkChart.h"
#include "dlgCRV3.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Restores the default locale however the test ends.
class TScopedLocale {
public:
  // FOld is a member, so it is built before this body runs and still sees the previous default.
  explicit TScopedLocale(const char* Name) { QLocale::setDefault(QLocale(QString::fromLatin1(Name))); }
  ~TScopedLocale() { QLocale::setDefault(FOld); }

private:
  // A default-constructed QLocale copies the default in force at that moment, so nested scopes
  // unwind in order: a test's pl_PL gives way to the fixture's C again.
  QLocale FOld;
};

// A child that keeps the numbers of the messages posted to it.
class TSettingsRecordingChild : public TSmartMDIChildForm {
public:
  // Kept in order of arrival, so a test can compare the whole sequence and not just check that a
  // message came.
  std::vector<uint32_t> Received;
  bool FontCarried = false;

protected:
  // Notes the message first and then hands it to the base class, so the child still reacts to it
  // as an ordinary window would.
  void WndProc(TGuiMessage& Message) override {
    Received.push_back(Message.Msg);
    // Stays true once one message has carried a font object; later messages without one do not
    // clear it.
    if (Message.ObjectAs<TAppFontPtr>()) FontCarried = true;
    TSmartMDIChildForm::WndProc(Message);
  }
};

class UstProgTest : public ::testing::Test {
protected:
  // ProgCfg() is one object shared by the whole process, so it is set back to its defaults here
  // and again in TearDown; otherwise one test's settings would reach the next.
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitUstProg();
    ProgCfg() = TProgCfg();
    fs::create_directories(Home.Path + "/Vorntek");
  }
  void TearDown() override { ProgCfg() = TProgCfg(); }

  TempConfigHome Home;
  TScopedDictionary FDict;
  // The base locale for tests that set none of their own, so "2.5" parses the same whatever the
  // machine's locale is.
  TScopedLocale FLocale{"C"};
};

// Settings for the round trip through the dialog. The fractions 2.5, 0.25 and 3.75 matter: they
// have to pass through edit texts whose decimal separator depends on the locale, which whole
// numbers would not show.
TProgCfg Changed(const std::string& WorkDir) {
  TProgCfg cfg;
  cfg.SysTray = true;
  cfg.DeviceMonitor = false;
  cfg.ShowStatusBar = false;
  cfg.ScanFlag = true;
  cfg.ScanTime = 2.5;
  cfg.MeasureTime = 0.25;
  cfg.ShowEventCnt = 77;
  cfg.ShowRecord = false;
  cfg.PlaySnd = true;
  cfg.PlayFile = "/tmp/ding.wav";
  cfg.AckRzkFile = true;
  cfg.ComtradeMode = true;
  cfg.ShowStatusFrame = false;
  cfg.TaskOnFrame = true;
  cfg.QvViewer = false;
  cfg.DelToTrash = false;
  cfg.SystemFreq = 60;
  // The caller checks afterwards that this folder does not exist, so setting the path here must
  // not create it.
  cfg.SetWorkDir(WorkDir, false);
  cfg.Fonts.TreeFont.Name = "COURIER";
  cfg.Fonts.TreeFont.Bold = true;
  cfg.Fonts.ListFont.Size = 14;
  TGraphCfg& g = cfg.GraphCfg;
  g.ShowAnalog = false;
  g.AnalogLevel = 3.75;
  g.ShowDigit = false;
  g.ConnectByLine = false;
  g.ShowPoint = false;
  g.EquFragment = false;
  g.ZoomLimitOn = true;
  g.MaxZoom = 1500;
  return cfg;
}

// Compares field by field so that a failure names the setting that was lost. A setting added to
// the dialog needs a line here and a value in Changed, or the round trip will not notice it
// missing. Numbers that were shown as text are compared as doubles with a small tolerance.
void ExpectSameSettings(TProgCfg& a, TProgCfg& b) {
  EXPECT_EQ(a.SysTray, b.SysTray);
  EXPECT_EQ(a.DeviceMonitor, b.DeviceMonitor);
  EXPECT_EQ(a.ShowStatusBar, b.ShowStatusBar);
  EXPECT_EQ(a.ScanFlag, b.ScanFlag);
  EXPECT_DOUBLE_EQ(a.ScanTime, b.ScanTime);
  EXPECT_DOUBLE_EQ(a.MeasureTime, b.MeasureTime);
  EXPECT_EQ(a.ShowEventCnt, b.ShowEventCnt);
  EXPECT_EQ(a.ShowRecord, b.ShowRecord);
  EXPECT_EQ(a.PlaySnd, b.PlaySnd);
  EXPECT_EQ(a.PlayFile, b.PlayFile);
  EXPECT_EQ(a.AckRzkFile, b.AckRzkFile);
  EXPECT_EQ(a.ComtradeMode, b.ComtradeMode);
  EXPECT_EQ(a.ShowStatusFrame, b.ShowStatusFrame);
  EXPECT_EQ(a.TaskOnFrame, b.TaskOnFrame);
  EXPECT_EQ(a.QvViewer, b.QvViewer);
  EXPECT_EQ(a.DelToTrash, b.DelToTrash);
  EXPECT_DOUBLE_EQ(a.SystemFreq, b.SystemFreq);
  EXPECT_EQ(a.GetWorkDir(), b.GetWorkDir());
  EXPECT_TRUE(a.Fonts == b.Fonts);
  const TGraphCfg &g = a.GetGraphCfg(), &h = b.GetGraphCfg();
  EXPECT_EQ(g.ShowAnalog, h.ShowAnalog);
  EXPECT_DOUBLE_EQ(g.AnalogLevel, h.AnalogLevel);
  EXPECT_EQ(g.ShowDigit, h.ShowDigit);
  EXPECT_EQ(g.ConnectByLine, h.ConnectByLine);
  EXPECT_EQ(g.ShowPoint, h.ShowPoint);
  EXPECT_EQ(g.EquFragment, h.EquFragment);
  EXPECT_EQ(g.ZoomLimitOn, h.ZoomLimitOn);
  EXPECT_DOUBLE_EQ(g.MaxZoom, h.MaxZoom);
  // Changed gives this field no value of its own, so here the check is that the round trip leaves
  // both sides in agreement.
  EXPECT_DOUBLE_EQ(g.EquLength, h.EquLength);
}

TEST_F(UstProgTest, LoadThenSaveGivesTheSameSettingsAndCreatesNoFolder) {
  for (const char* locale : {"C", "pl_PL"}) {
    // Set before the dialog is made and kept until after SaveTo, because loading writes the
    // numbers as text and saving parses them: 2.5 becomes "2,5" under pl_PL and has to be read
    // back by the same rules.
    TScopedLocale use(locale);
    const std::string work = Home.Path + "/work-" + locale;
    TProgCfg in = Changed(work);
    TUstProgDlg dialog;
    dialog.LoadFrom(in);
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.MainSheet);
    TProgCfg out;
    dialog.SaveTo(out);
    ExpectSameSettings(in, out);
    EXPECT_FALSE(fs::exists(work)) << locale;
  }
  // The defaults go round as well.
  TProgCfg defaults, out;
  TUstProgDlg dialog;
  dialog.LoadFrom(defaults);
  // Both objects start as defaults, so they would compare equal even if SaveTo wrote nothing.
  // Turning one flag round makes the test depend on a real write.
  out.ScanFlag = !defaults.ScanFlag;
  dialog.SaveTo(out);
  ExpectSameSettings(defaults, out);
}

TEST_F(UstProgTest, NumbersFollowTheUsersDecimalSeparator) {
  // The same "2,5" is a number in pl_PL and none in C. Texts that parse but are not positive, "0"
  // and "-5", are refused under a different key from texts that do not parse at all.
  struct TCase {
    const char* Locale;
    const char* Text;
    bool Valid;
    double Value;
    const char* Key;  // the reason of a refused text: no number, or no interval
  } cases[] = {{"pl_PL", "2,5", true, 2.5, ""},
               {"C", "2,5", false, 0, "TXT_CzasOdpyt"},
               {"C", "2.5", true, 2.5, ""},
               {"pl_PL", "abc", false, 0, "TXT_CzasOdpyt"},
               {"pl_PL", "0", false, 0, "TXT_CzasOdpytDodatni"},
               {"C", "-5", false, 0, "TXT_CzasOdpytDodatni"}};
  for (const TCase& c : cases) {
    TScopedLocale use(c.Locale);
    TUstProgDlg dialog;
    TProgCfg in;
    dialog.LoadFrom(in);
    dialog.ScanTimeTxt->setText(c.Text);
    TProgCfg out;
    if (c.Valid) {
      EXPECT_NO_THROW(dialog.SaveTo(out)) << c.Locale << " " << c.Text;
      EXPECT_DOUBLE_EQ(out.ScanTime, c.Value);
    } else {
      // SaveTo reports a bad field by throwing. Reaching the line after the call means that the
      // text was accepted, which is the failure here.
      try {
        dialog.SaveTo(out);
        ADD_FAILURE() << c.Locale << " " << c.Text;
      } catch (const std::exception& e) {
        // The message is the translated reason followed by the typed text in brackets and quotes,
        // for example the reason and then ("abc").
        EXPECT_EQ(std::string(e.what()), LangText("UstProgUnit", c.Key) + " (\"" + c.Text + "\")");
      }
    }
  }
  // How a loaded value is shown.
  TScopedLocale pl("pl_PL");
  TUstProgDlg dialog;
  TProgCfg in;
  in.MeasureTime = 0.5;
  in.GraphCfg.MaxZoom = 1000;
  dialog.LoadFrom(in);
  EXPECT_EQ(dialog.PomiarTimeTxt->text().toStdString(), "0,5");
  // A whole number is shown without decimals and without a group separator.
  EXPECT_EQ(dialog.ZoomLimitValue_V2->text().toStdString(), "1000");
}

TEST_F(UstProgTest, EachFieldRefusesWithItsOwnText) {
  // A pointer to member instead of a widget, because each case builds a new dialog and the edit
  // exists only inside it.
  struct TCase {
    QLineEdit* TUstProgDlg::*Edit;
    const char* Text;
    const char* Key;
  } cases[] = {{&TUstProgDlg::PomiarTimeTxt, "0", "TXT_CzasOdczytDodatni"},
               {&TUstProgDlg::PomiarTimeTxt, "x", "TXT_CzasOdczyt"},
               {&TUstProgDlg::ShowEventCntTxt, "0", "TXT_EventCntDodatni"},
               {&TUstProgDlg::ShowEventCntTxt, "-3", "TXT_EventCntDodatni"},
               {&TUstProgDlg::ShowEventCntTxt, "1.5", "TXT_EventCnt"},
               {&TUstProgDlg::ShowAnalogValue, "x", "TXT_AnalogLevel"},
               {&TUstProgDlg::EquFragmentEdit, "", "TXT_Freq"},
               {&TUstProgDlg::ZoomLimitValue_V2, "y", "TXT_InvalidZoomLimitValue"}};
  for (const TCase& c : cases) {
    TUstProgDlg dialog;
    TProgCfg in;
    dialog.LoadFrom(in);
    (dialog.*c.Edit)->setText(c.Text);
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    // Validate shows its message itself, where SaveTo throws, so the answer has to be queued
    // before the call.
    dialogs.AnswerMessage(mrOk);
    EXPECT_FALSE(dialog.Validate()) << c.Key;
    // An assertion and not an expectation, since the next line reads the first call and would run
    // past the end of an empty list.
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, LangText("UstProgUnit", c.Key) + " (\"" + c.Text + "\")");
    // The field the message speaks of has the focus, on its page.
    EXPECT_TRUE(dialog.PageControl->currentWidget()->isAncestorOf(dialog.*c.Edit)) << c.Key;
  }
  // The other checks take both sides from the dictionary, so this one fixes the Polish wording
  // itself, with its inner quotes.
  EXPECT_EQ(LangText("UstProgUnit", "TXT_InvalidZoomLimitValue"), "Niewłaściwa wartość \"Limit Wzmocnienia\"");
}

TEST_F(UstProgTest, CheckedBoxesAtLoadEnableTheirEdits) {
  for (bool on : {true, false}) {
    TUstProgDlg dialog;
    // The boxes start the other way, so only the handlers set the edits right.
    dialog.ScanBox->setChecked(on);
    dialog.PlaySndBox->setChecked(on);
    // The boxes already have the state that LoadFrom will give them, and Qt emits no toggled
    // signal when nothing changes. With on true the edits begin disabled, so LoadFrom has to bring
    // them into line without relying on that signal.
    dialog.ScanTimeTxt->setEnabled(!on);
    dialog.WavFileNameTxt->setEnabled(!on);
    dialog.WavFileNameBtn->setEnabled(!on);
    TProgCfg in;
    in.ScanFlag = on;
    in.PlaySnd = on;
    dialog.LoadFrom(in);
    EXPECT_EQ(dialog.ScanTimeTxt->isEnabled(), on);
    EXPECT_EQ(dialog.WavFileNameTxt->isEnabled(), on);
    EXPECT_EQ(dialog.WavFileNameBtn->isEnabled(), on);
  }
  // The user's click runs the same handler.
  TUstProgDlg dialog;
  TProgCfg in;
  dialog.LoadFrom(in);
  dialog.show();
  const bool before = dialog.ScanTimeTxt->isEnabled();
  // Clicks near the left edge, where the indicator is. A check box may be wider than its indicator
  // and text, and a click in the middle could then miss the part that reacts.
  QTest::mouseClick(dialog.ScanBox, Qt::LeftButton, {}, QPoint(5, dialog.ScanBox->height() / 2));
  EXPECT_NE(dialog.ScanTimeTxt->isEnabled(), before);
}

TEST_F(UstProgTest, TextFormatStoresComtradeModeOff) {
  TProgCfg in;
  in.ComtradeMode = true;
  TUstProgDlg dialog;
  dialog.LoadFrom(in);
  EXPECT_TRUE(dialog.ComtradeBinBtn->isChecked());
  dialog.ComtradeTxtBtn->setChecked(true);
  EXPECT_EQ(dialog.ComtradeTxtBtn->text().toStdString(), "tekstowy");
  TProgCfg out;
  // Starts as true, so only a real write by SaveTo can make it false.
  out.ComtradeMode = true;
  dialog.SaveTo(out);
  EXPECT_FALSE(out.ComtradeMode);
}

TEST_F(UstProgTest, InvalidValueKeepsTheDialogOpenAndChangesNothing) {
  TMainForm main({});
  const std::string work = Home.Path + "/new-data";
  ProgCfg().SetWorkDir(Home.Path + "/data");
  // A copy and not a reference, so it keeps the old values whatever the dialog does to the shared
  // settings.
  const TProgCfg before = ProgCfg();
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  bool stayed = false;
  // The function runs in place of the user while the dialog is up. The casts to a reference throw
  // if some other dialog is opened.
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dialog = dynamic_cast<TUstProgDlg&>(d);
    SaveTestImage(dialog.grab().toImage(), "settings-dialog");
    dialog.PageControl->setCurrentWidget(dialog.TabSheet3);
    SaveTestImage(dialog.grab().toImage(), "settings-dialog-chart");
    dialog.PageControl->setCurrentWidget(dialog.FontSheet);
    SaveTestImage(dialog.grab().toImage(), "settings-dialog-fonts");
    dialog.SavePathTxt->setText(QString::fromStdString(work));
    dialog.ScanTimeTxt->setText("9");
    // The folder and the interval are valid and only this value is not. Neither of the valid ones
    // may be applied on its own, which the checks at the end confirm.
    dialog.ShowAnalogValue->setText("lots");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // Read before Cancel, which closes the dialog in any case.
    stayed = dialog.isVisible();
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(main.ShowSettingsDialog(-1));
  EXPECT_TRUE(dialogs.Done()) << dialogs.Errors().size();
  EXPECT_TRUE(stayed);
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  // The first call is the settings dialog and the second is the message raised from inside it.
  EXPECT_EQ(dialogs.Calls()[1].Text, LangText("UstProgUnit", "TXT_AnalogLevel") + " (\"lots\")");
  EXPECT_DOUBLE_EQ(ProgCfg().ScanTime, before.ScanTime);
  EXPECT_EQ(ProgCfg().GetWorkDir(), before.GetWorkDir());
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(UstProgTest, ApplyThenCancelKeepsWhatApplyAppliedAndTellsEveryChild) {
  TMainForm main({});
  ProgCfg().SetWorkDir(Home.Path + "/data");
  std::vector<TSettingsRecordingChild*> children;
  for (int i = 0; i < 2; ++i) {
    children.push_back(new TSettingsRecordingChild);
    AddMdiChild(main, children.back());
  }
  const std::string work = Home.Path + "/applied";
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dialog = dynamic_cast<TUstProgDlg&>(d);
    // The argument 2 given to ShowSettingsDialog below picks the page to open on.
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TabSheet2);
    dialog.SavePathTxt->setText(QString::fromStdString(work));
    dialog.ScanTimeTxt->setText("7");
    dialog.ComtradeTxtBtn->setChecked(true);
    QTest::mouseClick(dialog.ApplyBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Typed after Apply and then cancelled, so the settings must end with 7 and not 8.
    dialog.ScanTimeTxt->setText("8");
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  // False although Apply changed the settings: the result tells how the dialog was closed, not
  // whether anything was applied.
  EXPECT_FALSE(main.ShowSettingsDialog(2));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_DOUBLE_EQ(ProgCfg().ScanTime, 7);
  EXPECT_EQ(ProgCfg().GetWorkDir(), work + "/");
  // Applying creates the folder, unlike SaveTo alone, which the first test shows leaves the disk
  // as it was.
  EXPECT_TRUE(fs::is_directory(work));
  TExtIniFile saved(Home.Path + "/Vorntek/CorvantaV3.ini");
  // The empty default makes a missing key fail too, so this proves that Apply wrote the file.
  EXPECT_EQ(saved.ReadString("PROG_CFG", "COMTRADE_MODE", ""), "0");
  EXPECT_EQ(main.StatusPanel(2)->text().toStdString(), work + "/");
  for (TSettingsRecordingChild* child : children) {
    // The messages are posted, so they arrive only once the event loop has run; the order is
    // checked after both are in.
    ASSERT_TRUE(WaitUntil([&] { return child->Received.size() >= 2; }));
    EXPECT_EQ(child->Received, (std::vector<uint32_t>{WM_MDICHILD_SETFONT, WM_APP_FONT}));
    EXPECT_TRUE(child->FontCarried);
  }
}

TEST_F(UstProgTest, FontButtonsTakeTheChosenFont) {
  TUstProgDlg dialog;
  TProgCfg in;
  dialog.LoadFrom(in);
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TFontInfo chosen;
  chosen.Name = "COURIER";
  chosen.Size = 12;
  chosen.Italic = true;
  dialogs.AnswerFont(chosen);
  // Answers are used in order: the tree's button gets the chosen font, the list's button a
  // cancelled font dialog, which must leave the list font as it was.
  dialogs.AnswerFont(std::nullopt);
  QTest::mouseClick(dialog.SelectTreeBtn, Qt::LeftButton);
  QTest::mouseClick(dialog.SelectListBtn, Qt::LeftButton);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(dialog.SampleFont(dialog.FontTreeText) == chosen);
  EXPECT_TRUE(dialog.FontTreeText->font().italic());
  TProgCfg out;
  dialog.SaveTo(out);
  EXPECT_TRUE(out.Fonts.TreeFont == chosen);
  EXPECT_TRUE(out.Fonts.ListFont == in.Fonts.ListFont);
  // The program's own fonts stay until the values are applied.
  EXPECT_FALSE(ProgCfg().Fonts.TreeFont == chosen);
}

}  // namespace

// The dialog's buttons speak the program's language: no English "Cancel" beside the
// Polish texts.
TEST_F(UstProgTest, TheButtonsSpeakTheProgramsLanguage) {
  TUstProgDlg dialog;
  EXPECT_EQ(dialog.CancelBtn->text().toStdString(), CancelButtonText());
  EXPECT_EQ(dialog.OKBtn->text().toStdString(), OkButtonText());
  // Fixed text beside the comparison with the shared function, so the test also fails if that
  // function itself returns another language.
  EXPECT_EQ(dialog.CancelBtn->text().toStdString(), "&Anuluj");
}

namespace {

// The application's font for as long as it lives, as a desktop would set it.
class TScopedAppFont {
public:
  explicit TScopedAppFont(int PointSize) : FOld(QApplication::font()) {
    QFont f = FOld;
    f.setPointSize(PointSize);
    QApplication::setFont(f);
  }
  ~TScopedAppFont() { QApplication::setFont(FOld); }

private:
  QFont FOld;
};

// Asks QFontInfo for the size of the font really used; QFont itself gives -1 when its size was set
// in pixels.
int PointsOf(const QWidget& W) { return QFontInfo(W.font()).pointSize(); }

}  // namespace

// Until the user chooses fonts in the settings, the tree, the lists and the chart take
// the desktop's font as the menus and dialogs do, also after the settings were saved and
// read again; a font the user chose stays as chosen.
TEST_F(UstProgTest, FontsFollowTheDesktopUntilTheUserChoosesThem) {
  // Declared before the windows so that it outlives them; they are made and destroyed under the 14
  // point font.
  TScopedAppFont desktop(14);
  {
    TMainForm main({});
    main.show();
    main.FirstActivation();
    EXPECT_EQ(PointsOf(*main.DevTree()), 14);
    EXPECT_EQ(PointsOf(*main.FileList()), 14);
    // Made without a parent, so its size cannot come from the main window.
    TVkChart chart;
    EXPECT_EQ(PointsOf(chart), 14);
    EXPECT_EQ(QFontInfo(chart.HeaderFont()).pointSize(), 14);
    TUstProgDlg dialog;
    dialog.LoadFrom(ProgCfg());
    EXPECT_EQ(PointsOf(*dialog.FontTreeText), 14);
  }
  // The defaults as the settings file keeps them read back: still the desktop's.
  TProgCfg reread;
  reread.Load();
  EXPECT_TRUE(IsDesktopFont(reread.Fonts.TreeFont));
  EXPECT_EQ(QFontInfo(ToQFont(reread.Fonts.ListFont)).pointSize(), 14);

  // A chosen font is the user's.
  TFontInfo chosen;
  chosen.Name = "DejaVu Serif";
  chosen.Size = 10;
  chosen.Height = 0;
  ProgCfg().Fonts.TreeFont = chosen;
  ProgCfg().Save();
  // A new window reads the stored fonts afresh. Only the tree's font was chosen, so the tree shows
  // 10 points while the list still follows the desktop's 14.
  TMainForm main({});
  main.show();
  main.FirstActivation();
  EXPECT_EQ(PointsOf(*main.DevTree()), 10);
  EXPECT_EQ(PointsOf(*main.FileList()), 14);
  EXPECT_FALSE(IsDesktopFont(ProgCfg().Fonts.TreeFont));
}
