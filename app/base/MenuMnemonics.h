#pragma once
// Alt keys of menu items: the letter after a single "&" of an item's text ("&&" is a
// literal "&"). Menus whose items come from devices, drivers or the language list get
// their keys here, so every item of a menu has its own.
#include <QString>
#include <QStringList>

class QMenu;

namespace corvanta {

// The item's Alt key, lower case; a null character when it has none.
QChar MnemonicOf(const QString& Text);
// The texts with a unique Alt key each where one can be found: a text keeps its own key
// unless an earlier text has it; the others take the first free letter or digit, word
// starts first.
QStringList WithMnemonics(const QStringList& Texts);
// The same for the visible items of Menu, and of its sub-menus.
void AssignMnemonics(QMenu& Menu);

}  // namespace corvanta
