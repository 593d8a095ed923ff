// The device text window: the file work on its own (byte and ini compare, repair, the
// file's form, zip entries), the window against a fake text device, and the whole chain
// through the Mrln driver, the TCP module and the recorder simulator.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>

#include "DeviceTestSupport.h"
#include "EditTextForm.h"
#include "FakeDeviceInterf.h"
#include "FileTools.h"
#include "GuiImages.h"
#include "MrlnSimDevice.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "ScriptedDialogService.h"
#include "TestMainForm.h"
#include "TreeActActions.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Runs one compare and gathers the lines the document reports through its callback, in the order
// they come. The verdict and the summary text return through Equal and Result, so a case can check
// the three apart.
std::vector<std::string> Collect(TEditTextDoc& Doc, const std::string& Text, const std::string& File, bool& Equal,
                                 std::string& Result) {
  std::vector<std::string> lines;
  Equal = Doc.CompareWithFile(Text, File, Result, [&](const std::string& L) { lines.push_back(L); });
  return lines;
}

class EditTextDocTest : public ::testing::Test {
protected:
  void SetUp() override { InitEditTextForm(); }
  TempFolder Dir;
  TScopedDictionary Dict;
  std::string File() const { return Dir.Path + "/PROC.KEY"; }
};

TEST_F(EditTextDocTest, TextTravelsInCodePage1250WithCrLf) {
  // The text has letters outside ASCII and bare line feeds. Saving must turn each line feed into
  // CR LF and each letter into its one CP1250 byte, and loading must undo both, or an unedited
  // file would differ from the device's.
  const std::string text = "\\CH1\\DESCR=Napięcie L1\nżółw=1\n";
  const std::string bytes = TEditTextDoc::ToFileBytes(text);
  EXPECT_EQ(bytes, Utf8ToCp1250("\\CH1\\DESCR=Napięcie L1\r\nżółw=1\r\n"));
  EXPECT_EQ(TEditTextDoc::FromFileBytes(bytes), text);
  TEditTextDoc::SaveText(File(), text);
  EXPECT_EQ(ReadAll(File()), bytes);
  EXPECT_EQ(TEditTextDoc::LoadText(File()), text);
  // A missing file throws here, while CompareWithFile takes it as empty; callers have to treat the
  // two differently.
  EXPECT_THROW(TEditTextDoc::LoadText(Dir.Path + "/none"), Exception);
}

TEST_F(EditTextDocTest, ByteCompareReportsAsATable) {
  TEditTextDoc doc;
  // Forty bytes with no line break, so conversion to the file form leaves the length alone and a
  // position in the text is also the position in the file.
  const std::string base(40, 'a');
  WriteAll(File(), base);
  struct Case {
    const char* Name;
    std::string Text;
    bool Equal;
    std::vector<std::string> Lines;
    std::string Result;
  };
  // Positions 0, 3, 6 up to 27 are changed, ten in all, with the length kept at 40, so the compare
  // goes byte by byte instead of stopping at the sizes.
  std::string tenDiffer = base;
  for (int i = 0; i < 10; ++i) tenDiffer[size_t(i * 3)] = 'b';
  std::vector<std::string> tenLines;
  // Nine lines are expected for ten differences: the table lists the first nine and the tenth
  // shows up just in the closing count. The line ends in a backslash and an n as two characters,
  // not in a line feed.
  for (int i = 0; i < 9; ++i) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d.Position : %d  Editor=0x62  File=0x61\\n", i + 1, i * 3);
    tenLines.push_back(buf);
  }
  tenLines.push_back("Diffrents count = 10\\n");
  // The added line feed is compared in its file form, CR LF, hence 42 against 40 and not 41. A
  // different length gives the two sizes and a summary text in place of the table; differing bytes
  // of equal length leave the summary empty.
  const std::vector<Case> cases = {
      {"unchanged", base, true, {}, ""},
      {"ten bytes", tenDiffer, false, tenLines, ""},
      {"longer", base + "\n", false, {"Editor size = 42\\n", "File size   = 40\\n"}, "Pliki o różnej długości"},
  };
  for (const Case& c : cases) {
    bool equal = false;
    std::string result;
    EXPECT_EQ(Collect(doc, c.Text, File(), equal, result), c.Lines) << c.Name;
    EXPECT_EQ(equal, c.Equal) << c.Name;
    EXPECT_EQ(result, c.Result) << c.Name;
  }
  // A small byte is shown in two places, as the box always showed it.
  WriteAll(File(), std::string("\x05", 1));
  // Starts as true so that the call has to write the out parameter. Bytes below 0x10 are padded
  // with a blank and not a zero, giving "0x 6".
  bool equal = true;
  std::string result;
  EXPECT_EQ(Collect(doc, "\x06", File(), equal, result)[0], "1.Position : 0  Editor=0x 6  File=0x 5\\n");
  // No file: equal only to an empty text.
  EXPECT_TRUE(doc.CompareWithFile("", Dir.Path + "/none", result, {}));
  EXPECT_FALSE(doc.CompareWithFile("x", Dir.Path + "/none", result, {}));
}

TEST_F(EditTextDocTest, IniCompareIgnoresCommentsAndOrder) {
  TEditTextDoc doc;
  doc.IniMode = true;
  // The file is written in CP1250 with CR LF while the cases are UTF-8 with line feeds, so the
  // compare must bring both to one form before it looks at the values.
  WriteAll(File(), Utf8ToCp1250("[MAIN]\r\nA=1\r\nB=zażółć\r\n\r\n[NET]\r\nIP=10.0.0.1\r\n"));
  struct Case {
    const char* Name;
    std::string Text;
    bool Equal;
    size_t Lines;
  };
  // Keys are matched by section and name, so order, blank lines and comments do not count. The
  // last case sets a rule apart: with [NET] gone from the editor, the key the file alone has is
  // reported in one line, yet the verdict stays equal.
  const std::vector<Case> cases = {
      {"same", "[MAIN]\nA=1\nB=zażółć\n[NET]\nIP=10.0.0.1\n", true, 0},
      {"comment and blank lines", "; komentarz\n[MAIN]\n\nA=1\n;x\nB=zażółć\n[NET]\nIP=10.0.0.1\n", true, 0},
      {"other order", "[NET]\nIP=10.0.0.1\n[MAIN]\nB=zażółć\nA=1\n", true, 0},
      {"changed value", "[MAIN]\nA=2\nB=zażółć\n[NET]\nIP=10.0.0.1\n", false, 1},
      {"key only the file has", "[MAIN]\nA=1\nB=zażółć\n", true, 1},
  };
  for (const Case& c : cases) {
    bool equal = false;
    std::string result;
    auto lines = Collect(doc, c.Text, File(), equal, result);
    EXPECT_EQ(equal, c.Equal) << c.Name;
    EXPECT_EQ(lines.size(), c.Lines) << c.Name;
  }
  bool equal = true;
  std::string result;
  auto lines = Collect(doc, "[MAIN]\nA=2\nB=zażółć\n[NET]\nIP=10.0.0.1\n", File(), equal, result);
  ASSERT_EQ(lines.size(), 1u);
  // The editor's value stands first and the file's second: A=2 in the editor against A=1 on disk
  // reads [2]->[1].
  EXPECT_NE(lines[0].find("[2]->[1]"), std::string::npos) << lines[0];
}

TEST_F(EditTextDocTest, RepairRemovesBlankAndCommentLines) {
  // Repair trims each line and the blanks around the equals sign, drops blank and comment lines
  // and keeps the order of the rest. A bare key gains an equals sign, so "B" becomes "B=".
  EXPECT_EQ(TEditTextDoc::RepairIni("; nagłówek\n\\CH1\\RANGE = 10\n\n[MAIN]\n  A=1  \n;x\n\nB\n"),
            "\\CH1\\RANGE=10\n[MAIN]\nA=1\nB=\n");
  EXPECT_EQ(TEditTextDoc::RepairIni(""), "");
}

TEST_F(EditTextDocTest, ZipEntryIsReadByName) {
  const std::string zipName = Dir.Path + "/fw.zip";
  int err = 0;
  zip_t* z = zip_open(zipName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  const std::string readme = Utf8ToCp1250("Wersja 2.1\r\nPoprawki łączności\r\n");
  // The final 0 leaves the buffer with the caller: libzip reads it when the archive is closed, so
  // readme must live past zip_close.
  zip_source_t* src = zip_source_buffer(z, readme.data(), readme.size(), 0);
  ASSERT_GE(zip_file_add(z, "ReadMe.txt", src, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(z), 0);

  TEditTextDoc doc;
  doc.ZipMode = true;
  doc.FileName = zipName;
  // The entry was added as "ReadMe.txt" and is asked for in lower case, so the lookup must ignore
  // case.
  doc.RmtFileName = "readme.txt";
  EXPECT_EQ(doc.LoadLocal(), "Wersja 2.1\nPoprawki łączności\n");
  doc.RmtFileName = "missing.txt";
  try {
    doc.LoadLocal();
    // Reached when nothing was thrown. It records the failure without throwing, so the handler
    // below does not hide it.
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message has to name the entry that was asked for, since the archive itself opened well.
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
  }
  WriteAll(Dir.Path + "/bad.zip", "no archive");
  doc.FileName = Dir.Path + "/bad.zip";
  EXPECT_THROW(doc.LoadLocal(), Exception);
}

// ---- the window against a fake text device --------------------------------------------

class TFakeTextDevice : public TFakeDevice, public ICRV3TextInterf {
public:
  // Both permissions follow the Connected flag, so a test switches the window's device commands on
  // and off by setting it.
  bool CanWrite() override { return Connected; }
  bool CanRead() override { return Connected; }
  TDoObject* ReadFile(TDoTarget T, const std::string& Local, const std::string& Rmt) override {
    return Add(T, TCmdBldr::CommandText(cmFILE_READ, Local, Rmt));
  }
  TDoObject* WriteFile(TDoTarget T, const std::string& Local, const std::string& Rmt) override {
    return Add(T, TCmdBldr::CommandText(cmFILE_WRITE, Local, Rmt));
  }
  // Nothing is carried out: the command text is kept for the checks and the job stays open until a
  // test completes it through Answer. That lets a test look at the window between request and
  // reply.
  TDoObject* Add(TDoTarget T, const std::string& Command) {
    Commands.push_back(Command);
    Jobs.push_back(new TDoObject(T, Command, ""));
    return Jobs.back();
  }
};

// The window against a device that answers on demand. Dialogs comes before UseDialogs, which
// refers to it, and main comes after Device, so the main window is destroyed while the device its
// child window was given still exists.
class EditTextFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitEditTextForm();
    Form = new TEditTextForm;
    Form->SetCaptionText(Dir.Path + "/PROC.KEY");
    Form->FSetRmtFileName("A:\\PROC.KEY");
    Form->SetDevice(&Device);
    // Lines meant for the message pane are caught here, so a test can tell them from the text of a
    // message box.
    Form->OnMsgOut = [this](const std::string& T) { Pane.push_back(T); };
    main.resize(700, 420);
    main.show();
    AddMdiChild(main, Form);
  }
  // The device answers the last job: the file it wrote (or the error code).
  void Answer(const std::string& Bytes, int32_t Code = 0) {
    TDoObject* job = Device.Jobs.back();
    TCmdParser p;
    p.LoadFromCommand(job->GetCommand());
    if (Code == 0) WriteAll(p.Params[0], Bytes);
    job->ResultCode = Code;
    TGuiMessage m{p.Command() == cmFILE_READ ? WM_DEVJOB_FILEREAD : WM_DEVJOB_FILEWRITE,
                  reinterpret_cast<uintptr_t>(job), uintptr_t(Code), job};
    Form->Perform(m);
  }
  std::string Local() const { return Dir.Path + "/PROC.KEY"; }

  TempConfigHome Home;
  TempFolder Dir;
  TScopedDictionary Dict;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
  TFakeTextDevice Device;
  TTestMainForm main;
  TEditTextForm* Form;
  std::vector<std::string> Pane;
};

TEST_F(EditTextFormTest, ReadsEditsComparesAndSends) {
  Form->Open(&Device);
  ASSERT_EQ(Device.Commands.size(), 1u);
  EXPECT_EQ(Device.Commands[0], TCmdBldr::CommandText(cmFILE_READ, Local(), "A:\\PROC.KEY"));
  EXPECT_EQ(Form->windowTitle(), "Rec1: A:\\PROC.KEY");
  const std::string device = Utf8ToCp1250("\\CH1\\DESCR=Napięcie\r\n\\CH1\\RANGE=10\r\n");
  Answer(device);
  EXPECT_EQ(Form->Text(), "\\CH1\\DESCR=Napięcie\n\\CH1\\RANGE=10\n");
  EXPECT_TRUE(Form->Doc.FileName == Local());
  EXPECT_TRUE(Form->Device && Form->LoadFromDevAct->isEnabled());

  // Unchanged: "Brak różnic." and nothing in the pane; the compare copy goes.
  Dialogs.AnswerMessage(mrOk);
  Form->CompareWithDevAct->trigger();
  // The compare read goes to a temporary name beside the local file, so the device's version does
  // not overwrite the file being edited. The copy must be gone once the compare is done.
  const std::string copy = MakeTmpFileName(Local());
  EXPECT_EQ(Device.Commands.back(), TCmdBldr::CommandText(cmFILE_READ, copy, "A:\\PROC.KEY"));
  Answer(device);
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Brak różnic.");
  EXPECT_EQ(Dialogs.Calls()[0].Caption, "A:\\PROC.KEY");
  EXPECT_TRUE(Pane.empty());
  EXPECT_FALSE(fs::exists(copy));

  // Edited: a different length gives the sizes and the two texts in one box.
  Form->SetText("\\CH1\\DESCR=Napięcie\n\\CH1\\RANGE=250\n");
  Dialogs.AnswerMessage(mrOk);
  Form->CompareWithDevAct->trigger();
  Answer(device);
  // The summary from the compare and the window's own sentence are joined with nothing between
  // them.
  EXPECT_EQ(Dialogs.Calls().back().Text, "Pliki o różnej długościSą różnice. Patrz okno komunikatów.");
  EXPECT_EQ(Pane, (std::vector<std::string>{"Editor size = 37\\n", "File size   = 36\\n"}));

  // A compare read that fails keeps the edits.
  Form->CompareWithDevAct->trigger();
  Answer("", -7);
  EXPECT_EQ(Form->Text(), "\\CH1\\DESCR=Napięcie\n\\CH1\\RANGE=250\n");

  // Send: save the change (Yes), confirm (Yes), the write goes out with the local file.
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrYes);
  Form->SendToDevAct->trigger();
  EXPECT_EQ(Dialogs.Calls()[2].Text, "Konfiguracja została zmieniona. Czy zapisać zmiany na dysku?");
  EXPECT_EQ(Dialogs.Calls()[3].Text, "Czy wysłać do urządzenia Rec1: A:\\PROC.KEY konfigurację z pliku " + Local());
  // Checked before the reply, because the Answer below empties the local file.
  EXPECT_EQ(ReadAll(Local()), Utf8ToCp1250("\\CH1\\DESCR=Napięcie\r\n\\CH1\\RANGE=250\r\n"));
  EXPECT_EQ(Device.Commands.back(), TCmdBldr::CommandText(cmFILE_WRITE, Local(), "A:\\PROC.KEY"));
  Answer("", 0);
  EXPECT_EQ(Form->PendingJobs(), 0u);
  EXPECT_TRUE(Dialogs.Done());

  SaveTestImage(main.grab().toImage(), "edit-text");
}

TEST_F(EditTextFormTest, AFailedFirstReadLeavesTheEditorEmptyAndTheActionsFollowTheConnection) {
  Form->Open(&Device);
  Answer("", 5);
  EXPECT_EQ(Form->Text(), "");
  EXPECT_EQ(Form->PendingJobs(), 0u);
  Device.Connected = false;
  // The connection changed without the window knowing; this message makes it work out its actions
  // again.
  TGuiMessage state{WM_DEVTHREAD_STATE, 0, 0};
  Form->Perform(state);
  EXPECT_FALSE(Form->LoadFromDevAct->isEnabled());
  EXPECT_FALSE(Form->SendToDevAct->isEnabled());
  // Called directly, past the disabled action, it must still refuse: the command count stays at
  // the one read from Open.
  Form->ReadFromDevice();
  EXPECT_EQ(Device.Commands.size(), 1u);
  // The device is then marked connected again, so the action can stay disabled for one reason
  // alone: the window no longer has a device.
  Form->ClearDevice();
  Device.Connected = true;
  Form->UpdateActions();
  EXPECT_FALSE(Form->CompareWithDevAct->isEnabled());
}

TEST_F(EditTextFormTest, ClosingAnEditedTextAsks) {
  Form->Open(&Device);
  Answer("A=1\r\n");
  // Guarded pointers, because closing deletes the window; they turn null where a plain pointer
  // would dangle.
  QPointer<QMdiSubWindow> frame = Form->SubWindow();
  QPointer<TEditTextForm> form = Form;
  Form->SetText("A=2\n");
  Dialogs.AnswerMessage(mrCancel);
  frame->close();
  // Deletion by deleteLater waits for the event loop. Forcing it here makes sure that a window
  // closed in spite of Cancel would be gone before the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Text(), "A=2\n");
  Dialogs.AnswerMessage(mrNo);
  frame->close();
  EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
  // After No the file keeps what the device read put there, and the edit is dropped.
  EXPECT_EQ(ReadAll(Local()), "A=1\r\n");
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_EQ(Dialogs.Calls()[0].Buttons, mbYesNoCancel);
}

TEST_F(EditTextFormTest, IniModeRepairsAndUnchangedTextClosesWithoutAsking) {
  Form->FSetIniFiltrVisible(true);
  EXPECT_TRUE(Form->IniFilrAct->isVisible());
  Form->Open(&Device);
  Answer("[MAIN]\r\n; uwaga\r\n\r\nA=1\r\n");
  Form->IniFilrAct->trigger();
  EXPECT_EQ(Form->Text(), "[MAIN]\nA=1\n");
  // No value changed: the ini-aware compare finds nothing to save.
  EXPECT_EQ(Form->SaveIfChanged(), mrYes);
  EXPECT_TRUE(Dialogs.Calls().empty());
}

TEST_F(EditTextFormTest, FileModeShowsALocalFileReadOnly) {
  WriteAll(Dir.Path + "/view.log", "linia 1\r\nlinia 2\r\n");
  auto* view = new TEditTextForm;
  view->SetCaptionText(Dir.Path + "/view.log");
  view->FSetDevBtnsVisible(false);
  // The mode has to be set before Open, which then loads the local file at once. The device is
  // connected, yet no command reaches it.
  view->Doc.FileMode = true;
  view->SetDevice(&Device);
  view->Open(&Device);
  AddMdiChild(main, view);
  EXPECT_EQ(view->Text(), "linia 1\nlinia 2\n");
  EXPECT_TRUE(view->EditMemo->isReadOnly());
  EXPECT_FALSE(view->SendToDevAct->isVisible());
  EXPECT_FALSE(view->LoadFromAct->isEnabled());
  EXPECT_EQ(view->SaveIfChanged(), mrYes);
  EXPECT_EQ(Device.Commands.size(), 0u);
}

TEST_F(EditTextFormTest, FileModeShowsAZipEntryReadOnly) {
  const std::string zipName = Dir.Path + "/fw.zip";
  int err = 0;
  zip_t* z = zip_open(zipName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  const std::string readme = Utf8ToCp1250("Wersja 2.1\r\nPoprawki łączności\r\n");
  ASSERT_GE(zip_file_add(z, "readme.txt", zip_source_buffer(z, readme.data(), readme.size(), 0), 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  auto* view = new TEditTextForm;
  view->SetCaptionText(zipName);
  view->FSetRmtFileName("readme.txt");
  // Both modes together: the caption text gives the archive's path, the remote name gives the
  // entry within it, and the title shows the entry.
  view->Doc.ZipMode = true;
  view->Doc.FileMode = true;
  view->SetDevice(&Device);
  view->Open(&Device);
  AddMdiChild(main, view);
  EXPECT_EQ(view->Text(), "Wersja 2.1\nPoprawki łączności\n");
  EXPECT_TRUE(view->EditMemo->isReadOnly());
  EXPECT_EQ(view->windowTitle(), "Rec1: readme.txt");
  // An entry the archive lacks: a clear error, no window content.
  auto missing = std::make_unique<TEditTextForm>();
  missing->SetCaptionText(zipName);
  missing->FSetRmtFileName("none.txt");
  missing->Doc.ZipMode = missing->Doc.FileMode = true;
  EXPECT_THROW(missing->Open(&Device), Exception);
}

// The view item of a device's menu: the file chosen in the device folder opens read-only.
class EditTextActionTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitEditTextForm();
    // The action places its window in this main form, so the hook must be set before an item is
    // executed.
    DeviceHostHooks().MainForm = &Main;
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    // Empty entries replace the window kinds in the program-wide registration, so the creators set
    // up for this fixture do not carry over into later tests.
    RegisterDevWindowKind(TDevWindowKind::EditText, {});
    RegisterDevWindowKind(TDevWindowKind::ViewText, {});
  }
  TTestMainForm Main;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
};

TEST_F(EditTextActionTest, TheViewItemOpensTheChosenFileReadOnly) {
  TVCLDevice* device = MakeDevice("V1", "FAKE", "FTCP;127.0.0.1;1");
  WriteAll(device->GetPath() + "run.log", "start\r\nstop\r\n");
  TLoadedAction* view = nullptr;
  // The search stops after the first node with a match. Within that node it runs on, so with two
  // view items the later one is taken.
  for (size_t n = 0; n < device->JobNodes().Count() && !view; ++n)
    for (size_t i = 0; i < device->JobNodes().GetItem(n)->Actions.Count(); ++i)
      if (auto* a = dynamic_cast<TLoadedAction*>(device->JobNodes().GetItem(n)->Actions.GetItem(i));
          a && a->Item.CRV3ServiceType == svtVIEWTEXT)
        view = a;
  ASSERT_NE(view, nullptr);
  // The action asks for the file while it executes, so the choice is queued first. A local file
  // needs no device reply, so the text can be checked straight after.
  Dialogs.AnswerOpen({device->GetPath() + "run.log"});
  Main.show();
  view->Execute(nullptr);
  auto* form = dynamic_cast<TEditTextForm*>(view->Window());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Text(), "start\nstop\n");
  EXPECT_TRUE(form->Doc.FileMode);
  EXPECT_TRUE(form->EditMemo->isReadOnly());
  EXPECT_FALSE(form->LoadFromDevAct->isVisible());
  EXPECT_TRUE(Dialogs.Done());
}

// ---- the whole chain -------------------------------------------------------------------

class EditTextChainTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitEditTextForm();
    fs::create_directories(FData.Path + "/drivers");
    // The driver is linked into the test's own folder under the name MrlnDev.so; this has to
    // happen before the folder is loaded.
    fs::create_symlink(MRLN_DRIVER_FILE, FData.Path + "/drivers/MrlnDev.so");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ShowRecord = false;
    Sim.AddMemory(0, 0, 1 << 20, 0);
    Sim.AddMemory(1, 0, 1 << 16, 0);
    DeviceHostHooks().MainForm = &Main;
    // Forwards device messages to the windows, so replies arrive here by the program's own path
    // and not through a hand-made Perform as with the fake device.
    DeviceHostHooks().PostToDeviceWindows = [](uintptr_t W, uint32_t M, uintptr_t A, uintptr_t B) {
      corvanta::PostToDeviceWindows(W, M, A, B);
    };
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    RegisterDevWindowKind(TDevWindowKind::EditText, {});
    RegisterDevWindowKind(TDevWindowKind::ViewText, {});
  }
  // Matches the service type and the remote name together, since a device can offer several text
  // files. Gives the first match or null, which the caller must check.
  TLoadedAction* EditAction(TVCLDevice& Device, const std::string& Remote) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n)
      for (size_t i = 0; i < Device.JobNodes().GetItem(n)->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(Device.JobNodes().GetItem(n)->Actions.GetItem(i));
            a && a->Item.CRV3ServiceType == svtEDITTEXT && a->Item.RmtFileName == Remote)
          return a;
    return nullptr;
  }

  // The simulator serves this device by reference, so Sim is declared first and destroyed last.
  sim::MrlnSimDevice Sim;
  sim::OrxSimulator Orx{Sim};
  TTestMainForm Main;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
};

TEST_F(EditTextChainTest, TheDeviceFileIsReadEditedComparedAndSent) {
  Sim.PutFile("A:\\PROC.KEY", Utf8ToCp1250("\\CH1\\DESCR=Napięcie L1\r\n\\CH1\\RANGE=10\r\n"));
  TVCLDevice* device = MakeDevice("Mr1", "Mrln", Orx.ConnStr());
  ASSERT_TRUE(device->DevThread().IsBound());
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000));
  TLoadedAction* edit = EditAction(*device, "A:\\PROC.KEY");
  ASSERT_NE(edit, nullptr);
  Main.show();
  edit->Execute(nullptr);
  auto* form = dynamic_cast<TEditTextForm*>(edit->Window());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Doc.FileName, device->GetPath() + "PROC.KEY");
  // The read runs in the background, and text in the editor is the sign that it arrived. This
  // works because the window starts empty and the file is not.
  ASSERT_TRUE(WaitUntil([&] { return !form->Text().empty(); }, 10000));
  EXPECT_EQ(form->Text(), "\\CH1\\DESCR=Napięcie L1\n\\CH1\\RANGE=10\n");

  // A compare read the simulator fails keeps the edits.
  form->SetText("\\CH1\\DESCR=Napięcie L1\n\\CH1\\RANGE=250\n");
  // Both file requests are made to fail, so the compare read fails whichever of the two the driver
  // uses.
  for (uint8_t sub : {orx::fsOpenFile, orx::fsReadNamed})
    Orx.Inject({sim::SimFault::Status, orx::rqFile, sub, 0, -1, 0, -5, 0});
  form->CompareWithDevice();
  // The text must not change, so it cannot signal the end; the count of open jobs does. The faults
  // are cleared afterwards, or the next compare could fail as well.
  ASSERT_TRUE(WaitUntil([&] { return form->PendingJobs() == 0; }, 10000));
  EXPECT_EQ(form->Text(), "\\CH1\\DESCR=Napięcie L1\n\\CH1\\RANGE=250\n");
  Orx.ClearFaults();

  Dialogs.AnswerMessage(mrOk);
  form->CompareWithDevice();
  ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Calls().empty(); }, 10000));
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Pliki o różnej długościSą różnice. Patrz okno komunikatów.");

  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrYes);
  form->SendToDevice();
  const std::string sent = Utf8ToCp1250("\\CH1\\DESCR=Napięcie L1\r\n\\CH1\\RANGE=250\r\n");
  // The simulator can hold the new file before the window has handled the reply, so the two are
  // waited for separately.
  EXPECT_TRUE(WaitUntil([&] { return Sim.FileText("A:\\PROC.KEY") == sent; }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return form->PendingJobs() == 0; }, 10000));
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  SaveTestImage(Main.grab().toImage(), "edit-text-device");
  // Going offline and waiting for it ends the connection while the simulator still exists; the
  // fixture's members are destroyed soon after.
  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

}  // namespace
