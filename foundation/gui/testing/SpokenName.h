#pragma once
// The name a screen reader says for a widget: a list's (a combo box's) from the label it
// is labelled by, as the bridge on Linux gives it, any other control's its own.
#include <QAccessible>
#include <QWidget>
#include <string>

inline std::string SpokenName(QWidget* W) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(W);
  if (!iface) return "<no interface>";
  if (iface->role() == QAccessible::ComboBox)
    for (const auto& relation : iface->relations(QAccessible::Label))  // the labels of W
      return relation.first->text(QAccessible::Name).toStdString();
  return iface->text(QAccessible::Name).toStdString();
}
