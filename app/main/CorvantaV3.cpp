// CorvantaV3: the main program. One instance per user; a splash while the main window
// comes up; the event loop until the main window closes.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "CorvantaApplication.h"
#include "AboutForm.h"
#include "ProgramUnits.h"
#include "Main.h"
#include "ProgramEnd.h"
#include "SingleInstance.h"
#include "StartOptions.h"
#include "AsciiText.h"
#include "Comtrade.h"
#include "ExtMemo.h"
#include "HdDevice.h"
#include "Language.h"
#include "LanguageCode.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "dlgSelectClrMode.h"

using namespace corvanta;

namespace {

// The command line's recordings as absolute paths: the running program has another
// working folder.
std::vector<std::string> AbsoluteRecordingArguments() {
  std::vector<std::string> args;
  for (const QString& a : QApplication::arguments().mid(1)) args.push_back(a.toStdString());
  std::vector<std::string> files;
  for (const std::string& f : RecordingArguments(args)) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::string(TrimText(f)), ec);
    files.push_back(ec ? f : full.lexically_normal().string());
  }
  return files;
}

// What the program found beside itself, for a check of an installed copy: with
// CORVANTA_START_REPORT naming a file, one line per driver library with the
// communication modules it offers, one per language file, written once the main window
// has been made (the drivers and languages are loaded then).
void WriteStartReport() {
  const char* file = std::getenv("CORVANTA_START_REPORT");
  if (!file || !*file) return;
  std::string report;
  for (size_t i = 0; i < DevDllList().Count(); ++i) {
    auto driver = DevDllList().GetItem(i);
    report += "driver " + std::filesystem::path(driver->FileName()).filename().string() + " modules " +
              driver->GetCommList() + "\n";
  }
  for (size_t i = 0; i < LanguageList().Count(); ++i) report += "language " + LanguageList().GetItem(i).LangName + "\n";
  try {
    WriteFileSafely(file, report);
  } catch (const std::exception& e) {
    std::cerr << "CorvantaV3: " << e.what() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: every user can read the command line while it holds the password.
  const std::vector<std::string> secretSwitches = TakeSecretSwitches(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  if (int status = AnswerBeforeStart(argc, argv, "CorvantaV3", CORVANTA_VERSION, kProgramUsage); status >= 0)
    return status;
  PrepareHeapForRecordings();  // before any thread: the viewers' large recordings
  TCorvantaApplication app(argc, argv);
  // Wayland's desktops take the windows' picture and name from the desktop entry.
  QGuiApplication::setDesktopFileName("corvanta-v3");

  // Another instance of this user: it is told, gets the recordings named here to open,
  // and this one ends without a window.
  TSingleInstance single;
  const TSingleInstance::TResult instance = single.Acquire();
  switch (instance) {
    case TSingleInstance::Another: {
      std::vector<std::string> files = AbsoluteRecordingArguments();
      intptr_t answer = single.SendActivate(3000, files);
      std::cerr << "CorvantaV3 is already running (answer " << answer << ")";
      if (!files.empty()) std::cerr << "; " << files.size() << " file(s) passed to it";
      std::cerr << "\n";
      return 0;
    }
    case TSingleInstance::Failed:
      std::cerr << "CorvantaV3: no single-instance lock (" << single.Error() << "); starting anyway\n";
      break;
    case TSingleInstance::First:
      break;
  }

  InitProgramUnits();
  // Until a language is chosen and stored, the user's own.
  ProgCfg().FirstStartLanguage = FirstStartLanguage();
  // The about box without its pages is the splash.
  TVkAboutForm splash(ProgramSoftConfig());
  splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  splash.SetModuleMode(false);
  splash.show();
  QApplication::processEvents();
  QApplication::setApplicationName("CorvantaV3");

  // Qt's own options are gone from the arguments by now.
  QStringList args = QApplication::arguments();
  std::vector<std::string> rest;
  for (qsizetype i = 1; i < args.size(); ++i) rest.push_back(args[i].toStdString());
  rest.insert(rest.end(), secretSwitches.begin(), secretSwitches.end());
  TMainForm mainForm(rest);
  if (instance == TSingleInstance::Failed) mainForm.SetInstanceProblem(single.Error());
  TdlgSelectClrModeForm clearMode(&mainForm);  // made once at start, stays hidden
  WriteStartReport();

  if (!mainForm.ListenForLaterStarts(single) && instance != TSingleInstance::Failed)
    std::cerr << "CorvantaV3: " << single.Error() << "\n";

  // A logout, a kill, a terminal closed, the session's end: the program ends as the user
  // would close it, whatever is up, within its bound.
  TProgramEnd end(mainForm, *mainForm.MdiArea(),
                  [&mainForm](const std::string& Text, TSeverity Level) { mainForm.AddLevelLine(Text, PaneLevel(Level)); },
                  mainForm.ExtMemo()->PipeWriteHandle());
  end.InstallSignals();
  end.EndAtExit([] {
    try {
      ProgCfg().Save();
    } catch (const std::exception& e) {
      std::cerr << "CorvantaV3: settings not saved: " << e.what() << "\n";
    }
  });

  QTimer::singleShot(500, &splash, [&splash] { splash.hide(); });
  if (QScreen* screen = QGuiApplication::primaryScreen())
    mainForm.setGeometry(MainWindowStartGeometry(screen->availableGeometry()));
  mainForm.show();
  // Ended while the first show still had a box up: no event loop is to start.
  if (end.Done()) return 0;
  return QApplication::exec();
}
