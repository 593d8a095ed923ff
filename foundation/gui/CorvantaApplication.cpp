#include "CorvantaApplication.h"

#include <iostream>

namespace corvanta {

namespace {
void WriteToStderr(const std::string& Message) { std::cerr << "E R R O R : " << Message << std::endl; }
}  // namespace

TCorvantaApplication::TCorvantaApplication(int& argc, char** argv)
    : QApplication(argc, argv), FHandler(WriteToStderr) {}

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
