/*
 * Exercises the dialog service that program code reaches through DialogService(): filter parsing,
 * the scripted service that tests put in its place, and the return of the earlier service. The
 * tests queue answers on a TScriptedDialogService, install it with a TScopedDialogService, make
 * the calls as program code would, then look at the recorded calls, the errors and the answers
 * left over. Modal answers are functions that operate the shown dialog, so the modal test drives
 * real Qt widgets.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ScriptedDialogService.h"

using namespace corvanta;

TEST(DialogService, FileFilterInDescriptionMaskPairs) {
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  };
  // Bars separate alternating descriptions and mask lists, and semicolons separate masks. The
  // Recordings string has four fields between its bars, so it gives two filters, the first with
  // three masks. Spaces around a mask are trimmed, and case is kept.
  const Case cases[] = {
      {"", {}},
      {"COMTRADE (*.cfg)|*.cfg", {{"COMTRADE (*.cfg)", {"*.cfg"}}}},
      {"Recordings|*.cfg;*.CFG;*.zip|All files (*.*)|*.*",
       {{"Recordings", {"*.cfg", "*.CFG", "*.zip"}}, {"All files (*.*)", {"*.*"}}}},
      {"Settings| *.set ; *.xml ", {{"Settings", {"*.set", "*.xml"}}}},
      {"*.txt", {{"*.txt", {"*.txt"}}}},  // a lone mask stands for itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<TFileFilter> got = ParseFileFilter(c.filter);
    // Must be fatal: the loop below uses the index of got to read c.expected.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Description, c.expected[i].first);
      EXPECT_EQ(got[i].Masks, c.expected[i].second);
    }
  }
}

TEST(DialogService, ScriptedAnswersInOrderAndRecordsTheCalls) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  ASSERT_EQ(&DialogService(), &dialogs);
  // Answers are queued in the order of the calls below, one per call, eight in all.
  dialogs.AnswerMessage(mrNo);
  dialogs.AnswerInput("Stacja 2");
  // An empty optional plays the user cancelling, so the second InputBox returns its default "x".
  dialogs.AnswerInput(std::nullopt);
  dialogs.AnswerOpen({"/d/a.cfg", "/d/b.cfg"}, 2);
  dialogs.AnswerSave("/d/out.cfg");
  dialogs.AnswerFolder("/d");
  dialogs.AnswerColor(0x00FF00);
  TFontInfo bold;
  bold.Bold = true;
  dialogs.AnswerFont(bold);

  TDialogService& s = DialogService();
  EXPECT_EQ(s.MessageDlg("Usunąć?", "Pytanie", mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(s.InputBox("Nazwa", "Podaj nazwę", "x"), "Stacja 2");
  EXPECT_EQ(s.InputBox("Nazwa", "Podaj nazwę", "x"), "x");
  // The request carries data both ways: the filter goes in, and the chosen name and filter index
  // come back in the same object.
  TFileDialogRequest open;
  open.Filter = "A|*.a|B|*.b";
  ASSERT_TRUE(s.OpenFile(open));
  EXPECT_EQ(open.FileName, "/d/a.cfg");
  EXPECT_EQ(open.FileNames.size(), 1u) << "one file unless several were asked for";
  EXPECT_EQ(open.FilterIndex, 2);
  TFileDialogRequest save;
  save.FileName = "proposed.cfg";
  ASSERT_TRUE(s.SaveFile(save));
  EXPECT_EQ(save.FileName, "/d/out.cfg");
  std::string folder = "/start";
  ASSERT_TRUE(s.SelectFolder("Folder", folder));
  EXPECT_EQ(folder, "/d");
  int32_t color = 0;
  ASSERT_TRUE(s.ChooseColor(color));
  EXPECT_EQ(color, 0x00FF00);
  TFontInfo font;
  ASSERT_TRUE(s.ChooseFont(font));
  EXPECT_TRUE(font.Bold);

  EXPECT_TRUE(dialogs.Done());
  ASSERT_EQ(dialogs.Calls().size(), 8u);
  EXPECT_EQ(dialogs.Calls()[0].Text, "Usunąć?");
  EXPECT_EQ(dialogs.Calls()[0].Buttons, mbYesNo);
  // Index 3 is the OpenFile call, after one message and two input boxes.
  EXPECT_EQ(dialogs.Calls()[3].Text, "A|*.a|B|*.b");
  // The name is recorded as it was proposed, although the answer has since replaced it in the
  // request.
  EXPECT_EQ(dialogs.Calls()[4].Value, "proposed.cfg");
}

TEST(DialogService, AnUnscriptedOrMismatchedCallIsAnErrorAnsweredAsCancel) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  EXPECT_EQ(DialogService().MessageDlg("?", "", mtWarning, mbOKCancel), mrCancel);
  // An open-file answer does not fit InputQuery, so it stays queued and v keeps its value.
  // Together with the message call on an empty queue that makes two errors and one pending answer.
  dialogs.AnswerOpen({"/x"});
  std::string v = "keep";
  EXPECT_FALSE(DialogService().InputQuery("c", "p", v));
  EXPECT_EQ(v, "keep");
  EXPECT_EQ(dialogs.Errors().size(), 2u);
  EXPECT_EQ(dialogs.Pending(), 1u);
  EXPECT_FALSE(dialogs.Done());
}

TEST(DialogService, TheRealServiceComesBackWhenTheScopeEnds) {
  TDialogService* before = &DialogService();
  {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    EXPECT_NE(&DialogService(), before);
  }
  EXPECT_EQ(&DialogService(), before);
  EXPECT_NE(dynamic_cast<TQtDialogService*>(&DialogService()), nullptr);
}

namespace {

// A dialog that refuses OK while its field is empty, as the program's dialogs validate.
class TNameDialog : public QDialog {
public:
  TNameDialog() {
    setWindowTitle("Nazwa folderu");
    setObjectName("dlgInputFolderName");
    auto* layout = new QVBoxLayout(this);
    Edit = new QLineEdit(this);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Edit);
    layout->addWidget(Buttons);
    // accept is virtual, so this connection reaches the override below and OK passes through its
    // check.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  void accept() override {
    // Only the base call closes the dialog, so returning without it leaves the dialog open.
    if (!Edit->text().isEmpty()) QDialog::accept();
  }
  QLineEdit* Edit;
  QDialogButtonBox* Buttons;
};

}  // namespace

TEST(DialogService, AScriptedModalShowFillsAndPressesTheRealWidgets) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  // Each script casts to the type it expects, which holds only while the scripts are queued in the
  // order of the ShowModal calls.
  dialogs.AnswerModal([](QDialog& d) {
    auto& dlg = static_cast<TNameDialog&>(d);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClicks(dlg.Edit, "Rozdzielnia");
    QTest::mouseClick(dlg.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  dialogs.AnswerModal([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  dialogs.AnswerModal([](QDialog& d) { static_cast<TNameDialog&>(d).accept(); });  // empty: refused, stays open

  TNameDialog a, b, c;
  EXPECT_EQ(DialogService().ShowModal(a), QDialog::Accepted);
  EXPECT_EQ(a.Edit->text(), "Rozdzielnia");
  EXPECT_EQ(DialogService().ShowModal(b), QDialog::Rejected);
  EXPECT_TRUE(dialogs.Errors().empty());
  // The third script returns with the dialog still open. The service then closes it as rejected
  // and records the one error expected below.
  EXPECT_EQ(DialogService().ShowModal(c), QDialog::Rejected);
  EXPECT_FALSE(c.isVisible());
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Caption, "Nazwa folderu");
  EXPECT_EQ(dialogs.Calls()[0].Text, "dlgInputFolderName");
}
