// The main of every windowed test program: the application object first (without a
// display unless one is asked for), then GoogleTest.
#include <cstdlib>

#include <QString>
#include <gtest/gtest.h>

#include "CorvantaApplication.h"

namespace {

// The offscreen platform says on every top-level window that it cannot size it by
// hints; the rest of Qt's warnings are worth seeing.
QtMessageHandler QtDefaultHandler = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains("propagateSizeHints")) return;
  QtDefaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QtDefaultHandler = qInstallMessageHandler(QuietOffscreen);
  corvanta::TCorvantaApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
