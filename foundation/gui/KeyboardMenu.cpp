#include "KeyboardMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace corvanta {

bool IsContextMenuKey(const QKeyEvent& Event) {
  return Event.key() == Qt::Key_F10 && (Event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool SendKeyboardContextMenu(QWidget& W) {
  const QRect cursor = W.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QPoint at = cursor.isValid() ? cursor.center() : QPoint(0, 0);
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, W.mapToGlobal(at), QApplication::keyboardModifiers());
  QApplication::sendEvent(&W, &menu);
  return menu.isAccepted();
}

QAction* FirstActiveItem(const QMenu& Menu) {
  for (QAction* a : Menu.actions())
    if (a->isVisible() && a->isEnabled() && !a->isSeparator()) return a;
  return nullptr;
}

void PopupFromKeyboard(QMenu& Menu, const QPoint& GlobalPos) {
  Menu.popup(GlobalPos);
  // Shown at once: the item is current before the next key arrives.
  if (QAction* first = Menu.isVisible() ? FirstActiveItem(Menu) : nullptr) Menu.setActiveAction(first);
}

QAction* ExecFromKeyboard(QMenu& Menu, const QPoint& GlobalPos) {
  // QMenu::exec gives no moment between showing and waiting: its wait, with a way in.
  QPointer<QMenu> menu(&Menu);
  QAction* chosen = nullptr;
  QEventLoop loop;
  QObject::connect(&Menu, &QMenu::triggered, &loop, [&chosen](QAction* A) { chosen = A; });
  // Queued: a chosen item is told after its menu hides.
  QObject::connect(&Menu, &QMenu::aboutToHide, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QObject::connect(&Menu, &QObject::destroyed, &loop, &QEventLoop::quit);
  PopupFromKeyboard(Menu, GlobalPos);
  if (menu && menu->isVisible()) loop.exec();
  return menu ? chosen : nullptr;
}

}  // namespace corvanta
