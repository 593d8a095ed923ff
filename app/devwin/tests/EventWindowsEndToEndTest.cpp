// The events, event definitions and measurement windows through the real chain: opened
// by the device's actions, the Mrln driver and the TCP module asking the simulator
// program on 127.0.0.1 for its event log, event definitions and measurements.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QTreeWidget>

#include "DeviceTestSupport.h"
#include "EvDefinitionForm.h"
#include "EventsForm.h"
#include "GuiImages.h"
#include "MeasCpxBox.h"
#include "MeasureForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestMainForm.h"
#include "TreeActActions.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class EventWindowsEndToEndTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitEventsForm();
    InitEvDefinitionForm();
    InitMeasureForm();
    fs::create_directories(FData.Path + "/drivers");
    fs::create_directories(FData.Path + "/sets");
    fs::create_symlink(MRLN_DRIVER_FILE, FData.Path + "/drivers/MrlnDev.so");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    DeviceHostHooks().MainForm = &Main;
    Main.resize(900, 700);
    Main.show();
  }
  TLoadedAction* Action(TVCLDevice& Device, TCRV3ServiceType Type, const std::string& Contener = {}) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n)
      for (size_t i = 0; i < Device.JobNodes().GetItem(n)->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(Device.JobNodes().GetItem(n)->Actions.GetItem(i));
            a && a->Item.CRV3ServiceType == Type && (Contener.empty() || a->Item.ContenerName == Contener))
          return a;
    return nullptr;
  }
  std::string PaneText() { return Pane.Text(); }
  TempConfigHome Home;  // window layouts go into a settings file of the test's own
  TTestMainForm Main;
};

TEST_F(EventWindowsEndToEndTest, EventsDefinitionsAndMeasurementsFromTheSimulator) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port), true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000)) << PaneText();

  // The events window: the newest events, described by the device's definitions, which
  // are kept as "EvDefs.evd" in the device folder.
  TLoadedAction* events = Action(*device, svtGETEVENT, "EVENTS");
  ASSERT_NE(events, nullptr);
  events->Execute(nullptr);
  auto* ew = dynamic_cast<TEventsForm*>(events->Window());
  ASSERT_NE(ew, nullptr);
  // The driver's newest-N read leaves out the oldest event of a log that fits in N.
  ASSERT_TRUE(WaitUntil([&] { return ew->Events.Count() >= 4; }, 15000)) << PaneText();
  EXPECT_TRUE(fs::exists(device->GetPath() + "EvDefs.evd"));
  std::map<int, std::string> texts;
  for (const TLEvent& e : ew->Events.Events) texts[e.Code] = e.Description;
  EXPECT_EQ(texts[2], "Zadziałanie zabezpieczenia");
  EXPECT_EQ(texts[4], "Błąd karty pamięci");
  EXPECT_EQ(ew->Events.Events.front().Id, 4);  // newest first
  EXPECT_EQ(ew->windowTitle().toStdString(), "Lista zdarzeń: Mr1");

  // "Czytaj wszystkie" replaces the list with the same events.
  ew->RdEventsAct->setChecked(false);
  ASSERT_TRUE(WaitUntil([&] { return ew->PendingJobs() == 0; }, 10000));
  ew->Events.Events.clear();
  ew->RdEventsAllAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return ew->Events.Count() == 5; }, 10000)) << PaneText();

  // "Zapisz na dysk": an events file that joins the device's file list and reloads equal.
  {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    const std::string file = ew->DefaultFileName(".evd");
    EXPECT_EQ(file.substr(0, (device->GetPath() + "EVENTS/").size()), device->GetPath() + "EVENTS/");
    dialogs.AnswerSave(file);
    ew->SaveBtnClick();
    EXPECT_TRUE(dialogs.Done());
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(device->HasRecordFile("EVENTS", fs::path(file).filename().string()));
    TEventsForm reloaded;
    reloaded.LoadEvDefs(device->GetPath() + "EvDefs.evd");
    ASSERT_TRUE(reloaded.LoadEventsFile(file));
    ASSERT_EQ(reloaded.Events.Count(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(reloaded.Events.Events[i].Id, ew->Events.Events[i].Id);
      EXPECT_EQ(reloaded.Events.Events[i].Description, ew->Events.Events[i].Description);
    }
  }
  ew->SubWindow()->resize(620, 260);
  SaveTestImage(ew->grab().toImage(), "EventsFormDevsim");

  // The definitions window shows the same definitions.
  TLoadedAction* defs = Action(*device, svtGETEVENTDEF);
  ASSERT_NE(defs, nullptr);
  defs->Execute(nullptr);
  auto* dw = dynamic_cast<TEvDefinitionForm*>(defs->Window());
  ASSERT_NE(dw, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return dw->EvDefList->topLevelItemCount() == 5; }, 10000)) << PaneText();
  EXPECT_EQ(dw->EvDefList->topLevelItem(1)->text(3).toStdString(), "Zadziałanie zabezpieczenia");
  EXPECT_EQ(dw->EvDefList->topLevelItem(3)->text(4).toStdString(), "ERR");

  // The measurement window: the definition, then the values of "M:MEAS".
  TLoadedAction* meas = Action(*device, svtMEASURE);
  ASSERT_NE(meas, nullptr);
  meas->Execute(nullptr);
  auto* mw = dynamic_cast<TMeasureForm*>(meas->Window());
  ASSERT_NE(mw, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return mw->OkCount >= 2; }, 15000)) << PaneText();
  EXPECT_EQ(mw->ErrCount, 0);
  EXPECT_EQ(mw->CntText->text().toStdString().substr(0, 4), "Ok: ");
  std::map<std::string, std::string> values;
  for (auto& v : mw->MeasBox->List.Items)
    if (auto* t = dynamic_cast<TTextPanelBase*>(v.get())) values[v->Name] = t->Text;
  EXPECT_EQ(values["TEMP"], "35");
  EXPECT_EQ(values["U1"], "230.5 [V]");
  EXPECT_EQ(values["ID"], "SIM01");
  EXPECT_EQ(mw->MeasBox->NodeOf(*mw->MeasBox->List.Items[0])->text(0).toStdString(), "Napięcia");
  for (auto& v : mw->MeasBox->List.Items)
    if (v->Name == "REL1") { EXPECT_EQ(dynamic_cast<TDigitPanel&>(*v).LampColor, 0x0000FF); }
  EXPECT_EQ(mw->MeasBox->ColumnCount(), 1);  // as shown
  mw->Col2Btn->click();
  mw->SubWindow()->resize(671, 360);
  SaveTestImage(mw->grab().toImage(), "MeasureFormDevsim");

  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

}  // namespace
