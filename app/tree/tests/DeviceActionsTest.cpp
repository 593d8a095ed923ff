// The tree's job nodes, menus and actions of devices bound to the fake driver: fixed
// actions, the enabling rule and the behaviour of the loaded ones, device windows
// through the table of window kinds, renaming and hiding.
#include <gtest/gtest.h>

#include <filesystem>

#include <QTest>

#include <fstream>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidgetItem>

#include "DevTreeView.h"
#include "DeviceTestSupport.h"
#include "Main.h"
#include "MainTree.h"
#include "ScriptedDialogService.h"
#include "TestMainForm.h"
#include "TreeActActions.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Adds scripted dialogs to the device fixture, so that actions which ask the user run unattended,
// and helpers that find loaded actions, menu captions and sent commands.
class DeviceActionsTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    ProgCfg().DeviceMonitor = false;  // no status jobs in the driver's log
  }
  // The tests put lambdas that capture their own locals into these program-wide tables. They are
  // replaced here, or a later test would call into variables that are gone.
  void TearDown() override {
    TDeviceTest::TearDown();
    RegisterDevWindowKind(TDevWindowKind::RzkList, {});
    ActionDialogs() = DefaultActionDialogs();
  }
  // Searches all job nodes, the cast passing over actions that are not loaded ones. The first
  // match wins; an unknown command name gives nullptr.
  static TLoadedAction* Loaded(TVCLDevice& Device, const std::string& Name) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n) {
      TJobNode* node = Device.JobNodes().GetItem(n);
      for (size_t i = 0; i < node->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(node->Actions.GetItem(i)); a && a->Item.CommandName() == Name) return a;
    }
    return nullptr;
  }
  // Folds caption and state into one string, so a single comparison covers text, order and
  // enabling: a disabled "Usuń" would read "Usuń (off)".
  static std::vector<std::string> Captions(TBaseNode& Node) {
    std::vector<std::string> out;
    for (const TNodeMenuItem& m : Node.BuildMenu()) out.push_back(m.Caption + (m.Enabled ? "" : " (off)"));
    return out;
  }
  // Also waits for the queue to empty, so the jobs of connecting cannot disturb a test's later
  // queue checks. A failing ASSERT leaves only this helper, not the test that called it.
  void Connect(TVCLDevice& Device) {
    Device.SetOnLine(true);
    ASSERT_TRUE(WaitUntil([&] { return Device.IsConnected() && QueueCount(Device) == 0; }));
  }
  // The parameters of the last command of that name the driver received.
  std::vector<std::string> LastParams(const std::string& Name) {
    // Each match is parsed over the one before, so the last one remains; without a match the list
    // is empty. The name is the text before "=", or the whole line if there is none.
    TCmdParser p;
    for (const std::string& l : Driver.Log())
      if (l.substr(0, l.find('=')) == Name) p.LoadFromCommand(l);
    return p.Params;
  }
  TScriptedDialogService Dialogs;
  // Declared after Dialogs because it refers to it: members are destroyed in reverse order, so it
  // goes first.
  TScopedDialogService UseDialogs{Dialogs};
};

TEST_F(DeviceActionsTest, MenusHaveTheirCaptionsOrderAndStates) {
  TVCLDevice* device = MakeDevice("M1", "FAKE", "FTCP;127.0.0.1;1");
  auto* folder = TFolderNode::Create(Tree, Host, "F", nullptr);
  EXPECT_EQ(Captions(*folder), (std::vector<std::string>{"Połącz", "Rozłącz", "Zmień nazwę", "Usuń"}));
  // Hiding takes away connecting and disconnecting, while rename and delete stay usable.
  folder->Hidden = true;
  EXPECT_EQ(Captions(*folder), (std::vector<std::string>{"Połącz (off)", "Rozłącz (off)", "Zmień nazwę", "Usuń"}));

  EXPECT_EQ(Captions(device->DeviceNode()), (std::vector<std::string>{"Połącz", "Rozłącz", "Lista zadań",
                                                                       "Pokaż listwę statusu", "Zmień nazwę", "Usuń"}));
  ASSERT_GE(device->JobNodes().Count(), 2u);
  TJobNode* conn = device->JobNodes().GetItem(0);
  // Before connecting, the parameters can be edited and logging in is off. The second list below,
  // taken once connected, has the two the other way round.
  EXPECT_EQ(Captions(*conn),
            (std::vector<std::string>{"Połącz", "Rozłącz", "Parametry połączenia", "Zaloguj (off)"}));
  Connect(*device);
  EXPECT_EQ(Captions(*conn),
            (std::vector<std::string>{"Połącz (off)", "Rozłącz", "Parametry połączenia (off)", "Zaloguj"}));
  // Sets only the field, on a device that is still connected, so the states below come from the
  // flag and not from a lost connection.
  device->DeviceNode().Hidden = true;
  EXPECT_EQ(Captions(device->DeviceNode()),
            (std::vector<std::string>{"Połącz (off)", "Rozłącz (off)", "Lista zadań (off)", "Pokaż listwę statusu (off)",
                                      "Zmień nazwę", "Usuń"}));
  // The tree shows the connection node and the service group under the device.
  ASSERT_EQ(device->GetTreeNode()->Count(), 2u);
  EXPECT_EQ(device->GetTreeNode()->Item(0)->Text(), "Połączenie");
  EXPECT_EQ(device->GetTreeNode()->Item(1)->Text(), "Service");
}

TEST_F(DeviceActionsTest, ConnectionNodeImageFollowsTheConnection) {
  Driver.Script("OPEN", "", 0, 400, "");
  TVCLDevice* device = MakeDevice("M2", "NOPE", "FTCP;1;1");  // no service definition: one job node
  ASSERT_EQ(device->JobNodes().Count(), 1u);
  TVCLDevice* served = MakeDevice("M3", "FAKE", "FTCP;127.0.0.1;1");
  TJobNode* conn = served->JobNodes().GetItem(0);
  EXPECT_EQ(conn->GetImgIndex(), imgConnIdle);
  // Running the node itself, not a menu entry, toggles the connection: the first call opens it,
  // the second one below closes it.
  conn->Execute();
  // Both images are waited for in turn, so a node that jumped straight to connected would fail
  // here.
  EXPECT_TRUE(WaitUntil([&] { return conn->GetImgIndex() == imgConnOpening; }));
  EXPECT_TRUE(WaitUntil([&] { return conn->GetImgIndex() == imgConnConnected; }));
  EXPECT_EQ(served->DeviceNode().GetImgIndex(), imgConnectedDevice);
  // Executed again while connected: it disconnects.
  conn->Execute();
  EXPECT_TRUE(WaitUntil([&] { return conn->GetImgIndex() == imgConnIdle; }));
  // Exactly one close, so the second Execute did disconnect and the first did not.
  EXPECT_EQ(Driver.Count("CLOSE"), 1);
}

// Compares GetEnabled with the rule written out in want for each combination of seven inputs. The
// fields are changed directly with no refresh between, so GetEnabled has to work from the present
// values.
TEST_F(DeviceActionsTest, LoadedActionEnablingByTable) {
  TVCLDevice* device = MakeDevice("M4", "FAKE", "FTCP;127.0.0.1;1");
  TLoadedAction* a = Loaded(*device, "TIME_GET");
  ASSERT_NE(a, nullptr);
  // Indexed by granted and compared with perm as a number, so this order must agree with the
  // values of TPermission.
  const char* levels[] = {"NOPERM", "OPER", "ADMIN", "PRODUC"};
  int checked = 0;
  for (bool connected : {false, true}) {
    // The unconnected half runs first; the device is then connected once and stays so for the
    // other half.
    if (connected) Connect(*device);
    for (bool hidden : {false, true})
      for (int granted = 0; granted < 4; ++granted)
        for (int perm = 0; perm < 4; ++perm)
          for (bool enabIfNConn : {false, true})
            for (bool service : {false, true})
              for (bool serviceMode : {false, true}) {
                device->DeviceNode().Hidden = hidden;
                Driver.SetPermission(levels[granted]);
                a->Item.Permission = static_cast<TPermission>(perm);
                a->Item.EnableIfNoConnect = enabIfNConn;
                a->Item.ServiceModeReq = service;
                ProgCfg().ServiceMode = serviceMode;
                // Without a connection the level counts as 0, whatever the driver would grant.
                const int level = connected ? granted : 0;
                // Connected with OPER (1) against a required ADMIN (2) gives off. Unconnected, an
                // item with EnableIfNoConnect is on if it requires 0 and off if it requires 1.
                const bool want = !hidden && (connected || enabIfNConn) && level >= perm && (!service || serviceMode);
                EXPECT_EQ(a->GetEnabled(), want) << connected << hidden << granted << perm << enabIfNConn << service
                                                 << serviceMode;
                ++checked;
              }
  }
  // 2 x 2 x 4 x 4 x 2 x 2 x 2 = 512, so a loop cut short is noticed.
  EXPECT_EQ(checked, 512);
  device->DeviceNode().Hidden = false;
}

TEST_F(DeviceActionsTest, CommandsOfLoadedItems) {
  TVCLDevice* device = MakeDevice("M5", "FAKE", "FTCP;127.0.0.1;1");
  Connect(*device);
  // A confirmed command answered No queues nothing; Yes sends it and the pane says so.
  TLoadedAction* clear = Loaded(*device, "REC_CLR");
  // Answers are scripted before the action runs, as Execute asks its question right away.
  Dialogs.AnswerMessage(mrNo);
  clear->Execute(nullptr);
  // Can be checked at once: Connect left the queue empty, so a wrongly queued job would show.
  EXPECT_EQ(QueueCount(*device), 0);
  Dialogs.AnswerMessage(mrYes);
  clear->Execute(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Pane.CountContaining("M5: Wykonano komendę \"Clear\"") == 1; }));
  // One in all, so the run answered No sent nothing to the driver either.
  EXPECT_EQ(Driver.Count("REC_CLR"), 1);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Czy chcesz wykonać: Clear?");

  // SHOWRESULT with and without data.
  TLoadedAction* time = Loaded(*device, "TIME_GET");
  Driver.Script("TIME_GET", "12:00", 0, 0, "");
  time->Execute(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Pane.CountContaining("M5: Time: 12:00") == 1; }));
  // The same command with an empty answer: the pane then shows "OK" in place of the data.
  Driver.Script("TIME_GET", "", 0, 0, "");
  time->Execute(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Pane.CountContaining("M5: Time: OK") == 1; }));

  // "%DEVPATH%" becomes the device folder; an input "a,b" is two parameters and stays.
  TLoadedAction* shell = Loaded(*device, "SHELL");
  // Checked before the first run, because the input typed below replaces the item's format string.
  EXPECT_EQ(shell->BuildCommand(), TCmdBldr::CommandText("SHELL", device->GetPath() + "x"));
  Dialogs.AnswerInput("a,b");
  shell->Execute(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Driver.Count("SHELL") == 1; }));
  // The driver gets two parameters, while the item keeps the typed text as one string, which also
  // names the command in the pane line.
  EXPECT_EQ(LastParams("SHELL"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(shell->Item.SvtCmdFormatStr, "a,b");
  EXPECT_TRUE(WaitUntil([&] { return Pane.CountContaining("M5: a,b: Ok") == 1; }));

  // A file typed without extension gets the filter's.
  TLoadedAction* fetch = Loaded(*device, "READFILE");
  Dialogs.AnswerSave(FData.Path + "/out/name");
  fetch->Execute(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Driver.Count("READFILE") == 1; }));
  // The name was typed as "name"; the driver is given "name.cfg".
  EXPECT_EQ(LastParams("READFILE"), (std::vector<std::string>{FData.Path + "/out/name.cfg"}));
  // All scripted answers must have been used up; on failure the first recorded error is printed.
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  // Titled with the command, started in the device's folder.
  ASSERT_FALSE(Dialogs.Calls().empty());
  EXPECT_EQ(Dialogs.Calls().back().Caption, fetch->Item.Caption);
  EXPECT_FALSE(Dialogs.Calls().back().Caption.empty());
  EXPECT_EQ(Dialogs.Calls().back().InitialDir, device->GetPath());
}

// Looks at what the open dialog is given and not at its result. The device is never connected
// here, so the dialog has to come without a connection.
TEST_F(DeviceActionsTest, ViewTextOffersTheMaskInTheDeviceFolder) {
  TVCLDevice* device = MakeDevice("M6", "FAKE", "FTCP;127.0.0.1;1");
  TLoadedAction* view = Loaded(*device, "VIEW");
  // An empty answer chooses no file.
  Dialogs.AnswerOpen({});
  view->Execute(nullptr);
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  // The path preset joins the device folder and the mask, while the filter text is passed on
  // separately.
  EXPECT_EQ(Dialogs.Calls()[0].Value, device->GetPath() + "*.log");
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Logs|*.log");
}

TEST_F(DeviceActionsTest, WindowItemExecutedTwiceOpensOneWindowAndRefreshesIt) {
  TTestMainForm main;
  DeviceHostHooks().MainForm = &main;
  int created = 0, refreshed = 0;
  std::string contener;
  // Counts the calls instead of opening a real list window. The first function creates the window,
  // the second refreshes it, and the third is left empty.
  RegisterDevWindowKind(TDevWindowKind::RzkList,
                        {[&](QWidget*, TVCLDevice&, TLoadedAction* a) {
                           ++created;
                           contener = a ? a->Item.ContenerName : "";
                           return new TSmartMDIChildForm;
                         },
                         [&](TSmartMDIChildForm&) { ++refreshed; }, {}});
  TVCLDevice* device = MakeDevice("M7", "FAKE", "FTCP;127.0.0.1;1");
  TLoadedAction* list = Loaded(*device, "REC_READLIST");
  list->Execute(nullptr);
  // Finds the window of the first run still open, so the refresh function is called and not the
  // creating one.
  list->Execute(nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(contener, "FAULT");
  // A QPointer turns null when its window is destroyed, which lets the end of the test ask about a
  // window that is gone.
  QPointer<TSmartMDIChildForm> window = list->Window();
  ASSERT_TRUE(window);
  EXPECT_EQ(device->JobNodes().GetItem(1)->GetImgIndex(), imgJobDisabled);  // its first item is no window
  // A window kind no subsystem gives: a clear pane line.
  RegisterDevWindowKind(TDevWindowKind::VerInfo, {});
  // No function is registered for this kind, so only the pane line results; the single subwindow
  // counted below confirms that no frame was opened.
  Loaded(*device, "GETVER")->Execute(nullptr);
  EXPECT_EQ(Pane.CountContaining("M7: Versions - "), 1);
  // The device goes: its windows go with it, frames and all.
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  QPointer<QMdiSubWindow> frame = main.MdiArea()->subWindowList().front();
  // Deleting the tree node ends the device, so device and list must not be used after this line.
  Tree.Delete(device->GetTreeNode());
  // Both are waited for: an empty frame left behind in the MDI area would be as wrong as a
  // surviving window.
  EXPECT_TRUE(WaitUntil([&] { return window.isNull() && frame.isNull(); }));
  EXPECT_TRUE(main.MdiArea()->subWindowList().empty());
}

TEST_F(DeviceActionsTest, RenameKeepsOrMovesTheFolder) {
  TVCLDevice* device = MakeDevice("R1", "FAKE", "FTCP;127.0.0.1;1");
  fs::create_directories(Root + "Taken");
  // The present name is accepted without a dialog, although a folder of that name exists: its own.
  EXPECT_TRUE(device->DeviceNode().Rename("R1"));
  EXPECT_TRUE(Dialogs.Calls().empty());
  Dialogs.AnswerMessage(mrOk);
  // The folder made above already has this name, so the rename is refused with an error box, and
  // both the folder on disk and the name in the description stay as they were.
  EXPECT_FALSE(device->DeviceNode().Rename("Taken"));
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Caption, "Zmiana nazwy");
  EXPECT_EQ(Dialogs.Calls()[0].Type, mtError);
  EXPECT_TRUE(fs::is_directory(Root + "R1"));
  EXPECT_EQ(device->Description().Name, "R1");

  // Stands in for the rename dialog and accepts with an "x" added, so "R1" becomes "R1x".
  ActionDialogs().Rename = [](const std::string& Old, std::string& New) {
    New = Old + "x";
    return true;
  };
  device->DeviceNode().Actions.FindByClass<TDevActionRename>()->Execute(&device->DeviceNode());
  EXPECT_EQ(device->Description().Name, "R1x");
  // The container's folder is found under the new name and the old folder is gone, so the
  // directory was moved with its contents.
  EXPECT_TRUE(fs::is_directory(Root + "R1x/FAULT"));
  EXPECT_FALSE(fs::exists(Root + "R1"));
  EXPECT_EQ(device->GetPath(), Root + "R1x/");
}

TEST_F(DeviceActionsTest, ConnectionParametersRebindAndSaveTheIni) {
  TVCLDevice* device = MakeDevice("P1", "FAKE", "FTCP;127.0.0.1;1");
  const TDevDllObj* given = nullptr;
  // Inside this lambda Driver is the parameter and hides the fixture's fake driver of the same
  // name. The other two are changed in place, and returning true accepts them.
  ActionDialogs().ConnParam = [&](const TDevDllObj* Driver, std::string& ConnStr, bool& OnLine) {
    given = Driver;
    EXPECT_EQ(ConnStr, "FTCP;127.0.0.1;1");
    ConnStr = "FSER;/dev/ttyS1;9600";
    OnLine = true;
    return true;
  };
  device->JobNodes().GetItem(0)->Actions.FindByClass<TDevActionEditConnect>()->Execute(nullptr);
  EXPECT_NE(given, nullptr);
  // Added once when the device was made and once more with the new string, with one removal
  // between: a change of parameters binds the device anew.
  EXPECT_EQ(Driver.Count("ADDDEV"), 2);
  EXPECT_EQ(Driver.Count("DELDEV"), 1);
  EXPECT_TRUE(device->Description().OnLine);
  EXPECT_TRUE(device->GetOnLine());  // the switch holds at once: the device connects
  // The line says what the string is: device, the command's name, the new parameters.
  EXPECT_EQ(Pane.CountContaining("P1: Parametry połączenia: FSER;/dev/ttyS1;9600"), 1);
  // Reads the file back from disk. The defaults, an empty string and false, differ from the
  // expected values, so a missing entry fails.
  TExtIniFile ini(Root + "P1/CorvantaV3.ini");
  EXPECT_EQ(ini.ReadString("Device", "DEV_STR", ""), "FSER;/dev/ttyS1;9600");
  EXPECT_TRUE(ini.ReadBool("Device", "ON_LINE", false));
}

TEST_F(DeviceActionsTest, HidingAFolderDisconnectsTheDevicesBelowAndKeepsOnLine) {
  WriteFolderIni(Root + "G", "FACTORY");
  auto* folder = TFolderNode::Create(Tree, Host, "G", nullptr);
  // The type and connection string are given only in the ini, which must be on disk before Setup;
  // info below carries just the name.
  WriteFolderIni(Root + "G/H1", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", "FTCP;127.0.0.1;1"}});
  corvanta::TDevInfo info;
  info.Name = "H1";
  auto* device = TVCLDevice::Create(folder->GetTreeNode(), Tree, Host, Pane.WriteEnd(), info);
  device->Setup();
  // Connect-all reaches the device inside the folder.
  folder->Actions.GetItem(0)->Execute(folder);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  // Unlike the bare Hidden field set in the menu test, this call also acts on the devices below
  // the folder.
  folder->SetHidden(true);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
  // The wish to be online outlives the dropped connection.
  EXPECT_TRUE(device->GetOnLine());
  EXPECT_TRUE(folder->Hidden);
  // Enter on the folder leaves no device active; on the device makes it active.
  char key = 13;
  device->DeviceNode().KeyPress(key);
  EXPECT_TRUE(device->IsActive());
  // KeyPress takes the key by reference and may set it to 0, as checked below, so it is loaded
  // again for the second call.
  key = 13;
  folder->KeyPress(key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(DeviceList().Active(), nullptr);
}

}  // namespace

namespace {

// The main window with a device bound to the fake driver: the tree shows the device,
// its connection node and its service group, and the tree's menu offers the actions.
TEST(DeviceMainWindowTest, TreeShowsABoundDeviceWithItsNodes) {
  TScopedDictionary dict;
  // A plain TEST gets nothing from the fixture's SetUp, so the start-up calls are made here, ahead
  // of the main window.
  InitDeviceUnits();
  InitProgCfg();
  InitTreeAct();
  InitMainTree();
  InitMainForm();
  TempConfigHome home;
  const std::string data = home.Path + "/data";
  fs::create_directories(home.Path + "/Vorntek");
  fs::create_directories(data);
  {
    // The inner block closes the file, so its text is on disk before the main window is created.
    std::ofstream cfg(home.Path + "/Vorntek/CorvantaV3.ini");
    cfg << "[PROG_CFG]\nWORK_DIR=" << data << "\n";
  }
  {
    // The block ends the main window before the last check, which expects the device list to be
    // empty.
    TMainForm main({});
    main.FirstActivation();
    // The program loads its drivers from its own folder; here the fake one serves.
    DevDllList().LoadFromDir(TFakeDriver::Folder());
    corvanta::TDevInfo info;
    info.Name = "Recorder1";
    info.DevType = "FAKE";
    // The drivers were loaded just above, before the device is added, because it must come out
    // bound to one.
    TTreeNode* item = main.MainTree().AddDevice(nullptr, info);
    ASSERT_NE(item, nullptr);
    auto* device = dynamic_cast<TDeviceNode*>(item->Data);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->Device().DevThread().IsBound());
    main.DevTree()->expandAll();
    main.resize(700, 500);
    main.show();
    device->Device().SetOnLine(true);
    ASSERT_TRUE(WaitUntil([&] { return device->Device().IsConnected(); }));
    // Brings the new state into the tree; the short wait after it lets pending events run before
    // the items are read.
    main.RefreshDeviceStates();
    QTest::qWait(50);
    // Maps the program's own tree node to the Qt item that displays it.
    QTreeWidgetItem* top = main.DevTree()->ItemOf(item);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0).toStdString(), "Połączenie");
    EXPECT_EQ(top->child(1)->text(0).toStdString(), "Service");
    // This role holds the node's image index, here that of a connected device.
    EXPECT_EQ(top->data(0, Qt::UserRole + 1).toInt(), imgConnectedDevice);
    QMenu menu;
    // Item 0 is the connection node. As the device is connected, its connect entry is off and its
    // disconnect entry is on.
    TDevTreeView::FillNodeMenu(*item->Item(0), menu);
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Połącz");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    const QImage shot = main.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The picture is saved only if the environment variable is set, its value being the file name.
    if (const char* keep = std::getenv("CORVANTA_KEEP_PNG")) shot.save(keep);
    DevDllList().Clear();
  }
  // Checks that closing the main window left no device registered.
  EXPECT_EQ(DeviceList().Count(), 0u);
}

}  // namespace
