#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeWidget>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "Cp1250.h"
#include "CoolBar.h"
#include "CorvantaApplication.h"
#include "ComtradeFiles.h"
#include "DevTreeView.h"
#include "DroppedFiles.h"
#include "FileFormats.h"
#include "GuiImages.h"
#include "Language.h"
#include "Main.h"
#include "MessageBoxAnswers.h"
#include "MainTree.h"
#include "PaneText.h"
#include "ProgramIcon.h"
#include "ProgCfg.h"
#include "Registry.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "WindowKinds.h"
#include "XCfgCpxBox.h"
#include "XCfgEditForm.h"
#include "XObject.h"
#include "SettingsTools.h"
#include "TestFiles.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// A viewer for the tests: remembers the file it was asked to show.
class TTestViewer : public TSmartMDIChildForm {
public:
  std::string FileName;
  int ParserIndex = -2;
};

void RegisterTestViewer(TWindowKind Kind) {
  RegisterWindowKind(Kind, {[](QWidget*) { return new TTestViewer; },
                            [](TSmartMDIChildForm& w, std::string& name) {
                              auto* v = dynamic_cast<TTestViewer*>(&w);
                              if (v) name = v->FileName;
                              return v != nullptr;
                            },
                            [](TSmartMDIChildForm& w, const std::string& name, int parser) {
                              auto& v = dynamic_cast<TTestViewer&>(w);
                              v.FileName = name;
                              v.ParserIndex = parser;
                              v.setWindowTitle(QString::fromStdString(name));
                            }});
}

// The program's own configuration folder and a data folder, with the texts of the
// units the main window uses.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    // Each test registers the window kinds it uses, whatever tests ran before it.
    ForgetWindowKinds();
    Data = Home.Path + "/data";
    fs::create_directories(Home.Path + "/Vorntek");
  }
  void TearDown() override { ForgetWindowKinds(); }
  static void ForgetWindowKinds() {
    for (TWindowKind k : {TWindowKind::Viewer1, TWindowKind::Viewer2, TWindowKind::CfgEditor,
                          TWindowKind::EvDefinitions, TWindowKind::Events})
      RegisterWindowKind(k, {});
  }
  void WriteSettings(const std::string& extra = "") {
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + Data + "\n" + extra);
  }
  std::string MemoText(TMainForm& main) { return main.ExtMemo()->toPlainText().toStdString(); }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  std::string Data;
};

std::vector<std::string> ViewLines(const TDevTreeView& view) {
  std::vector<std::string> lines;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    // Folders and devices only: the job nodes under a device are not the tree from disk.
    if (!IsDiskNode(view.NodeOf(item))) return;
    lines.push_back(std::string(2 * depth, ' ') + item->text(0).toStdString() + (item->isExpanded() ? " +" : ""));
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < view.topLevelItemCount(); ++i) walk(view.topLevelItem(i), 0);
  return lines;
}

TEST_F(MainFormTest, StartsWithItsSettingsAndBuildsTheTreeTwice) {
  MakeDataFolder(Data);
  WriteSettings(
      "[DEV_1]\nDEV_ID=Imported\nDEV_TYPE=MRLN\nDEV_STR=TCP;127.0.0.1\nON_LINE=1\n"
      "[DEV_3]\nDEV_ID=Skipped\n");
  std::vector<std::string> expected = DataFolderTree();
  expected.insert(expected.begin(), "Imported (MRLN)");
  {
    TMainForm main({});
    EXPECT_EQ(main.windowTitle().toStdString(), "CorvantaV3");
    EXPECT_EQ(main.LogFileName(), Home.Path + "/Vorntek/CorvantaV3.log");
    main.FirstActivation();
    EXPECT_TRUE(main.FirstActivationDone());
    EXPECT_EQ(TreeLines(main.Tree()), expected);
    EXPECT_EQ(ViewLines(*main.DevTree()), expected);
    EXPECT_FALSE(fs::exists(Data + "/Skipped"));
    EXPECT_FALSE(ProgCfg().LoadDevListFromIni);
    EXPECT_EQ(DeviceList().Count(), 8u);

    main.resize(700, 500);
    main.show();
    QTest::qWait(50);
    main.DevTree()->RefreshImages();
    main.grab().save(QString::fromStdString(Home.Path + "/main.png"));
    const char* keep = std::getenv("CORVANTA_KEEP_PNG");
    if (keep) main.grab().save(keep);
  }
  EXPECT_EQ(DeviceList().Count(), 0u);
  TExtIniFile saved(Home.Path + "/Vorntek/CorvantaV3.ini");
  EXPECT_EQ(saved.ReadString("PROG_CFG", "LoadDevListFromIni", ""), "0");
  EXPECT_TRUE(saved.SectionExists("DEV_3"));  // the old sections stay as they are

  // A second start: the same tree, the imported device now from its folder.
  InitProgCfg();
  TMainForm again({});
  again.FirstActivation();
  EXPECT_EQ(TreeLines(again.Tree()), expected);
  EXPECT_EQ(TExtIniFile(Data + "/Imported/CorvantaV3.ini").ReadString("Device", "DEV_STR", ""), "TCP;127.0.0.1");
}

// The settings folder, the settings and the log are the user's alone whatever the umask;
// what an older version left open to others is closed.
TEST_F(MainFormTest, TheSettingsFolderAndTheLogAreTheUsersAlone) {
  TScopedEnv home("HOME", Home.Path);
  const mode_t umaskBefore = umask(022);
  const std::string folder = Home.Path + "/Vorntek";
  chmod(folder.c_str(), 0755);
  WriteSettings();
  WriteFileSafely(folder + "/CorvantaV3.log", "a line of the last session\n");
  auto mode = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
  };
  ASSERT_EQ(mode(folder + "/CorvantaV3.log"), 0644u);
  {
    TMainForm main({});
    main.FirstActivation();
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder + "/CorvantaV3.ini"), 0600u);
    EXPECT_EQ(mode(folder + "/CorvantaV3.log"), 0600u);
  }
  // A first start: both made so, and so after the settings are saved.
  fs::remove_all(folder);
  {
    TMainForm main({});
    main.FirstActivation();
  }
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder + "/CorvantaV3.ini"), 0600u);
  EXPECT_EQ(mode(folder + "/CorvantaV3.log"), 0600u);
  // Data folders are shared on purpose: they keep the umask.
  EXPECT_EQ(mode(Data), 0755u);
  umask(umaskBefore);
}

// Without a settings folder of the user's own the program runs without settings file and
// log, and says why in a window at start.
TEST_F(MainFormTest, WithoutASettingsFolderOfItsOwnItRunsWithoutSettingsAndLogAndSaysSo) {
  TScopedEnv home("HOME", Home.Path);
  const std::string file = Home.Path + "/a-file";
  WriteFileSafely(file, "");
  struct Case {
    const char* What;
    std::string Config;  // XDG_CONFIG_HOME
    std::string Said;    // "": no window
    bool RootOnly;
  };
  const std::string his = Home.Path + "/his";
  const Case cases[] = {
      {"its own", Home.Path, "", false},
      {"relative", "cfg", "XDG_CONFIG_HOME (cfg) is no absolute path", false},
      {"not to be made", file + "/cfg", file + "/cfg/Vorntek: " + ErrnoText(ENOTDIR), false},  // in the user's language
      {"another user's", his, "the folder " + his + "/Vorntek belongs to user 60002 with mode 0700, not to this user alone", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.RootOnly && geteuid() != 0) continue;
    if (c.RootOnly) {
      fs::create_directories(his + "/Vorntek");
      ASSERT_EQ(chown((his + "/Vorntek").c_str(), 60002, 60002), 0);
      chmod((his + "/Vorntek").c_str(), 0700);
    }
    TScopedEnv config("XDG_CONFIG_HOME", c.Config);
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    if (!c.Said.empty()) dialogs.AnswerMessage(mrOk);
    {
      TMainForm main({});
      EXPECT_EQ(main.LogFileName().empty(), !c.Said.empty());
      main.FirstActivation();
      QApplication::processEvents();
      if (c.Said.empty()) {
        EXPECT_TRUE(dialogs.Calls().empty());
        continue;
      }
      ASSERT_EQ(dialogs.Calls().size(), 1u);
      const auto& call = dialogs.Calls()[0];
      EXPECT_EQ(call.Type, mtWarning);
      EXPECT_EQ(call.Text, LangText("MainUnit", "TXT_NoSettingsFolder") + "\n" + c.Said);
      EXPECT_NE(MemoText(main).find(c.Said), std::string::npos);
    }
    // Nothing made where the settings would be, nothing of the user's there read.
    EXPECT_FALSE(fs::exists(fs::path(c.Config) / "Vorntek" / "CorvantaV3.log"));
    EXPECT_FALSE(fs::exists(fs::path(c.Config) / "Vorntek" / "CorvantaV3.ini"));
    EXPECT_TRUE(dialogs.Done());
  }
}

// The main window, its children and the tray show the icon the installation ships.
TEST_F(MainFormTest, TheWindowsAndTheTrayShowTheShippedIcon) {
  TMainForm main({});
  main.FirstActivation();
  const QImage shipped = ProgramIcon().pixmap(QSize(64, 64)).toImage();
  EXPECT_EQ(main.windowIcon().pixmap(QSize(64, 64)).toImage(), shipped);
  EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(64, 64)).toImage(), shipped);
  EXPECT_EQ(main.TrayIcon()->icon().pixmap(QSize(64, 64)).toImage(), shipped);
}

TEST_F(MainFormTest, TheTreeTakesTheTreeFontAndTheTrayFollowsTheSettings) {
  WriteSettings("TREE_FONT=COURIER;10;-13;0;B---;1\nSYS_TRAY=1\n");
  TMainForm main({});
  EXPECT_FALSE(main.TrayIcon()->isVisible());
  EXPECT_FALSE(main.MinimizeToTray());
  main.FirstActivation();
  EXPECT_TRUE(main.MinimizeToTray());
  QFont font = main.DevTree()->font();
  EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_TRUE(font.bold());
  EXPECT_EQ(font.pixelSize(), 13);
}

// Every picture of the main tool bar has ink that stands out from the bar, on a dark
// bar as on a light one.
TEST_F(MainFormTest, EveryToolBarPictureShowsOnADarkBarAsOnALightOne) {
  struct TPaletteBack {
    QPalette Saved = QApplication::palette();
    ~TPaletteBack() { QApplication::setPalette(Saved); }
  } back;
  auto palette = [](QColor Bar, QColor Ink) {
    QPalette p(Ink, Bar, Bar.lighter(120), Bar.darker(120), Bar.darker(110), Ink, Ink, Bar, Bar);
    p.setColor(QPalette::ButtonText, Ink);
    return p;
  };
  const std::pair<const char*, QPalette> cases[] = {
      {"dark", palette(QColor(43, 43, 43), QColor(235, 235, 235))},
      {"light", palette(QColor(239, 239, 239), QColor(20, 20, 20))},
  };
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  auto* bar = main.findChild<QToolBar*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  for (const auto& [name, pal] : cases) {
    SCOPED_TRACE(name);
    QApplication::setPalette(pal);
    QApplication::processEvents();
    const int barLight = pal.color(QPalette::Window).lightness();
    int buttons = 0;
    for (QAction* a : bar->actions()) {
      QWidget* button = bar->widgetForAction(a);
      if (a->isSeparator() || !button || !button->isVisible()) continue;
      ++buttons;
      const QImage image = button->grab().toImage();
      int ink = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += std::abs(image.pixelColor(x, y).lightness() - barLight) > 100;
      EXPECT_GE(ink, 20) << button->objectName().toStdString() << a->objectName().toStdString();
    }
    EXPECT_EQ(buttons, 11);
    SaveTestImage(bar->grab().toImage(), std::string("main_toolbar_") + name);
  }
}

TEST_F(MainFormTest, ExpandingSavesTheStateOutsideLoading) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  main.FirstActivation();
  TTreeNode* bay = main.MainTree().FindChildByName(main.MainTree().FindChildByName(nullptr, "Plant"), "Bay");
  ASSERT_NE(bay, nullptr);
  main.DevTree()->ItemOf(bay)->setExpanded(true);  // as the user does
  EXPECT_TRUE(bay->Expanded());
  EXPECT_EQ(TExtIniFile(Data + "/Plant/Bay/CorvantaV3.ini").ReadString("Folder", "Expanded", ""), "1");
}

TEST_F(MainFormTest, EnterOnADeviceMakesItActiveAndOnAFolderNone) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  main.show();
  main.FirstActivation();
  TTreeNode* relay = main.MainTree().FindChildByName(nullptr, "Relay");
  main.DevTree()->setCurrentItem(main.DevTree()->ItemOf(relay));
  QTest::keyClick(main.DevTree(), Qt::Key_Return);
  ASSERT_NE(DeviceList().Active(), nullptr);
  EXPECT_EQ(DeviceList().Active()->GetTreeNode(), relay);
  TTreeNode* plant = main.MainTree().FindChildByName(nullptr, "Plant");
  main.DevTree()->setCurrentItem(main.DevTree()->ItemOf(plant));
  QTest::keyClick(main.DevTree(), Qt::Key_Space);
  EXPECT_EQ(DeviceList().Active(), nullptr);
  EXPECT_TRUE(plant->Expanded());  // the key went to the node, not to the tree
  // Pictures follow the node objects: folder, device.
  main.RefreshDeviceStates();
  EXPECT_EQ(main.DevTree()->ItemOf(plant)->data(0, Qt::UserRole + 1).toInt(), imgFolder);
  EXPECT_EQ(main.DevTree()->ItemOf(relay)->data(0, Qt::UserRole + 1).toInt(), imgDevice);
}

TEST_F(MainFormTest, ModesFromTheRegistryAndTheCommandLine) {
  WriteSettings();
  TRegistryStore store = Registry();
  store.WriteString(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "ServiceMode", "yes");
  store.WriteInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "ProducerMode", 1);
  TMainForm main({"-ReadOnly", "-ServicePassword:abc"});
  // A text where an integer belongs is ignored; the rest of the creation goes on.
  EXPECT_FALSE(ProgCfg().ServiceMode);
  EXPECT_TRUE(ProgCfg().ProducerMode);
  EXPECT_EQ(ProgCfg().ServicePassword, "abc");
  EXPECT_EQ(main.windowTitle().toStdString(), "CorvantaV3 ReadOnly, Producer");
  EXPECT_FALSE(main.LogFileName().empty());
  EXPECT_NE(main.ExtMemo()->toPlainText().toStdString().find("ServiceMode"), std::string::npos);
}

TEST_F(MainFormTest, AnUnreadableSettingsFileLeavesTheDefaultsAndTheTree) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  ProgCfg().SetWorkDir(Data);
  fs::remove(Home.Path + "/Vorntek/CorvantaV3.ini");
  fs::create_directories(Home.Path + "/Vorntek/CorvantaV3.ini");  // a folder in its place
  main.FirstActivation();
  EXPECT_TRUE(main.FirstActivationDone());
  EXPECT_NE(main.ExtMemo()->toPlainText().toStdString().find("E R R O R : "), std::string::npos);
  EXPECT_EQ(TreeLines(main.Tree()), DataFolderTree());
  fs::remove(Home.Path + "/Vorntek/CorvantaV3.ini");
}

TEST_F(MainFormTest, ACommandLineRecordingWithoutAViewerKeepsTheTreeAndThePane) {
  WriteSettings();
  TMainForm main({"/rec/a.cfg"});
  main.show();
  EXPECT_FALSE(main.LeftPanel()->isHidden());
  EXPECT_FALSE(main.ExtMemo()->isHidden());
  EXPECT_NE(main.ExtMemo()->toPlainText().toStdString().find("/rec/a.cfg: "), std::string::npos);
}

TEST_F(MainFormTest, RecordingsOnTheCommandLineOpenMaximisedBeforeTheSettings) {
  WriteSettings("[MainForm]\nLeftPanelVisible=1\nMemoVisible=0\n");
  RegisterTestViewer(TWindowKind::Viewer2);
  TMainForm main({"/rec/a.cfg", "-ReadOnly"});
  main.show();
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  QMdiSubWindow* sub = main.MdiArea()->subWindowList().front();
  EXPECT_TRUE(sub->isMaximized());
  auto* viewer = dynamic_cast<TTestViewer*>(sub->widget());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->FileName, "/rec/a.cfg");
  EXPECT_EQ(viewer->ParserIndex, -1);
  EXPECT_TRUE(main.LeftPanel()->isHidden());
  EXPECT_TRUE(main.ExtMemo()->isHidden());
  EXPECT_EQ(ProgCfg().ReopenList.GetLastFile(), "/rec/a.cfg");
  // The first activation follows from the event loop; the stored layout shows the tree.
  EXPECT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  EXPECT_FALSE(main.LeftPanel()->isHidden());
  EXPECT_TRUE(main.ExtMemo()->isHidden());
}

TEST_F(MainFormTest, OpeningFilesGoesThroughTheWindowKinds) {
  WriteSettings();
  TMainForm main({});
  main.FirstActivation();
  // No viewer in the program yet: a clear line, no window.
  EXPECT_FALSE(main.OpenRecording("/rec/none.cfg", -1));
  EXPECT_EQ(main.MdiArea()->subWindowList().size(), 0);
  EXPECT_NE(MemoText(main).find("/rec/none.cfg: Ten program nie ma okna"), std::string::npos) << MemoText(main);
  main.OpenSettingsFile("/cfg/a.set");
  EXPECT_NE(MemoText(main).find("/cfg/a.set: "), std::string::npos);

  RegisterTestViewer(TWindowKind::Viewer1);
  ProgCfg().QvViewer = false;
  main.OpenRecording("/rec/a.cfg", 2);
  main.OpenRecording("/rec/b.cfg", -1);
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 2);
  // A viewer-1 window of the file comes to the front instead of a new one.
  main.OpenRecording("/rec/a.cfg", -1);
  EXPECT_EQ(main.MdiArea()->subWindowList().size(), 2);
  auto* active = dynamic_cast<TTestViewer*>(main.MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->FileName, "/rec/a.cfg");
  EXPECT_EQ(active->ParserIndex, 2);
}

// A recording shown already comes to the front, restored when minimized, whichever
// viewer shows it: no second window of the same recording.
TEST_F(MainFormTest, AnOpenRecordingComesToTheFrontInEitherViewer) {
  WriteSettings();
  TMainForm main({});
  main.FirstActivation();
  RegisterTestViewer(TWindowKind::Viewer1);
  RegisterTestViewer(TWindowKind::Viewer2);
  ProgCfg().QvViewer = true;
  main.OpenRecording("/rec/a.cfg", 2);
  main.OpenRecording("/rec/b.cfg", -1);
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 2);
  QMdiSubWindow* first = main.MdiArea()->subWindowList().front();
  first->showMinimized();
  for (bool newer : {true, false}) {
    SCOPED_TRACE(newer);
    ProgCfg().QvViewer = newer;
    main.MdiArea()->setActiveSubWindow(main.MdiArea()->subWindowList().back());
    EXPECT_TRUE(main.OpenRecording("/rec/a.cfg", -1));
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(main.MdiArea()->activeSubWindow(), first);
    EXPECT_FALSE(first->isMinimized());
    auto* active = dynamic_cast<TTestViewer*>(first->widget());
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->ParserIndex, 2);
  }
}

// A child that counts its after-show steps.
class TCountingChild : public TSmartMDIChildForm {
public:
  void AfterShow() override { ++Shows; }
  int Shows = 0;
};

TEST_F(MainFormTest, ChildrenFollowTheLanguage) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  auto* child = new TCountingChild;
  AddMdiChild(main, child);
  ASSERT_TRUE(QTest::qWaitFor([&] { return child->Shows == 1; }, 5000));
  EXPECT_EQ(main.CoolBar()->BandControl(1), main.ToolBar2());
  // A language change: every child refreshes, every node text follows its object.
  ProgCfg().ShowDevType = false;
  main.LanguageChanged();
  EXPECT_TRUE(QTest::qWaitFor([&] { return child->Shows == 2; }, 5000));
  EXPECT_EQ(main.MainTree().FindChildByName(nullptr, "Relay")->Text(), "Relay");
  EXPECT_EQ(ProgCfg().Language, LanguageList().ActivLanguge());
}

// The real main window's layout reacts to the docked toolbar: the child must stay
// maximised, and restoring brings the toolbar back into it.
TEST_F(MainFormTest, MaximisedChildDocksIntoBandTwoOfTheShownMainWindow) {
  WriteSettings();
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  auto* child = new TCountingChild;
  child->ChildToolBar()->addAction("Read");
  QMdiSubWindow* sub = AddMdiChild(main, child);
  sub->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.CoolBar()->BandControl(2) == child->ChildToolBar(); }));
  EXPECT_TRUE(sub->isMaximized());
  sub->showNormal();
  EXPECT_EQ(main.CoolBar()->BandControl(2), nullptr);
  EXPECT_EQ(child->ChildToolBar()->parentWidget(), child);
}

// File > Exit asks every window with unsaved edits; Cancel at the configuration editor's
// question (answered on the real message box, with its button or Esc) keeps the program
// and the edit, No lets it end without touching the file.
TEST_F(MainFormTest, ExitStopsAtACancelledSaveQuestion) {
  TScopedRegNodeList nodes;
  InitXObject();
  InitSettingsTools();
  InitXCfgEditForm();
  WriteSettings();
  const std::string file = Home.Path + "/rec.set";
  const std::string set =
      "<GROUP NAME=\"CFG\">\r\n  <GROUP NAME=\"Main\">\r\n"
      "    <ITEM NAME=\"Level\" TYPE=\"INT\" MIN=\"0\" MAX=\"100\" VALUE=\"7\"/>\r\n  </GROUP>\r\n</GROUP>\r\n";
  WriteAll(file, set);
  TQtDialogService boxes;
  TScopedDialogService useBoxes(boxes);
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  ASSERT_TRUE(main.OpenSettingsFile(file));
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  auto* editor = dynamic_cast<TXCfgEditForm*>(main.MdiArea()->subWindowList()[0]->widget());
  ASSERT_NE(editor, nullptr);
  editor->Box()->SettGroup().GetSetting("CFG\\Main\\Level")->FSetCurrValue("9");

  // Answers the save question when it is up: with the button of that text, or with Esc.
  std::string asked;
  auto answerWith = [&](const QString& Button) {
    QTimer::singleShot(0, [&asked, Button] {
      QWidget* box = nullptr;
      if (!QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 5000)) {
        ADD_FAILURE() << "no question came up";
        return;
      }
      auto* mb = qobject_cast<QMessageBox*>(box);
      if (!mb) return;
      asked = mb->text().toStdString();
      if (Button.isEmpty()) {
        QTest::keyClick(mb, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : mb->buttons())
        if (mb->standardButton(b) == (Button == "No" ? QMessageBox::No : QMessageBox::Cancel)) b->click();
    });
  };
  for (const QString& answer : {QString("Cancel"), QString()}) {
    asked.clear();
    answerWith(answer);
    main.FileExitItem->trigger();
    EXPECT_EQ(asked, "Konfiguracja została zmieniona. Czy chcesz zapisać?");
    EXPECT_TRUE(main.isVisible()) << answer.toStdString();
    ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(editor->Box()->SettGroup().GetSetting("CFG\\Main\\Level")->FGetCurrValue(), "9");
  }
  answerWith("No");
  main.FileExitItem->trigger();
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(ReadAll(file), set);
}

TEST_F(MainFormTest, AnExceptionOfAHandlerBecomesThePaneErrorLine) {
  WriteSettings();
  TMainForm main({});
  main.show();
  main.ExtMemo()->hide();
  int clicks = 0;
  auto* button = new QPushButton("Fail", main.ToolBar2());
  main.ToolBar2()->addWidget(button);
  // Connected as the program connects its handlers: what one throws never unwinds
  // through Qt's widget code, which is built without exceptions and would leave its
  // own objects behind.
  QObject::connect(button, &QPushButton::clicked, Guarded([&] {
                     ++clicks;
                     throw Exception("device gone");
                   }));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_NE(MemoText(main).find("E R R O R : device gone"), std::string::npos);
  EXPECT_FALSE(main.ExtMemo()->isHidden());
  QTest::mouseClick(button, Qt::LeftButton);  // still usable
  EXPECT_EQ(clicks, 2);

  // The last net: an exception out of an object's own event handler, caught where the
  // application delivers the event.
  struct TThrower : QObject {
    bool event(QEvent* Event) override {
      if (Event->type() == QEvent::User) throw Exception("event gone");
      return QObject::event(Event);
    }
  } thrower;
  main.ExtMemo()->hide();
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&thrower, &event);
  EXPECT_NE(MemoText(main).find("E R R O R : event gone"), std::string::npos);
  EXPECT_FALSE(main.ExtMemo()->isHidden());
}

// A driver's write into the pane's pipe, from a thread of its own.
void WriteFromThread(int Fd, const std::string& Text) {
  std::thread([&] { ASSERT_EQ(write(Fd, Text.data(), Text.size()), ssize_t(Text.size())); }).join();
}

TEST_F(MainFormTest, AHiddenPaneLogsEveryDriverLineAtOnceWithItsTimeAndTheFirstErrorShowsIt) {
  WriteSettings();
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  TExtMemo& pane = *main.ExtMemo();
  ASSERT_TRUE(pane.isHidden());  // as at a first start
  ASSERT_TRUE(pane.LogOpen());
  EXPECT_EQ(pane.LogFileName(), Home.Path + "/Vorntek/CorvantaV3.log");
  int clock = 0;
  pane.SetLogTimeStamp([&] { return "T" + std::to_string(clock); });
  auto logged = [&](const std::string& Line) {
    return QTest::qWaitFor([&] { return ReadAll(pane.LogFileName()).find(Line) != std::string::npos; }, 5000);
  };
  const struct {
    const char* Written;
    const char* Logged;
    bool Shows;
  } lines[] = {
      {"Dev1: Połącz - OK\\n", "Dev1: Połącz - OK", false},
      {"Dev1: Odczyt pliku:/data/Dev1/REC/a.cfg\n", "Dev1: Odczyt pliku:/data/Dev1/REC/a.cfg", false},
      {"Dev2: Połącz - connection refused\\e\\n", "Dev2: Połącz - connection refused", true},
  };
  const int fd = pane.PipeWriteHandle();
  for (const auto& l : lines) {
    SCOPED_TRACE(l.Written);
    ++clock;
    WriteFromThread(fd, Utf8ToCp1250(l.Written));
    EXPECT_TRUE(logged("\nT" + std::to_string(clock) + "  " + l.Logged));
    if (l.Shows) EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.isHidden(); }, 5000));
    else EXPECT_TRUE(pane.isHidden());
  }
  EXPECT_TRUE(main.MemoVisBtn->isChecked());
}

// Hidden with its "X" after it was shown, the pane comes back for an error line, at its
// height, with the line's device path whole.
TEST_F(MainFormTest, APaneHiddenWithItsButtonComesBackForAnErrorLine) {
  WriteSettings();
  TMainForm main({});
  main.resize(900, 700);
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  TExtMemo& pane = *main.ExtMemo();
  main.MemoVisBtn->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.isVisible() && pane.height() >= pane.minimumHeight(); }, 5000));
  auto* hide = pane.findChild<QToolButton*>("ButtonX");
  ASSERT_NE(hide, nullptr);
  hide->click();
  ASSERT_TRUE(pane.isHidden());
  EXPECT_FALSE(main.MemoVisBtn->isChecked());
  WriteFromThread(pane.PipeWriteHandle(), Utf8ToCp1250(PaneErrorLine("Dev1", "A:\\events.log")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.toPlainText().endsWith("Dev1: A:\\events.log"); }, 5000))
      << pane.toPlainText().toStdString();
  EXPECT_TRUE(pane.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane.height() >= pane.minimumHeight(); }, 5000)) << pane.height();
  EXPECT_TRUE(main.MemoVisBtn->isChecked());
}

TEST_F(MainFormTest, AFloodOfDriverLinesReachesTheLogWholeOrSaysWhatWasLost) {
  WriteSettings();
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  TExtMemo& pane = *main.ExtMemo();
  ASSERT_TRUE(pane.isHidden());
  pane.SetLogTimeStamp([] { return std::string("T"); });
  constexpr int kLines = 3000;
  auto line = [](int i) { return "Dev9: Połącz " + std::to_string(i) + " - connection refused"; };
  auto bytes = [&](int i) { return Utf8ToCp1250(line(i) + (i % 2 ? "\\e\\n" : "\n")); };
  const int fd = pane.PipeWriteHandle();
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::string b = bytes(i);
      if (write(fd, b.data(), b.size()) != ssize_t(b.size())) return;
    }
  });
  const std::string log = pane.LogFileName();
  const std::string backup = fs::path(log).replace_extension(".bk1").string();
  auto all = [&] { return (fs::exists(backup) ? ReadAll(backup) : std::string()) + ReadAll(log); };
  const bool ended = QTest::qWaitFor([&] { return all().find(line(kLines - 1)) != std::string::npos; }, 20000);
  writer.join();
  ASSERT_TRUE(ended);
  // Every line is there, or the lines missing are no more than the loss said.
  const std::string text = all();
  uint64_t missing = 0, said = 0, says = 0;
  for (int i = 0; i < kLines; ++i)
    if (text.find("\nT  " + line(i)) == std::string::npos) missing += bytes(i).size();
  const std::string lost = "*** Utracono ";
  for (size_t at = text.find(lost); at != std::string::npos; at = text.find(lost, at + 1))
    said += std::stoull(text.substr(at + lost.size())), ++says;
  // A loss may cut the line it ends in: that line counts as missing whole.
  EXPECT_LE(missing, said + says * bytes(kLines - 1).size());
  EXPECT_FALSE(pane.isHidden());  // the error lines showed it
}

TEST_F(MainFormTest, APaneHiddenAtTheFirstStartStaysHiddenAndIsStoredSo) {
  WriteSettings();
  {
    TMainForm main({});
    main.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
    EXPECT_TRUE(main.ExtMemo()->isHidden());
    EXPECT_FALSE(main.MemoVisBtn->isChecked());
    main.MsgOut("a line while hidden");
    EXPECT_TRUE(main.ExtMemo()->isHidden());
  }
  EXPECT_EQ(TExtIniFile(Home.Path + "/Vorntek/CorvantaV3.ini").ReadString("MainForm", "MemoVisible", ""), "0");
  // Shown by the user, it comes back at the next start.
  {
    TMainForm main({});
    main.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
    main.MemoVisBtn->trigger();
    EXPECT_FALSE(main.ExtMemo()->isHidden());
  }
  TMainForm again({});
  again.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.FirstActivationDone(); }, 5000));
  EXPECT_FALSE(again.ExtMemo()->isHidden());
}

TEST_F(MainFormTest, TheFileViewFitsARecordingsNameAndElidesItsMiddle) {
  WriteSettings();
  TMainForm main({});
  auto* view = main.findChild<QTreeView*>("FileList");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
  EXPECT_GE(view->header()->sectionSize(1), QFontMetrics(view->font()).horizontalAdvance("20261213_040000"));
}

TEST_F(MainFormTest, EveryMessageOfAWindowEndsItsLine) {
  WriteSettings();
  RegisterTestViewer(TWindowKind::Viewer2);
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  ASSERT_TRUE(main.OpenRecording("/rec/a.cfg", -1));
  auto* viewer = dynamic_cast<TTestViewer*>(main.MdiArea()->subWindowList().front()->widget());
  ASSERT_NE(viewer, nullptr);
  main.ExtMemo()->Clear();
  // Messages with and without their own line end, from a viewer and from a device window.
  viewer->OnMsgOut("Test format COMTRADE");
  viewer->OnMsgOut("Autodetect format. File a.cfg type is COMTRADE");
  viewer->OnMsgOut("ended\\n");
  main.MsgOut("Logowanie: USERNAME=NOPERM");
  main.MsgOut("fed\n");
  main.MsgOut("a backslash at the end \\\\n");
  EXPECT_EQ(MemoText(main),
            "Test format COMTRADE\nAutodetect format. File a.cfg type is COMTRADE\nended\n"
            "Logowanie: USERNAME=NOPERM\nfed\na backslash at the end \\n");
}

TEST_F(MainFormTest, DeletingAFolderNodeAsksAgainAfterEachFailure) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  main.FirstActivation();
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TTreeNode* pair = main.MainTree().FindChildByName(nullptr, "Pair");
  // Confirmed: the node goes through message 2030 and its folder to the trash.
  dialogs.AnswerMessage(mrYes);
  AsDiskNode(pair)->ConfirmDelete();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main.MainTree().FindChildByName(nullptr, "Pair"); }, 5000));
  EXPECT_FALSE(fs::exists(Data + "/Pair"));
  EXPECT_FALSE(fs::is_empty(Home.Path + "/share/Trash/files"));

  // A folder that another program keeps: asked again after each failure.
  int tries = 0;
  main.MainTree().DeleteFolder = [&](const std::string&) {
    ++tries;
    return EBUSY;
  };
  dialogs.AnswerMessage(mrYes);  // delete?
  dialogs.AnswerMessage(mrYes);  // retry
  dialogs.AnswerMessage(mrNo);   // give up
  AsDiskNode(main.MainTree().FindChildByName(nullptr, "Relay"))->ConfirmDelete();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tries == 2; }, 5000));
  EXPECT_TRUE(dialogs.Done()) << dialogs.Errors().size();
  ASSERT_EQ(dialogs.Calls().size(), 4u);
  EXPECT_EQ(dialogs.Calls()[2].Caption, "Relay");
  EXPECT_EQ(dialogs.Calls()[2].Buttons, mbYesNo);
  for (const auto& call : dialogs.Calls()) EXPECT_EQ(call.Default, mrNo) << call.Text;
  EXPECT_EQ(main.MainTree().FindChildByName(nullptr, "Relay"), nullptr);
  EXPECT_TRUE(fs::exists(Data + "/Relay"));
  EXPECT_EQ(DeviceList().FindByName("Relay"), nullptr);
}

// "Czy na pewno przenieść katalog ..." opens on No: Enter and Esc on the real box keep the
// device's folder and its node.
TEST_F(MainFormTest, EnterOrEscAtTheFolderDeleteQuestionKeepsTheFolder) {
  MakeDataFolder(Data);
  WriteSettings();
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  TQtDialogService real;
  TScopedDialogService use(real);
  TMessageBoxAnswers boxes;
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    boxes.Key(key);
    AsDiskNode(main.MainTree().FindChildByName(nullptr, "Pair"))->ConfirmDelete();
    QApplication::processEvents();  // a posted deletion would arrive here
  }
  ASSERT_EQ(boxes.Asked(), 2u);
  // The question says where the folder goes: into the trash, as it does.
  EXPECT_NE(boxes.Texts()[0].find("Czy na pewno przenieść katalog \"Pair\""), std::string::npos);
  EXPECT_NE(boxes.Texts()[0].find("do kosza?"), std::string::npos);
  EXPECT_EQ(boxes.Defaults()[0], QMessageBox::No);
  EXPECT_NE(main.MainTree().FindChildByName(nullptr, "Pair"), nullptr);
  EXPECT_TRUE(fs::exists(Data + "/Pair"));
}

}  // namespace

namespace {

// Files dropped from the desktop are sorted by the recording formats' masks; a COMTRADE
// set's other files stand for their .cfg.
TEST(DroppedFiles, RecordingsOpenAndTheRestIsRefused) {
  TempFolder dir;
  for (const char* name : {"a.cfg", "B.ZIP", "rec.tvk", "set.cfg", "set.dat", "set.HDR", "lonely.dat", "notes.doc"})
    WriteFileSafely(dir / name, "x");
  fs::create_directory(dir / "folder.cfg");
  const std::vector<std::string> masks = {"*.cfg", "*.zip", "*.tvk"};
  const TDroppedFiles sorted = SortDroppedFiles(
      {dir / "a.cfg", dir / "B.ZIP", dir / "set.dat", dir / "set.cfg", dir / "set.HDR", dir / "rec.tvk",
       dir / "lonely.dat", dir / "notes.doc", dir / "folder.cfg", dir / "gone.cfg"},
      masks);
  EXPECT_EQ(sorted.Recordings,
            (std::vector<std::string>{dir / "a.cfg", dir / "B.ZIP", dir / "set.cfg", dir / "rec.tvk"}));
  EXPECT_EQ(sorted.Refused, (std::vector<std::string>{dir / "lonely.dat", dir / "notes.doc", dir / "folder.cfg",
                                                      dir / "gone.cfg"}));
}

}  // namespace

// A drop of recording files on the main window opens each as File > Open does (the
// format detected); a file that is no recording is named in one refusal.
TEST_F(MainFormTest, RecordingFilesDroppedOnTheWindowOpen) {
  if (!FindParser("COMTRADE") || !FindComtradeDataFileParser("ASCII")) InitRecordingSubsystem();
  WriteSettings();
  RegisterTestViewer(TWindowKind::Viewer2);
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.FirstActivation();
  TempFolder dir;
  for (const char* name : {"first.cfg", "second.zip", "letter.txt.doc"}) WriteFileSafely(dir / name, "x");
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrOk);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "first.cfg")),
                QUrl::fromLocalFile(QString::fromStdString(dir / "second.zip")),
                QUrl::fromLocalFile(QString::fromStdString(dir / "letter.txt.doc")), QUrl("https://example.com/x.cfg")});
  QWidget* target = main.MdiArea()->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.Pending() == 0; }, 5000));

  std::vector<std::string> opened;
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    auto* viewer = dynamic_cast<TTestViewer*>(sub->widget());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->ParserIndex, -1);
    opened.push_back(viewer->FileName);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "first.cfg", dir / "second.zip"}));
  EXPECT_EQ(ProgCfg().ReopenList.GetLastFile(), dir / "second.zip");
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Text, "To nie jest plik rejestracji:\n" + dir / "letter.txt.doc");
  EXPECT_EQ(dialogs.Calls()[0].Type, mtWarning);
  EXPECT_TRUE(dialogs.Done());

  // Text dragged from elsewhere is no drop of files.
  QMimeData text;
  text.setText("first.cfg");
  QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  other.ignore();
  QApplication::sendEvent(target, &other);
  EXPECT_FALSE(other.isAccepted());
}
