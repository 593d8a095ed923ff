// The main of every windowed test program: the application object first (without a
// display unless one is asked for), then GoogleTest.
#include <cstdlib>
#include <filesystem>
#include <string>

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
  // Windows keep their layout in the user's settings; a test run must never write the
  // real ones, whatever a single test forgets to set up.
  std::string config = (std::filesystem::temp_directory_path() / "corvanta-gui-test-XXXXXX").string();
  const bool ownConfig = mkdtemp(config.data()) != nullptr;
  if (ownConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  QtDefaultHandler = qInstallMessageHandler(QuietOffscreen);
  corvanta::TCorvantaApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (ownConfig) std::filesystem::remove_all(config, ec);
  return result;
}
