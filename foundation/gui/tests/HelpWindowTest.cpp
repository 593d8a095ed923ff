// The guide's window from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include "HelpWindow.h"

using namespace corvanta;

// Escape closes the guide as it closes a dialog (Alt+F4 was the only key that did).
TEST(HelpWindow, EscapeClosesIt) {
  THelpWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(window.Browser(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
}
