// Devices of every family set up from the program's own dialogs and windows, through the
// device host, the real drivers and their modules, and the simulator program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <set>
#include <filesystem>

#include "AddDev.h"
#include "DeviceTestSupport.h"
#include "DevsimProcess.h"
#include "CoolBar.h"
#include "DevTreeView.h"
#include "EditConnParam.h"
#include "ExtIniFile.h"
#include "GuiImages.h"
#include "Language.h"
#include "QtLanguage.h"
#include "XmlNode.h"
#include "Main.h"
#include "ModulePath.h"
#include "MainTree.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "StatusFrame.h"
#include "TreeActActions.h"
#include "XCfgBox.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

#if defined(DEVSIM_FILE) && defined(TRVK_DRIVER_FILE)

namespace {

// The four driver libraries beside each other in a folder of their own.
void LinkDrivers(const std::string& Folder) {
  fs::create_directories(Folder);
  for (const char* file : {MRLN_DRIVER_FILE, TRVK_DRIVER_FILE, OP_DRIVER_FILE, PLX_DRIVER_FILE})
    fs::create_symlink(file, Folder + "/" + fs::path(file).filename().string());
}

class DeviceFamiliesTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    UseMrlnDriver();  // the recordings devsim serves
    LinkDrivers(FData.Path + "/families");
    DevDllList().LoadFromDir(FData.Path + "/families");  // in place of the test's own drivers
    InitEditConnParam();
    ActionDialogs() = DefaultActionDialogs();
  }
  std::string PaneText() { return Pane.Text(); }
  static TDevActionEditConnect& ConnAction(TVCLDevice& Device) {
    return *Device.JobNodes().GetItem(0)->Actions.FindByClass<TDevActionEditConnect>();
  }
  // The settings-box edit of the selected module's parameter of that setting type.
  static QLineEdit* ParamEdit(TEditConnParamForm& F, TXCfgType Type) {
    TSettGroup* group = F.Modules().Item(size_t(F.CmmTypeBox->currentIndex())).GetCfgParams();
    for (size_t i = 0; group && i < group->ChildCount(); ++i)
      if (group->IsItem(i) && group->FGetSettItem(i)->FGetSettType() == Type)
        return dynamic_cast<QLineEdit*>(F.CfgBox->ControlOf(group->FGetSettItem(i)));
    return nullptr;
  }
  std::string IniConnStr(const std::string& Name) {
    return TExtIniFile(Root + Name + "/CorvantaV3.ini").ReadString("Device", "DEV_STR", "");
  }

  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
};

TEST_F(DeviceFamiliesTest, TheConnectionDialogKeepsTheCardPortAndRefusesAPortItCannotHold) {
  const std::string conn = "OTCP;127.0.0.1;15311;FTP=50991";
  TVCLDevice* device = MakeDevice("Tv2", "Trvk", conn);
  ASSERT_TRUE(device->DevThread().IsBound()) << PaneText();

  struct Step {
    std::string Typed;     // into the port field; empty: nothing typed
    bool OkEnabled;
    std::string Stored;    // the connection afterwards
  };
  const Step steps[] = {
      {"", true, conn},                                             // OK alone keeps every field
      {"15312", true, "OTCP;127.0.0.1;15312;FTP=50991"},            // the port changes, the card's stays
      {"15311;FTP=50991", false, "OTCP;127.0.0.1;15312;FTP=50991"}, // refused: OK waits, nothing changes
  };
  for (const Step& s : steps) {
    bool enabled = false;
    std::string reason;
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& f = dynamic_cast<TEditConnParamForm&>(d);
      d.show();
      f.FormActivate();
      EXPECT_EQ(f.CmmTypeBox->currentText().toStdString(), "Port TCP (protokół ORX)");
      QLineEdit* port = ParamEdit(f, xmINT);
      ASSERT_NE(port, nullptr);
      if (!s.Typed.empty()) {
        port->selectAll();
        QTest::keyClicks(port, QString::fromStdString(s.Typed));
        QTest::keyClick(port, Qt::Key_Return);  // the entry is finished
      }
      enabled = f.OkBtn->isEnabled();
      reason = f.ErrorLabel->isVisible() ? f.ErrorLabel->text().toStdString() : "";
      if (!enabled) SaveTestImage(f.grab().toImage(), "families_connparam_refused");
      QTest::mouseClick(enabled ? f.OkBtn : f.CancelBtn, Qt::LeftButton);
    });
    ConnAction(*device).Execute(nullptr);
    EXPECT_EQ(enabled, s.OkEnabled) << s.Typed;
    EXPECT_EQ(reason.empty(), s.OkEnabled) << s.Typed << ": " << reason;
    if (!s.OkEnabled) { EXPECT_NE(reason.find("Port TCP"), std::string::npos) << reason; }
    EXPECT_EQ(device->Description().ConnStr, s.Stored) << s.Typed;
    EXPECT_EQ(IniConnStr("Tv2"), s.Stored) << s.Typed;
  }
  EXPECT_TRUE(Dialogs.Done());
}

// The card's FTP port is a field of its own for the families that reach a card or their
// firmware by FTP; a refused entry is named by its caption.
TEST_F(DeviceFamiliesTest, TheCardPortIsAFieldOfTheConnectionDialog) {
  struct Case {
    const char* Name;
    const char* Type;
    bool HasField;
  };
  const Case cases[] = {{"Tv2", "Trvk", true}, {"Ev3", "TrvkEV", true}, {"Mr1", "Mrln", true}, {"Op1", "TrvkOP", false}};
  for (const Case& c : cases) {
    TVCLDevice* device = MakeDevice(c.Name, c.Type, "OTCP;127.0.0.1;15311");
    ASSERT_TRUE(device->DevThread().IsBound()) << c.Type << PaneText();
    std::vector<std::string> captions;
    std::string reason;
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& f = dynamic_cast<TEditConnParamForm&>(d);
      d.show();
      f.FormActivate();
      TSettGroup* group = f.Modules().Item(size_t(f.CmmTypeBox->currentIndex())).GetCfgParams();
      QLineEdit* ftp = nullptr;
      for (size_t i = 0; group && i < group->ChildCount(); ++i) {
        if (!group->IsItem(i)) continue;
        captions.push_back(group->FGetSettItem(i)->FGetDescr());
        if (captions.back() == "Port FTP") ftp = dynamic_cast<QLineEdit*>(f.CfgBox->ControlOf(group->FGetSettItem(i)));
      }
      if (!ftp) return f.CancelBtn->click();
      ftp->selectAll();
      QTest::keyClicks(ftp, "4x");
      QTest::keyClick(ftp, Qt::Key_Return);
      reason = f.ErrorLabel->text().toStdString();
      EXPECT_FALSE(f.OkBtn->isEnabled());
      QTest::keyClick(ftp, Qt::Key_Backspace);
      QTest::keyClicks(ftp, "0317");
      QTest::keyClick(ftp, Qt::Key_Return);
      EXPECT_TRUE(f.OkBtn->isEnabled());
      f.OkBtn->click();
    });
    ConnAction(*device).Execute(nullptr);
    if (!c.HasField) {
      EXPECT_EQ(captions, (std::vector<std::string>{"IP", "Port TCP"})) << c.Type;
      EXPECT_EQ(device->Description().ConnStr, "OTCP;127.0.0.1;15311") << c.Type;
      continue;
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"IP", "Port TCP", "Port FTP"})) << c.Type;
    EXPECT_NE(reason.find("Port FTP"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("CMM_DESCR"), std::string::npos) << reason;  // no node path
    EXPECT_EQ(reason.find("GROUP"), std::string::npos) << reason;
    EXPECT_EQ(device->Description().ConnStr, "OTCP;127.0.0.1;15311;FTP=40317") << c.Type;
    EXPECT_EQ(IniConnStr(c.Name), "OTCP;127.0.0.1;15311;FTP=40317") << c.Type;
  }
  EXPECT_TRUE(Dialogs.Done());
}

// A card port that does not answer fails every scan of an online recorder: the pane says
// so once, not at every poll.
TEST_F(DeviceFamiliesTest, AnUnreachableCardPortIsSaidOnceWhileTheDeviceIsPolled) {
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", FData.Path + "/sets"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("Tv2", "Trvk", "OTCP;127.0.0.1;" + std::to_string(devsim.Port) + ";FTP=1");
  ASSERT_TRUE(device->DevThread().IsBound()) << PaneText();
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 20000)) << PaneText();
  for (int poll = 0; poll < 3; ++poll) {
    device->StatusTimer().OnTimer();
    ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }, 20000));
  }
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("FTP") >= 1; }, 5000)) << PaneText();
  QTest::qWait(100);  // replies still posted
  EXPECT_EQ(Pane.CountContaining("FTP"), 1) << PaneText();
}

TEST_F(DeviceFamiliesTest, TickingOnLineInTheConnectionDialogConnectsAtOnceWithOneLine) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
  ASSERT_FALSE(device->GetOnLine());
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& f = dynamic_cast<TEditConnParamForm&>(d);
    EXPECT_FALSE(f.OnLineBox->isChecked());
    f.OnLineBox->click();
    f.OkBtn->click();
  });
  ConnAction(*device).Execute(nullptr);
  EXPECT_TRUE(device->Description().OnLine);
  EXPECT_TRUE(device->GetOnLine());
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000)) << PaneText();
  const std::string opened = "[OTCP;127.0.0.1;" + std::to_string(devsim.Port) + "]:";  // the OPEN job's caption ends so
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining(opened) == 1; })) << PaneText();
  // Polled on: still connected, and still one line.
  device->StatusTimer().OnTimer();
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }, 10000));
  EXPECT_EQ(Pane.CountContaining(opened), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();

  // Cleared again: the device is let go and not reconnected.
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& f = dynamic_cast<TEditConnParamForm&>(d);
    EXPECT_TRUE(f.OnLineBox->isChecked());
    f.OnLineBox->click();
    f.OkBtn->click();
  });
  device->Disconnect();
  ASSERT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 10000));
  ConnAction(*device).Execute(nullptr);
  EXPECT_FALSE(device->GetOnLine());
  device->StatusTimer().OnTimer();
  EXPECT_FALSE(WaitUntil([&] { return device->IsConnected(); }, 300));
  EXPECT_TRUE(Dialogs.Done());
}

// The real main window on a 1600 px screen with a device of each family showing its
// status strip: the strips share the width, the window stays inside the screen and every
// button of the main tool bar stays visible.
class FamiliesMainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitDeviceUnits();
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitStatusFrame();
    Data = Home.Path + "/data";
    fs::create_directories(Home.Path + "/Vorntek");
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + Data + "\n");
    LinkDrivers(Home.Path + "/drivers");
  }
  void TearDown() override { DevDllList().Clear(); }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  std::string Data;
};

TEST_F(FamiliesMainWindowTest, FourStatusStripsShareTheWidthAndEveryToolButtonStaysVisible) {
  const std::pair<const char*, const char*> devices[] = {
      {"Mr1", "Mrln"}, {"Tv2", "Trvk"}, {"Op1", "TrvkOP"}, {"Rel1", "Plx1"}};
  for (const auto& [name, type] : devices)
    WriteFolderIni(Data + "/" + name, "DEVICE", {{"Device.DEV_TYPE", type}});
  TMainForm main({});
  DevDllList().LoadFromDir(Home.Path + "/drivers");
  main.FirstActivation();
  main.show();
  main.resize(1600, 1000);
  int strips = 0;
  for (const auto& [name, type] : devices) {
    TVCLDevice* device = DeviceList().FindByName(name);
    ASSERT_NE(device, nullptr) << name;
    ASSERT_TRUE(device->DevThread().IsBound()) << name << " " << type;
    device->ShowStatusFrame(true);
    ASSERT_NE(FindStatusFrame(*device), nullptr) << name;
    strips += FindStatusFrame(*device)->width();
  }
  ASSERT_GT(strips + main.ToolBar2()->sizeHint().width(), 1600) << "the strips would not fit in one row";
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.width() <= 1600; }, 2000)) << main.width();
  QTest::qWait(50);  // the rows settle
  EXPECT_LE(main.minimumSizeHint().width(), 1600);
  EXPECT_LE(main.minimumWidth(), 1600);
  EXPECT_EQ(main.width(), 1600);
  SaveTestImage(main.grab().toImage(), "families_main_window");

  // Every button of the main tool bar is shown in it, none in its overflow menu.
  QToolBar* bar = main.ToolBar2();
  for (QAction* a : bar->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    QWidget* w = bar->widgetForAction(a);
    ASSERT_NE(w, nullptr) << a->objectName().toStdString();
    EXPECT_TRUE(w->isVisible()) << a->objectName().toStdString();
    EXPECT_TRUE(bar->rect().contains(w->geometry())) << a->objectName().toStdString();
  }
  if (auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button")) { EXPECT_FALSE(more->isVisible()); }
  // Each strip lies inside the band row, which lies inside the window.
  const QRect bands = main.StatusFrameBar()->rect();
  EXPECT_LE(main.StatusFrameBar()->width(), 1600);
  for (const auto& [name, type] : devices) {
    TStatusFrame* frame = FindStatusFrame(*DeviceList().FindByName(name));
    EXPECT_TRUE(frame->isVisible()) << name;
    const QRect r(frame->mapTo(main.StatusFrameBar(), QPoint(0, 0)), QSize(std::min(frame->width(), 1600), frame->height()));
    EXPECT_TRUE(bands.contains(r.topLeft())) << name;
    EXPECT_LE(r.left() + frame->DeviceInfoBox->geometry().right(), bands.right()) << name;
  }
}

// Texts of the shipped files: the Polish ones that have another English text, and the
// English ones that have another Polish text, over the program and every driver.
struct TShippedTexts {
  std::set<std::string> OnlyPolish, OnlyEnglish;
  TShippedTexts() {
    std::map<std::string, std::map<std::string, std::string>> polish, english;  // module\group\key -> text
    for (const auto& e : fs::directory_iterator(std::string(CORVANTA_BIN_DIR) + "/LANG")) {
      const std::string name = e.path().filename().string();
      const std::string module = name.substr(0, name.find('_'));
      auto cfg = NewNode<TXLangCfg>();
      cfg->LoadFromFile(e.path().string());
      auto& target = cfg->Language == "English" ? english : polish;
      for (size_t g = 0; g < cfg->ChildCount(); ++g)
        for (size_t i = 0; i < cfg->GetItem(g)->ChildCount(); ++i) {
          const TXLangItem* item = cfg->GetItem(g)->GetItem(i);
          target[module][cfg->GetItem(g)->XName() + "\\" + item->XName()] = item->Text;
        }
    }
    std::set<std::string> allPolish, allEnglish;
    for (auto& [m, items] : polish) for (auto& [k, t] : items) allPolish.insert(t);
    for (auto& [m, items] : english) for (auto& [k, t] : items) allEnglish.insert(t);
    for (auto& [m, items] : polish)
      for (auto& [k, t] : items) {
        const std::string en = english[m].count(k) ? english[m][k] : t;
        if (en != t && !allEnglish.count(t)) OnlyPolish.insert(t);
        if (en != t && !allPolish.count(en)) OnlyEnglish.insert(en);
      }
  }
};

// What the tree, the device menus and the status strips of a device show.
std::vector<std::string> ShownTexts(TMainForm& Main, TVCLDevice& Device) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < Device.JobNodes().Count(); ++i) {
    TJobNode* node = Device.JobNodes().GetItem(i);
    if (QTreeWidgetItem* item = node->GetTreeNode() ? Main.DevTree()->ItemOf(node->GetTreeNode()) : nullptr)
      texts.push_back(item->text(0).toStdString());
    for (size_t a = 0; a < node->Actions.Count(); ++a) texts.push_back(node->Actions.GetItem(a)->GetCaption());
  }
  if (TStatusFrame* frame = FindStatusFrame(Device))
    for (const auto& item : frame->Items) texts.push_back(item->Caption->text().toStdString());
  return texts;
}

// The language chosen in the File menu reaches the tree's service groups and commands and
// the status strips of every device family at once, both ways, and the shipped files hold
// every text they show.
TEST_F(FamiliesMainWindowTest, EveryFamilysTreeMenusAndStripsFollowTheLanguageBothWays) {
  InitLanguageUnit();  // language files are read through their node classes
  const std::pair<const char*, const char*> devices[] = {
      {"Mr1", "Mrln"}, {"Tv2", "Trvk"}, {"Ev3", "TrvkEV"}, {"Op1", "TrvkOP"}, {"Rel1", "Plx1"}, {"Det1", "Qndr"}};
  for (const auto& [name, type] : devices)
    WriteFolderIni(Data + "/" + name, "DEVICE", {{"Device.DEV_TYPE", type}});
  fs::create_directory_symlink(std::string(CORVANTA_BIN_DIR) + "/LANG", Home.Path + "/drivers/LANG");
  TMainForm main({});
  DevDllList().LoadFromDir(Home.Path + "/drivers");
  main.FirstActivation();
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  main.show();
  for (const auto& [name, type] : devices) {
    TVCLDevice* device = DeviceList().FindByName(name);
    ASSERT_NE(device, nullptr) << name;
    ASSERT_TRUE(device->DevThread().IsBound()) << name;
    device->ShowStatusFrame(true);
  }
  const TShippedTexts shipped;
  ASSERT_FALSE(shipped.OnlyPolish.empty());
  auto choose = [&](const std::string& Language) {
    Q_EMIT main.FileItem->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : main.SelectLanguageItem->actions())
      if (a->text().remove('&').toStdString() == Language) entry = a;
    ASSERT_NE(entry, nullptr) << Language;
    entry->trigger();
    QApplication::processEvents();
  };
  for (const std::string language : {"English", "Polski", "English", "Polski"}) {
    SCOPED_TRACE(language);
    choose(language);
    const std::set<std::string>& foreign = language == "English" ? shipped.OnlyPolish : shipped.OnlyEnglish;
    for (const auto& [name, type] : devices) {
      TVCLDevice* device = DeviceList().FindByName(name);
      const std::vector<std::string> texts = ShownTexts(main, *device);
      EXPECT_GT(texts.size(), 3u) << type;
      for (const std::string& t : texts) EXPECT_FALSE(foreign.count(t)) << type << ": \"" << t << "\" in " << language;
    }
    // The add-device dialog's type descriptions come from the drivers in the same language.
    const std::set<std::string>& own = language == "English" ? shipped.OnlyEnglish : shipped.OnlyPolish;
    TAddDevForm add(DevDllList(), Data + "/", {});
    add.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&add));
    ASSERT_GE(add.DevListView->topLevelItemCount(), 6);
    const QHeaderView* header = add.DevListView->header();
    for (int i = 0; i < add.DevListView->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = add.DevListView->topLevelItem(i);
      const std::string descr = row->text(2).toStdString();
      EXPECT_TRUE(own.count(descr)) << row->text(1).toStdString() << ": \"" << descr << "\" in " << language;
      // Shown whole: the column holds the text and ends inside the list.
      EXPECT_GE(header->sectionSize(2), add.DevListView->fontMetrics().horizontalAdvance(row->text(2))) << descr;
    }
    EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), add.DevListView->viewport()->width());
    add.close();
    if (language == "English") SaveTestImage(main.grab().toImage(), "families_english");
  }
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
  SetQtLanguage("");
}

}  // namespace

#endif
