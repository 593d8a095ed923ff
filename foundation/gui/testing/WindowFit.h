#pragma once
// Whether a shown window fits its screen as a user needs it: its frame inside the
// screen's free area, and every push button outside a scrolling area (its row of OK,
// Cancel, Help, Apply) whole inside it, at least one of them there when the window has
// such a row (ButtonRow).
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace corvanta {

inline bool InScrollArea(const QWidget& W, const QWidget& Window) {
  for (const QWidget* p = W.parentWidget(); p && p != &Window; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
  return false;
}

inline std::string RectText(const QRect& R) {
  return std::to_string(R.x()) + "," + std::to_string(R.y()) + " " + std::to_string(R.width()) + "x" +
         std::to_string(R.height());
}

inline ::testing::AssertionResult FitsItsScreen(QWidget& Window, bool ButtonRow = true) {
  const QRect area = Window.screen()->availableGeometry();
  // The window is fitted once it has laid out what it shows (which may first make it
  // larger than the screen).
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  (void)QTest::qWaitFor([&] { return area.contains(Window.frameGeometry()); }, 2000);
  const std::string name = Window.objectName().toStdString() + " \"" + Window.windowTitle().toStdString() + "\"";
  if (!area.contains(Window.frameGeometry()))
    return ::testing::AssertionFailure() << name << " at " << RectText(Window.frameGeometry()) << " outside "
                                         << RectText(area);
  int buttons = 0;
  for (QPushButton* b : Window.findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(&Window) || b->window() != &Window || InScrollArea(*b, Window)) continue;
    const QRect at(b->mapTo(&Window, QPoint(0, 0)), b->size());
    if (!Window.rect().contains(at))
      return ::testing::AssertionFailure() << name << ": button \"" << b->text().toStdString() << "\" at "
                                           << RectText(at) << " outside " << RectText(Window.rect());
    ++buttons;
  }
  if (ButtonRow && buttons == 0) return ::testing::AssertionFailure() << name << ": no button in view";
  return ::testing::AssertionSuccess();
}

}  // namespace corvanta
