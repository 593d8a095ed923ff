// What a screen reader hears of controls without a text of their own, through Qt's
// accessibility interfaces as the AT-SPI bridge asks them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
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

TEST(AccessibleNames, APlainLabelsNameFollowsALanguageSwitchAndKeepsItsAmpersand) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("Data & czas", &window);
  auto* date = new QLineEdit(&window);
  auto* time = new QLineEdit(&window);
  layout->addWidget(label);
  layout->addWidget(date);
  layout->addWidget(time);
  SetLabelFor(*label, *date);
  SetLabelFor(*label, *time);  // one label for both: escaped once
  EXPECT_EQ(label->text(), "Data && czas");
  EXPECT_EQ(SpokenName(time), "Data & czas");
  label->setText("Date & time:");
  NameBuddiesFromLabels(window);
  EXPECT_EQ(label->text(), "Date && time:");
  EXPECT_EQ(SpokenName(time), "Date & time");
  NameBuddiesFromLabels(window);
  EXPECT_EQ(label->text(), "Date && time:");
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

}  // namespace

namespace {

// A widget that only paints its state: it reads as its name with the state as value, and
// as description where it has none of its own; a label keeps its name beside its value.
TEST(AccessibleNames, APaintedStateReadsAsNameAndValue) {
  QWidget window;
  auto* lamp = new QWidget(&window);
  lamp->setAccessibleName("Nowe dane");
  SetSpokenValue(*lamp, "wyłączony");
  auto* box = new QLabel("230.5", &window);
  box->setAccessibleName("Uo");
  SetSpokenValue(*box, box->text());
  box->setAccessibleDescription("napięcie");
  QAccessibleInterface* l = QAccessible::queryAccessibleInterface(lamp);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(QAccessible::Name), "Nowe dane");
  EXPECT_EQ(l->text(QAccessible::Value), "wyłączony");
  EXPECT_EQ(l->text(QAccessible::Description), "wyłączony");
  SetSpokenValue(*lamp, "włączony");
  EXPECT_EQ(l->text(QAccessible::Value), "włączony");
  EXPECT_EQ(l->text(QAccessible::Description), "włączony");
  QAccessibleInterface* b = QAccessible::queryAccessibleInterface(box);
  EXPECT_EQ(b->text(QAccessible::Name), "Uo");
  EXPECT_EQ(b->text(QAccessible::Value), "230.5");
  EXPECT_EQ(b->text(QAccessible::Description), "napięcie");
  // A widget without a spoken value keeps Qt's own interface.
  auto* plain = new QLineEdit("x", &window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::EditableText);
}

}  // namespace
