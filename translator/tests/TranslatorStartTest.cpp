// The translation editor as a user meets it on a terminal: --help, --version and an
// unknown switch answered without a display; the language of its first start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <fstream>
#include <string>

#include "ExtIniFile.h"
#include "RunProgram.h"
#include "TempFolder.h"

using namespace corvanta;

namespace {

const std::string kProgram = CORVANTA_BIN_DIR "/VkTranslator";
const std::string kVersionLine = std::string("VkTranslator ") + CORVANTA_VERSION + "\n";

TEST(TranslatorCommandLine, HelpVersionAndAnUnknownSwitchWithoutADisplay) {
  ExpectSwitchAnswers(kProgram, {
      {{"--help"}, 0, {"Usage: VkTranslator", "FILE.lng", "-BuildLanguage", "--help", "--version"}, ""},
      {{"-BuildLanguage", "--version"}, 0, {kVersionLine}, ""},
      // Never a language file to open.
      {{"--bogus", "a_EN.lng"}, 2, {}, "VkTranslator: unknown switch --bogus\nTry 'VkTranslator --help'.\n"},
  });
}

// True once the process catches SIGTERM (its handler is in place).
bool CatchesTerm(qint64 Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// The program started on the offscreen platform with Lang as the user's locale and
// ended as a logout ends it; the language its settings then store (the active one).
std::string StartedLanguage(const TempConfigHome& Home, const char* Lang) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    env.remove(var);
  env.insert("LANG", Lang);
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(Home.Path));
  env.insert("HOME", QString::fromStdString(Home.Path));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QString::fromStdString(kProgram), {"--platform", "offscreen"});
  EXPECT_TRUE(program.waitForStarted(10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return CatchesTerm(program.processId()); }, 30000));
  program.terminate();
  EXPECT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
  return TExtIniFile(Home.Path + "/Vorntek/VkTranslator.ini").ReadString("Main", "Language", "");
}

TEST(TranslatorFirstStart, TheDesktopsLanguageUntilOneIsChosen) {
  {
    TempConfigHome home;
    EXPECT_EQ(StartedLanguage(home, "en_US.UTF-8"), "English");
    // Stored now: a Polish desktop later does not change it.
    EXPECT_EQ(StartedLanguage(home, "pl_PL.UTF-8"), "English");
  }
  TempConfigHome home;
  EXPECT_EQ(StartedLanguage(home, "pl_PL.UTF-8"), "Polski");
  // A language chosen in the menu stays, whatever the desktop says.
  TExtIniFile ini(home.Path + "/Vorntek/VkTranslator.ini");
  ini.WriteString("Main", "Language", "English");
  ini.UpdateFile();
  EXPECT_EQ(StartedLanguage(home, "pl_PL.UTF-8"), "English");
}

}  // namespace
