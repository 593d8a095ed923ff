// Alt keys of menu items: kept where unique, found where missing or taken.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <set>

#include "MenuMnemonics.h"

using namespace corvanta;

TEST(MenuMnemonics, EveryTextGetsItsOwnKeyWhereOneCanBeFound) {
  struct TCase {
    QStringList In, Out;
  } cases[] = {
      {{"Start", "Send"}, {"&Start", "S&end"}},
      {{"&Otwórz", "Otwórz plik"}, {"&Otwórz", "Otwórz &plik"}},  // word starts first
      {{"Polski", "English"}, {"&Polski", "&English"}},
      {{"&Kaskada", "&Koniec"}, {"&Kaskada", "K&oniec"}},  // an earlier item keeps its key
      {{"R&&D", "@ Dev1"}, {"&R&&D", "@ &Dev1"}},          // "&&" is a literal "&"
      {{"Łódź", "Łąka"}, {"Łó&dź", "Łą&ka"}},              // a key is an ASCII letter or digit where there is one
      {{"###", "&1 W1"}, {"###", "&1 W1"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(WithMnemonics(c.In), c.Out) << c.In.join('|').toStdString();
  // A long menu: a text whose letters are all taken moves an earlier one to another letter.
  const QStringList many = {"Clear",  "Time",   "Shell",      "Text",  "Versions", "State",
                            "Set time", "Events", "Event defs", "Config", "Recordings", "Start",
                            "Measure", "Send",  "Fetch",      "View"};
  std::set<QChar> keys;
  for (const QString& t : WithMnemonics(many)) {
    EXPECT_NE(MnemonicOf(t), QChar()) << t.toStdString();
    EXPECT_TRUE(keys.insert(MnemonicOf(t)).second) << t.toStdString();
  }
  EXPECT_EQ(MnemonicOf("Pomo&c"), QChar('c'));
  EXPECT_EQ(MnemonicOf("R&&D"), QChar());
}

TEST(MenuMnemonics, AMenuAndItsSubMenusGetTheirKeys) {
  QMenu menu;
  menu.addAction("Połącz");
  menu.addAction("Połącz ponownie");
  menu.addSeparator();
  QMenu* sub = menu.addMenu("Serwis");
  sub->addAction("Start");
  sub->addAction("Send");
  AssignMnemonics(menu);
  std::set<QKeySequence> keys;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) {
      EXPECT_TRUE(keys.insert(QKeySequence::mnemonic(a->text())).second) << a->text().toStdString();
    }
  EXPECT_EQ(sub->actions()[0]->text(), "&Start");
  EXPECT_EQ(sub->actions()[1]->text(), "S&end");
}
