// The configuration editor window: on a ".set" file (save, save as, text export and
// import, reports, properties, closing) and against a fake device (read on start-up,
// send, compare, read-only mode).
#include <cctype>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QToolBar>

#include <filesystem>
#include <regex>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QMouseEvent>
#include <QSplitter>

#include "DeviceTestSupport.h"
#include "DoObj.h"
#include "FakeDeviceInterf.h"
#include "GuiConvert.h"
#include "ExtIniFile.h"
#include "GuiImages.h"
#include "Language.h"
#include "Main.h"
#include "ModulePath.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "OrxSimulator.h"
#include "ProgCfg.h"
#include "QvPropEdit.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "TestMainForm.h"
#include "TreeActActions.h"
#include "VkMessageForm.h"
#include "WindowKinds.h"
#include "XCfgCpxBox.h"
#include "XCfgEditForm.h"
#include "XObject.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kSet =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<GROUP NAME=\"CFG\" DEV_TYPE=\"MRLN\" DEV_ID=\"77\" DESCR=\"Rejestrator\" "
    "SET_INDEV_TIME=\"2024.03.04 08:30:00.000\">\r\n"
    "  <GROUP NAME=\"Main\" DESCR=\"Główne\">\r\n"
    "    <ITEM NAME=\"On\" DESCR=\"Włączony\" TYPE=\"BOOL\" VALUE=\"0\"/>\r\n"
    "    <ITEM NAME=\"Level\" DESCR=\"Poziom\" TYPE=\"INT\" MIN=\"0\" MAX=\"100\" VALUE=\"7\"/>\r\n"
    "    <ITEM NAME=\"Path\" DESCR=\"Ścieżka\" TYPE=\"STR\" MAX=\"40\" VALUE=\"C:\\dane{1}\"/>\r\n"
    "  </GROUP>\r\n"
    "</GROUP>\r\n";

// A recorder that says what it can hold: a range, a step and the characters a text keeps.
const std::string kLimited =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<GROUP NAME=\"CFG\" DEV_TYPE=\"MRLN\" DEV_ID=\"77\" DESCR=\"Rejestrator\">\r\n"
    "  <GROUP NAME=\"Main\" DESCR=\"Główne\">\r\n"
    "    <ITEM NAME=\"Pre\" DESCR=\"Czas przed\" TYPE=\"FLOAT\" MIN=\"0.001\" MAX=\"32.767\" STEP=\"0.001\" "
    "VALUE=\"0.2\"/>\r\n"
    "    <ITEM NAME=\"Name\" DESCR=\"Nazwa pola\" TYPE=\"STR\" MAX=\"15\" CHARS=\"A-Z0-9 \" VALUE=\"PLX1\"/>\r\n"
    "  </GROUP>\r\n"
    "</GROUP>\r\n";

class TFakeCfgDevice : public TFakeDevice, public ICRV3CfgInterf {
public:
  bool CanWrite() override { return Connected; }
  bool CanRead() override { return Connected; }
  TDoObject* WriteConfig(TDoTarget T, const std::string& Name, std::istream& Data) override {
    Sent.assign(std::istreambuf_iterator<char>(Data), std::istreambuf_iterator<char>());
    return Job(T, "CFG_WRITE " + Name);
  }
  TDoObject* ReadConfig(TDoTarget T, const std::string& Name) override { return Job(T, "CFG_READ " + Name); }
  TDoObject* Login(TDoTarget T, const std::string& Password) override { return Job(T, "LOGIN " + Password); }
  int WriteLevel(const std::string&) override { return Level; }
  int GetPermission() override { return Granted; }
  int32_t TestConfig(const std::string& Name, std::istream& Data) override {
    Tested.assign(std::istreambuf_iterator<char>(Data), std::istreambuf_iterator<char>());
    Commands.push_back("CFG_TEST " + Name);
    return 0;
  }
  std::string Sent, Tested;
  int Level = 0;    // what the service definition names for a write
  int Granted = 0;  // what the driver grants
};

class XCfgEditFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitProgCfg();
    InitXCfgEditForm();
    ProgCfg().ReadOnly = false;
    WriteAll(File, kSet);
    main.resize(900, 600);
    main.show();
  }
  void TearDown() override { ProgCfg().ReadOnly = false; }

  TXCfgEditForm* NewForm() {
    auto* f = new TXCfgEditForm;
    f->OnMsgOut = [this](const std::string& T) { Pane.push_back(T); };
    AddMdiChild(main, f);
    return f;
  }
  TXCfgEditForm* FileForm() {
    TXCfgEditForm* f = NewForm();
    f->OpenFile(File);
    return f;
  }
  TXCfgEditForm* DeviceForm() {
    TXCfgEditForm* f = NewForm();
    f->DeviceBound = true;
    f->SetDevice(&Device);
    f->CfgInterf = &Device;
    f->CfgName = "CFG";
    f->OpenFile(Dir / "CFG.set");
    return f;
  }
  TSettItem* Sett(TXCfgEditForm* f, const char* path) { return f->Box()->SettGroup().GetSetting(path); }
  // The device answers the last job with its text (or the error).
  void Answer(TXCfgEditForm* f, uint32_t Msg, const std::string& Out, int32_t Code = 0) {
    TDoObject* job = Device.Jobs.back();
    job->ResultCode = Code;
    if (Code) job->SetErrStr("brak odpowiedzi");
    else job->SetOutStr(Out);
    TGuiMessage m{Msg, reinterpret_cast<uintptr_t>(job), uintptr_t(Code), job};
    f->Perform(m);
  }
  bool IsOpen(TXCfgEditForm* f) {
    for (QMdiSubWindow* s : main.MdiArea()->subWindowList())
      if (s->widget() == f) return true;
    return false;
  }

  TempConfigHome Home;
  TempFolder Dir;
  TScopedDictionary Dict;
  TScopedRegNodeList Nodes;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
  TFakeCfgDevice Device;
  TTestMainForm main;
  std::string File = Dir / "rec.set";
  std::vector<std::string> Pane;
};

TEST_F(XCfgEditFormTest, FileWindowSavesStampedAndSavesAsUnstamped) {
  TXCfgEditForm* f = FileForm();
  EXPECT_EQ(FromQ(f->windowTitle()), "Edytor konfiguracji: " + File);
  for (QAction* a : {f->TestCfgAct, f->RecivCfgAct, f->CompareDevCfgAct, f->SendCfgAct})
    EXPECT_FALSE(a->isEnabled()) << FromQ(a->objectName());
  EXPECT_TRUE(f->SaveAct->isEnabled());
  SaveTestImage(f->grab().toImage(), "XCfgEditForm_file");

  f->SaveAct->trigger();
  const std::string saved = ReadAll(File);
  EXPECT_NE(saved.find("BILD_TIME="), std::string::npos);
  EXPECT_EQ(saved.find("SET_INDEV_TIME"), std::string::npos);
  EXPECT_EQ(ReadAll(Dir / "rec.~set"), kSet);
  EXPECT_EQ(Pane.front(), "Zapis do pliku: " + File + "\\n");

  Dialogs.AnswerSave(Dir / "copy.set");
  f->SaveAsAct->trigger();
  EXPECT_EQ(f->FileName, Dir / "copy.set");
  EXPECT_NE(ReadAll(Dir / "copy.set").find("BILD_TIME="), std::string::npos);  // the stamp of the save before
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, TextExportThenImportShowsTheImportedValues) {
  TXCfgEditForm* f = FileForm();
  Dialogs.AnswerSave(Dir / "rec.txt");
  f->WriteToTxtAct->trigger();
  std::string text = ReadAll(Dir / "rec.txt");
  ASSERT_NE(text.find("=7"), std::string::npos) << text;
  WriteAll(Dir / "rec.txt", std::regex_replace(text, std::regex("=7\r"), "=42\r") + "NOPE=1\r\n");
  Pane.clear();
  Dialogs.AnswerOpen({Dir / "rec.txt"});
  f->LoadFromTxtAct->trigger();
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "42");
  auto* level = dynamic_cast<QLineEdit*>(f->Box()->PanelOf(Sett(f, "CFG\\Main\\Level"))->Controls()[0]);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(FromQ(level->text()), "42");
  std::string pane;
  for (const std::string& l : Pane) pane += l;
  EXPECT_NE(pane.find("Wprowadzono nastawę:"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Nie znana nastawa: NOPE"), std::string::npos) << pane;
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, ReportAndPropertiesAreShown) {
  TXCfgEditForm* f = FileForm();
  f->RaportAct->trigger();
  EXPECT_TRUE(fs::exists(Dir / "rec.txt"));
  auto* report = dynamic_cast<TVkMessage*>(main.MdiArea()->subWindowList().back()->widget());
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->InfoMemo->toPlainText().indexOf("Poziom"), -1) << FromQ(report->InfoMemo->toPlainText());

  f->PropertyAct->trigger();
  auto* props = dynamic_cast<TVkMessage*>(main.MdiArea()->subWindowList().back()->widget());
  ASSERT_NE(props, nullptr);
  const std::string shown = FromQ(props->InfoMemo->toPlainText());
  for (const char* s : {"Typ urządzenia", "MRLN", "ID urządzenia", "77", "Rejestrator", "Data wgrania do urządzenia"})
    EXPECT_NE(shown.find(s), std::string::npos) << s << "\n" << shown;
  EXPECT_EQ(shown.find("Data modyfikacji"), std::string::npos);
}

TEST_F(XCfgEditFormTest, UserReportFailureKeepsTheEarlierReport) {
  TXCfgEditForm* f = FileForm();
  WriteAll(Dir / "rec.rtf", "earlier");
  f->TemplateFile = Dir / "missing.rtf";
  Dialogs.AnswerMessage(mrOk);
  f->ReportExtAct->trigger();
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_NE(Dialogs.Calls()[0].Text.find("W trakcie tworzenia raportu użytkownika wystąpił błąd"), std::string::npos);
  EXPECT_EQ(ReadAll(Dir / "rec.rtf"), "earlier");

  // A good template: the value that looks like RTF stays readable.
  WriteAll(Dir / "t.rtf", "{\\rtf1 $$<CFG.PATH>$$}");
  f->TemplateFile = Dir / "t.rtf";
  f->ReportExtAct->trigger();
  EXPECT_EQ(ReadAll(Dir / "rec.rtf"), "{\\rtf1 C:\\\\dane\\{1\\}}");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, OpeningOverChangesAsksFirst) {
  TXCfgEditForm* f = FileForm();
  Sett(f, "CFG\\Main\\Level")->FSetCurrValue("9");
  Dialogs.AnswerMessage(mrNo);
  f->OpenAct->trigger();
  EXPECT_EQ(Dialogs.Calls().back().Text, "Wprowadziłeś zmiany. Czy chcesz kontynuować otwieranie?");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, ClosingAsksOnlyAfterChanges) {
  TXCfgEditForm* unchanged = FileForm();
  unchanged->SubWindow()->close();
  EXPECT_FALSE(IsOpen(unchanged));
  EXPECT_TRUE(Dialogs.Calls().empty());

  TXCfgEditForm* f = FileForm();
  Sett(f, "CFG\\Main\\Level")->FSetCurrValue("9");
  Dialogs.AnswerMessage(mrCancel);
  f->SubWindow()->close();
  EXPECT_TRUE(IsOpen(f));
  EXPECT_EQ(Dialogs.Calls().back().Text, "Konfiguracja została zmieniona. Czy chcesz zapisać?");
  Dialogs.AnswerMessage(mrNo);
  f->SubWindow()->close();
  EXPECT_FALSE(IsOpen(f));
  EXPECT_TRUE(Dialogs.Done());
}

// A device window without a local file: its tree came from the device, so closing
// compares it with what was last read, saved or sent there, never with the missing file.
TEST_F(XCfgEditFormTest, ClosingADeviceReadWindowAsksAfterEditsNotSavedOrSent) {
  const std::string local = Dir / "CFG.set";
  const std::string question = "Konfiguracja została zmieniona. Czy chcesz zapisać?";
  auto readForm = [&] {
    TXCfgEditForm* f = DeviceForm();
    f->ReadOnStartUp();
    Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"
    Answer(f, WM_CFG_READ, kSet);
    return f;
  };
  auto level = [&](TXCfgEditForm* f) { return Sett(f, "CFG\\Main\\Level"); };

  TXCfgEditForm* unchanged = readForm();
  size_t asked = Dialogs.Calls().size();
  unchanged->SubWindow()->close();
  EXPECT_FALSE(IsOpen(unchanged));
  EXPECT_EQ(Dialogs.Calls().size(), asked);

  // Cancel keeps the window and the edit; No drops the edit and closes.
  TXCfgEditForm* f = readForm();
  level(f)->FSetCurrValue("9");
  Dialogs.AnswerMessage(mrCancel);
  f->SubWindow()->close();
  EXPECT_TRUE(IsOpen(f));
  EXPECT_EQ(Dialogs.Calls().back().Text, question);
  EXPECT_EQ(level(f)->FGetCurrValue(), "9");
  Dialogs.AnswerMessage(mrNo);
  f->SubWindow()->close();
  EXPECT_FALSE(IsOpen(f));
  EXPECT_FALSE(fs::exists(local));

  // Sent and taken by the device: nothing left to lose. A send the device refused is.
  f = readForm();
  level(f)->FSetCurrValue("12");
  Dialogs.AnswerMessage(mrYes);  // "Czy wysłać ..."
  Dialogs.AnswerMessage(mrOk);
  f->SendCfgAct->trigger();
  Answer(f, WM_CFG_SENT, "", -5);
  Dialogs.AnswerMessage(mrCancel);
  f->SubWindow()->close();
  ASSERT_TRUE(IsOpen(f));
  EXPECT_EQ(Dialogs.Calls().back().Text, question);
  level(f)->FSetCurrValue("13");
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  f->SendCfgAct->trigger();
  Answer(f, WM_CFG_SENT, "");
  Answer(f, WM_CFG_VERIFY, Device.Sent);
  asked = Dialogs.Calls().size();
  f->SubWindow()->close();
  EXPECT_FALSE(IsOpen(f));
  EXPECT_EQ(Dialogs.Calls().size(), asked);
  EXPECT_FALSE(fs::exists(local));

  // Saved with Ctrl+S: closes silently until the next edit; Yes saves it to the window's file.
  f = readForm();
  level(f)->FSetCurrValue("21");
  f->SaveAct->trigger();
  ASSERT_TRUE(fs::exists(local));
  asked = Dialogs.Calls().size();
  level(f)->FSetCurrValue("22");
  Dialogs.AnswerMessage(mrYes);
  f->SubWindow()->close();
  EXPECT_FALSE(IsOpen(f));
  EXPECT_EQ(Dialogs.Calls().size(), asked + 1);
  EXPECT_EQ(Dialogs.Calls().back().Text, question);
  EXPECT_NE(ReadAll(local).find("VALUE=\"22\""), std::string::npos);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, AFileThatDoesNotLoadCannotBeSavedOrSent) {
  WriteAll(File, "<GROUP>\r\n  <GROUP NAME=\"A\">\r\n  </ITEM>\r\n");
  Dialogs.AnswerMessage(mrOk);
  TXCfgEditForm* f = NewForm();
  f->DeviceBound = true;
  f->SetDevice(&Device);
  f->CfgInterf = &Device;
  f->OpenFile(File);
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text.rfind("Błąd podczas otwarcia pliku", 0), 0u);
  EXPECT_FALSE(f->SaveAct->isEnabled());
  EXPECT_FALSE(f->SendCfgAct->isEnabled());
  f->SaveAct->trigger();
  EXPECT_EQ(ReadAll(File), "<GROUP>\r\n  <GROUP NAME=\"A\">\r\n  </ITEM>\r\n");  // not replaced by an empty tree
  EXPECT_TRUE(Dialogs.Done());
}

// The file under an open window is damaged and reopened: the error is shown, the window
// keeps its tree and edits, and neither Ctrl+S nor the closing question writes over the
// file; the tree can still be saved elsewhere.
TEST_F(XCfgEditFormTest, AReloadThatFailsKeepsTheTreeAndNeverWritesOverTheFile) {
  const std::string damaged[] = {"garbage without any element\r\n", "", std::string("\x00\xFF\x01", 3),
                                 kSet.substr(0, kSet.size() / 2),
                                 "<GROUP NAME=\"CFG\">\r\n  <GROUP NAME=\"Main\">\r\n  </ITEM>\r\n"};
  for (const std::string& bad : damaged) {
    SCOPED_TRACE(bad);
    WriteAll(File, kSet);
    TXCfgEditForm* f = FileForm();
    Sett(f, "CFG\\Main\\Level")->FSetCurrValue("9");
    WriteAll(File, bad);
    Dialogs.AnswerMessage(mrYes);  // "Czy chcesz ponownie otworzyć konfigurację?"
    Dialogs.AnswerMessage(mrOk);   // the error box
    f->ReloadAct->trigger();
    ASSERT_EQ(Dialogs.Calls().back().Text.rfind("Błąd podczas otwarcia pliku " + File, 0), 0u)
        << Dialogs.Calls().back().Text;
    EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "9");
    EXPECT_FALSE(f->SaveAct->isEnabled());
    f->activateWindow();
    QTest::keyClick(f, Qt::Key_S, Qt::ControlModifier);
    f->SaveAct->trigger();
    EXPECT_EQ(ReadAll(File), bad);

    // Closing: Cancel keeps the window; Yes saves as another file, and only there.
    Dialogs.AnswerMessage(mrCancel);
    f->SubWindow()->close();
    ASSERT_TRUE(IsOpen(f));
    const std::string copy = Dir / "copy.set";
    Dialogs.AnswerMessage(mrYes);
    Dialogs.AnswerSave(copy);
    f->SubWindow()->close();
    EXPECT_FALSE(IsOpen(f));
    EXPECT_EQ(ReadAll(File), bad);
    EXPECT_NE(ReadAll(copy).find("VALUE=\"9\""), std::string::npos);
    EXPECT_TRUE(Dialogs.Done());
  }
}

// Opening another file that does not load keeps the window on its own file and tree.
TEST_F(XCfgEditFormTest, OpeningADamagedFileKeepsTheWindowOnItsOwnFile) {
  TXCfgEditForm* f = FileForm();
  const std::string other = Dir / "other.set";
  WriteAll(other, "<GROUP");
  Dialogs.AnswerOpen({other});
  Dialogs.AnswerMessage(mrOk);
  f->OpenAct->trigger();
  EXPECT_EQ(Dialogs.Calls().back().Text.rfind("Błąd podczas otwarcia pliku " + other, 0), 0u);
  EXPECT_EQ(f->FileName, File);
  EXPECT_TRUE(f->SaveAct->isEnabled());
  f->SaveAct->trigger();
  EXPECT_EQ(ReadAll(other), "<GROUP");
  EXPECT_NE(ReadAll(File).find("VALUE=\"7\""), std::string::npos);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, DeviceReadOnStartUpSendAndCompare) {
  TXCfgEditForm* f = DeviceForm();  // no local file: no error box, and it reads without asking
  EXPECT_TRUE(Dialogs.Calls().empty());
  EXPECT_FALSE(f->SaveAct->isEnabled());
  f->ReadOnStartUp();
  ASSERT_EQ(Device.Commands, std::vector<std::string>{"CFG_READ CFG"});
  EXPECT_EQ(FromQ(f->windowTitle()), "Edytor konfiguracji (CFG): Rec1");
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_READ, kSet);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Odczytano konfigurację z urządzenia");
  EXPECT_EQ(Dialogs.Calls().back().Caption, "Rec1");
  // The pane's lines name the device.
  EXPECT_EQ(Pane, (std::vector<std::string>{"Rec1: Odczytano konfigurację z urządzenia\\n",
                                            "Rec1: Otwarcie nastaw w edytorze.\\n"}));
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "7");
  EXPECT_TRUE(f->SendCfgAct->isEnabled());
  EXPECT_EQ(f->FileName, Dir / "CFG.set");
  EXPECT_EQ(f->PendingJobs(), 0u);

  // An edit sent after the question.
  Sett(f, "CFG\\Main\\Level")->FSetCurrValue("12");
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  f->SendCfgAct->trigger();
  EXPECT_EQ(Dialogs.Calls()[Dialogs.Calls().size() - 1].Text, "Czy wysłać konfigurację do urządzenia?");
  EXPECT_EQ(Device.Commands.back(), "CFG_WRITE CFG");
  EXPECT_NE(Device.Sent.find("VALUE=\"12\""), std::string::npos);
  EXPECT_NE(Device.Sent.find("BILD_TIME"), std::string::npos);
  Answer(f, WM_CFG_SENT, "");
  // Said only once the device, read back, holds what was sent.
  EXPECT_EQ(Device.Commands.back(), "CFG_READ CFG");
  EXPECT_EQ(Dialogs.Calls().back().Text, "Czy wysłać konfigurację do urządzenia?");
  Answer(f, WM_CFG_VERIFY, Device.Sent);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Przesłano konfigurację do urządzenia .");

  // Compared with what the device now holds: no differences.
  Dialogs.AnswerMessage(mrOk);
  f->CompareDevCfgAct->trigger();
  Answer(f, WM_CFG_COMPARE, Device.Sent);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Brak różnic.");

  // A failed read keeps the tree and says why.
  f->RecivCfgAct->trigger();
  Answer(f, WM_CFG_READ, "", -5);
  EXPECT_EQ(Pane.back(), "Rec1: Błąd podczas odczytu konfiguracji z urządzenia: brak odpowiedzi\\e\n");
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "12");

  f->TestCfgAct->trigger();
  EXPECT_EQ(Device.Commands.back(), "CFG_TEST CFG");
  EXPECT_TRUE(Dialogs.Done());
  SaveTestImage(f->grab().toImage(), "XCfgEditForm_device");
}

// A driver writes its texts for the message pane; a box shows them without the markup.
TEST_F(XCfgEditFormTest, ARefusedSendShowsTheDriversTextWithoutPaneMarkup) {
  TXCfgEditForm* f = DeviceForm();
  f->ReadOnStartUp();
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_READ, kSet);
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  f->SendCfgAct->trigger();
  TDoObject* job = Device.Jobs.back();
  job->ResultCode = 7;
  job->SetErrStr("Błąd, Brak uprawnień\\e\\n");
  TGuiMessage m{WM_CFG_SENT, reinterpret_cast<uintptr_t>(job), 7, job};
  f->Perform(m);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Błąd podczas wysyłania konfiguracji do urządzenia: Błąd, Brak uprawnień");
  EXPECT_EQ(Dialogs.Calls().back().Type, mtError);
  EXPECT_TRUE(Dialogs.Done());
}

// A setting the driver's refusal names by its path is named in the box by its caption, as
// the editor shows it, the path after it.
TEST_F(XCfgEditFormTest, ARefusedSendNamesTheSettingByItsCaption) {
  TXCfgEditForm* f = DeviceForm();
  f->ReadOnStartUp();
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_READ, kSet);
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  f->SendCfgAct->trigger();
  TDoObject* job = Device.Jobs.back();
  job->ResultCode = 114;
  job->SetErrStr("Konfiguracja odrzucona: Wartość jest większa od maximum dla nastawy:GROUP\\Main\\Level\\e\\n");
  TGuiMessage m{WM_CFG_SENT, reinterpret_cast<uintptr_t>(job), 114, job};
  f->Perform(m);
  EXPECT_EQ(Dialogs.Calls().back().Text,
            "Błąd podczas wysyłania konfiguracji do urządzenia: Konfiguracja odrzucona: Wartość jest większa od maximum "
            "dla nastawy: Główne: Poziom (GROUP\\Main\\Level)");
  EXPECT_TRUE(Dialogs.Done());
}

// After a send the editor reads the configuration back: a setting the device holds
// otherwise is said by name with both values, and the send is never called done.
TEST_F(XCfgEditFormTest, ASettingTheDeviceHoldsOtherwiseIsSaidAfterTheSend) {
  TXCfgEditForm* f = DeviceForm();
  f->ReadOnStartUp();
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_READ, kSet);
  Sett(f, "CFG\\Main\\Level")->FSetCurrValue("12");
  Dialogs.AnswerMessage(mrYes);
  f->SendCfgAct->trigger();
  Answer(f, WM_CFG_SENT, "");
  ASSERT_EQ(Device.Commands.back(), "CFG_READ CFG");
  std::string held = Device.Sent;
  const size_t at = held.find("VALUE=\"12\"");
  ASSERT_NE(at, std::string::npos);
  held.replace(at, 10, "VALUE=\"10\"");
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_VERIFY, held);
  const auto& said = Dialogs.Calls().back();
  EXPECT_EQ(said.Type, mtError);
  EXPECT_EQ(said.Text, "Urządzenie przechowuje inne wartości niż wysłane:\rGłówne: Poziom: wysłano 12, urządzenie przechowuje 10");
  for (const auto& c : Dialogs.Calls()) EXPECT_NE(c.Text, "Przesłano konfigurację do urządzenia .");
  EXPECT_NE(Pane.back().find("Poziom: wysłano 12, urządzenie przechowuje 10"), std::string::npos) << Pane.back();

  // A read-back that fails leaves the send unconfirmed, and says so.
  Dialogs.AnswerMessage(mrYes);
  f->SendCfgAct->trigger();
  Answer(f, WM_CFG_SENT, "");
  Dialogs.AnswerMessage(mrOk);
  Answer(f, WM_CFG_VERIFY, "", -5);
  EXPECT_EQ(Dialogs.Calls().back().Text,
            "Konfigurację wysłano, ale nie udało się jej odczytać z urządzenia do sprawdzenia: brak odpowiedzi");
  EXPECT_EQ(Dialogs.Calls().back().Type, mtWarning);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, StartUpAsksWithAFileAndNotOffLine) {
  WriteAll(Dir / "CFG.set", kSet);
  TXCfgEditForm* f = DeviceForm();
  Dialogs.AnswerMessage(mrNo);
  f->ReadOnStartUp();
  EXPECT_EQ(Dialogs.Calls().back().Text, "Czy chcesz odczytać konfigurację z urządzenia?");
  EXPECT_TRUE(Device.Commands.empty());

  Device.Connected = false;
  f->ReadOnStartUp();
  EXPECT_TRUE(Device.Commands.empty());
  f->UpdateActions();
  EXPECT_FALSE(f->RecivCfgAct->isEnabled());

  Device.Connected = true;
  ProgCfg().ReadOnly = true;
  f->UpdateActions();
  EXPECT_TRUE(f->RecivCfgAct->isEnabled());
  EXPECT_FALSE(f->SendCfgAct->isEnabled());
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, ClosingBeforeTheReplyLeavesTheJobToTheDevice) {
  TXCfgEditForm* f = DeviceForm();
  f->ReadOnStartUp();
  ASSERT_EQ(Device.Jobs.size(), 1u);
  f->SubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Device.Jobs[0]->Delivered.load());  // released: the device may free it
}

// A screen reader toggles the view buttons (it does not click them): the view switches
// as a click switches it, and the buttons show the view.
TEST_F(XCfgEditFormTest, TheViewButtonsAccessibleTogglesSwitchTheView) {
  TXCfgEditForm* f = FileForm();
  auto button = [&](QAction* a) {
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(f->ChildToolBar()->widgetForAction(a));
    EXPECT_NE(b, nullptr);
    EXPECT_NE(b->actionInterface(), nullptr);
    EXPECT_EQ(b->text(QAccessible::Name), a->text());
    return b->actionInterface();
  };
  button(f->ViewAsDataSheetAct)->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(f->Box()->ViewStyle(), vsDataSheet);
  ASSERT_EQ(f->Box()->DataSheets().size(), 1u);
  EXPECT_TRUE(f->ViewAsDataSheetAct->isChecked());
  EXPECT_FALSE(f->ViewAsFormAct->isChecked());
  // Toggled off, the view stays: one of the two is always shown.
  button(f->ViewAsDataSheetAct)->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(f->Box()->ViewStyle(), vsDataSheet);
  EXPECT_TRUE(f->ViewAsDataSheetAct->isChecked());
  button(f->ViewAsFormAct)->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(f->Box()->ViewStyle(), vsForm);
  EXPECT_TRUE(f->Box()->DataSheets().empty());
  EXPECT_TRUE(f->ViewAsFormAct->isChecked());
  EXPECT_FALSE(f->ViewAsDataSheetAct->isChecked());
  // The press still works as a click.
  button(f->ViewAsDataSheetAct)->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->Box()->ViewStyle() == vsDataSheet; }));
}

TEST_F(XCfgEditFormTest, DataSheetViewEditsCopiesAndKeepsItsColumnWidths) {
  TXCfgEditForm* f = FileForm();
  EXPECT_TRUE(f->ViewAsFormAct->isChecked());
  f->ViewAsDataSheetAct->trigger();
  EXPECT_TRUE(f->ViewAsDataSheetAct->isChecked());
  EXPECT_FALSE(f->ViewAsFormAct->isChecked());
  ASSERT_EQ(f->Box()->DataSheets().size(), 1u);
  TValueEditor* grid = f->Box()->DataSheets()[0];
  EXPECT_EQ(grid->XPath(), "CFG\\MAIN");
  EXPECT_EQ(FromQ(grid->item(0, 2)->text()), "Poziom");
  EXPECT_EQ(FromQ(grid->item(1, 2)->text()), "7");

  // Copy a cell, then paste a text over it.
  grid->SetSelection({2, 1, 2, 1});
  f->CopyToClipBoardAct->trigger();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kGridXmlMime));
  EXPECT_NE(data->data(kGridXmlMime).toStdString().find("TEXT=\"7\""), std::string::npos);
  QApplication::clipboard()->setText("55");
  f->PasteAct->trigger();
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "55");
  EXPECT_EQ(FromQ(grid->item(1, 2)->text()), "55");

  grid->setColumnWidth(2, 140);
  SaveTestImage(f->grab().toImage(), "XCfgEditForm_datasheet");
  Dialogs.AnswerMessage(mrNo);  // changed: the save question
  f->SubWindow()->close();
  ASSERT_FALSE(IsOpen(f));
  TExtIniFile ini(ProgCfg().GetCfgFileName());
  EXPECT_EQ(ini.ReadString("WIN_TXCfgEditForm", "ViewStyle", ""), "vsDataSheet");
  EXPECT_NE(ini.ReadString("WIN_TXCfgEditForm", "CFG\\MAIN", "").find(",140,"), std::string::npos);

  // A new window starts in the form view; its sheet has the widths again.
  TXCfgEditForm* again = FileForm();
  again->LoadLayoutFromIni();
  EXPECT_TRUE(again->ViewAsFormAct->isChecked());
  EXPECT_TRUE(again->Box()->DataSheets().empty());
  again->ViewAsDataSheetAct->trigger();
  ASSERT_EQ(again->Box()->DataSheets().size(), 1u);
  EXPECT_EQ(again->Box()->DataSheets()[0]->columnWidth(2), 140);
  // The window's own layout is saved as it is now, not as it was loaded.
  const int width = again->Box()->TreeWidth() + 37;
  again->Box()->SetTreeWidth(width);
  again->SubWindow()->close();
  ASSERT_FALSE(IsOpen(again));
  TExtIniFile after(ProgCfg().GetCfgFileName());
  EXPECT_EQ(after.ReadInteger("WIN_TXCfgEditForm", "TreeWidth", 0), width);
  EXPECT_NE(after.ReadString("WIN_TXCfgEditForm", "CFG\\MAIN", "").find(",140,"), std::string::npos);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgEditFormTest, TheMainWindowBringsAnOpenFileToTheFront) {
  TMainForm real({});
  real.resize(900, 600);
  real.show();
  const std::string other = Dir / "other.set";
  WriteAll(other, kSet);
  ASSERT_TRUE(real.OpenSettingsFile(File));
  ASSERT_TRUE(real.OpenSettingsFile(other));
  ASSERT_EQ(real.MdiArea()->subWindowList().size(), 2);
  auto activeFile = [&] {
    auto* f = dynamic_cast<TXCfgEditForm*>(real.MdiArea()->activeSubWindow()->widget());
    return f ? f->FileName : std::string();
  };
  EXPECT_EQ(activeFile(), other);
  EXPECT_TRUE(real.OpenSettingsFile(File));
  EXPECT_EQ(real.MdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(activeFile(), File);
}

TEST_F(XCfgEditFormTest, TheMainWindowOpensItAtItsOwnSizeWithItsCaption) {
  TMainForm real({});
  real.resize(1200, 800);  // room for its own size beside the tree, the file view and the strips
  real.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&real));
  TFirstShowProbe probe;
  ASSERT_TRUE(real.OpenSettingsFile(File));
  ASSERT_EQ(probe.Shown.size(), 1u);
  auto* f = dynamic_cast<TXCfgEditForm*>(real.MdiArea()->activeSubWindow()->widget());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(probe.Shown[0].Title, f->windowTitle());
  EXPECT_NE(probe.Shown[0].Title.toStdString().find(File), std::string::npos) << probe.Shown[0].Title.toStdString();
  EXPECT_EQ(probe.Shown[0].Client, QSize(640, 480));
}

// The tree shows its group names whole (within half of the panel) and keeps a width the
// user drags, in this window and the next one.
TEST_F(XCfgEditFormTest, TheTreeFitsItsGroupNamesAndKeepsAWidthTheUserSets) {
  const std::string longName = "Zabezpieczenie nadprądowe zwłoczne drugiego stopnia";
  std::string set = kSet;
  set.replace(set.find("DESCR=\"Główne\""), std::string("DESCR=\"Główne\"").size(), "DESCR=\"" + longName + "\"");
  WriteAll(File, set);
  main.resize(1300, 700);
  TXCfgEditForm* f = FileForm();
  f->SubWindow()->resize(1100, 500);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  f->LoadLayoutFromIni();
  QApplication::processEvents();
  QTreeWidget* tree = f->Box()->TreeView();
  auto namesWhole = [&] {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      const QRect r = tree->visualItemRect(*it);
      const int text = QFontMetrics(tree->font()).horizontalAdvance((*it)->text(0));
      if (r.left() + text > tree->viewport()->width()) return false;
    }
    return true;
  };
  EXPECT_GT(f->Box()->TreeWidth(), 120);
  EXPECT_TRUE(namesWhole()) << f->Box()->TreeWidth();
  EXPECT_LE(f->Box()->TreeWidth(), f->Box()->width() / 2);
  // Not wider than the names need.
  EXPECT_LE(f->Box()->TreeWidth(), QFontMetrics(tree->font()).horizontalAdvance(QString::fromStdString(longName)) + 120);
  // The user drags the splitter's handle to the right.
  auto* splitter = f->Box()->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  QSplitterHandle* handle = splitter->handle(1);
  const int before = f->Box()->TreeWidth();
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(60, 0)), handle->mapToGlobal(QPointF(grip + QPoint(60, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
  const int dragged = f->Box()->TreeWidth();
  ASSERT_GT(dragged, before + 30);
  EXPECT_TRUE(f->Box()->TreeWidthSet());
  f->SubWindow()->close();
  QApplication::processEvents();
  // The next window opens with the width the user set.
  TXCfgEditForm* again = FileForm();
  again->SubWindow()->resize(1100, 500);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
  again->LoadLayoutFromIni();
  QApplication::processEvents();
  EXPECT_EQ(again->Box()->TreeWidth(), dragged);
}

TEST_F(XCfgEditFormTest, MainWindowKindOpensAndFindsTheFile) {
  const TWindowKindDef* def = FindWindowKind(TWindowKind::CfgEditor);
  ASSERT_NE(def, nullptr);
  TSmartMDIChildForm* w = def->Create(&main);
  AddMdiChild(main, w);
  def->Open(*w, File, -1);
  std::string shown;
  ASSERT_TRUE(def->ShownFile(*w, shown));
  EXPECT_EQ(shown, File);
  auto* f = dynamic_cast<TXCfgEditForm*>(w);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Box()->TreeView()->topLevelItemCount(), 1);
}

}  // namespace

// ---- the whole chain: device host, Mrln driver, TCP module, recorder simulator ----------

namespace {

class XCfgEditChainTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitXCfgEditForm();
    fs::create_directories(FData.Path + "/drivers");
    fs::create_symlink(MRLN_DRIVER_FILE, FData.Path + "/drivers/MrlnDev.so");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ShowRecord = false;
    Sim.AddMemory(0, 0, 1 << 20, 0);
    Sim.AddMemory(1, 0, 1 << 16, 0);
    DeviceHostHooks().MainForm = &Main;
    DeviceHostHooks().PostToDeviceWindows = [](uintptr_t W, uint32_t M, uintptr_t A, uintptr_t B) {
      corvanta::PostToDeviceWindows(W, M, A, B);
    };
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    ProgCfg().ReadOnly = false;
  }
  std::string PaneText() { return Pane.Text(); }
  TLoadedAction* CfgAction(TVCLDevice& Device) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n)
      for (size_t i = 0; i < Device.JobNodes().GetItem(n)->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(Device.JobNodes().GetItem(n)->Actions.GetItem(i));
            a && a->Item.CRV3ServiceType == svtSHOWCFG)
          return a;
    return nullptr;
  }

  // A devsim recorder holding Cfg as its configuration, a device connected to it with
  // the administrator's login (the recorder takes a configuration from no one else) and
  // its configuration editor open with what it read (the read's box answered).
  TXCfgEditForm* OpenEditorOnDevsim(const std::string& Name, const std::string& Cfg) {
    const std::string seed = FData.Path + "/seed";
    fs::create_directories(seed);
    WriteAll(seed + "/CFG.XML", Cfg);
    Devsim = std::make_unique<TDevsim>(seed);
    EXPECT_NE(Devsim->Port, 0);
    Device = MakeDevice(Name, "Mrln", "OTCP;127.0.0.1;" + std::to_string(Devsim->Port));
    EXPECT_TRUE(Device->DevThread().IsBound());
    Device->Connect();
    if (!WaitUntil([&] { return Device->IsConnected(); }, 10000)) return nullptr;
    Device->DevThread().Login(MakeDoTarget(Device->GetWnd(), WM_DEVJOB_LOGIN), "admin");
    if (!WaitUntil([&] { return Pane.CountContaining(Name + ": Logowanie: OK") == 1; }, 10000)) {
      ADD_FAILURE() << PaneText();
      return nullptr;
    }
    TLoadedAction* action = CfgAction(*Device);
    if (!action) return nullptr;
    Main.show();
    Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"
    action->Execute(nullptr);
    auto* form = dynamic_cast<TXCfgEditForm*>(action->Window());
    if (form && !WaitUntil([&] { return Dialogs.Calls().size() == 1 && form->PendingJobs() == 0; }, 10000)) {
      ADD_FAILURE() << PaneText();
      return nullptr;
    }
    return form;
  }

  std::unique_ptr<TDevsim> Devsim;
  TVCLDevice* Device = nullptr;
  sim::MrlnSimDevice Sim;
  sim::MrlnSimService Service{Sim};
  sim::OrxSimulator Orx{Sim};
  TTestMainForm Main;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
};

TEST_F(XCfgEditChainTest, TheConfigurationIsReadComparedEditedAndSent) {
  Sim.PutFile("A:\\CFG.XML", kSet);
  Service.SetConfiguration(kSet);
  TVCLDevice* device = MakeDevice("Mr1", "Mrln", Orx.ConnStr());
  ASSERT_TRUE(device->DevThread().IsBound());
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000));
  TLoadedAction* action = CfgAction(*device);
  ASSERT_NE(action, nullptr);
  Main.show();
  Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"; no box for the missing local file
  action->Execute(nullptr);
  auto* form = dynamic_cast<TXCfgEditForm*>(action->Window());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->CfgName, "CFG");
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 1 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Odczytano konfigurację z urządzenia");
  TSettItem* level = form->Box()->SettGroup().GetSetting("CFG\\Main\\Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->FGetCurrValue(), "7");

  // Unchanged: the device holds the same configuration.
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 2; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[1].Text, "Brak różnic.");

  // An edit sent after the question reaches the device as its differences.
  level->FSetCurrValue("33");
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 4 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[2].Text, "Czy wysłać konfigurację do urządzenia?");
  // This recorder serves a configuration fixed by the test: read back after the send, it
  // still holds the old value, and the editor says so instead of calling the send done.
  EXPECT_EQ(Dialogs.Calls()[3].Text,
            "Urządzenie przechowuje inne wartości niż wysłane:\rGłówne: Poziom: wysłano 33, urządzenie przechowuje 7");
  EXPECT_NE(Sim.FileText("A:\\CFG_WR.TXT").value_or("").find("\\Main\\Level=33\r\n"), std::string::npos)
      << Sim.FileText("A:\\CFG_WR.TXT").value_or("");

  ProgCfg().ReadOnly = true;
  form->UpdateActions();
  EXPECT_FALSE(form->SendCfgAct->isEnabled());
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  SaveTestImage(Main.grab().toImage(), "XCfgEditForm_chain");
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// The recorder as its own process: the configuration it holds is read, edited in the data
// sheet, sent and then held by the recorder ("A:\\CFG.XML" rebuilt from it on every read).
TEST_F(XCfgEditChainTest, TheDevsimRecorderHoldsTheSentConfiguration) {
  TXCfgEditForm* form = OpenEditorOnDevsim("Mr2", kSet);
  ASSERT_NE(form, nullptr);
  TVCLDevice* device = Device;
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Odczytano konfigurację z urządzenia");

  form->ViewAsDataSheetAct->trigger();
  ASSERT_EQ(form->Box()->DataSheets().size(), 1u);
  TValueEditor* grid = form->Box()->DataSheets()[0];
  ASSERT_EQ(FromQ(grid->item(0, 2)->text()), "Poziom");
  EXPECT_TRUE(grid->SetEditText(2, 1, "44"));
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 3 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[2].Text, "Przesłano konfigurację do urządzenia .");

  // What the recorder now builds equals the edited tree.
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 4; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[3].Text, "Brak różnic.");
  // And read back into the editor, the value is the sent one.
  Dialogs.AnswerMessage(mrOk);
  form->RecivCfgActExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 5 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(form->Box()->SettGroup().GetSetting("CFG\\Main\\Level")->FGetCurrValue(), "44");
  SaveTestImage(Main.grab().toImage(), "XCfgEditForm_devsim");

  // An edit neither sent nor saved keeps the window on Cancel; once the recorder took it,
  // the window closes without a question. The read-back rebuilt the view's data sheet.
  ASSERT_EQ(form->Box()->DataSheets().size(), 1u);
  grid = form->Box()->DataSheets()[0];
  EXPECT_TRUE(grid->SetEditText(2, 1, "45"));
  Dialogs.AnswerMessage(mrCancel);
  form->SubWindow()->close();
  ASSERT_EQ(Dialogs.Calls().size(), 6u);
  EXPECT_EQ(Dialogs.Calls()[5].Text, "Konfiguracja została zmieniona. Czy chcesz zapisać?");
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  form->SendCfgActExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 8 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(Dialogs.Calls()[7].Text, "Przesłano konfigurację do urządzenia .");
  QPointer<TXCfgEditForm> alive(form);
  form->SubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Dialogs.Calls().size(), 8u);
  EXPECT_FALSE(fs::exists(fs::path(device->GetPath()) / "CFG.set"));
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// Keys typed into the form against the recorder: a refused entry is said, keeps the old
// value in the tree and holds up sending, saving and comparing, each naming the field;
// the recorder keeps its value.
TEST_F(XCfgEditChainTest, ARefusedEntryIsNeverSentSavedOrCompared) {
  TXCfgEditForm* form = OpenEditorOnDevsim("Mr3", kSet);
  ASSERT_NE(form, nullptr);
  TVCLDevice* device = Device;
  TSettItem* level = form->Box()->SettGroup().GetSetting("CFG\\Main\\Level");
  ASSERT_NE(level, nullptr);
  auto* edit = qobject_cast<QLineEdit*>(form->Box()->PanelOf(level)->Controls().at(0));
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "999");
  EXPECT_EQ(level->FGetCurrValue(), "7") << "a keystroke is no value";
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(level->FGetCurrValue(), "7");
  EXPECT_EQ(FromQ(edit->text()), "999");
  EXPECT_NE(FromQ(form->Box()->EntryNote()->text()).find("[0 ... 100]"), std::string::npos);

  size_t calls = Dialogs.Calls().size();
  for (QAction* command : {form->SendCfgAct, form->SaveAct, form->CompareDevCfgAct, form->ChangesAct}) {
    SCOPED_TRACE(FromQ(command->objectName()));
    ASSERT_TRUE(command->isEnabled());
    Dialogs.AnswerMessage(mrOk);
    command->trigger();
    ASSERT_EQ(Dialogs.Calls().size(), ++calls);
    const std::string said = Dialogs.Calls().back().Text;
    EXPECT_NE(said.find("Główne: "), std::string::npos) << said;
    EXPECT_NE(said.find("Poziom (\"999\")"), std::string::npos) << said;
    EXPECT_NE(said.find("[0 ... 100]"), std::string::npos) << said;
    EXPECT_EQ(form->PendingJobs(), 0);
  }
  EXPECT_FALSE(fs::exists(fs::path(device->GetPath()) / "CFG.set")) << "nothing saved";

  // Esc brings the value back; the recorder holds what the editor shows.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(FromQ(edit->text()), "7");
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == calls + 1; }, 10000));
  EXPECT_EQ(Dialogs.Calls().back().Text, "Brak różnic.");
  SaveTestImage(Main.grab().toImage(), "XCfgEditForm_refused");
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// The recorder's configuration says what it can hold: a step and the characters a text
// keeps, as well as a range. Typed in, a value between steps, a character it drops and a
// value beyond its range are each refused where they were typed, with the reason, and
// the recorder keeps its values; a value it holds is taken.
TEST_F(XCfgEditChainTest, EntriesTheRecorderCannotHoldAreRefusedWithTheReason) {
  InitSettingsTexts();  // the refusals' texts, in this test's own dictionary
  TXCfgEditForm* form = OpenEditorOnDevsim("Mr4", kLimited);
  ASSERT_NE(form, nullptr);
  TVCLDevice* device = Device;

  const struct {
    const char* Path;
    const char* Typed;
    const char* Reason;
  } cases[] = {
      {"CFG\\Main\\Pre", "0.0015", "krokiem 0.001"},
      {"CFG\\Main\\Pre", "100", "[0.001 ... 32.767]"},
      {"CFG\\Main\\Name", "Pole_1", "znaków \"ole_\" (przechowuje: A-Z0-9, spacja)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TSettItem* item = form->Box()->SettGroup().GetSetting(c.Path);
    ASSERT_NE(item, nullptr);
    const std::string before = item->FGetCurrValue();
    auto* edit = qobject_cast<QLineEdit*>(form->Box()->PanelOf(item)->Controls().at(0));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(item->FGetCurrValue(), before);
    const std::string note = FromQ(form->Box()->EntryNote()->text());
    EXPECT_NE(note.find(c.Reason), std::string::npos) << note;
    EXPECT_NE(note.find(item->FGetDescr()), std::string::npos) << note;
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(item->FGetCurrValue(), before);
  }
  // What the recorder holds is taken.
  TSettItem* pre = form->Box()->SettGroup().GetSetting("CFG\\Main\\Pre");
  auto* edit = qobject_cast<QLineEdit*>(form->Box()->PanelOf(pre)->Controls().at(0));
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "0.002");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(pre->FGetCurrValue(), "0.002");
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// A tree that says nothing of the recorder's limits (a ".set" file made elsewhere) holds
// values the recorder cannot hold: the driver refuses the whole send before anything is
// written, and the box names the setting by its caption, with the reason.
TEST_F(XCfgEditChainTest, ASendTheDriverRefusesNamesTheSettingByItsCaption) {
  InitSettingsTexts();  // the refusals' texts, in this test's own dictionary
  TXCfgEditForm* form = OpenEditorOnDevsim("Mr5", kLimited);
  ASSERT_NE(form, nullptr);
  TVCLDevice* device = Device;

  const struct {
    const char* Path;
    const char* Value;
    const char* Said;
  } cases[] = {
      {"CFG\\Main\\Pre", "0.0015", "krokiem 0.001, wartość między krokami dla nastawy: Główne: Czas przed ("},
      {"CFG\\Main\\Pre", "100", "maximum dla nastawy: Główne: Czas przed ("},
      {"CFG\\Main\\Name", "Pole_1", "znaków \"ole_\" (przechowuje: A-Z0-9, spacja) dla nastawy: Główne: Nazwa pola ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TSettItem* item = form->Box()->SettGroup().GetSetting(c.Path);
    ASSERT_NE(item, nullptr);
    const std::string before = item->FGetCurrValue();
    for (const char* limit : {"MIN", "MAX", "STEP", "CHARS"}) item->AttribDelete(limit);
    item->FSetCurrValue(c.Value);
    const size_t calls = Dialogs.Calls().size();
    Dialogs.AnswerMessage(mrYes);
    Dialogs.AnswerMessage(mrOk);
    form->SendCfgActExecute();
    ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == calls + 2 && form->PendingJobs() == 0; }, 10000));
    const auto& said = Dialogs.Calls().back();
    EXPECT_EQ(said.Type, mtError);
    EXPECT_NE(said.Text.find(c.Said), std::string::npos) << said.Text;
    // The path (as the driver names it, in capitals) follows in brackets.
    std::string path = std::string(c.Path).substr(3) + ")";
    for (char& ch : path) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(said.Text.find(path), std::string::npos) << said.Text;
    item->FSetCurrValue(before);
  }
  // Nothing reached the recorder: it holds what it held.
  Dialogs.AnswerMessage(mrOk);
  form->CompareDevCfgExecute();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Calls().size() == 8 && form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(Dialogs.Calls().back().Text, "Brak różnic.");
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// The editor's commands, its menu and its menu button speak the chosen language: in
// English none of them keeps a Polish caption, and back in Polish they have them again.
TEST_F(XCfgEditFormTest, CommandCaptionsFollowTheLanguage) {
  InitLanguage();  // this fixture's own node classes: the language files' too
  TXCfgEditForm* f = FileForm();
  auto captions = [&] {
    std::vector<std::string> texts;
    for (QAction* a : f->findChildren<QAction*>())
      if (!a->isSeparator() && !a->text().isEmpty()) texts.push_back(FromQ(a->text()));
    for (QToolButton* b : f->findChildren<QToolButton*>())
      if (b->menu()) texts.push_back(FromQ(b->text()));
    return texts;
  };
  auto polish = [](const std::string& T) {
    return std::regex_search(T, std::regex("ą|ć|ę|ł|ń|ó|ś|ź|ż|Ł|Ś|Ż|Konfiguracja|Raport|Wklej|Zapisz"));
  };
  const std::vector<std::string> before = captions();
  EXPECT_GE(std::count_if(before.begin(), before.end(), polish), 10);
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("English");
  ASSERT_EQ(LanguageList().ActivLanguge(), "English");
  f->AfterShow();
  for (const std::string& t : captions()) EXPECT_FALSE(polish(t)) << t;
  LanguageList().FSetActivLanguge("Polski");
  f->AfterShow();
  EXPECT_EQ(captions(), before);
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
}

// The device writes its configuration's texts in the chosen language: after a switch an
// unchanged tree read from it is read again at once, without a box; an edited one stays.
TEST_F(XCfgEditFormTest, AnUnchangedDeviceTreeIsReadAgainAfterALanguageSwitch) {
  InitLanguage();
  Device.Connected = true;
  TXCfgEditForm* f = DeviceForm();
  f->AfterShow();
  f->ReadOnStartUp();
  Dialogs.AnswerMessage(mrOk);  // "Odczytano konfigurację z urządzenia"
  Answer(f, WM_CFG_READ, kSet);
  const size_t reads = Device.Commands.size(), boxes = Dialogs.Calls().size();
  f->AfterShow();  // no switch: nothing read
  EXPECT_EQ(Device.Commands.size(), reads);
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  LanguageList().FSetActivLanguge("English");
  f->AfterShow();
  ASSERT_EQ(Device.Commands.size(), reads + 1);
  EXPECT_EQ(Device.Commands.back(), "CFG_READ CFG");
  Answer(f, WM_CFG_READ, std::regex_replace(kSet, std::regex("VALUE=\"7\""), "VALUE=\"8\""));
  EXPECT_EQ(Dialogs.Calls().size(), boxes);  // no box for it
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "8");
  Sett(f, "CFG\\Main\\Level")->FSetCurrValue("9");
  LanguageList().FSetActivLanguge("Polski");
  f->AfterShow();  // an edited tree is not read over
  EXPECT_EQ(Device.Commands.size(), reads + 1);
  EXPECT_EQ(Sett(f, "CFG\\Main\\Level")->FGetCurrValue(), "9");
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(TLanguageList::GetDefaultLanguage());
  Dialogs.AnswerMessage(mrNo);  // closing asks for the edit
  f->SubWindow()->close();
  EXPECT_FALSE(IsOpen(f));
  EXPECT_TRUE(Dialogs.Done());
}

}  // namespace
