#pragma once
// Whether every command of a tool bar can be given from a menu: its action is an item of
// one of the menus (or of their sub-menus, each filled as it is when the user opens it),
// a button's drop-down is one of their sub-menus, and a button that only clicks has an
// item of its text. A menu item of its own stands for a bar's action when its property
// "routeOf" names that action.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <set>
#include <string>
#include <vector>

namespace corvanta::testing_routes {

inline void CollectItems(QMenu& Menu, std::set<QAction*>& Items, std::set<QString>& Texts) {
  Q_EMIT Menu.aboutToShow();
  for (QAction* a : Menu.actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    Items.insert(a);
    // An item of its own that gives the command of a tool bar's action.
    if (auto* of = qobject_cast<QAction*>(a->property("routeOf").value<QObject*>())) Items.insert(of);
    Texts.insert(QString(a->text()).remove('&'));
    if (QMenu* sub = a->menu()) CollectItems(*sub, Items, Texts);
  }
}

// The names (text or tool tip) of Bar's commands that none of Menus offers.
inline std::vector<std::string> CommandsWithoutMenu(const QToolBar& Bar, const std::vector<QMenu*>& Menus) {
  std::set<QAction*> items;
  std::set<QString> texts;
  for (QMenu* m : Menus) CollectItems(*m, items, texts);
  std::vector<std::string> missing;
  for (QAction* a : Bar.actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    QWidget* widget = Bar.widgetForAction(a);
    auto* button = qobject_cast<QToolButton*>(widget);
    QString name = a->text().isEmpty() ? a->toolTip() : a->text();
    bool found = items.count(a) > 0;
    if (button && button->defaultAction() && button->defaultAction() != a) {
      name = button->defaultAction()->text();
      found = items.count(button->defaultAction()) > 0;
    } else if (button && button->defaultAction() != a) {
      name = button->text().isEmpty() ? button->toolTip() : button->text();
      found = button->menu() ? items.count(button->menu()->menuAction()) > 0 : texts.count(QString(name).remove('&')) > 0;
    } else if (widget && !button) {
      continue;  // a field of the bar, reached by Tab
    }
    if (!found) missing.push_back(name.isEmpty() ? a->objectName().toStdString() : name.toStdString());
  }
  return missing;
}

}  // namespace corvanta::testing_routes
