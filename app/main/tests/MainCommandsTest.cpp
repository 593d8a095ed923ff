// The main window's commands driven through its real widgets: menus and texts, the
// language switch, the caption and the service password, the tree commands on a data
// folder, drag and drop, discovery against a responder on 127.0.0.1, the connect
// question of a command node, the status boxes and the layout keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <QCalendarWidget>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QPushButton>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>

#include "PaintCount.h"
#include "AddDev.h"
#include "BeckUdp.h"
#include "CoolBar.h"
#include "AppTestSupport.h"
#include "ComtradeFiles.h"
#include "ComtradeLang.h"
#include "FileFormats.h"
#include "FormatText.h"
#include "DevTreeView.h"
#include "DeviceClock.h"
#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "DiscoveryForm.h"
#include "DiscoveryResponder.h"
#include "EditConnParam.h"
#include "EnterPassword.h"
#include "EvDefinitionForm.h"
#include "GuiImages.h"
#include "HelpWindow.h"
#include "HdDevice.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "ModulePath.h"
#include "ProgCfg.h"
#include "QtLanguage.h"
#include "KeyboardMenu.h"
#include "ScriptedDialogService.h"
#include "SetTimeForm.h"
#include "SimpSock.h"
#include "StatusFrame.h"
#include "StartOptions.h"
#include "UstProg.h"
#include "ViewerLaunch.h"
#include "WindowKinds.h"
#include "dlgInputFolderName.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// The device strips' hooks set for one test and the host's own given back after it.
class TStripsShown {
public:
  TStripsShown() { InitStatusFrame(); }
  ~TStripsShown() { DeviceHostHooks() = FHooks; }

private:
  const TDeviceHostHooks FHooks = DeviceHostHooks();
};

std::string Tr(const char* Key) { return LangText("MainUnit", Key); }

// The devices made while it lives keep their recordings' file lists, as in the program.
class TRecordFilesInstalled {
public:
  TRecordFilesInstalled() {
    DeviceFileListFactory = nullptr;
    InstallDeviceRecordFiles();
  }
  ~TRecordFilesInstalled() { DeviceFileListFactory = nullptr; }
};

class TRecordingChild : public TSmartMDIChildForm {
public:
  std::vector<uint32_t> Received;

protected:
  void WndProc(TGuiMessage& Message) override {
    Received.push_back(Message.Msg);
    TSmartMDIChildForm::WndProc(Message);
  }
};

// The main window over a data folder, the fake driver as the only driver, scripted
// dialogs.
class MainCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitDeviceUnits();
    // Language files are read through the registry of their node classes, once.
    InitLanguageUnit();
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitUstProg();
    InitAddDev();
    InitDlgInputFolderName();
    ProgCfg() = TProgCfg();
    fs::create_directories(Home.Path + "/Vorntek");
    Data = Home.Path + "/data/";
    Main = std::make_unique<TMainForm>(std::vector<std::string>{});
    DevDllList().LoadFromDir(TFakeDriver::Folder());
    ProgCfg().SetWorkDir(Data);
    Main->Tree().SetDataFolder(Data);
  }
  void TearDown() override {
    Main.reset();
    DevDllList().Clear();
    ProgCfg() = TProgCfg();
  }
  // A device folder with its ini and the device made at the root, as the tree makes it.
  TVCLDevice* AddDevice(const std::string& Name, const std::string& ConnStr, TTreeNode* Parent = nullptr,
                        const std::string& Type = "FAKE") {
    std::string folder = Main->MainTree().GetNodeFolder(Parent) + Name;
    WriteFolderIni(folder, "DEVICE", {{"Device.DEV_TYPE", Type}, {"Device.DEV_STR", ConnStr}});
    corvanta::TDevInfo info;
    info.Name = Name;
    TTreeNode* node = Main->MainTree().AddDevice(Parent, info);
    return &dynamic_cast<TDeviceNode*>(node->Data)->Device();
  }
  TTreeNode* Node(const std::string& Text) {
    for (TTreeNode* n : Main->Tree().AllNodes())
      if (IsDiskNode(n) && AsDiskNode(n)->GetName() == Text) return n;
    return nullptr;
  }
  void Select(TTreeNode* Node) {
    QTreeWidgetItem* item = Main->DevTree()->ItemOf(Node);
    Main->DevTree()->scrollToItem(item);
    QRect r = Main->DevTree()->visualItemRect(item);
    QTest::mouseClick(Main->DevTree()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    ASSERT_EQ(Main->DevTree()->Selected(), Node);
  }
  std::string Memo() { return Main->ExtMemo()->toPlainText().toStdString(); }
  // The names the file view lists, sorted.
  std::vector<std::string> FileRows() {
    std::vector<std::string> names;
    for (int r = 0; r < Main->FileList()->model()->rowCount(); ++r)
      names.push_back(Main->FileList()->model()->index(r, 1).data().toString().toStdString());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  TFakeDriver Driver;
  TScriptedDialogService Dialogs;
  TScopedDialogService FUse{Dialogs};
  std::string Data;
  std::unique_ptr<TMainForm> Main;
};

TEST_F(MainCommandsTest, EveryCommandCarriesItsTextAndAnotherLanguageRetranslatesEverything) {
  TMainForm& m = *Main;
  const std::pair<QAction*, const char*> captions[] = {
      {m.FileOpenItem, "TXT_FileOpenItem"},       {m.OpenSettingItem, "TXT_FileOpenSetItem"},
      {m.OpenEventDefItem, "TXT_OpenEventDefItem"}, {m.FileSettingsItem, "TXT_FileSettingsItem"},
      {m.ServiceModeItem, "TXT_Password"},        {m.FileExitItem, "TXT_FileExitItem"},
      {m.DevAddAct, "TXT_DeviceAdd"},             {m.DevSearchAct, "TXT_DeviceSearch"},
      {m.AddFolderItem, "TXT_AddFolderItem"},     {m.AddDeviceItem, "TXT_AddDeviceItem"},
      {m.DelDeviceItem, "TXT_DelDeviceItem"},     {m.RefreshTreeItem, "TXT_RefreshTreeItem"},
      {m.LoadHiddenItem, "TXT_LoadHiddenItem"},   {m.FindDeviceItem, "TXT_FindDeviceItem"},
      {m.WindowCascadeItem, "TXT_WindowCascadeItem"}, {m.WindowTileItem, "TXT_WindowTileItem"},
      {m.WindowTileItem2, "TXT_WindowTileItem2"}, {m.WindowMinimizeItem, "TXT_WindowMinimizeItem"},
      {m.HelpAboutItem, "TXT_HelpAboutItem"},     {m.Pomoc1, "TXT_Pomoc1"},
      {m.HelpContextItem, "TXT_HelpContextItem"}};
  const std::pair<QAction*, const char*> hints[] = {
      {m.TreeVisibleBtn, "TXT_ToolButton2"}, {m.MemoVisBtn, "TXT_MemoVisBtn"},  {m.DevSearchAct, "TXT_DeviceSearch"},
      {m.ClrPobudzBtn, "TXT_ClrPobudzBtn"},  {m.Split1Btn, "TXT_Split1Btn"},    {m.Split2Btn, "TXT_Split2Btn"},
      {m.Split3Btn, "TXT_Split3Btn"},        {m.CloseAllBtn, "TXT_CloseAllBtn"}, {m.CloseAllNoOneBtn, "TXT_CloseAllNoOneBtn"},
      {m.HelpBtn, "TXT_HelpBtn"},            {m.ShowDevTypeBtn, "KEY_SHOW_DEV_TYPE_HINT"},
      {m.ShowDevStrBtn, "KEY_SHOW_DEV_STR_HINT"}, {m.ShowDevPathBtn, "KEY_SHOW_DEV_PATH_HINT"}};
  const std::pair<QMenu*, const char*> menus[] = {{m.FileItem, "TXT_FileItem"},   {m.DrzewoItem, "TXT_DrzewoItem"},
                                                  {m.DeviceItem, "TXT_Device"},   {m.Window1, "TXT_Window1"},
                                                  {m.Help1, "TXT_Help1"},         {m.SelectLanguageItem, "TXT_SelectLanguageItem"}};
  auto check = [&](const std::string& when) {
    for (auto& [a, key] : captions) EXPECT_EQ(a->text().toStdString(), Tr(key)) << key << when;
    for (auto& [a, key] : hints) EXPECT_EQ(a->toolTip().toStdString(), Tr(key)) << key << when;
    for (auto& [menu, key] : menus) EXPECT_EQ(menu->title().toStdString(), Tr(key)) << key << when;
    EXPECT_EQ(m.OpenFileBtn->toolTip().toStdString(), Tr("TXT_ToolButton1")) << when;
    EXPECT_EQ(m.FileList()->model()->headerData(3, Qt::Horizontal).toString().toStdString(), Tr("KEY_COMMENT")) << when;
  };
  check(" (Polish)");
  EXPECT_EQ(m.FileOpenItem->text().toStdString(), "&Otwórz");
  EXPECT_EQ(m.OpenFileAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(m.HelpContextItem->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(m.TreeVisibleBtn->isChecked());
  EXPECT_TRUE(m.LoadHiddenItem->isCheckable());
  EXPECT_FALSE(m.LoadHiddenItem->isChecked());

  // A test language beside a module of the program's name.
  TempFolder langHome;
  fs::create_directories(langHome.Path + "/LANG");
  WriteAll(langHome.Path + "/LANG/CorvantaV3_EN.lng",
           "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<LANG_CFG LANGUAGE=\"English\" DEFAULT_CHARSET=\"ANSI_CHARSET\">\r\n"
           "  <LANG_GROUP NAME=\"MainUnit\">\r\n"
           "    <LANG_ITEM NAME=\"TXT_FileItem\" TEXT=\"&amp;File\" ORGTXT=\"\"/>\r\n"
           "    <LANG_ITEM NAME=\"TXT_AddFolderItem\" TEXT=\"Add folder\" ORGTXT=\"\"/>\r\n"
           "    <LANG_ITEM NAME=\"TXT_Split2Btn\" TEXT=\"Tile horizontally\" ORGTXT=\"\"/>\r\n"
           "    <LANG_ITEM NAME=\"KEY_COMMENT\" TEXT=\"Comment\" ORGTXT=\"\"/>\r\n"
           "  </LANG_GROUP>\r\n"
           "  <LANG_GROUP NAME=\"TreeActUnit\">\r\n"
           "    <LANG_ITEM NAME=\"TXT_Polaczenie\" TEXT=\"Connection\" ORGTXT=\"\"/>\r\n"
           "  </LANG_GROUP>\r\n"
           "</LANG_CFG>\r\n");
  LanguageList().InitLanguages(langHome.Path + "/CorvantaV3");
  TVCLDevice* device = AddDevice("Dev1", "FTCP;127.0.0.1;1");
  const std::string connCaption = device->JobNodes().GetItem(0)->GetTreeNode()->Text();
  auto* child = new TRecordingChild;
  AddMdiChild(m, child);
  ProgCfg().BuildLanguage = true;
  const int before = Driver.Count("LANGUAGE");

  Q_EMIT m.FileItem->aboutToShow();
  QAction* english = nullptr;
  for (QAction* a : m.SelectLanguageItem->actions())
    if (a->text().remove('&') == "English") english = a;
  ASSERT_NE(english, nullptr);
  EXPECT_FALSE(english->isChecked());
  english->trigger();

  EXPECT_EQ(m.FileItem->title().toStdString(), "&File");
  EXPECT_EQ(m.AddFolderItem->text().toStdString(), "Add folder");
  EXPECT_EQ(m.Split2Btn->toolTip().toStdString(), "Tile horizontally");
  EXPECT_EQ(m.FileList()->model()->headerData(3, Qt::Horizontal).toString().toStdString(), "Comment");
  check(" (English)");
  EXPECT_EQ(ProgCfg().Language, "English");
  // The tree's texts come again from their nodes.
  const std::string newCaption = device->JobNodes().GetItem(0)->GetTreeNode()->Text();
  EXPECT_NE(newCaption, connCaption);
  EXPECT_EQ(newCaption, device->JobNodes().GetItem(0)->GetCaption());
  EXPECT_EQ(Main->DevTree()->ItemOf(device->JobNodes().GetItem(0)->GetTreeNode())->text(0).toStdString(), newCaption);
  ASSERT_TRUE(WaitUntil([&] { return !child->Received.empty(); }));
  EXPECT_EQ(child->Received[0], WM_MDICHILD_REFRESH);
  EXPECT_EQ(Driver.Count("LANGUAGE"), before + 1);
  bool flagged = false;
  for (const std::string& line : Driver.Log())
    if (line.rfind("LANGUAGE", 0) == 0 && line.find("English") != std::string::npos && line.find("1") != std::string::npos)
      flagged = true;
  EXPECT_TRUE(flagged);
  Q_EMIT m.FileItem->aboutToShow();
  for (QAction* a : m.SelectLanguageItem->actions()) EXPECT_EQ(a->isChecked(), a->text().remove('&') == "English");
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
}

TEST_F(MainCommandsTest, CaptionFollowsTheModesAndAWrongPasswordEndsServiceMode) {
  struct TCase {
    bool ReadOnly, Service, Producer;
    const char* Caption;
  } cases[] = {{false, false, false, "CorvantaV3"},
               {true, false, false, "CorvantaV3 ReadOnly"},
               {false, true, false, "CorvantaV3, Service"},
               {false, false, true, "CorvantaV3, Producer"},
               {true, true, false, "CorvantaV3, Service"},
               {true, false, true, "CorvantaV3 ReadOnly, Producer"},
               {false, true, true, "CorvantaV3, Service, Producer"},
               {true, true, true, "CorvantaV3, Service, Producer"}};
  for (const TCase& c : cases) {
    ProgCfg().ReadOnly = c.ReadOnly;
    ProgCfg().ServiceMode = c.Service;
    ProgCfg().ProducerMode = c.Producer;
    Main->UpdateCaption();
    EXPECT_EQ(Main->windowTitle().toStdString(), c.Caption);
  }
  ProgCfg().ReadOnly = ProgCfg().ProducerMode = ProgCfg().ServiceMode = false;
  ProgCfg().ServicePassword = "Quilt";
  auto type = [&](const char* password, bool ok) {
    Dialogs.AnswerModal([=](QDialog& d) {
      auto& form = dynamic_cast<TEnterPasswordForm&>(d);
      QTest::keyClicks(form.PasswordEdit, password);
      QTest::mouseClick(ok ? form.OKBtn : form.CancelBtn, Qt::LeftButton);
    });
    Main->ServiceModeItem->trigger();
  };
  type("qUILT", true);
  EXPECT_TRUE(ProgCfg().ServiceMode);
  EXPECT_EQ(Main->windowTitle().toStdString(), "CorvantaV3, Service");
  type("wrong", false);  // Cancel changes nothing
  EXPECT_TRUE(ProgCfg().ServiceMode);
  type("wrong", true);
  EXPECT_FALSE(ProgCfg().ServiceMode);
  EXPECT_EQ(Main->windowTitle().toStdString(), "CorvantaV3");
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_EQ(Dialogs.Calls()[0].Caption, Tr("TXT_PasswordProm"));
  EXPECT_FALSE(Main->ServiceModeItem->isCheckable());
}

TEST_F(MainCommandsTest, TreeCommandsOnTheDataFolder) {
  WriteFolderIni(Data + "Plant", "FACTORY");
  WriteFolderIni(Data + "Hidden", "FACTORY", {{"Folder.Hidden", "1"}});
  WriteAll(Data + "Plant/Blocked", "a file where a folder would go");
  Main->MainTree().BuildTree(Data);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  TTreeNode* plant = Node("Plant");
  ASSERT_NE(plant, nullptr);
  Select(plant);
  Main->UpdateActions();
  EXPECT_TRUE(Main->AddFolderAct->isEnabled());
  EXPECT_TRUE(Main->DevAddAct->isEnabled());
  EXPECT_TRUE(Main->DeleteAct->isEnabled());
  EXPECT_TRUE(Main->AddDeviceItem->isEnabled());

  auto folderName = [&](const char* name) {
    Dialogs.AnswerModal([=](QDialog& d) {
      auto& form = dynamic_cast<TdlgInputFolderNameForm&>(d);
      QTest::keyClicks(form.FolderNameedit, name);
      form.accept();
    });
  };
  // A new folder: its ini says FACTORY and its node is there.
  folderName("Bay");
  Main->AddFolderItem->trigger();
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_EQ(TExtIniFile(Data + "Plant/Bay/CorvantaV3.ini").ReadString("Folder", "Type", ""), "FACTORY");
  ASSERT_NE(Node("Bay"), nullptr);
  EXPECT_EQ(Node("Bay")->Parent(), plant);
  // The same name again: a warning, nothing new.
  Select(plant);
  folderName("Bay");
  Dialogs.AnswerMessage(mrOk);
  Main->AddFolderAct->trigger();
  ASSERT_EQ(Dialogs.Calls().size(), 3u);
  EXPECT_EQ(Dialogs.Calls()[2].Text, Tr("TXT_FolderExist") + " \"Bay\"");
  EXPECT_EQ(Dialogs.Calls()[2].Caption, "Nowy folder");
  EXPECT_EQ(Dialogs.Calls()[2].Type, mtWarning);
  // A folder that cannot be made: an error, no node.
  folderName("Blocked");
  Dialogs.AnswerMessage(mrOk);
  Main->AddFolderAct->trigger();
  ASSERT_EQ(Dialogs.Calls().size(), 5u);
  EXPECT_EQ(Dialogs.Calls()[4].Text, Tr("TXT_CantCreate") + " \"" + Data + "Plant/Blocked\"");
  EXPECT_EQ(Dialogs.Calls()[4].Type, mtError);
  EXPECT_EQ(Node("Blocked"), nullptr);

  // A device through the add-device dialog, in the selected folder; its connection
  // dialog follows at once, and what it chooses is the device's.
  Select(Node("Bay"));
  Dialogs.AnswerModal([](QDialog& d) {
    auto& form = dynamic_cast<TAddDevForm&>(d);
    QTest::keyClicks(form.DevIdTxt, "Rec7");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  });
  std::string chosen;
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = dynamic_cast<TEditConnParamForm&>(d);
    chosen = form.GetConnStr();
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  });
  Main->DevAddAct->trigger();
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  TTreeNode* rec = Node("Rec7");
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(chosen.empty());
  ASSERT_NE(DeviceList().FindByName("Rec7"), nullptr);
  EXPECT_EQ(DeviceList().FindByName("Rec7")->Description().ConnStr, chosen);
  EXPECT_EQ(rec->Parent(), Node("Bay"));
  // The new device shows: the folders above it opened.
  EXPECT_TRUE(Main->DevTree()->ItemOf(Node("Bay"))->isExpanded());
  EXPECT_TRUE(Main->DevTree()->ItemOf(plant)->isExpanded());
  EXPECT_FALSE(Main->DevTree()->visualItemRect(Main->DevTree()->ItemOf(rec)).isEmpty());
  EXPECT_EQ(TExtIniFile(Data + "Plant/Bay/Rec7/CorvantaV3.ini").ReadString("Folder", "Type", ""), "DEVICE");
  EXPECT_NE(DeviceList().FindByName("Rec7"), nullptr);

  // Refresh finds a folder made outside; hidden nodes come and go with the check mark.
  WriteFolderIni(Data + "Later", "FACTORY");
  Main->RefreshTreeItem->trigger();
  EXPECT_NE(Node("Later"), nullptr);
  EXPECT_EQ(Node("Hidden"), nullptr);
  Main->LoadHiddenItem->trigger();
  EXPECT_TRUE(Main->LoadHiddenItem->isChecked());
  EXPECT_NE(Node("Hidden"), nullptr);
  Main->LoadHiddenItem->trigger();
  EXPECT_EQ(Node("Hidden"), nullptr);

  // Delete asks first; Yes removes node and folder.
  Select(Node("Later"));
  Dialogs.AnswerMessage(mrNo);
  Main->DelDeviceItem->trigger();
  EXPECT_TRUE(fs::exists(Data + "Later"));
  Dialogs.AnswerMessage(mrYes);
  Main->DeleteAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Node("Later") == nullptr; }));
  EXPECT_FALSE(fs::exists(Data + "Later"));
  // A device node asks its own question too.
  Select(rec);
  Dialogs.AnswerMessage(mrNo);
  Main->DeleteAct->trigger();
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_NE(Node("Rec7"), nullptr);

  // Nothing selected: a folder may be added at the root, nothing else.
  Main->DevTree()->setCurrentItem(nullptr);
  Main->UpdateActions();
  EXPECT_TRUE(Main->AddFolderAct->isEnabled());
  EXPECT_FALSE(Main->DevAddAct->isEnabled());
  EXPECT_FALSE(Main->DeleteAct->isEnabled());
}

// A drag of the selected node ending at Pos of the tree's viewport, as the view gets it.
bool DropAt(TDevTreeView& Tree, const QPoint& Pos) {
  std::unique_ptr<QMimeData> data(Tree.NodeDragData());
  QDragEnterEvent enter(Pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Tree.viewport(), &enter);
  QDragMoveEvent move(Pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Tree.viewport(), &move);
  const bool accepted = move.isAccepted();
  QDropEvent drop(QPointF(Pos), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Tree.viewport(), &drop);
  return accepted;
}

QPoint OnItem(TDevTreeView& Tree, TTreeNode* Node) {
  QRect r = Tree.visualItemRect(Tree.ItemOf(Node));
  return QPoint(r.left() + 8, r.center().y());  // on the picture
}

QPoint RightOf(TDevTreeView& Tree, TTreeNode* Node) {
  QRect r = Tree.visualItemRect(Tree.ItemOf(Node));
  return QPoint(r.right() - 3, r.center().y());
}

// By keys alone: every main menu opens with its Alt key (in both languages each menu
// has its own letter), and a folder or device added through its dialog is the tree's
// current item with the keyboard on the tree.
TEST_F(MainCommandsTest, EveryMainMenuHasItsAltKeyAndANewNodeIsSelected) {
  WriteFolderIni(Data + "Plant", "FACTORY");
  Main->MainTree().BuildTree(Data);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  const QMenu* menus[] = {Main->FileItem, Main->DrzewoItem, Main->DeviceItem, Main->Window1, Main->Help1};
  std::set<QChar> letters;
  for (const QMenu* menu : menus) {
    const QString title = menu->title();
    const qsizetype amp = title.indexOf('&');
    ASSERT_GE(amp, 0) << title.toStdString() << " has no Alt key";
    ASSERT_LT(amp + 1, title.size());
    EXPECT_TRUE(letters.insert(title.at(amp + 1).toLower()).second) << title.toStdString() << ": its letter twice";
  }
  for (QMenu* menu : {Main->DrzewoItem, Main->Window1, Main->Help1}) {
    const QString title = menu->title();
    const QChar letter = title.at(title.indexOf('&') + 1).toUpper();
    QTest::keyClick(Main.get(), Qt::Key(letter.unicode()), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) << title.toStdString();
    menu->hide();
  }

  Select(Node("Plant"));
  Dialogs.AnswerModal([](QDialog& d) {
    auto& form = dynamic_cast<TdlgInputFolderNameForm&>(d);
    d.show();
    QTest::keyClicks(form.FolderNameedit, "Bay");
    QTest::keyClick(form.FolderNameedit, Qt::Key_Return);
  });
  Main->FileList()->setFocus();
  Main->AddFolderAct->trigger();
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_NE(Node("Bay"), nullptr);
  EXPECT_EQ(Main->DevTree()->Selected(), Node("Bay"));
  EXPECT_TRUE(Main->DevTree()->hasFocus());

  Dialogs.AnswerModal([](QDialog& d) {
    auto& form = dynamic_cast<TAddDevForm&>(d);
    d.show();
    QTest::keyClicks(form.DevIdTxt, "Rec8");
    QTest::keyClick(form.DevIdTxt, Qt::Key_Return);
  });
  // The connection dialog cancelled: the device stays, with the driver's connection.
  Dialogs.AnswerModal([](QDialog& d) { dynamic_cast<TEditConnParamForm&>(d).reject(); });
  Main->FileList()->setFocus();
  Main->DevAddAct->trigger();
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_NE(Node("Rec8"), nullptr);
  EXPECT_EQ(Main->DevTree()->Selected(), Node("Rec8"));
  EXPECT_TRUE(Main->DevTree()->hasFocus());
}

// Shift+F10, the keyboard's other way to a context menu, opens the menu of the tree's
// current node at its row, wherever the pointer is.
TEST_F(MainCommandsTest, ShiftF10OpensTheCurrentNodesMenuAtItsRow) {
  WriteFolderIni(Data + "Plant", "FACTORY");
  Main->MainTree().BuildTree(Data);
  AddDevice("Rec1", "FTCP;127.0.0.1;1", Node("Plant"));
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  Main->ExpandFolders(Node("Rec1"));
  Select(Node("Rec1"));
  QTreeWidget* tree = Main->DevTree();
  QCursor::setPos(Main->mapToGlobal(QPoint(Main->width() - 5, Main->height() - 5)));
  QStringList shown;
  QPoint at;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) shown << a->text();
      at = menu->pos();
      menu->close();
    }
  });
  poll.start(10);
  QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 2000));
  poll.stop();
  // The device's own menu: the one its right click opens.
  QMenu expected;
  TDevTreeView::FillNodeMenu(*Node("Rec1"), expected);
  QStringList own;
  for (QAction* a : expected.actions()) own << a->text();
  ASSERT_EQ(shown.size(), own.size());
  for (qsizetype i = 0; i < own.size(); ++i) EXPECT_EQ(QString(shown[i]).remove('&'), QString(own[i]).remove('&'));
  const QRect row = tree->visualItemRect(tree->currentItem());
  EXPECT_LE(std::abs(at.y() - tree->viewport()->mapToGlobal(row.bottomLeft()).y()), row.height()) << at.y();
  EXPECT_EQ(Main->DevTree()->Selected(), Node("Rec1"));
}

// After Shift+F10 on a device the menu's first command is current: the first Enter runs
// it (a menu without a current item took the first Enter to choose one).
TEST_F(MainCommandsTest, ShiftF10ThenOneEnterRunsTheMenusFirstCommand) {
  WriteFolderIni(Data + "Plant", "FACTORY");
  Main->MainTree().BuildTree(Data);
  AddDevice("Rec1", "FTCP;127.0.0.1;1", Node("Plant"));
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  Main->ExpandFolders(Node("Rec1"));
  Select(Node("Rec1"));
  QTreeWidget* tree = Main->DevTree();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
  QString current;
  QString first;
  int runs = 0, polls = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    if (first.isEmpty()) {
      first = FirstActiveItem(*menu) ? FirstActiveItem(*menu)->text() : "<none>";
      QAction* a = menu->activeAction();
      current = a ? a->text() : "<none>";
      // The command itself stays undone: the test counts that it runs.
      for (QAction* item : menu->actions()) {
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, [&runs] { ++runs; });
      }
      QTest::keyClick(menu, Qt::Key_Return);
    } else if (++polls > 20) {
      menu->close();  // the Enter did not act: no hanging test
    }
  });
  poll.start(10);
  QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first.isEmpty() && !QApplication::activePopupWidget(); }, 3000));
  poll.stop();
  EXPECT_EQ(current, first);
  EXPECT_EQ(runs, 1);
  EXPECT_LE(polls, 1);
}

// A first start fills most of the screen, and the file view beside the tree shows its
// four columns whole.
TEST_F(MainCommandsTest, AFirstStartFillsMostOfTheScreenAndTheFileViewShowsItsColumns) {
  for (const QRect screen : {QRect(0, 0, 1600, 1000), QRect(0, 0, 1366, 768), QRect(1920, 0, 1920, 1080)}) {
    const QRect r = MainWindowStartGeometry(screen);
    EXPECT_TRUE(screen.contains(r)) << screen.width();
    EXPECT_GE(r.width(), screen.width() * 85 / 100) << screen.width();
    EXPECT_GE(r.height(), screen.height() * 85 / 100) << screen.width();
  }
  Main->setGeometry(MainWindowStartGeometry(QRect(0, 0, 1366, 768)));
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  QApplication::processEvents();
  const QHeaderView* header = Main->FileList()->header();
  const int view = Main->FileList()->viewport()->width();
  for (int c = 0; c < 3; ++c)
    EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), view) << "column " << c << " is cut";
  EXPECT_LT(header->sectionViewportPosition(3) + 40, view) << "the comment column is off the panel";
}

// The label beside the T/S/P buttons and the file list under it name the same device,
// whichever way the tree's current node changed: the device at or above a device or
// command node; a folder leaves the device shown before, and Enter on it none.
TEST_F(MainCommandsTest, TheFileListAndItsLabelNameTheDeviceOfTheTreesSelection) {
  const TRecordFilesInstalled recordFiles;
  WriteFolderIni(Data + "Plant", "FACTORY");
  Main->MainTree().BuildTree(Data);
  const std::map<std::string, std::vector<std::string>> files = {
      {"Mr1", {"a1"}}, {"Mr2", {"b1", "b2"}}, {"Mr3", {"c1", "c2", "c3"}}};
  for (const auto& [name, sets] : files) {
    fs::create_directories(Data + name + "/FAULT");
    for (const std::string& set : sets) {
      WriteAll(Data + name + "/FAULT/" + set + ".cfg", "cfg\r\n");
      WriteAll(Data + name + "/FAULT/" + set + ".dat", "dat");
    }
    TVCLDevice* device = AddDevice(name, "TCP;127.0.0.1");
    ASSERT_NE(RecordFilesOf(*device), nullptr);
    RecordFilesOf(*device)->AddContener("FAULT", ctComtrade);  // as the driver declares it
  }
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));

  enum TKind { Click, ClickCommand, Key };
  struct TStep {
    TKind Kind;
    std::string Node;
    Qt::Key Key = Qt::Key_unknown;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::string Shows;  // the device named and listed; empty: none
  };
  const TCase cases[] = {
      {"the keyboard moves on from a clicked device", {{Click, "Mr3"}, {Key, "", Qt::Key_Up}}, "Mr2"},
      {"a command node of another device", {{Click, "Mr1"}, {ClickCommand, "Mr3"}}, "Mr3"},
      {"up from a command node to its device", {{Click, "Mr3"}, {ClickCommand, "Mr1"}, {Key, "", Qt::Key_Up}}, "Mr1"},
      {"a folder after a device", {{Click, "Mr2"}, {Click, "Plant"}}, "Mr2"},
      {"a folder after the keyboard left a device", {{Click, "Mr3"}, {Key, "", Qt::Key_Up}, {Click, "Plant"}},
       "Mr2"},
      {"Enter on a folder", {{Click, "Mr2"}, {Click, "Plant"}, {Key, "", Qt::Key_Return}}, ""},
      {"a click after the keyboard", {{Click, "Mr1"}, {Key, "", Qt::Key_Down}, {Click, "Mr3"}}, "Mr3"},
  };
  TDevTreeView& tree = *Main->DevTree();
  auto* label = Main->findChild<QLabel*>("ActivDevTxt");
  ASSERT_NE(label, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tree.collapseAll();
    for (const TStep& step : c.Steps) {
      if (step.Kind == Key) {
        QTest::keyClick(&tree, step.Key);
      } else if (step.Kind == Click) {
        Select(Node(step.Node));
      } else {
        auto& device = dynamic_cast<TDeviceNode&>(*Node(step.Node)->Data).Device();
        tree.ItemOf(Node(step.Node))->setExpanded(true);
        Select(device.JobNodes().GetItem(0)->GetTreeNode());
      }
      QApplication::processEvents();  // the tree tells of its current node queued
    }
    EXPECT_EQ(label->text().trimmed().toStdString(), c.Shows);
    EXPECT_EQ(FileRows(), c.Shows.empty() ? std::vector<std::string>{} : files.at(c.Shows));
  }

  // The active device renamed: the label says its new name over the same files.
  Select(Node("Mr1"));
  QApplication::processEvents();
  ASSERT_TRUE(AsDiskNode(Node("Mr1"))->Rename("Mr9"));
  QApplication::processEvents();
  EXPECT_EQ(label->text().trimmed().toStdString(), "Mr9");
  EXPECT_EQ(FileRows(), files.at("Mr1"));

  // The active device deleted by its own menu while a folder is the current node: no
  // device is named and no files are shown.
  Select(Node("Mr2"));
  Select(Node("Plant"));
  QApplication::processEvents();
  ASSERT_EQ(label->text().trimmed().toStdString(), "Mr2");
  Dialogs.AnswerMessage(mrYes);
  AsDiskNode(Node("Mr2"))->ConfirmDelete();
  ASSERT_TRUE(WaitUntil([&] { return Node("Mr2") == nullptr; }));
  QApplication::processEvents();
  EXPECT_EQ(tree.Selected(), Node("Plant"));
  EXPECT_EQ(label->text().trimmed().toStdString(), "");
  EXPECT_EQ(FileRows(), std::vector<std::string>{});
}

// A working folder chosen in the settings while devices are shown: the tree stays on the
// folder it was loaded from until the next start (the status bar names it, the pane says
// so once), and a shown device deleted goes from there, the same names in the folder
// chosen left alone.
TEST_F(MainCommandsTest, AWorkingFolderChosenWhileDevicesAreShownLeavesTheirActionsOnTheirFolder) {
  const std::string chosen = Home.Path + "/chosen/";
  for (const std::string& root : {Data, chosen}) {
    WriteFolderIni(root + "F1", "FACTORY", {{"Folder.Expanded", "1"}});
    WriteFolderIni(root + "F1/Dev1", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", "FTCP;127.0.0.1;1"}});
    fs::create_directories(root + "F1/Dev1/FAULT");
    WriteAll(root + "F1/Dev1/FAULT/r1.cfg", "cfg\r\n");
  }
  Main->MainTree().BuildTree(Data);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  for (int i = 0; i < 2; ++i) {  // OK after Apply: said once
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& dialog = dynamic_cast<TUstProgDlg&>(d);
      dialog.SavePathTxt->setText(QString::fromStdString(chosen));
      QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(Main->ShowSettingsDialog(-1));
  }
  EXPECT_EQ(ProgCfg().GetWorkDir(), chosen);
  EXPECT_EQ(Main->StatusPanel(2)->text().toStdString(), Data);
  const std::string said = chosen + ": " + Tr("TXT_WorkDirNextStart") + ": " + Data;
  EXPECT_NE(Memo().find(said), std::string::npos) << Memo();
  EXPECT_EQ(Memo().find(said), Memo().rfind(said));

  Select(Node("Dev1"));
  Dialogs.AnswerMessage(mrYes);
  Main->DeleteAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Node("Dev1") == nullptr; }));
  EXPECT_FALSE(fs::exists(Data + "F1/Dev1"));
  EXPECT_EQ(ReadWholeFile(chosen + "F1/Dev1/FAULT/r1.cfg"), "cfg\r\n");
}

// Refreshing the tree lists again what is on disk: a recording deleted in the file view
// and restored from the trash is shown again.
TEST_F(MainCommandsTest, RefreshingTheTreeListsARecordingRestoredFromTheTrash) {
  const TRecordFilesInstalled recordFiles;
  Main->MainTree().BuildTree(Data);
  fs::create_directories(Data + "Mr1/FAULT");
  for (const char* set : {"a1", "b1"}) {
    WriteAll(Data + "Mr1/FAULT/" + set + ".cfg", "cfg\r\n");
    WriteAll(Data + "Mr1/FAULT/" + set + ".dat", "dat");
  }
  TVCLDevice* device = AddDevice("Mr1", "TCP;127.0.0.1");
  RecordFilesOf(*device)->AddContener("FAULT", ctComtrade);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Select(Node("Mr1"));
  QApplication::processEvents();
  ASSERT_EQ(FileRows(), (std::vector<std::string>{"a1", "b1"}));
  ProgCfg().DelToTrash = true;
  for (int r = 0; r < Main->FileList()->model()->rowCount(); ++r)
    if (Main->FileList()->model()->index(r, 1).data().toString() == "a1")
      Main->FileList()->setCurrentIndex(Main->FileList()->model()->index(r, 0));
  Dialogs.AnswerMessage(mrYes);
  EXPECT_EQ(FileListManager().DeleteSelected(), 1);
  ASSERT_EQ(FileRows(), (std::vector<std::string>{"b1"}));
  const std::string trash = Home.Path + "/share/Trash";
  for (const char* file : {"a1.cfg", "a1.dat"}) {
    fs::rename(trash + "/files/" + file, Data + "Mr1/FAULT/" + file);
    fs::remove(trash + "/info/" + std::string(file) + ".trashinfo");
  }
  Main->RefreshTreeItem->trigger();
  EXPECT_EQ(FileRows(), (std::vector<std::string>{"a1", "b1"}));
}

// Each device's status strip has a row of its own under the tool bar: shorter captions
// (another language) or a wider window never move a strip into the tool bar's row or
// beside another strip.
TEST_F(MainCommandsTest, StatusStripsKeepTheirRowsWhenTheirCaptionsOrTheWindowChange) {
  const TStripsShown stripsShown;
  TVCLDevice* devices[] = {AddDevice("S1", "FTCP;127.0.0.1;1"), AddDevice("S2", "FTCP;127.0.0.1;2")};
  Main->resize(1366, 700);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  TCoolBar& bar = *Main->StatusFrameBar();
  std::vector<TStatusFrame*> frames;
  for (TVCLDevice* d : devices) {
    d->ShowStatusFrame(true);
    frames.push_back(FindStatusFrame(*d));
    ASSERT_NE(frames.back(), nullptr);
    ASSERT_EQ(frames.back()->parentWidget()->parentWidget(), &bar);
  }
  auto band = [&](QWidget* Control) {
    for (int nr = 1; nr <= bar.BandCount(); ++nr)
      if (bar.BandControl(nr) == Control) return bar.Band(nr)->geometry();
    return QRect();
  };
  auto settle = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return band(frames.back()).isValid() && frames.back()->isVisible(); }));
    QApplication::processEvents();
  };
  settle();
  const int top1 = band(frames[0]).top(), top2 = band(frames[1]).top();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"as shown", [] {}},
      {"shorter captions",
       [&] {
         for (TStatusFrame* f : frames) {
           for (auto& item : f->Items) item->Def->Caption = "x";
           f->RetranslateCaptions();
         }
       }},
      {"a wider window", [&] { Main->resize(1900, 700); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    settle();
    EXPECT_GT(band(frames[1]).top(), band(frames[0]).bottom());
    EXPECT_EQ(band(frames[0]).top(), top1);
    EXPECT_EQ(band(frames[1]).top(), top2);
  }
}

// At the window's first size the strip area shows six devices' strips whole, one under
// another, and a strip wider than the area is scrolled to, never cut off at its edge.
TEST_F(MainCommandsTest, TheStripAreaShowsSixStripsAtFirstAndScrollsToAWideOne) {
  const TStripsShown stripsShown;
  std::vector<TVCLDevice*> devices;
  for (int i = 1; i <= 6; ++i) devices.push_back(AddDevice("W" + std::to_string(i), "FTCP;127.0.0.1;" + std::to_string(i)));
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  std::vector<TStatusFrame*> frames;
  for (TVCLDevice* d : devices) {
    d->ShowStatusFrame(true);
    frames.push_back(FindStatusFrame(*d));
    ASSERT_NE(frames.back(), nullptr);
  }
  QScrollArea* area = Main->StatusFrameArea();
  QWidget* view = area->viewport();
  // The first strip's captions made longer than the area is wide.
  TStatusFrame* wide = frames[0];
  ASSERT_FALSE(wide->Items.empty());
  for (int i = 0; i < 50 && wide->width() <= view->width(); ++i) {
    wide->Items[0]->Def->Caption += " Wolne miejsce na dysku";
    wide->RetranslateCaptions();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames.back()->isVisible() && wide->parentWidget()->width() > view->width(); }, 2000));
  QApplication::processEvents();
  for (TStatusFrame* f : frames) {
    SCOPED_TRACE(f->objectName().toStdString());
    const QRect r(f->mapTo(view, QPoint(0, 0)), f->size());
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), view->height() - 1);
  }
  // The wide strip whole in its band, and the area scrolls to its end.
  EXPECT_GE(wide->parentWidget()->width(), wide->geometry().right() + 1);
  QScrollBar* across = area->horizontalScrollBar();
  ASSERT_TRUE(across->isVisible());
  across->setValue(across->maximum());
  QApplication::processEvents();
  EXPECT_LE(wide->mapTo(view, QPoint(wide->width(), 0)).x(), view->width());
  SaveTestImage(Main->grab().toImage(), "main_wide_strip");
}

// A small screen at a large scale (1366x768 at scale 2: 683x384 logical pixels): the
// strip area takes no room while the tree has no device, and on that short window the
// strips and the message pane give way to the windows, their stored heights kept for a
// larger screen.
TEST_F(MainCommandsTest, OnAShortScreenTheStripsAndThePaneGiveWayToTheWindows) {
  const TStripsShown stripsShown;
  const int bar = Main->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int row = 26, six = 6 * row + 4 + bar, one = row + 4 + bar;
  // The first height: six strips on an ordinary screen, fewer on a small one, one at least.
  for (const auto& [screen, height] : std::vector<std::pair<int, int>>{{1050, six}, {740, six}, {600, six}, {0, one}}) {
    EXPECT_EQ(StripAreaFirstHeight(screen, bar), height) << screen;
  }
  EXPECT_LT(StripAreaFirstHeight(384, bar), six);
  EXPECT_GE(StripAreaFirstHeight(384, bar), one);

  const std::string ini = Home.Path + "/Vorntek/CorvantaV3.ini";
  WriteAll(ini, "[PROG_CFG]\nWORK_DIR=" + Data +
                    "\n[MainForm]\nMemoHeight=120\nLeftWidth=400\nDevTreeHeight=100\nStatusFrameHeight=" +
                    std::to_string(six) + "\nLeftPanelVisible=1\nMemoVisible=1\n");
  Main->resize(683, 360);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->FirstActivation();
  QApplication::processEvents();
  QApplication::processEvents();
  auto* bottom = Main->findChild<QSplitter*>("BottomSpliter");
  auto* left = Main->findChild<QSplitter*>("LeftSpliter");
  ASSERT_TRUE(bottom && left);
  QWidget* windows = Main->MdiArea();
  QScrollArea* strips = Main->StatusFrameArea();
  // No device: no strip area, the windows reach up to the tool bars.
  EXPECT_FALSE(strips->isVisible());
  EXPECT_TRUE(Main->ExtMemo()->isVisible());
  const int paneH = Main->ExtMemo()->height();
  EXPECT_LT(paneH, 120);
  EXPECT_GE(windows->height(), 2 * paneH);
  // Beside a file view wider than half the window the windows keep half the width.
  EXPECT_GE(windows->width(), left->width() / 2 - left->handleWidth());

  TVCLDevice* device = AddDevice("S1", "FTCP;127.0.0.1;1");
  Main->RefreshDeviceStates();
  ASSERT_TRUE(QTest::qWaitFor([&] { return strips->isVisible(); }, 2000));
  device->ShowStatusFrame(true);
  QApplication::processEvents();
  ASSERT_NE(FindStatusFrame(*device), nullptr);
  EXPECT_TRUE(strips->isAncestorOf(FindStatusFrame(*device)));
  // One strip row at least, and the windows keep most of the height.
  EXPECT_GE(strips->height(), one);
  EXPECT_LT(strips->height(), six);
  EXPECT_GE(windows->height(), 2 * strips->height());
  SaveTestImage(Main->grab().toImage(), "main_short_screen");
  // The heights the user gave stay for a larger screen.
  ProgCfg().Save();
  EXPECT_EQ(TExtIniFile(ini).ReadInteger("MainForm", "MemoHeight", 0), 120);
  EXPECT_EQ(TExtIniFile(ini).ReadInteger("MainForm", "StatusFrameHeight", 0), six);
  device->ShowStatusFrame(false);
}

// The end of a program with a fleet on line, each device's strip shown and its thread
// at work: every strip, tree item, device and worker goes.
TEST_F(MainCommandsTest, TheEndOfAProgramWithAFleetFreesEveryStripItemDeviceAndThread) {
  const TStripsShown stripsShown;
  auto countThreads = [] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
    return n;
  };
  Driver.Script("OPEN", "", 0, 200, "");  // openings under way at the end
  constexpr int kDevices = 150;
  std::vector<TVCLDevice*> fleet;
  for (int i = 0; i < kDevices; ++i) fleet.push_back(AddDevice("E" + std::to_string(i), "FTCP;127.0.0.1;1"));
  Main->show();
  const size_t threads = countThreads();  // the workers start with their first jobs
  for (TVCLDevice* d : fleet) {
    d->ShowStatusFrame(true);
    d->SetOnLine(true);
  }
  ASSERT_EQ(Main->StatusFrameBar()->BandCount(), kDevices);
  ASSERT_EQ(DeviceList().Count(), size_t(kDevices));
  auto strips = [] {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets()) n += dynamic_cast<TStatusFrame*>(w) ? 1 : 0;
    return n;
  };
  ASSERT_EQ(strips(), kDevices);
  Main.reset();
  EXPECT_EQ(DeviceList().Count(), 0u);
  EXPECT_EQ(strips(), 0);
  EXPECT_EQ(TDeviceClock::Instance().Queued(), 0u);
  EXPECT_LE(countThreads(), threads);
}

// Six devices connecting one after another at 1366x768: their strips stand beside the
// tree in an area of their own, so the tree keeps its rows and its place, the windows
// theirs, and every splitter the size the user left it, also after a restart.
TEST_F(MainCommandsTest, StatusStripsTakeNeitherTheTreesRoomNorItsPlaceAndTheSplittersComeBack) {
  const TStripsShown stripsShown;
  const std::string ini = Home.Path + "/Vorntek/CorvantaV3.ini";
  WriteAll(ini, "[PROG_CFG]\nWORK_DIR=" + Data +
                    "\n[MainForm]\nMemoHeight=110\nLeftWidth=330\nDevTreeHeight=300\nStatusFrameHeight=60\n"
                    "LeftPanelVisible=1\nMemoVisible=1\n");
  std::vector<TVCLDevice*> devices;
  for (int i = 1; i <= 6; ++i)
    devices.push_back(AddDevice("D" + std::to_string(i), "FTCP;127.0.0.1;" + std::to_string(i)));
  Main->resize(1366, 740);  // the screen less the window frame
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->FirstActivation();
  auto* tree = Main->findChild<QSplitter*>("Splitter1");
  auto* bottom = Main->findChild<QSplitter*>("BottomSpliter");
  auto* left = Main->findChild<QSplitter*>("LeftSpliter");
  auto* right = Main->findChild<QSplitter*>("StatusFrameSpliter");
  ASSERT_TRUE(tree && bottom && left && right);
  auto sizes = [&] {
    return std::vector<int>{tree->sizes().value(0), bottom->sizes().value(1), left->sizes().value(0),
                            right->sizes().value(0)};
  };
  const std::vector<int> stored{300, 110, 330, 60};
  ASSERT_TRUE(QTest::qWaitFor([&] { return sizes() == stored; }, 2000)) << ::testing::PrintToString(sizes());
  EXPECT_TRUE(Main->StatusFrameArea()->isVisible());  // there before the first strip
  QTreeWidget* view = Main->DevTree();
  auto place = [](QWidget* W) { return QRect(W->mapTo(W->window(), QPoint(0, 0)), W->size()); };
  const QRect treePlace = place(view->viewport()), windowsPlace = place(Main->MdiArea());
  for (TVCLDevice* d : devices) {
    SCOPED_TRACE(d->Description().Name);
    d->ShowStatusFrame(true);  // as a connection shows it
    ASSERT_NE(FindStatusFrame(*d), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FindStatusFrame(*d)->isVisible(); }, 2000));
    QApplication::processEvents();
    EXPECT_EQ(place(view->viewport()), treePlace);
    EXPECT_EQ(place(Main->MdiArea()), windowsPlace);
    EXPECT_EQ(sizes(), stored);
    EXPECT_TRUE(Main->StatusFrameArea()->isAncestorOf(FindStatusFrame(*d)));
  }
  // The tree's rows: ten at least, beside the six strips.
  const int row = view->visualItemRect(view->topLevelItem(0)).height();
  ASSERT_GT(row, 0);
  EXPECT_GE(view->viewport()->height() / row, 10) << view->viewport()->height() << " / " << row;
  // The area scrolls to the strips it does not show.
  EXPECT_GT(Main->StatusFrameBar()->height(), Main->StatusFrameArea()->viewport()->height());
  EXPECT_TRUE(Main->StatusFrameArea()->verticalScrollBar()->isVisible());
  SaveTestImage(Main->grab().toImage(), "main_six_strips");

  // The user moves the tree's splitter: kept, saved and back at the next start.
  tree->setSizes({246, tree->height() - 246});
  Q_EMIT tree->splitterMoved(246, 1);
  ProgCfg().Save();
  EXPECT_EQ(TExtIniFile(ini).ReadInteger("MainForm", "DevTreeHeight", 0), 246);
  EXPECT_EQ(TExtIniFile(ini).ReadInteger("MainForm", "StatusFrameHeight", 0), 60);
  for (TVCLDevice* d : devices) d->ShowStatusFrame(false);
  Main.reset();
  Main = std::make_unique<TMainForm>(std::vector<std::string>{});
  Main->resize(1366, 740);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->FirstActivation();
  tree = Main->findChild<QSplitter*>("Splitter1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->sizes().value(0) == 246; }, 2000)) << tree->sizes().value(0);
  for (TTreeNode* n : Main->Tree().AllNodes())
    if (IsDeviceNode(n)) dynamic_cast<TDeviceNode*>(n->Data)->Device().ShowStatusFrame(true);
  QApplication::processEvents();
  EXPECT_EQ(tree->sizes().value(0), 246);
  // A larger window gives its room to the file list and the windows, not to the tree.
  Main->resize(1920, 1040);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->MdiArea()->width() > 1300; }, 2000));
  QApplication::processEvents();
  EXPECT_EQ(tree->sizes().value(0), 246);
  EXPECT_EQ(Main->findChild<QSplitter*>("StatusFrameSpliter")->sizes().value(0), 60);
}

// The main window comes back as it was left at the last exit: its place and size inside
// the screen's area (a frame left off it or larger than it is brought in), and maximised
// when it was.
TEST_F(MainCommandsTest, TheMainWindowComesBackWhereItWasLeftInsideTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect inside(area.x() + 40, area.y() + 30, area.width() / 2, area.height() / 2);
  struct Case {
    const char* Name;
    QRect Left;
    bool Maximized;
  };
  const Case cases[] = {
      {"inside", inside, false},
      {"off the right edge", QRect(area.right() + 200, area.y() + 20, 300, 200), false},
      {"larger than the area", QRect(area.x() - 50, area.y(), area.width() + 500, area.height() + 400), false},
      {"maximised", inside, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Main->show();
    Main->FirstActivation();
    Main->setGeometry(c.Left);
    QApplication::processEvents();
    const QRect left = Main->normalGeometry();  // no smaller than the window's least size
    if (c.Maximized) Main->setWindowState(Main->windowState() | Qt::WindowMaximized);
    QApplication::processEvents();
    Main.reset();  // the settings are saved as the window goes
    Main = std::make_unique<TMainForm>(std::vector<std::string>{});
    Main->show();
    Main->FirstActivation();
    QApplication::processEvents();
    const QRect r = Main->normalGeometry();
    EXPECT_TRUE(area.contains(Main->frameGeometry()));
    if (area.contains(left)) {
      EXPECT_EQ(r, left);  // where and as large as it was
    } else if (left.width() < area.width() / 2) {
      EXPECT_EQ(r.size(), left.size());  // brought in whole
    } else {
      EXPECT_EQ(Main->frameGeometry().size(), area.size());  // no larger than the area
    }
    EXPECT_EQ(Main->windowState().testFlag(Qt::WindowMaximized), c.Maximized);
    Main->setWindowState(Qt::WindowNoState);
  }
}

TEST_F(MainCommandsTest, DragAndDropMovesFoldersAndRefusesWhatWouldClash) {
  WriteFolderIni(Data + "A", "FACTORY", {{"Folder.Expanded", "1"}});
  WriteFolderIni(Data + "A/Inner", "FACTORY", {{"Folder.Expanded", "1"}});
  WriteFolderIni(Data + "B", "FACTORY", {{"Folder.PrevNode", "A"}, {"Folder.Expanded", "1"}});
  WriteFolderIni(Data + "C", "FACTORY", {{"Folder.PrevNode", "B"}});
  fs::create_directories(Data + "B/A");  // a plain folder of that name, not in the tree
  Main->MainTree().BuildTree(Data);
  TVCLDevice* d1 = AddDevice("D1", "FTCP;127.0.0.1;1", Node("B"));
  AddDevice("D2", "FTCP;127.0.0.1;1", Node("B"));
  Main->resize(900, 700);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  TDevTreeView& tree = *Main->DevTree();
  auto names = [&](TTreeNode* parent) {
    std::vector<std::string> out;
    for (TTreeNode* n : Main->Tree().Children(parent))
      if (IsDiskNode(n)) out.push_back(AsDiskNode(n)->GetName());
    return out;
  };
  ASSERT_EQ(names(nullptr), (std::vector<std::string>{"A", "B", "C"}));

  // Its own place: D2 before D1 in the same folder only changes the order.
  Select(Node("D2"));
  EXPECT_TRUE(DropAt(tree, OnItem(tree, Node("D1"))));
  EXPECT_EQ(names(Node("B")), (std::vector<std::string>{"D2", "D1"}));
  EXPECT_TRUE(fs::is_directory(Data + "B/D2"));
  EXPECT_EQ(TExtIniFile(Data + "B/D1/CorvantaV3.ini").ReadString("Folder", "PrevNode", "?"), "D2");
  EXPECT_EQ(TExtIniFile(Data + "B/D2/CorvantaV3.ini").ReadString("Folder", "PrevNode", "?"), "");

  // Into another folder: the folder moves on disk, both parents store the order, the
  // devices look for their files in the new place.
  Select(Node("C"));
  EXPECT_TRUE(DropAt(tree, OnItem(tree, Node("A"))));
  EXPECT_EQ(Node("C")->Parent(), Node("A"));
  EXPECT_TRUE(fs::is_directory(Data + "A/C"));
  EXPECT_FALSE(fs::exists(Data + "C"));
  EXPECT_EQ(names(Node("A")), (std::vector<std::string>{"C", "Inner"}));
  EXPECT_EQ(TExtIniFile(Data + "A/Inner/CorvantaV3.ini").ReadString("Folder", "PrevNode", "?"), "C");
  Select(Node("B"));
  EXPECT_TRUE(DropAt(tree, OnItem(tree, Node("Inner"))));
  EXPECT_TRUE(fs::is_directory(Data + "A/Inner/B/D1"));
  ASSERT_TRUE(WaitUntil([&] {
    auto* files = dynamic_cast<TDeviceFileNames*>(&d1->FileList());
    return files ? files->RootDir == Data + "A/Inner/B/D1/" : d1->GetPath() == Data + "A/Inner/B/D1/";
  }));

  // Beside a node where a folder of the dragged node's name exists: refused.
  WriteFolderIni(Data + "Top", "FACTORY");
  Main->MainTree().LoadTree(false);
  fs::create_directories(Data + "A/Top");
  Select(Node("Top"));
  EXPECT_FALSE(DropAt(tree, RightOf(tree, Node("C"))));
  EXPECT_EQ(Node("Top")->Parent(), nullptr);
  EXPECT_TRUE(fs::is_directory(Data + "Top/"));
  // Into its own subtree: refused.
  Select(Node("A"));
  EXPECT_FALSE(DropAt(tree, OnItem(tree, Node("Inner"))));
  EXPECT_FALSE(DropAt(tree, OnItem(tree, Node("A"))));
  EXPECT_EQ(Node("A")->Parent(), nullptr);

  // A move the disk refuses: the node stays where it was, the system's text is shown.
  Main->MainTree().MoveFolder = [](const std::string&, const std::string&) { return EACCES; };
  Select(Node("Top"));
  Dialogs.AnswerMessage(mrOk);
  DropAt(tree, OnItem(tree, Node("Inner")));
  EXPECT_EQ(Node("Top")->Parent(), nullptr);
  EXPECT_TRUE(fs::is_directory(Data + "Top"));
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Caption, Tr("KEY_MOVE_FILE"));
  EXPECT_EQ(Dialogs.Calls()[0].Text, std::string(std::strerror(EACCES)));
  SaveTestImage(Main->grab().toImage(), "main-window-tree");
}

// Another program holds the port the devices answer to: the search says at once, in its
// window and in the pane, that it cannot listen and on what, and sends nothing, since the
// answers would go to that program.
TEST_F(MainCommandsTest, DiscoveryThatCannotListenSaysSo) {
  uint32_t loopback = 0;
  ASSERT_TRUE(TryStrToInetAddr("127.0.0.1", loopback));
  sim::DiscoveryResponder responder(sim::DiscoveryResponder::FoundReply("FAKE", "Found1"));
  TSimpUdp holder;
  ASSERT_EQ(holder.Open(), 0);
  Main->SetDiscoveryTarget(loopback, responder.Port(), holder.BoundPort());
  Main->DevSearchAct->trigger();
  TDiscoveryForm* window = Main->DiscoveryForm();
  ASSERT_TRUE(window && window->isVisible());
  const std::string said = Tr("TXT_NetScanNoListen") + " (UDP port " + std::to_string(holder.BoundPort()) + ": " +
                           std::strerror(EADDRINUSE) + ")";
  EXPECT_EQ(window->Status->text().toStdString(), said);
  EXPECT_NE(Memo().find(Tr("TXT_NetScan") + ": " + said), std::string::npos) << Memo();
  EXPECT_FALSE(Main->Discovery().IsReplyWindowOpen());
  EXPECT_EQ(window->List->topLevelItemCount(), 0);
  EXPECT_TRUE(responder.Received().empty());
}

// Discovery: each search's answers in its one window, each device with what the program
// makes of it, and its end said; no box per answer. One responder on 127.0.0.1.
TEST_F(MainCommandsTest, DiscoveryAnswersOnLoopback) {
  uint32_t loopback = 0;
  ASSERT_TRUE(TryStrToInetAddr("127.0.0.1", loopback));
  sim::DiscoveryResponder responder("");
  Main->SetDiscoveryTarget(loopback, responder.Port(), 0);
  AddDevice("Other", "FTCP;10.0.0.9;8040");
  AddDevice("Serial", "FSER;/dev/ttyS0;9600");
  AddDevice("NoAddr", "FTCP");
  AddDevice("Relay", "FTCP;127.0.0.1;8040", nullptr, "FAKE2");
  TVCLDevice* same = AddDevice("Same", "FTCP;127.0.0.1;8040");

  // A search with the one answer of type and id: its window's row, after the search ended.
  auto search = [&](const std::string& type, const std::string& id) -> QTreeWidgetItem* {
    responder.SetReply(id.empty() && type.empty() ? "" : sim::DiscoveryResponder::FoundReply(type, id));
    const size_t asked = responder.Received().size();
    Main->DevSearchAct->trigger();
    EXPECT_TRUE(responder.WaitForReceived(asked + 1, std::chrono::seconds(5)));
    if (!type.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return Main->DiscoveryReplies().Datagrams() == 1; }));
    }
    Main->Discovery().ReplyWindowEnd();
    TDiscoveryForm* window = Main->DiscoveryForm();
    EXPECT_TRUE(window && window->isVisible());
    return window ? window->List->topLevelItem(0) : nullptr;
  };
  auto state = [](QTreeWidgetItem* Row) { return Row ? Row->text(3).toStdString() : std::string("(no row)"); };
  const std::string ip = "127.0.0.1";
  const struct {
    const char* Type;
    const char* Id;
    std::string State;
    bool Add, Connect;
  } cases[] = {
      {"NOPE", "X1", Tr("KEY_UNKNOWN_DEV_TYPE") + "NOPE", false, false},
      {"FAKE", "Other", Tr("TXT_IpNotAgree") + ": Other, " + Tr("TXT_Jest") + " 10.0.0.9  " + Tr("TXT_Odebrano") + " " + ip,
       false, false},
      {"FAKE", "NoAddr", Tr("TXT_IpNotAgree") + ": NoAddr, " + Tr("TXT_Jest") + "   " + Tr("TXT_Odebrano") + " " + ip,
       false, false},
      {"FAKE", "Serial", Tr("TXT_ConnTypNotAgree") + ": Serial", false, false},
      {"FAKE", "Relay", Tr("TXT_UnkTypDev") + ": Relay", false, false},
      {"FAKE", "..", Tr("KEY_BAD_DEV_ID") + " \"..\"", false, false},
      {"FAKE", "Same", Tr("TXT_DoConnect") + ": Same?", false, true},
      {"FAKE", "Found1", Tr("TXT_AddDev") + ": Found1?", true, false},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* row = search(c.Type, c.Id);
    ASSERT_NE(row, nullptr) << c.Id;
    EXPECT_EQ(row->text(0).toStdString(), ip);
    EXPECT_EQ(row->text(1).toStdString(), c.Type);
    EXPECT_EQ(row->text(2).toStdString(), c.Id);
    EXPECT_EQ(state(row), c.State) << c.Id;
    EXPECT_EQ(Main->DiscoveryForm()->AddBtn->isEnabled(), c.Add) << c.Id;
    EXPECT_EQ(Main->DiscoveryForm()->ConnectBtn->isEnabled(), c.Connect) << c.Id;
    EXPECT_EQ(Main->DiscoveryForm()->List->topLevelItemCount(), 1) << c.Id;
    EXPECT_EQ(Main->DiscoveryForm()->Status->text().toStdString(), Tr("TXT_NetScanFound") + ": 1") << c.Id;
  }
  // Each answer said in words, never as the protocol's text.
  EXPECT_NE(Memo().find(FormatText(Tr("TXT_NetScanAnswer"), {"NOPE", "X1", "127.0.0.1"})), std::string::npos) << Memo();
  EXPECT_EQ(Memo().find("ACK;"), std::string::npos) << Memo();
  EXPECT_NE(Memo().find("127.0.0.1: " + Tr("KEY_BAD_DEV_ID") + " \"..\""), std::string::npos);
  EXPECT_FALSE(fs::exists(Data + "../CorvantaV3.ini"));

  // The last row offers the new device: "Dodaj" adds it at the root with the driver's
  // TCP module at the address that answered; the row then offers to connect it.
  QTest::mouseClick(Main->DiscoveryForm()->AddBtn, Qt::LeftButton);
  TVCLDevice* found = DeviceList().FindByName("Found1");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Description().ConnStr, "FTCP;127.0.0.1");
  EXPECT_EQ(found->GetTreeNode()->Parent(), nullptr);
  EXPECT_EQ(TExtIniFile(Data + "Found1/CorvantaV3.ini").ReadString("Device", "DEV_STR", ""), "FTCP;127.0.0.1");
  EXPECT_EQ(state(Main->DiscoveryForm()->List->topLevelItem(0)), Tr("TXT_DoConnect") + ": Found1?");
  // A known device not connected: Enter on its row does what a double click does, what
  // "Połącz" does: it connects it as the tree's command does, kept on line, so its scan
  // reads it; the next search finds it present.
  search("FAKE", "Same");
  QTreeWidget* rows = Main->DiscoveryForm()->List;
  rows->setCurrentItem(rows->topLevelItem(0));
  QTest::keyClick(rows, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return same->IsConnected(); }));
  EXPECT_TRUE(same->GetOnLine());
  ProgCfg().ScanFlag = true;
  const int lists = Driver.Count("REC_READLIST");
  same->ScanTimer().OnTimer();
  EXPECT_TRUE(WaitUntil([&] { return Driver.Count("REC_READLIST") > lists; }));
  ProgCfg().ScanFlag = false;
  EXPECT_EQ(state(search("FAKE", "Same")), Tr("TXT_AckReplay") + ": Same");
  // No identifier (a blank field; an empty one is no reply): added as "New_Device".
  EXPECT_EQ(state(search("FAKE", " ")), Tr("TXT_AddDev") + ": New_Device?");
  QTest::mouseClick(Main->DiscoveryForm()->AddBtn, Qt::LeftButton);
  EXPECT_NE(DeviceList().FindByName("New_Device"), nullptr);
  // Nothing answers: the window and the pane say so.
  EXPECT_EQ(search("", ""), nullptr);
  EXPECT_EQ(Main->DiscoveryForm()->Status->text().toStdString(), Tr("TXT_NetScanNone"));
  EXPECT_NE(Memo().find(Tr("TXT_NetScan") + ": " + Tr("TXT_NetScanNone")), std::string::npos);
  // Never a box of its own, and one window for every search.
  EXPECT_TRUE(Dialogs.Calls().empty());
  EXPECT_EQ(Main->findChildren<TDiscoveryForm*>().size(), 1);
  EXPECT_EQ(responder.Received()[0], "0 6 FIND");
}

// A flood of answers from 127.0.0.1 (another program, spoofed datagrams): one window that
// lists each device once and keeps a bounded number of them; the rest are counted and
// said at the search's end. No box, and the pane gets no line per datagram.
TEST_F(MainCommandsTest, DiscoveryFloodFillsOneBoundedWindow) {
  uint32_t loopback = 0;
  ASSERT_TRUE(TryStrToInetAddr("127.0.0.1", loopback));
  sim::DiscoveryResponder responder("");
  Main->SetDiscoveryTarget(loopback, responder.Port(), 0);
  for (int search = 0; search < 2; ++search) {
    Main->DevSearchAct->trigger();
    const uint16_t port = Main->Discovery().BoundPort();
    ASSERT_NE(port, 0);
    TSimpUdp flood;
    flood.SetAddress("127.0.0.1");
    ASSERT_EQ(flood.Open(), 0);
    constexpr int kDevices = 600, kBatch = 50;
    size_t sent = 0;
    for (int first = 0; first < kDevices; first += kBatch) {
      // Every device answers twice, of a type no driver serves or of the driver's.
      for (int repeat = 0; repeat < 2; ++repeat)
        for (int i = first; i < first + kBatch; ++i, ++sent)
          ASSERT_EQ(flood.SendTo("127.0.0.1", port,
                                 sim::DiscoveryResponder::FoundReply(i % 2 ? "NOPE" : "FAKE", "Dev" + std::to_string(i))),
                    0);
      ASSERT_TRUE(WaitUntil([&] { return Main->DiscoveryReplies().Datagrams() == sent; }));
    }
    Main->Discovery().ReplyWindowEnd();
    TDiscoveryForm* window = Main->DiscoveryForm();
    ASSERT_NE(window, nullptr);
    const int rows = window->List->topLevelItemCount();
    EXPECT_EQ(rows, static_cast<int>(TDiscoveryReplies::kKept));
    std::set<std::string> ids;
    for (int r = 0; r < rows; ++r) ids.insert(window->List->topLevelItem(r)->text(2).toStdString());
    EXPECT_EQ(ids.size(), static_cast<size_t>(rows));
    EXPECT_EQ(window->Status->text().toStdString(),
              Tr("TXT_NetScanFound") + ": " + std::to_string(TDiscoveryReplies::kKept) + ", " + Tr("TXT_NetScanSkipped") +
                  ": " + std::to_string(2 * (kDevices - TDiscoveryReplies::kKept)));  // each answer of those
  }
  EXPECT_TRUE(Dialogs.Calls().empty());
  EXPECT_EQ(Main->findChildren<TDiscoveryForm*>().size(), 1);
  // The pane says the devices of each search up to the bound only, and no datagram.
  const std::string said = Tr("TXT_NetScanAnswer").substr(0, Tr("TXT_NetScanAnswer").find('%'));
  size_t lines = 0;
  for (size_t at = 0; (at = Memo().find(said, at)) != std::string::npos; ++at) ++lines;
  EXPECT_LE(lines, 2 * TDiscoveryReplies::kKept);
  EXPECT_EQ(Memo().find("ACK;"), std::string::npos);
}

TEST_F(MainCommandsTest, DoubleClickOnACommandOfAnOffLineDeviceAsksOnceToConnect) {
  TVCLDevice* device = AddDevice("Dev1", "FTCP;127.0.0.1;1");
  device->GetTreeNode()->SetExpanded(true);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  // The first command node after the connection node.
  ASSERT_GE(device->JobNodes().Count(), 2u);
  TTreeNode* command = device->JobNodes().GetItem(1)->GetTreeNode();
  ASSERT_NE(command, nullptr);
  auto doubleClick = [&] {
    QTreeWidgetItem* item = Main->DevTree()->ItemOf(command);
    Main->DevTree()->setCurrentItem(item);
    QRect r = Main->DevTree()->visualItemRect(item);
    const QPoint at(r.left() + 30, r.center().y());
    QTest::mouseClick(Main->DevTree()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Main->DevTree()->viewport(), Qt::LeftButton, {}, at);
  };
  // A failed connection is written with name and connection string.
  Driver.Script("OPEN", "", 5, 0, "");
  Dialogs.AnswerMessage(mrYes);
  doubleClick();
  ASSERT_GE(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Caption, Tr("KEY_CONFIRM_CONNECT_TITLE"));
  EXPECT_EQ(Dialogs.Calls()[0].Type, mtConfirmation);
  EXPECT_NE(Memo().find("Łączenie z urządzeniem Dev1 (FTCP;127.0.0.1;1): nie połączono"), std::string::npos) << Memo();
  EXPECT_EQ(Driver.Count("OPEN"), 1);
  EXPECT_FALSE(device->ConfirmOnline);
  // Asked once: the next double click runs the command without a question.
  const size_t calls = Dialogs.Calls().size();
  doubleClick();
  EXPECT_EQ(Driver.Count("OPEN"), 1);
  for (size_t i = calls; i < Dialogs.Calls().size(); ++i)
    EXPECT_NE(Dialogs.Calls()[i].Caption, Tr("KEY_CONFIRM_CONNECT_TITLE"));
  // Asked again once the connection node set the flag: Yes connects.
  device->ConfirmOnline = true;
  Driver.Script("OPEN", "", 0, 0, "");
  Dialogs.AnswerMessage(mrYes);
  doubleClick();
  EXPECT_NE(Memo().find("Łączenie z urządzeniem Dev1 (FTCP;127.0.0.1;1): pomyślnie połączono"), std::string::npos);
  EXPECT_TRUE(device->IsConnected());
}

QColor Pixel(const QImage& Image, const QRect& Box, int Dx = 2, int Dy = 2) {
  return Image.pixelColor(Box.left() + Dx, Box.top() + Dy);
}

TEST_F(MainCommandsTest, StatusBoxesShowTheDeviceStates) {
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->RefreshDeviceStates();
  QWidget* panel = Main->StatusBoxPanel();
  QImage empty = panel->grab().toImage();
  for (int k = 0; k < kStatusBoxCount; ++k) EXPECT_EQ(Pixel(empty, Main->GetStatusBoxRect(k)), QColor(192, 192, 192));

  std::vector<TVCLDevice*> devices;
  WriteFolderIni(Data + "F", "FACTORY", {{"Folder.Expanded", "1"}});
  Main->MainTree().BuildTree(Data);
  for (int i = 0; i < 9; ++i) devices.push_back(AddDevice("Dev" + std::to_string(i), "FTCP;127.0.0.1;1", i < 3 ? Node("F") : nullptr));
  Main->RefreshDeviceStates();
  for (int k = 0; k < kStatusBoxCount; ++k) EXPECT_EQ(Main->StatusBoxes()[size_t(k)].Device, devices[size_t(k)]) << k;

  // Every state as the boxes are told it.
  TStatusBoxes boxes;
  const bool states[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (int k = 0; k < 4; ++k) boxes[size_t(k)] = {devices[size_t(k)], states[k][0], states[k][1], false, -1};
  boxes[4] = {devices[4], true, true, false, 25};
  boxes[5] = {devices[5], false, false, true, -1};
  Main->ShowStatusBoxes(boxes);
  QImage image = panel->grab().toImage();
  SaveTestImage(image, "status-boxes");
  EXPECT_EQ(Pixel(image, Main->GetStatusBoxRect(0)), QColor(128, 128, 128));
  EXPECT_EQ(Pixel(image, Main->GetStatusBoxRect(1)), QColor(255, 255, 0));
  EXPECT_EQ(Pixel(image, Main->GetStatusBoxRect(2)), QColor(0, 128, 0));
  EXPECT_EQ(Pixel(image, Main->GetStatusBoxRect(3)), QColor(0, 255, 0));
  const QRect split = Main->GetStatusBoxRect(4);
  EXPECT_EQ(Pixel(image, split, 1), QColor(0, 255, 255));
  EXPECT_EQ(Pixel(image, split, split.width() - 3), QColor(0, 255, 0));
  EXPECT_EQ(Pixel(image, Main->GetStatusBoxRect(6)), QColor(192, 192, 192));
  // The active device is hatched: black lines over its grey.
  const QRect active = Main->GetStatusBoxRect(5);
  int black = 0, grey = 0;
  for (int x = active.left() + 1; x < active.right(); ++x)
    for (int y = active.top() + 1; y < active.bottom(); ++y) {
      QColor c = image.pixelColor(x, y);
      black += c == QColor(0, 0, 0);
      grey += c == QColor(128, 128, 128);
    }
  EXPECT_GT(black, 3);
  EXPECT_GT(grey, 3);

  // A real connection turns its box green.
  devices[0]->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] {
    Main->RefreshDeviceStates();
    return Pixel(panel->grab().toImage(), Main->GetStatusBoxRect(0)) == QColor(0, 128, 0);
  }));

  // The mouse over a box names its device; between boxes the panel is empty.
  const QRect third = Main->GetStatusBoxRect(2);
  QTest::mouseMove(panel, third.center());
  EXPECT_EQ(Main->StatusPanel(1)->text().toStdString(), "Dev2");
  QTest::mouseMove(panel, QPoint(third.right() + 2, third.center().y()));
  EXPECT_EQ(Main->StatusPanel(1)->text().toStdString(), "");
  QTest::mouseMove(panel, Main->GetStatusBoxRect(7).center());
  EXPECT_EQ(Main->StatusPanel(1)->text().toStdString(), "Dev7");
}

// The refresh after every key the user releases asks for the boxes again: they are drawn
// only when what they show changed.
TEST_F(MainCommandsTest, StatusBoxesAreDrawnAgainOnlyWhenTheyChange) {
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  TVCLDevice* device = AddDevice("Dev0", "FTCP;127.0.0.1;1");
  Main->RefreshDeviceStates();
  QCoreApplication::processEvents();
  TPaintCount paints(*Main->StatusBoxPanel());
  for (int i = 0; i < 3; ++i) {
    Main->RefreshDeviceStates();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(paints.Count, 0);
  // A box that changes is drawn.
  TStatusBoxes boxes = Main->StatusBoxes();
  boxes[0] = {device, false, true, false, -1};
  Main->ShowStatusBoxes(boxes);
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count > 0; }, 10000));
}

// A pane height kept from a larger screen leaves the tree most of a smaller window; the
// kept height itself is not lost.
// A box's progress moves without its device telling, so the main window looks again by
// itself while a connected device works; a device that waits for an opening's answer is
// told when it changes, and a fleet of them keeps nothing polling.
TEST_F(MainCommandsTest, TheMainWindowLooksAgainByItselfOnlyWhileABoxShowsProgress) {
  TVCLDevice* working = AddDevice("D1", "FTCP;127.0.0.1;1");
  TVCLDevice* opening = AddDevice("D2", "FTCP;127.0.0.1;2");
  Main->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->FirstActivationDone(); }, 5000));
  working->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return working->IsConnected() && !working->IsBusy(); }));
  ASSERT_TRUE(WaitUntil([&] { return !Main->RefreshDue(); }));

  // Long enough for a loaded machine to see it working.
  Driver.Script("TIME_GET", "12:00", 0, 2500, "");
  working->DevThread().NewJob(MakeDoTarget(0, WM_DEVJOB_SHOWRESULT), "TIME_GET", "Zegar okna");
  ASSERT_TRUE(WaitUntil([&] { return Main->StatusBoxes()[0].Busy; }));
  QTest::qWait(500);  // past two of the refresh's periods
  EXPECT_TRUE(Main->RefreshDue());
  ASSERT_TRUE(WaitUntil([&] { return !working->IsBusy() && !Main->RefreshDue(); }, 8000));

  Driver.Script("OPEN", "", 0, 3000, "");
  opening->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return Main->StatusBoxes()[1].Busy && !Main->StatusBoxes()[1].Connected; }));
  EXPECT_TRUE(WaitUntil([&] { return !Main->RefreshDue(); }, 1000));
  EXPECT_TRUE(opening->DevThread().IsBusy());
  ASSERT_TRUE(WaitUntil([&] { return opening->IsConnected(); }, 8000));
}

TEST_F(MainCommandsTest, TheMessagePaneTakesAtMostAThirdAndKeepsItsStoredHeight) {
  const std::string ini = Home.Path + "/Vorntek/CorvantaV3.ini";
  WriteAll(ini, "[PROG_CFG]\nWORK_DIR=" + Data +
                    "\n[MainForm]\nMemoHeight=500\nDevTreeHeight=300\nLeftPanelVisible=1\nMemoVisible=1\n");
  Main->resize(1229, 691);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->FirstActivation();
  auto* split = Main->findChild<QSplitter*>("BottomSpliter");
  ASSERT_NE(split, nullptr);
  // The stored sizes go on once the layout is done (queued).
  QApplication::processEvents();
  QApplication::processEvents();
  const int memo = split->sizes().value(1);
  EXPECT_GT(memo, 0);
  EXPECT_LE(memo, split->height() / 3 + split->handleWidth()) << split->sizes().value(0);
  ProgCfg().Save();
  EXPECT_EQ(TExtIniFile(ini).ReadInteger("MainForm", "MemoHeight", 0), 500);
}

// The status bar's panels keep their widths where the window has room and give way on a
// narrow one (a small screen, a large scale or font): never one over another or past the
// window's edge.
TEST_F(MainCommandsTest, TheStatusPanelsGiveWayOnANarrowWindow) {
  Main->resize(1000, 600);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  std::vector<QWidget*> panels{Main->StatusBoxPanel()};
  for (int i = 1; i < 4; ++i) panels.push_back(Main->StatusPanel(i));
  auto inPlace = [&](const char* Width) {
    QApplication::processEvents();
    QStatusBar* bar = Main->statusBar();
    for (size_t i = 0; i < panels.size(); ++i) {
      const QRect at(panels[i]->mapTo(bar, QPoint(0, 0)), panels[i]->size());
      EXPECT_TRUE(bar->rect().contains(at)) << Width << ": panel " << i << " at " << at.x() << "+" << at.width();
      if (i > 0) {
        const QRect before(panels[i - 1]->mapTo(bar, QPoint(0, 0)), panels[i - 1]->size());
        EXPECT_LE(before.right(), at.left()) << Width << ": panel " << i << " over panel " << i - 1;
      }
    }
  };
  inPlace("wide");
  EXPECT_EQ(Main->StatusBoxPanel()->width(), Main->StatusBoxPanel()->sizeHint().width());
  EXPECT_EQ(Main->StatusPanel(1)->width(), Main->StatusPanel(1)->sizeHint().width());
  Main->resize(Main->minimumSizeHint().width(), 600);
  ASSERT_LT(Main->width(), 600);
  inPlace("narrow");
}

TEST_F(MainCommandsTest, LayoutKeysRoundTripAndColumnClicksSort) {
  const std::string ini = Home.Path + "/Vorntek/CorvantaV3.ini";
  WriteAll(ini, "[PROG_CFG]\nWORK_DIR=" + Data +
                    "\n[MainForm]\nMemoHeight=120\nLeftWidth=240\nDevTreeHeight=200\nFileListView=50,60,70,80\n"
                    "LeftPanelVisible=1\nMemoVisible=1\n");
  // Wide enough for every status panel at its width (a narrower window narrows them).
  Main->resize(1000, 700);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  QTest::qWait(20);
  Main->FirstActivation();
  QTest::qWait(20);
  EXPECT_TRUE(Main->TreeVisibleBtn->isChecked());
  EXPECT_TRUE(Main->MemoVisBtn->isChecked());
  EXPECT_TRUE(Main->ExtMemo()->isVisible());
  QHeaderView* header = Main->FileList()->header();
  EXPECT_EQ(header->sectionSize(0), 50);
  EXPECT_EQ(header->sectionSize(3), 80);
  EXPECT_EQ(Main->StatusPanel(2)->text().toStdString(), Data);
  // The data folder shows whole (the test's one is not too long), its tip too.
  QLabel* folder = Main->StatusPanel(2);
  EXPECT_GE(folder->contentsRect().width(), folder->fontMetrics().horizontalAdvance(folder->text())) << Data;
  EXPECT_EQ(folder->toolTip(), folder->text());
  ProgCfg().Save();
  TExtIniFile saved(ini);
  EXPECT_EQ(saved.ReadInteger("MainForm", "MemoHeight", 0), 120);
  EXPECT_EQ(saved.ReadInteger("MainForm", "LeftWidth", 0), 240);
  EXPECT_EQ(saved.ReadInteger("MainForm", "DevTreeHeight", 0), 200);
  EXPECT_EQ(saved.ReadString("MainForm", "FileListView", ""), "50,60,70,80");
  EXPECT_TRUE(saved.ReadBool("MainForm", "LeftPanelVisible", false));
  EXPECT_TRUE(saved.ReadBool("MainForm", "MemoVisible", false));

  // The wrong number of widths is passed over; hidden panes are stored hidden.
  TExtIniFile wrong(ini);
  wrong.WriteString("MainForm", "FileListView", "11,12,13");
  wrong.WriteBool("MainForm", "MemoVisible", false);
  wrong.UpdateFile();
  TExtIniFile reread(ini);
  Main->LoadLayout(reread);
  EXPECT_EQ(header->sectionSize(0), 50);
  EXPECT_FALSE(Main->ExtMemo()->isVisible());
  EXPECT_FALSE(Main->MemoVisBtn->isChecked());
  QTest::mouseClick(Main->ToolBar2()->widgetForAction(Main->MemoVisBtn), Qt::LeftButton);
  EXPECT_TRUE(Main->ExtMemo()->isVisible());
  QTest::mouseClick(Main->ToolBar2()->widgetForAction(Main->TreeVisibleBtn), Qt::LeftButton);
  EXPECT_FALSE(Main->LeftPanel()->isVisible());

  // Column clicks: the same column twice descending, a third time ascending again.
  std::vector<std::pair<int, bool>> sorts;
  Main->OnFileListSort = [&](int column, bool descending) { sorts.emplace_back(column, descending); };
  for (int column : {1, 1, 1, 2}) Q_EMIT header->sectionClicked(column);
  EXPECT_EQ(sorts, (std::vector<std::pair<int, bool>>{{1, false}, {1, true}, {1, false}, {2, false}}));
  EXPECT_EQ(Main->SortColumn(), 2);
}

TEST_F(MainCommandsTest, StoredVisiblePanesComeBackAfterTheRecordingsHidThem) {
  RegisterWindowKind(TWindowKind::Viewer2, {[](QWidget*) { return new TSmartMDIChildForm; },
                                            [](TSmartMDIChildForm&, std::string&) { return false; },
                                            [](TSmartMDIChildForm&, const std::string&, int) {}});
  Main.reset();  // its settings are saved as it goes
  WriteAll(Home.Path + "/Vorntek/CorvantaV3.ini",
           "[PROG_CFG]\nWORK_DIR=" + Data + "\n[MainForm]\nLeftPanelVisible=1\nMemoVisible=1\n");
  Main = std::make_unique<TMainForm>(std::vector<std::string>{"/tmp/rec.cfg"});
  // Shown, before the event loop runs the first activation.
  Main->show();
  EXPECT_EQ(Main->MdiArea()->subWindowList().size(), 1);
  EXPECT_FALSE(Main->LeftPanel()->isVisible());
  EXPECT_FALSE(Main->ExtMemo()->isVisible());
  Main->FirstActivation();
  EXPECT_TRUE(Main->LeftPanel()->isVisible());
  EXPECT_TRUE(Main->ExtMemo()->isVisible());
  RegisterWindowKind(TWindowKind::Viewer2, {});
}

TEST_F(MainCommandsTest, WindowCommandsArrangeAndCloseTheChildren) {
  Main->resize(900, 700);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  std::vector<QMdiSubWindow*> subs;
  for (int i = 0; i < 3; ++i) {
    auto* child = new TSmartMDIChildForm;
    child->setWindowTitle(QString("W%1").arg(i));
    subs.push_back(AddMdiChild(*Main, child));
  }
  const QRect area = Main->MdiArea()->viewport()->rect();
  Main->Split2Btn->trigger();  // rows
  for (QMdiSubWindow* s : subs) EXPECT_EQ(s->width(), area.width());
  EXPECT_EQ(subs[2]->y(), 0);  // the active one first
  Main->WindowTileItem2->trigger();  // columns
  for (QMdiSubWindow* s : subs) EXPECT_EQ(s->height(), area.height());
  EXPECT_EQ(subs[2]->x(), 0);
  Q_EMIT Main->Window1->aboutToShow();
  int listed = 0;
  for (QAction* a : Main->Window1->actions()) listed += a->property("windowList").toBool() && !a->isSeparator();
  EXPECT_EQ(listed, 3);
  Main->CloseAllNoOneBtn->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Main->MdiArea()->subWindowList().size() == 1; }));
  EXPECT_EQ(Main->MdiArea()->subWindowList()[0]->windowTitle().toStdString(), "W2");
  Main->WindowMinimizeItem->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Main->MdiArea()->subWindowList().isEmpty(); }));
  // Help says in the pane that there is none.
  Main->HelpContextItem->trigger();
  EXPECT_NE(Memo().find(Tr("KEY_NO_HELP") + " (1)"), std::string::npos);
  // The about box is a modal of the dialog service.
  Dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  Main->HelpAboutItem->trigger();
  EXPECT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Kind, TScriptedDialogService::kModal);
  SaveTestImage(Main->grab().toImage(), "main-window");
}


TEST_F(MainCommandsTest, DeviceMenuIsBuiltFromTheSelectedNodesActions) {
  TVCLDevice* device = AddDevice("Dev1", "FTCP;127.0.0.1;1");
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->DevTree()->setCurrentItem(nullptr);
  Q_EMIT Main->DeviceItem->aboutToShow();
  // Nothing selected: no item at all, and no placeholder text anywhere in the menu.
  EXPECT_FALSE(Main->AtDeviceItem->menuAction()->isVisible());
  Main->UpdateActions();
  EXPECT_FALSE(Main->DeviceItem->menuAction()->isEnabled());
  for (QAction* a : Main->DeviceItem->actions())
    if (a->isVisible()) { EXPECT_EQ(a->text().indexOf("###"), -1); }
  Select(device->GetTreeNode());
  Main->UpdateActions();
  EXPECT_TRUE(Main->DeviceItem->menuAction()->isEnabled());
  for (int round = 0; round < 2; ++round) {  // opened twice: the items are not doubled
    Q_EMIT Main->DeviceItem->aboutToShow();
    // The items carry Alt keys of their own (a marker before one letter).
    EXPECT_EQ(Main->AtDeviceItem->title().remove('&').toStdString(), "@ " + device->DeviceNode().GetCaption());
    EXPECT_EQ(Main->AtDeviceItem->actions().size(), static_cast<int>(device->DeviceNode().Actions.Count()));
    EXPECT_TRUE(Main->AtDeviceItem->menuAction()->isVisible());
    EXPECT_EQ(Main->AtDeviceItem->isEnabled(), !Main->AtDeviceItem->isEmpty());
    std::vector<std::string> subs;
    for (QAction* a : Main->DeviceItem->actions())
      if (a->menu() && a->menu() != Main->AtDeviceItem) subs.push_back(a->text().remove('&').toStdString());
    ASSERT_EQ(subs.size(), device->JobNodes().Count());
    for (size_t i = 0; i < subs.size(); ++i) EXPECT_EQ(subs[i], device->JobNodes().GetItem(i)->GetCaption());
  }
}

}  // namespace

namespace {
// A text of the shipped language file of the program for a language.
std::string ShippedText(const std::string& Language, const std::string& Group, const std::string& Key) {
  for (const auto& e : fs::directory_iterator(std::string(CORVANTA_BIN_DIR) + "/LANG")) {
    if (e.path().filename().string().rfind("CorvantaV3_", 0) != 0) continue;
    auto cfg = NewNode<TXLangCfg>();
    cfg->LoadFromFile(e.path().string());
    if (cfg->Language != Language) continue;
    const TXLangGroup* g = cfg->Find(Group);
    const TXLangItem* item = g ? g->FindItem(Key) : nullptr;
    return item ? item->Text : "(no " + Group + "\\" + Key + ")";
  }
  return "(no file of " + Language + ")";
}
}  // namespace

// The languages the installation ships: the menu offers them, a choice retranslates
// the main window and every open window, and Qt's own buttons follow; and back again.
TEST_F(MainCommandsTest, TheShippedLanguagesSwitchBothWaysInEveryWindowAndInQtsOwnButtons) {
  InitEvDefinitionForm();
  if (!FindParser("COMTRADE")) InitRecordingSubsystem();
  AddDataFileParsersLanguageGroup();
  TMainForm& m = *Main;
  m.show();
  m.FirstActivation();
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("Polski");
  auto* child = new TEvDefinitionForm;
  AddMdiChild(m, child);
  ASSERT_TRUE(WaitUntil([&] { return child->windowTitle().startsWith("Definicja zdarzeń"); }));
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  auto text = [&](QDialogButtonBox::StandardButton b) { return box.button(b)->text().toStdString(); };

  auto choose = [&](const std::string& Language) {
    Q_EMIT m.FileItem->aboutToShow();
    ASSERT_TRUE(m.SelectLanguageItem->isEnabled());
    QAction* entry = nullptr;
    for (QAction* a : m.SelectLanguageItem->actions())
      if (a->text().remove('&').toStdString() == Language) entry = a;
    ASSERT_NE(entry, nullptr) << Language;
    entry->trigger();
  };
  struct TCase {
    const char* Language;
    const char *Yes, *Cancel, *December;
  } cases[] = {{"English", "&Yes", "Cancel", "December"},
               {"Polski", "&Tak", "Anuluj", "grudzień"},
               {"English", "&Yes", "Cancel", "December"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Language);
    choose(c.Language);
    EXPECT_EQ(LanguageList().ActivLanguge(), c.Language);
    EXPECT_EQ(m.FileItem->title().toStdString(), ShippedText(c.Language, "MainUnit", "TXT_FileItem"));
    EXPECT_EQ(m.AddFolderItem->text().toStdString(), ShippedText(c.Language, "MainUnit", "TXT_AddFolderItem"));
    const std::string caption = ShippedText(c.Language, "EventsDefUnit", "TXT_Caption");
    EXPECT_TRUE(WaitUntil([&] { return child->windowTitle().toStdString().rfind(caption, 0) == 0; }))
        << child->windowTitle().toStdString() << " / " << caption;
    const std::string column = ShippedText(c.Language, "EventsDefUnit", "TXT_Opis");
    EXPECT_TRUE(WaitUntil([&] { return child->EvDefList->headerItem()->text(3).toStdString() == column; })) << column;
    EXPECT_EQ(text(QDialogButtonBox::Yes), c.Yes);
    EXPECT_EQ(text(QDialogButtonBox::Cancel), c.Cancel);
    QDialogButtonBox later(QDialogButtonBox::Cancel);
    EXPECT_EQ(later.button(QDialogButtonBox::Cancel)->text().toStdString(), c.Cancel);
    // The open dialog's "all files" entry speaks the language too.
    Dialogs.AnswerOpen({});
    m.OpenFileAct->trigger();
    ASSERT_FALSE(Dialogs.Calls().empty());
    EXPECT_EQ(Dialogs.Calls().back().Text.rfind(ShippedText(c.Language, "MainUnit", "TXT_PlikWszyst") + "|*.*", 0), 0u)
        << Dialogs.Calls().back().Text;
    // It starts at the recordings (COMTRADE, the entry after all files), not at all files.
    EXPECT_EQ(Dialogs.Calls().back().FilterIndex, 2);
    EXPECT_EQ(Dialogs.Calls().back().Text.find("|" + ShippedText(c.Language, "DateFileParserUnit", "KEY_COMTRADE_DESC")),
              Dialogs.Calls().back().Text.find("|*.*") + 4)
        << Dialogs.Calls().back().Text;
    // And so do the formats' descriptions ("Plik comtrade" is "COMTRADE file").
    for (const char* key : {"KEY_COMTRADE_DESC", "KEY_PLX1_DESC", "KEY_TRVKI_DESC"})
      EXPECT_NE(Dialogs.Calls().back().Text.find("|" + ShippedText(c.Language, "DateFileParserUnit", key) + "|"),
                std::string::npos)
          << Dialogs.Calls().back().Text;
    // The clock dialog's calendar names its months in the language.
    TSetTimeForm clock;
    clock.MonthCalendar->setSelectedDate(QDate(2026, 12, 13));
    clock.MonthCalendar->setCurrentPage(2026, 12);
    auto* month = clock.MonthCalendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toStdString(), c.December);
  }
  EXPECT_NE(ShippedText("English", "MainUnit", "TXT_FileItem"), ShippedText("Polski", "MainUnit", "TXT_FileItem"));
  LanguageList().FSetActivLanguge("Polski");
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
  SetQtLanguage("");
}

// A box before the stored language is read (first start) has Qt's buttons in the
// built-in language, not in Qt's English.
TEST_F(MainCommandsTest, BoxesBeforeTheFirstActivationSpeakTheBuiltInLanguage) {
  Main.reset();
  SetQtLanguage("");
  Main = std::make_unique<TMainForm>(std::vector<std::string>{});
  EXPECT_EQ(QtLanguage(), "pl");
  QMessageBox box;
  EXPECT_EQ(box.addButton(QMessageBox::No)->text().remove('&').toStdString(), "Nie");
  SetQtLanguage("");
}

// Every item of every main menu (sub-menus, the device's items and the window list
// included) has its own Alt key, in Polish and in English.
TEST_F(MainCommandsTest, EveryItemOfEveryMainMenuHasItsOwnAltKeyInBothLanguages) {
  TVCLDevice* device = AddDevice("Dev1", "FTCP;127.0.0.1;1");
  TMainForm& m = *Main;
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  Select(device->GetTreeNode());
  AddMdiChild(m, new TRecordingChild);
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  std::function<void(const QList<QAction*>&, const std::string&)> walk;
  int items = 0;
  walk = [&](const QList<QAction*>& Actions, const std::string& Where) {
    std::map<QKeySequence, std::string> keys;
    for (QAction* a : Actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      ++items;
      const std::string text = a->text().toStdString();
      const QKeySequence key = QKeySequence::mnemonic(a->text());
      EXPECT_FALSE(key.isEmpty()) << Where << " > " << text;
      if (!key.isEmpty()) {
        auto [at, added] = keys.emplace(key, text);
        EXPECT_TRUE(added) << Where << " > " << text << " has the key of " << at->second;
      }
      if (QMenu* sub = a->menu()) {
        Q_EMIT sub->aboutToShow();
        walk(sub->actions(), Where + " > " + text);
      }
    }
  };
  for (const std::string language : {"Polski", "English"}) {
    SCOPED_TRACE(language);
    Q_EMIT m.FileItem->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : m.SelectLanguageItem->actions())
      if (a->text().remove('&').toStdString() == language) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_EQ(LanguageList().ActivLanguge(), language);
    items = 0;
    walk(m.menuBar()->actions(), "menu bar");
    EXPECT_GT(items, 30);
  }
  LanguageList().FSetActivLanguge("Polski");
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
  SetQtLanguage("");
}

TEST_F(MainCommandsTest, F1OpensTheGuideAtTheTopicOfTheActiveWindowInTheChosenLanguage) {
  SetHelpFolder(std::string(CORVANTA_SHARED_DATA) + "/../help");
  // The built-in language and no guide again for the tests after this one, however it ends.
  struct TRestore {
    ~TRestore() {
      if (THelpWindow* w = OpenHelpWindow()) w->close();
      SetHelpFolder("");
      LanguageList().FSetActivLanguge("Polski");
      LanguageList().InitLanguages(ProgramFileName());
      LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
    }
  } restore;
  InitViewerLaunch();
  AddDevice("D1", "FTCP;127.0.0.1;1");
  TMainForm& m = *Main;
  m.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.FirstActivationDone(); }, 5000));
  m.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
  // The page shown, as "<language>/<page>#<anchor>"; empty without a guide window.
  auto shown = [&]() -> std::string {
    THelpWindow* w = OpenHelpWindow();
    if (!w || !w->isVisible()) return "";
    const QUrl url = w->Browser()->source();
    const fs::path page = url.toLocalFile().toStdString();
    return page.parent_path().filename().string() + "/" + page.filename().string() + "#" + url.fragment().toStdString();
  };
  auto pressF1 = [&](QWidget* Where) {
    if (THelpWindow* w = OpenHelpWindow()) w->close();
    QApplication::processEvents();
    Where->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Where->window()));
    QTest::keyClick(Where, Qt::Key_F1);
    return shown();
  };
  // No window inside: the main window's topic.
  EXPECT_EQ(pressF1(m.DevTree()), "pl/main.html#window");
  EXPECT_FALSE(OpenHelpWindow()->Browser()->toPlainText().isEmpty());
  EXPECT_EQ(OpenHelpWindow()->windowTitle().toStdString(), "Okno główne - Corvanta");
  // A recording in the viewer: the viewer's topic, and from its chart the chart's.
  ASSERT_TRUE(m.OpenRecording(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg", -1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.MdiArea()->activeSubWindow() != nullptr; }, 5000));
  QMdiSubWindow* viewer = m.MdiArea()->activeSubWindow();
  viewer->widget()->setFocus();
  EXPECT_EQ(pressF1(viewer->widget()), "pl/recordings.html#viewer");
  QWidget* chart = nullptr;
  for (QWidget* w : viewer->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus && std::string(w->metaObject()->className()).find("Chart") != std::string::npos) chart = w;
  if (chart) {
    chart->setFocus();
    const std::string page = pressF1(chart);
    EXPECT_TRUE(page == "pl/recordings.html#chart" || page == "pl/recordings.html#viewer") << page;
  }
  // The settings dialog: its Help button and F1 show its topic.
  std::string fromDialog, fromButton;
  Dialogs.AnswerModal([&](QDialog& d) {
    fromDialog = pressF1(&d);
    OpenHelpWindow()->close();
    static_cast<TUstProgDlg&>(d).HelpBtn->click();
    fromButton = shown();
    d.reject();
  });
  m.FileSettingsItem->trigger();
  EXPECT_EQ(fromDialog, "pl/main.html#settings");
  EXPECT_EQ(fromButton, "pl/main.html#settings");
  // Every dialog shown modally has F1 for its own topic: the add-device dialog's.
  Select(Node("D1"));
  Dialogs.AnswerModal([&](QDialog& d) {
    fromDialog = pressF1(&d);
    d.reject();
  });
  m.DevAddAct->trigger();
  EXPECT_EQ(fromDialog, "pl/devices.html#add");
  // "Help" > "Help": the contents.
  m.Pomoc1->trigger();
  EXPECT_EQ(shown(), "pl/index.html#");

  // Under the English dictionary the English guide.
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("English");
  m.MdiArea()->setActiveSubWindow(viewer);
  EXPECT_EQ(pressF1(viewer->widget()), "en/recordings.html#viewer");
  EXPECT_EQ(OpenHelpWindow()->windowTitle().toStdString(), "Recordings - Corvanta");
  m.Pomoc1->trigger();
  EXPECT_EQ(shown(), "en/index.html#");
}

TEST_F(MainCommandsTest, AResultTheUserAskedForShowsThePaneHiddenAtTheFirstStart) {
  TVCLDevice* device = AddDevice("D1", "FTCP;127.0.0.1;1");
  Main->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(Main->ExtMemo()->isHidden());
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && !device->DevThread().IsBusy(); }));
  EXPECT_TRUE(Main->ExtMemo()->isHidden());
  // A job of the device's own (a window's, or the scan's) leaves the pane as it is.
  Driver.Script("TIME_GET", "12:00", 0, 0, "");
  device->DevThread().NewJob(MakeDoTarget(0, WM_DEVJOB_SHOWRESULT), "TIME_GET", "Zegar okna");
  ASSERT_TRUE(WaitUntil([&] { return Driver.Count("TIME_GET") == 1; }));
  QTest::qWait(50);
  EXPECT_TRUE(Main->ExtMemo()->isHidden());
  // "Odczytaj czas" of the tree: the time read shows in the pane, which shows itself.
  device->DevThread().NewJob(MakeDoTarget(device->GetWnd(), WM_DEVJOB_SHOWRESULT), "TIME_GET",
                             "Odczytaj czas");
  ASSERT_TRUE(WaitUntil([&] { return Memo().find("D1: Odczytaj czas: 12:00") != std::string::npos; })) << Memo();
  EXPECT_FALSE(Main->ExtMemo()->isHidden());
  EXPECT_TRUE(Main->MemoVisBtn->isChecked());
}
