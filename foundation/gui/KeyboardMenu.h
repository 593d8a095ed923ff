#pragma once
// Context menus from the keyboard: Shift+F10 beside the menu key, and a menu that opens
// with its first item current, so that the first Enter acts (a menu without a current
// item takes the first Enter to choose one).
#include <QPoint>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace corvanta {

// Shift+F10, the keyboard's other way to a context menu.
bool IsContextMenuKey(const QKeyEvent& Event);
// What the menu key does: W gets a context-menu event of the keyboard, at its text
// cursor where it has one. True when W took it.
bool SendKeyboardContextMenu(QWidget& W);
// The first visible, enabled item that is no separator; nullptr when there is none.
QAction* FirstActiveItem(const QMenu& Menu);
// Opens Menu at GlobalPos, modal, with its first item current; the chosen item or nullptr.
QAction* ExecFromKeyboard(QMenu& Menu, const QPoint& GlobalPos);
// The same without waiting.
void PopupFromKeyboard(QMenu& Menu, const QPoint& GlobalPos);

}  // namespace corvanta
