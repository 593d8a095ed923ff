// What a screen reader hears of controls without a text of their own, through Qt's
// accessibility interfaces as the AT-SPI bridge asks them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"

using namespace corvanta;

namespace {

QString SpokenName(QWidget* W) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(W);
  return iface ? iface->text(QAccessible::Name) : QString("<no interface>");
}

TEST(AccessibleNames, SpokenLabelDropsTheAltKeyAndTheColon) {
  const struct {
    const char* Label;
    const char* Spoken;
  } cases[] = {
      {"&Typ połączenia", "Typ połączenia"},
      {"Podaj nową nazwę:", "Podaj nową nazwę"},
      {"R&&D  : ", "R&D"},
      {"Identyfikator urządzenia ", "Identyfikator urządzenia"},
      {"", ""},
      {"&", "&"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpokenLabel(QString::fromUtf8(c.Label)), QString::fromUtf8(c.Spoken)) << c.Label;
}

TEST(AccessibleNames, AListTakesItsLabelsTextAndFollowsIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("&Typ urządzenia", &window);
  auto* list = new QTreeWidget(&window);
  auto* named = new QTreeWidget(&window);
  auto* other = new QLabel("Inne:", &window);
  layout->addWidget(label);
  layout->addWidget(list);
  layout->addWidget(other);
  layout->addWidget(named);
  label->setBuddy(list);
  other->setBuddy(named);
  SetAccessibleLabel(*named, "Moja lista");
  EXPECT_EQ(SpokenName(list), "");  // Qt names no list after its label
  NameBuddiesFromLabels(window);
  EXPECT_EQ(SpokenName(list), "Typ urządzenia");
  EXPECT_EQ(SpokenName(named), "Moja lista");  // a name given by hand stays
  // Another language: the name follows the label.
  label->setText("Device &type:");
  NameBuddiesFromLabels(window);
  EXPECT_EQ(SpokenName(list), "Device type");
  EXPECT_EQ(SpokenName(named), "Moja lista");
}

TEST(AccessibleNames, ViewsWithoutANameTakeTheWindowsCaption) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* tasks = new QTreeWidget(&window);
  auto* own = new QTreeWidget(&window);
  layout->addWidget(tasks);
  layout->addWidget(own);
  own->setAccessibleName("Zdarzenia");
  NameViewsAfter(window, "Lista zadań: DEV1");
  EXPECT_EQ(SpokenName(tasks), "Lista zadań: DEV1");
  EXPECT_EQ(SpokenName(own), "Zdarzenia");
  NameViewsAfter(window, "Task list: DEV1");
  EXPECT_EQ(SpokenName(tasks), "Task list: DEV1");
}

// A screen reader presses or toggles a check button; either runs what a click runs.
TEST(AccessibleNames, AToggleOfACheckButtonTriggersItsAction) {
  QToolBar bar;
  QAction* pane = bar.addAction("Okno komunikatów");
  pane->setCheckable(true);
  int clicks = 0;
  bool shown = false;
  QObject::connect(pane, &QAction::triggered, [&] {
    ++clicks;
    shown = pane->isChecked();
  });
  ToggleActionsWithTheirButtons(bar);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar.widgetForAction(pane));
  ASSERT_NE(iface, nullptr);
  ASSERT_NE(iface->actionInterface(), nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Okno komunikatów");
  const QStringList actions = iface->actionInterface()->actionNames();
  for (const QString& name : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
    SCOPED_TRACE(name.toStdString());
    const int before = clicks;
    iface->actionInterface()->doAction(name);
    EXPECT_EQ(clicks, before + 1);
    EXPECT_EQ(shown, pane->isChecked());
    EXPECT_EQ(qobject_cast<QToolButton*>(bar.widgetForAction(pane))->isChecked(), pane->isChecked());
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(pane->isChecked());  // on and off again
  EXPECT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction())) << actions.join(",").toStdString();
}

}  // namespace
