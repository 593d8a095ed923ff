// The program as a user meets it on a terminal: --help, --version and an unknown
// switch answered without a display; the language of its first start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "AppTestSupport.h"
#include "ExtIniFile.h"
#include "RunProgram.h"
#include "SingleInstance.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

#ifdef CORVANTA_PROGRAM

namespace {

TEST(ProgramCommandLine, HelpVersionAndAnUnknownSwitchWithoutADisplay) {
  ExpectSwitchAnswers(CORVANTA_PROGRAM, {
      {{"--help"}, 0,
       {"Usage: CorvantaV3", "-ServiceMode", "-ProducerMode", "-BuildLanguage", "-ReadOnly", "-ServicePassword:",
        "--help", "--version", "recording",
        // The password's way in without a command line, and that the switch's text is not secret.
        "can read the switch's text", "corvanta/registry.ini", "ServicePassword=TEXT",
        "[HKEY_CURRENT_USER\\Software\\Vorntek\\CorvantaV3]"},
       ""},
      {{"--version"}, 0, {std::string("CorvantaV3 ") + CORVANTA_VERSION + "\n"}, ""},
      // The program's own switches and the toolkit's do not hide them.
      {{"-ReadOnly", "-ServicePassword:x", "--platform", "offscreen", "--version"}, 0,
       {std::string("CorvantaV3 ") + CORVANTA_VERSION + "\n"}, ""},
      // Never a recording to open.
      {{"rec.cfg", "--bogus"}, 2, {}, "CorvantaV3: unknown switch --bogus\nTry 'CorvantaV3 --help'.\n"},
  });
}

// A first start speaks the user's language; the language then stays chosen.
class FirstStartLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all);
  }
  // The program started with Lang as the user's locale, on the toolkit's own switch
  // for the offscreen platform; what its log says of the language and what it stores.
  std::pair<std::string, std::string> StartAndEnd(const char* Lang) {
    fs::remove(Home.Path + "/Vorntek/CorvantaV3.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
      env.remove(var);
    env.insert("LANG", Lang);
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(Home.Path));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
    env.insert("XDG_DATA_HOME", QString::fromStdString(Home.Path + "/share"));
    env.insert("HOME", QString::fromStdString(Home.Path));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(CORVANTA_PROGRAM, {"--platform", "offscreen"});
    EXPECT_TRUE(program.waitForStarted(10000));
    // Running once it answers a second start; the log's first line is in its language.
    auto answers = [&] {
      TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
      return TSingleInstance().SendActivate(1000) == 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(answers, 30000)) << program.readAll().toStdString();
    std::ifstream in(Home.Path + "/Vorntek/CorvantaV3.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string said = log.find("*** Logging to file started:") != std::string::npos      ? "English"
                       : log.find("*** Załączenie logowania do pliku:") != std::string::npos ? "Polski"
                                                                                              : "none: " + log;
    program.terminate();  // closes as the user would: the settings are saved
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    return {said, TExtIniFile(Home.Path + "/Vorntek/CorvantaV3.ini").ReadString("PROG_CFG", "LANGUAGE", "")};
  }

  TempConfigHome Home;
  std::string Runtime = Home.Path + "/run";
};

TEST_F(FirstStartLanguageTest, EnglishForAnEnglishDesktopAndItStaysChosen) {
  EXPECT_EQ(StartAndEnd("en_US.UTF-8"), std::make_pair(std::string("English"), std::string("English")));
  // A later start with another desktop language keeps what is stored.
  EXPECT_EQ(StartAndEnd("pl_PL.UTF-8"), std::make_pair(std::string("English"), std::string("English")));
}

TEST_F(FirstStartLanguageTest, PolishForAPolishDesktopAndAChoiceStays) {
  EXPECT_EQ(StartAndEnd("pl_PL.UTF-8"), std::make_pair(std::string("Polski"), std::string("Polski")));
  // What "Wybierz język" stores is chosen whatever the desktop says.
  TExtIniFile ini(Home.Path + "/Vorntek/CorvantaV3.ini");
  ini.WriteString("PROG_CFG", "LANGUAGE", "English");
  ini.UpdateFile();
  EXPECT_EQ(StartAndEnd("pl_PL.UTF-8"), std::make_pair(std::string("English"), std::string("English")));
}

}  // namespace

#endif
