#pragma once
// A window as a screen reader walks it: every control it can reach (shown, in the
// window's accessible tree) must have a name, and a control that shows a value by
// drawing it (a lamp, a painted box) must say that value too. A list, tree or table is
// one control: its rows are walked by the reader within it.
#include <QAccessible>
#include <QWidget>

#include <string>
#include <vector>

namespace corvanta::testing_a11y {

inline bool IsControl(QAccessible::Role Role) {
  switch (Role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::ProgressBar:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

// One control that a reader walks within itself (rows, cells, its list, its buttons).
inline bool IsContainerControl(QAccessible::Role Role) {
  return Role == QAccessible::List || Role == QAccessible::Tree || Role == QAccessible::Table ||
         Role == QAccessible::ComboBox || Role == QAccessible::ScrollBar;
}

// A name of its own, or (a combo box, a list) that of the label it is labelled by.
inline QString NameOf(QAccessibleInterface& Iface) {
  const QString own = Iface.text(QAccessible::Name).trimmed();
  if (!own.isEmpty()) return own;
  for (const auto& relation : Iface.relations(QAccessible::Label)) {
    const QString label = relation.first->text(QAccessible::Name).trimmed();
    if (!label.isEmpty()) return label;
  }
  return {};
}

inline std::string Describe(QAccessibleInterface& Iface) {
  QObject* o = Iface.object();
  return std::string(o ? o->metaObject()->className() : "?") + " '" +
         (o ? o->objectName().toStdString() : std::string()) + "' role " + std::to_string(int(Iface.role()));
}

inline void Walk(QAccessibleInterface& Iface, std::vector<std::string>& Faults) {
  if (Iface.state().invisible) return;
  auto* w = qobject_cast<QWidget*>(Iface.object());
  if (w && !w->isVisible()) return;
  // A control painted in colours of its own: named, and its state in words.
  const bool drawsValue = w && w->property("spokenValue").isValid();
  if (IsControl(Iface.role()) || drawsValue) {
    const QString name = NameOf(Iface);
    if (name.isEmpty()) Faults.push_back(Describe(Iface) + ": no name");
    else if (name == "..." || (name.size() == 1 && !name[0].isLetterOrNumber()))
      Faults.push_back(Describe(Iface) + ": named only '" + name.toStdString() + "'");
    if (drawsValue && Iface.text(QAccessible::Value).trimmed().isEmpty())
      Faults.push_back(Describe(Iface) + ": no value");
  }
  if (IsContainerControl(Iface.role())) return;
  for (int i = 0; i < Iface.childCount(); ++i)
    if (QAccessibleInterface* child = Iface.child(i)) Walk(*child, Faults);
}

// What a screen reader cannot name under Root, one line each; empty when all is named.
inline std::vector<std::string> UnnamedControls(QWidget& Root) {
  std::vector<std::string> faults;
  if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&Root)) Walk(*iface, faults);
  return faults;
}

// Names that more than one control of Root has (four buttons all called "Select").
inline std::vector<std::string> RepeatedNames(QWidget& Root, QAccessible::Role Role) {
  std::vector<std::string> names, repeated;
  std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&Root)};
  while (!todo.empty()) {
    QAccessibleInterface* i = todo.back();
    todo.pop_back();
    if (!i || i->state().invisible) continue;
    if (i->role() == Role && !NameOf(*i).isEmpty()) {
      const std::string n = NameOf(*i).toStdString();
      for (const std::string& seen : names)
        if (seen == n) repeated.push_back(n);
      names.push_back(n);
    }
    if (IsContainerControl(i->role())) continue;
    for (int c = 0; c < i->childCount(); ++c) todo.push_back(i->child(c));
  }
  return repeated;
}

}  // namespace corvanta::testing_a11y
