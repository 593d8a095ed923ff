// Dialogs shown by the dialog service fit the screen: a dialog taller than the screen's
// free area scrolls its controls and keeps its buttons in view.
#include <functional>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "DialogService.h"
#include "ScreenFit.h"
#include "ScriptedDialogService.h"
#include "WindowFit.h"

using namespace corvanta;

namespace {

// Lines enough to be taller than any test screen.
int LinesTallerThanTheScreen() {
  return QGuiApplication::primaryScreen()->availableGeometry().height() / QFontMetrics(QApplication::font()).height() + 10;
}

// A form of Lines labelled edits and a row of OK and Cancel, laid out as the program's
// dialogs do it: a vertical layout ending in a row of buttons, or a grid with a button box.
struct TFormDialog : QDialog {
  TFormDialog(int Lines, bool Grid) {
    setObjectName("FormDialog");
    QPushButton* ok = nullptr;
    if (Grid) {
      auto* grid = new QGridLayout(this);
      for (int i = 0; i < Lines; ++i) {
        grid->addWidget(new QLabel(QString("Pole %1").arg(i)), i, 0);
        grid->addWidget(Last = new QLineEdit, i, 1);
      }
      auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
      grid->addWidget(box, Lines, 0, 1, 2);
      ok = box->button(QDialogButtonBox::Ok);
    } else {
      auto* layout = new QVBoxLayout(this);
      for (int i = 0; i < Lines; ++i) layout->addWidget(Last = new QLineEdit(QString("Pole %1").arg(i)));
      auto* row = new QHBoxLayout;
      row->addStretch();
      row->addWidget(ok = new QPushButton("OK"));
      row->addWidget(new QPushButton("Anuluj"));
      layout->addLayout(row);
    }
    Ok = ok;
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  }
  QLineEdit* Last = nullptr;
  QPushButton* Ok = nullptr;
};

}  // namespace

TEST(ScreenFit, ATallDialogScrollsItsControlsAndKeepsItsButtonsInView) {
  for (bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "grid with a button box" : "rows ending in a row of buttons");
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    TFormDialog dialog(LinesTallerThanTheScreen(), grid);
    dialogs.AnswerModal([&](QDialog& d) {
      EXPECT_TRUE(FitsItsScreen(d));
      auto* scroll = d.findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      EXPECT_FALSE(InScrollArea(*dialog.Ok, d));
      EXPECT_TRUE(InScrollArea(*dialog.Last, d));
      // The last control is reached by scrolling, and typed into as before.
      scroll->ensureWidgetVisible(dialog.Last);
      const QPoint at = dialog.Last->mapTo(scroll->viewport(), QPoint(0, 0));
      EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(at, dialog.Last->size())));
      QTest::keyClicks(dialog.Last, "x");
      QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    });
    EXPECT_EQ(DialogService().ShowModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(dialog.Last->text().endsWith("x"));
  }
}

TEST(ScreenFit, ADialogThatFitsIsLeftAsItIs) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TFormDialog dialog(3, false);
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_TRUE(FitsItsScreen(d));
    EXPECT_EQ(d.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(dialog.Last->parentWidget(), &d);
    d.reject();
  });
  DialogService().ShowModal(dialog);
  EXPECT_TRUE(dialogs.Done());
}

TEST(ScreenFit, ADialogThatGrowsPastTheScreenWhileShownIsFittedThen) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TFormDialog dialog(2, false);
  dialogs.AnswerModal([&](QDialog& d) {
    ASSERT_TRUE(FitsItsScreen(d));
    auto* layout = static_cast<QVBoxLayout*>(d.layout());
    for (int i = LinesTallerThanTheScreen(); i > 0; --i) layout->insertWidget(0, new QLineEdit("nowe"));
    EXPECT_TRUE(FitsItsScreen(d));
    EXPECT_NE(d.findChild<QScrollArea*>(), nullptr);
    d.accept();
  });
  DialogService().ShowModal(dialog);
  EXPECT_TRUE(dialogs.Done());
}
