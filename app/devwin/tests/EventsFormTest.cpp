// The event log as a table (merging portions, order, texts, files) and the events and
// event definitions windows against a fake device: what they ask of it, what they show
// (rendered), what they write.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "Cp1250.h"
#include "DeviceTestSupport.h"
#include "EvDefinitionForm.h"
#include "EventsForm.h"
#include "EventsFormList.h"
#include "ExtIniFile.h"
#include "FakeDeviceInterf.h"
#include "FileManager.h"
#include "GuiImages.h"
#include "MainFileView.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "ModulePath.h"
#include "ProgCfg.h"
#include "QuickListView.h"
#include "ReplyDocument.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestMainForm.h"
#include "WindowKinds.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// The device as the events windows see it: a folder of its own, event reads recorded.
class TEventsDevice : public apptest::TFakeDevice, public ICRV3EventInterf {
public:
  // The fixture passes its temporary folder here, so whatever a window writes beside the device
  // ends up in a folder of the test's own.
  explicit TEventsDevice(std::string AFolder) : Folder(std::move(AFolder)) {}
  // The path ends in "/" because callers append names to it directly, which gives
  // "<folder>/EVENTS/..." in the proposed file names.
  void GetPath(std::string& Path) override { Path = Folder + "/"; }
  void GetEvDefFileName(std::string& Name) override { Name = Folder + "/EvDefs.evd"; }
  // The stamp has whole seconds only and a fixed width of 15 characters: 2 January 2026, 03:05:05
  // becomes "20260102_030505". The expected file names below are written in this form.
  void TimeToFileStamp(TDateTime Time, std::string& Text) override {
    const TDateTimeParts t = DecodeDateTime(Time);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    Text = buf;
  }
  // Container and file name are kept as one string joined by "|", so a test can compare the whole
  // registration at once.
  void AddRecordFile(const std::string& Contener, const std::string& FileName) override {
    Added.push_back(Contener + "|" + FileName);
  }
  // Records the read without answering it. The new job goes to the end of Jobs and its text to the
  // end of Commands, so the last entries of both belong together and a test decides when, and with
  // what, the job is answered.
  TDoObject* ReadEvents(TDoTarget T, const std::string& LogName, int32_t FromId, int32_t Count) override {
    // The command text itself, as the device thread queues it.
    Commands.push_back(TCmdBldr::CommandText(cmEVENTS_GET, LogName, std::to_string(FromId), std::to_string(Count)));
    Jobs.push_back(new TDoObject(T, Commands.back(), ""));
    return Jobs.back();
  }
  std::string Folder;
  std::vector<std::string> Added;
};

TDateTime EncodeDateTime(const TDateTimeParts& P) {
  TDateTime t = 0;
  TryEncodeDateTime(P, t);
  return t;
}

// An "EVENTS_LIST" with events (number, code) at times one second apart.
std::string EventsXml(const std::vector<std::pair<int, int>>& Events, const std::string& Text = "") {
  auto list = NewNode<TXEventList>();
  for (auto [id, code] : Events) {
    TXEvent* e = list->AddItem();
    e->FSetID(id);
    e->Code = code;
    // A TDateTime counts days, so id / 86400.0 adds id seconds to 03:04:05. Event 60 therefore
    // falls on 03:05:05, and a higher number is also a later time.
    e->Time = EncodeDateTime({2026, 1, 2, 3, 4, 5, 0}) + id / 86400.0;
    e->Text = Text;
  }
  std::string s;
  list->SaveToStr(s, false, 0, true);
  return s;
}

// The definitions cover the cases the tests need: a priority above zero with a status, an empty
// status, and a code too large for four hex digits (74565 is 0x12345). NAME holds the event code
// in decimal.
const char* kDefs =
    "<EVDEF_LIST><EVDEF_ITEM NAME=\"10\" TEXT=\"Start\" PRIO=\"2\" STATUS=\"ON\"/>"
    "<EVDEF_ITEM NAME=\"11\" TEXT=\"Stop\" PRIO=\"0\" STATUS=\"\"/>"
    "<EVDEF_ITEM NAME=\"74565\" TEXT=\"Wielki kod\" PRIO=\"0\" STATUS=\"OK\"/></EVDEF_LIST>";

// Returns the numbers in list order, so comparing them with a vector checks the sorting as well as
// the contents.
std::vector<int> Ids(const TEventList& L) {
  std::vector<int> ids;
  for (const TLEvent& e : L.Events) ids.push_back(e.Id);
  return ids;
}

class EventsFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    apptest::InitDeviceUnits();
    InitProgCfg();
    InitEventsForm();
    InitEvDefinitionForm();
  }
  // The reply of the window's last job, as the device thread posts it.
  void Reply(TTrvkParentForm& Window, uint32_t Msg, const std::string& Out, int32_t Code = 0) {
    // The caller names the message because event reads and definition reads are answered by
    // different ones. A Code other than 0 plays a failed read.
    Device.Reply(Window, Msg, Out, Code);
  }

  TempConfigHome Home;
  TScopedDictionary Dict;
  // Data has to stay declared before Device: members are built in declaration order, and Device
  // takes Data.Path in its initialiser.
  TempFolder Data;
  TEventsDevice Device{Data.Path};
};

// ---- the table -----------------------------------------------------------------------------

TEST_F(EventsFormTest, ReadingAllReplacesAndEveryOtherReadMergesSkippingListedNumbers) {
  auto job = [](const std::string& Command) { return std::make_unique<TDoObject>(TDoTarget{}, Command, ""); };
  // Only the pair "-1" and "0" means the whole log. The cases after it change one or both numbers,
  // and "-1" with "1" shows that the start number alone does not decide.
  EXPECT_TRUE(EventsReadReplaces(*job(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "0"))));
  for (auto [from, count] : {std::pair{"-1", "-500"}, {"7", "500"}, {"3", "-500"}, {"-1", "1"}})
    EXPECT_FALSE(EventsReadReplaces(*job(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", from, count)))) << from << count;
  // A command without arguments counts as a merging read, so an unclear job does not empty the
  // list.
  EXPECT_FALSE(EventsReadReplaces(*job("EVENTS_GET")));

  TEventList list;
  auto first = LoadReply<TXEventList>(EventsXml({{5, 1}, {6, 2}, {7, 3}}));
  EXPECT_EQ(list.AddEventList(false, *first, nullptr), 3u);
  auto overlap = LoadReply<TXEventList>(EventsXml({{7, 3}, {8, 4}, {8, 4}}));
  // Number 7 is already listed and the second 8 repeats one from the same portion, so of three
  // events one is added.
  EXPECT_EQ(list.AddEventList(false, *overlap, nullptr), 1u);
  EXPECT_EQ(Ids(list), (std::vector<int>{8, 7, 6, 5}));  // newest number first
  EXPECT_EQ(list.AddEventList(false, *overlap, nullptr), 0u);
  EXPECT_EQ(list.MaxId, 8);
  EXPECT_EQ(list.MinId, 5);
  auto all = LoadReply<TXEventList>(EventsXml({{2, 1}, {3, 1}}));
  EXPECT_EQ(list.AddEventList(true, *all, nullptr), 2u);
  EXPECT_EQ(Ids(list), (std::vector<int>{3, 2}));
  // MaxId and MinId span the numbers listed so far, not just the present rows: after the replace
  // the highest row is 3 but MaxId stays 8, while MinId drops from 5 to 2.
  EXPECT_EQ(list.MaxId, 8);  // kept through a replace
  EXPECT_EQ(list.MinId, 2);
  // After a replace the old numbers are not "listed" any more.
  EXPECT_EQ(list.AddEventList(false, *first, nullptr), 3u);
}

TEST_F(EventsFormTest, KodClickedTwiceSortsByCodeThenNumberAscending) {
  TEventList list;
  list.AddEventList(false, *LoadReply<TXEventList>(EventsXml({{1, 20}, {2, 10}, {3, 20}, {4, 10}})), nullptr);
  list.HeaderClick(1);
  // The first click on a column sorts it descending, and equal codes follow their numbers in the
  // same direction: code 20 gives 3, 1, then code 10 gives 4, 2. The second click reverses both
  // keys.
  EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 4, 2}));
  list.HeaderClick(1);
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 4, 1, 3}));
  // Going to another column starts descending again, although the last order was ascending.
  list.HeaderClick(0);
  EXPECT_EQ(Ids(list), (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(EventsFormTest, MergedPortionsKeepTheOrderOfSortingTheWholeList) {
  // Columns 0 and 2 are tried descending, 1 and 3 ascending. The codes take just seven values and
  // the texts are all empty, so columns 1 and 3 also depend on how ties are ordered.
  for (int column : {0, 1, 2, 3}) {
    TEventList list;
    list.SortColumn = column;
    list.SortAscending = column % 2 == 1;
    for (int portion = 0; portion < 5; ++portion) {
      std::vector<std::pair<int, int>> events;
      // Numbers within a portion are distinct, because 37 and 150 share no factor. Portions 3 and
      // 4 each repeat 31 numbers of portions 0 and 1, so the five merges list 40 + 40 + 40 + 9 + 9
      // = 138 events and pass through both inserting and skipping.
      for (int k = 0; k < 40; ++k) events.push_back({(k * 37 + portion * 11) % 150, (k * 13) % 7});
      list.AddEventList(false, *LoadReply<TXEventList>(EventsXml(events)), nullptr);
    }
    // A full sort of a copy must change nothing; a difference means a merge put an event in the
    // wrong place.
    TEventList sorted = list;
    sorted.Sort();
    EXPECT_EQ(Ids(list), Ids(sorted)) << column;
  }
}

TEST_F(EventsFormTest, DefinitionsGiveTextStatusAndPriorityAndTheTextFileLines) {
  auto defs = LoadReply<TXEvDefList>(kDefs);
  TEventList list;
  // Code 10 has a definition and 99 has none. Event 2 is row 0, since the list starts with the
  // newest number.
  list.AddEventList(false, *LoadReply<TXEventList>(EventsXml({{1, 10}, {2, 99}}, "własny")), defs.get());
  bool red = false;
  EXPECT_EQ(list.CellText(1, 3, red), "Start");
  // The flag comes from PRIO 2 of the definition. CellText also has to clear it, as the undefined
  // event in row 0 shows after it was set here.
  EXPECT_TRUE(red);
  EXPECT_EQ(list.CellText(1, 4, red), "ON");
  EXPECT_EQ(list.CellText(0, 3, red), "własny");  // no definition: its own text
  EXPECT_FALSE(red);
  EXPECT_EQ(list.CellText(0, 4, red), "");
  // A row past the end gives an empty text instead of reading outside the list.
  EXPECT_EQ(list.CellText(5, 0, red), "");
  // W = 1 + the longest description (code-page bytes): "własny" is 6 bytes.
  const std::string t1 = HxDateTimeToStr(list.Events[0].Time), t2 = HxDateTimeToStr(list.Events[1].Time);
  // With W = 7, "własny" gets one space of padding and "Start" two, then one space precedes the
  // status. The empty status leaves its separator, so the first line ends in two spaces.
  EXPECT_EQ(list.TextFile(), Utf8ToCp1250("   2   99 " + t1 + "   własny  \r\n   1   10 " + t2 + "   Start   ON\r\n"));
}

// ---- the window ----------------------------------------------------------------------------

TEST_F(EventsFormTest, BindingReadsTheNewestAndRepliesMergeOrReplace) {
  ProgCfg().ShowEventCnt = 50;
  TEventsForm w;
  w.Container = "EVENTS";
  w.DeviceBound = true;
  w.SetDevice(&Device);
  w.SetEventIntf(&Device);
  // One read for the two calls together: binding the device and its event interface must not each
  // order one.
  ASSERT_EQ(Device.Commands.size(), 1u);
  // The count is ShowEventCnt with its sign turned; from "-1" a negative count asks for the newest
  // events.
  EXPECT_EQ(Device.Commands[0], TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "-50"));
  Reply(w, WM_EVENTS_READ, EventsXml({{1, 1}, {2, 2}}));
  EXPECT_EQ(w.QuickListView->Count(), 2);
  // A repeated portion with the messages on says that none were added.
  std::vector<std::string> lines;
  w.OnMsgOut = [&](const std::string& L) { lines.push_back(L); };
  w.ShowInfoBtn->setChecked(true);
  w.RdEventsAct->setChecked(true);
  // The timer's handler is called directly, so the test does not wait for the interval.
  w.RdTimerTimer();
  // Polling goes on from the highest number listed, here 2, with a positive count.
  EXPECT_EQ(Device.Commands.back(), TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "2", "50"));
  Reply(w, WM_EVENTS_READ, EventsXml({{1, 1}, {2, 2}}));
  ASSERT_EQ(lines.size(), 1u);
  // Received, added and listed are counted apart: both events were known, so 2, 0 and 2. The text
  // ends in a backslash and the letter n as two characters, not in a line feed.
  EXPECT_EQ(lines[0], "Odebrano 2 zdarzeń. Dodano 0 zdarzeń. W liście jest 2 zdarzeń.\\n");
  // "Czytaj wszystkie" replaces the list.
  w.RdEventsAllAct->trigger();
  EXPECT_EQ(Device.Commands.back(), TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "0"));
  Reply(w, WM_EVENTS_READ, EventsXml({{7, 1}}));
  EXPECT_EQ(Ids(w.Events), (std::vector<int>{7}));
  // A failed read stops the polling and keeps the list.
  w.RdEventsNextAct->trigger();
  // The smallest number ever listed, kept through the replace.
  EXPECT_EQ(Device.Commands.back(), TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "1", "-50"));
  Reply(w, WM_EVENTS_READ, "", 5);
  EXPECT_FALSE(w.RdEventsAct->isChecked());
  EXPECT_EQ(Ids(w.Events), (std::vector<int>{7}));
  // The failed read has to be counted off like the answered ones, or the window would go on
  // waiting for it.
  EXPECT_EQ(w.PendingJobs(), 0u);
}

// Texts of listed events the driver gave in the old language follow a language switch at
// once: the window reads the definitions and the listed events again, and events read
// again take the texts of that reply in place.
TEST_F(EventsFormTest, ListedEventsTakeTheNewLanguagesTextsAtOnce) {
  apptest::InitLanguageUnit();
  ProgCfg().ShowEventCnt = 50;
  TEventsForm w;
  w.Container = "EVENTS";
  w.DeviceBound = true;
  w.SetDevice(&Device);
  w.SetEventIntf(&Device);
  // All three events carry the driver's own text, as no definitions are loaded yet.
  Reply(w, WM_EVENTS_READ, EventsXml({{4, 55}, {5, 56}, {7, 57}}, "Nieznane zdarzenie"));
  w.HeaderClick(3);  // by description: a renewed text may move its event
  const size_t asked = Device.Commands.size();
  w.AfterShow();  // a refresh without a switch reads nothing again
  EXPECT_EQ(Device.Commands.size(), asked);

  // The dictionaries are looked up by program name, so the main program's path is given here to
  // make English available.
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("English");
  ASSERT_EQ(LanguageList().ActivLanguge(), "English");
  Device.Connected = false;  // an offline device is read again once it is back
  w.AfterShow();
  EXPECT_EQ(Device.Commands.size(), asked);
  Device.Connected = true;
  w.AfterShow();
  ASSERT_EQ(Device.Commands.size(), asked + 2);
  EXPECT_EQ(Device.Commands[asked], "GETEVDEF");
  // The read goes back from the highest listed number, 7. Four numbers back are 7, 6, 5 and 4,
  // which spans the listed range although 6 is not in it.
  EXPECT_EQ(Device.Commands[asked + 1], TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "7", "-4"));
  // The definitions answer first (the device's queue keeps the order), then the events.
  TDoObject* defs = Device.Jobs[Device.Jobs.size() - 2];
  // The definitions job is the last but one, and the fixture's Reply answers the last, so this
  // message is put together by hand.
  defs->SetOutStr("<EVDEF_LIST><EVDEF_ITEM NAME=\"56\" TEXT=\"Alarm\" PRIO=\"1\" STATUS=\"ON\"/></EVDEF_LIST>");
  TGuiMessage m{WM_EVENTS_DEFS, reinterpret_cast<uintptr_t>(defs), 0, defs, 0};
  w.Perform(m);
  // These numbers are all listed already. A plain merge would skip them, but here their texts have
  // to be renewed without adding rows.
  Reply(w, WM_EVENTS_READ, EventsXml({{4, 55}, {5, 56}, {7, 57}}, "Unknown event"));
  ASSERT_EQ(w.Events.Count(), 3u);
  EXPECT_EQ(w.QuickListView->Count(), 3);
  bool red = false;
  EXPECT_EQ(w.Events.CellText(0, 3, red), "Unknown event");
  // Sorted by description descending, "Alarm" comes after both "Unknown event" rows. Event 5 has
  // moved from the middle to row 2, and its colour and status now follow the new definition.
  EXPECT_EQ(w.Events.CellText(2, 3, red), "Alarm");
  EXPECT_EQ(w.Events.CellText(2, 4, red), "ON");
  EXPECT_TRUE(red);
  EXPECT_EQ(w.Events.CellText(2, 0, red), "5");
  w.AfterShow();  // once only
  EXPECT_EQ(Device.Commands.size(), asked + 2);
  EXPECT_EQ(w.PendingJobs(), 0u);

  // The language list is shared by the whole test program, so the default language is put back for
  // the tests that follow.
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
}

// The window opens showing all its columns beside the scroll bar, also over a narrower
// saved width, and never wider than the area that shows it.
TEST_F(EventsFormTest, TheWindowOpensWideEnoughForItsColumnsWithinTheArea) {
  auto columns = [](TEventsForm& W) {
    int sum = 0;
    for (int w : W.QuickListView->SectionWidths()) sum += w;
    return sum;
  };
  // The wide area has room for all columns beside the scroll bar; the narrow one does not, so
  // there the window must fill it exactly.
  for (const int areaWidth : {1300, 420}) {
    {
      // The saved layout is written out before the window is created, so that it is there to be
      // read.
      TExtIniFile ini(ProgCfg().GetCfgFileName());
      ini.WriteInteger("WIN_TEventsForm", "WinWidth", 400);  // saved by a narrower window
      ini.WriteInteger("WIN_TEventsForm", "WinHeight", 300);
      ini.UpdateFile();
    }
    TTestMainForm main;
    main.resize(areaWidth, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* w = new TEventsForm;
    w->DeviceBound = true;
    w->SetDevice(&Device);
    w->SetEventIntf(&Device);
    Reply(*w, WM_EVENTS_READ, EventsXml({{1, 10}, {2, 11}}));
    QMdiSubWindow* sub = AddMdiChild(main, w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    const int room = main.MdiArea()->viewport()->width();
    auto check = [&](const char* When) {
      // QRect::right() is the last pixel inside the window, x + width - 1.
      EXPECT_LE(sub->geometry().right(), room) << When << " " << areaWidth;
      EXPECT_GE(sub->x(), 0) << When;
      // 700 only separates the two cases. With room, the view without its scroll bar must hold the
      // sum of the columns; without it, the window's width is the area's own.
      if (room > 700) EXPECT_GE(w->QuickListView->viewport()->width(), columns(*w)) << When;
      else EXPECT_EQ(sub->width(), room) << When;
    };
    check("opened");
    // Loading the saved width of 400 once more must not shrink the window below its columns.
    w->LoadLayoutFromIni();
    // Lets pending resize and layout events run before anything is measured.
    QApplication::processEvents();
    check("saved width loaded");
  }
}

TEST_F(EventsFormTest, DefinitionsComeFromTheFileOrFromTheDeviceWhichSavesThem) {
  TEventsForm w;
  w.DeviceBound = true;
  w.SetDevice(&Device);
  // The file does not exist yet, so the window has to turn to the device; its good reply then
  // creates the file.
  w.LoadEvDefs(Data.Path + "/EvDefs.evd");
  ASSERT_EQ(Device.Commands.back(), "GETEVDEF");
  Reply(w, WM_EVENTS_DEFS, kDefs);
  ASSERT_TRUE(std::filesystem::exists(Data.Path + "/EvDefs.evd"));
  // This window has no device, so its definitions can only come from the file just written.
  TEventsForm again;
  again.LoadEvDefs(Data.Path + "/EvDefs.evd");
  ASSERT_NE(again.EvDefs->FindEv(10), nullptr);
  EXPECT_EQ(again.EvDefs->FindEv(10)->Txt, "Start");
}

TEST_F(EventsFormTest, PriorityEventsAreDrawnRedAndTheWindowIsRendered) {
  TEventsForm w;
  // The definitions must be there before the reply, because events get their description and
  // priority as they are added.
  w.EvDefs = LoadReply<TXEvDefList>(kDefs);
  w.DeviceBound = true;
  w.SetDevice(&Device);
  w.SetEventIntf(&Device);
  Reply(w, WM_EVENTS_READ, EventsXml({{1, 10}, {2, 11}, {3, 10}, {4, 55}}, "Zdarzenie"));
  w.resize(560, 240);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QImage img = w.QuickListView->viewport()->grab().toImage();
  SaveTestImage(w.grab().toImage(), "EventsForm");
  // Looks for a clearly red pixel in the first 60 columns of a row. Rows are 18 pixels high and
  // two are left out at either edge, so row 1 is searched from y = 20 to 33 and a neighbour's
  // colour does not count.
  auto redIn = [&](int Row) {
    for (int x = 0; x < 60; ++x)
      for (int y = Row * 18 + 2; y < Row * 18 + 16; ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
      }
    return false;
  };
  // The time column shows its whole text.
  bool red = false;
  const QString time = QString::fromStdString(w.Events.CellText(0, 2, red));
  ASSERT_FALSE(time.isEmpty());
  // The width is measured with the font the cells are drawn in; another font would make the
  // comparison meaningless.
  EXPECT_GT(w.QuickListView->Header()->sectionSize(2), QFontMetrics(w.QuickListView->CellFont()).horizontalAdvance(time));
  // Rows: 4 (55, no definition), 3 (10, PRIO 2), 2 (11, PRIO 0), 1 (10).
  EXPECT_FALSE(redIn(0));
  EXPECT_TRUE(redIn(1));
  EXPECT_FALSE(redIn(2));
  EXPECT_TRUE(redIn(3));
}

TEST_F(EventsFormTest, SavingProposesANameFromTheFirstEventAndJoinsTheFileList) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TEventsForm w;
  w.Container = "EVENTS";
  w.DeviceBound = true;
  w.SetDevice(&Device);
  // A fixed clock makes the name proposed for an empty list predictable.
  w.Now = [] { return EncodeDateTime({2025, 12, 31, 23, 59, 58, 0}); };
  EXPECT_EQ(w.DefaultFileName(".evd"), Data.Path + "/EVENTS/20251231_235958.evd");  // empty list: now
  w.SetEventIntf(&Device);
  Reply(w, WM_EVENTS_READ, EventsXml({{1, 10}, {60, 11}}, "Zdarzenie ł"));
  // The newest event comes first, so number 60 gives the name: 03:04:05 plus 60 seconds is
  // 03:05:05.
  EXPECT_EQ(w.DefaultFileName(".evd"), Data.Path + "/EVENTS/20260102_030505.evd");
  const std::string file = Data.Path + "/EVENTS/20260102_030505.evd";
  // The answer is queued before the click, because the save dialog runs inside the handler.
  dialogs.AnswerSave(file);
  w.SaveBtnClick();
  EXPECT_TRUE(dialogs.Done());
  ASSERT_TRUE(std::filesystem::exists(file));
  // The saved file is reported once, with its container and full path.
  EXPECT_EQ(Device.Added, (std::vector<std::string>{"EVENTS|" + file}));
  // The file reloads equal, without a device, through the window kind of the file list.
  const TWindowKindDef* kind = FindWindowKind(TWindowKind::Events);
  ASSERT_NE(kind, nullptr);
  std::unique_ptr<TSmartMDIChildForm> shown(kind->Create(nullptr));
  kind->Open(*shown, file, -1);
  auto& f = dynamic_cast<TEventsForm&>(*shown);
  EXPECT_EQ(f.Container, "EVENTS");
  EXPECT_EQ(f.Device, nullptr);
  EXPECT_EQ(f.FileName, file);
  ASSERT_EQ(f.Events.Count(), w.Events.Count());
  for (size_t i = 0; i < f.Events.Count(); ++i) {
    EXPECT_EQ(f.Events.Events[i].Id, w.Events.Events[i].Id);
    EXPECT_EQ(f.Events.Events[i].Code, w.Events.Events[i].Code);
    EXPECT_EQ(f.Events.Events[i].Description, w.Events.Events[i].Description);
    // Times are fractions of a day and go through text, so they are compared with a tolerance:
    // 1e-8 day is about 0.9 milliseconds.
    EXPECT_NEAR(f.Events.Events[i].Time, w.Events.Events[i].Time, 1e-8);
  }
  std::string name;
  EXPECT_TRUE(kind->ShownFile(*shown, name));
  EXPECT_EQ(name, file);
  // As text, the proposed name ends in ".txt" and the file is in code page 1250.
  dialogs.AnswerSave(Data.Path + "/e.txt");
  w.SaveTxtBtnClick();
  EXPECT_EQ(ReadAll(Data.Path + "/e.txt"), w.Events.TextFile());
  // The letter "ł" is one byte in code page 1250 and two in UTF-8, so a file written as UTF-8
  // would not contain this text.
  EXPECT_NE(ReadAll(Data.Path + "/e.txt").find(Utf8ToCp1250("Zdarzenie ł")), std::string::npos);
}

TEST_F(EventsFormTest, AnEventsFileOfTheFileListOpensInTheEventsWindowWithoutADevice) {
  std::filesystem::create_directories(Data.Path + "/EVENTS");
  const std::string file = Data.Path + "/EVENTS/20260102_030405.evd";
  LoadReply<TXEventList>(EventsXml({{1, 10}, {2, 11}}))->SaveToFile(file);
  // The definitions belong one folder above the events file, in the device folder, where the
  // window has to find them without a device.
  LoadReply<TXEvDefList>(kDefs)->SaveToFile(Data.Path + "/EvDefs.evd");
  TTestMainForm main;
  TMainFileView view(main, [](const std::string&) {});
  TCRV3FileList list;
  list.SetRootDir(Data.Path);
  list.AddContener("EVENTS", ctEvents);
  TFileNode node(list, file, ctEvents, "EVENTS", 0);
  const int64_t handle = view.OpenWindow(node, false);
  // -1 is the handle of a window that did not open.
  ASSERT_NE(handle, -1);
  EXPECT_TRUE(view.WindowAlive(handle));
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  auto* w = dynamic_cast<TEventsForm*>(SmartChild(main.MdiArea()->subWindowList()[0]));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Device, nullptr);
  EXPECT_EQ(w->Container, "EVENTS");
  EXPECT_EQ(w->FileName, file);
  ASSERT_EQ(w->Events.Count(), 2u);
  // Index 1 is event 1, since the newest comes first. The events file holds empty texts, so
  // "Start" can only come from the definitions.
  EXPECT_EQ(w->Events.Events[1].Description, "Start");  // from the device folder's definitions
  // For a shown file just the extension changes. The first event's time would have given 030407,
  // because number 2 is two seconds after 03:04:05.
  EXPECT_EQ(w->DefaultFileName(".txt"), Data.Path + "/EVENTS/20260102_030405.txt");
}

// ---- the definitions window ----------------------------------------------------------------

TEST_F(EventsFormTest, DefinitionExportsHaveTheirExactLines) {
  // The text is padded to 50, here 5 + 45, and one space separates it from the status.
  EXPECT_EQ(EvDefTextLine("000A", "Start", "ON"), "000A : Start" + std::string(45, ' ') + " ON");
  EXPECT_EQ(EvDefCsvLine("10", "Start", "ON"), "10;7;Start;ON");
  // An empty status also drops its semicolon, so the line has three fields instead of four.
  EXPECT_EQ(EvDefCsvLine("10", "Start", ""), "10;7;Start");
  EXPECT_EQ(EvDefHexCode(10), "000A");
  // Four hex digits are a minimum: 10 is filled up to "000A", while a longer code is not cut.
  EXPECT_EQ(EvDefHexCode(0x12345), "12345");
  // Widths count the code-page bytes.
  EXPECT_EQ(EvDefTextLine("0001", "Błąd", "").size(), 4u + 3 + 50 + 1);
}

TEST_F(EventsFormTest, DefinitionsWindowReadsShowsSavesAndExports) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TEvDefinitionForm w;
  w.DeviceBound = true;
  w.SetDevice(&Device);
  ASSERT_EQ(Device.Commands.back(), "GETEVDEF");
  // A failed read leaves the list and writes no file.
  Reply(w, 1349, kDefs, 3);
  // The reply text itself was good, so it must be the result code that stops the window from
  // showing or saving it.
  EXPECT_EQ(w.EvDefList->topLevelItemCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(Data.Path + "/EvDefs.evd"));
  // Orders a new job, since the failed one has been answered and Reply works on the last job.
  w.RefreshData();
  Reply(w, 1349, kDefs);
  ASSERT_EQ(w.EvDefList->topLevelItemCount(), 3);
  // Column 1 shows the code in hex and column 0 the same code in decimal, as the third row shows
  // with 12345 and 74565.
  EXPECT_EQ(w.EvDefList->topLevelItem(0)->text(1).toStdString(), "000A");
  EXPECT_EQ(w.EvDefList->topLevelItem(2)->text(1).toStdString(), "12345");
  EXPECT_EQ(w.EvDefList->topLevelItem(2)->text(0).toStdString(), "74565");
  EXPECT_TRUE(std::filesystem::exists(Data.Path + "/EvDefs.evd"));
  EXPECT_EQ(w.PendingJobs(), 0u);
  // A bad text changes nothing.
  // Nor does a list whose later element is no definition.
  for (const char* bad : {"<EVDEF_LIST><EVDEF_ITEM",
                          "<EVDEF_LIST><EVDEF_ITEM NAME=\"1\"/><EVDEFVALUE_ITEM NAME=\"2\"/></EVDEF_LIST>"}) {
    // The second text starts with a valid definition, so the whole list has to be checked before a
    // row is replaced; otherwise the window would be left with half of it.
    EXPECT_FALSE(w.ShowDefsText(bad)) << bad;
    ASSERT_EQ(w.EvDefList->topLevelItemCount(), 3) << bad;
    EXPECT_EQ(w.EvDefList->topLevelItem(0)->text(1).toStdString(), "000A") << bad;
  }

  const std::string text = w.TextExport();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), EvDefTextLine("000A", "Start", "ON"));
  w.CopyClipboardBtnClick();
  // The export is in code page 1250 but the clipboard holds Unicode text, so the two agree only
  // after conversion.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Cp1250ToUtf8(text));
  dialogs.AnswerSave(Data.Path + "/defs.csv");
  w.SaveAsCSVClick();
  // The code is decimal here, unlike in the text export, and "Stop" has no status and so no last
  // field.
  EXPECT_EQ(ReadAll(Data.Path + "/defs.csv"), "10;7;Start;ON\r\n11;7;Stop\r\n74565;7;Wielki kod;OK\r\n");
  dialogs.AnswerSave(Data.Path + "/defs.txt");
  w.SaveAsTextClick();
  EXPECT_EQ(ReadAll(Data.Path + "/defs.txt"), text);
  EXPECT_TRUE(dialogs.Done());
  w.resize(600, 200);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  SaveTestImage(w.grab().toImage(), "EvDefinitionForm");
}

TEST_F(EventsFormTest, DefinitionsWindowOnAFileHasNoDeviceName) {
  const std::string file = Data.Path + "/EvDefs.evd";
  LoadReply<TXEvDefList>(kDefs)->SaveToFile(file);
  const TWindowKindDef* kind = FindWindowKind(TWindowKind::EvDefinitions);
  ASSERT_NE(kind, nullptr);
  std::unique_ptr<TSmartMDIChildForm> w(kind->Create(nullptr));
  kind->Open(*w, file, -1);
  auto& f = dynamic_cast<TEvDefinitionForm&>(*w);
  // Nothing follows the colon and space, because the window was opened on a file and has no device
  // to name.
  EXPECT_EQ(f.windowTitle().toStdString(), "Definicja zdarzeń: ");
  EXPECT_EQ(f.EvDefList->topLevelItemCount(), 3);
  // The fixture's device was not given to this window, and opening the file must not order a read
  // from it.
  EXPECT_TRUE(Device.Commands.empty());
}

}  // namespace
