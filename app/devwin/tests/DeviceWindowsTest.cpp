// The version, status and task-list windows and the clock dialog against a fake of the
// device interface: the texts they show, the clipboard, the queue they mirror, and
// what they ask of the device; each window is rendered for a person to look at.
#include <gtest/gtest.h>

#include <charconv>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTime>
#include <QMimeData>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>

#include "AccessibleWalk.h"
#include "ActionListForm.h"
#include "DeviceTestSupport.h"
#include "DotNumber.h"
#include "DvkThread.h"
#include "FakeDeviceInterf.h"
#include "GuiImages.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "ModulePath.h"
#include "ProgCfg.h"
#include "ReadableColour.h"
#include "RzkList.h"
#include "RzkListForm.h"
#include "ScriptedDialogService.h"
#include "SetTimeForm.h"
#include "StatusForm.h"
#include "TempFolder.h"
#include "TreeActActions.h"
#include "UstProg.h"
#include "VerInfoForm.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// The device as the task list sees it: a queue text the test sets, and what was asked.
class TQueueDevice : public apptest::TFakeDevice {
public:
  int32_t GetWorkList(std::string& Xml) override {
    Xml = WorkList;
    return WorkListCode;
  }
  void CancelJob() override { ++Cancels; }
  void ReleaseJobs(const std::vector<int32_t>& Ids) override { Released.push_back(Ids); }

  std::string WorkList = "<WORK_LIST/>";
  int32_t WorkListCode = 0;
  int Cancels = 0;
  std::vector<std::vector<int32_t>> Released;
};

class DeviceWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    apptest::InitDeviceUnits();
    InitProgCfg();
    InitVerInfoForm();
    InitStatusForm();
    InitActionListForm();
    InitSetTimeForm();
  }
  // The reply of the window's last job, as the device thread posts it.
  template <class W>
  void Reply(W& Window, const std::string& Out, int32_t Code = 0) {
    TDoObject* job = Device.Jobs.back();
    job->SetOutStr(Out);
    job->ResultCode = Code;
    TGuiMessage m{WM_DEVJOB_DONE, reinterpret_cast<uintptr_t>(job), static_cast<uintptr_t>(Code), job};
    Window.Perform(m);
  }
  static std::string Texts(const QTreeWidget& View, int Column) {
    std::string all;
    for (int i = 0; i < View.topLevelItemCount(); ++i) all += View.topLevelItem(i)->text(Column).toStdString() + "|";
    return all;
  }

  TempConfigHome Home;
  TScopedDictionary Dict;
  apptest::TFakeDevice Device;
};

// ---- version window --------------------------------------------------------------------------

constexpr const char* kVersions =
    "\xEF\xBB\xBF<VER_INFO_LIST>"
    "<VER_INFO_ITEM NAME=\"H:BOOT\" VER=\"1\" REV=\"5\" TIME=\"2009.01.15 12:00:00.000\" AGREE=\"1\"/>"
    "<VER_INFO_ITEM NAME=\"H:MRLN\" VER=\"2\" REV=\"10\" AGREE=\"0\"/>"
    "<VER_INFO_ITEM NAME=\"Moduł łącza\" VER=\"12\" REV=\"345\"/>"
    "</VER_INFO_LIST>";

TEST_F(DeviceWindowsTest, VersionWindowListsModulesAndCopiesFixedWidthLines) {
  TVerInfoForm w;
  w.DeviceBound = true;
  w.SetDevice(&Device);
  ASSERT_EQ(Device.Commands, std::vector<std::string>{"GETVER"});
  EXPECT_EQ(w.windowTitle().toStdString(), "Wersje oprogramowania: Rec1");
  Reply(w, kVersions);
  EXPECT_TRUE(Device.Jobs.back()->Delivered);
  ASSERT_EQ(w.ItemView->topLevelItemCount(), 3);
  EXPECT_EQ(Texts(*w.ItemView, 0), "H:BOOT|H:MRLN|Moduł łącza|");
  EXPECT_EQ(Texts(*w.ItemView, 1), "1.005|2.010|12.345|");
  // The time in the user's format; the modules without one have none.
  EXPECT_FALSE(w.ItemView->topLevelItem(0)->text(2).isEmpty());
  EXPECT_TRUE(w.ItemView->topLevelItem(0)->text(2).contains("12"));
  EXPECT_TRUE(w.ItemView->topLevelItem(1)->text(2).isEmpty());
  // Agreement pictures: a green and a red lamp, none without the flag.
  EXPECT_EQ(w.ItemView->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
  EXPECT_EQ(w.ItemView->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(w.ItemView->topLevelItem(2)->data(0, Qt::UserRole).toInt(), -1);
  const QImage agrees = w.ItemView->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
  const QImage differs = w.ItemView->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
  EXPECT_GT(qGreen(agrees.pixel(8, 8)), 150);
  EXPECT_GT(qRed(differs.pixel(8, 8)), 150);
  EXPECT_EQ(qAlpha(w.ItemView->topLevelItem(2)->icon(0).pixmap(16, 16).toImage().pixel(8, 8)), 0);

  w.CopyClipboardBtnClick();
  const std::string time = w.ItemView->topLevelItem(0)->text(2).toStdString();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "H:BOOT          : 1.005      " + time + "\r\n" +
                "H:MRLN          : 2.010      \r\n"
                "Moduł łącza     : 12.345     \r\n");
  w.resize(480, 200);
  w.show();
  SaveTestImage(w.grab().toImage(), "devwin_versions");
}

TEST_F(DeviceWindowsTest, VersionWindowKeepsItsRowsOnAFailedReplyAndEmptiesOnABrokenOne) {
  TVerInfoForm w;
  w.SetDevice(&Device);
  Reply(w, kVersions);
  w.RefreshData();
  Reply(w, "<VER_INFO_LIST/>", 10054);
  EXPECT_TRUE(Device.Jobs.back()->Delivered);
  EXPECT_EQ(w.ItemView->topLevelItemCount(), 3);
  w.RefreshData();
  EXPECT_THROW(Reply(w, "<VER_INFO_LIST><VER_INFO_ITEM"), Exception);
  EXPECT_TRUE(Device.Jobs.back()->Delivered);
  EXPECT_EQ(w.ItemView->topLevelItemCount(), 0);
  // Without a device nothing is asked.
  TVerInfoForm lone;
  lone.RefreshData();
  EXPECT_EQ(Device.Jobs.size(), 3u);
  EXPECT_EQ(lone.windowTitle().toStdString(), "Wersje oprogramowania: ");
}

TEST(VerInfoText, LinesArePaddedByCharacters) {
  EXPECT_EQ(VerInfoClipboardLine("A", "1.000", ""), "A               : 1.000      \r\n");
  EXPECT_EQ(VerInfoClipboardLine("ŁĄCZE", "1.000", "x"), "ŁĄCZE           : 1.000      x\r\n");
  EXPECT_EQ(VerInfoClipboardLine("A_name_longer_than_16", "1.000", ""), "A_name_longer_than_16: 1.000      \r\n");
}

// ---- status window ---------------------------------------------------------------------------

constexpr const char* kStatus =
    "\xEF\xBB\xBF<STATUS_LIST DEV_ID=\"SIM01\" RD_TIME=\"2026.03.04 05:06:07.089\">"
    "<STATUS_ITEM INAME=\"Czas\" IVALUE=\"12:00\"/>"
    "<STATUS_LIST NAME=\"MAIN\" DESCR=\"Ogólne\">"
    "<STATUS_ITEM INAME=\"ID\" IVALUE=\"SIM01\"/>"
    "<STATUS_ITEM INAME=\"Temperatura\" IVALUE=\"35\" COLOUR=\"255\"/>"
    "<STATUS_LIST NAME=\"DSP\" DESCR=\"Procesor\"><STATUS_ITEM INAME=\"Stan\" IVALUE=\"OK\"/></STATUS_LIST>"
    "</STATUS_LIST>"
    "<STATUS_LIST NAME=\"EMPTY\" DESCR=\"Pusta\"/>"
    "<STATUS_LIST NAME=\"NONAME\"><STATUS_ITEM INAME=\"\" IVALUE=\"bez nazwy\"/></STATUS_LIST>"
    "</STATUS_LIST>";

const std::vector<std::string> kStatusText = {
    "ID : SIM01   (2026.03.04 05:06:07.089)",
    "",
    "Ogólne",
    "  Procesor",
    "    Stan : OK",
    "",
    "  ID......... : SIM01",
    "  Temperatura : 35",
    "",
    "Pusta",
    "",
    "",
    "   : bez nazwy",
    "",
    "Czas : 12:00",
    "",
};

TEST_F(DeviceWindowsTest, StatusTextPrintsHeadingsSubListsThenDottedItems) {
  std::vector<std::string> text;
  for (const TStatusLine& l : StatusLines(kStatus)) text.push_back(l.Text);
  EXPECT_EQ(text, kStatusText);
  const std::vector<TStatusLine> lines = StatusLines(kStatus);
  EXPECT_EQ(lines[0].Colour, 0xFF0000);  // blue heading
  EXPECT_TRUE(lines[0].Bold);
  EXPECT_TRUE(lines[2].Bold);
  EXPECT_EQ(lines[2].Colour, 0);
  EXPECT_FALSE(lines[6].Bold);
  EXPECT_EQ(lines[7].Colour, 255);  // the item's own colour
  EXPECT_THROW(StatusLines("<VER_INFO_LIST/>"), Exception);
}

TEST_F(DeviceWindowsTest, StatusWindowShowsTheTreeInColourAndCopiesItTwoWays) {
  TStatusForm w;
  w.DeviceBound = true;
  Device.Connected = false;
  w.SetDevice(&Device);
  ASSERT_EQ(Device.Commands, std::vector<std::string>{"GETDEVINFO"});
  EXPECT_EQ(w.windowTitle().toStdString(), "Status: Rec1");
  EXPECT_FALSE(w.ReadRepeatAct->isEnabled());
  Device.Connected = true;
  TGuiMessage state{WM_DEVTHREAD_STATE, 0, 0};
  w.Perform(state);
  EXPECT_TRUE(w.ReadRepeatAct->isEnabled());
  Reply(w, kStatus);
  EXPECT_TRUE(Device.Jobs.back()->Delivered);
  std::string expected;
  for (size_t i = 0; i < kStatusText.size(); ++i) expected += (i ? "\n" : "") + kStatusText[i];
  EXPECT_EQ(w.RichEdit->toPlainText().toStdString(), expected);
  // Colours and weights on the box's lines.
  auto format = [&](int Line) { return w.RichEdit->document()->findBlockByNumber(Line).begin().fragment().charFormat(); };
  EXPECT_EQ(format(0).foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(format(0).fontWeight(), QFont::Bold);
  EXPECT_EQ(format(2).fontWeight(), QFont::Bold);
  EXPECT_EQ(format(7).foreground().color(), ReadableOn(QColor(255, 0, 0), w.RichEdit->palette().color(QPalette::Base)));
  EXPECT_EQ(format(6).foreground().color(), QColor(0, 0, 0));
  EXPECT_EQ(format(6).fontWeight(), QFont::Normal);

  w.CopyToClipboardAsTxtActExecute();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  QApplication::clipboard()->clear();
  w.CopyToClipboardActExecute();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasHtml());
  EXPECT_TRUE(mime->html().contains("Temperatura"));
  EXPECT_EQ(mime->text().toStdString(), expected);
  EXPECT_FALSE(w.RichEdit->textCursor().hasSelection());

  // Read again: the same job once more; a failed answer keeps the text.
  w.ReadRepeatAct->trigger();
  EXPECT_EQ(Device.Commands.size(), 2u);
  Reply(w, "", 10054);
  EXPECT_EQ(w.RichEdit->toPlainText().toStdString(), expected);
  EXPECT_EQ(w.CopyToClipboardAct->toolTip().toStdString(), "Kopiuj do schowka ( RTF )");
  w.resize(420, 360);
  w.show();
  SaveTestImage(w.grab().toImage(), "devwin_status");
}

// The device writes the status in the chosen language: a switch reads it again at once,
// or once an offline device is back; without a switch nothing is read again.
TEST_F(DeviceWindowsTest, StatusWindowReadsTheStatusAgainAfterALanguageSwitch) {
  apptest::InitLanguageUnit();
  TStatusForm w;
  w.DeviceBound = true;
  Device.Connected = true;
  w.SetDevice(&Device);
  const size_t asked = Device.Commands.size();
  w.AfterShow();
  EXPECT_EQ(Device.Commands.size(), asked);
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("English");
  ASSERT_EQ(LanguageList().ActivLanguge(), "English");
  Device.Connected = false;
  w.AfterShow();
  EXPECT_EQ(Device.Commands.size(), asked);
  Device.Connected = true;
  TGuiMessage state{WM_DEVTHREAD_STATE, 0, 0};
  w.Perform(state);
  ASSERT_EQ(Device.Commands.size(), asked + 1);
  EXPECT_EQ(Device.Commands.back(), "GETDEVINFO");
  w.AfterShow();  // once only
  EXPECT_EQ(Device.Commands.size(), asked + 1);
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
}

// ---- task list -------------------------------------------------------------------------------

// The queue as the host writes it: its numbers with "." whatever the locale.
std::string WorkList(const std::vector<std::tuple<int, bool, double, const char*, const char*>>& Jobs) {
  std::string xml = "<WORK_LIST>";
  for (const auto& [id, running, progress, caption, command] : Jobs) {
    // A number in a reply is written with "." whatever the locale, as the host writes it.
    char number[32];
    const std::string progressText(number, std::to_chars(number, number + sizeof number, progress).ptr);
    xml += "<WORK_ITEM NAME=\"" + std::to_string(id) + "\" WORK=\"" + (running ? "1" : "0") + "\" PROGRESS=\"" +
           DotFloatToStr(progress) + "\" WNAME=\"" + caption + "\" INPSTR=\"" + command + "\"/>";
  }
  return xml + "</WORK_LIST>";
}

TEST_F(DeviceWindowsTest, TaskListFollowsTheQueueWithoutRewritingItsCaptions) {
  TQueueDevice queue;
  TActionListForm w;
  w.DeviceBound = true;
  w.SetDevice(&queue);
  EXPECT_TRUE(queue.Commands.empty());  // the window orders no job of its own
  EXPECT_EQ(w.windowTitle().toStdString(), "Lista zadań: Rec1");
  EXPECT_EQ(w.Timer1.Interval(), 500);
  EXPECT_TRUE(w.Timer1.Running());

  queue.WorkList = WorkList({{4, true, 12.345, "Odczyt", "REC_READ=FAULT"}, {5, false, 0, "Wersje", "GETVER"},
                             {6, false, 0, "Status", "GETDEVINFO"}});
  w.Timer1Timer();
  EXPECT_EQ(Texts(*w.ActionListView, 0), "Odczyt|Wersje|Status|");
  EXPECT_EQ(Texts(*w.ActionListView, 1), "12.35|||");
  EXPECT_EQ(Texts(*w.ActionListView, 2), "REC_READ=FAULT|GETVER|GETDEVINFO|");
  EXPECT_TRUE(w.DelCurrJobAct->isEnabled());
  EXPECT_TRUE(w.DelJobsAct->isEnabled());
  w.resize(440, 200);
  w.show();
  SaveTestImage(w.grab().toImage(), "devwin_tasklist");

  // The first job finished, the second runs; the third got another caption in the
  // queue but keeps the one it was listed with; a new one is appended.
  w.ActionListView->topLevelItem(2)->setSelected(true);
  queue.WorkList = WorkList({{5, true, 50, "Wersje", "GETVER"}, {6, false, 0, "Inny", "X"}, {9, false, 0, "Czas", "TIME_GET"}});
  w.Timer1Timer();
  EXPECT_EQ(Texts(*w.ActionListView, 0), "Wersje|Status|Czas|");
  EXPECT_EQ(Texts(*w.ActionListView, 1), "50.00|||");
  EXPECT_EQ(Texts(*w.ActionListView, 2), "GETVER|GETDEVINFO|TIME_GET|");
  EXPECT_TRUE(w.ActionListView->topLevelItem(1)->isSelected());

  // Releasing passes the selected jobs' numbers; cancelling asks the device.
  w.ActionListView->topLevelItem(0)->setSelected(true);
  w.DelJobsAct->trigger();
  ASSERT_EQ(queue.Released.size(), 1u);
  std::vector<int32_t> ids = queue.Released[0];
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 6}));
  w.DelCurrJobAct->trigger();
  EXPECT_EQ(queue.Cancels, 1);

  // An unreadable queue leaves the list; with one row only cancelling is offered.
  queue.WorkListCode = 1;
  queue.WorkList = "<WORK_LIST/>";
  w.Timer1Timer();
  EXPECT_EQ(w.ActionListView->topLevelItemCount(), 3);
  queue.WorkListCode = 0;
  queue.WorkList = "<WORK_LIST><WORK";
  w.Timer1Timer();
  EXPECT_EQ(w.ActionListView->topLevelItemCount(), 3);
  queue.WorkList = WorkList({{9, true, 1, "Czas", "TIME_GET"}});
  w.Timer1Timer();
  EXPECT_EQ(Texts(*w.ActionListView, 0), "Czas|");
  EXPECT_TRUE(w.DelCurrJobAct->isEnabled());
  EXPECT_FALSE(w.DelJobsAct->isEnabled());
  w.DelJobsAct->trigger();
  EXPECT_EQ(queue.Released.size(), 1u);
  queue.WorkList = "<WORK_LIST/>";
  w.Timer1Timer();
  EXPECT_FALSE(w.DelCurrJobAct->isEnabled());
  w.DelCurrJobAct->trigger();
  EXPECT_EQ(queue.Cancels, 1);
}

// ---- clock dialog ----------------------------------------------------------------------------

// Ctrl+A and a typed time replace the whole time, whatever part the caret was in.
TEST_F(DeviceWindowsTest, ClockDialogTakesATimeTypedOverTheWholeText) {
  struct TCase {
    const char* Typed;
    QTime Expected;
  } cases[] = {{"12:34:56", QTime(12, 34, 56)}, {"123456", QTime(12, 34, 56)}, {"07:08:09", QTime(7, 8, 9)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    TSetTimeForm f;
    f.show();
    f.TimePicker->setTime(QTime(10, 20, 30));
    f.TimePicker->setFocus();
    f.TimePicker->setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(f.TimePicker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.TimePicker, c.Typed);
    EXPECT_EQ(f.TimePicker->time(), c.Expected) << f.TimePicker->text().toStdString();
  }
}

TEST_F(DeviceWindowsTest, ClockDialogOpensOnNowAndGivesTheChosenTimeOnOk) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  const QDateTime before = QDateTime::currentDateTime();
  dialogs.AnswerModal([&](QDialog& d) {
    auto& f = static_cast<TSetTimeForm&>(d);
    EXPECT_EQ(f.windowTitle().toStdString(), "Podaj czas");
    EXPECT_EQ(f.OkBtn->text().toStdString(), "&OK");
    EXPECT_EQ(f.CancelBtn->text().toStdString(), "&Anuluj");
    EXPECT_TRUE(f.OkBtn->isDefault());
    EXPECT_EQ(f.MonthCalendar->selectedDate(), QDate::currentDate());
    EXPECT_LE(std::abs(f.TimePicker->time().secsTo(before.time())), 5);
    SaveTestImage(f.grab().toImage(), "devwin_clock");
    f.MonthCalendar->setSelectedDate(QDate(2025, 2, 28));
    f.TimePicker->setTime(QTime(13, 14, 15));
    QTest::keyClick(f.TimePicker, Qt::Key_Return);  // Enter presses the default button
  });
  dialogs.AnswerModal([](QDialog& d) {
    static_cast<TSetTimeForm&>(d).TimePicker->setTime(QTime(1, 2, 3));
    static_cast<TSetTimeForm&>(d).CancelBtn->click();
  });
  TDateTime chosen = 0;
  ASSERT_TRUE(ExecSetTimeDlg(chosen));
  EXPECT_EQ(HxDateTimeToStr(chosen), "2025.02.28 13:14:15.000");
  EXPECT_FALSE(ExecSetTimeDlg(chosen));
  EXPECT_EQ(HxDateTimeToStr(chosen), "2025.02.28 13:14:15.000");
  EXPECT_TRUE(dialogs.Done());
  // The clock action uses this dialog.
  EXPECT_TRUE(DefaultActionDialogs().SetTime);
}

// A screen reader names every control of the device windows and dialogs it reaches, and
// a lamp says its state in words: the status window's buttons, text and lamp, the
// recordings window's lamps, the clock dialog's calendar and time, every page of the
// settings (whose four font buttons each say which font they choose).
TEST_F(DeviceWindowsTest, AScreenReaderNamesEveryControlOfTheWindows) {
  using namespace corvanta::testing_a11y;
  InitRzkList();
  InitUstProg();
  const struct {
    const char* Window;
    std::function<std::unique_ptr<QWidget>()> Make;
  } windows[] = {
      {"status", [&]() -> std::unique_ptr<QWidget> {
         auto w = std::make_unique<TStatusForm>();
         w->SetDevice(&Device);
         return w;
       }},
      {"recordings", [] { return std::make_unique<TRzkListForm>(); }},
      {"clock", [] { return std::make_unique<TSetTimeForm>(); }},
      {"settings", [] { return std::make_unique<TUstProgDlg>(); }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.Window);
    std::unique_ptr<QWidget> window = w.Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTabWidget* pages = window->findChild<QTabWidget*>();
    for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
      if (pages) pages->setCurrentIndex(page);
      SCOPED_TRACE(pages ? pages->tabText(page).toStdString() : std::string());
      EXPECT_EQ(UnnamedControls(*window), std::vector<std::string>());
      EXPECT_EQ(RepeatedNames(*window, QAccessible::PushButton), std::vector<std::string>());
    }
  }
}

// The clock dialog's time runs on while it is open, from the computer's time or from what
// the user set, so that OK does not set the device late.
TEST(SetTimeDialog, TheTimeRunsOnWhileTheDialogIsOpen) {
  TSetTimeForm f;
  f.show();
  const QDateTime later = QDateTime::currentDateTime().addSecs(90);
  f.Tick(later);
  EXPECT_LE(std::abs(later.secsTo(QDateTime(f.MonthCalendar->selectedDate(), f.TimePicker->time()))), 2);

  f.OkBtn->setFocus();
  f.MonthCalendar->setSelectedDate(QDate(2025, 2, 28));
  f.TimePicker->setTime(QTime(13, 14, 15));
  f.Tick(QDateTime::currentDateTime().addSecs(60));
  const QDateTime expected(QDate(2025, 2, 28), QTime(13, 15, 15));
  EXPECT_LE(std::abs(expected.secsTo(QDateTime(f.MonthCalendar->selectedDate(), f.TimePicker->time()))), 2);
  TDateTime chosen = f.GetDateTime();
  EXPECT_EQ(HxDateTimeToStr(chosen).substr(0, 13), "2025.02.28 13");
}

}  // namespace

namespace {

// The task list of a device object whose jobs the fake driver runs as scripted.
class TaskListDriverTest : public apptest::TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitActionListForm();
  }
};

TEST_F(TaskListDriverTest, ReleasingLeavesTheRunningJobAndCancellingSendsCancel) {
  Driver.Script("SLOW", "done", 0, 5000, "");
  TVCLDevice* device = MakeDevice("T1", "FAKE", "FTCP;127.0.0.1;1");
  device->Connect();
  ASSERT_TRUE(apptest::WaitUntil([&] { return device->IsConnected(); }));
  TActionListForm w;
  w.DeviceBound = true;
  w.SetDevice(device);
  const TDoTarget none = MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT);
  device->DevThread().NewJob(none, "SLOW", "Długie");
  device->DevThread().NewJob(none, "TIME_GET", "Czas");
  device->DevThread().NewJob(none, "TIME_GET", "Czas 2");
  ASSERT_TRUE(apptest::WaitUntil([&] { return Driver.Count("SLOW") == 1; }));
  w.Timer1Timer();
  ASSERT_EQ(w.Rows().size(), 3u);
  EXPECT_EQ(w.Rows()[0].Progress, "0.00");
  // The running job and the next one selected: only the waiting one goes.
  w.ActionListView->topLevelItem(0)->setSelected(true);
  w.ActionListView->topLevelItem(1)->setSelected(true);
  w.DelJobsActExecute();
  w.Timer1Timer();
  ASSERT_EQ(w.Rows().size(), 2u);
  EXPECT_EQ(w.Rows()[0].Caption, "Długie");
  EXPECT_EQ(w.Rows()[1].Caption, "Czas 2");
  w.DelCurrJobActExecute();
  ASSERT_TRUE(apptest::WaitUntil([&] { return Driver.Count("TIME_GET") == 1; }));
  const std::vector<std::string> log = Driver.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "CANCEL=1"), log.end());
  ASSERT_TRUE(apptest::WaitUntil([&] {
    w.Timer1Timer();
    return w.Rows().empty();
  }));
}

}  // namespace
