// Context menus from the keyboard: Shift+F10 is their key, and a menu so opened has its
// first item current, so the first Enter acts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "KeyboardMenu.h"

using namespace corvanta;

namespace {

TEST(KeyboardMenu, ShiftF10IsTheContextMenuKey) {
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    bool Menu;
  } cases[] = {
      {Qt::Key_F10, Qt::ShiftModifier, true},
      {Qt::Key_F10, Qt::NoModifier, false},
      {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
      {Qt::Key_F9, Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods);
    EXPECT_EQ(IsContextMenuKey(e), c.Menu) << c.Key << " " << c.Mods;
  }
}

TEST(KeyboardMenu, TheFirstEnterActsOnTheFirstEnabledItem) {
  QWidget owner;
  owner.show();
  QMenu menu(&owner);
  menu.addSeparator();
  QAction* off = menu.addAction("off");
  off->setEnabled(false);
  QAction* hidden = menu.addAction("hidden");
  hidden->setVisible(false);
  QAction* first = menu.addAction("first");
  menu.addAction("second");
  EXPECT_EQ(FirstActiveItem(menu), first);
  int pressed = 0;
  QTimer::singleShot(0, &menu, [&] {
    // Enter as soon as the menu is up, as a quick hand types it.
    QTest::keyClick(&menu, Qt::Key_Return);
    ++pressed;
  });
  QAction* chosen = ExecFromKeyboard(menu, owner.mapToGlobal(QPoint(10, 10)));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(chosen, first);
  // A menu of nothing to choose opens and closes without an item.
  QMenu empty(&owner);
  empty.addSeparator();
  EXPECT_EQ(FirstActiveItem(empty), nullptr);
}

}  // namespace
