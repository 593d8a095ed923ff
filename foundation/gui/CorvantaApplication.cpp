#include "CorvantaApplication.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "ProgramIcon.h"
#include "ProgramSwitches.h"
#include "VkBase.h"

namespace corvanta {

namespace {
void WriteToStderr(const std::string& Message) { std::cerr << "E R R O R : " << Message << std::endl; }
}  // namespace

bool IsToolkitSwitch(std::string_view Switch) {
  // Qt 6's options of the application objects and of the X11 platform plug-in.
  static constexpr std::string_view kNames[] = {
      "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
      "qwindowtitle", "geometry", "icon", "title", "reverse", "session", "testability", "qmljsdebugger",
      "style", "stylesheet", "widgetcount", "display", "name", "visual", "nograb", "dograb", "sync"};
  if (Switch.starts_with("--")) Switch.remove_prefix(2);
  else if (Switch.starts_with("-")) Switch.remove_prefix(1);
  else return false;
  Switch = Switch.substr(0, Switch.find('='));
  return std::find(std::begin(kNames), std::end(kNames), Switch) != std::end(kNames);
}

int AnswerBeforeStart(int argc, char** argv, std::string_view Name, std::string_view Version,
                      std::string_view Usage) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  return AnswerProgramRequest(ReadProgramRequest(args, IsToolkitSwitch), Name, Version, Usage);
}

TCorvantaApplication::TCorvantaApplication(int& argc, char** argv)
    : QApplication(argc, argv), FHandler(WriteToStderr) {
  // Every window of the program shows the suite's picture, unless the user named
  // another on the command line ("-qwindowicon").
  if (windowIcon().isNull()) setWindowIcon(ProgramIcon());
  // QApplication has set the C library's locale from the user's environment.
  LoadLocaleFormatSettings();
}

void TCorvantaApplication::SetExceptionHandler(TExceptionHandler Handler) {
  FHandler = Handler ? std::move(Handler) : TExceptionHandler(WriteToStderr);
}

namespace {
// The message of the exception being handled.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

void TCorvantaApplication::ReportCurrentException() {
  const std::string message = CurrentMessage();
  TCorvantaApplication* app = Instance();
  // The handler itself may throw (a failing pane); that must not end the program either.
  try {
    if (app) app->FHandler(message);
    else WriteToStderr(message);
  } catch (...) {
    WriteToStderr(message);
  }
}

bool TCorvantaApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    ReportCurrentException();
  }
  return false;
}

TCorvantaApplication* TCorvantaApplication::Instance() {
  return dynamic_cast<TCorvantaApplication*>(QCoreApplication::instance());
}

}  // namespace corvanta
