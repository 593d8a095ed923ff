// The real dialogs, answered from the event loop they run.
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

#include "DialogService.h"
#include "TempFolder.h"

using namespace corvanta;

namespace {

// Runs Action on the modal dialog of type T once it is up.
template <class T>
void WhenShown(std::function<void(T&)> Action) {
  // A modal dialog blocks its caller in its own event loop, so the answer has to be arranged
  // before the dialog is opened. The timer looks every 5 ms, and a modal widget of another type,
  // or none, leaves it polling.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, Action] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before Action runs, so that the dialog is answered once even if Action turns the
      // event loop.
      poll->stop();
      // A plain delete would destroy the timer inside its own signal, together with the lambda
      // that is running.
      poll->deleteLater();
      Action(*d);
    }
  });
  poll->start(5);
}

}  // namespace

// NoButton stands for pressing Escape: with Yes, No and Cancel it gives mrCancel, while a box with
// only OK gives mrOk.
TEST(QtDialogService, MessageBoxButtonsGiveTheirResults) {
  TQtDialogService s;
  struct Case {
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton press;  // NoButton: Esc
    TModalResult expected;
  };
  const Case cases[] = {
      {mbYesNo, QMessageBox::No, mrNo},
      {mbYesNo, QMessageBox::Yes, mrYes},
      {mbYesNoCancel, QMessageBox::NoButton, mrCancel},
      {mbOK, QMessageBox::NoButton, mrOk},
      {mbOKCancel, QMessageBox::Ok, mrOk},
      {mbRetryCancel, QMessageBox::Retry, mrRetry},
      {mbAbortRetryIgnore, QMessageBox::Ignore, mrIgnore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.buttons));
    std::string text;
    // Capturing locals by reference works because MessageDlg returns only after this has answered
    // the box.
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      text = box.text().toStdString();
      if (c.press == QMessageBox::NoButton) QTest::keyClick(&box, Qt::Key_Escape);
      else box.button(c.press)->click();
    });
    EXPECT_EQ(s.MessageDlg("Usunąć folder?", "Pytanie", mtConfirmation, c.buttons), c.expected);
    EXPECT_EQ(text, "Usunąć folder?");
  }
}

TEST(QtDialogService, EnterPressesTheDefaultButton) {
  TQtDialogService s;
  WhenShown<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
  // The last argument names the default button, so Return answers No even though Yes is there too.
  EXPECT_EQ(s.MessageDlg("?", "", mtWarning, mbYesNo, mrNo), mrNo);
}

TEST(QtDialogService, InputQueryGivesTheTextOnlyWhenAccepted) {
  TQtDialogService s;
  WhenShown<QInputDialog>([](QInputDialog& d) {
    d.setTextValue("Stacja 1");
    d.accept();
  });
  std::string value = "old";
  EXPECT_TRUE(s.InputQuery("Nazwa", "Podaj", value));
  EXPECT_EQ(value, "Stacja 1");
  WhenShown<QInputDialog>([](QInputDialog& d) {
    // The text is changed before rejecting, so the test fails if the dialog's text is copied back
    // without looking at the outcome.
    d.setTextValue("lost");
    d.reject();
  });
  EXPECT_FALSE(s.InputQuery("Nazwa", "Podaj", value));
  EXPECT_EQ(value, "Stacja 1");
}

// The filter is a list of name and pattern pairs split by bars, with semicolons between patterns.
// Qt wants "Recordings (*.cfg *.zip)", so both the list and the semicolons are rewritten.
// FilterIndex counts from 1: 2 preselects "All files".
TEST(QtDialogService, FileDialogsTakeTheFilterAndGiveBackItsIndex) {
  TempFolder dir;
  // The open dialog is to accept this file, so it has to exist.
  std::ofstream(dir / "a.cfg") << "x";
  TQtDialogService s;
  QStringList shownFilters, selectedFilter;
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    shownFilters = d.nameFilters();
    selectedFilter = QStringList{d.selectedNameFilter()};
    d.selectFile(QString::fromStdString(dir / "a.cfg"));
    // QFileDialog declares accept() protected; through the QDialog base it can be called, and
    // being virtual it still runs the file dialog's own version.
    static_cast<QDialog&>(d).accept();
  });
  TFileDialogRequest r;
  r.InitialDir = dir.Path;
  r.Filter = "Recordings|*.cfg;*.zip|All files|*.*";
  r.FilterIndex = 2;
  ASSERT_TRUE(s.OpenFile(r));
  EXPECT_EQ(shownFilters, (QStringList{"Recordings (*.cfg *.zip)", "All files (*.*)"}));
  EXPECT_EQ(selectedFilter, QStringList{"All files (*.*)"});
  EXPECT_EQ(r.FileName, dir / "a.cfg");
  EXPECT_EQ(r.FilterIndex, 2);

  WhenShown<QFileDialog>([&](QFileDialog& d) {
    d.selectNameFilter("Recordings (*.cfg *.zip)");
    // Has no extension, so DefaultExt must complete it to new.cfg. The first filter is chosen by
    // hand, which has to come back as index 1.
    d.selectFile(QString::fromStdString(dir / "new"));
    static_cast<QDialog&>(d).accept();
  });
  TFileDialogRequest save;
  save.InitialDir = dir.Path;
  save.Filter = r.Filter;
  save.DefaultExt = "cfg";
  ASSERT_TRUE(s.SaveFile(save));
  EXPECT_EQ(save.FileName, dir / "new.cfg");
  EXPECT_EQ(save.FilterIndex, 1);
}

// A message box, an input box and a dialog of the program open wide enough for their
// captions (a recording's or a device's name) and for the text they hold.
TEST(QtDialogService, DialogsShowTheirWholeCaptions) {
  TQtDialogService s;
  const std::string caption = "20261213_101500_200 Porównanie konfiguracji urządzenia Rej1";
  const QString title = QString::fromStdString(caption);
  // The caption's width in the application font is the least a dialog must exceed, since its frame
  // and title bar buttons need room as well.
  const int need = QFontMetrics(QApplication::font()).horizontalAdvance(title);
  int box = 0, input = 0, inputText = 0, dialog = 0;
  WhenShown<QMessageBox>([&](QMessageBox& d) {
    box = d.width();
    d.button(QMessageBox::Ok)->click();
  });
  s.MessageDlg("OK", caption, mtInformation, mbOK);
  const std::string comment(60, 'k');
  WhenShown<QInputDialog>([&](QInputDialog& d) {
    input = d.width();
    inputText = d.findChild<QLineEdit*>()->width();
    d.reject();
  });
  // The value passed in is the text first shown, so the line edit must be wide enough for all 60
  // characters without typing.
  std::string value = comment;
  s.InputQuery(caption, "Komentarz", value);
  QDialog plain;
  plain.setWindowTitle(title);
  // QDialog would match a message or input box too; here the plain dialog is the only modal one
  // open.
  WhenShown<QDialog>([&](QDialog& d) {
    dialog = d.width();
    d.reject();
  });
  s.ShowModal(plain);
  for (int width : {box, input, dialog}) EXPECT_GT(width, need);
  EXPECT_GE(inputText, QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(comment)));
}
