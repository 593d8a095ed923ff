// The version, status, clock and task-list windows and the status strip of a Mrln
// device of the tree, opened by its actions, through the real chain: the device host,
// the Mrln driver, the TCP module and the simulator program on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <regex>
#include <sstream>

#include "ActionListForm.h"
#include "DeviceTestSupport.h"
#include "GuiConvert.h"
#include "GuiImages.h"
#include "ScriptedDialogService.h"
#include "SetTimeForm.h"
#include "StatusForm.h"
#include "StatusFrame.h"
#include "TestMainForm.h"
#include "TreeActActions.h"
#include "VerInfoForm.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class DevWinChainTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    UseMrlnDriver();
    ProgCfg().ShowRecord = false;
    InitVerInfoForm();
    InitStatusForm();
    InitActionListForm();
    InitSetTimeForm();
    InitStatusFrame();
    DeviceHostHooks().MainForm = &Main;
    Main.resize(1000, 700);
    Main.show();
  }
  void TearDown() override {
    // The windows go before the devices they show.
    for (QMdiSubWindow* sub : Main.MdiArea()->subWindowList()) delete sub;
    TDeviceTest::TearDown();
  }
  std::string PaneText() { return Pane.Text(); }
  TVCLDevice* Connected(uint16_t Port) {
    TVCLDevice* device = MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(Port));
    if (!device->DevThread().IsBound()) return nullptr;
    device->SetOnLine(true);
    return WaitUntil([&] { return device->IsConnected(); }) ? device : nullptr;
  }
  static TLoadedAction* FindAction(TVCLDevice& Device, TCRV3ServiceType Type) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n)
      for (size_t i = 0; i < Device.JobNodes().GetItem(n)->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(Device.JobNodes().GetItem(n)->Actions.GetItem(i));
            a && a->Item.CRV3ServiceType == Type)
          return a;
    return nullptr;
  }
  template <class W>
  W* Window() {
    for (QMdiSubWindow* sub : Main.MdiArea()->subWindowList())
      if (auto* w = dynamic_cast<W*>(SmartChild(sub))) return w;
    return nullptr;
  }
  static std::vector<std::string> Lines(const QString& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text.toStdString());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  TTestMainForm Main;
};

TEST_F(DevWinChainTest, VersionsStatusTreeClockAndStatusStripOfTheSimulatedRecorder) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Connected(devsim.Port);
  ASSERT_NE(device, nullptr) << PaneText();

  // The strip came with the connection: one indicator per status item of the driver.
  ASSERT_TRUE(WaitUntil([&] { return FindStatusFrame(*device) != nullptr; }));
  TStatusFrame* strip = FindStatusFrame(*device);
  ASSERT_EQ(strip->Items.size(), device->GetStatusDefs().size());
  ASSERT_EQ(strip->Items.size(), 6u);
  device->StatusTimer().OnTimer();
  ASSERT_TRUE(WaitUntil([&] { return device->GetStateObject().ParamCount() > 0; })) << PaneText();
  for (const auto& item : strip->Items) {
    std::string value;
    const bool known = device->GetStateObject().GetValue(item->Def->XName(), value);
    if (item->Lamp) {
      EXPECT_TRUE(WaitUntil([&] { return item->Lamp->Color() == StatusLampColor(*item->Def, device->GetStateObject()); }))
          << item->Def->XName();
      if (known) { EXPECT_NE(item->Lamp->Color(), kFrameSilver) << item->Def->XName() << "=" << value; }
    } else {
      EXPECT_TRUE(WaitUntil([&] { return FromQ(item->Value->text()) == (known ? value : ""); })) << item->Def->XName();
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return !device->IsBusy(); }));
  EXPECT_EQ(strip->DeviceInfoBox->grab().toImage().pixel(100, 8), ToQColor(kFrameSkyBlue).rgb());
  SaveTestImage(Main.grab().toImage(), "devwin_chain_strip");

  // Versions: the simulator's two modules.
  TLoadedAction* versions = FindAction(*device, svtSHOWVERSION);
  ASSERT_NE(versions, nullptr);
  versions->Execute(nullptr);
  auto* verForm = Window<TVerInfoForm>();
  ASSERT_NE(verForm, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return verForm->ItemView->topLevelItemCount() == 2; })) << PaneText();
  EXPECT_EQ(FromQ(verForm->ItemView->topLevelItem(0)->text(0)), "H:BOOT");
  EXPECT_EQ(FromQ(verForm->ItemView->topLevelItem(0)->text(1)), "1.002");
  EXPECT_EQ(FromQ(verForm->ItemView->topLevelItem(1)->text(0)), "H:MRLN");
  EXPECT_EQ(FromQ(verForm->ItemView->topLevelItem(1)->text(1)), "2.010");
  EXPECT_TRUE(verForm->ItemView->topLevelItem(0)->text(2).contains("2009"));
  EXPECT_TRUE(verForm->ItemView->topLevelItem(1)->text(2).contains("2010"));
  EXPECT_EQ(verForm->windowTitle().toStdString(), "Wersje oprogramowania: Mr1");
  SaveTestImage(verForm->SubWindow()->grab().toImage(), "devwin_chain_versions");
  // Asked again, the open window is brought forward and reads again.
  versions->Execute(nullptr);
  EXPECT_EQ(Main.MdiArea()->subWindowList().size(), 1);

  // The information tree as text.
  TLoadedAction* state = FindAction(*device, svtSHOWSTATE);
  ASSERT_NE(state, nullptr);
  state->Execute(nullptr);
  auto* statusForm = Window<TStatusForm>();
  ASSERT_NE(statusForm, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !statusForm->RichEdit->toPlainText().isEmpty(); }, 10000)) << PaneText();
  const std::vector<std::string> text = Lines(statusForm->RichEdit->toPlainText());
  ASSERT_GT(text.size(), 10u);
  // The recorder's answer names no DEV_ID: the heading takes the one the device list knows.
  EXPECT_TRUE(std::regex_match(text[0], std::regex(R"(ID : Mr1   \(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\))"))) << text[0];
  EXPECT_EQ(text[1], "");
  auto has = [&](const std::regex& r) {
    return std::any_of(text.begin(), text.end(), [&](const std::string& l) { return std::regex_match(l, r); });
  };
  EXPECT_TRUE(has(std::regex(R"(  ID\.+ : SIM01)"))) << FromQ(statusForm->RichEdit->toPlainText());
  EXPECT_TRUE(has(std::regex("SNTP")));
  EXPECT_TRUE(has(std::regex("GPS")));
  SaveTestImage(statusForm->SubWindow()->grab().toImage(), "devwin_chain_status");

  // The clock action: the dialog answered OK sets the recorder's clock to the chosen time.
  TLoadedAction* clock = FindAction(*device, svtSETTIME);
  ASSERT_NE(clock, nullptr);
  {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerModal([](QDialog& d) {
      auto& f = static_cast<TSetTimeForm&>(d);
      f.MonthCalendar->setSelectedDate(QDate(2025, 2, 28));
      f.TimePicker->setTime(QTime(13, 14, 15));
      f.OkBtn->click();
    });
    clock->Execute(nullptr);
    EXPECT_TRUE(dialogs.Done());
  }
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }, 10000)) << PaneText();
  device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT), "TIME_GET", "Zegar");
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Mr1: Zegar: ") == 1; }, 10000)) << PaneText();
  // The clock's line alone: the connection's port may hold the same digits.
  EXPECT_EQ(Pane.CountContaining("Zegar: 2025.02.28"), 1) << PaneText();
}

TEST_F(DevWinChainTest, TaskListShowsTheJobsBehindARunningDownloadAndCancelsIt) {
  TDevsim devsim(FData.Path + "/sets", {"--read-delay-ms", "800"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Connected(devsim.Port);
  ASSERT_NE(device, nullptr) << PaneText();
  TDevActionActionList* taskList = nullptr;
  for (size_t i = 0; i < device->DeviceNode().Actions.Count() && !taskList; ++i)
    taskList = dynamic_cast<TDevActionActionList*>(device->DeviceNode().Actions.GetItem(i));
  ASSERT_NE(taskList, nullptr);
  taskList->Execute(nullptr);
  auto* form = Window<TActionListForm>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "Lista zadań: Mr1");

  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
  device->ReadRecording(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD), "FAULT", device->GetPath() + "FAULT/*",
                        "A:\\R_FAULT\\R00001.cfg");
  device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT), "TIME_GET", "Zegar");
  device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT), "TIME_GET", "Zegar 2");
  ASSERT_TRUE(WaitUntil([&] {
    return form->Rows().size() == 3 && !form->Rows()[0].Progress.empty();
  }, 30000)) << PaneText();
  EXPECT_EQ(form->Rows()[1].Caption, "Zegar");
  EXPECT_EQ(form->Rows()[2].Caption, "Zegar 2");
  EXPECT_TRUE(form->Rows()[1].Progress.empty());
  EXPECT_TRUE(std::regex_match(form->Rows()[0].Progress, std::regex(R"(\d+\.\d\d)"))) << form->Rows()[0].Progress;
  EXPECT_TRUE(form->Rows()[0].Command.find("REC_READ") == 0) << form->Rows()[0].Command;
  EXPECT_TRUE(form->DelJobsAct->isEnabled());
  SaveTestImage(form->SubWindow()->grab().toImage(), "devwin_chain_tasklist");

  // The running download and the second job selected: only the waiting job is dropped.
  form->ActionListView->clearSelection();
  form->ActionListView->topLevelItem(0)->setSelected(true);
  form->ActionListView->topLevelItem(1)->setSelected(true);
  form->DelJobsAct->trigger();
  // The list shows it at its next reading of the queue (a reading it cannot take waits
  // for the next one), while the download still runs.
  ASSERT_TRUE(WaitUntil([&] {
    form->Timer1Timer();
    const auto& rows = form->Rows();
    return rows.size() == 2 && rows[0].Command.find("REC_READ") == 0 && rows[1].Caption == "Zegar 2";
  }, 30000)) << form->Rows().size() << " rows\n" << PaneText();
  EXPECT_TRUE(form->Rows()[0].Command.find("REC_READ") == 0);
  EXPECT_EQ(form->Rows()[1].Caption, "Zegar 2");
  // The download cancelled: the third job runs, nothing was stored.
  form->DelCurrJobAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Mr1: Zegar 2: ") == 1; }, 10000)) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Mr1: Zegar: "), 0) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Odczytano plik"), 0) << PaneText();
  ASSERT_TRUE(WaitUntil([&] { return form->Rows().empty(); }, 30000));
  EXPECT_FALSE(form->DelCurrJobAct->isEnabled());
  // The action brings the open window forward instead of a second one.
  taskList->Execute(nullptr);
  EXPECT_EQ(Main.MdiArea()->subWindowList().size(), 1);
}

}  // namespace
