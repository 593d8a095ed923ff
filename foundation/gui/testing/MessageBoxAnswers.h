#pragma once
// Answers the real message boxes (TQtDialogService) from the loop each one runs: the
// scripted answers in order, a key pressed on the box (Enter, Esc) or a button clicked.
// Records each box's text and default button.
//
//   TQtDialogService real;  TScopedDialogService use(real);
//   TMessageBoxAnswers boxes;
//   boxes.Key(Qt::Key_Return);
//   ... the code that asks ...
//   EXPECT_EQ(boxes.Asked(), 1u);  EXPECT_EQ(boxes.Defaults()[0], QMessageBox::No);
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class TMessageBoxAnswers {
public:
  TMessageBoxAnswers() : FPoll(std::make_unique<QTimer>()) {
    QObject::connect(FPoll.get(), &QTimer::timeout, [this] { Poll(); });
    FPoll->start(5);
  }

  void Key(Qt::Key Key) { FAnswers.push_back({Key, QMessageBox::NoButton}); }
  void Button(QMessageBox::StandardButton Button) { FAnswers.push_back({Qt::Key_unknown, Button}); }

  size_t Asked() const { return FTexts.size(); }
  size_t Pending() const { return FAnswers.size(); }
  const std::vector<std::string>& Texts() const { return FTexts; }
  const std::vector<QMessageBox::StandardButton>& Defaults() const { return FDefaults; }

private:
  struct TAnswer {
    Qt::Key Key;
    QMessageBox::StandardButton Button;
  };

  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == FLast || FAnswers.empty()) return;
    FLast = box;
    const TAnswer a = FAnswers.front();
    FAnswers.pop_front();
    FTexts.push_back(box->text().toStdString());
    FDefaults.push_back(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton);
    if (a.Button != QMessageBox::NoButton) {
      if (QAbstractButton* b = box->button(a.Button)) b->click();
      else box->reject();  // a button the box does not have: the test sees the missing answer
      return;
    }
    // The key goes where the box's focus is, as a user's would.
    QWidget* target = QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget())
                          ? QApplication::focusWidget()
                          : box;
    QTest::keyClick(target, a.Key);
  }

  std::unique_ptr<QTimer> FPoll;
  std::deque<TAnswer> FAnswers;
  QPointer<QMessageBox> FLast;
  std::vector<std::string> FTexts;
  std::vector<QMessageBox::StandardButton> FDefaults;
};
