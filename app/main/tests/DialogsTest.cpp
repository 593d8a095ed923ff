/*
 * Drives the small modal dialogs and the message window through real widgets and checks what their
 * callers get back. A modal test queues its answer with AnswerModal before the dialog opens. The
 * answer then runs on the open dialog, types and clicks there and copies what it saw into locals,
 * which are checked after the dialog has closed. The message window is not modal: it sits in an
 * MDI area, and its tests wait in the event loop for closing and for error output.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "EnterPassword.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "TestMainForm.h"
#include "VkMessageForm.h"
#include "dlgInputFolderName.h"
#include "dlgSelectClrMode.h"

using namespace corvanta;
using namespace apptest;

namespace {

class DialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitDlgInputFolderName();
    InitDlgSelectClrMode();
  }
  TScopedDictionary FDict;
  TScriptedDialogService Dialogs;
  // Members are built in the order they are declared and destroyed in reverse, so this must stay
  // below Dialogs, which it refers to.
  TScopedDialogService FUse{Dialogs};
};

TEST_F(DialogsTest, FolderNameOkOnlyForAnIdentifier) {
  const std::pair<const char*, bool> cases[] = {{"Ab_9-", true}, {"", false}, {"a b", false}, {"a.b", false},
                                                {"Żuraw", false}, {"x", true}};
  for (const auto& [name, ok] : cases) {
    TdlgInputFolderNameForm dlg;
    bool enabled = false;
    std::string label;
    // The init capture gives the lambda its own copy of the pointer, because C++17 does not let a
    // lambda capture a structured binding by name.
    Dialogs.AnswerModal([&, name = name](QDialog&) {
      // Setting and clearing a seed makes the text change even in the empty case, where nothing is
      // typed afterwards.
      dlg.FolderNameedit->setText("seed");
      dlg.FolderNameedit->clear();
      QString text = QString::fromUtf8(name);
      // Typed where the test keyboard has the keys, pasted otherwise.
      bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
      if (ascii) QTest::keyClicks(dlg.FolderNameedit, text);
      else dlg.FolderNameedit->insert(text);
      enabled = dlg.OkButton->isEnabled();
      label = dlg.FolderNameLabel->text().toStdString();
      // A disabled button ignores clicks, so a refused name has to leave through Cancel or the
      // dialog would stay open.
      QTest::mouseClick(enabled ? dlg.OkButton : dlg.CancelButton, Qt::LeftButton);
    });
    int result = DialogService().ShowModal(dlg);
    EXPECT_EQ(enabled, ok) << name;
    EXPECT_EQ(result, ok ? mrOk : mrCancel) << name;
    // Holds for refused names too: "a b" ends in mrCancel, yet the getter still returns "a b".
    EXPECT_EQ(dlg.GetFolderName(), name);
    EXPECT_EQ(label, "Podaj nazwę folderu");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "CorvantaV3");
  }
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(DialogsTest, PasswordGivesTheTextAlsoAfterCancel) {
  for (bool ok : {true, false}) {
    std::string caption, prompt;
    bool hidden = false;
    Dialogs.AnswerModal([&](QDialog& d) {
      // The reference cast throws std::bad_cast if some other dialog comes up.
      auto& form = dynamic_cast<TEnterPasswordForm&>(d);
      caption = form.windowTitle().toStdString();
      prompt = form.PromptLabel->text().toStdString();
      hidden = form.PasswordEdit->echoMode() == QLineEdit::Password;
      QTest::keyClicks(form.PasswordEdit, "Quilt9");
      QTest::mouseClick(ok ? form.OKBtn : form.CancelBtn, Qt::LeftButton);
    });
    // The old value shows that Cancel overwrites it as well: both rounds end with "Quilt9", so
    // callers must go by the returned bool.
    std::string password = "old";
    EXPECT_EQ(InputPassword("Service", "Password:", password), ok);
    EXPECT_EQ(password, "Quilt9");
    EXPECT_EQ(caption, "Service");
    EXPECT_EQ(prompt, "Password:");
    EXPECT_TRUE(hidden);
  }
}

TEST_F(DialogsTest, ClearModeOnlyFromAChosenItem) {
  struct Case {
    int item;  // -1: none chosen
    bool ok;
    bool mode;
    char expected;
  };
  // The last row chooses item 2 but cancels, so its 'A' is never compared.
  const Case cases[] = {{-1, true, false, 0}, {0, true, true, 'T'}, {1, true, true, 'N'}, {2, true, true, 'A'},
                        {2, false, true, 'A'}};
  for (const Case& c : cases) {
    TdlgSelectClrModeForm dlg;
    dlg.SetCaption("REC-7");
    std::string label, last;
    Dialogs.AnswerModal([&](QDialog&) {
      label = dlg.TxtLabel->text().toStdString();
      last = dlg.Items[2]->text().toStdString();
      if (c.item >= 0) QTest::mouseClick(dlg.Items[c.item], Qt::LeftButton);
      QTest::mouseClick(c.ok ? dlg.OkButton : dlg.CancelButton, Qt::LeftButton);
    });
    int result = DialogService().ShowModal(dlg);
    char mode = 0;
    // Only OK with a chosen item yields a mode.
    bool yields = result == mrOk && dlg.GetMode(mode);
    EXPECT_EQ(yields, c.ok && c.mode) << c.item;
    if (yields) { EXPECT_EQ(mode, c.expected); }
    EXPECT_EQ(dlg.windowTitle().toStdString(), "REC-7");
    EXPECT_EQ(label, "Jakie pliki chcesz usunąć?");
    EXPECT_EQ(last, "Wszystkie pliki");
  }
  // Shown again, a dialog starts with no item chosen.
  TdlgSelectClrModeForm dlg;
  // Checked before the dialog is shown, so item 1 would give 'N' if showing did not clear the
  // choice.
  dlg.Items[1]->setChecked(true);
  Dialogs.AnswerModal([](QDialog& d) { d.accept(); });
  DialogService().ShowModal(dlg);
  char mode = 0;
  EXPECT_FALSE(dlg.GetMode(mode));
}

TEST_F(DialogsTest, MessageWindowListsAndFiles) {
  TempFolder dir;
  TTestMainForm main;
  auto* vk = new TVkMessage;
  // QPointer turns null when the window is deleted, which is what the wait at the end looks for.
  QPointer<QMdiSubWindow> sub = AddMdiChild(main, vk);
  vk->SetCaption("Device info");
  vk->AddInfo("Name", "MRLN-1");
  vk->AddInfo("Serial no.", "42");
  vk->ShowInfo();
  // Dots pad both names to 12 characters: "Name" gets eight, "Serial no." gets two after its own.
  EXPECT_EQ(vk->InfoMemo->toPlainText().toStdString(), "Name........ : MRLN-1\nSerial no... : 42");
  EXPECT_EQ(sub->windowTitle().toStdString(), "Device info");

  // Byte B3 is "ł" in this code page. The hex escape ends there only because "o" is not a hex
  // digit; a letter from a to f would be read into it.
  WriteFileSafely(dir / "a.txt", "first\r\nzw\xB3oka\r\n");  // code page 1250 without a mark
  vk->ShowFile(dir / "a.txt");
  EXPECT_EQ(vk->InfoMemo->toPlainText().toStdString(), "first\nzwłoka");
  EXPECT_EQ(sub->windowTitle().toStdString(), dir / "a.txt");

  EXPECT_THROW(vk->ShowFile(dir / "missing.txt"), EFileError);
  // A failed load leaves no old text behind, while the caption already names the file that could
  // not be read.
  EXPECT_TRUE(vk->InfoMemo->toPlainText().isEmpty());
  EXPECT_EQ(sub->windowTitle().toStdString(), dir / "missing.txt");

  // Esc in the memo closes the window and frees it.
  QTest::keyClick(vk->InfoMemo, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sub.isNull(); }, 5000));
}

TEST_F(DialogsTest, MissingFileInTheMainProgramGivesTheErrorLine) {
  TempConfigHome home;
  InitProgCfg();
  TMainForm main({});
  auto* vk = new TVkMessage;
  AddMdiChild(main, vk);
  vk->AddInfo("x", "y");
  vk->ShowInfo();
  // The error leaves a handler the way the program's events do.
  QTimer::singleShot(0, vk, [vk, &home] { vk->ShowFile(home / "none.txt"); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return main.ExtMemo()->toPlainText().contains("E R R O R : "); }, 5000));
  EXPECT_TRUE(vk->InfoMemo->toPlainText().isEmpty());
  EXPECT_EQ(main.MdiArea()->subWindowList().size(), 1);
}

}  // namespace
