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

bool TCorvantaApplication::notify(QObject* Receiver, QEvent* Event) {
  // The handler itself may throw (a failing pane); that must not end the program either.
  auto report = [this](const std::string& message) {
    try {
      FHandler(message);
    } catch (...) {
      WriteToStderr(message);
    }
  };
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown exception");
  }
  return false;
}

TCorvantaApplication* TCorvantaApplication::Instance() {
  return dynamic_cast<TCorvantaApplication*>(QCoreApplication::instance());
}

}  // namespace corvanta
