// Every dialog of the program fits the screen it opens on, its buttons in view. The
// program runs these also as app_tests_scale2: a 1366x768 screen at QT_SCALE_FACTOR 2
// (683x384 of free area for a window), where the settings dialog and the editors ask
// for more than the screen has; the ordinary run checks them on its own screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include "AboutForm.h"
#include "AddDev.h"
#include "ChartConfigDlg.h"
#include "ComtradeEditForm.h"
#include "DialogService.h"
#include "DiscoveryForm.h"
#include "EditConnParam.h"
#include "EnterPassword.h"
#include "FaultLocForm.h"
#include "FakeDeviceInterf.h"
#include "FileManager.h"
#include "HdDevice.h"
#include "Language.h"
#include "MarkerDlg.h"
#include "PrintProgress.h"
#include "ProgCfg.h"
#include "ProgramUnits.h"
#include "SaveComtradeDialog.h"
#include "ScreenFit.h"
#include "ScriptedDialogService.h"
#include "SetTimeForm.h"
#include "TempFolder.h"
#include "UstProg.h"
#include "VkChart.h"
#include "WindowKinds.h"
#include "WindowFit.h"
#include "WrDir.h"
#include "XmlNode.h"
#include "dlgInputFolderName.h"
#include "dlgRename.h"
#include "dlgSelectClrMode.h"
#include "dlgStartRecoreder.h"

using namespace corvanta;

namespace {

class DialogsAtScale : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgramUnits();
    // The English texts, the longer of the two languages in most dialogs.
    ASSERT_TRUE(FDict.Dictionary().UpDateFromFile(std::string(CORVANTA_BIN_DIR) + "/LANG/CorvantaV3_EN.lng"));
    // The run at scale 2 is on the screen it asks for.
    if (const char* scale = std::getenv("CORVANTA_TEST_SCALE"); scale && std::string(scale) == "2") {
      ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(683, 384));
    }
  }
  // The program's units registered the viewers: the tests after these open files without them.
  void TearDown() override {
    for (TWindowKind k : {TWindowKind::Viewer1, TWindowKind::Viewer2, TWindowKind::CfgEditor,
                          TWindowKind::EvDefinitions, TWindowKind::Events})
      RegisterWindowKind(k, {});
    // And the fault location the file list's menu offers.
    FileListManager().OnFaultLocation = nullptr;
    SetFaultLocLineMemory(nullptr);
  }

  // Shows Dialog through the dialog service, as the program does, and checks it there;
  // ButtonRow: the dialog ends in a row of buttons (the editors keep theirs on each page).
  void ExpectFits(QDialog& Dialog, bool ButtonRow = true) {
    SCOPED_TRACE(Dialog.objectName().toStdString());
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerModal([ButtonRow](QDialog& d) {
      EXPECT_TRUE(FitsItsScreen(d, ButtonRow));
      d.reject();
    });
    DialogService().ShowModal(Dialog);
    EXPECT_TRUE(dialogs.Done());
  }

  TScopedRegNodeList FNodes;
  TScopedDictionary FDict;
  TempConfigHome FConfig;
};

}  // namespace

TEST_F(DialogsAtScale, TheProgramsDialogsFitTheScreen) {
  TempFolder data;
  TDevDllList drivers;
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    bool ButtonRow = true;
  };
  const TCase dialogs[] = {
      {"settings",
       [] {
         auto d = std::make_unique<TUstProgDlg>();
         d->LoadFrom(ProgCfg());
         return d;
       }},
      {"add device", [&] { return std::make_unique<TAddDevForm>(drivers, data.Path, std::vector<std::string>{}); }},
      {"connection parameters",
       [] {
         auto d = std::make_unique<TEditConnParamForm>();
         d->SetModules({"<CMM_DESCR><CMM_INFO DESCR=\"Port TCP\" SIGN=\"OTCP\"/><GROUP>"
                        "<ITEM NAME=\"IP\" TYPE=\"IP\" DESCR=\"Adres IP\" DEFVALUE=\"192.168.1.100\"/>"
                        "<ITEM NAME=\"PORT\" TYPE=\"INT\" DESCR=\"Port\" DEFVALUE=\"8040\"/></GROUP></CMM_DESCR>"});
         return d;
       }},
      {"password", [] { return std::make_unique<TEnterPasswordForm>(); }},
      {"set time", [] { return std::make_unique<TSetTimeForm>(); }},
      {"folder name", [] { return std::make_unique<TdlgInputFolderNameForm>(); }},
      {"rename", [] { return std::make_unique<TdlgRenameForm>(); }},
      {"clear mode", [] { return std::make_unique<TdlgSelectClrModeForm>(); }},
      {"folder choice", [] { return std::make_unique<TWrDirNameDlg>(); }},
      {"network search", [] { return std::make_unique<TDiscoveryForm>(nullptr); }},
      {"about", [] { return std::make_unique<TVkAboutForm>(ProgramSoftConfig()); }},
      {"recording editor", [] { return std::make_unique<TComtradeEditForm>(); }, false},
      {"fault location", [] { return std::make_unique<TfrmFaultLoc>(); }, false},
      {"save recording", [] { return std::make_unique<TSaveComtradeDialog>(); }},
      {"marker", [] { return std::make_unique<TfrmMarkerDlg>(nullptr); }},
  };
  for (const TCase& c : dialogs) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<QDialog> dialog = c.Make();
    ExpectFits(*dialog, c.ButtonRow);
  }
}

TEST_F(DialogsAtScale, TheChartsDialogsFitTheScreen) {
  TVkChart chart;
  TfrmChartConfig config(chart);
  ExpectFits(config);
  QPrinter printer;
  TfrmProgress progress(chart, printer, nullptr);
  ExpectFits(progress);
}

// The start panel is a tool window shown without the dialog service.
TEST_F(DialogsAtScale, TheStartRecorderPanelFitsTheScreen) {
  apptest::TFakeDevice device;
  TdlgStartRecorederForm* panel = ShowStartRecorder(device, "FAULT", "Rec1: Rejestrator zakłóceń");
  EXPECT_TRUE(FitsItsScreen(*panel));
  CloseStartRecorders(&device);
}

namespace {

// Runs Action on the modal dialog of type T once it is up.
template <class T>
void WhenShown(std::function<void(T&)> Action) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, Action] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      Action(*d);
    }
  });
  poll->start(5);
}

template <class T>
void CheckAndClose() {
  WhenShown<T>([](T& d) {
    EXPECT_TRUE(FitsItsScreen(d)) << typeid(T).name();
    d.reject();
  });
}

}  // namespace

// The file, folder, font, colour and input dialogs are Qt's own.
TEST_F(DialogsAtScale, TheToolkitsDialogsFitTheScreen) {
  TQtDialogService qt;
  TempFolder folder;
  TFileDialogRequest open;
  open.InitialDir = folder.Path;
  open.Filter = "COMTRADE|*.cfg|Wszystkie pliki|*.*";
  CheckAndClose<QFileDialog>();
  EXPECT_FALSE(qt.OpenFile(open));
  CheckAndClose<QFileDialog>();
  EXPECT_FALSE(qt.SaveFile(open));
  std::string chosen = folder.Path;
  CheckAndClose<QFileDialog>();
  EXPECT_FALSE(qt.SelectFolder("Folder", chosen));
  TFontInfo font;
  CheckAndClose<QFontDialog>();
  EXPECT_FALSE(qt.ChooseFont(font));
  int32_t color = 0;
  CheckAndClose<QColorDialog>();
  EXPECT_FALSE(qt.ChooseColor(color));
  std::string value = "x";
  CheckAndClose<QInputDialog>();
  EXPECT_FALSE(qt.InputQuery("Komentarz", "Komentarz", value));
}
