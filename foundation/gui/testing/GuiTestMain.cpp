// The main of every windowed test program: the application object first (without a
// display unless one is asked for), then GoogleTest.
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Drawing is checked on rendered images, so a run must not depend on the fonts, the
// font rendering settings, the theme, the style or the scaling of the machine it runs on:
// fontconfig sees only the DejaVu faces of fonts-dejavu-core with fixed rendering
// settings, and the desktop's theme, style and scaling are not consulted.
void UseOwnFonts(const std::filesystem::path& folder) {
  const std::filesystem::path conf = folder / "fonts.conf";
  std::ofstream out(conf);
  out << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>)" << (folder / "fontcache").string() << R"(</cachedir>
  <selectfont>
    <acceptfont>
      <glob>*/DejaVuSans.ttf</glob><glob>*/DejaVuSans-Bold.ttf</glob>
      <glob>*/DejaVuSansMono.ttf</glob><glob>*/DejaVuSansMono-Bold.ttf</glob>
      <glob>*/DejaVuSerif.ttf</glob><glob>*/DejaVuSerif-Bold.ttf</glob>
    </acceptfont>
    <rejectfont><glob>*</glob></rejectfont>
  </selectfont>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";
  out.close();
  if (!out) return;
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  unsetenv("FONTCONFIG_PATH");
  for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                           "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                           "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI"})
    unsetenv(name);
  // A run that checks the windows at another scale asks for it by a name of its own.
  if (const char* scale = getenv("CORVANTA_TEST_SCALE")) setenv("QT_SCALE_FACTOR", scale, 1);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Windows keep their layout in the user's settings; a test run must never write the
  // real ones, whatever a single test forgets to set up.
  std::string config = (std::filesystem::temp_directory_path() / "corvanta-gui-test-XXXXXX").string();
  const bool ownConfig = mkdtemp(config.data()) != nullptr;
  if (ownConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Nor the user's trash: deleted files go to one of the run's own.
  if (ownConfig) setenv("XDG_DATA_HOME", (config + "/share").c_str(), 1);
  if (ownConfig) UseOwnFonts(config);
  // Tests name their files in the temporary folder; two runs at once must not share them.
  if (ownConfig && std::filesystem::create_directory(config + "/tmp")) setenv("TMPDIR", (config + "/tmp").c_str(), 1);
  QtDefaultHandler = qInstallMessageHandler(QuietOffscreen);
  int result;
  {  // the application, and with it the fonts, goes before its folder
    corvanta::TCorvantaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  if (ownConfig) std::filesystem::remove_all(config, ec);
  return result;
}
